// The window and message core. See window.h.

#include "platform/win/window.h"

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/win/gdi.h"
#include "platform/win/handle_table.h"
#include "platform/win/edit.h"
#include "platform/win/scrollbar.h"
#include "platform/win/window_state.h"

namespace plat::win {

namespace {

using namespace core;

// Each thread keeps its own code, so an error set on one thread is not seen by another. Most
// successful calls leave the old value in place; only the extra-bytes path of SetWindowLongPtr
// resets it to ERROR_SUCCESS.
thread_local DWORD t_lastError = 0;

// A handle's integer value is what the handle table's add returned; H and toHwnd only reinterpret
// it, so a round trip gives the same handle.
std::uintptr_t H(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }
HWND toHwnd(std::uintptr_t v) { return reinterpret_cast<HWND>(v); }

// Gives null for a null, stale or freed handle. The raw pointer does not keep the window alive, so
// after any SendMessage the code looks the window up again: the handler may have destroyed it.
Window* W(HWND h) {
  if (!h) return nullptr;
  return S().windows.raw(H(h));
}

// Only ASCII letters are folded, and bytes at or above 0x80 pass through unchanged, so class-name
// matching ignores case only for ASCII.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Pointer values below 0x10000 are ids made by MAKEINTRESOURCE rather than strings. Null also
// counts as an atom here, so callers check for null on their own.
bool isAtom(const char* name) { return reinterpret_cast<std::uintptr_t>(name) < 0x10000; }

// An atom finds its class whatever the instance, system classes included. A name prefers a
// non-global class registered by the same instance, then the first matching global class, then a
// system class. So a program's global "Edit" shadows the system "Edit" for every instance.
std::shared_ptr<WindowClass> findClass(const char* name, HINSTANCE inst) {
  auto& st = S();
  if (!name) return nullptr;
  if (isAtom(name)) {
    ATOM a = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
    for (auto& c : st.classes)
      if (c->atom == a) return c;
    return nullptr;
  }
  std::string key = lower(name);
  std::shared_ptr<WindowClass> global, sys;
  for (auto& c : st.classes) {
    if (lower(c->name) != key) continue;
    if (!c->system && c->inst == inst && !(c->style & CS_GLOBALCLASS)) return c;
    if (c->system) sys = c;
    else if ((c->style & CS_GLOBALCLASS) && !global) global = c;
    else if (c->inst == inst && !global) global = c;
  }
  return global ? global : sys;
}

// Text longer than the buffer is cut at a character boundary, so a cut never
// leaves half a UTF-8 sequence.
std::size_t utf8Cut(const std::string& s, std::size_t maxBytes) {
  // From here on the string is longer than maxBytes, so s[n] is a valid index. Starting at the
  // cut, the loop backs up over continuation bytes: "aé" (61 C3 A9) cut to 2 bytes lands on A9,
  // steps back to 1 and keeps just "a". A maxBytes of 0 returns 0.
  if (s.size() <= maxBytes) return s.size();
  std::size_t n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

// Milliseconds from the installed clock; setClock swaps it, and null restores the steady clock.
std::int64_t now() { return S().clock->nowMs(); }

// due is a delay in milliseconds from now, with 0 meaning as soon as possible. With no backend
// installed the call does nothing.
void wakeBackend(std::int64_t due) {
  if (S().backend) S().backend->wake(due);
}

// Declared ahead because windowOrigin and clientOrigin call each other as they climb the parent
// chain.
POINT clientOrigin(HWND h);

// A child's rect is relative to its parent's client area, and a top-level rect is in screen
// coordinates, so the recursion adds offsets up the chain. A top-level window at (100, 50) whose
// client starts at (4, 24), holding a child at (10, 5), puts the child's origin at (114, 79).
POINT windowOrigin(HWND h) {
  Window* w = W(h);
  if (!w) return {};
  if (w->parent) {
    POINT p = clientOrigin(w->parent);
    return {p.x + w->rect.left, p.y + w->rect.top};
  }
  return {w->rect.left, w->rect.top};
}

// client is stored as offsets inside the window rectangle, not in parent coordinates, so it is
// added to the window origin.
POINT clientOrigin(HWND h) {
  Window* w = W(h);
  if (!w) return {};
  POINT p = windowOrigin(h);
  return {p.x + w->client.left, p.y + w->client.top};
}

int width(const RECT& r) { return r.right - r.left; }
int height(const RECT& r) { return r.bottom - r.top; }

// Follows parent links only; owned popups are not descendants of their owner. A null or stale h
// gives false.
bool isDescendantOrSelf(HWND ancestor, HWND h) {
  for (Window* w = W(h); w; w = W(w->parent))
    if (w->self == ancestor) return true;
  return false;
}

// Removes the window only from its sibling list. The parent field stays as it is, so callers such
// as SetParent set it afterwards; it must still be valid when this runs.
void unlink(Window* w) {
  auto& st = S();
  if (Window* p = W(w->parent)) {
    auto& c = p->children;
    c.erase(std::remove(c.begin(), c.end(), w->self), c.end());
  } else {
    auto& t = st.topLevels;
    t.erase(std::remove(t.begin(), t.end(), w->self), t.end());
  }
}

// Removes a window's record after WM_NCDESTROY: its timers, queued
// messages, slot and class count go; its handle turns stale.
void freeWindow(HWND h) {
  // keep holds the record alive through the backend callback and until the slot is removed. Timers
  // are dropped so none fires for a stale handle, and the queue is filtered under the mutex
  // because other threads may be posting. Focus, capture and active are cleared so that the Get
  // functions never return the dead handle.
  auto& st = S();
  auto keep = st.windows.get(H(h));
  if (!keep) return;
  st.timers.erase(std::remove_if(st.timers.begin(), st.timers.end(),
                                 [h](const Timer& t) { return t.hwnd == h; }),
                  st.timers.end());
  {
    std::lock_guard<std::mutex> lock(st.queueMutex);
    st.queue.erase(std::remove_if(st.queue.begin(), st.queue.end(),
                                  [h](const MSG& m) { return m.hwnd == h; }),
                   st.queue.end());
  }
  if (st.focus == h) st.focus = nullptr;
  if (st.capture == h) st.capture = nullptr;
  if (st.active == h) st.active = nullptr;
  if (st.lastClick.hwnd == h) st.lastClick = {};
  // Runs before the slot is removed, because unlink resolves the parent through W.
  unlink(keep.get());
  keep->cls->windows--;
  if (st.backend) st.backend->windowDestroyed(h);
  st.windows.remove(H(h));
}

void sendDestroy(HWND h) {
  // WM_DESTROY goes top-down, parent before children. The child list is copied because handlers
  // may create or destroy children, and W(c) skips any child that is already gone.
  SendMessage(h, WM_DESTROY, 0, 0);
  Window* w = W(h);
  if (!w) return;
  std::vector<HWND> kids = w->children;
  for (HWND c : kids)
    if (W(c)) sendDestroy(c);
}

void sendNcDestroy(HWND h) {
  // WM_NCDESTROY goes bottom-up: each child is sent it and freed before its parent, so the
  // parent's record is still there when a child's unlink reads it.
  Window* w = W(h);
  if (!w) return;
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) sendNcDestroy(c);
  SendMessage(h, WM_NCDESTROY, 0, 0);
  freeWindow(h);
}

void markDestroying(HWND h) {
  Window* w = W(h);
  if (!w) return;
  // The whole subtree is flagged before any destroy message is sent, so a DestroyWindow re-entered
  // from a handler on any of these windows returns FALSE instead of starting over.
  w->destroying = true;
  for (HWND c : w->children) markDestroying(c);
}

// Frame thickness that DefWindowProc's WM_NCCALCSIZE takes off each side.
void frameInsets(DWORD style, DWORD exStyle, RECT* in) {
  // Only one border kind counts, in the order thick frame, dialog frame, plain border, and then
  // the edge styles add to it. WS_CAPTION includes the WS_DLGFRAME bit, so a captioned window
  // without a thick frame gets SM_CXDLGFRAME on every side plus SM_CYCAPTION on top. The vertical
  // sides also use the horizontal metrics.
  int b = 0;
  if (style & WS_THICKFRAME) b = GetSystemMetrics(SM_CXFRAME);
  else if (style & WS_DLGFRAME) b = GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & WS_BORDER) b = GetSystemMetrics(SM_CXBORDER);
  if (exStyle & WS_EX_CLIENTEDGE) b += GetSystemMetrics(SM_CXEDGE);
  if (exStyle & WS_EX_STATICEDGE) b += GetSystemMetrics(SM_CXBORDER);
  in->left = in->top = in->right = in->bottom = b;
  if ((style & WS_CAPTION) == WS_CAPTION) in->top += GetSystemMetrics(SM_CYCAPTION);
  if (style & WS_VSCROLL) in->right += GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) in->bottom += GetSystemMetrics(SM_CYHSCROLL);
}

void defaultCalcSize(HWND h, RECT* r) {
  Window* w = W(h);
  if (!w) return;
  RECT in;
  frameInsets(w->style, w->exStyle, &in);
  r->left += in.left;
  r->top += in.top;
  r->right -= in.right;
  r->bottom -= in.bottom;
  // A window smaller than its frame gets an empty client area rather than an inverted one: a
  // 10-pixel width with 8-pixel insets gives left 8 and right 2, and right is raised to 8.
  if (r->right < r->left) r->right = r->left;
  if (r->bottom < r->top) r->bottom = r->top;
}

