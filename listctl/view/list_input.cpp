// Selection by keyboard and mouse, type-ahead, the wheel, column resizing
// and text tips of the list control. See list_view.h.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "listctl/core/dispatch.h"
#include "listctl/core/library.h"
#include "listctl/core/messages.h"
#include "listctl/props/view_model.h"
#include "listctl/store/store.h"
#include "listctl/view/list_view.h"
#include "platform/text/utf8.h"
#include "platform/win/gdi.h"
#include "platform/win/scrollbar.h"
#include "platform/win/window.h"

namespace lindra::view {

namespace pw = plat::win;

namespace {

// Keys of the view-model values that viewValue reads here: the search mode and search column,
// column and group resizing, and the tip mode, delay and colours.
constexpr int kAutoSearch = 86, kColumnSearch = 70, kAllowColResize = 142, kAllowGrpResize = 220,
              kTextTip = 263, kTextTipDelay = 264, kTextTipBack = 266, kTextTipFore = 267;
// Each whole wheel notch moves the top row by this many rows, up for a positive delta.
constexpr int kWheelRows = 3;
constexpr int kBorderSlop = 3;           // pixels either side of a border that grab it
// In "Multiple Char" search (mode 2), a longer gap than this since the last typed character starts
// the buffer afresh.
constexpr std::uint32_t kTypeAheadPauseMs = 1000;

// With both LBS_MULTIPLESEL and LBS_EXTENDEDSEL set, extended selection wins, so the two
// predicates are never true together.
bool multiple(const LbxInstance* inst) { return (inst->style & LBS_MULTIPLESEL) && !(inst->style & LBS_EXTENDEDSEL); }
bool extended(const LbxInstance* inst) { return (inst->style & LBS_EXTENDEDSEL) != 0; }

void invalidate(LbxInstance* inst) {
  // Skipped with no window yet or while the no-redraw style bit is set; the background is not
  // erased.
  if (inst->hwnd && !(inst->styleWord & kStyleNoRedraw)) pw::InvalidateRect(inst->hwnd, nullptr, pw::FALSE);
}

// Sends LBN_SELCHANGE when the list notifies; false when the list went away.
bool selChanged(LbxInstance* inst, HWND hwnd) {
  if (inst->style & LBS_NOTIFY) notifyCommand(inst, LBN_SELCHANGE);
  // The notification's handler may destroy the list, so callers use this result to learn whether
  // inst may still be touched.
  return instanceOf(hwnd) == inst;
}

bool setBit(LbxInstance* inst, int row, bool on) {
  // Returns whether the bit changed, so callers can OR the results and send one LBN_SELCHANGE for
  // a whole range.
  if (lbxIsSelected(inst, row) == on) return false;
  lbxSetSelected(inst, row, on);
  return true;
}

// Selects rows lo..hi and, unless `keep`, clears every other one.
bool selectRange(LbxInstance* inst, int lo, int hi, bool keep) {
  // The anchor may lie above or below the row reached: anchor 5, row 2 selects rows 2..5.
  if (lo > hi) std::swap(lo, hi);
  bool changed = false;
  // Visits every row, so a range change costs itemCount steps whatever the range size.
  for (int i = 0; i < inst->itemCount; ++i) {
    const bool in = i >= lo && i <= hi;
    if (in) changed |= setBit(inst, i, true);
    else if (!keep) changed |= setBit(inst, i, false);
  }
  return changed;
}

// Moves the caret alone (multiple selection, Ctrl in extended selection).
void moveCaret(LbxInstance* inst, int row) {
  // An out-of-range row is ignored; no selection bit changes either way.
  if (row < 0 || row >= inst->itemCount) return;
  inst->curSel = row;
  ensureVisible(inst, row);
  invalidate(inst);
}

// rect gets its left and right from the column span (or the whole row width), and its top and
// bottom only when a row was hit.
struct Cell {
  int row = -1, column = -1;  // column: the position in the property records
  bool header = false, groupHeader = false;
  pw::RECT rect;
};

Cell cellAt(LbxInstance* inst, const Geometry& g, pw::POINT pt) {
  Cell c;
  // Points beside the rows, above the client area or below the rows give an empty cell (row and
  // column -1, no header).
  if (pt.x < g.rows.left || pt.x >= g.rows.right || pt.y < g.client.top || pt.y >= g.rows.bottom) return c;
  // x is in content coordinates, the horizontal scroll added; dx maps back. rows.left 2, xOffset
  // 40, pt.x 52 gives x 90; a span at 80 of width 30 holds it and rect.left is 2 - 40 + 80 = 42.
  const int x = pt.x - static_cast<int>(g.rows.left) + inst->xOffset;
  const int dx = static_cast<int>(g.rows.left) - inst->xOffset;
  // The loop does not stop at a match, so the last span that holds x sets the column.
  for (const Span& s : g.columns)
    if (x >= s.x && x < s.x + s.width) {
      c.column = s.index;
      c.rect.left = dx + s.x;
      c.rect.right = dx + s.x + s.width;
    }
  if (g.columns.empty()) {
    c.rect.left = g.rows.left;
    c.rect.right = g.rows.right;
  }
  // Between the client top and the rows lies the header; its top groupRowHeight pixels are the
  // group band, where a group span's index replaces the column.
  if (pt.y < g.rows.top) {
    c.header = true;
    if (pt.y < g.client.top + g.groupRowHeight) {
      for (const Span& s : g.groups)
        if (x >= s.x && x < s.x + s.width) {
          c.groupHeader = true;
          c.column = s.index;
        }
    }
    return c;
  }
  // rowAt may give -1 (past the last item); the rect's top and bottom then stay unset.
  c.row = rowAt(inst, g, pt.y);
  if (c.row >= 0) {
    pw::RECT r;
    itemRect(inst, c.row, &r);
    c.rect.top = r.top;
    c.rect.bottom = r.bottom;
  }
  return c;
}

// Whether a point lies on a cell of a row: in a list with columns, the
// blank part of a row past its last column is no cell.
bool onACell(const Geometry& g, const Cell& c) { return c.row >= 0 && (g.columns.empty() || c.column >= 0); }

// The column whose right border lies under x in the header (or anywhere
// with AllowColResize 2), -1 when none.
int columnBorderAt(LbxInstance* inst, const Geometry& g, pw::POINT pt) {
  const int allow = viewValue(inst, kAllowColResize);
  if (allow == 0 || pt.y < g.client.top || pt.y >= g.rows.bottom) return -1;
  // Mode 1 grabs borders only in the header; mode 2 also over the rows.
  if (allow == 1 && pt.y >= g.rows.top) return -1;
  // The group band never grabs a column border; groupBorderAt handles it.
  if (pt.y < g.client.top + g.groupRowHeight) return -1;
  const int x = pt.x - static_cast<int>(g.rows.left) + inst->xOffset;
  for (const Span& s : g.columns)
    if (std::abs(x - (s.x + s.width)) <= kBorderSlop) return s.index;
  return -1;
}

bool groupBorderAt(LbxInstance* inst, const Geometry& g, pw::POINT pt) {
  // Group borders exist only when resizing is allowed and a group band has height.
  if (viewValue(inst, kAllowGrpResize) == 0 || !g.groupRowHeight) return false;
  if (pt.y < g.client.top || pt.y >= g.client.top + g.groupRowHeight) return false;
  const int x = pt.x - static_cast<int>(g.rows.left) + inst->xOffset;
  return std::any_of(g.groups.begin(), g.groups.end(),
                     [x](const Span& s) { return std::abs(x - (s.x + s.width)) <= kBorderSlop; });
}

// The signed macros keep captured points left of or above the client area negative.
pw::POINT pointOf(LPARAM l) { return pw::POINT{pw::GET_X_LPARAM(l), pw::GET_Y_LPARAM(l)}; }

}  // namespace

// Three branches: multiple selection toggles only on request, extended selection toggles, extends
// from the anchor or selects one row, single selection moves the one selected bit. Then the caret
// follows, the row is scrolled into view and a changed selection is announced.
void selectByUser(LbxInstance* inst, int row, bool extend, bool toggle, bool keepOthers) {
  if (row < 0 || row >= inst->itemCount) return;
  HWND hwnd = inst->hwnd;
  bool changed = false;
  if (multiple(inst)) {
    if (toggle) changed = setBit(inst, row, !lbxIsSelected(inst, row));
    inst->anchor = row;
  } else if (extended(inst)) {
    if (toggle) {
      changed = setBit(inst, row, !lbxIsSelected(inst, row));
      inst->anchor = row;
    } else if (extend) {
      // A stale anchor falls back to the caret, else the row itself: anchor -1, caret 3, row 7
      // selects 3..7.
      if (inst->anchor < 0 || inst->anchor >= inst->itemCount) inst->anchor = inst->curSel >= 0 ? inst->curSel : row;
      changed = selectRange(inst, inst->anchor, row, keepOthers);
    } else {
      changed = selectRange(inst, row, row, false);
      inst->anchor = row;
    }
  } else {
    // Clicking the row that is already the caret and selected counts as no change and sends no
    // notification.
    changed = row != inst->curSel || !lbxIsSelected(inst, row);
    // Only the bit at the old caret is cleared before the new row's bit is set.
    if (inst->curSel >= 0) lbxSetSelected(inst, inst->curSel, false);
    lbxSetSelected(inst, row, true);
    inst->anchor = row;
  }
  // Compared before curSel is overwritten on the next line.
  const bool caretMoved = row != inst->curSel;
  inst->curSel = row;
  ensureVisible(inst, row);
  if (changed || caretMoved) invalidate(inst);
  // Sent last, once selection, caret and scroll agree, since the handler may read them or destroy
  // the list.
  if (changed && hwnd) selChanged(inst, hwnd);
}

void keyboard(LbxInstance* inst, HWND hwnd, unsigned key, unsigned shifts) {
  if (inst->itemCount <= 0) return;
  // Bit 1 of shifts is Shift, bit 2 Ctrl.
  const bool shift = shifts & 1, ctrl = shifts & 2;
  const Geometry g = geometry(inst);
  // The clamp gives a base even with no caret (-1): curSel -1 in a 5-row list gives caret 0.
  const int caret = std::clamp(inst->curSel, 0, inst->itemCount - 1);
  // One row fewer than rowsFrom counts from the top, never below 1: 10 rows gives a page of 9.
  const int page = std::max(1, rowsFrom(inst, g, inst->topIndex, false) - 1);
  int target = -1;
  switch (key) {
    // With no caret yet, the first Up or Down lands on row 0.
    case pw::VK_UP: target = inst->curSel < 0 ? 0 : caret - 1; break;
    case pw::VK_DOWN: target = inst->curSel < 0 ? 0 : caret + 1; break;
    case pw::VK_LEFT: case pw::VK_RIGHT:
      // With a horizontal bar the arrows scroll sideways; otherwise they move as Up and Down.
      if (g.hBar) {
        scroll(inst, false, key == pw::VK_LEFT ? pw::SB_LINELEFT : pw::SB_LINERIGHT, 0);
        return;
      }
      target = inst->curSel < 0 ? 0 : caret + (key == pw::VK_LEFT ? -1 : 1);
      break;
    case pw::VK_PRIOR: target = caret - page; break;
    case pw::VK_NEXT: target = caret + page; break;
    case pw::VK_HOME: target = 0; break;
    case pw::VK_END: target = inst->itemCount - 1; break;
    // Space toggles the caret row in multiple selection and, with Ctrl or add mode, in extended
    // selection; a single-selection list ignores it.
    case pw::VK_SPACE:
      if (multiple(inst)) selectByUser(inst, caret, false, true, true);
      else if (extended(inst)) selectByUser(inst, caret, shift, ctrl || inst->addMode, ctrl || inst->addMode);
      return;
    default:
      return;
  }
  // Down on the last row stays on it, so selectByUser finds nothing changed and sends nothing.
  target = std::clamp(target, 0, inst->itemCount - 1);
  // These keys move the caret alone, leaving every selection bit as it was.
  if (multiple(inst) || (extended(inst) && (ctrl || inst->addMode) && !shift)) {
    moveCaret(inst, target);
    return;
  }
  if (instanceOf(hwnd) != inst) return;
  selectByUser(inst, target, extended(inst) && shift, false, extended(inst) && ctrl);
}

void typeAhead(LbxInstance* inst, HWND, char32_t ch) {
  const int mode = viewValue(inst, kAutoSearch);
  // Mode 0 turns type-ahead off; control characters and DEL never search.
  if (mode == 0 || ch < 0x20 || ch == 0x7F || inst->itemCount <= 0) return;
  std::string utf8;
  plat::text::appendUtf8(utf8, ch);
  const std::uint32_t now = pw::GetTickCount();
  char* buffer = reinterpret_cast<char*>(inst->typeAhead);
  const std::size_t room = sizeof inst->typeAhead - 1;
  std::size_t used = ::strnlen(buffer, room);
  // Modes other than 2, or a pause over kTypeAheadPauseMs, overwrite the buffer from its start.
  if (mode != 2 || now - inst->typeAheadTick > kTypeAheadPauseMs) used = 0;
  inst->typeAheadTick = now;
  // A character that no longer fits is dropped, but the search still runs with what the buffer
  // holds.
  if (used + utf8.size() <= room) {
    std::memcpy(buffer + used, utf8.data(), utf8.size());
    used += utf8.size();
  }
  buffer[used] = '\0';
  const int column = viewValue(inst, kColumnSearch);
  int found = -1;
  if (mode == 3) {
    // Mode 3 searches from -1 with kind 1, so its start ignores the caret.
    found = lbxSearch(inst, buffer, 1, column, -1, true);
  } else {
    // A longer buffer may still match the caret item itself.
    const int start = mode == 2 && used > utf8.size() ? inst->curSel - 1 : inst->curSel;
    found = lbxSearch(inst, buffer, 2, column, start, true);
  }
  // Only "Multiple Char" keeps what was typed for the next character.
  if (mode != 2) buffer[0] = '\0';
  if (found < 0) return;
  // Multiple selection moves only the caret; other styles select the found row.
  if (multiple(inst)) moveCaret(inst, found);
  else selectByUser(inst, found, false, false, false);
}

void button(LbxInstance* inst, HWND hwnd, int which, bool doubleClick, LPARAM point) {
  // Only the left button (1) acts.
  if (which != 1) return;
  const pw::POINT pt = pointOf(point);
  const Geometry g = geometry(inst);
  // Any shown tip goes before the click is handled.
  hideTip(inst);
  if (pw::GetFocus() != hwnd) {
    pw::SetFocus(hwnd);
    // Taking focus runs other windows' handlers, which may destroy this list.
    if (instanceOf(hwnd) != inst) return;
  }
  // A column border starts a resize.
  if (!doubleClick) {
    // Checked before the cell hit, so a border in the header starts a resize rather than a header
    // click.
    const int border = columnBorderAt(inst, g, pt);
    if (border >= 0) {
      inst->resizeColumn = border;
      inst->resizeStartX = pt.x;
      for (const Span& s : g.columns)
        if (s.index == border) inst->resizeStartWidth = s.width;
      pw::SetCapture(hwnd);
      inst->captured = true;
      return;
    }
  }
  const Cell c = cellAt(inst, g, pt);
  // No column under the point is stored as kNoHandle.
  inst->hitColumn = c.column >= 0 ? static_cast<std::uint16_t>(c.column) : kNoHandle;
  inst->hitRow = c.row;
  if (c.header) {
    // Only a single click on a column or group header notifies; double clicks there do nothing.
    if (!doubleClick && c.column >= 0) notifyCommand(inst, c.groupHeader ? kLbnGroupHeaderClick : kLbnHeaderClick);
    return;
  }
  if (c.row < 0) return;
  // A double click comes after a single click that already took capture.
  if (!doubleClick) {
    pw::SetCapture(hwnd);
    inst->captured = true;
    // Multiple selection does not drag, so moving with the button held never changes its
    // selection.
    inst->dragging = !multiple(inst);
    inst->dragRow = c.row;
  }
  // Extended selection toggles on Ctrl without Shift; Shift extends from the anchor, and Ctrl
  // keeps the rows outside the range.
  const bool toggle = multiple(inst) || (extended(inst) && inst->ctrlDown && !inst->shiftDown);
  selectByUser(inst, c.row, extended(inst) && inst->shiftDown, toggle, extended(inst) && inst->ctrlDown);
  if (instanceOf(hwnd) != inst) return;
  // LBN_DBLCLK follows the selection's own LBN_SELCHANGE.
  if (doubleClick && (inst->style & LBS_NOTIFY)) notifyCommand(inst, LBN_DBLCLK);
}

void mouseMove(LbxInstance* inst, HWND hwnd, LPARAM point) {
  const pw::POINT pt = pointOf(point);
  if (inst->resizeColumn >= 0 && inst->captured) {
    // Width follows the pointer's travel: width 80, pressed at x 200, now at 230 gives 110.
    viewSetColumnWidth(inst, inst->resizeColumn, inst->resizeStartWidth + pt.x - inst->resizeStartX);
    layoutBars(inst);
    pw::InvalidateRect(hwnd, nullptr, pw::FALSE);
    return;
  }
  const Geometry g = geometry(inst);
  if (inst->captured && inst->dragging) {
    // Dragging past the rows scrolls one row and takes the row reached.
    int row;
    // Above the rows the target is one row above the top; below them, the row after the ones
    // rowsFrom counts from the top, capped at the last item, and selectByUser scrolls it into
    // view.
    if (pt.y < g.rows.top) row = std::max(0, inst->topIndex - 1);
    else if (pt.y >= g.rows.bottom) row = std::min(inst->itemCount - 1, inst->topIndex + rowsFrom(inst, g, inst->topIndex, false));
    else row = rowAt(inst, g, pt.y);
    if (row >= 0 && row != inst->dragRow) {
      inst->dragRow = row;
      // Extended selection extends from the anchor as the drag goes; single selection moves its
      // one row.
      selectByUser(inst, row, extended(inst), false, extended(inst) && inst->ctrlDown);
    }
    return;
  }
  // Text tips follow the cell under the mouse.
  const Cell c = cellAt(inst, g, pt);
  // Work happens only when the cell changes, so small moves within a cell neither hide the tip nor
  // restart its delay.
  if (c.row != inst->tipRow || c.column != inst->tipColumn) {
    hideTip(inst);
    inst->tipRow = c.row;
    inst->tipColumn = c.column;
    inst->tipSince = pw::GetTickCount();
    const int mode = viewValue(inst, kTextTip);
    // Tip modes from 3 up show only while the list has focus; a negative delay counts as 0.
    if (onACell(g, c) && mode != 0 && (mode < 3 || inst->hasFocus))
      pw::SetTimer(hwnd, kTipTimer, static_cast<UINT>(std::max(0, viewValue(inst, kTextTipDelay))), nullptr);
  }
}

void buttonUp(LbxInstance* inst, HWND hwnd, LPARAM) {
  // Every piece of drag and resize state is cleared, whichever press started it.
  if (pw::GetCapture() == hwnd) pw::ReleaseCapture();
  inst->captured = false;
  inst->dragging = false;
  inst->dragRow = -1;
  inst->resizeColumn = -1;
}

bool wheel(LbxInstance* inst, HWND, UINT msg, WPARAM wParam, LPARAM lParam, HWND forward) {
  if (msg != pw::WM_MOUSEWHEEL) return false;
  // A live forward window gets the wheel untouched, and the list does not scroll.
  if (forward && pw::IsWindow(forward)) {
    pw::SendMessage(forward, msg, wParam, lParam);
    return true;
  }
  // Partial deltas collect in wheelRest: two messages of 60 with WHEEL_DELTA 120 give 0 notches
  // then 1, moving the top up 3 rows; -240 gives -2 notches, 6 rows down.
  inst->wheelRest += static_cast<short>(pw::HIWORD(static_cast<pw::ULONG_PTR>(wParam)));
  const int notches = inst->wheelRest / pw::WHEEL_DELTA;
  // Division truncates toward zero, so the rest keeps the delta's sign.
  inst->wheelRest -= notches * pw::WHEEL_DELTA;
  if (notches) setTop(inst, inst->topIndex - notches * kWheelRows);
  return true;
}

CursorHit hitAtCursor(LbxInstance* inst) {
  CursorHit hit;
  if (!inst->hwnd) return hit;
  pw::POINT pt;
  pw::GetCursorPos(&pt);
  pw::ScreenToClient(inst->hwnd, &pt);
  const Geometry g = geometry(inst);
  const Cell c = cellAt(inst, g, pt);
  // On the group band only groupHeader is filled in.
  if (c.groupHeader) {
    hit.groupHeader = c.column;
    return hit;
  }
  if (c.header) {
    hit.columnHeader = c.column;
  } else {
    hit.row = c.row;
    hit.column = c.row >= 0 ? c.column : -1;
  }
  for (const Span& s : g.columns)
    if (s.index == c.column && (c.row >= 0 || c.header)) hit.group = s.group;
  return hit;
}

pw::HCURSOR borderCursorAt(LbxInstance* inst, pw::POINT pt) {
  const Geometry g = geometry(inst);
  // The group border is checked first; nullptr means no resize cursor.
  if (groupBorderAt(inst, g, pt)) return groupBorderCursor();
  if (columnBorderAt(inst, g, pt) >= 0) return columnBorderCursor();
  return nullptr;
}

// ---- text tips

namespace {

// The tip window keeps its colours in its two window longs.
LRESULT tipProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // Slot 0 holds the back colour, slot 1 the text colour and slot 2 the font, as showTip sets
  // them.
  switch (msg) {
    case pw::WM_PAINT: {
      pw::PAINTSTRUCT ps;
      pw::HDC dc = pw::BeginPaint(h, &ps);
      if (dc) {
        pw::RECT r;
        pw::GetClientRect(h, &r);
        pw::HBRUSH b = pw::CreateSolidBrush(pw::TranslateColor(static_cast<pw::COLORREF>(pw::GetWindowLongPtr(h, 0))));
        pw::FillRect(dc, &r, b);
        pw::DeleteObject(b);
        pw::HBRUSH edge = pw::CreateSolidBrush(pw::TranslateColor(pw::SYSCOLOR_REF_BIT | pw::COLOR_WINDOWFRAME));
        pw::FrameRect(dc, &r, edge);
        pw::DeleteObject(edge);
        const auto font = reinterpret_cast<pw::HFONT>(pw::GetWindowLongPtr(h, static_cast<int>(2 * sizeof(void*))));
        pw::HGDIOBJ old = font ? pw::SelectObject(dc, font) : nullptr;
        pw::SetBkMode(dc, pw::TRANSPARENT);
        pw::SetTextColor(dc, pw::TranslateColor(static_cast<pw::COLORREF>(pw::GetWindowLongPtr(h, sizeof(void*)))));
        char text[kTipTextSize];
        const int n = pw::GetWindowText(h, text, sizeof text);
        pw::InflateRect(&r, -3, -1);
        pw::DrawText(dc, text, n, &r, pw::DT_SINGLELINE | pw::DT_VCENTER | pw::DT_NOPREFIX);
        if (old) pw::SelectObject(dc, old);
      }
      pw::EndPaint(h, &ps);
      return 0;
    }
    case pw::WM_MOUSEACTIVATE:
      // Clicks never activate the tip, so the list keeps focus.
      return pw::MA_NOACTIVATE;
    case pw::WM_NCHITTEST:
      // The hit test passes the mouse to the window beneath.
      return pw::HTTRANSPARENT;
    default:
      return pw::DefWindowProc(h, msg, w, l);
  }
}

// The text a tip shows: the tabs that part a row into columns would be
// blank width there, so tabs at either end go and a run of them inside
// becomes one space.
std::string tipText(std::string_view text) {
  // "\tA\t\tB\t" becomes "A B".
  const auto first = text.find_first_not_of('\t');
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of('\t') - first + 1);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\t') out += text[i];
    else if (text[i - 1] != '\t') out += ' ';
  }
  return out;
}

