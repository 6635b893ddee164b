#include "platform/ui/focus_frame.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QPainter>
#include <QString>
#include <QStyledItemDelegate>

namespace plat::ui {

namespace {

class CurrentItemFrame : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    // The view marks its current item with State_HasFocus while it holds
    // the focus.
    if (!(option.state & QStyle::State_HasFocus)) return;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    QPen pen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    pen.setStyle(Qt::DotLine);
    pen.setWidth(1);
    painter->save();
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
    painter->restore();
  }
};

}  // namespace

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

void showCurrentItemFocus(QAbstractItemView* view) {
  if (view == nullptr) return;
  view->setItemDelegate(new CurrentItemFrame(view));
}

}  // namespace plat::ui
