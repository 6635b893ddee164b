#include "platform/ui/focus_return.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace plat::ui {

namespace {

// Ordinary windows, dialogs and tool windows take part; popups, tool tips,
// splash screens and the desktop do not.
bool takesPart(const QWidget* w) {
  if (!w->isWindow()) return false;
  switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
    case Qt::SubWindow:
      return false;
    default:
      return true;
  }
}

#if QT_CONFIG(xcb)
xcb_connection_t* x11Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  return it.rem > 0 ? it.data->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

// A window manager announces itself by the _NET_SUPPORTING_WM_CHECK
// property of the root window.
bool windowManagerRuns(xcb_connection_t* c) {
  static const char kName[] = "_NET_SUPPORTING_WM_CHECK";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(kName)), kName), nullptr);
  if (atom == nullptr) return false;
  const xcb_atom_t name = atom->atom;
  std::free(atom);
  if (name == XCB_ATOM_NONE) return false;
  xcb_get_property_reply_t* prop =
      xcb_get_property_reply(c, xcb_get_property(c, 0, rootOf(c), name, XCB_ATOM_WINDOW, 0, 1), nullptr);
  const bool runs = prop != nullptr && xcb_get_property_value_length(prop) >= 4;
  std::free(prop);
  return runs;
}

bool viewable(xcb_connection_t* c, xcb_window_t w) {
  xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
  const bool shown = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(a);
  return shown;
}

// The window that holds the keyboard focus on the server.
xcb_window_t serverFocus(xcb_connection_t* c) {
  xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  const xcb_window_t focus = reply != nullptr ? reply->focus : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
  std::free(reply);
  return focus;
}

// The top-level window of this program that is `id`; none for another
// program's window, the root, None and PointerRoot.
QWidget* ownWindow(xcb_window_t id) {
  if (id == XCB_WINDOW_NONE || id == XCB_INPUT_FOCUS_POINTER_ROOT) return nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->testAttribute(Qt::WA_WState_Created) && top->internalWinId() == id) return top;
  return nullptr;
}

// The connection when no window manager runs: the program itself moves the
// keyboard focus then.
xcb_connection_t* unmanagedX11() {
  xcb_connection_t* c = x11Connection();
  return c != nullptr && !windowManagerRuns(c) ? c : nullptr;
}
#endif

// The program's window that holds the keyboard focus on the X server; none
// when another program's window (or no window) holds it, or off X11.
QWidget* windowWithServerFocus() {
#if QT_CONFIG(xcb)
  if (xcb_connection_t* c = x11Connection()) return ownWindow(serverFocus(c));
#endif
  return nullptr;
}

// Gives `w` the keyboard focus. Without a window manager the request goes
// to the X server at its current time: Qt stamps its own request with the
// time of the last event it saw, and the server ignores a request older
// than the last change of the focus, which another program (a focus put
// back by xdotool or by a closing program of the suite) may have made since
// with the current time. And when the server already gives the keys to `w`
// while Qt does not take it for active (its own request was ignored so),
// asking again changes nothing and announces nothing: the focus is taken
// off and put back, so that the window hears that it has it.
void giveFocus(QWidget* w) {
#if QT_CONFIG(xcb)
  if (xcb_connection_t* c = unmanagedX11(); c != nullptr && w->testAttribute(Qt::WA_WState_Created)) {
    const auto id = static_cast<xcb_window_t>(w->internalWinId());
    if (serverFocus(c) == id && QApplication::activeWindow() != w)
      xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, XCB_WINDOW_NONE, XCB_CURRENT_TIME);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    xcb_flush(c);
    return;
  }
#endif
  w->activateWindow();
}

