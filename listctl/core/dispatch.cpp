/*
 * Implements the window procedure and message dispatcher for a list control. ListBoxProc creates
 * or destroys the per-window instance, finds it from the window's first extra slot, and hands each
 * message to ListBoxDispatch; when the result asks for default handling it falls back to
 * DefWindowProc. The dispatcher tries the wheel filter first, then sends list-box messages
 * (0x180..0x1B3) to listBoxMessage and the pending range to runPending, and handles window and
 * library messages itself. Layout and frame work is deferred: postPending sets a bit or flag and
 * posts one message, and runPending clears it and runs the matching step from the shared behaviour
 * table. Handlers that send to another window check afterwards that the instance still belongs to
 * the handle, because the receiver may destroy the list.
 */
#include "listctl/core/dispatch.h"

#include <algorithm>
#include <cstring>

#include "listctl/core/instance.h"
#include "listctl/core/library.h"
#include "listctl/core/messages.h"
#include "listctl/props/view_model.h"
#include "listctl/view/list_view.h"
#include "listctl/state/saved_state.h"
#include "listctl/store/store.h"
#include "platform/win/gdi.h"
#include "platform/win/scrollbar.h"
#include "platform/win/window.h"

namespace lindra {

namespace pw = plat::win;

namespace {

// pendingBit gives this bit to 0x603; it is named so WM_NCPAINT can test it directly without
// calling pendingBit.
constexpr UINT kPending0x603Bit = 0x40;
constexpr int kEnableKeyEvents = 156, kEnableMouseEvents = 157;

// The pending steps (messages 0x600..0x609).
void frameChanged(LbxInstance*, HWND hwnd) {
  // Changes only the frame, so Windows sends WM_NCCALCSIZE again and the new frame insets take
  // effect.
  pw::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   pw::SWP_NOMOVE | pw::SWP_NOSIZE | pw::SWP_NOZORDER | pw::SWP_NOACTIVATE | pw::SWP_FRAMECHANGED);
}
void redrawFrameStep(LbxInstance*, HWND hwnd) { pw::RedrawWindow(hwnd, nullptr, nullptr, pw::RDW_FRAME | pw::RDW_INVALIDATE); }
void invalidateStep(LbxInstance* inst, HWND hwnd) {
  // Nothing is invalidated while WM_SETREDRAW has turned drawing off.
  if (!(inst->styleWord & kStyleNoRedraw)) pw::InvalidateRect(hwnd, nullptr, pw::TRUE);
}
void barsStep(LbxInstance* inst, HWND) { view::layoutBars(inst); }
void relayStep(LbxInstance* inst, HWND hwnd) {
  // The bars are laid out before invalidating, so the repaint sees the new geometry.
  view::layoutBars(inst);
  invalidateStep(inst, hwnd);
}
// The row height and average character width follow the list font.
void measureFont(LbxInstance* inst, HWND hwnd) {
  // Without a device context the old metrics are kept unchanged.
  pw::HDC dc = pw::GetDC(hwnd);
  if (!dc) return;
  // With no list font, the context's default font is measured and nothing is selected back
  // afterwards.
  pw::HGDIOBJ old = inst->hfont ? pw::SelectObject(dc, inst->hfont) : nullptr;
  pw::TEXTMETRIC tm;
  pw::GetTextMetrics(dc, &tm);
  // Rows leave room above the ascent for accents that rise beyond it.
  inst->accentRoom = std::max(0, pw::GetTextInkAscent(dc) - static_cast<int>(tm.tmAscent));
  if (old) pw::SelectObject(dc, old);
  pw::ReleaseDC(hwnd, dc);
  // An owner-draw-fixed list, or one whose row height was set explicitly, keeps its height.
  // Otherwise, for example, tmHeight 16, leading 0 and ink ascent 15 over ascent 13 give 16 + 0 +
  // 2 = 18.
  if (!(inst->style & LBS_OWNERDRAWFIXED) && !inst->rowHeightSet)
    inst->rowHeight = tm.tmHeight + tm.tmExternalLeading + inst->accentRoom;
  inst->columnWidth = tm.tmAveCharWidth;
}
void metricsStep(LbxInstance* inst, HWND hwnd) {
  // The metrics are measured before relayout, because relayStep lays the bars out from the row
  // height.
  measureFont(inst, hwnd);
  relayStep(inst, hwnd);
}

// A look property may change the room automatic rows keep for edges and
// lines: the rows and the bars are laid out again.
void lookChanged(LbxInstance* inst, HWND hwnd) {
  // updateLookRoom answers whether the room changed; when it did not, there is nothing to redo.
  if (!view::updateLookRoom(inst)) return;
  postPending(inst, 0x609);
  invalidateStep(inst, hwnd);
}

// Key notifications need both the instance flag and a nonzero view value for property
// kEnableKeyEvents; mouseEvents works the same way with its own pair.
bool keyEvents(LbxInstance* inst) { return inst->keyNotify && viewValue(inst, kEnableKeyEvents) != 0; }
bool mouseEvents(LbxInstance* inst) { return inst->notifyEnable && viewValue(inst, kEnableMouseEvents) != 0; }

// def asks ListBoxProc to run DefWindowProc; val answers v directly.
DispatchResult def() { return {0, true}; }
DispatchResult val(LRESULT v) { return {v, false}; }

void redraw(LbxInstance* inst, HWND hwnd) {
  if (!(inst->styleWord & kStyleNoRedraw)) pw::InvalidateRect(hwnd, nullptr, pw::TRUE);
}

void redrawFrame(HWND hwnd) { pw::RedrawWindow(hwnd, nullptr, nullptr, pw::RDW_FRAME | pw::RDW_INVALIDATE); }

// Builds a mask of modifiers held down: GetKeyState is negative while a key is down. Shift gives
// 1, Ctrl 2 and Alt 4, so Ctrl+Shift gives 3.
unsigned shiftState() {
  unsigned s = 0;
  if (pw::GetKeyState(pw::VK_SHIFT) < 0) s |= 1;
  if (pw::GetKeyState(pw::VK_CONTROL) < 0) s |= 2;
  if (pw::GetKeyState(pw::VK_MENU) < 0) s |= 4;
  return s;
}

void releaseCapture(LbxInstance* inst, HWND hwnd) {
  // Releases capture only when this window holds it; the flags are cleared in either case.
  if (pw::GetCapture() == hwnd) pw::ReleaseCapture();
  inst->captured = false;
  inst->dragging = false;
}

// Copies `text` into a caller's buffer of `capacity` bytes, cut at a
// character boundary; answers the length copied.
LRESULT copyOut(const std::string& text, WPARAM capacity, LPARAM buffer) {
  // With no buffer or no room, the full byte length is answered so the caller can size a buffer.
  if (!buffer || capacity == 0) return static_cast<LRESULT>(text.size());
  // One byte is held back for the NUL.
  std::size_t n = std::min<std::size_t>(text.size(), capacity - 1);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  auto* out = reinterpret_cast<char*>(buffer);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<LRESULT>(n);
}

// Runs the deferred step for a pending message and always answers 0. A stale or repeated message
// does nothing, because its flag or bit is cleared first.
DispatchResult runPending(LbxInstance* inst, HWND hwnd, UINT msg) {
  if (msg == 0x602) {
    // 0x602 and 0x604 use their own flags instead of bits in inst->pending. The default table
    // leaves their slots empty, so only the flags are reset.
    if (inst->scrollPending) {
      inst->scrollPending = false;
      if (auto step = behaviour().pending[2]) step(inst, hwnd);
      // The scroll amount gathered since the post is cleared once the step has used it.
      inst->scrollAmount = 0;
    }
    return val(0);
  }
  if (msg == 0x604) {
    if (inst->tipArmed) {
      inst->tipArmed = false;
      if (auto step = behaviour().pending[4]) step(inst, hwnd);
    }
    return val(0);
  }
  const std::uint32_t bit = pendingBit(msg);
  if (bit == 0 || !(inst->pending & bit)) return val(0);
  // The bit is cleared before the step runs, so a step that posts the same message again queues a
  // fresh one.
  inst->pending &= ~bit;
  // The table slot is msg - kMsgPendingFirst; slots left null only clear the bit.
  if (auto step = behaviour().pending[msg - kMsgPendingFirst]) step(inst, hwnd);
  return val(0);
}

DispatchResult keyDown(LbxInstance* inst, HWND hwnd, WPARAM wParam) {
  // Only the low word of wParam is taken as the virtual key.
  unsigned key = static_cast<unsigned>(wParam & 0xFFFF);
  const unsigned shifts = shiftState();
  if (keyEvents(inst)) {
    if (HWND target = notifyTargetOf(inst)) {
      LbxKeyNotify n{static_cast<std::uint16_t>(key), static_cast<std::uint16_t>(shifts)};
      // The notification carries the key by address, so the target may rewrite n.key; a 0 key then
      // skips the list's own keyboard handling.
      pw::SendMessage(target, kNotifyKeyDown, inst->controlId, reinterpret_cast<LPARAM>(&n));
      // The target may have destroyed the list during SendMessage, so the instance is not touched
      // again.
      if (instanceOf(hwnd) != inst) return def();
      key = n.key;
    }
  }
  if (key == 0) return def();
  behaviour().keyboard(inst, hwnd, key, shifts);
  return def();
}

DispatchResult character(LbxInstance* inst, HWND hwnd, WPARAM wParam) {
  auto ch = static_cast<std::uint32_t>(wParam);
  if (keyEvents(inst)) {
    if (HWND target = notifyTargetOf(inst)) {
      // The target receives the address of ch and may change it; a character set to 0 is not used
      // for type-ahead.
      pw::SendMessage(target, kNotifyChar, inst->controlId, reinterpret_cast<LPARAM>(&ch));
      if (instanceOf(hwnd) != inst) return def();
    }
  }
  if (ch != 0) behaviour().typeAhead(inst, hwnd, static_cast<char32_t>(ch));
  return def();
}

DispatchResult currentText(LbxInstance* inst, WPARAM wParam, LPARAM lParam, bool lengthOnly) {
  std::string text;
  // A wParam of -1, taken as a signed LONG, asks for the whole item text; any other value selects
  // that column.
  const int column = static_cast<pw::LONG>(wParam) == -1 ? -1 : static_cast<int>(wParam);
  // With no selection or no text, a length query answers 0; a text query writes an empty string
  // and answers 1.
  if (inst->curSel < 0 || !storeItemText(inst, inst->curSel, column, &text)) {
    if (!lengthOnly && lParam) *reinterpret_cast<char*>(lParam) = '\0';
    return val(lengthOnly ? 0 : 1);
  }
  if (lengthOnly) return val(static_cast<LRESULT>(text.size()));
  // The caller's buffer holds the text and its NUL.
  return val(copyOut(text, text.size() + 1, lParam));
}

DispatchResult textExtent(LbxInstance* inst, HWND hwnd, WPARAM wParam, LPARAM lParam) {
  std::string text;
  // A string in lParam is measured as given; otherwise item wParam's full text is fetched from the
  // store.
  if (lParam) text = reinterpret_cast<const char*>(lParam);
  else if (!storeItemText(inst, static_cast<int>(wParam), -1, &text)) return val(LB_ERR);
  pw::HDC dc = pw::GetDC(hwnd);
  if (!dc) return val(LB_ERR);
  pw::HGDIOBJ old = inst->hfont ? pw::SelectObject(dc, inst->hfont) : nullptr;
  pw::SIZE size;
  pw::GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
  if (old) pw::SelectObject(dc, old);
  pw::ReleaseDC(hwnd, dc);
  // Width goes in the low word and height in the high word: for example, 52 by 16 gives
  // 0x00100034.
  return val(pw::MAKELONG(size.cx, size.cy));
}

// Draws the 3-D frame around the client area: into the window's own
// device context, or into `dc` (0x471) taken as the window's.
void paintOwnFrame(LbxInstance* inst, HWND hwnd, pw::HDC dc) {
  const view::FrameInsets in = view::frameInsets(inst->frame);
  // Only the left and right insets are checked; when neither is positive, nothing is painted.
  if (in.left <= 0 && in.right <= 0) return;
  pw::RECT wr, cr;
  pw::GetWindowRect(hwnd, &wr);
  pw::GetClientRect(hwnd, &cr);
  pw::POINT origin{0, 0};
  pw::ClientToScreen(hwnd, &origin);
  // The client origin is turned into window coordinates and then widened by the insets. For
  // example, window left 100, client origin 102 and left inset 2 give frame.left 0.
  const pw::RECT frame{origin.x - wr.left - in.left, origin.y - wr.top - in.top,
                       origin.x - wr.left + cr.right + in.right, origin.y - wr.top + cr.bottom + in.bottom};
  // A borrowed context is not released; only one fetched here is given back.
  pw::HDC own = dc ? dc : pw::GetWindowDC(hwnd);
  if (!own) return;
  view::paintFrame(inst, own, frame);
  if (!dc) pw::ReleaseDC(hwnd, own);
}

// 0x612: completes a draw request for item `itemID`: its rectangle, state,
// data and the list's identity. 1 when filled, 0 for a bad item.
LRESULT fillDrawRequest(LbxInstance* inst, pw::DRAWITEMSTRUCT* dis) {
  if (!dis) return 0;
  const int row = static_cast<int>(dis->itemID);
  const LbxItem* item = lbxItem(inst, row);
  // The request fails without touching any field when the row has no item or no visible rectangle.
  if (!item || !view::itemRect(inst, row, &dis->rcItem)) return 0;
  const bool multi = (inst->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
  dis->CtlType = ODT_LISTBOX;
  dis->CtlID = inst->controlId;
  dis->hwndItem = inst->hwnd;
  dis->itemAction = pw::ODA_DRAWENTIRE;
  // A multi- or extended-select list reads the selection set; a single-select list compares the
  // row with curSel. Focus is marked only on the focus row while the list has focus.
  dis->itemState = ((multi ? lbxIsSelected(inst, row) : row == inst->curSel) ? pw::ODS_SELECTED : 0u) |
                   (inst->hasFocus && row == view::focusRow(inst) ? pw::ODS_FOCUS : 0u);
  // Owner-draw-fixed lists hand back the item's content value instead of its item data.
  dis->itemData = (inst->style & LBS_OWNERDRAWFIXED) ? item->content : item->itemData;
  return 1;
}

DispatchResult listBoxMessage(LbxInstance* inst, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case LB_DIR:
      // Directory listing is not supported.
      return val(LB_ERR);
    case LB_SETTABSTOPS:
      // One tab width in space widths; any other form is refused.
      if (wParam != 1 || !lParam) return val(0);
      // Widths below 1 are raised to 1.
      inst->tabWidth = std::max(1, *reinterpret_cast<const int*>(lParam));
      redraw(inst, hwnd);
      return val(1);
    case LB_GETITEMHEIGHT: {
      // Index -1 answers the header height instead of a row height.
      if (static_cast<int>(wParam) == -1) return val(view::geometry(inst).headerHeight());
      return val(view::rowHeightOf(inst, static_cast<int>(wParam)));
    }
    case LB_GETHITROW:
      return val(inst->hitRow);
    case LB_GETCOUNT:
      return val(inst->itemCount);
    case LB_GETTOPINDEX:
      return val(inst->topIndex);
    case LB_SETTOPINDEX: {
      const int index = static_cast<int>(static_cast<pw::LONG>(wParam));
      // Index 0 is accepted for an empty list; otherwise the index must name an existing item.
      if (index < 0 || (index >= inst->itemCount && inst->itemCount > 0)) return val(LB_ERR);
      view::setTop(inst, index);
      return val(0);
    }
    case LB_GETITEMRECT: {
      pw::RECT r;
      if (!lParam || !view::itemRect(inst, static_cast<int>(static_cast<pw::LONG>(wParam)), &r)) return val(LB_ERR);
      *reinterpret_cast<pw::RECT*>(lParam) = r;
      return val(1);
    }
    case LB_GETHORIZONTALEXTENT:
      return val(inst->horzExtent);
    case LB_SETHORIZONTALEXTENT:
      // Only the low 16 bits are kept, and the bars are laid out again later through the pending
      // 0x609 step.
      inst->horzExtent = static_cast<int>(wParam & 0xFFFF);
      postPending(inst, 0x609);
      return val(0);
    case LB_SETCOLUMNWIDTH:
      inst->columnWidth = static_cast<int>(wParam & 0xFFFF);
      redraw(inst, hwnd);
      return val(0);
    case LB_GETCURSEL:
      return val(inst->curSel);
    case LB_GETCARETINDEX:
      return val(inst->curSel);
    case LB_SELECTSTRING:
      // A low word of 0xFFFF is widened to a full -1, so a 16-bit -1 means the same as the
      // full-width value.
      if ((wParam & 0xFFFF) == 0xFFFF) wParam = static_cast<WPARAM>(-1);
      return val(storeMessage(inst, hwnd, msg, wParam, lParam));
    case LB_SELITEMRANGE:
      // The first and last items travel in the two halves of lParam.
      return val(storeMessage(inst, hwnd, msg, wParam, lParam));
    case LB_GETITEMDATA:
    case LB_SETITEMDATA: {
      const LRESULT r = storeMessage(inst, hwnd, msg, wParam, lParam);
      // A successful set answers 0 instead of whatever the store returned.
      if (msg == LB_SETITEMDATA) return val(r == LB_ERR ? LB_ERR : 0);
      return val(r);
    }
    default:
      // Every other list-box message is left to the store.
      return val(storeMessage(inst, hwnd, msg, wParam, lParam));
  }
}

}  // namespace

