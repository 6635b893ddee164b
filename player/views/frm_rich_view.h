#pragma once
// COrv_FrmRichView: the book-text pane of a Talvane window (upper left). It
// shows the whole book Echomark by Echomark (see rich_text_layout.h) in a
// read-only control the learner cannot select in or edit, with two toggle
// buttons for the comments and the introductions.

#include <QTextEdit>
#include <QWidget>

#include <memory>

#include "player/document/tv_document_views.h"
#include "player/views/pattern_view.h"
#include "player/views/rich_text_layout.h"
#include "player/views/rich_view_edit.h"
#include "player/views/text_pane_document.h"

class QToolButton;

class COrv_FrmRichView : public COrv_PatternView, public TvRichTextView {
 public:
  enum Command { kToggleComments = 132, kToggleIntroductions = 133 };
  static constexpr int kPicture = 294;
  static constexpr int kPlaceholderString = 20044;

  explicit COrv_FrmRichView(QWidget* parent = nullptr);

  void SetDocument(orv::TextPaneDocument* doc) { m_doc = doc; }
  // Shows `doc` and keeps it for as long as the pane lives.
  void AdoptDocument(std::unique_ptr<orv::TextPaneDocument> doc) {
    SetDocument(doc.get());
    m_ownedDoc = std::move(doc);
  }
  COrv_RichViewEdit* Edit() { return m_edit; }
  QToolButton* Button(int command) const;
  void OnCommand(int command);
  bool ShowComments() const { return m_showComments; }
  bool ShowIntroductions() const { return m_showIntroductions; }
  const orv::views::RichTextLayout& Layout() const { return m_layout; }

  void BuildText() override;
  int ScrollToQuote(unsigned n) override;
  void LoadButtonTexts() override;

 private:
  orv::TextPaneDocument* m_doc = nullptr;
  COrv_RichViewEdit* m_edit = nullptr;
  QToolButton* m_comments = nullptr;
  QToolButton* m_introductions = nullptr;
  QToolButton* m_label = nullptr;
  bool m_showComments = true;
  bool m_showIntroductions = true;
  orv::views::RichTextLayout m_layout;
  std::unique_ptr<orv::TextPaneDocument> m_ownedDoc;
};
