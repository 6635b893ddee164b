/*
 * Hosts one native owner-drawn bitmap button inside a Qt widget. The host's message handler turns
 * the button's WM_COMMAND/BN_CLICKED into the Clicked callback with the control id. CreateButton
 * makes the child window and fixes the widget to the bitmap's size, and it must run before Click
 * has a window to press. Qt focus and tooltip events are answered from the button's state.
 */
#include "shared/buttons/button_host.h"

#include <QFocusEvent>
#include <QHelpEvent>
#include <QToolTip>

#include "platform/win/window.h"

namespace tv::buttons {

using namespace plat::win;

ButtonHost::ButtonHost(COrv_BitmapButtonBase& button, Clicked clicked, QWidget* parent)
    : HostWidget(parent), button_(button), clicked_(std::move(clicked)) {
  // The widget takes focus only by Tab, never by a click.
  setFocusPolicy(Qt::TabFocus);
  setHandler([this](UINT msg, WPARAM w, LPARAM, LRESULT* result) {
    // Any other message returns false, so it goes on to the host's default handling.
    if (msg != WM_COMMAND || HIWORD(w) != BN_CLICKED) return false;
    if (clicked_) clicked_(LOWORD(w));
    *result = 0;
    return true;
  });
}

bool ButtonHost::CreateButton(int id, QSize fallback) {
  const RECT r{0, 0, fallback.width(), fallback.height()};
  // Create itself sizes the window to the first bitmap; fallback only gives its rectangle when
  // there is none.
  if (!button_.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, r, hostWindow(), id)) return false;
  int w = 0, h = 0;
  if (!button_.GetBitmapSize(&w, &h)) {
    w = fallback.width();
    h = fallback.height();
  }
  setFixedSize(w, h);
  return true;
}

void ButtonHost::Click() {
  HWND b = button_.GetSafeHwnd();
  if (!IsWindow(b)) return;
  RECT r;
  GetClientRect(b, &r);
  // The point is the client midpoint; a 40 x 24 button gets (20, 12). The down message carries 1
  // (MK_LBUTTON), and the pair ends in a WM_COMMAND to the host unless the button swallows the
  // press.
  const LPARAM mid = MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2);
  SendMessage(b, WM_LBUTTONDOWN, 1, mid);
  SendMessage(b, WM_LBUTTONUP, 0, mid);
}

void ButtonHost::focusInEvent(QFocusEvent* e) {
  const bool tab = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
  // Only Tab and Shift+Tab skip a button that takes no presses; focus given for any other reason
  // is kept.
  if (tab && !button_.TakesPresses()) {
    // On to the next stop the way the Tab key was going.
    focusNextPrevChild(e->reason() == Qt::TabFocusReason);
    return;
  }
  HostWidget::focusInEvent(e);
}

bool ButtonHost::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    // An inactive tooltip or empty text hides any shown tip. The event counts as handled either
    // way, so the base never shows its own tip.
    if (button_.ToolTipActive() && !button_.ToolTipText().empty())
      QToolTip::showText(help->globalPos(), QString::fromStdString(button_.ToolTipText()), this);
    else
      QToolTip::hideText();
    return true;
  }
  return HostWidget::event(e);
}

}  // namespace tv::buttons
