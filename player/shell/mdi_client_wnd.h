#pragma once
// COrv_MDIClientWnd: the client area of the main window, which paints the
// background behind the book windows: a colour, and a picture centred,
// tiled or in a corner.

#include <QColor>
#include <QImage>
#include <QMdiArea>

class COrv_MDIClientWnd : public QMdiArea {
 public:
  enum Mode { kNone = 0, kCentred = 1, kTiled = 2, kTopLeft = 3, kBottomRight = 4 };
  explicit COrv_MDIClientWnd(QWidget* parent = nullptr);

  // Any mode other than 1-4 draws the colour alone; a null picture too.
  void SetBackground(int mode, QColor colour, QImage picture);
  int Mode() const { return mode_; }
  QColor Colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int mode_ = kNone;
  QColor colour_;
  QImage picture_;
};
