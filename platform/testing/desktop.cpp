/*
 * Gives end-to-end tests a virtual X desktop and ways to act on it. start runs Xvfb, learns the
 * display it chose and puts it in DISPLAY; everything else here reads display_ or inherits that
 * variable, so start must come first. startWindowManager then runs openbox and waits until it
 * manages the screen. Keyboard, pointer and window searches go through xdotool child processes via
 * run, while topWindows, raise and closeRequest each open a short xcb connection of their own.
 */
#include "platform/testing/desktop.h"

#include "platform/testing/child_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace e2e {

// Used for programs that need no display: the offscreen platform and silent mode are forced, and
// ASAN_OPTIONS is set back to this process's own value, replacing whatever env held. The exit code
// comes from ChildProcess, so a child still running after 120 s, or one that crashed, gives -1 and
// is killed when p goes out of scope.
int runOffscreen(const QString& program, QProcessEnvironment env, const QStringList& args) {
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("TALVANE_TEST_MODE", "silent");
  // Without a display the sanitizers' own options hold.
  env.insert("ASAN_OPTIONS", QProcessEnvironment::systemEnvironment().value("ASAN_OPTIONS"));
  tvtest::ChildProcess p(program, args, QProcess::ForwardedChannels, env);
  return p.exitCode(120000);
}

// Returns -1 when the program does not start within 5 s, runs past timeoutMs (it is then killed)
// or crashes. With out, standard output is collected there after a normal end; without it, only
// standard error is forwarded.
int run(const QString& program, const QStringList& args, int timeoutMs, QByteArray* out) {
  QProcess p;
  p.setProcessChannelMode(out ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
  p.start(program, args);
  if (!p.waitForStarted(5000)) return -1;
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(2000);
    return -1;
  }
  if (out) *out = p.readAllStandardOutput();
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Keeps Qt's events flowing for ms milliseconds, each round spending at most 20 ms in
// processEvents.
void pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool installed(const char* program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

// Each process gets SIGTERM and 3 s to end before SIGKILL. The window manager goes first, while
// its display still exists.
Desktop::~Desktop() {
  if (windowManager_ && windowManager_->state() != QProcess::NotRunning) {
    windowManager_->terminate();
    if (!windowManager_->waitForFinished(3000)) windowManager_->kill();
    windowManager_->waitForFinished(2000);
  }
  if (server_ && server_->state() != QProcess::NotRunning) {
    server_->terminate();
    if (!server_->waitForFinished(3000)) server_->kill();
    server_->waitForFinished(2000);
  }
}

bool Desktop::start(std::string* why) {
  // The server writes the display number it chose to the descriptor given,
  // here a pipe whose write end it inherits.
  int fds[2];
  if (::pipe(fds) != 0) {
    *why = "no pipe";
    return false;
  }
  server_ = std::make_unique<QProcess>();
  server_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  server_->setStandardOutputFile(QProcess::nullDevice());
  // The read end is closed inside Xvfb, so only this process holds it.
  server_->setChildProcessModifier([rd = fds[0]] { ::close(rd); });
  // -noreset: by default the server resets when its last client leaves and
  // drops every client that connected meanwhile, so a program started right
  // after another one ended could find no display.
  server_->start("Xvfb", {"-displayfd", QString::number(fds[1]), "-noreset", "-screen", "0", "1280x800x24",
                          "-nolisten", "tcp"});
  ::close(fds[1]);
  if (!server_->waitForStarted(5000)) {
    ::close(fds[0]);
    *why = "Xvfb did not start";
    return false;
  }
  // Reads byte by byte up to the newline. Because this process closed its write end, an Xvfb that
  // dies before writing gives end-of-file and an empty number rather than a hang. For "1\n",
  // display_ becomes ":1".
  std::string number;
  char c = 0;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) {
    *why = "Xvfb gave no display number";
    return false;
  }
  display_ = ":" + QString::fromStdString(number);
  // Set in this process's environment so that later children, such as xdotool, inherit the
  // display.
  qputenv("DISPLAY", display_.toUtf8());
  return true;
}

// Needs start first, since it connects to display_. Reports why when openbox is missing, does not
// start, or shows no sign of managing the screen within 10 s.
bool Desktop::startWindowManager(std::string* why) {
  if (!installed("openbox")) {
    *why = "openbox is not installed";
    return false;
  }
  windowManager_ = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display_);
  windowManager_->setProcessEnvironment(env);
  windowManager_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  windowManager_->setStandardOutputFile(QProcess::nullDevice());
  windowManager_->start("openbox", {"--sm-disable"});
  if (!windowManager_->waitForStarted(5000)) {
    *why = "openbox did not start";
    return false;
  }
  // It manages the screen once the root window names its check window.
  xcb_connection_t* c = xcb_connect(display_.toUtf8().constData(), nullptr);
  bool managed = false;
  // xcb_connect returns a connection object even on failure, so it is disconnected on every path.
  if (!xcb_connection_has_error(c)) {
    static const char kCheck[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(kCheck)), kCheck), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    QElapsedTimer t;
    t.start();
    // Polls every 50 ms, for up to 10 s, until the root's property holds at least one 32-bit
    // window id. A failed atom lookup skips the wait and leaves managed false.
    while (atom != nullptr && !managed && t.elapsed() < 10000) {
      xcb_get_property_reply_t* prop =
          xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
      managed = prop != nullptr && xcb_get_property_value_length(prop) >= 4;
      std::free(prop);
      if (!managed) QThread::msleep(50);
    }
    std::free(atom);
  }
  xcb_disconnect(c);
  if (!managed) *why = "openbox does not manage the screen";
  return managed;
}