ListBehaviour& behaviour() {
  // Built on the first call and shared by every list. The last ten entries are the pending steps,
  // indexed by message minus kMsgPendingFirst; slots 2 to 4 start empty.
  static ListBehaviour b{view::wheel, view::keyboard, view::typeAhead, view::button, view::paint,
                         {frameChanged, redrawFrameStep, nullptr, nullptr, nullptr, invalidateStep, relayStep,
                          metricsStep, metricsStep, barsStep}};
  return b;
}

LbxInstance* instanceOf(HWND hwnd) {
  // A destroyed or invalid handle yields null; callers compare the result with their instance to
  // find out whether the list survived a send.
  if (!pw::IsWindow(hwnd)) return nullptr;
  return reinterpret_cast<LbxInstance*>(pw::GetWindowLongPtr(hwnd, 0));
}

HWND notifyTargetOf(const LbxInstance* inst) {
  // The explicit target wins, then a live combo owner, and the parent last.
  if (inst->notifyTarget && pw::IsWindow(inst->notifyTarget)) return inst->notifyTarget;
  if (inst->comboOwner && pw::IsWindow(inst->comboOwner)) return inst->comboOwner;
  return inst->parent;
}

void notifyCommand(LbxInstance* inst, unsigned code) {
  HWND target = notifyTargetOf(inst);
  if (!target) return;
  // The control id goes in the low word and the notification code in the high word, as WM_COMMAND
  // expects.
  pw::SendMessage(target, pw::WM_COMMAND, pw::MAKEWPARAM(inst->controlId, static_cast<int>(code)),
                  reinterpret_cast<LPARAM>(inst->hwnd));
}