#if QT_CONFIG(xcb)
// Calls `focusIn` for each FocusIn the X server sends to the program (a
// focus that only follows the pointer aside).
class ServerFocusFilter : public QAbstractNativeEventFilter {
 public:
  explicit ServerFocusFilter(std::function<void()> focusIn) : focusIn_(std::move(focusIn)) {}
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) == XCB_FOCUS_IN &&
        reinterpret_cast<const xcb_focus_in_event_t*>(event)->detail != XCB_NOTIFY_DETAIL_POINTER)
      focusIn_();
    return false;
  }

 private:
  std::function<void()> focusIn_;
};
#endif

class FocusReturn : public QObject {
 public:
  explicit FocusReturn(QObject* parent) : QObject(parent) {
#if QT_CONFIG(xcb)
    if (x11Connection() != nullptr) {
      serverFocus_ = std::make_unique<ServerFocusFilter>([this] { serverFocusIn(); });
      qApp->installNativeEventFilter(serverFocus_.get());
    }
#endif
  }

  // A window of the program got the keyboard focus on the X server: when a
  // modal window blocks it, the modal window is to have the focus (see
  // toModal), once Qt has handled the event.
  void serverFocusIn() {
    QTimer::singleShot(0, this, [this] { toModal(); });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::WindowActivate && type != QEvent::Hide && type != QEvent::Show) return false;
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!takesPart(w)) return false;
    if (type == QEvent::WindowActivate) {
      activated(w);
    } else if (!event->spontaneous()) {  // not a window manager's minimising
      if (type == QEvent::Hide)
        hidden(w);
      else
        shown(w);
    }
    return false;
  }

  void rememberForeign(QWidget* window, unsigned long focus) { foreign_[window] = focus; }
  void forgetForeign(QWidget* window) { foreign_.erase(window); }
  bool remembers(QWidget* window) const { return foreign_.count(window) != 0; }

 private:
  static constexpr std::size_t kHistory = 32;

  // The windows in the order they were last active, the latest at the end.
  void activated(QWidget* w) {
    history_.erase(std::remove_if(history_.begin(), history_.end(),
                                  [w](const QPointer<QWidget>& p) { return p.isNull() || p == w; }),
                   history_.end());
    history_.emplace_back(w);
    if (history_.size() > kHistory) history_.erase(history_.begin());
  }

  // Dialogs and main windows shown, in order: one shown after another
  // closed is the newest, and the focus is its own.
  void shown(QWidget* w) {
    if (w->windowType() != Qt::Window && w->windowType() != Qt::Dialog) return;
    lastShown_ = w;
    ++shownCount_;
  }

  void hidden(QWidget* w) {
    const bool wasActive = QApplication::activeWindow() == w ||
                           (w->windowHandle() != nullptr && QGuiApplication::focusWindow() == w->windowHandle());
    // Nothing of the program is active, yet the keys come to one of its
    // windows (Qt lost track when its request for the focus was ignored):
    // the closing decides where they go too.
    const bool keysLost = QApplication::activeWindow() == nullptr && windowWithServerFocus() != nullptr;
    if (!wasActive && !keysLost) return;
    if (giveBackToOtherProgram(w)) return;
    QPointer<QWidget> closing(w);
    QPointer<QWidget> owner(w->parentWidget() != nullptr ? w->parentWidget()->window() : nullptr);
    const unsigned shownBefore = shownCount_;
    // Once the hide is done and whatever closed the window has run on.
    QTimer::singleShot(0, this, [this, closing, owner, shownBefore] {
      // A window shown meanwhile (what the closing led to) is the newest:
      // the focus is its own.
      if (shownCount_ != shownBefore && open(lastShown_.data(), closing.data())) {
        if (QApplication::activeWindow() == nullptr) giveFocus(lastShown_.data());
        return;
      }
      restore(closing.data(), owner.data());
    });
  }

  static bool open(const QWidget* w, const QWidget* closing) {
    return w != nullptr && w != closing && w->isVisible() && !w->isMinimized();
  }

  // The window that gets the focus: a modal window still open, else the
  // latest active window still open, else the closing window's owner, else
  // a main window of the program (one that was shown but never activated,
  // as windows are without a window manager).
  QWidget* target(const QWidget* closing, QWidget* owner) const {
    QWidget* modal = QApplication::activeModalWidget();
    if (open(modal, closing)) return modal;
    for (auto it = history_.rbegin(); it != history_.rend(); ++it)
      if (open(it->data(), closing)) return it->data();
    if (open(owner, closing)) return owner;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->windowType() == Qt::Window && open(top, closing)) return top;
    return nullptr;
  }

  void restore(const QWidget* closing, QWidget* owner) {
    if (closing != nullptr && closing->isVisible()) return;  // shown again meanwhile
    QWidget* to = target(closing, owner);
    if (to == nullptr) return;
    // Another window that took the focus meanwhile keeps it.
    QWidget* now = QApplication::activeWindow();
    if (now != nullptr && now != closing && now != to && now->isVisible()) return;
    giveFocus(to);
  }

  // The keys go to a window of the program that a modal window blocks (the
  // focus was put there from outside while the modal window was open). Qt
  // passes the focus on to the modal window by itself, but with a request
  // the server may ignore as too old (see giveFocus), and then still takes
  // the modal window for active while every key goes to the blocked one and
  // is dropped. Without a window manager the modal window is given the
  // focus again here, so that its keys (Escape, Return) work.
  void toModal() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!open(modal, nullptr)) return;
    QWidget* holder = windowWithServerFocus();
    if (holder == nullptr || holder == modal || modal->isAncestorOf(holder)) return;
    const bool blocked = modal->windowModality() == Qt::ApplicationModal || holder->isAncestorOf(modal);
    if (!blocked) return;
