/*
 * A splitter whose bars are painted with a pattern picture chosen by the bar's vertical offset
 * within its frame. The frame is the nearest QMdiSubWindow ancestor, or else the top-level window.
 * The offset modulo 8 indexes kPatternTable. The splitter also passes each resize to an optional
 * handler and reports the focused pane of its frame.
 */
#include "player/views/view_ex_split_wnd.h"

#include <QApplication>
#include <QBrush>
#include <QMdiSubWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <cstdlib>

#include "platform/ui/screen_point.h"
#include "shared/buttons/orv_button.h"

CViewExSplitWnd::CViewExSplitWnd(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
  // Panes cannot be dragged to zero size, and bars are 6 pixels wide.
  setChildrenCollapsible(false);
  setHandleWidth(6);
}

int CViewExSplitWnd::OffsetInFrame(const QWidget* window) {
  // The frame is the book window holding the view (its rectangle includes
  // its caption), or the top-level window for anything else.
  const QWidget* frame = nullptr;
  for (const QWidget* w = window->parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (dynamic_cast<const QMdiSubWindow*>(w) != nullptr) {
      frame = w;
      break;
    }
  }
  const int top = plat::ui::screenPoint(window, QPoint(0, 0)).y();
  // With no sub-window ancestor, the frame top is taken from the top-level window's frame
  // geometry, which includes its caption. std::abs keeps the result non-negative. For example, a
  // widget top at screen y 130 under a frame top at 100 gives 30.
  const int frameTop = frame != nullptr ? plat::ui::screenPoint(frame, QPoint(0, 0)).y() : window->window()->frameGeometry().top();
  return std::abs(top - frameTop);
}

int CViewExSplitWnd::PatternFor(const QWidget* window) {
  // The offset is never negative, so the index stays in 0..7. An offset of 30 picks
  // kPatternTable[6].
  return window == nullptr ? 0 : kPatternTable[OffsetInFrame(window) % 8];
}

bool CViewExSplitWnd::MakePatternBrush(const QWidget* window, QBrush* brush) {
  if (window == nullptr || brush == nullptr) return false;
  const auto fallback = [brush] {
    *brush = QBrush(QColor(255, 0, 0));
    return true;
  };
  const QImage check = tv::buttons::LoadResourceImage(kPatternCheck, false);
  // The check picture must load and measure kPatternSide on both sides before the chosen picture
  // is used. Any failure yields a solid red brush and still returns true, so only null arguments
  // give false.
  if (check.isNull() || check.width() != kPatternSide || check.height() != kPatternSide) return fallback();
  const QImage pattern = tv::buttons::LoadResourceImage(PatternFor(window), false);
  if (pattern.isNull()) return fallback();
  *brush = QBrush(pattern);
  return true;
}

QWidget* CViewExSplitWnd::GetActivePane() const {
  // Only the nearest sub-window ancestor counts. If it has no focus widget, the loop stops and the
  // application's focus widget is returned, as it is when there is no sub-window at all.
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* frame = dynamic_cast<QMdiSubWindow*>(w)) {
      if (QWidget* focus = frame->focusWidget()) return focus;
      break;
    }
  }
  return QApplication::focusWidget();
}

// Every bar is a CViewExSplitHandle, so each bar paints the pattern.
QSplitterHandle* CViewExSplitWnd::createHandle() { return new CViewExSplitHandle(orientation(), this); }

void CViewExSplitWnd::resizeEvent(QResizeEvent* e) {
  // The base class lays out the panes first, so the handler sees the finished new size.
  QSplitter::resizeEvent(e);
  if (onResize_) onResize_(e->size());
}

void CViewExSplitWnd::FillWithPattern(QWidget* window, const QRect& area) {
  QBrush brush;
  if (!MakePatternBrush(window, &brush)) return;
  // A QPainter can open on a widget only inside that widget's paint event, so this must be called
  // from one, as the handle's paintEvent does.
  QPainter painter(window);
  painter.fillRect(area, brush);
}

void CViewExSplitHandle::paintEvent(QPaintEvent*) { CViewExSplitWnd::FillWithPattern(this, rect()); }
