#pragma once
// A frame in the highlight colour round a scrolled text area (a read-only
// description, a list of folders, a page view) while it holds the keyboard
// focus: the style draws no focus mark of its own on these, and a reader
// walking a window with Tab must see where the keys go.

class QAbstractScrollArea;

namespace plat::ui {

void showFocusFrame(QAbstractScrollArea* area);

}  // namespace plat::ui