#if QT_CONFIG(xcb)
    if (unmanagedX11() != nullptr) giveFocus(modal);
#endif
  }

  // A window activated for another program hands the focus back to that
  // program's window, when no window manager does so.
  bool giveBackToOtherProgram(QWidget* w) {
    const auto it = foreign_.find(w);
    if (it == foreign_.end()) return false;
    const unsigned long focus = it->second;
    foreign_.erase(it);
#if QT_CONFIG(xcb)
    xcb_connection_t* c = x11Connection();
    if (c == nullptr || windowManagerRuns(c) || !viewable(c, static_cast<xcb_window_t>(focus))) return false;
    // Sent after the window's unmap, so it acts after the server's own
    // reverting of the focus.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(focus), XCB_CURRENT_TIME);
    xcb_flush(c);
    return true;
#else
    (void)focus;
    return false;
#endif
  }

  std::vector<QPointer<QWidget>> history_;
  QPointer<QWidget> lastShown_;
  unsigned shownCount_ = 0;
  std::map<QWidget*, unsigned long> foreign_;
#if QT_CONFIG(xcb)
  std::unique_ptr<ServerFocusFilter> serverFocus_;  // removes itself when destroyed
#endif
};

FocusReturn* instance() {
  static QPointer<FocusReturn> watcher;
  if (watcher.isNull() && qApp != nullptr) {
    watcher = new FocusReturn(qApp);
    qApp->installEventFilter(watcher);
  }
  return watcher.data();
}

}  // namespace

void installFocusReturn() { instance(); }

void rememberFocusOfOtherProgram(QWidget* window) {
  if (window == nullptr) return;
  FocusReturn* watcher = instance();
  if (watcher == nullptr) return;
#if QT_CONFIG(xcb)
  xcb_connection_t* c = x11Connection();
  if (c == nullptr) return;
  const xcb_window_t focus = serverFocus(c);
  // None, PointerRoot and the root window name no program's window.
  if (focus == XCB_WINDOW_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == rootOf(c)) return;
  if (ownWindow(focus) != nullptr) return;
  QWidget* top = window->window();
  if (!watcher->remembers(top))
    QObject::connect(top, &QObject::destroyed, watcher, [watcher, top] { watcher->forgetForeign(top); });
  watcher->rememberForeign(top, focus);
#endif
}

}  // namespace plat::ui