// The exit code is ignored and the answer is the non-empty lines of standard output, so a failed
// or timed-out call reads as no lines.
QStringList Desktop::xdotool(const QStringList& args, int timeoutMs) {
  QByteArray out;
  run("xdotool", args, timeoutMs, &out);
  return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
}

void Desktop::key(const QString& keys) {
  // Each space-separated key combination becomes its own argument, pressed 60 ms apart.
  xdotool(QStringList{"key", "--delay", "60"} + keys.split(' ', Qt::SkipEmptyParts));
}

void Desktop::type(const QString& text) { xdotool({"type", "--delay", "80", text}); }

void Desktop::click(int x, int y) {
  // The pointer is moved with --sync first, so the click lands at (x, y).
  movePointer(x, y);
  xdotool({"click", "1"});
}

void Desktop::movePointer(int x, int y) { xdotool({"mousemove", "--sync", QString::number(x), QString::number(y)}); }

void Desktop::clickButton(int button, int count) {
  xdotool({"click", "--repeat", QString::number(count), "--delay", "80", QString::number(button)});
}

void Desktop::buttonDown(int button) { xdotool({"mousedown", QString::number(button)}); }
void Desktop::buttonUp(int button) { xdotool({"mouseup", QString::number(button)}); }

std::vector<QString> Desktop::windowsNamed(const QString& name) {
  std::vector<QString> out;
  // The name is escaped and anchored, so only visible windows whose whole title equals it match:
  // "a.b" matches neither "axb" nor "a.b 2".
  for (const QString& id : xdotool({"search", "--onlyvisible", "--name", "^" + QRegularExpression::escape(name) + "$"}))
    out.push_back(id.trimmed());
  return out;
}

std::vector<QString> Desktop::visibleWindows() {
  std::vector<QString> out;
  for (const QString& id : xdotool({"search", "--onlyvisible", "--name", ".*"})) out.push_back(id.trimmed());
  return out;
}

QString Desktop::windowName(const QString& id) {
  const QStringList lines = xdotool({"getwindowname", id});
  return lines.isEmpty() ? QString() : lines.front();
}

bool Desktop::focus(const QString& name) {
  const auto ids = windowsNamed(name);
  if (ids.empty()) return false;
  xdotool({"windowfocus", "--sync", ids.front()});
  return true;
}

void Desktop::focusWindow(const QString& id) { xdotool({"windowfocus", "--sync", id}); }



namespace {

// Blocking lookup of an atom by name, giving XCB_ATOM_NONE when no reply comes.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// Whether the window lists `protocol` in its WM_PROTOCOLS property.
bool takesProtocol(xcb_connection_t* c, xcb_window_t window, xcb_atom_t protocols, xcb_atom_t protocol) {
  // Reads at most 64 atoms, since the length is counted in 32-bit units. An absent property or one
  // in another format counts as not found.
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, protocols, XCB_ATOM_ATOM, 0, 64), nullptr);
  bool found = false;
  if (reply && reply->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    const int n = xcb_get_property_value_length(reply) / 4;
    for (int i = 0; i < n; ++i) found = found || atoms[i] == protocol;
  }
  std::free(reply);
  return found;
}

}  // namespace

// Lists the root's viewable children with geometry and name, in the order the server returns them.
// An unreachable display gives an empty list, and windows whose geometry query fails are left out.
std::vector<Desktop::TopWindow> Desktop::topWindows() {
  std::vector<TopWindow> out;
  xcb_connection_t* c = xcb_connect(display_.toUtf8().constData(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return out;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const xcb_atom_t netName = internAtom(c, "_NET_WM_NAME"), utf8 = internAtom(c, "UTF8_STRING");
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  const int n = tree ? xcb_query_tree_children_length(tree) : 0;
  const xcb_window_t* children = tree ? xcb_query_tree_children(tree) : nullptr;
  for (int i = 0; i < n; ++i) {
    const xcb_window_t w = children[i];
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable) continue;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!g) continue;
    TopWindow top{QString::number(w), {}, QRect(g->x, g->y, g->width, g->height)};
    std::free(g);
    // _NET_WM_NAME as UTF8_STRING is tried first, and WM_NAME as STRING only when that yields
    // nothing. Both are decoded as UTF-8, and a window with neither keeps an empty name.
    for (const auto& [atom, type] : {std::pair{netName, utf8}, std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_STRING)}}) {
      xcb_get_property_reply_t* name =
          xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom, type, 0, 1024), nullptr);
      if (name && xcb_get_property_value_length(name) > 0)
        top.name = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name)),
                                     xcb_get_property_value_length(name));
      std::free(name);
      if (!top.name.isEmpty()) break;
    }
    out.push_back(top);
  }
  std::free(tree);
  xcb_disconnect(c);
  return out;
}