// Maps each pending message to its bit in inst->pending. Unknown messages, and 0x602 and 0x604
// which use their own flags, give 0.
std::uint32_t pendingBit(UINT msg) {
  switch (msg) {
    case 0x600: return 0x200;
    case 0x601: return 0x400;
    case 0x603: return kPending0x603Bit;
    case 0x605: return 0x2000;
    case 0x606: return 0x8000;
    case 0x607: return 0x800;
    case 0x608: return 0x1000;
    case 0x609: return 0x4000;
    default: return 0;
  }
}

void postPending(LbxInstance* inst, UINT msg) {
  if (msg == 0x602) {
    if (!inst->scrollPending) {
      inst->scrollPending = true;
      pw::PostMessage(inst->hwnd, msg, 0, 0);
    }
    return;
  }
  if (msg == 0x604) {
    if (!inst->tipArmed) {
      inst->tipArmed = true;
      pw::PostMessage(inst->hwnd, msg, 0, 0);
    }
    return;
  }
  const std::uint32_t bit = pendingBit(msg);
  // A request whose bit is already set is merged with the message already queued: two WM_SIZE
  // messages before the queue drains post 0x609 once.
  if (bit == 0 || (inst->pending & bit)) return;
  inst->pending |= bit;
  pw::PostMessage(inst->hwnd, msg, 0, 0);
}

