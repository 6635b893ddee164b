/*
 * Stores the background's mode, colour and picture, then has the viewport repaint so that
 * paintEvent draws the new background.
 */
#include "player/shell/mdi_client_wnd.h"

#include <QPainter>
#include <algorithm>

COrv_MDIClientWnd::COrv_MDIClientWnd(QWidget* parent) : QMdiArea(parent) {}

void COrv_MDIClientWnd::SetBackground(int mode, QColor colour, QImage picture) {
  mode_ = mode;
  colour_ = colour;
  picture_ = std::move(picture);
  viewport()->update();
}
