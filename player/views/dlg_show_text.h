#pragma once
// COrv_DlgShowText: the modal dialog that shows an Echomark's introduction,
// comment or a word's dictionary definition in one text format. With mark-up
// on, spans in [square brackets] show bold red and spans in <angle
// brackets> bold green (brackets included); a bracket left open is plain
// text.
//
// ModalTextDialog is the document's text dialog service over it.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "player/book/text_format.h"
#include "player/document/tv_document_host.h"

class QTextDocument;
class COrv_ShowText;
class COrv_SkinFrame;

class COrv_DlgShowText : public QDialog {
 public:
  static constexpr std::uint32_t kSquareColour = COrv_CharFormat::Rgb(255, 0, 0);
  static constexpr std::uint32_t kAngleColour = COrv_CharFormat::Rgb(0, 128, 0);

  // The smallest size the learner can make it.
  static constexpr int kMinWidth = 100, kMinHeight = 80;

  explicit COrv_DlgShowText(QWidget* parent = nullptr);
  ~COrv_DlgShowText() override;

  void SetTextFormat(const COrv_TextFormat& format) { m_format = format; }
  void EnableMarkup(bool on) { m_markup = on; }
  int DoModal();

  // Set before DoModal.
  std::string m_caption;
  std::string m_text;
  int m_dialogNumber = 0;

  // Characters the learner was still typing when the dialog came up (a
  // solve in the middle of a sentence opens the comment) are not an answer
  // to it: up to kTypeAheadMs after it shows, and for as long as they keep
  // coming within that time of each other, they are kept for the scratch
  // pad instead of closing the dialog.
  static constexpr std::int64_t kTypeAheadMs = 700;
  using Clock = std::function<std::int64_t()>;  // milliseconds, monotonic; the steady clock unless set
  void SetClock(Clock clock) { m_clock = std::move(clock); }
  // Keeps `text` when it is typed ahead (true); false when it comes after a
  // pause, as an answer to the dialog.
  bool KeepTypedAhead(const QString& text);
  const QString& TypedAhead() const { return m_typedAhead; }

  COrv_ShowText* TextControl() const { return m_edit; }
  COrv_SkinFrame& Skin() const { return *m_skin; }
  // Fills the control from the members (DoModal does it first).
  void Populate();
  // The text with its format and, when asked, the mark-up spans.
  static void FillDocument(QTextDocument& doc, const QString& text, const COrv_TextFormat& format,
                           bool markup);

 protected:
  void showEvent(QShowEvent* e) override;
  // Return or Enter on the focused Close button presses it.
  void keyPressEvent(QKeyEvent* e) override;

 private:
  COrv_ShowText* m_edit = nullptr;
  COrv_TextFormat m_format;
  bool m_markup = false;
  std::unique_ptr<COrv_SkinFrame> m_skin;
  // The injected clock, or the steady clock, in milliseconds.
  std::int64_t NowMs() const;
  Clock m_clock;
  std::int64_t m_lastTyped = -1;  // when it showed, then the last character kept
  QString m_typedAhead;
};

namespace orv::views {

// Shows each request in a COrv_DlgShowText over the active window; what
// was typed ahead while it was up goes to that window's scratch pad once it
// has closed.
class ModalTextDialog : public TvTextDialog {
 public:
  explicit ModalTextDialog(COrv_DlgShowText::Clock clock = {}) : m_clock(std::move(clock)) {}
  void ShowText(const TvTextDialogRequest& request) override;

 private:
  COrv_DlgShowText::Clock m_clock;
};

}  // namespace orv::views