pw::HGLOBAL globalTextCopy(std::string_view text) {
  // GHND gives moveable, zeroed memory with room for the trailing NUL; the caller owns the handle.
  pw::HGLOBAL mem = pw::GlobalAlloc(pw::GHND, text.size() + 1);
  if (!mem) return nullptr;
  auto* p = static_cast<char*>(pw::GlobalLock(mem));
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = '\0';
  pw::GlobalUnlock(mem);
  return mem;
}

DispatchResult ListBoxDispatch(LbxInstance* inst, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A consumed wheel message answers 1 and goes no further.
  if (behaviour().wheelFilter(inst, hwnd, msg, wParam, lParam, inst->wheelForward)) return val(1);

  if (msg >= 0x180 && msg <= 0x1B3) return listBoxMessage(inst, hwnd, msg, wParam, lParam);
  if (msg >= kMsgPendingFirst && msg <= kMsgPendingLast) return runPending(inst, hwnd, msg);

  switch (msg) {
    // ---- window messages
    case pw::WM_SIZE:
      inst->clientWidth = pw::GET_X_LPARAM(lParam);
      inst->clientHeight = pw::GET_Y_LPARAM(lParam);
      // Layout is deferred, so a series of resizes lays out once.
      postPending(inst, 0x609);
      return val(0);
    case pw::WM_SETFOCUS:
      inst->hasFocus = true;
      redraw(inst, hwnd);
      if (inst->style & LBS_NOTIFY) notifyCommand(inst, LBN_SETFOCUS);
      // The notification may have destroyed the window, so the frame is redrawn only if it still
      // exists.
      if (pw::IsWindow(hwnd)) redrawFrame(hwnd);
      return def();
    case pw::WM_KILLFOCUS:
      view::hideTip(inst);
      if (inst->captured) releaseCapture(inst, hwnd);
      // Losing focus ends any type-ahead search in progress.
      std::memset(inst->typeAhead, 0, sizeof inst->typeAhead);
      inst->hasFocus = false;
      redraw(inst, hwnd);
      if (inst->style & LBS_NOTIFY) notifyCommand(inst, LBN_KILLFOCUS);
      if (pw::IsWindow(hwnd)) redrawFrame(hwnd);
      return def();
    case pw::WM_ENABLE:
      redraw(inst, hwnd);
      return val(0);
    case pw::WM_SETREDRAW:
      // Sets the flag that redraw and invalidateStep test; nothing is repainted here.
      if (wParam == 0) inst->styleWord |= kStyleNoRedraw;
      else inst->styleWord &= ~kStyleNoRedraw;
      return val(0);
    case pw::WM_SETTEXT:
      return val(LB_ERRSPACE);
    case pw::WM_GETTEXT: {
      // Owner-draw-fixed lists have no text to give.
      if (inst->style & LBS_OWNERDRAWFIXED) return val(LB_ERR);
      std::string text;
      // With no selection the text is empty, so the caller gets an empty string and length 0.
      if (inst->curSel < 0 || !storeItemText(inst, inst->curSel, -1, &text)) text.clear();
      // wParam is the capacity of the caller's buffer, its NUL included.
      if (!lParam || wParam == 0) return val(0);
      return val(copyOut(text, wParam, lParam));
    }
    case pw::WM_PAINT: {
      pw::PAINTSTRUCT ps;
      pw::HDC dc = pw::BeginPaint(hwnd, &ps);
      if (dc) behaviour().paint(inst, hwnd, dc);
      pw::EndPaint(hwnd, &ps);
      // WM_ERASEBKGND only records that an erase was asked for; the flag stays set until this
      // paint is done.
      inst->eraseNext = false;
      return val(0);
    }
    case pw::WM_ERASEBKGND:
      inst->eraseNext = true;
      return val(1);
    case pw::WM_SYSCOLORCHANGE:
      pw::InvalidateRect(hwnd, nullptr, pw::TRUE);
      return def();
    case pw::WM_CANCELMODE:
      if (inst->captured) releaseCapture(inst, hwnd);
      return def();
    case pw::WM_SETCURSOR:
      // Only the cursor over the list's own window is set here.
      if (reinterpret_cast<HWND>(wParam) != hwnd) return val(0);
      // hitCursor comes from the last WM_NCHITTEST and holds a resize cursor while over a border.
      if (inst->hitCursor) {
        pw::SetCursor(inst->hitCursor);
        return val(1);
      }
      // The parent may set the cursor itself; when it answers nonzero, the arrow is not set.
      if (inst->parent && pw::SendMessage(inst->parent, msg, wParam, lParam)) return val(1);
      pw::SetCursor(pw::LoadCursor(nullptr, pw::MAKEINTRESOURCE(pw::IDC_ARROW)));
      return val(1);
    case pw::WM_MOUSEACTIVATE:
      if (pw::GetFocus() != hwnd) pw::SetFocus(hwnd);
      return val(pw::MA_ACTIVATE);
    case pw::WM_SETFONT:
      inst->hfont = reinterpret_cast<pw::HFONT>(wParam);
      // Metrics are measured at once, so later messages see the new row height; the relayout is
      // deferred.
      measureFont(inst, hwnd);
      postPending(inst, 0x609);
      if (lParam) redraw(inst, hwnd);
      return val(0);
    case pw::WM_GETFONT:
      return val(reinterpret_cast<LRESULT>(inst->hfont));
    case pw::WM_NCCALCSIZE: {
      // The window's own border first, then the list's 3-D frame inside it.
      pw::DefWindowProc(hwnd, msg, wParam, lParam);
      if (lParam) {
        // With wParam set, the proposed client rectangle is rgrc[0]; otherwise lParam is the
        // rectangle itself.
        pw::RECT* r = wParam ? &reinterpret_cast<pw::NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                             : reinterpret_cast<pw::RECT*>(lParam);
        const view::FrameInsets in = view::frameInsets(inst->frame);
        r->left += in.left;
        r->top += in.top;
        // The right and bottom edges never cross the left and top ones: a rectangle from 0 to 100
        // with insets of 2 becomes 2 to 98, while one from 0 to 3 becomes 2 to 2.
        r->right = std::max(r->left, r->right - in.right);
        r->bottom = std::max(r->top, r->bottom - in.bottom);
      }
      return val(0);
    }
    case pw::WM_NCHITTEST: {
      // A column or group border under the mouse chooses the resize cursor.
      pw::POINT pt{pw::GET_X_LPARAM(lParam), pw::GET_Y_LPARAM(lParam)};
      pw::ScreenToClient(hwnd, &pt);
      inst->hitCursor = view::borderCursorAt(inst, pt);
      // The message always answers client.
      return val(pw::HTCLIENT);
    }
    case pw::WM_NCPAINT:
      if (pw::IsWindowVisible(hwnd)) {
        // Pending frame work runs now, 0x601 before 0x600, so this paint already shows it.
        if (inst->pending & pendingBit(0x601)) runPending(inst, hwnd, 0x601);
        if (inst->pending & pendingBit(0x600)) runPending(inst, hwnd, 0x600);
        pw::DefWindowProc(hwnd, msg, wParam, lParam);
        paintOwnFrame(inst, hwnd, nullptr);
        // A pending 0x603 step runs at once, after the frame has been drawn.
        if (inst->pending & kPending0x603Bit) pw::SendMessage(hwnd, 0x603, 0, 0);
      }
      return val(0);
    case pw::WM_NCACTIVATE:
      if (wParam == 1) pw::SetFocus(hwnd);
      return def();
    case pw::WM_GETDLGCODE:
      return val(pw::DLGC_WANTARROWS | pw::DLGC_WANTCHARS);
    case pw::WM_KEYDOWN:
    case pw::WM_SYSKEYDOWN:
      return keyDown(inst, hwnd, wParam);
    case pw::WM_KEYUP:
      // Shift+F8 in an extended-select list toggles add mode, with a 500 ms timer blinking the
      // caret while it lasts.
      if ((inst->style & LBS_EXTENDEDSEL) && wParam == static_cast<WPARAM>(pw::VK_F8) &&
          pw::GetKeyState(pw::VK_SHIFT) < 0) {
        inst->addMode = !inst->addMode;
        if (inst->addMode) pw::SetTimer(hwnd, kCaretBlinkTimer, 500, nullptr);
        else pw::KillTimer(hwnd, kCaretBlinkTimer);
      }
      return def();
    case pw::WM_CHAR:
      return character(inst, hwnd, wParam);
    case pw::WM_TIMER:
      if (wParam == view::kTipTimer) view::tipTick(inst, hwnd);
      if (wParam == kCaretBlinkTimer) {
        inst->caretBlink = !inst->caretBlink;
        redraw(inst, hwnd);
      }
      return def();
    case pw::WM_HSCROLL:
    case pw::WM_VSCROLL: {
      // From the list's own bars (lParam) or sent by a program (lParam 0).
      int thumb = pw::HIWORD(static_cast<pw::ULONG_PTR>(wParam));
      if (HWND bar = reinterpret_cast<HWND>(lParam)) {
        pw::SCROLLINFO si;
        si.fMask = pw::SIF_TRACKPOS;
        if (pw::GetScrollInfo(bar, pw::SB_CTL, &si)) thumb = si.nTrackPos;
      }
      view::hideTip(inst);
      view::scroll(inst, msg == pw::WM_VSCROLL, pw::LOWORD(static_cast<pw::ULONG_PTR>(wParam)), thumb);
      // Vertical scrolling repaints at once, without waiting for the queue.
      if (msg == pw::WM_VSCROLL && pw::IsWindow(hwnd)) pw::UpdateWindow(hwnd);
      return val(0);
    }
    case pw::WM_LBUTTONDOWN:
      inst->shiftDown = (wParam & pw::MK_SHIFT) != 0;
      inst->ctrlDown = (wParam & pw::MK_CONTROL) != 0;
      behaviour().button(inst, hwnd, 1, false, lParam);
      // The button handler may have destroyed the list, so nothing is sent unless the instance
      // survived.
      if (instanceOf(hwnd) == inst && mouseEvents(inst))
        if (HWND t = notifyTargetOf(inst)) pw::SendMessage(t, kNotifyLButtonDown, inst->controlId, lParam);
      return val(0);
    case pw::WM_LBUTTONUP:
      view::buttonUp(inst, hwnd, lParam);
      return val(0);
    case pw::WM_LBUTTONDBLCLK:
      inst->shiftDown = (wParam & pw::MK_SHIFT) != 0;
      inst->ctrlDown = (wParam & pw::MK_CONTROL) != 0;
      behaviour().button(inst, hwnd, 1, true, lParam);
      if (instanceOf(hwnd) == inst && mouseEvents(inst))
        if (HWND t = notifyTargetOf(inst)) pw::SendMessage(t, kNotifyLDoubleClick, inst->controlId, lParam);
      return val(0);
    case pw::WM_RBUTTONDBLCLK:
      behaviour().button(inst, hwnd, 2, true, lParam);
      return val(0);
    case pw::WM_MBUTTONDBLCLK:
      behaviour().button(inst, hwnd, 1, true, lParam);
      return val(0);
    case pw::WM_RBUTTONDOWN:
    case pw::WM_RBUTTONUP:
    case pw::WM_MBUTTONDOWN:
    case pw::WM_MBUTTONUP:
      return val(0);
    case pw::WM_MOUSEMOVE:
      view::mouseMove(inst, hwnd, lParam);
      return val(0);
    case pw::WM_CAPTURECHANGED:
      // Capture was taken by another window, so only the flags are cleared; nothing is released.
      inst->captured = false;
      inst->dragging = false;
      return def();
    case pw::WM_PALETTECHANGED:
      // Another window changed the palette; an unfocused list repaints without erasing.
      if (reinterpret_cast<HWND>(wParam) != hwnd && !inst->hasFocus) pw::InvalidateRect(hwnd, nullptr, pw::FALSE);
      return def();
    case pw::WM_PRINT:
      // Paints only when bit 0x4 of lParam is set and a device context is given.
      if ((lParam & 0x4) && wParam) behaviour().paint(inst, hwnd, reinterpret_cast<pw::HDC>(wParam));
      return val(0);

    // ---- library messages
    case kMsgGetFrame:
      if (lParam) std::memcpy(reinterpret_cast<void*>(lParam), inst->frame, kFrameRecordSize);
      return val(0);
    case kMsgSetFrame:
      // Copies a fixed-size record, then asks for a frame change so WM_NCCALCSIZE applies the new
      // insets.
      if (lParam) std::memcpy(inst->frame, reinterpret_cast<const void*>(lParam), kFrameRecordSize);
      pw::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                       pw::SWP_NOMOVE | pw::SWP_NOSIZE | pw::SWP_NOZORDER | pw::SWP_NOACTIVATE |
                           pw::SWP_FRAMECHANGED);
      return val(0);
    case kMsgPaintFrame:
      paintOwnFrame(inst, hwnd, reinterpret_cast<pw::HDC>(wParam));
      return val(0);
    case kMsgSetMultiSel: {
      if (wParam) inst->style |= LBS_MULTIPLESEL;
      else inst->style &= ~LBS_MULTIPLESEL;
      pw::LONG ws = pw::GetWindowLong(hwnd, pw::GWL_STYLE);
      // The window style is updated as well, so both copies of the style bit agree.
      ws = wParam ? (ws | static_cast<pw::LONG>(LBS_MULTIPLESEL)) : (ws & ~static_cast<pw::LONG>(LBS_MULTIPLESEL));
      pw::SetWindowLong(hwnd, pw::GWL_STYLE, ws);
      // Posted rather than sent, so LB_SETCURSEL with -1 runs after this message returns.
      pw::PostMessage(hwnd, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
      return val(0);
    }
    case kMsgTextExtent:
      return textExtent(inst, hwnd, wParam, lParam);
    case kMsgLastHitCell:
      if (inst->hitRow < 0 || inst->hitColumn == kNoHandle) return val(-1);
      // Column in the low word, row in the high word; -1 when either is missing.
      return val(pw::MAKELONG(inst->hitColumn, inst->hitRow));
    case kMsgSetProperty:
    case kMsgSetPropertyAlias: {
      const LRESULT r = propertySet(inst, hwnd, wParam, lParam);
      // The set may have destroyed the list, so the look is checked only if the instance survived.
      if (instanceOf(hwnd) == inst) lookChanged(inst, hwnd);
      return val(r);
    }
    case kMsgGetProperty:
    case kMsgGetPropertyAlias:
      return val(propertyGet(inst, hwnd, wParam, lParam));
    case kMsgSetRowPictures: {  // lParam: props::RowPictures
      const auto* block = reinterpret_cast<const props::RowPictures*>(lParam);
      if (!block || (block->count > 0 && !block->pictures)) return val(-1);
      // Pictures change no row's room: the cells are only drawn again.
      return val(propertySetRowPictures(inst, block->row, block->firstColumn, block->pictures, block->count));
    }
    case kMsgSetValueBlock:  // wParam: the position; lParam: the block (listctl/state/saved_state.h)
      return val(state::setValueBlock(inst, wParam, lParam));
    case kMsgRecomputeMetrics:
      postPending(inst, 0x609);
      return val(0);
    case kMsgResize:
      pw::SetWindowPos(hwnd, nullptr, 0, 0, pw::LOWORD(static_cast<pw::ULONG_PTR>(lParam)),
                       pw::HIWORD(static_cast<pw::ULONG_PTR>(lParam)),
                       pw::SWP_NOMOVE | pw::SWP_NOZORDER | pw::SWP_NOACTIVATE);
      return val(0);
    case kMsgGetNotifyTarget:
      return val(reinterpret_cast<LRESULT>(inst->notifyTarget));
    case kMsgSetNotifyTarget: {
      HWND old = inst->notifyTarget;
      inst->notifyTarget = reinterpret_cast<HWND>(lParam);
      // The first target ever set is remembered and is not replaced by later sets.
      if (!inst->firstNotify) inst->firstNotify = inst->notifyTarget;
      return val(reinterpret_cast<LRESULT>(old));
    }
    case kNotifyFirstTarget:
      if (inst->firstNotify && pw::IsWindow(inst->firstNotify))
        return val(pw::SendMessage(inst->firstNotify, msg, wParam, lParam));
      return val(0);
    case kMsgDrawRequest:
      return val(fillDrawRequest(inst, reinterpret_cast<pw::DRAWITEMSTRUCT*>(lParam)));
    case kMsgCurrentText:
      return currentText(inst, wParam, lParam, false);
    case kMsgCurrentTextLength:
      return currentText(inst, wParam, lParam, true);
    case kMsgColumnsChanged:
      // Any change to the columns is merged into one pending step.
      postPending(inst, 0x606);
      return val(0);
    case kMsgSetOwnerValue:
      inst->ownerValue = lParam;
      return val(0);
    case kMsgTipQuery1:  // the tip window while one is shown, else 0
      return val(reinterpret_cast<LRESULT>(inst->tipWindow));
    case kMsgTipQuery2:  // the tip's cell: row in the high, column in the low half; -1 when none
      if (!inst->tipWindow) return val(-1);
      return val(pw::MAKELONG(static_cast<pw::WORD>(inst->tipColumn), static_cast<pw::WORD>(inst->tipRow)));
    case kMsgLoadState:  // lParam: a block made by the save message, which stays the caller's
      return val(state::setStateBlob(inst, state::kStateProperty, reinterpret_cast<pw::HGLOBAL>(lParam)));
    case kMsgSaveState:  // a new block the caller frees, 0 when the stream could not be made
      return val(reinterpret_cast<LRESULT>(state::getStateBlob(inst, state::kStateProperty)));
    default:
      return def();
  }
}

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == pw::WM_NCCREATE) {
    // A failed creation answers 0, which makes Windows abort creating the window.
    if (!createInstance(hwnd, reinterpret_cast<const pw::CREATESTRUCT*>(lParam))) return 0;
    return pw::DefWindowProc(hwnd, msg, wParam, lParam);
  }
  if (msg == pw::WM_DESTROY) {
    // The instance is freed here, and DefWindowProc is not called.
    destroyInstance(hwnd);
    return 0;
  }
  LbxInstance* inst = instanceOf(hwnd);
  // Messages that arrive before creation finishes, or after the instance is gone, get default
  // handling.
  if (!inst) return pw::DefWindowProc(hwnd, msg, wParam, lParam);
  const DispatchResult r = ListBoxDispatch(inst, hwnd, msg, wParam, lParam);
  if (r.useDefault) return pw::DefWindowProc(hwnd, msg, wParam, lParam);
  return r.value;
}

}  // namespace lindra
