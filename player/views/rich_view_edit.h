#pragma once
// COrv_RichViewEdit: the text control of the book-text pane
// (COrv_FrmRichView); every mouse, focus and cursor message is swallowed.

#include <QTextEdit>

class COrv_RichViewEdit : public QTextEdit {
 public:
  explicit COrv_RichViewEdit(QWidget* parent = nullptr);

  // Scrolls so that the line holding character `pos` is the first visible
  // one, a line near the end of the text too.
  void ScrollToPosition(int pos);

 protected:
  void mousePressEvent(QMouseEvent*) override {}
  void mouseReleaseEvent(QMouseEvent*) override {}
  void mouseDoubleClickEvent(QMouseEvent*) override {}
  void mouseMoveEvent(QMouseEvent*) override {}
  void contextMenuEvent(QContextMenuEvent*) override {}
  void keyPressEvent(QKeyEvent* e) override;
  // A new size lays the lines out anew or changes the room below them: the
  // text the learner was reading stays at the top, its first line whole,
  // instead of whatever the old scroll offset now shows.
  void resizeEvent(QResizeEvent* e) override;

 private:
  void extendRange();

  int m_naturalMax = 0;  // the range the text's own height gives
  int m_pastEnd = 0;     // the room past the end the last scroll needed
  bool m_extending = false;
};
