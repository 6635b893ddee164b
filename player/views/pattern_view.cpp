/*
 * Fills only the rectangle the paint event asks for with the splitter's pattern.
 */
#include "player/views/pattern_view.h"

#include <QPaintEvent>

#include "player/views/view_ex_split_wnd.h"

void COrv_PatternView::paintEvent(QPaintEvent* e) { CViewExSplitWnd::FillWithPattern(this, e->rect()); }
