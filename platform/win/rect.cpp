// Rectangles, MulDiv and the system metrics, which follow the screen's
// size and resolution.

#include "platform/win/window.h"

#include <algorithm>
#include <cstdint>

#include "platform/win/window_state.h"

namespace plat::win {

using namespace core;

// ---------------------------------------------------------------- rectangles

BOOL SetRect(RECT* r, int l, int t, int rr, int b) {
  if (!r) return FALSE;
  *r = {l, t, rr, b};
  return TRUE;
}
BOOL SetRectEmpty(RECT* r) { return SetRect(r, 0, 0, 0, 0); }
BOOL CopyRect(RECT* d, const RECT* s) {
  if (!d || !s) return FALSE;
  *d = *s;
  return TRUE;
}
// A null pointer counts as empty, as does zero or negative width or height: {5, 5, 5, 10} is
// empty.
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
// The rectangle is half-open, so the right and bottom edges are outside: in {0, 0, 10, 10}, x = 10
// misses.
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL OffsetRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
BOOL InflateRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
// When the overlap is empty, `d` is zeroed and the result is FALSE. Rectangles that only touch,
// {0, 0, 10, 10} and {10, 0, 20, 10}, give left = right = 10, which is empty.
BOOL IntersectRect(RECT* d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *d = {};
    return FALSE;
  }
  *d = r;
  return TRUE;
}
// Empty inputs are skipped rather than stretched over. The union of an empty {5, 5, 5, 5} with `b`
// is just `b`. Two empty inputs zero `d` and give FALSE.
BOOL UnionRect(RECT* d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  if (IsRectEmpty(a)) { *d = IsRectEmpty(b) ? RECT{} : *b; return !IsRectEmpty(d); }
  if (IsRectEmpty(b)) { *d = *a; return TRUE; }
  *d = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
        std::max(a->bottom, b->bottom)};
  return TRUE;
}
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
         a->bottom == b->bottom;
}

// The product is formed in 64 bits so a * b cannot overflow before the division. The quotient is
// rounded half away from zero: MulDiv(-3, 1, 2) gives up = 3, uc = 2, q = (3 + 1) / 2 = 2, result
// -2. Division by zero or a result outside int range gives -1.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  std::int64_t p = static_cast<std::int64_t>(a) * b;
  bool neg = (p < 0) != (c < 0);
  std::uint64_t up = static_cast<std::uint64_t>(p < 0 ? -p : p);
  // Negating `c` in 64 bits lets INT32_MIN's magnitude fit.
  std::uint64_t uc = static_cast<std::uint64_t>(c < 0 ? -static_cast<std::int64_t>(c) : c);
  std::uint64_t q = (up + uc / 2) / uc;
  // A negative result may reach magnitude INT32_MAX + 1, which is INT32_MIN.
  if (q > static_cast<std::uint64_t>(INT32_MAX) + (neg ? 1 : 0)) return -1;
  return neg ? static_cast<int>(-static_cast<std::int64_t>(q)) : static_cast<int>(q);
}

// ---------------------------------------------------------------- metrics and colours

int screenDpi() {
  detail::readScreenOnce();
  return S().dpi;
}

int GetSystemMetrics(int index) {
  detail::readScreenOnce();
  auto& st = S();
  // Sizes are given for 96 dpi and scaled to the screen's: at 144 dpi, sc(16) = 24 and sc(18) =
  // 27.
  auto sc = [&](int v) { return MulDiv(v, st.dpi, 96); };
  switch (index) {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: case SM_CXVIRTUALSCREEN: return st.screenW;
    case SM_CYSCREEN: case SM_CYVIRTUALSCREEN: return st.screenH;
    // One caption height, sc(18), is taken off the screen height.
    case SM_CYFULLSCREEN: return st.screenH - sc(18);
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL:
    case SM_CYVTHUMB: case SM_CXHTHUMB: return sc(16);
    case SM_CYCAPTION: return sc(18);
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return sc(32);
    case SM_CXSMICON: case SM_CYSMICON: return sc(16);
    case SM_CYMENU: return sc(19);
    case SM_CXMIN: return sc(112);
    case SM_CYMIN: return sc(27);
    case SM_CXSIZE: case SM_CYSIZE: return sc(18);
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG: case SM_CYDRAG: return 4;
    case SM_MOUSEWHEELPRESENT: case SM_CMONITORS: return 1;
    case SM_SWAPBUTTON: return 0;
    // Indices not listed here read as 0.
    default: return 0;
  }
}

BOOL SystemParametersInfo(UINT action, UINT, void* pv, UINT) {
  // Only SPI_GETWORKAREA is answered; the second and fourth parameters are ignored.
  if (action != SPI_GETWORKAREA || !pv) return FALSE;
  auto* area = static_cast<RECT*>(pv);
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // The display's free area is read each time (a panel may come or go),
  // within the screen as the layer knows it.
  RECT free;
  // When Qt reports no work area, or it misses the screen entirely, the whole screen is used
  // instead.
  if (!detail::queryQtWorkArea(&free) || !IntersectRect(area, &free, &screen)) *area = screen;
  return TRUE;
}

}  // namespace plat::win
