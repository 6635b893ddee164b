#include "player/views/sc_pad_edit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

#include "player/views/text_format_qt.h"

COrv_ScPadEdit::COrv_ScPadEdit(QWidget* parent) : PlainTextPaste<QTextEdit>(parent) {
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::white);
  setPalette(pal);
  setAcceptRichText(false);
  setTabChangesFocus(true);
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, [this] {
    if (!m_formatted) Reformat();
  });
  // Every edit of the learner's counts, not only typed characters: a cut,
  // an undo or a word deleted with Ctrl+Backspace clears the formatted flag
  // and restarts the idle delay, as a typed letter does.
  connect(this, &QTextEdit::textChanged, this, [this] {
    if (m_applying || m_checking) return;
    QString now = toPlainText();
    if (now == m_seenText) return;
    m_seenText = std::move(now);
    m_formatted = false;
    m_timer.start(m_idleDelay);
  });
}

bool COrv_ScPadEdit::TakeUncheckedText(std::string& text) {
  if (m_formatted || m_checking) return false;
  m_timer.stop();
  m_formatted = true;
  text = toPlainText().toStdString();
  return true;
}

void COrv_ScPadEdit::typed(const QString& text) {
  m_formatted = false;
  const QChar last = text.isEmpty() ? QChar() : text.back();
  if (last == u' ' || last == u'\n' || last == u'\r') {
    m_timer.stop();
    Reformat();
  } else {
    m_timer.start(m_idleDelay);
  }
}

void COrv_ScPadEdit::keepShownText() {
  if (!std::exchange(m_shownSelection, false)) return;
  QTextCursor c = textCursor();
  if (!c.hasSelection()) return;
  c.setPosition(c.selectionEnd());
  setTextCursor(c);
}

void COrv_ScPadEdit::keyPressEvent(QKeyEvent* e) {
  keepShownText();
  QString text = e->text();
  const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  QTextEdit::keyPressEvent(e);
  if (enter) text = QStringLiteral("\n");
  // Keys that type nothing (arrows, modifiers, shortcuts) leave the check
  // where it is.
  if (text.isEmpty() || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return;
  typed(text);
}

void COrv_ScPadEdit::inputMethodEvent(QInputMethodEvent* e) {
  keepShownText();
  QTextEdit::inputMethodEvent(e);
  if (!e->commitString().isEmpty()) typed(e->commitString());
}

void COrv_ScPadEdit::mousePressEvent(QMouseEvent* e) {
  // A click puts the caret where the learner points; the menu's Paste, too,
  // goes after the text the reload showed.
  if (e->button() == Qt::RightButton) keepShownText();
  m_shownSelection = false;
  QTextEdit::mousePressEvent(e);
}

void COrv_ScPadEdit::TextPasted(const QString&) {
  m_formatted = false;
  m_timer.start(m_idleDelay);
}

void COrv_ScPadEdit::Reformat() {
  if (!m_doc || m_checking) return;
  m_checking = true;
  const int caret = textCursor().position();
  m_doc->CheckUserText(toPlainText().toStdString(), true);
  // The check may have reloaded this control from the document: the caret
  // goes back to where it was, inside the text as it is now.
  QTextCursor c(document());
  c.setPosition(std::clamp(caret, 0, static_cast<int>(toPlainText().size())));
  setTextCursor(c);
  m_seenText = toPlainText();
  m_shownSelection = false;
  m_formatted = true;
  m_checking = false;
}

void COrv_ScPadEdit::formatAll(int selStart, int selEnd, const QString* newText) {
  // The new text and both formats in one edit: the text is laid out once.
  QTextDocument* doc = document();
  const bool applying = std::exchange(m_applying, true);
  QTextCursor all(doc);
  all.beginEditBlock();
  all.select(QTextCursor::Document);
  if (newText) {
    all.insertText(*newText);
    all.select(QTextCursor::Document);
  }
  all.setBlockFormat(orv::views::ToBlockFormat(m_format.para));
  all.setCharFormat(orv::views::ToCharFormat(m_format.chars));
  all.endEditBlock();
  // A text put in from the document is a new text: nothing before it is
  // to be undone.
  if (newText) doc->clearUndoRedoStacks();
  setCurrentCharFormat(orv::views::ToCharFormat(m_format.chars));
  const int size = static_cast<int>(toPlainText().size());
  QTextCursor sel(doc);
  sel.setPosition(std::clamp(selStart, 0, size));
  sel.setPosition(std::clamp(selEnd, 0, size), QTextCursor::KeepAnchor);
  setTextCursor(sel);
  m_seenText = toPlainText();
  m_applying = applying;
}

void COrv_ScPadEdit::ApplyFormat(bool reload) {
  if (!reload || !m_doc) {
    const QTextCursor c = textCursor();
    formatAll(c.anchor(), c.position());
    return;
  }
  m_format = m_doc->GetTextFormat(orv::TextPaneDocument::kScratchPadFormat);
  const int oldLength = static_cast<int>(toPlainText().size());
  const QString text = QString::fromStdString(m_doc->GetUserText());
  formatAll(oldLength, static_cast<int>(text.size()), text != toPlainText() ? &text : nullptr);
  m_shownSelection = textCursor().hasSelection();
  m_formatted = true;
}