// The id is parsed as a decimal number, the form xdotool and topWindows give, and an unparsable or
// zero id does nothing.
void Desktop::raise(const QString& id) {
  bool ok = false;
  const xcb_window_t window = id.toUInt(&ok);
  if (!ok || window == 0) return;
  xcb_connection_t* c = xcb_connect(display_.toUtf8().constData(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return;
  }
  // The window first, then the windows that stand for it (its dialogs and
  // theirs, by WM_TRANSIENT_FOR) above it, as a window manager keeps them.
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  const int n = tree ? xcb_query_tree_children_length(tree) : 0;
  const xcb_window_t* children = tree ? xcb_query_tree_children(tree) : nullptr;
  std::vector<std::pair<xcb_window_t, xcb_window_t>> transients;  // (window, the one it stands for)
  for (int i = 0; i < n; ++i) {
    xcb_get_property_reply_t* owner = xcb_get_property_reply(
        c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (owner && xcb_get_property_value_length(owner) == 4)
      transients.emplace_back(children[i], *static_cast<const xcb_window_t*>(xcb_get_property_value(owner)));
    std::free(owner);
  }
  std::free(tree);
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  std::vector<xcb_window_t> raised{window};
  // Breadth-first: each window is raised and then its transients are queued, so every dialog is
  // raised after its owner and lands above it. The find stops a cycle of transients from
  // repeating, and the cap of 64 bounds the walk.
  for (std::size_t i = 0; i < raised.size() && i < 64; ++i) {
    xcb_configure_window(c, raised[i], XCB_CONFIG_WINDOW_STACK_MODE, &above);
    for (const auto& [dialog, owner] : transients)
      if (owner == raised[i] && std::find(raised.begin(), raised.end(), dialog) == raised.end()) raised.push_back(dialog);
  }
  // The stacking requests are unchecked, so they are flushed to the server before the connection
  // closes.
  xcb_flush(c);
  xcb_disconnect(c);
}

// Asks the window's client to close it with WM_DELETE_WINDOW, and only when the window lists that
// protocol. Gives false for a bad id, no display, a window without the protocol, or a send the
// server rejects.
bool Desktop::closeRequest(const QString& id) {
  bool ok = false;
  const xcb_window_t window = id.toUInt(&ok);
  if (!ok || window == 0) return false;
  xcb_connection_t* c = xcb_connect(display_.toUtf8().constData(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  const xcb_atom_t protocols = internAtom(c, "WM_PROTOCOLS"), deleteWindow = internAtom(c, "WM_DELETE_WINDOW");
  bool sent = false;
  if (protocols != XCB_ATOM_NONE && deleteWindow != XCB_ATOM_NONE &&
      takesProtocol(c, window, protocols, deleteWindow)) {
    // The event is sent as a fixed 32-byte record.
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = protocols;
    event.data.data32[0] = deleteWindow;
    event.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_void_cookie_t cookie =
        xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    sent = error == nullptr;
    std::free(error);
  }
  xcb_disconnect(c);
  return sent;
}

bool Desktop::move(const QString& name, int x, int y) {
  // Moves only the first window with that exact title, and waits for the move to take effect.
  const auto ids = windowsNamed(name);
  if (ids.empty()) return false;
  xdotool({"windowmove", "--sync", ids.front(), QString::number(x), QString::number(y)});
  return true;
}

bool Desktop::waitForWindow(const QString& name, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < timeoutMs) {
    if (!windowsNamed(name).empty()) return true;
    QCoreApplication::processEvents();
    QThread::msleep(50);
  }
  return false;
}

bool Desktop::screenshot(const std::filesystem::path& file) {
  // Uses ImageMagick's import on this display's root window, and gives true only when it exits
  // with 0.
  return run("import", {"-display", display_, "-window", "root", QString::fromStdString(file.string())}) == 0;
}

unsigned Desktop::pixel(const std::filesystem::path& file, int x, int y) {
  const QImage image(QString::fromStdString(file.string()));
  // The out-of-range answer 0xFFFFFFFF cannot clash with a real pixel, whose alpha is masked off
  // to leave 24 bits of RGB.
  if (image.isNull() || !image.rect().contains(x, y)) return 0xFFFFFFFFu;
  return image.pixel(x, y) & 0xFFFFFFu;
}

}  // namespace e2e
