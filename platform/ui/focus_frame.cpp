#include "platform/ui/focus_frame.h"

#include <QAbstractScrollArea>
#include <QString>

namespace plat::ui {

void showFocusFrame(QAbstractScrollArea* area) {
  if (area == nullptr) return;
  // Only the focused state is styled: without the focus the area keeps the
  // style's own frame. The frame keeps the style's width, so the text does
  // not move when the focus comes.
  const int width = area->frameWidth() > 0 ? area->frameWidth() : 1;
  area->setStyleSheet(QStringLiteral("%1:focus { border: %2px solid palette(highlight); }")
                          .arg(QString::fromLatin1(area->metaObject()->className()))
                          .arg(width));
}

}  // namespace plat::ui
