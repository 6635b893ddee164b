#pragma once
// COrv_ScPadEdit: the scratch pad's typing control, where the learner
// writes the words heard in any order. What is typed goes to the document
// to be checked: at once after a blank or a line break, otherwise once the
// learner has paused for the idle delay.

#include <QTextEdit>
#include <QTimer>

#include "platform/ui/pasted_text.h"
#include "player/book/text_format.h"
#include "player/views/text_pane_document.h"

// Pastes and drops bring plain text only (PlainTextPaste).
class COrv_ScPadEdit : public plat::ui::PlainTextPaste<QTextEdit> {
 public:
  static constexpr int kDefaultIdleDelayMs = 1500;

  explicit COrv_ScPadEdit(QWidget* parent = nullptr);

  void SetDocument(orv::TextPaneDocument* doc) { m_doc = doc; }
  void SetIdleDelay(int ms) { m_idleDelay = ms; }
  int IdleDelay() const { return m_idleDelay; }
  bool IsFormatted() const { return m_formatted; }
  bool IdleTimerActive() const { return m_timer.isActive(); }

  // With `reload`: takes the document's format and the learner's text
  // again, formats the whole text and selects what the document added
  // (from the old text's length to the new one's). Without: formats the
  // text as it is, keeping the selection.
  void ApplyFormat(bool reload);
  // Hands the typed text to the document for checking, then puts the caret
  // back (inside the text as it is after the check).
  void Reformat();
  // The text when the learner changed it since the last check (typed, cut,
  // undone, dropped or pasted): true with the text, which then counts as
  // checked, so that the document keeps it before it moves on.
  bool TakeUncheckedText(std::string& text);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  // Pasted or dropped text is checked like typed letters, after the delay.
  void TextPasted(const QString& text) override;

 private:
  void typed(const QString& text);
  // The selection a reload made only shows what the document added: the
  // learner's next key or paste goes after it and never replaces it.
  void keepShownText();
  // Formats the whole text (put in `newText` first when given) and
  // selects selStart..selEnd.
  void formatAll(int selStart, int selEnd, const QString* newText = nullptr);

  orv::TextPaneDocument* m_doc = nullptr;
  COrv_TextFormat m_format;
  QTimer m_timer;
  int m_idleDelay = kDefaultIdleDelayMs;
  bool m_formatted = false;
  bool m_checking = false;
  // Set while the control changes its own text or formats, which is no
  // edit of the learner's.
  bool m_applying = false;
  // The text as last seen, so that a format change is not taken for an edit.
  QString m_seenText;
  // The selection is the one the last reload made (see keepShownText).
  bool m_shownSelection = false;
};
