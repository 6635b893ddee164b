#pragma once
// COrv_PatternView: a pane of a Talvane window (the book text, the so-far
// text, the scratch pad). Its background, around its text control and
// behind its row of buttons, is painted with the splitter's pattern brush
// (CViewExSplitWnd::MakePatternBrush), so that the pattern of the bars and
// of the main window's client area runs on through the pane.

#include <QWidget>

class COrv_PatternView : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* e) override;
};