void showTip(LbxInstance* inst, HWND hwnd, const Cell& c) {
  // The request starts as the cell's rect, column, row and text, cut to kTipTextSize - 1 bytes, so
  // the parent can see and rewrite it.
  LbxTipRequest req{};
  std::string text;
  lbxItemText(inst, c.row, c.column, &text);
  req.left = c.rect.left;
  req.top = c.rect.top;
  req.right = c.rect.right;
  req.bottom = c.rect.bottom;
  req.column = static_cast<std::int16_t>(c.column);
  req.row = c.row;
  const std::size_t n = plat::text::cutToBytes(text, kTipTextSize - 1).size();
  std::memcpy(req.text, text.data(), n);
  req.text[n] = '\0';

  pw::HDC dc = pw::GetDC(hwnd);
  pw::SIZE size{0, 0};
  if (dc) {
    pw::HGDIOBJ old = inst->hfont ? pw::SelectObject(dc, inst->hfont) : nullptr;
    pw::GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (old) pw::SelectObject(dc, old);
    pw::ReleaseDC(hwnd, dc);
  }
  // By itself the list offers a tip only for a text that its cell cuts.
  req.result = size.cx + 4 > c.rect.right - c.rect.left ? 1 : 0;
  if (HWND target = notifyTargetOf(inst)) {
    pw::SendMessage(target, kNotifyTipText, inst->controlId, reinterpret_cast<LPARAM>(&req));
    // The parent's handler may destroy the list.
    if (instanceOf(hwnd) != inst) return;
  }
  // Terminated again in case the handler filled the whole buffer.
  req.text[kTipTextSize - 1] = '\0';
  const std::string shown = tipText(req.text);
  if (!req.result || shown.empty()) return;

  // Measured again since the parent may have changed the text.
  if (dc = pw::GetDC(hwnd); dc) {
    pw::HGDIOBJ old = inst->hfont ? pw::SelectObject(dc, inst->hfont) : nullptr;
    pw::GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
    if (old) pw::SelectObject(dc, old);
    pw::ReleaseDC(hwnd, dc);
  }
  pw::POINT at{c.rect.left, c.rect.top};
  pw::ClientToScreen(hwnd, &at);
  const int mode = viewValue(inst, kTextTip);
  if (mode == 2 || mode == 4) {  // floating: below the mouse
    pw::GetCursorPos(&at);
    at.y += 20;
  }
  // Width is the text plus 8; height is the larger of text and row height, plus 2.
  const int w = size.cx + 8, h = std::max<int>(size.cy, inst->rowHeight) + 2;
  // The whole tip stays on the screen's free area: moved left and up when
  // it would run past its right or bottom edge.
  pw::RECT work{};
  if (pw::SystemParametersInfo(pw::SPI_GETWORKAREA, 0, &work, 0)) {
    // With a work area right edge of 1920 and w 200, x 1800 becomes 1720.
    at.x = std::max<int>(static_cast<int>(work.left), std::min<int>(at.x, static_cast<int>(work.right) - w));
    at.y = std::max<int>(static_cast<int>(work.top), std::min<int>(at.y, static_cast<int>(work.bottom) - h));
  }
  // The tip takes no mouse input (WS_EX_TRANSPARENT, and HTTRANSPARENT to
  // the hit test): a click on it, as when the pointer reaches the row that
  // it covers before the tip has gone, is the list's under it.
  HWND tip = pw::CreateWindowEx(pw::WS_EX_TRANSPARENT, kTipClass, shown.c_str(), pw::WS_POPUP, at.x, at.y, w, h,
                                hwnd, nullptr, libraryModule(), nullptr);
  if (!tip) return;
  // These three slots are the ones tipProc reads when painting.
  pw::SetWindowLongPtr(tip, 0, static_cast<pw::LONG_PTR>(static_cast<std::uint32_t>(viewValue(inst, kTextTipBack))));
  pw::SetWindowLongPtr(tip, sizeof(void*), static_cast<pw::LONG_PTR>(static_cast<std::uint32_t>(viewValue(inst, kTextTipFore))));
  pw::SetWindowLongPtr(tip, static_cast<int>(2 * sizeof(void*)), reinterpret_cast<pw::LONG_PTR>(inst->hfont));
  // Raised topmost and shown without taking activation from the list's window.
  pw::SetWindowPos(tip, pw::HWND_TOPMOST, 0, 0, 0, 0,
                   pw::SWP_NOMOVE | pw::SWP_NOSIZE | pw::SWP_NOACTIVATE | pw::SWP_SHOWWINDOW);
  inst->tipWindow = tip;
}

}  // namespace

