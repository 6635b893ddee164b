/*
 * Pops up the speed choices as a menu and returns the chosen entry's command, or 0 for an empty
 * list or no choice.
 */
#include "player/shell/speed_popup.h"

#include <QCursor>
#include <QMenu>
#include <QWidget>

#include "platform/ui/screen_point.h"
#include "player/shell/panels.h"
#include "player/shell/play_commands.h"

int ShowSpeedPopup(QWidget* host, const COrv_AudioPanel& panel, const std::vector<COrv_SpeedMenuItem>& items) {
  if (items.empty()) return 0;
  QMenu menu(host);
  for (const COrv_SpeedMenuItem& item : items)
    menu.addAction(QString::fromStdString(item.text))->setData(item.command);
  QPoint at = QCursor::pos();
  // With a host and a speed button, the menu opens just below the button's bottom-right corner;
  // otherwise it opens at the pointer.
  if (host != nullptr && panel.GetSpeedButtonId() != 0) {
    // The panel's window lies at the host's top-left corner.
    const plat::win::RECT r = panel.GetButtonRect(panel.GetSpeedButtonId());
    at = plat::ui::screenPoint(host, QPoint(r.right, r.bottom + 1));
  }
  const QAction* chosen = menu.exec(at);
  return chosen != nullptr ? chosen->data().toInt() : 0;
}
