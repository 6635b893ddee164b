#pragma once
// Keyboard walks through a window for dialog tests, offscreen: keys go to
// the widget that holds the focus, as the keyboard sends them; the Tab
// order is read as the widgets the focus stops at; and a widget's focus
// mark is measured as the pixels of the widget that change when the focus
// comes to it by Tab.

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tvtest {

// The widget a key goes to now: the focus widget, else the window.
inline QWidget* keyTarget(QWidget* window) {
  QWidget* f = QApplication::focusWidget();
  return f != nullptr ? f : window;
}

inline void settleEvents() {
  QApplication::processEvents();
  QApplication::processEvents();
}

// A key pressed and released at the focus widget.
inline void pressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::keyClick(keyTarget(window), key, mods);
  settleEvents();
}

// The widget among `controls` that is `w` or holds it (the editor inside a
// spin box, say); null when none does.
inline QWidget* controlOf(QWidget* w, const std::vector<QWidget*>& controls) {
  for (QWidget* c : controls)
    if (w != nullptr && (c == w || c->isAncestorOf(w))) return c;
  return nullptr;
}

// The widgets of `controls` the focus stops at over `count` presses of Tab
// (Shift+Tab when backward); null for a stop outside them.
inline std::vector<QWidget*> tabStops(QWidget* window, const std::vector<QWidget*>& controls, int count,
                                      bool backward = false) {
  std::vector<QWidget*> stops;
  for (int i = 0; i < count; ++i) {
    if (backward)
      pressKey(window, Qt::Key_Backtab, Qt::ShiftModifier);
    else
      pressKey(window, Qt::Key_Tab);
    stops.push_back(controlOf(QApplication::focusWidget(), controls));
  }
  return stops;
}

// How many pixels of `w` differ to the eye between `away` holding the
// focus and `w` holding it, both reached as by the Tab key. A shade that
// moves by a few steps (a selection drawn a little darker without the
// focus) is no mark.
inline int focusMarkPixels(QWidget* w, QWidget* away) {
  away->setFocus(Qt::TabFocusReason);
  settleEvents();
  const QImage without = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  w->setFocus(Qt::TabFocusReason);
  settleEvents();
  const QImage with = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (with.size() != without.size()) return with.width() * with.height();
  int n = 0;
  for (int y = 0; y < with.height(); ++y)
    for (int x = 0; x < with.width(); ++x) {
      const QRgb a = with.pixel(x, y), b = without.pixel(x, y);
      n += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 60;
    }
  return n;
}

}  // namespace tvtest
