/*
 * Loads button pictures (SVG drawn through a bounded cache, PNG or image file) and turns them into
 * GDI bitmaps. It also registers a window class whose procedure dispatches to the
 * COrv_BitmapButtonBase stored in GWLP_USERDATA. The base keeps a bitmap per slot id, paints the
 * current one, and tracks mouse capture, a held Space or Return, focus and hover. When a press
 * completes and neither onButtonDown nor onButtonUp swallowed it, the base sends
 * WM_COMMAND/BN_CLICKED to the parent. COrv_Button is a two-state toggle, and COrv_ButtonEx adds a
 * disabled slot and mode flags. Ids must be set before Create or LoadBitmaps load them.
 */
#include "shared/buttons/orv_button.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include "platform/win/gdi.h"
#include "platform/win/window.h"
#include "shared/language/orv_language.h"

namespace tv::buttons {

using namespace plat::win;

QImage RenderPicture(const tv::language::Picture& picture) {
  const plat::ui::Image& image = picture.image;
  const QByteArray bytes(reinterpret_cast<const char*>(image.bytes.data()),
                         static_cast<qsizetype>(image.bytes.size()));
  switch (image.kind) {
    case plat::ui::Image::Kind::Svg: {
      // The same few drawings are asked for at every opening of a dialog
      // with bitmap buttons; each is parsed and drawn once per size.
      static std::mutex lock;
      static std::map<std::tuple<QByteArray, int, int>, QImage> drawn;
      // The key is the bytes plus the requested size, so one drawing at two sizes is cached twice.
      const std::tuple<QByteArray, int, int> key{bytes, picture.width, picture.height};
      {
        const std::lock_guard<std::mutex> hold(lock);
        if (const auto it = drawn.find(key); it != drawn.end()) return it->second;
      }
      QSvgRenderer renderer(bytes);
      if (!renderer.isValid()) return {};
      QSize size = renderer.defaultSize();
      // A requested size is used only when both sides are positive; otherwise the drawing's own
      // size is used.
      if (picture.width > 0 && picture.height > 0) size = QSize(picture.width, picture.height);
      // An empty size, or a side over 4096, gives a null image. For example, a default size of 0 x
      // 0 with no requested size gives null.
      if (size.isEmpty() || size.width() > 4096 || size.height() > 4096) return {};
      QImage out(size, QImage::Format_RGB32);
      // The RGB32 format has no alpha, so transparent parts of the drawing come out white.
      out.fill(Qt::white);
      QPainter painter(&out);
      renderer.render(&painter);
      painter.end();
      constexpr std::size_t kDrawingsKept = 256;
      const std::lock_guard<std::mutex> hold(lock);
      // When the cache is full, it is emptied completely rather than trimmed.
      if (drawn.size() >= kDrawingsKept) drawn.clear();
      drawn.emplace(key, out);
      return out;
    }
    case plat::ui::Image::Kind::Png:
      return QImage::fromData(bytes, "PNG");
    case plat::ui::Image::Kind::File:
      return QImage(QString::fromStdString(picture.file.string()));
  }
  return {};
}

namespace {

void ensureClass() {
  WNDCLASS wc;
  // The class is registered once per process; later calls find it by name.
  if (GetClassInfo(nullptr, kButtonClass, &wc)) return;
  // The structure is zeroed before being filled, because GetClassInfo failed and left it unset.
  wc = WNDCLASS{};
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = COrv_BitmapButtonBase::WindowProc;
  wc.lpszClassName = kButtonClass;
  RegisterClass(&wc);
}

}  // namespace

QImage LoadResourceImage(int id, bool fromLanguage) {
  // Both calls get -1 when fromLanguage is set and 0 otherwise.
  const COrv_Language language(fromLanguage ? -1 : 0);
  const auto picture = language.LoadBitmap(id, 0, 0, fromLanguage ? -1 : 0);
  if (!picture) return {};
  QImage image = RenderPicture(*picture);
  if (image.isNull()) return {};
  // A null image means the picture is missing or could not be drawn.
  return image.convertToFormat(QImage::Format_RGB32);
}

HBITMAP LoadResourceBitmap(int id, bool fromLanguage) {
  const QImage image = LoadResourceImage(id, fromLanguage);
  if (image.isNull()) return nullptr;
  // CreateBitmap takes tightly packed rows of 0x00RRGGBB.
  QImage packed(image.size(), QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(packed.scanLine(y), image.constScanLine(y), static_cast<std::size_t>(image.width()) * 4);
  // The caller owns the returned bitmap; loadSlots deletes the one it replaces, and freeSlots
  // deletes the rest.
  return CreateBitmap(packed.width(), packed.height(), 1, 32, packed.constBits());
}

// ---- shared part ----

COrv_BitmapButtonBase::COrv_BitmapButtonBase(int slotCount) : slots_(slotCount) {}

COrv_BitmapButtonBase::~COrv_BitmapButtonBase() {
  if (IsWindow(hwnd_)) {
    // The user data is cleared first, so messages sent during destruction find no object and go to
    // DefWindowProc instead of this half-destroyed one.
    SetWindowLongPtr(hwnd_, GWLP_USERDATA, 0);
    plat::win::DestroyWindow(hwnd_);
  }
  freeSlots();
}

bool COrv_BitmapButtonBase::Create(const char* caption, DWORD style, const RECT& rect, HWND parent,
                                   int id) {
  // A second Create on a live window fails and leaves it unchanged.
  if (IsWindow(hwnd_)) return false;
  ensureClass();
  // What the class library's PreCreateWindow does: load the bitmaps and
  // take the first one's size.
  loadForCreate();
  int w = 0, h = 0;
  // The window takes the size of the slot 0 bitmap; the rectangle's size is used only without one.
  // WS_CHILD is always added.
  if (!GetBitmapSize(&w, &h)) {
    w = rect.right - rect.left;
    h = rect.bottom - rect.top;
  }
  HWND made = CreateWindowEx(0, kButtonClass, caption ? caption : "", style | WS_CHILD, rect.left,
                             rect.top, w, h, parent,
                             reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, this);
  return made != nullptr;
}

void COrv_BitmapButtonBase::SetToolTipText(const std::string& text) {
  toolTipText_ = text;
  // Setting any text, even empty, marks the tooltip active.
  toolTipActive_ = true;
}

BOOL COrv_BitmapButtonBase::GetBitmapSize(int* width, int* height) const {
  BITMAP bm;
  // With no slot 0 bitmap, or a handle GetObject cannot read, both sizes become 0 and FALSE is
  // returned.
  if (!bitmaps_[0] || GetObject(bitmaps_[0], sizeof bm, &bm) == 0) {
    *width = 0;
    *height = 0;
    return FALSE;
  }
  *width = bm.bmWidth;
  *height = bm.bmHeight;
  return TRUE;
}

void COrv_BitmapButtonBase::loadSlots(bool fromLanguage, bool clearFailed) {
  for (int k = 0; k < slots_; ++k) {
    const auto i = static_cast<std::size_t>(k);
    // A slot with id 0 is skipped, and any bitmap it already holds stays.
    if (ids_[i] == 0) continue;
    if (bitmaps_[i]) DeleteObject(bitmaps_[i]);
    bitmaps_[i] = LoadResourceBitmap(ids_[i], fromLanguage);
    // With clearFailed set, a slot whose picture failed gets id 0, so later reloads skip it.
    if (!bitmaps_[i] && clearFailed) ids_[i] = 0;
  }
  // After a reload the face is slot 0, whatever the state.
  current_ = bitmaps_[0];
}

void COrv_BitmapButtonBase::freeSlots() {
  for (auto& b : bitmaps_) {
    if (b) DeleteObject(b);
    b = nullptr;
  }
  current_ = nullptr;
}

bool COrv_BitmapButtonBase::showSlot(int slot) {
  HBITMAP b = bitmaps_[static_cast<std::size_t>(slot)];
  // A missing bitmap returns false and leaves the face as it was.
  if (!b) return false;
  current_ = b;
  // The face is painted at once through GetDC rather than waiting for WM_PAINT.
  paintNow();
  return true;
}

void COrv_BitmapButtonBase::DrawItem(HDC hdc, const RECT& item) {
  if (!current_) return;
  HDC mem = CreateCompatibleDC(hdc);
  if (!mem) return;
  HGDIOBJ old = SelectObject(mem, current_);
  // The bitmap is copied from its top-left corner without scaling, clipped to the item rectangle.
  BitBlt(hdc, item.left, item.top, item.right - item.left, item.bottom - item.top, mem, 0, 0,
         SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

RECT COrv_BitmapButtonBase::FocusFrameRect(const RECT& client) {
  // Two pixels inside the edge: on the face, clear of its border.
  RECT r = client;
  // For example, a client rectangle of 0,0,40,24 gives a frame of 2,2,38,22.
  InflateRect(&r, -2, -2);
  return r;
}

void COrv_BitmapButtonBase::paintFace(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  DrawItem(dc, client);
  if (focused_) {
    const RECT frame = FocusFrameRect(client);
    DrawFocusRect(dc, &frame);
  }
}

void COrv_BitmapButtonBase::paintNow() {
  if (!IsWindow(hwnd_)) return;
  HDC dc = GetDC(hwnd_);
  if (!dc) return;
  paintFace(dc);
  ReleaseDC(hwnd_, dc);
}

void COrv_BitmapButtonBase::notifyClicked() {
  const int id = GetDlgCtrlID(hwnd_);
  HWND parent = GetParent(hwnd_);
  // The id is the control id given at creation, and BN_CLICKED goes in the high word, which is
  // what ButtonHost's handler matches.
  if (parent) SendMessage(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(hwnd_));
}

void COrv_BitmapButtonBase::keyDown() {
  // A key press while the mouse holds the button (or a repeat of a held
  // Space) changes nothing.
  if (keyHeld_ || tracking_) return;
  keyHeld_ = true;
  // onButtonDown's answer is kept until keyUp decides whether the press clicks.
  keySwallowed_ = onButtonDown();
}

void COrv_BitmapButtonBase::keyUp() {
  if (!keyHeld_) return;
  keyHeld_ = false;
  // The press is swallowed if either hook asked for it.
  const bool swallow = onButtonUp() || keySwallowed_;
  keySwallowed_ = false;
  if (!swallow) notifyClicked();
}

LRESULT COrv_BitmapButtonBase::WindowProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  auto* self = reinterpret_cast<COrv_BitmapButtonBase*>(GetWindowLongPtr(h, GWLP_USERDATA));
  // Messages that arrive before WM_NCCREATE have no object and take the default path.
  if (!self && msg == WM_NCCREATE) {
    self = static_cast<COrv_BitmapButtonBase*>(reinterpret_cast<CREATESTRUCT*>(l)->lpCreateParams);
    SetWindowLongPtr(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    if (self) self->hwnd_ = h;
  }
  if (!self) return DefWindowProc(h, msg, w, l);
  const LRESULT r = self->message(msg, w, l);
  // After WM_NCDESTROY the object is detached and its hold, hover and focus flags cleared, so a
  // later Create starts clean.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtr(h, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    self->hovering_ = false;
    self->tracking_ = false;
    self->keyHeld_ = false;
    self->focused_ = false;
  }
  return r;
}

LRESULT COrv_BitmapButtonBase::message(UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;  // the bitmap covers the face
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      if (dc) {
        paintFace(dc);
        EndPaint(hwnd_, &ps);
      }
      return 0;
    }
    case WM_GETDLGCODE: {
      // A push button: Return is the focused button's own, every other
      // dialog key (Tab, Escape, the arrows) stays the dialog's.
      const auto* m = reinterpret_cast<const MSG*>(l);
      // Only Return's key messages are asked for, so the dialog manager hands Return to the
      // focused button.
      if (m && m->wParam == VK_RETURN && (m->message == WM_KEYDOWN || m->message == WM_KEYUP || m->message == WM_CHAR))
        return DLGC_BUTTON | DLGC_WANTMESSAGE;
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    }
    case WM_SETFOCUS:
      focused_ = true;
      paintNow();
      return 0;
    case WM_KILLFOCUS:
      // A Space held when the focus goes is no click.
      if (keyHeld_) {
        keyHeld_ = false;
        keySwallowed_ = false;
        // onHoldLost restores the face, and no click is sent.
        onHoldLost();
      }
      focused_ = false;
      paintNow();
      return 0;
    case WM_KEYDOWN:
      // Space presses on key down and clicks on key up; auto-repeated downs are ignored because
      // keyHeld_ is already set.
      if (w == VK_SPACE) {
        keyDown();
        return 0;
      }
      if (w == VK_RETURN) {
        // Return clicks at once with a press and release, unless a hold is already running.
        if (keyHeld_ || tracking_) return 0;
        keyDown();
        keyUp();
        return 0;
      }
      break;
    case WM_KEYUP:
      if (w == VK_SPACE) {
        keyUp();
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
      if (!hovering_) {
        const int slot = hoverSlot();
        // Hover starts only when the state has a hover slot with a bitmap (hoverSlot gives -1
        // otherwise).
        if (slot >= 0 && bitmaps_[static_cast<std::size_t>(slot)]) {
          hovering_ = true;
          showSlot(slot);
          // A timer polls the cursor to notice when the mouse leaves the button.
          SetTimer(hwnd_, kHoverTimer, kHoverPeriodMs, nullptr);
        }
      }
      break;
    case WM_TIMER:
      if (w == kHoverTimer) {
        POINT pt;
        RECT r;
        GetCursorPos(&pt);
        GetWindowRect(hwnd_, &r);
        // The cursor and the window rectangle are both in screen coordinates.
        if (!PtInRect(&r, pt) && hovering_) {
          hovering_ = false;
          KillTimer(hwnd_, kHoverTimer);
          showSlot(faceSlot());
        }
      }
      // Every timer message ends here, including ids other than the hover timer.
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A held Space keeps the button; the mouse waits for its release.
      if (keyHeld_) return 0;
      // Hold the mouse until the release, also for a press that makes no
      // click, so that the release (wherever it happens) ends the hold.
      SetCapture(hwnd_);
      tracking_ = true;
      // swallowed_ keeps onButtonDown's answer until the release.
      if (onButtonDown()) swallowed_ = true;
      return 0;
    case WM_LBUTTONUP: {
      // A release while only the keyboard holds the button is ignored.
      if (keyHeld_ && !tracking_) return 0;
      const bool wasTracking = tracking_;
      // tracking_ is cleared before ReleaseCapture, so the WM_CAPTURECHANGED it causes does not
      // call onHoldLost a second time.
      tracking_ = false;
      if (GetCapture() == hwnd_) ReleaseCapture();
      const bool swallow = onButtonUp() || swallowed_;
      swallowed_ = false;
      // A release without a press on this button never clicks.
      if (swallow || !wasTracking) return 0;
      POINT pt{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      RECT client;
      GetClientRect(hwnd_, &client);
      // A release outside the button is no click.
      if (PtInRect(&client, pt)) notifyClicked();
      return 0;
    }
    case WM_CAPTURECHANGED:
      // The hold ended without a release on the button (a dialog took the
      // mouse, say): no click, and the face goes back as on a release.
      if (tracking_) {
        tracking_ = false;
        swallowed_ = false;
        onHoldLost();
      }
      return 0;
    case WM_ENABLE:
      onEnable(w != 0);
      return 0;
    case WM_DESTROY:
      // The hover timer stops, then DefWindowProc handles the destruction.
      KillTimer(hwnd_, kHoverTimer);
      break;
    default:
      break;
  }
  return DefWindowProc(hwnd_, msg, w, l);
}

// ---- COrv_Button ----

BOOL COrv_Button::SetBitmaps4(int normal, int pressed, int hoverNormal, int hoverPressed) {
  // The fifth id is 0, so that slot is never loaded.
  ids_ = {normal, pressed, hoverNormal, hoverPressed, 0};
  return TRUE;
}

SIZE COrv_Button::LoadBitmaps(bool fromLanguage) {
  // A failed picture keeps its id here, so a later LoadBitmaps tries it again.
  loadSlots(fromLanguage, false);
  SIZE size;
  int w = 0, h = 0;
  GetBitmapSize(&w, &h);
  size.cx = w;
  size.cy = h;
  if (IsWindow(hwnd_)) {
    // The live window is resized to the new slot 0 size and repainted at once. A size of 0 x 0 is
    // returned when there is no slot 0 bitmap.
    SetWindowPos(hwnd_, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
    InvalidateRect(hwnd_, nullptr, TRUE);
    UpdateWindow(hwnd_);
  }
  return size;
}

void COrv_Button::loadForCreate() { loadSlots(false, false); }

int COrv_Button::Toggle() {
  const int previous = state_;
  // The state flips even when the new slot has no bitmap.
  state_ = state_ == 0 ? 1 : 0;
  if (state_ == 0)
    showSlot(kNormal);
  else
    showSlot(kPressed);  // without a pressed bitmap the face stays
  return previous;
}

void COrv_Button::SetHoverEnable(bool normal, bool pressed) {
  hoverNormal_ = normal;
  hoverPressed_ = pressed;
}

int COrv_Button::hoverSlot() const {
  // -1 turns hover off for that state.
  if (state_ == 0) return hoverNormal_ ? kHoverNormal : -1;
  return hoverPressed_ ? kHoverPressed : -1;
}

// ---- COrv_ButtonEx ----

COrv_ButtonEx::~COrv_ButtonEx() = default;

BOOL COrv_ButtonEx::SetBitmaps5(int up, int down, int hoverUp, int hoverDown, int disabled) {
  ids_ = {up, down, hoverUp, hoverDown, disabled};
  return TRUE;
}

SIZE COrv_ButtonEx::LoadBitmaps() {
  // Unlike COrv_Button::LoadBitmaps, this leaves the window's size alone.
  loadSlots(false, true);
  int w = 0, h = 0;
  GetBitmapSize(&w, &h);
  SIZE size;
  size.cx = w;
  size.cy = h;
  return size;
}

BOOL COrv_ButtonEx::Disable() {
  if (state_ == kStateDisabled) return TRUE;
  // Without a disabled bitmap the button cannot be disabled; FALSE is returned and the state is
  // unchanged.
  if (!bitmaps_[kDisabled]) return FALSE;
  savedState_ = state_;
  state_ = kStateDisabled;
  // The hover timer stops, so the disabled face is not replaced when the cursor leaves.
  if (hovering_ && IsWindow(hwnd_)) KillTimer(hwnd_, kHoverTimer);
  hovering_ = false;
  showSlot(kDisabled);
  return TRUE;
}

BOOL COrv_ButtonEx::Enable(int state) {
  if (state_ != kStateDisabled) return TRUE;
  // state 1 gives up, state 0 restores the state saved by Disable, and any other value gives down.
  // For example, Enable(2) shows down.
  if (state == 1 || (state == 0 && savedState_ == kStateUp)) {
    state_ = kStateUp;
    showSlot(kUp);
  } else {
    state_ = kStateDown;
    showSlot(kDown);
  }
  return TRUE;
}

BOOL COrv_ButtonEx::SetPressed(bool pressed) {
  if (state_ == kStateDisabled) return FALSE;
  // While the button is held (a mouse or key press through onButtonDown), the call changes nothing
  // but still returns TRUE.
  if (mouseHeld_) return TRUE;
  if (pressed && bitmaps_[kDown] && state_ != kStateDown) {
    state_ = kStateDown;
    showSlot(kDown);
  } else if (!pressed && bitmaps_[kUp] && state_ != kStateUp) {
    state_ = kStateUp;
    showSlot(kUp);
  }
  return TRUE;
}

int COrv_ButtonEx::Toggle() {
  // A disabled button does not toggle.
  if (state_ == kStateDisabled) return 0;
  const int previous = state_;
  state_ = state_ == kStateUp ? kStateDown : kStateUp;
  showSlot(faceSlot());
  return previous;
}

void COrv_ButtonEx::SetHoverEnable(bool up, bool down) {
  hoverUp_ = up;
  hoverDown_ = down;
}

int COrv_ButtonEx::SetMode(int flags) {
  const int previous = mode_;
  mode_ = flags;
  return previous;
}

int COrv_ButtonEx::hoverSlot() const {
  if (state_ == kStateUp) return hoverUp_ ? kHoverUp : -1;
  if (state_ == kStateDown) return hoverDown_ ? kHoverDown : -1;
  return -1;
}

bool COrv_ButtonEx::onButtonDown() {
  mouseHeld_ = true;
  // mouseHeld_ is set even for a press that is swallowed, so SetPressed waits for its end too.
  if (state_ == kStateDisabled || (mode_ & kIgnoreClicks)) return true;
  if ((mode_ & kDownWhileHeld) && bitmaps_[kDown]) {
    state_ = kStateDown;
    showSlot(kDown);
  }
  // With both kDownWhileHeld and kToggleOnPress set, the down face shown above is toggled straight
  // back.
  if (mode_ & kToggleOnPress) Toggle();
  return false;
}

bool COrv_ButtonEx::onButtonUp() {
  mouseHeld_ = false;
  if (state_ == kStateDisabled || (mode_ & kIgnoreClicks)) return true;
  if ((mode_ & kDownWhileHeld) && bitmaps_[kUp]) {
    state_ = kStateUp;
    showSlot(kUp);
  }
  return false;
}

void COrv_ButtonEx::onHoldLost() {
  mouseHeld_ = false;
  // This mirrors onButtonUp for a hold that ended without a release.
  if (state_ != kStateDisabled && !(mode_ & kIgnoreClicks) && (mode_ & kDownWhileHeld) && bitmaps_[kUp]) {
    state_ = kStateUp;
    showSlot(kUp);
  }
}

void COrv_ButtonEx::onEnable(bool enable) {
  // Enable(0) restores the state from before Disable.
  if (enable)
    Enable(0);
  else
    Disable();
}

BOOL COrv_ButtonEx::DestroyWindow() {
  // The bitmaps are freed and all fields reset even when there is no window.
  freeSlots();
  ids_ = {};
  state_ = kStateUp;
  savedState_ = kStateUp;
  // After a reset the mode swallows every press until SetMode changes it.
  mode_ = kIgnoreClicks;
  hovering_ = false;
  hoverUp_ = hoverDown_ = true;
  toolTipActive_ = false;
  toolTipText_.clear();
  mouseHeld_ = false;
  if (!IsWindow(hwnd_)) return FALSE;
  // FALSE means there was no window to destroy.
  return plat::win::DestroyWindow(hwnd_);
}

}  // namespace tv::buttons