// Asks the window for its client area within `rect` (parent coordinates)
// and stores it.
void recalcClient(HWND h, const RECT& newRect, const RECT& oldRect, WINDOWPOS* pos, bool initial) {
  // The first calculation uses the bare-RECT form of WM_NCCALCSIZE; later ones pass old and new
  // rectangles so a handler can compare them. In either case the answer in parent coordinates is
  // stored relative to the new window rect: a new rect of {100, 50, 300, 250} answered with {104,
  // 74, 296, 246} stores a client of {4, 24, 196, 196}.
  RECT r = newRect;
  if (initial) {
    SendMessage(h, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
  } else {
    Window* w = W(h);
    NCCALCSIZE_PARAMS p;
    p.rgrc[0] = newRect;
    p.rgrc[1] = oldRect;
    p.rgrc[2] = w ? RECT{oldRect.left + w->client.left, oldRect.top + w->client.top,
                         oldRect.left + w->client.right, oldRect.top + w->client.bottom}
                  : oldRect;
    p.lppos = pos;
    SendMessage(h, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
    r = p.rgrc[0];
  }
  Window* w = W(h);
  if (!w) return;
  w->client = {r.left - newRect.left, r.top - newRect.top, r.right - newRect.left,
               r.bottom - newRect.top};
  if (w->client.right < w->client.left) w->client.right = w->client.left;
  if (w->client.bottom < w->client.top) w->client.bottom = w->client.top;
}

void sendSizeAndMove(HWND h) {
  Window* w = W(h);
  if (!w) return;
  // The window is looked up again between the two sends because the WM_SIZE handler may destroy
  // it. WM_MOVE reports the client origin in parent coordinates, not the window origin.
  SendMessage(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width(w->client), height(w->client)));
  w = W(h);
  if (!w) return;
  SendMessage(h, WM_MOVE, 0,
              MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
}

void invalidateTree(HWND h) {
  Window* w = W(h);
  if (!w) return;
  // Marks the frame and the whole client area, with erase, for each window in the subtree.
  // Invalidation sends no messages, so iterating the live child list is stable here.
  w->ncPending = true;
  InvalidateRect(h, nullptr, TRUE);
  for (HWND c : w->children) invalidateTree(c);
}

bool treeHasFocus(HWND h) { return S().focus && isDescendantOrSelf(h, S().focus); }

// Climbs parent links to the root window. An owned popup is its own root, because owners are not
// followed. Gives null for a stale handle.
HWND topOf(HWND h) {
  Window* w = W(h);
  while (w && w->parent) w = W(w->parent);
  return w ? w->self : nullptr;
}

LRESULT runMouseHooks(UINT msg, MOUSEHOOKSTRUCT* mh) {
  auto& st = S();
  // Only the head of the chain is called, and SetWindowsHookEx inserts at the front, so the hook
  // installed last runs first; the others run only if it calls CallNextHookEx. wParam carries the
  // mouse message, and a nonzero answer makes injectMouse drop the event.
  if (st.hookChain.empty()) return 0;
  HHOOK first = st.hookChain.front();
  Hook* hk = st.hooks.raw(reinterpret_cast<std::uintptr_t>(first));
  if (!hk) return 0;
  return hk->proc(HC_ACTION, msg, reinterpret_cast<LPARAM>(mh));
}

HWND deepestAt(HWND h, POINT screen) {
  // Children are searched from the back of the list, which is the top of the z-order. Hidden
  // children are skipped, a hit on a disabled child returns its parent so that the parent gets the
  // input, and a hit on an enabled child recurses into it. The point is in screen coordinates, and
  // h's own rectangle is not tested.
  Window* w = W(h);
  if (!w) return nullptr;
  POINT co = clientOrigin(h);
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Window* c = W(*it);
    if (!c || !(c->style & WS_VISIBLE)) continue;
    RECT r = c->rect;
    OffsetRect(&r, co.x, co.y);
    if (!PtInRect(&r, screen)) continue;
    if (c->style & WS_DISABLED) return h;
    return deepestAt(c->self, screen);
  }
  return h;
}

WPARAM mouseKeyFlags() {
  // Built from the key table that injectMouse and injectKey keep up to date, not from the message
  // being sent.
  WPARAM k = 0;
  if (GetKeyState(VK_LBUTTON) < 0) k |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) k |= MK_RBUTTON;
  if (GetKeyState(VK_MBUTTON) < 0) k |= MK_MBUTTON;
  if (GetKeyState(VK_SHIFT) < 0) k |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) k |= MK_CONTROL;
  return k;
}

// A free class atom, or 0 when all 16,384 are taken.
ATOM takeClassAtom() {
  // The search starts just after the last atom given out, so a freed atom is not reused at once:
  // if atom index 5 was just freed and nextAtom is 6, the next class gets index 6 when it is free.
  auto& st = S();
  for (std::size_t tried = 0; tried < kClassAtomCount; ++tried) {
    const std::size_t i = (st.nextAtom + tried) % kClassAtomCount;
    if (st.atomsInUse.test(i)) continue;
    st.atomsInUse.set(i);
    st.nextAtom = (i + 1) % kClassAtomCount;
    return static_cast<ATOM>(kFirstClassAtom + i);
  }
  return 0;
}

void releaseClassAtom(ATOM atom) {
  // Values below kFirstClassAtom are ignored, which covers the 0 returned when no atom was free.
  if (atom >= kFirstClassAtom) S().atomsInUse.reset(atom - kFirstClassAtom);
}

void ensureSystemClasses() {
  auto& st = S();
  // The function-local flag makes this run once per process, across test::reset as well, which
  // keeps system classes. The flag is set before registering. Both classes reserve one
  // pointer-sized slot of window extra bytes, and findClass's system fallback lets any instance
  // use them.
  static bool done = false;
  if (done) return;
  done = true;
  auto c = std::make_shared<WindowClass>();
  c->name = "ScrollBar";
  c->style = CS_DBLCLKS | CS_GLOBALCLASS;
  c->proc = detail::scrollBarProc;
  c->wndExtra = sizeof(void*);
  c->system = true;
  c->atom = takeClassAtom();
  st.classes.push_back(c);
  auto e = std::make_shared<WindowClass>();
  e->name = "Edit";
  e->style = CS_DBLCLKS | CS_GLOBALCLASS;
  e->proc = detail::editProc;
  e->wndExtra = sizeof(void*);
  e->system = true;
  e->atom = takeClassAtom();
  st.classes.push_back(e);
}

}  // namespace

// ---------------------------------------------------------------- errors

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

// ---------------------------------------------------------------- classes

