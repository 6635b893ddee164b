#pragma once
// Where a point of a widget stands on the screen, counted from its window's
// geometry. Right after a window manager has placed a window, Qt's own
// mapToGlobal was seen to count from the screen's corner for a while, where
// the window's geometry (and the X server) already had the window's place;
// the pointer's events bring their screen place from the X server. Code that
// matches a point of the screen with a place in a window counts through here.

#include <QPoint>
#include <QWidget>

namespace plat::ui {

inline QPoint screenPoint(const QWidget* widget, QPoint local) {
  const QWidget* top = widget->window();
  return top->geometry().topLeft() + widget->mapTo(top, local);
}

}  // namespace plat::ui
