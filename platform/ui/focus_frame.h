#pragma once
// Focus marks the style does not draw by itself, so that a reader walking a
// window with Tab always sees where the keys go:
//  - a frame in the highlight colour round a scrolled text area (a
//    read-only description, a list of folders, a page view) while it holds
//    the focus;
//  - a dotted frame round the current item of a list or tree while the
//    view holds the focus, in the item's own text colour: the style's own
//    focus mark is drawn in the selection's colour and vanishes on a
//    selected item, and the selection looks the same with the focus or
//    without it.

class QAbstractItemView;
class QAbstractScrollArea;

namespace plat::ui {

void showFocusFrame(QAbstractScrollArea* area);
// Replaces the view's item delegate with the standard one that also draws
// the current item's frame.
void showCurrentItemFocus(QAbstractItemView* view);

}  // namespace plat::ui