void tipTick(LbxInstance* inst, HWND hwnd) {
  // The timer is killed on each tick and set again only when more watching is needed.
  pw::KillTimer(hwnd, kTipTimer);
  // No tip appears or is checked while capture holds for a drag or a resize.
  if (inst->captured) return;
  pw::POINT pt;
  pw::GetCursorPos(&pt);
  pw::ScreenToClient(hwnd, &pt);
  pw::RECT client{};
  pw::GetClientRect(hwnd, &client);
  const Geometry g = geometry(inst);
  const Cell c = cellAt(inst, g, pt);
  // The pointer must still be inside the client area on the same cell mouseMove recorded when the
  // delay started.
  const bool onCell = pw::PtInRect(&client, pt) && onACell(g, c) && c.row == inst->tipRow && c.column == inst->tipColumn;
  if (inst->tipWindow) {
    // The list hears of no move once the mouse is outside it: while a tip
    // shows, the timer watches the mouse, and the tip goes when the mouse
    // has left its cell.
    if (onCell) {
      pw::SetTimer(hwnd, kTipTimer, kTipWatchMs, nullptr);
    } else {
      hideTip(inst);
      // Clearing the recorded cell lets a later move back onto it start the delay again.
      inst->tipRow = inst->tipColumn = -1;
    }
    return;
  }
  if (!onCell) return;
  showTip(inst, hwnd, c);
  // Watching starts only when a tip window was really made.
  if (inst->tipWindow) pw::SetTimer(hwnd, kTipTimer, kTipWatchMs, nullptr);
}

void hideTip(LbxInstance* inst) {
  // The tip may already have gone with its owner, so only a live window is destroyed.
  if (inst->tipWindow && pw::IsWindow(inst->tipWindow)) pw::DestroyWindow(inst->tipWindow);
  inst->tipWindow = nullptr;
}

bool registerTipClass(pw::HINSTANCE module) {
  pw::WNDCLASS wc;
  wc.style = pw::CS_GLOBALCLASS | pw::CS_SAVEBITS;
  wc.lpfnWndProc = tipProc;
  // Three pointer-sized extra slots hold the back colour, text colour and font.
  wc.cbWndExtra = static_cast<int>(3 * sizeof(void*));
  wc.hInstance = module;
  // Only the listed fields are set on this WNDCLASS before registering.
  wc.hCursor = pw::LoadCursor(nullptr, pw::MAKEINTRESOURCE(pw::IDC_ARROW));
  wc.lpszClassName = kTipClass;
  return pw::RegisterClass(&wc) != 0;
}

// Removes the class registered under this module by registerTipClass.
void unregisterTipClass(pw::HINSTANCE module) { pw::UnregisterClass(kTipClass, module); }

}  // namespace lindra::view
