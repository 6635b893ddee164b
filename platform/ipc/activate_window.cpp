#include "platform/ipc/activate_window.h"

#include <QWidget>

#include "platform/ui/focus_return.h"

namespace plat::ipc {

void activateTopLevel(QWidget* window) {
  if (window == nullptr) return;
  QWidget* top = window->window();
  if (top->isMinimized())
    top->showNormal();
  else if (!top->isVisible())
    top->show();
  top->raise();
  // The asking program's window gets the focus back when this one closes.
  plat::ui::rememberFocusOfOtherProgram(top);
  top->activateWindow();
}

}  // namespace plat::ipc
