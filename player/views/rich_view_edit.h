#pragma once
// COrv_RichViewEdit: the text control of the book-text pane
// (COrv_FrmRichView); every mouse, focus and cursor message is swallowed.

#include <QTextEdit>

class COrv_RichViewEdit : public QTextEdit {
 public:
  explicit COrv_RichViewEdit(QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent*) override {}
  void mouseReleaseEvent(QMouseEvent*) override {}
  void mouseDoubleClickEvent(QMouseEvent*) override {}
  void mouseMoveEvent(QMouseEvent*) override {}
  void contextMenuEvent(QContextMenuEvent*) override {}
  void keyPressEvent(QKeyEvent* e) override;
};