ATOM RegisterClass(const WNDCLASS* wc) {
  auto& st = S();
  ensureSystemClasses();
  // A class name must be a real string rather than an atom, and extra-byte counts over 40000 are
  // refused.
  if (!wc || !wc->lpszClassName || isAtom(wc->lpszClassName) || !wc->lpfnWndProc ||
      wc->cbClsExtra < 0 || wc->cbWndExtra < 0 || wc->cbClsExtra > 40000 ||
      wc->cbWndExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string key = lower(wc->lpszClassName);
  // A name clashes only with a non-system class of the same instance, or when both classes are
  // global. The same name may exist once per instance, and system classes never clash, so
  // registering "Edit" shadows the system control through findClass.
  for (auto& c : st.classes) {
    if (c->system || lower(c->name) != key) continue;
    bool bothGlobal = (c->style & CS_GLOBALCLASS) && (wc->style & CS_GLOBALCLASS);
    if (c->inst == wc->hInstance || bothGlobal) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  // The atom is taken only after every check has passed, so a refused registration uses none.
  const ATOM atom = takeClassAtom();
  if (atom == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = wc->cbWndExtra;
  c->inst = wc->hInstance;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  c->extra.assign(static_cast<std::size_t>(wc->cbClsExtra), 0);
  c->atom = atom;
  st.classes.push_back(c);
  return c->atom;
}

// The instance must match exactly, global classes included, and system classes can never be
// removed. A class that still has windows stays, with ERROR_CLASS_HAS_WINDOWS. Only the first
// matching class is considered.
BOOL UnregisterClass(const char* className, HINSTANCE hInstance) {
  auto& st = S();
  if (!className) return FALSE;
  for (auto it = st.classes.begin(); it != st.classes.end(); ++it) {
    auto& c = *it;
    bool match = isAtom(className)
                     ? c->atom == static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(className))
                     : lower(c->name) == lower(className);
    if (!match || c->system || c->inst != hInstance) continue;
    if (c->windows > 0) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
    releaseClassAtom(c->atom);
    st.classes.erase(it);
    return TRUE;
  }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

BOOL GetClassInfo(HINSTANCE hInstance, const char* className, WNDCLASS* out) {
  ensureSystemClasses();
  auto c = findClass(className, hInstance);
  // A null out pointer is reported the same way as an unknown class.
  if (!c || !out) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->cbClsExtra = c->clsExtra;
  out->cbWndExtra = c->wndExtra;
  out->hInstance = c->inst;
  out->hIcon = nullptr;
  out->hCursor = c->cursor;
  out->hbrBackground = c->background;
  out->lpszMenuName = nullptr;
  // This echoes the caller's pointer, which may be an atom value, not the stored name; the icon
  // and menu name are always null.
  out->lpszClassName = className;
  return TRUE;
}

int GetClassName(HWND hwnd, char* buffer, int maxCount) {
  Window* w = W(hwnd);
  // maxCount includes the terminator, so a maxCount of 1 writes an empty string and returns 0.
  if (!w || !buffer || maxCount <= 0) return 0;
  std::size_t n = utf8Cut(w->cls->name, static_cast<std::size_t>(maxCount - 1));
  std::memcpy(buffer, w->cls->name.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// Negative indices select class fields. A non-negative index is a byte offset into the class extra
// bytes and needs a full pointer's width: with 8 extra bytes on a 64-bit build, index 0 works and
// index 4 fails. memcpy allows offsets that are not aligned. A stale handle returns 0 without
// setting an error.
ULONG_PTR GetClassLongPtr(HWND hwnd, int index) {
  Window* w = W(hwnd);
  if (!w) return 0;
  WindowClass& c = *w->cls;
  switch (index) {
    case GCL_STYLE: return c.style;
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c.wndExtra);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(c.clsExtra);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c.background);
    default: break;
  }
  if (index >= 0 && static_cast<std::size_t>(index) + sizeof(ULONG_PTR) <= c.extra.size()) {
    ULONG_PTR v;
    std::memcpy(&v, c.extra.data() + index, sizeof v);
    return v;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

DWORD GetClassLong(HWND hwnd, int index) {
  Window* w = W(hwnd);
  if (!w) return 0;
  if (index >= 0) {
    // Non-negative offsets read only 4 bytes here, so index 4 of 8 extra bytes works where
    // GetClassLongPtr refuses it. Negative indices are truncated to 32 bits, which cuts pointer
    // fields on a 64-bit build.
    if (static_cast<std::size_t>(index) + 4 > w->cls->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    DWORD v;
    std::memcpy(&v, w->cls->extra.data() + index, 4);
    return v;
  }
  return static_cast<DWORD>(GetClassLongPtr(hwnd, index));
}

ULONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value) {
  Window* w = W(hwnd);
  if (!w) return 0;
  WindowClass& c = *w->cls;
  // The old value is read first, so the function can return it after overwriting the field.
  ULONG_PTR old = GetClassLongPtr(hwnd, index);
  switch (index) {
    case GCL_STYLE: c.style = static_cast<UINT>(value); return old;
    // Each window copies the class procedure when it is created, so this affects only windows
    // created later; cursor and background are read through the class on every use and change for
    // existing windows too.
    case GCLP_WNDPROC: c.proc = reinterpret_cast<WNDPROC>(value); return old;
    case GCLP_HCURSOR: c.cursor = reinterpret_cast<HCURSOR>(value); return old;
    case GCLP_HBRBACKGROUND: c.background = reinterpret_cast<HBRUSH>(value); return old;
    default: break;
  }
  if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= c.extra.size()) {
    std::memcpy(c.extra.data() + index, &value, sizeof value);
    return old;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// ---------------------------------------------------------------- windows

HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                    int x, int y, int cx, int cy, HWND parent, HMENU menuOrId,
                    HINSTANCE hInstance, void* param) {
  auto& st = S();
  ensureSystemClasses();
  // The screen size is read and a backend installed on the first creation. backendTried is set
  // even if installing fails, so the attempt is not repeated.
  detail::readScreenOnce();
  if (!st.backendTried) {
    st.backendTried = true;
    detail::installQtBackendIfPossible();
  }
  auto cls = findClass(className, hInstance);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return nullptr;
  }
  if (parent && !W(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if ((style & WS_CHILD) && !parent) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // x equal to kUseDefault places the window at (0, 0) whatever y holds; a default cx gives a 0 by
  // 0 window.
  constexpr int kUseDefault = static_cast<int>(0x80000000u);
  if (x == kUseDefault) x = y = 0;
  if (cx == kUseDefault) { cx = 0; cy = 0; }
  if (cx < 0) cx = 0;
  if (cy < 0) cy = 0;

  auto w = std::make_shared<Window>();
  w->cls = cls;
  w->proc = cls->proc;
  // The window starts hidden even when WS_VISIBLE was asked for. The ShowWindow call at the end
  // shows it, so WM_SHOWWINDOW and painting come after WM_CREATE.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->inst = hInstance;
  w->extra.assign(static_cast<std::size_t>(cls->wndExtra), 0);
  w->rect = {x, y, x + cx, y + cy};
  // Until WM_NCCALCSIZE answers, the client area is the whole window.
  w->client = {0, 0, cx, cy};
  // Only a child stores menuOrId as its id. A non-child given a parent is owned by that parent's
  // root window, so a popup created from a control is owned by the control's top-level window.
  if (style & WS_CHILD) {
    w->parent = parent;
    w->id = reinterpret_cast<LONG_PTR>(menuOrId);
  } else if (parent) {
    w->owner = topOf(parent);
  }
  // The window gets a handle and is linked before WM_NCCREATE, so handlers can use the handle and
  // create children under it. It goes on top of its sibling list.
  HWND h = toHwnd(st.windows.add(w));
  w->self = h;
  cls->windows++;
  if (Window* p = W(w->parent)) p->children.push_back(h);
  else st.topLevels.push_back(h);

  CREATESTRUCT cs;
  cs.lpCreateParams = param;
  cs.hInstance = hInstance;
  cs.hMenu = menuOrId;
  cs.hwndParent = parent;
  cs.cx = cx;
  cs.cy = cy;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;

  if (!SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    // Refused: children made inside WM_NCCREATE go too, then WM_NCDESTROY.
    if (Window* self = W(h)) {
      markDestroying(h);
      std::vector<HWND> kids = self->children;
      for (HWND c : kids) DestroyWindow(c);
      sendNcDestroy(h);
    }
    return nullptr;
  }
  // From here on each message may destroy the window, so every step checks the handle again and
  // returns null if the window has gone.
  if (!W(h)) return nullptr;
  recalcClient(h, W(h)->rect, W(h)->rect, nullptr, true);
  if (!W(h)) return nullptr;
  // A WM_CREATE answer of -1 destroys the half-built window through the normal path, children
  // included.
  if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  if (!W(h)) return nullptr;
  sendSizeAndMove(h);
  if (!W(h)) return nullptr;
  if (st.backend) st.backend->windowCreated(h);
  // The id is read after WM_CREATE, so a handler that changed it is reported with the new id in
  // the high word.
  if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY))
    SendMessage(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<int>(W(h)->id)),
                reinterpret_cast<LPARAM>(h));
  if (!W(h)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return W(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND h) {
  auto& st = S();
  Window* w = W(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A window already being destroyed returns FALSE, so re-entrant calls from its handlers do
  // nothing.
  if (w->destroying) return FALSE;
  // Windows owned by this one go first.
  std::vector<HWND> owned;
  // Owners keep no list of what they own, so every live window is scanned. Each owned window's
  // DestroyWindow handles its own owned windows in turn. The handlers this runs may free h, hence
  // the check after it.
  for (auto hd : st.windows.handles()) {
    Window* o = st.windows.raw(hd);
    if (o && o->owner == h && !o->destroying) owned.push_back(o->self);
  }
  for (HWND o : owned) DestroyWindow(o);
  w = W(h);
  if (!w || w->destroying) return FALSE;
  if (w->parent && !(w->exStyle & WS_EX_NOPARENTNOTIFY))
    SendMessage(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<int>(w->id)),
                reinterpret_cast<LPARAM>(h));
  w = W(h);
  if (!w || w->destroying) return FALSE;
  // The window is hidden before the destroy messages, so visibility and the backend are up to date
  // by the time WM_DESTROY arrives.
  if (w->style & WS_VISIBLE)
    SetWindowPos(h, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  w = W(h);
  if (!w || w->destroying) return FALSE;
  // If focus lies inside the tree, it moves to the parent when the parent is not itself being
  // destroyed, and is cleared otherwise.
  if (treeHasFocus(h)) {
    HWND parent = w->parent;
    SetFocus(parent && !W(parent)->destroying ? parent : nullptr);
  }
  if (st.capture && isDescendantOrSelf(h, st.capture)) ReleaseCapture();
  // The WM_CAPTURECHANGED handler may have destroyed the window; in that case the work is done.
  if (!W(h)) return TRUE;
  markDestroying(h);
  sendDestroy(h);
  sendNcDestroy(h);
  return TRUE;
}

BOOL IsWindow(HWND h) { return W(h) != nullptr; }

// Strict: a window is not its own child, and owner links are not followed.
BOOL IsChild(HWND parent, HWND h) {
  Window* w = W(h);
  if (!w || !W(parent)) return FALSE;
  for (Window* p = W(w->parent); p; p = W(p->parent))
    if (p->self == parent) return TRUE;
  return FALSE;
}

HWND GetParent(HWND h) {
  Window* w = W(h);
  if (!w) return nullptr;
  // A child answers its parent, a top-level window its owner, and an unowned top-level window
  // null.
  return w->parent ? w->parent : w->owner;
}

HWND SetParent(HWND h, HWND newParent) {
  Window* w = W(h);
  // Refuses a stale handle and any new parent inside h's own subtree, which would make a cycle.
  if (!w || (newParent && !W(newParent)) || (newParent && isDescendantOrSelf(h, newParent)))
    return nullptr;
  HWND old = w->parent;
  unlink(w);
  if (newParent) {
    w->parent = newParent;
    // Reparenting under a window makes h a child and puts it on top of the new parent's children.
    // Moving it to the desktop does not clear WS_CHILD or touch the owner, and the return value is
    // the old parent, null for a top-level window.
    w->style = (w->style | WS_CHILD) & ~WS_POPUP;
    W(newParent)->children.push_back(h);
  } else {
    w->parent = nullptr;
    S().topLevels.push_back(h);
  }
  invalidateTree(h);
  if (S().backend) S().backend->windowChanged(h);
  return old;
}

HWND GetAncestorTop(HWND h) { return topOf(h); }

HWND GetDlgItem(HWND parent, int id) {
  Window* w = W(parent);
  if (!w) return nullptr;
  // Only direct children are searched, bottom of the z-order first, so with duplicate ids the
  // lowest child wins.
  for (HWND c : w->children)
    if (Window* cw = W(c); cw && cw->id == id) return c;
  return nullptr;
}

int GetDlgCtrlID(HWND h) {
  Window* w = W(h);
  return w ? static_cast<int>(w->id) : 0;
}

HWND GetWindow(HWND h, UINT cmd) {
  auto& st = S();
  Window* w = W(h);
  if (!w) return nullptr;
  const std::vector<HWND>& sibs = w->parent ? W(w->parent)->children : st.topLevels;
  auto it = std::find(sibs.begin(), sibs.end(), h);
  // Siblings are kept bottom to top; "next" goes down the z-order.
  switch (cmd) {
    // The back of a list is the topmost window, so GW_CHILD gives the topmost child. With siblings
    // [A, B, C] and h = B, GW_HWNDNEXT gives A and GW_HWNDPREV gives C.
    case GW_CHILD: return w->children.empty() ? nullptr : w->children.back();
    case GW_OWNER: return w->owner;
    case GW_HWNDFIRST: return sibs.empty() ? nullptr : sibs.back();
    case GW_HWNDLAST: return sibs.empty() ? nullptr : sibs.front();
    case GW_HWNDNEXT: return (it == sibs.end() || it == sibs.begin()) ? nullptr : *(it - 1);
    case GW_HWNDPREV: return (it == sibs.end() || it + 1 == sibs.end()) ? nullptr : *(it + 1);
    default: return nullptr;
  }
}

LONG_PTR GetWindowLongPtr(HWND h, int index) {
  Window* w = W(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    // Styles pass through LONG and are sign-extended, so a style with WS_POPUP set reads back
    // negative on a 64-bit build.
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->inst);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    case GWLP_USERDATA: return w->userData;
    default: break;
  }
  if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
    LONG_PTR v;
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG_PTR SetWindowLongPtr(HWND h, int index, LONG_PTR value) {
  Window* w = W(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // For an unknown negative index this read already sets ERROR_INVALID_INDEX.
  LONG_PTR old = GetWindowLongPtr(h, index);
  switch (index) {
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      struct { DWORD oldStyle, newStyle; } ss{static_cast<DWORD>(old), static_cast<DWORD>(value)};
      // The two DWORDs are old and new style; a WM_STYLECHANGING handler may edit newStyle, and
      // the edited value is what gets stored.
      SendMessage(h, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
      w = W(h);
      if (!w) return 0;
      DWORD v = ss.newStyle;
      if (index == GWL_STYLE) {
        // Visibility changes only through ShowWindow and SetWindowPos.
        w->style = (v & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
      } else {
        w->exStyle = v;
      }
      // No frame recalculation or redraw follows: the frame insets are computed only by
      // WM_NCCALCSIZE, which SetWindowPos sends only on a size change or with SWP_FRAMECHANGED.
      SendMessage(h, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
      return old;
    }
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); return old;
    case GWLP_HINSTANCE: w->inst = reinterpret_cast<HINSTANCE>(value); return old;
    case GWLP_ID: w->id = value; return old;
    case GWLP_USERDATA: w->userData = value; return old;
    case GWLP_HWNDPARENT:
      // Only a window without a parent takes a new owner; for a child the call just returns the
      // old value.
      if (!w->parent) w->owner = reinterpret_cast<HWND>(value);
      return old;
    default: break;
  }
  if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
    std::memcpy(w->extra.data() + index, &value, sizeof value);
    // Clearing the error lets a caller tell a stored value of 0 from a failed call.
    SetLastError(ERROR_SUCCESS);
    return old;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG GetWindowLong(HWND h, int index) {
  Window* w = W(h);
  // Non-negative offsets use 4 bytes; negative indices go through GetWindowLongPtr and are
  // truncated, so pointer fields such as GWLP_USERDATA lose their upper half on a 64-bit build.
  if (w && index >= 0) {
    if (static_cast<std::size_t>(index) + 4 > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG v;
    std::memcpy(&v, w->extra.data() + index, 4);
    return v;
  }
  return static_cast<LONG>(GetWindowLongPtr(h, index));
}

LONG SetWindowLong(HWND h, int index, LONG value) {
  Window* w = W(h);
  if (w && index >= 0) {
    if (static_cast<std::size_t>(index) + 4 > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG old;
    std::memcpy(&old, w->extra.data() + index, 4);
    std::memcpy(w->extra.data() + index, &value, 4);
    return old;
  }
  if (index == GWL_STYLE || index == GWL_EXSTYLE)  // styles are 32-bit values
    return static_cast<LONG>(SetWindowLongPtr(h, index, static_cast<LONG_PTR>(static_cast<DWORD>(value))));
  // The LONG value is sign-extended into LONG_PTR, so the upper half of a pointer-sized field is
  // lost.
  return static_cast<LONG>(SetWindowLongPtr(h, index, value));
}

WORD GetWindowWord(HWND h, int index) {
  Window* w = W(h);
  if (!w || index < 0 || static_cast<std::size_t>(index) + 2 > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  WORD v;
  std::memcpy(&v, w->extra.data() + index, 2);
  return v;
}

WORD SetWindowWord(HWND h, int index, WORD value) {
  Window* w = W(h);
  if (!w || index < 0 || static_cast<std::size_t>(index) + 2 > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  WORD old;
  std::memcpy(&old, w->extra.data() + index, 2);
  std::memcpy(w->extra.data() + index, &value, 2);
  return old;
}

BOOL SetWindowText(HWND h, const char* text) {
  if (!W(h)) return FALSE;
  // A null text is sent as an empty string. The result is the procedure's WM_SETTEXT answer, which
  // is TRUE through DefWindowProc.
  return SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowText(HWND h, char* buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  // The buffer is terminated before the handle check, so a stale window still leaves an empty
  // string. maxCount, terminator included, is passed on as wParam.
  buffer[0] = '\0';
  if (!W(h)) return 0;
  return static_cast<int>(
      SendMessage(h, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND h) {
  if (!W(h)) return 0;
  // Through DefWindowProc this is a byte count, not a count of characters.
  return static_cast<int>(SendMessage(h, WM_GETTEXTLENGTH, 0, 0));
}

// ---------------------------------------------------------------- messages

LRESULT SendMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A direct, synchronous call on the calling thread, with no queue. keep holds the record alive
  // while the procedure runs, even if the procedure destroys the window. A window with no
  // procedure returns 0 without setting an error.
  auto keep = S().windows.get(H(h));
  if (!keep) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  WNDPROC proc = keep->proc;
  if (!proc) return 0;
  ++S().sendDepth;
  LRESULT r = proc(h, msg, wParam, lParam);
  --S().sendDepth;
  return r;
}

BOOL PostMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto& st = S();
  // Only the UI thread checks the handle, because other threads touch nothing but the queue. A
  // stale handle posted from another thread is dropped later by pumpMessages, and a null handle
  // makes a thread message.
  bool onUi = std::this_thread::get_id() == st.uiThread;
  if (h && onUi && !W(h)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  MSG m;
  m.hwnd = h;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  if (onUi) {  // other threads touch nothing but the queue
    m.pt = st.cursorPos;
    m.time = static_cast<DWORD>(now());
  }
  {
    std::lock_guard<std::mutex> lock(st.queueMutex);
    st.queue.push_back(m);
  }
  wakeBackend(0);
  return TRUE;
}

LRESULT CallWindowProc(WNDPROC proc, HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  // No handle check and no send-depth count: the procedure is called as it is, so a subclass can
  // chain to the procedure it replaced.
  if (!proc) return 0;
  return proc(h, msg, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  // WM_QUIT joins the queue behind messages already waiting and does not wake the backend;
  // pumpMessages stops at it and leaves it in place.
  auto& st = S();
  std::lock_guard<std::mutex> lock(st.queueMutex);
  st.quitPosted = true;
  MSG m;
  m.message = WM_QUIT;
  m.wParam = static_cast<WPARAM>(exitCode);
  st.queue.push_back(m);
}

BOOL PeekMessage(MSG* out, HWND h, UINT fmin, UINT fmax, UINT remove) {
  auto& st = S();
  std::lock_guard<std::mutex> lock(st.queueMutex);
  for (auto it = st.queue.begin(); it != st.queue.end(); ++it) {
    // A window filter also matches messages for that window's descendants, and a null filter
    // matches everything, thread messages included. A range of 0 to 0 matches every message.
    if (h && it->hwnd != h && !IsChild(h, it->hwnd)) continue;
    if ((fmin || fmax) && (it->message < fmin || it->message > fmax)) continue;
    // Only posted messages are seen here; due timers and pending paints are produced by
    // pumpMessages, not by this queue.
    if (out) *out = *it;
    if (remove & PM_REMOVE) st.queue.erase(it);
    return TRUE;
  }
  return FALSE;
}

LRESULT DispatchMessage(const MSG* m) {
  if (!m) return 0;
  auto& st = S();
  st.messageTime = m->time;
  // A timer with a callback goes to the callback and not to the window procedure; a thread message
  // with no window and no callback is dropped.
  if (m->message == WM_TIMER && m->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(m->lParam);
    proc(m->hwnd, WM_TIMER, m->wParam, static_cast<DWORD>(now()));
    return 0;
  }
  if (!m->hwnd) return 0;
  return SendMessage(m->hwnd, m->message, m->wParam, m->lParam);
}

// Does nothing: character messages come only from injectChar.
BOOL TranslateMessage(const MSG*) { return FALSE; }
DWORD GetMessageTime() { return S().messageTime; }
DWORD GetTickCount() { return static_cast<DWORD>(now()); }
// Every send is a direct call on the calling thread, so no send from another thread is ever in
// progress.
BOOL InSendMessage() { return FALSE; }

namespace {

// Preorder, parents before children and bottom of the z-order first, skipping every hidden window
// together with its subtree.
void collectPaintOrder(HWND h, std::vector<HWND>* out) {
  Window* w = W(h);
  if (!w || !(w->style & WS_VISIBLE)) return;
  out->push_back(h);
  for (HWND c : w->children) collectPaintOrder(c, out);
}

// Asks the backend to run the pump again for what is left. A handler may
// open a nested loop (a modal dialog, a message box) and so never return to
// the round that called it; that loop must still run the messages queued
// behind and the timers due later.
void wakeForRemainingWork() {
  auto& st = S();
  bool more;
  {
    std::lock_guard<std::mutex> lock(st.queueMutex);
    // A WM_QUIT at the front does not count as work, since the pump never dispatches it.
    more = !st.queue.empty() && st.queue.front().message != WM_QUIT;
  }
  if (more) wakeBackend(0);
  if (!st.timers.empty()) {
    std::int64_t next = st.timers.front().due;
    for (auto& tm : st.timers) next = std::min(next, tm.due);
    // An overdue timer is clamped to a delay of 0. Posted work and timers may each issue a wake.
    wakeBackend(std::max<std::int64_t>(0, next - now()));
  }
}

}  // namespace

int pumpMessages() {
  auto& st = S();
  int delivered = 0;
  std::size_t pending;
  {
    std::lock_guard<std::mutex> lock(st.queueMutex);
    // Only the messages queued now are counted. Each is popped under the lock and dispatched
    // outside it, so handlers can post without deadlocking.
    pending = st.queue.size();
  }
  // Posted messages present at the start of the round, in order; messages
  // posted meanwhile wait for the next round.
  for (std::size_t i = 0; i < pending; ++i) {
    MSG m;
    {
      std::lock_guard<std::mutex> lock(st.queueMutex);
      if (st.queue.empty()) break;
      m = st.queue.front();
      if (m.message == WM_QUIT) break;  // left for the caller's loop
      st.queue.pop_front();
    }
    // A message for a window that no longer exists is discarded and not counted.
    if (m.hwnd && !W(m.hwnd)) continue;
    wakeForRemainingWork();
    DispatchMessage(&m);
    ++delivered;
  }
  // Due timers, earliest first; each fires at most once per round.
  std::int64_t t = now();
  std::vector<Timer> due;
  for (auto& tm : st.timers)
    if (tm.due <= t) due.push_back(tm);
  // Copies are sorted by due time, with creation sequence as the tie-break, so timers due at the
  // same time fire in the order they were set.
  std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
    return a.due != b.due ? a.due < b.due : a.seq < b.seq;
  });
  for (const Timer& d : due) {
    // Matching the sequence number as well skips a timer that SetTimer reset during this round,
    // since the reset gives it a new seq.
    auto it = std::find_if(st.timers.begin(), st.timers.end(), [&](const Timer& x) {
      return x.hwnd == d.hwnd && x.id == d.id && x.seq == d.seq;
    });
    if (it == st.timers.end()) continue;  // killed by an earlier one
    // The next due time counts from this round, not from the missed due time, so a late timer
    // fires once instead of catching up: with a 100 ms period due at 1000, a round at 1250 sets
    // 1350.
    it->due = t + it->elapse;
    MSG m;
    m.hwnd = d.hwnd;
    m.message = WM_TIMER;
    m.wParam = d.id;
    m.lParam = reinterpret_cast<LPARAM>(d.proc);
    m.time = static_cast<DWORD>(t);
    if (d.hwnd && !W(d.hwnd)) continue;
    wakeForRemainingWork();
    DispatchMessage(&m);
    ++delivered;
  }
  // Frames and client areas that need painting, parents before children.
  std::vector<HWND> order;
  // The root list is copied because paint handlers may create or destroy windows; a window removed
  // or hidden after collection is skipped.
  std::vector<HWND> tops = st.topLevels;
  for (HWND top : tops) collectPaintOrder(top, &order);
  for (HWND h : order) {
    Window* w = W(h);
    if (!w || !IsWindowVisible(h)) continue;
    if (w->ncPending) {
      w->ncPending = false;
      SendMessage(h, WM_NCPAINT, 1, 0);
      ++delivered;
    }
    w = W(h);
    if (w && w->hasUpdate) {
      SendMessage(h, WM_PAINT, 0, 0);
      ++delivered;
      // A procedure that never validates must not make the pump spin.
      if (Window* again = W(h)) again->hasUpdate = false;
    }
  }
  // More work: ask to be called again.
  wakeForRemainingWork();
  return delivered;
}

// ---------------------------------------------------------------- timers

UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  // Window timers are keyed by window and id, and a repeat call replaces the period, the callback
  // and the due time. The return value is the id, or 1 when the id was 0.
  auto& st = S();
  if (h && !W(h)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // SetTimer(h, 1, 0, nullptr) therefore fires after 10 ms, not at once.
  elapse = std::max<UINT>(elapse, 10);  // the platform's minimum period
  // A thread timer keeps its id only if a thread timer with that id already exists; otherwise it
  // gets a fresh id from nextThreadTimerId, so passing 0 always creates a new timer.
  if (!h) {
    bool found = false;
    for (auto& tm : st.timers)
      if (!tm.hwnd && tm.id == id) found = true;
    if (!found) id = st.nextThreadTimerId++;
  }
  for (auto& tm : st.timers) {
    if (tm.hwnd == h && tm.id == id) {
      tm.elapse = elapse;
      tm.due = now() + elapse;
      tm.proc = proc;
      tm.seq = ++st.timerSeq;
      wakeBackend(elapse);
      return h ? (id ? id : 1) : id;
    }
  }
  st.timers.push_back({h, id, elapse, now() + elapse, proc, ++st.timerSeq});
  wakeBackend(elapse);
  return h ? (id ? id : 1) : id;
}

// Timers are never queued as messages, so after a successful kill no WM_TIMER for it can still
// arrive.
BOOL KillTimer(HWND h, UINT_PTR id) {
  auto& st = S();
  auto it = std::find_if(st.timers.begin(), st.timers.end(),
                         [&](const Timer& t) { return t.hwnd == h && t.id == id; });
  if (it == st.timers.end()) return FALSE;
  st.timers.erase(it);
  return TRUE;
}

// ---------------------------------------------------------------- geometry

BOOL ShowWindow(HWND h, int cmd) {
  // Returns the earlier visibility and does nothing, without messages, when that does not change.
  // WM_SHOWWINDOW goes out before the state changes.
  Window* w = W(h);
  if (!w) return FALSE;
  bool was = (w->style & WS_VISIBLE) != 0;
  bool show = cmd != SW_HIDE;
  if (show == was) return was;
  SendMessage(h, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  if (!W(h)) return was;
  UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
  if (!show || cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE || cmd == SW_SHOWMINNOACTIVE)
    flags |= SWP_NOACTIVATE;
  SetWindowPos(h, nullptr, 0, 0, 0, 0, flags);
  // When the hidden tree held the focus, the focus moves to the parent, or is cleared for a
  // top-level window.
  if (!show && W(h) && treeHasFocus(h)) {
    Window* self = W(h);
    SetFocus(self->parent);
  }
  return was;
}

BOOL IsWindowVisible(HWND h) {
  // A window counts as visible only when it and every ancestor carry WS_VISIBLE.
  Window* w = W(h);
  if (!w) return FALSE;
  for (; w; w = W(w->parent))
    if (!(w->style & WS_VISIBLE)) return FALSE;
  return TRUE;
}

BOOL EnableWindow(HWND h, BOOL enable) {
  auto& st = S();
  Window* w = W(h);
  if (!w) return FALSE;
  // The return value is the earlier disabled state, nonzero when the window was disabled, and
  // nothing happens when the state already matches.
  bool wasDisabled = (w->style & WS_DISABLED) != 0;
  if (bool(enable) == !wasDisabled) return wasDisabled;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    // WM_CANCELMODE goes out before the window is disabled, so a mode it holds, such as capture,
    // ends while it can still act. Focus inside the tree is cleared, not moved to the parent.
    SendMessage(h, WM_CANCELMODE, 0, 0);
    w = W(h);
    if (!w) return wasDisabled;
    w->style |= WS_DISABLED;
    if (treeHasFocus(h)) SetFocus(nullptr);
    if (st.capture && isDescendantOrSelf(h, st.capture)) ReleaseCapture();
  }
  SendMessage(h, WM_ENABLE, enable ? TRUE : FALSE, 0);
  if (st.backend && W(h)) st.backend->windowChanged(h);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND h) {
  Window* w = W(h);
  return w && !(w->style & WS_DISABLED);
}

BOOL SetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
  auto& st = S();
  Window* w = W(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  WINDOWPOS wp;
  wp.hwnd = h;
  wp.hwndInsertAfter = after;
  wp.x = (flags & SWP_NOMOVE) ? w->rect.left : x;
  wp.y = (flags & SWP_NOMOVE) ? w->rect.top : y;
  // Requested sizes are clamped to zero; flagged parts keep the current geometry.
  wp.cx = (flags & SWP_NOSIZE) ? width(w->rect) : std::max(0, cx);
  wp.cy = (flags & SWP_NOSIZE) ? height(w->rect) : std::max(0, cy);
  wp.flags = flags;
  if (!(flags & SWP_NOSENDCHANGING)) {
    SendMessage(h, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    w = W(h);
    if (!w) return FALSE;
  }
  RECT oldRect = w->rect;
  // Built from wp after WM_WINDOWPOSCHANGING, so a handler's edits decide the result.
  RECT newRect{wp.x, wp.y, wp.x + std::max(0, wp.cx), wp.y + std::max(0, wp.cy)};
  bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
  bool sized = width(newRect) != width(oldRect) || height(newRect) != height(oldRect);
  // A pure move keeps the client offsets and sends no WM_NCCALCSIZE.
  if (sized || (flags & SWP_FRAMECHANGED)) {
    recalcClient(h, newRect, oldRect, &wp, false);
    w = W(h);
    if (!w) return FALSE;
  }
  w->rect = newRect;
  if (!(flags & SWP_NOZORDER)) {
    // The window is taken out of its sibling list and put back; an insert-after handle that is not
    // a sibling, including h itself, puts it on top.
    std::vector<HWND>& sibs = w->parent ? W(w->parent)->children : st.topLevels;
    sibs.erase(std::remove(sibs.begin(), sibs.end(), h), sibs.end());
    if (after == HWND_BOTTOM) {
      sibs.insert(sibs.begin(), h);
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
      sibs.push_back(h);
    } else {
      auto it = std::find(sibs.begin(), sibs.end(), after);
      sibs.insert(it == sibs.end() ? sibs.end() : it, h);  // just below `after`
    }
    if (after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
    if (after == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
  }
  bool shown = false;
  // shown is true only for a real change from hidden to visible. Hiding here does not move the
  // focus; ShowWindow and DestroyWindow do that.
  if ((flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
    w->style |= WS_VISIBLE;
    shown = true;
  }
  if ((flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) w->style &= ~WS_VISIBLE;
  if (sized || (flags & SWP_FRAMECHANGED)) w->ncPending = true;
  // Moves and hides do not invalidate anything; only a size change, a show or SWP_FRAMECHANGED
  // repaints the subtree.
  if (!(flags & SWP_NOREDRAW) && (sized || shown || (flags & SWP_FRAMECHANGED)))
    invalidateTree(h);
  if (sized || shown || (flags & SWP_FRAMECHANGED)) wakeBackend(0);
  // Flags for parts that did not change are added, so DefWindowProc sends WM_SIZE or WM_MOVE only
  // when something really changed.
  if (!moved) wp.flags |= SWP_NOMOVE;
  if (!sized) wp.flags |= SWP_NOSIZE;
  wp.x = newRect.left;
  wp.y = newRect.top;
  wp.cx = width(newRect);
  wp.cy = height(newRect);
  SendMessage(h, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  if (st.backend && W(h)) st.backend->windowChanged(h);
  return TRUE;
}

BOOL MoveWindow(HWND h, int x, int y, int cx, int cy, BOOL repaint) {
  // The z-order is always kept.
  return SetWindowPos(h, nullptr, x, y, cx, cy,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND h, RECT* r) {
  Window* w = W(h);
  if (!w || !r) return FALSE;
  // The result is in screen coordinates.
  POINT o = windowOrigin(h);
  *r = {o.x, o.y, o.x + width(w->rect), o.y + height(w->rect)};
  return TRUE;
}

BOOL GetClientRect(HWND h, RECT* r) {
  Window* w = W(h);
  if (!w || !r) return FALSE;
  *r = {0, 0, width(w->client), height(w->client)};
  return TRUE;
}

BOOL ClientToScreen(HWND h, POINT* pt) {
  if (!W(h) || !pt) return FALSE;
  POINT o = clientOrigin(h);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND h, POINT* pt) {
  if (!W(h) || !pt) return FALSE;
  POINT o = clientOrigin(h);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count) {
  // A null window stands for the screen. The offset is added to each point and returned packed, dx
  // in the low word and dy in the high one; pts may be null only when count is 0.
  POINT a = from ? clientOrigin(from) : POINT{};
  POINT b = to ? clientOrigin(to) : POINT{};
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; i < count; ++i) {
    pts[i].x += dx;
    pts[i].y += dy;
  }
  return MAKELONG(dx, dy);
}

namespace {

// The window under `pt` in the top-level windows other than `passed`, the
// topmost first.
HWND windowBeneath(POINT pt, const std::vector<HWND>& passed) {
  // Top-level rects are in screen coordinates, so they are tested against the point directly,
  // topmost first. passed lists windows that answered HTTRANSPARENT.
  auto& st = S();
  for (auto it = st.topLevels.rbegin(); it != st.topLevels.rend(); ++it) {
    Window* w = W(*it);
    if (!w || !(w->style & WS_VISIBLE) || std::find(passed.begin(), passed.end(), *it) != passed.end()) continue;
    if (PtInRect(&w->rect, pt)) return deepestAt(w->self, pt);
  }
  return nullptr;
}

}  // namespace

HWND WindowFromPoint(POINT pt) { return windowBeneath(pt, {}); }

// Works one level down in client coordinates. Unlike deepestAt it also returns hidden and disabled
// children, and it returns null for a point outside the client area.
HWND ChildWindowFromPoint(HWND parent, POINT clientPt) {
  Window* w = W(parent);
  if (!w) return nullptr;
  RECT cr{0, 0, width(w->client), height(w->client)};
  if (!PtInRect(&cr, clientPt)) return nullptr;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Window* c = W(*it);
    if (c && PtInRect(&c->rect, clientPt)) return c->self;
  }
  return parent;
}

BOOL BringWindowToTop(HWND h) {
  return SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// ---------------------------------------------------------------- painting bookkeeping

BOOL InvalidateRect(HWND h, const RECT* rect, BOOL erase) {
  auto& st = S();
  // A null handle invalidates every window tree, frames included.
  if (!h) {
    for (HWND t : std::vector<HWND>(st.topLevels)) invalidateTree(t);
    return TRUE;
  }
  Window* w = W(h);
  if (!w) return FALSE;
  RECT cr{0, 0, width(w->client), height(w->client)};
  RECT r = cr;
  // The rectangle is clipped to the client area; an empty result leaves the window's state
  // untouched.
  if (rect && !IntersectRect(&r, rect, &cr)) return TRUE;
  if (IsRectEmpty(&r)) return TRUE;
  // The update area is a single bounding rectangle, so {0,0,10,10} and {90,90,100,100} together
  // become {0,0,100,100}. The erase request stays set until validated.
  if (w->hasUpdate) UnionRect(&w->update, &w->update, &r);
  else w->update = r;
  w->hasUpdate = true;
  if (erase) w->erasePending = true;
  wakeBackend(0);
  return TRUE;
}

BOOL ValidateRect(HWND h, const RECT* rect) {
  Window* w = W(h);
  if (!w) return FALSE;
  if (!rect) {
    w->hasUpdate = false;
    w->erasePending = false;
    return TRUE;
  }
  RECT r = w->update;
  // Only a validation that covers the update rectangle clears it.
  RECT u;
  // With an update of {0,0,100,100}, validating {0,0,50,100} changes nothing, because the union is
  // larger than the validated rectangle.
  UnionRect(&u, &r, rect);
  if (EqualRect(&u, rect)) {
    w->hasUpdate = false;
    w->erasePending = false;
  }
  return TRUE;
}

BOOL UpdateWindow(HWND h) {
  // Paints synchronously, this window only and not its children; a hidden window keeps its pending
  // work.
  Window* w = W(h);
  if (!w) return FALSE;
  if (IsWindowVisible(h)) {
    if (w->ncPending) {
      w->ncPending = false;
      SendMessage(h, WM_NCPAINT, 1, 0);
    }
    w = W(h);
    if (w && w->hasUpdate) {
      SendMessage(h, WM_PAINT, 0, 0);
      if (Window* again = W(h)) again->hasUpdate = false;
    }
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND h, RECT* rect, BOOL) {
  Window* w = W(h);
  if (!w) return FALSE;
  // Client coordinates; an empty rectangle and FALSE when nothing is pending. The erase argument
  // is ignored.
  if (rect) *rect = w->hasUpdate ? w->update : RECT{};
  return w->hasUpdate ? TRUE : FALSE;
}

BOOL RedrawWindow(HWND h, const RECT* rect, HRGN, UINT flags) {
  Window* w = W(h);
  if (!w) return FALSE;
  // The steps run in this order: frame, invalidate, validate, children, then immediate painting.
  // Children get every flag except RDW_UPDATENOW and always the whole client area; the region
  // argument is ignored.
  if (flags & RDW_FRAME) w->ncPending = true;
  if (flags & RDW_INVALIDATE) InvalidateRect(h, rect, (flags & RDW_ERASE) ? TRUE : FALSE);
  if (flags & RDW_VALIDATE) ValidateRect(h, rect);
  if (flags & RDW_ALLCHILDREN) {
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) RedrawWindow(c, nullptr, nullptr, flags & ~RDW_UPDATENOW);
  }
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(h);
  wakeBackend(0);
  return TRUE;
}

// ---------------------------------------------------------------- focus and capture

HWND SetFocus(HWND h) {
  auto& st = S();
  HWND old = st.focus;
  if (h == old) return old;
  // A window that is disabled, or has a disabled ancestor, is refused with null and the focus
  // stays where it was.
  if (h) {
    Window* w = W(h);
    if (!w) return nullptr;
    for (Window* p = w; p; p = W(p->parent))
      if (p->style & WS_DISABLED) return nullptr;
  }
  if (old && W(old)) {
    SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
    // Here the WM_KILLFOCUS handler set the focus somewhere else itself, so this call stops and
    // reports the old window.
    if (st.focus != old) return W(old) ? old : nullptr;  // the handler moved the focus itself
  }
  if (h && !W(h)) h = nullptr;
  st.focus = h;
  // The backend hears of the change before WM_SETFOCUS is sent.
  if (st.backend) st.backend->focusChanged(old, h);
  if (h) SendMessage(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(W(old) ? old : nullptr), 0);
  return W(old) ? old : nullptr;
}

HWND GetFocus() { return W(S().focus) ? S().focus : nullptr; }

HWND SetActiveWindow(HWND h) {
  auto& st = S();
  HWND old = st.active;
  if (h == old) return old;
  if (h && !W(h)) return nullptr;
  // The old window gets both deactivation messages before the active field changes; wParam of
  // WM_ACTIVATE is 1 for activating and 0 for deactivating.
  if (W(old)) {
    SendMessage(old, WM_NCACTIVATE, FALSE, 0);
    SendMessage(old, WM_ACTIVATE, 0, reinterpret_cast<LPARAM>(h));
  }
  st.active = h;
  if (h) {
    SendMessage(h, WM_NCACTIVATE, TRUE, 0);
    SendMessage(h, WM_ACTIVATE, 1, reinterpret_cast<LPARAM>(W(old) ? old : nullptr));
  }
  return W(old) ? old : nullptr;
}

HWND GetActiveWindow() { return W(S().active) ? S().active : nullptr; }

HWND SetCapture(HWND h) {
  auto& st = S();
  HWND old = st.capture;
  if (h && !W(h)) return nullptr;
  // The field is updated before WM_CAPTURECHANGED, so the old window's handler already sees the
  // new capture; a null h releases.
  st.capture = h;
  if (old && old != h && W(old))
    SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(h));
  if (st.backend && old != h) st.backend->captureChanged(h);
  return W(old) ? old : nullptr;
}

BOOL ReleaseCapture() {
  auto& st = S();
  HWND old = st.capture;
  st.capture = nullptr;
  // Always returns TRUE; the backend is told only when something was captured.
  if (old && W(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  if (st.backend && old) st.backend->captureChanged(nullptr);
  return TRUE;
}

HWND GetCapture() { return W(S().capture) ? S().capture : nullptr; }

short GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  BYTE s = S().keys[vk];
  // Bit 15 is set while the key is down, so the short is negative, and bit 0 carries the toggle: a
  // key held down with its toggle on reads 0x8001.
  return static_cast<short>(((s & 0x80) ? 0x8000 : 0) | (s & 1));
}

short GetAsyncKeyState(int vk) { return GetKeyState(vk); }

void setKeyState(int vk, bool down) {
  if (vk < 0 || vk > 255) return;
  BYTE& s = S().keys[vk];
  // The toggle flips only on an up-to-down transition, so an auto-repeated down does not flip it
  // again.
  if (down && !(s & 0x80)) s ^= 1;  // toggle on each press
  s = static_cast<BYTE>(down ? (s | 0x80) : (s & ~0x80));
}

BOOL GetCursorPos(POINT* pt) {
  if (!pt) return FALSE;
  // The pointer itself where the backend can ask for it: the last input
  // may be long past (a pointer that left the windows sends no more).
  if (Backend* b = backend())
    if (b->pointerPos(pt)) return TRUE;
  *pt = S().cursorPos;
  return TRUE;
}

HCURSOR SetCursor(HCURSOR c) {
  HCURSOR old = S().cursor;
  // The backend is told only when the cursor really changes.
  S().cursor = c;
  if (c != old)
    if (Backend* b = backend()) b->cursorChanged(c);
  return old;
}

namespace {
// Cursors the program draws, by handle; their handles lie above the ids of
// the system cursors.
std::map<std::uintptr_t, detail::CursorImage>& drawnCursors() {
  // A function-local static, so drawn cursors survive test::reset.
  static std::map<std::uintptr_t, detail::CursorImage> m;
  return m;
}
}  // namespace

HCURSOR CreateCursor(HINSTANCE, int xHot, int yHot, int width, int height, const void* andPlane,
                     const void* xorPlane) {
  // Each plane is 1 bit per pixel with rows padded to 16-bit words: width 20 gives (20+15)/16*2 =
  // 4 bytes per row, and height 10 reads 40 bytes from each plane. The hot spot is clamped inside
  // the image, and handles count up from 0x20000 and are never reused.
  if (width <= 0 || height <= 0 || width > 256 || height > 256 || !andPlane || !xorPlane) return nullptr;
  static std::uintptr_t next = 0x20000;
  detail::CursorImage img;
  img.width = width;
  img.height = height;
  img.xHot = std::clamp(xHot, 0, width - 1);
  img.yHot = std::clamp(yHot, 0, height - 1);
  const std::size_t bytes = static_cast<std::size_t>((width + 15) / 16 * 2) * static_cast<std::size_t>(height);
  const auto* a = static_cast<const std::uint8_t*>(andPlane);
  const auto* x = static_cast<const std::uint8_t*>(xorPlane);
  img.andPlane.assign(a, a + bytes);
  img.xorPlane.assign(x, x + bytes);
  const std::uintptr_t h = next++;
  drawnCursors()[h] = std::move(img);
  return reinterpret_cast<HCURSOR>(h);
}

BOOL DestroyCursor(HCURSOR cursor) {
  // A cursor in use is first replaced by the arrow. System cursors and unknown handles return
  // FALSE.
  if (S().cursor == cursor) SetCursor(LoadCursor(nullptr, MAKEINTRESOURCE(IDC_ARROW)));
  return drawnCursors().erase(reinterpret_cast<std::uintptr_t>(cursor)) ? TRUE : FALSE;
}

const detail::CursorImage* detail::cursorImage(HCURSOR cursor) {
  auto it = drawnCursors().find(reinterpret_cast<std::uintptr_t>(cursor));
  // Null for system cursors. The pointer stays valid until that handle is destroyed, because map
  // nodes do not move.
  return it == drawnCursors().end() ? nullptr : &it->second;
}

HCURSOR GetCursor() { return S().cursor; }

HCURSOR LoadCursor(HINSTANCE, const char* name) {
  // System cursors are named by their id; the value is the handle.
  auto id = reinterpret_cast<std::uintptr_t>(name);
  // Only ids are accepted: a name string yields null, and the instance is ignored.
  if (id >= 0x10000) return nullptr;
  return reinterpret_cast<HCURSOR>(id);
}

UINT GetDoubleClickTime() { return 500; }
void MessageBeep(UINT) {}

// ---------------------------------------------------------------- hooks

HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE, DWORD) {
  // Only WH_MOUSE hooks are accepted, and the thread argument is ignored. Each new hook goes to
  // the front of the chain.
  if (idHook != WH_MOUSE || !proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto& st = S();
  auto hk = std::make_shared<Hook>();
  hk->proc = proc;
  HHOOK h = reinterpret_cast<HHOOK>(st.hooks.add(hk));
  st.hookChain.insert(st.hookChain.begin(), h);
  return h;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto& st = S();
  // An unknown or already removed hook returns FALSE.
  if (!st.hooks.remove(reinterpret_cast<std::uintptr_t>(hook))) return FALSE;
  st.hookChain.erase(std::remove(st.hookChain.begin(), st.hookChain.end(), hook),
                     st.hookChain.end());
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  auto& st = S();
  auto it = std::find(st.hookChain.begin(), st.hookChain.end(), hook);
  // Passes to the hook after the given one; the end of the chain or a hook not in the chain gives
  // 0.
  if (it == st.hookChain.end() || ++it == st.hookChain.end()) return 0;
  Hook* next = st.hooks.raw(reinterpret_cast<std::uintptr_t>(*it));
  return next ? next->proc(code, wParam, lParam) : 0;
}

DWORD GetCurrentThreadId() {
  // A hash of the thread id cut to 32 bits, so two threads are not sure to get different values.
  return static_cast<DWORD>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

// ---------------------------------------------------------------- input

void injectMouse(HWND target, POINT pt, int button, bool down) {
  // button 0 is a move, and 1 to 3 are left, right and middle.
  auto& st = S();
  st.cursorPos = pt;
  static const int vks[] = {0, VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
  // The button state changes before any message, so handlers reading GetKeyState see the new
  // state.
  if (button >= 1 && button <= 3) setKeyState(vks[button], down);
  // While a window holds capture it gets every event as client input, with no hit test and no
  // WM_SETCURSOR.
  HWND h = GetCapture();
  bool captured = h != nullptr;
  if (!h) {
    // Under the point: within the target window, else any window there (a
    // popup opened by the target), else the target itself.
    RECT wr{};
    if (target && W(target)) GetWindowRect(target, &wr);
    if (target && W(target) && PtInRect(&wr, pt)) h = deepestAt(target, pt);
    else h = WindowFromPoint(pt);
    if (!h) h = target;
  }
  if (!h || !W(h)) return;
  int hit = HTCLIENT;
  if (!captured) {
    hit = static_cast<int>(SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)));
    // A window that answers HTTRANSPARENT lets the mouse through: a child
    // to its parent, a top-level window to the window beneath it there.
    std::vector<HWND> passed;
    while (hit == HTTRANSPARENT && W(h)) {
      if (HWND parent = GetParent(h); parent && (W(h)->style & WS_CHILD)) {
        h = parent;
      } else {
        passed.push_back(h);
        h = windowBeneath(pt, passed);
      }
      if (!h || !W(h)) return;
      hit = static_cast<int>(SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)));
    }
  }
  if (!W(h)) return;
  static const UINT downMsg[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  static const UINT upMsg[] = {WM_MOUSEMOVE, WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
  if (button < 0 || button > 3) return;
  UINT msg = down ? downMsg[button] : upMsg[button];
  if (button && down) {
    std::int64_t t = now();
    const Click& c = st.lastClick;
    // A double click needs CS_DBLCLKS, the same window and button, at most 500 ms, and a distance
    // within half the double-click box on each axis: with SM_CXDOUBLECLK of 4 the limit is 2
    // pixels. Clearing lastClick makes a third click a plain down again.
    bool dbl = detail::hasClassStyle(h, CS_DBLCLKS) && c.hwnd == h && c.button == button &&
               t - c.time <= GetDoubleClickTime() &&
               std::abs(pt.x - c.pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
               std::abs(pt.y - c.pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    if (dbl) {
      msg += 2;  // WM_xBUTTONDBLCLK follows WM_xBUTTONDOWN by 2
      st.lastClick = {};
    } else {
      st.lastClick = {h, button, t, pt};
    }
  }
  bool client = captured || hit == HTCLIENT;
  // A non-client message sits a fixed distance below its client form: WM_LBUTTONDOWN 0x201 minus
  // 0x160 gives WM_NCLBUTTONDOWN 0xA1.
  UINT sent = client ? msg : msg - (WM_MOUSEMOVE - WM_NCMOUSEMOVE);
  MOUSEHOOKSTRUCT mh;
  mh.pt = pt;
  mh.hwnd = h;
  mh.wHitTestCode = static_cast<UINT>(hit);
  if (runMouseHooks(sent, &mh)) return;
  if (!W(h)) return;
  if (!captured) {
    SendMessage(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(hit, static_cast<int>(msg)));
    if (!W(h)) return;
  }
  // A button press in an inactive tree asks WM_MOUSEACTIVATE; the two eat answers drop the click
  // after any activation.
  if (button && down && topOf(h) != st.active) {
    HWND top = topOf(h);
    LRESULT r = SendMessage(h, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                            MAKELPARAM(hit, static_cast<int>(msg)));
    if (r != MA_NOACTIVATE && r != MA_NOACTIVATEANDEAT && W(top)) SetActiveWindow(top);
    if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT || !W(h)) return;
  }
  // Client messages carry key flags and client coordinates; non-client ones carry the hit-test
  // code and screen coordinates.
  if (client) {
    POINT c = pt;
    ScreenToClient(h, &c);
    SendMessage(h, msg, mouseKeyFlags(), MAKELPARAM(c.x, c.y));
  } else {
    SendMessage(h, sent, static_cast<WPARAM>(hit), MAKELPARAM(pt.x, pt.y));
  }
}

// Only records the position; no message is sent.
void injectLeave(POINT pt) { S().cursorPos = pt; }

void injectWheel(HWND target, POINT pt, int delta) {
  auto& st = S();
  st.cursorPos = pt;
  if (delta == 0) return;  // a sideways wheel: no vertical turn to report
  // The focus window, as the platform does, when it lies in the target's
  // tree; otherwise (the focus is elsewhere or nowhere) the window under
  // the mouse there, so that a list under the mouse scrolls rather than
  // the host that holds it.
  HWND h = GetFocus();
  if (target && W(target) && (!h || topOf(h) != topOf(target))) {
    RECT wr;
    GetWindowRect(target, &wr);
    h = PtInRect(&wr, pt) ? deepestAt(target, pt) : target;
  }
  if (!h || !W(h)) return;
  // The delta goes in the high word of wParam and the point in screen coordinates; DefWindowProc
  // passes unhandled wheel messages up to the parent.
  SendMessage(h, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(mouseKeyFlags()), delta),
              MAKELPARAM(pt.x, pt.y));
}

UINT injectKey(int vk, bool down, bool alt) {
  auto& st = S();
  // A repeat is a down while the key is already down, read before the state changes.
  bool repeat = down && GetKeyState(vk) < 0;
  // Alt and Ctrl as they were before this key.
  bool altHeld = alt || GetKeyState(VK_MENU) < 0;
  bool ctrlHeld = GetKeyState(VK_CONTROL) < 0;
  setKeyState(vk, down);
  // System keys as the platform makes them: Alt itself and any key while
  // Alt is held, unless Ctrl is held too (the AltGr combination), and F10.
  // Alt released after another key is a plain key up: only Alt pressed and
  // released on its own gives WM_SYSKEYUP (what opens a menu).
  bool sys;
  // Alt down then F down then Alt up gives WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_KEYUP, since F clears
  // altAlone; with Ctrl held, Alt+key gives plain WM_KEYDOWN.
  if (vk == VK_MENU) {
    if (down) {
      sys = !ctrlHeld;
      st.altAlone = sys;
    } else {
      sys = st.altAlone;
      st.altAlone = false;
    }
  } else {
    sys = vk == VK_F10 || (altHeld && !ctrlHeld);
    if (sys) st.altAlone = false;
  }
  HWND h = GetFocus();
  // With no focus the key state still changes, but nothing is sent and the result is 0.
  if (!h) return 0;
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  LPARAM l = 1;
  // The context bit: Alt is down (it is never set on plain key messages).
  if (sys && (altHeld || vk == VK_MENU)) l |= LPARAM{1} << 29;
  // Bit 30 is the previous state and bit 31 the transition, and both are set on every release; the
  // repeat count in the low bits is always 1.
  if (repeat) l |= LPARAM{1} << 30;
  if (!down) l |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
  SendMessage(h, msg, static_cast<WPARAM>(vk), static_cast<LPARAM>(static_cast<LONG>(l)));
  return msg;
}

void injectChar(char32_t cp, bool sysKey) {
  HWND h = GetFocus();
  if (!h) return;
  LPARAM l = 1;
  if (sysKey) l |= LPARAM{1} << 29;
  // The whole code point goes in wParam, not UTF-16 units.
  SendMessage(h, sysKey ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(cp), l);
}

// ---------------------------------------------------------------- DefWindowProc

LRESULT DefWindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = W(h);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      // An atom value in place of a name is ignored, leaving the text empty.
      if (cs && cs->lpszName && !isAtom(cs->lpszName)) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_NCCALCSIZE:
      if (wParam) defaultCalcSize(h, &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]);
      else defaultCalcSize(h, reinterpret_cast<RECT*>(lParam));
      return 0;
    case WM_NCHITTEST: {
      // The point is in screen coordinates. Tests run client, vertical scroll bar, horizontal
      // scroll bar, caption, and the rest of the window is border, so the corner where both scroll
      // bars meet answers HTBORDER.
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT wr, cr;
      detail::windowScreenRect(h, &wr, &cr);
      if (!PtInRect(&wr, pt)) return HTNOWHERE;
      if (PtInRect(&cr, pt)) return HTCLIENT;
      if ((w->style & WS_VSCROLL) && pt.x >= cr.right && pt.y >= cr.top && pt.y < cr.bottom)
        return HTVSCROLL;
      if ((w->style & WS_HSCROLL) && pt.y >= cr.bottom && pt.x >= cr.left && pt.x < cr.right)
        return HTHSCROLL;
      if ((w->style & WS_CAPTION) == WS_CAPTION && pt.y < cr.top &&
          pt.y >= cr.top - GetSystemMetrics(SM_CYCAPTION))
        return HTCAPTION;
      return HTBORDER;
    }
    case WM_SETCURSOR:
      // The parent is asked first, and a TRUE answer from it ends the handling; in the client area
      // the class cursor is used, which may be null.
      if (w->parent && SendMessage(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      if (LOWORD(static_cast<ULONG_PTR>(lParam)) == HTCLIENT) {
        if (Window* self = W(h)) SetCursor(self->cls->cursor);
      } else {
        SetCursor(LoadCursor(nullptr, MAKEINTRESOURCE(IDC_ARROW)));
      }
      return FALSE;
    case WM_MOUSEACTIVATE:
      if (w->parent) {
        // A nonzero answer from the parent wins over this window's default.
        LRESULT r = SendMessage(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) return r;
      }
      return MA_ACTIVATE;
    case WM_NCPAINT:
      detail::drawDefaultFrame(h);
      return 0;
    case WM_NCACTIVATE:
      return TRUE;
    case WM_ERASEBKGND: {
      HBRUSH br = w->cls->background;
      // wParam is the device context; the result is 1 only when a background was filled.
      if (!br) return 0;
      RECT cr;
      GetClientRect(h, &cr);
      FillRect(reinterpret_cast<HDC>(wParam), &cr, br);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint validate the window, so an unhandled WM_PAINT does not repeat.
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
    case WM_PRINT:
      return 0;
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      if (w->style & WS_CAPTION) RedrawWindow(h, nullptr, nullptr, RDW_FRAME);
      return TRUE;
    case WM_GETTEXT: {
      // wParam is the buffer size including the terminator, and the return value counts bytes
      // copied without it.
      if (!wParam || !lParam) return 0;
      auto* buf = reinterpret_cast<char*>(lParam);
      std::size_t n = utf8Cut(w->text, static_cast<std::size_t>(wParam) - 1);
      std::memcpy(buf, w->text.data(), n);
      buf[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      // WM_SIZE and WM_MOVE come only from here, so a procedure that handles WM_WINDOWPOSCHANGED
      // without calling DefWindowProc gets neither.
      if (!(wp->flags & SWP_NOSIZE) || (wp->flags & SWP_FRAMECHANGED))
        SendMessage(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width(w->client), height(w->client)));
      w = W(h);
      if (w && (!(wp->flags & SWP_NOMOVE) || (wp->flags & SWP_FRAMECHANGED)))
        SendMessage(h, WM_MOVE, 0,
                    MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(h);
      return 0;
    case WM_CANCELMODE:
      if (S().capture == h) ReleaseCapture();
      return 0;
    case WM_MOUSEWHEEL:
      if (w->parent) return SendMessage(w->parent, msg, wParam, lParam);
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    default:
      return 0;
  }
}

// ---------------------------------------------------------------- colours

DWORD GetSysColor(int index) {
  // An index out of range gives 0.
  if (index < 0 || index >= COLOR_COUNT) return 0;
  return S().sysColors[index];
}

BOOL SetSysColors(int count, const int* indices, const COLORREF* values) {
  auto& st = S();
  if (count < 0 || (count && (!indices || !values))) return FALSE;
  // Indices out of range are skipped, and values lose their top byte. Every top-level tree is then
  // notified and repainted, even when count is 0.
  for (int i = 0; i < count; ++i)
    if (indices[i] >= 0 && indices[i] < COLOR_COUNT) st.sysColors[indices[i]] = values[i] & 0xFFFFFF;
  for (HWND t : std::vector<HWND>(st.topLevels)) {
    SendMessage(t, WM_SYSCOLORCHANGE, 0, 0);
    invalidateTree(t);
  }
  return TRUE;
}

COLORREF TranslateColor(COLORREF c) {
  // The low byte is the index, so any value with the reference bit set is treated as a system
  // colour.
  if (c & SYSCOLOR_REF_BIT) return GetSysColor(static_cast<int>(c & 0xFF));
  return c & 0xFFFFFF;
}

void setBackend(Backend* b) { S().backend = b; }
Backend* backend() { return S().backend; }

// Null restores the steady clock.
void setClock(Clock* c) { S().clock = c ? c : &S().steady; }

// ---------------------------------------------------------------- detail

namespace detail {

// The pointer points into the window record and stays valid only until the window is freed.
std::shared_ptr<WindowSurface>* surfaceSlot(HWND h) {
  Window* w = W(h);
  return w ? &w->surface : nullptr;
}

bool windowScreenRect(HWND h, RECT* window, RECT* client) {
  Window* w = W(h);
  if (!w) return false;
  POINT o = windowOrigin(h);
  if (window) *window = {o.x, o.y, o.x + width(w->rect), o.y + height(w->rect)};
  if (client)
    *client = {o.x + w->client.left, o.y + w->client.top, o.x + w->client.right,
               o.y + w->client.bottom};
  return true;
}

// Returns whether an update was pending and clears it and the erase request in one step, so a
// paint started from here does not run again in the next round.
bool takeUpdate(HWND h, RECT* update, bool* erase) {
  Window* w = W(h);
  if (!w) return false;
  bool had = w->hasUpdate;
  if (update) *update = had ? w->update : RECT{};
  if (erase) *erase = w->erasePending;
  w->hasUpdate = false;
  w->erasePending = false;
  return had;
}

void markPainted(HWND h) {
  if (S().backend) S().backend->imageChanged(h);
}

bool takeGetDCFailure() {
  auto& st = S();
  // Counts down the failures requested with test::failGetDC; each true answer uses one.
  if (st.failDC <= 0) return false;
  --st.failDC;
  return true;
}

void forEachChild(HWND parent, const std::function<void(HWND)>& fn) {
  Window* w = W(parent);
  if (!w) return;
  // The child list is copied, so fn may create or destroy windows; children freed before their
  // turn are skipped.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids)
    if (W(c)) fn(c);
}

// A copy, bottom of the z-order first.
std::vector<HWND> topLevelWindows() { return S().topLevels; }

bool hasClassStyle(HWND h, UINT bits) {
  Window* w = W(h);
  // Every requested bit must be set, not just one of them.
  return w && (w->cls->style & bits) == bits;
}

HBRUSH classBackground(HWND h) {
  Window* w = W(h);
  return w ? w->cls->background : nullptr;
}

HCURSOR classCursor(HWND h) {
  Window* w = W(h);
  return w ? w->cls->cursor : nullptr;
}

void readScreenOnce() {
  auto& st = S();
  if (st.screenRead) return;
  st.screenRead = true;
  int w, h, d;
  // If the query fails, the existing values stay; the screen is not read again until test::reset
  // clears screenRead.
  if (queryQtScreen(&w, &h, &d)) {
    st.screenW = w;
    st.screenH = h;
    st.dpi = d;
  }
}

}  // namespace detail

// ---------------------------------------------------------------- test hooks

namespace test {

void failGetDC(int count) { S().failDC = count; }
void failGlobalAlloc(int count) { S().failGlobal = count; }

void setScreen(int w, int h, int dpi) {
  auto& st = S();
  // Marking the screen as read keeps readScreenOnce from replacing these values.
  st.screenRead = true;
  st.screenW = w;
  st.screenH = h;
  st.dpi = dpi;
}

void reset() {
  auto& st = S();
  // Top-level trees are destroyed with messages first; whatever survives is then freed silently.
  for (HWND t : std::vector<HWND>(st.topLevels))
    if (W(t)) DestroyWindow(t);
  // Anything left (a window whose destruction was refused) goes without
  // messages.
  for (auto h : st.windows.handles()) freeWindow(toHwnd(h));
  st.topLevels.clear();
  // System classes and their atoms are kept; nextAtom, nextThreadTimerId, the backend and the
  // current cursor are not reset.
  for (const auto& c : st.classes)
    if (!c->system) releaseClassAtom(c->atom);
  st.classes.erase(std::remove_if(st.classes.begin(), st.classes.end(),
                                  [](const std::shared_ptr<WindowClass>& c) { return !c->system; }),
                   st.classes.end());
  {
    std::lock_guard<std::mutex> lock(st.queueMutex);
    st.queue.clear();
  }
  st.timers.clear();
  st.hooks.clear();
  st.hookChain.clear();
  st.globals.clear();
  st.focus = st.capture = st.active = nullptr;
  st.failDC = st.failGlobal = 0;
  st.screenRead = false;
  st.screenW = 1024;
  st.screenH = 768;
  st.dpi = 96;
  std::fill(std::begin(st.keys), std::end(st.keys), BYTE{0});
  st.lastClick = {};
  st.altAlone = false;
  st.clock = &st.steady;
  std::copy(std::begin(kClassicColors), std::end(kClassicColors), st.sysColors);
  // The calling thread becomes the UI thread that PostMessage checks against.
  st.uiThread = std::this_thread::get_id();
}

int liveWindowCount() { return static_cast<int>(S().windows.size()); }
bool screenWasRead() { return S().screenRead; }
int liveGlobalCount() { return static_cast<int>(S().globals.size()); }

}  // namespace test

}  // namespace plat::win
