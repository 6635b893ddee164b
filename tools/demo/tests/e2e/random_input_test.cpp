// Random input on the real player: orvex (and the Brindle it starts) under a
// private X server and sound server, in a world of its own with the demo
// course installed, two users (one with a password) and every administrator
// enabling on, driven by seeded random keys, clicks, double and right
// clicks, wheel turns, drags and typed words over every window that is
// open, each window getting its share, while every dialog of the player is
// opened on purpose in turn (every menu entry, every button of the book
// window and of its audio panels, every page and button of the
// preferences, the catalogue, the installation, help, Brindle, the log-in
// answered with right and wrong passwords, boxes closed by Escape, close
// requests and their buttons).
//
// A run fails on a crash of the player or of Brindle, on a main thread that
// does not answer within two seconds, on a learner file that does not read
// or that disagrees with another, and on temporary files or sockets left
// after a clean exit. Every action is written, with its seed and number, to
// random-input/<case>-seed-<n>.log in the build folder; TALVANE_SOAK_SEED=<n>
// replays a seed (TALVANE_SOAK_ACTIONS bounds its actions),
// TALVANE_SOAK_SHOTS=1 keeps a screenshot per step of the tour, and
// TALVANE_SOAK_SECONDS turns on the long run.
//
// The player runs in a mount namespace where only its world can be
// written and the machine's home folders are hidden.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/testing/child_process.h"
#include "platform/testing/desktop.h"
#include "platform/testing/test_env.h"
#include "player/env/environment.h"
#include "player/env/users.h"
#include "tools/demo/tests/e2e/learner_files.h"
#include "tools/demo/tests/e2e/player_screen.h"
#include "tools/demo/tests/e2e/sound.h"

namespace {

namespace fs = std::filesystem;
using e2e::PlayerScreen;
using e2e::Shown;

constexpr const char* kFrameTitle = "Talvane Player";
// How long the player's main thread may take to answer.
constexpr int kAnswerMs = 2000;
// Every how many actions one is a dialog opened on purpose.
constexpr int kTourEvery = 4;

// Keys in xdotool's names, in groups that each get their part of the key
// presses whatever their size: letters with and without accents, digits,
// the keys that move, close and edit, the function keys, Alt with a letter
// (the menus), and the paste.
// Whether Ctrl+V is among the random keys (it was kept out while a paste
// with no clipboard owner ended the player).
constexpr bool kPasteInRandomKeys = true;

struct KeyGroup {
  int weight;
  std::vector<std::string> keys;
};
std::vector<KeyGroup> keyGroups(bool withPaste) {
  KeyGroup letters{30, {"adiaeresis", "odiaeresis", "udiaeresis", "Adiaeresis", "ssharp", "eacute", "egrave",
                        "agrave", "ccedilla", "ntilde"}};
  for (char c = 'a'; c <= 'z'; ++c) letters.keys.push_back(std::string(1, c));
  KeyGroup digits{8, {}};
  for (char c = '0'; c <= '9'; ++c) digits.keys.push_back(std::string(1, c));
  KeyGroup moves{25, {"space", "Return", "Escape", "Tab", "shift+Tab", "Prior", "Next", "Home", "End", "Up", "Down",
                      "Left", "Right", "Delete", "BackSpace", "ctrl+Prior", "ctrl+Next"}};
  KeyGroup functions{15, {"ctrl+F2", "shift+F2", "shift+F1"}};
  for (int f = 1; f <= 12; ++f) functions.keys.push_back("F" + std::to_string(f));
  KeyGroup alt{12, {}};
  for (const char* c : {"f", "t", "o", "a", "h", "x", "c", "n", "d", "e", "s", "p", "u", "l", "r"})
    alt.keys.push_back(std::string("alt+") + c);
  KeyGroup paste{withPaste ? 10 : 0, {"ctrl+v"}};
  return {letters, digits, moves, functions, alt, paste};
}

const std::vector<std::string> kWords = {"Anna", "Berlin", "Morgen", "Straße", "über", "Café", "Mädchen",
                                         "Hauptstadt", "lebt", "sie", "xyzzy", "1234", "Grüße", "ÄÖÜ"};

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

struct Window {
  QString id, name;
  QRect rect;
};

// A seed that found a fault, kept: its run is replayed up to the action
// that showed the fault (and a little beyond).
struct KeptSeed {
  unsigned seed;
  long actions;
  bool paste;
  const char* move;  // the line of the record that showed the fault
};

class RandomInput : public ::testing::Test {
 protected:
  fs::path base = tvtest::sandbox().base;
  fs::path log = base / "events.log";
  PlayerScreen screen{log};
  e2e::Desktop desktop;
  e2e::NullSink sink;
  fs::path pulse;
  QProcessEnvironment childEnv = QProcessEnvironment::systemEnvironment();
  fs::path data;
  fs::path records = fs::path(TV_BUILD_DIR) / "random-input";

  void SetUp() override {
    // The grammar browser the player starts runs on its own (it is not the
    // player's child for long): it becomes this process's, so that its end
    // is seen too.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    for (const char* tool : {"Xvfb", "xdotool", "unshare"})
      if (!e2e::installed(tool)) GTEST_SKIP() << tool << " is not installed";
    std::string why;
    ASSERT_TRUE(desktop.start(&why)) << why;
    fs::create_directories(records);
    childEnv.insert("DISPLAY", desktop.display());
    childEnv.insert("QT_QPA_PLATFORM", "xcb");
    childEnv.insert("TALVANE_TEST_MODE", "silent");
    // A short folder for the sockets (the player's own and the sound
    // server's), under /tmp since the sandbox's folders are too deep for a
    // socket's path.
    pulse = fs::path("/tmp") / ("tv-soak-" + std::to_string(::getpid()));
    fs::create_directories(pulse / "s");
    childEnv.insert("TALVANE_TEST_SOCKET_TOP", QString::fromStdString((pulse / "s").string()));
    if (e2e::installed("pulseaudio")) {
      // Real sound output into a null sink of the test's own.
      const QString server = sink.start(pulse, fs::path(TV_SOURCE_DIR) / "scripts" / "null_sink.sh");
      if (!server.isEmpty()) {
        childEnv.insert("PULSE_SERVER", server);
        childEnv.insert("TALVANE_TEST_MODE", "qt");
      }
    }
    childEnv.insert("TALVANE_TEST_LOG", QString::fromStdString(log.string()));
    // The boxes, help windows and text dialogs are the real ones; the
    // log-in dialog stays until it is answered.
    childEnv.insert("TALVANE_TEST_SHOWN", "boxes help");
    childEnv.insert("TALVANE_TEST_SHOW_DIALOGS", "1");
    childEnv.insert("TALVANE_TEST_LOGIN_RELEASE", QString::fromStdString((base / "never").string()));
    tvtest::relaxSanitizersForX11(childEnv);

    // The world: the player installed, the course loaded, every enabling
    // on, two users besides the default one.
    ASSERT_EQ(e2e::runOffscreen(TV_ORVEX, childEnv, {"-instal"}), 0);
    ASSERT_EQ(e2e::runOffscreen(TV_ORVEX, childEnv, {"-load", TV_DEMO_PACKET, "-nostart"}), 0);
    {
      std::ofstream dpl(tvtest::sandbox().configRoot / "machine" / "Qlonwin.dpl", std::ios::app);
      dpl << "[Settings]\r\nEnablings=111111\r\n";
    }
    {
      orv::COrv_Users users;
      ASSERT_TRUE(users.AddUser("Lena", "pw1", false));
      ASSERT_TRUE(users.AddUser("Tom", "", false));
    }
    data = orv::COrv_Environment().ReadDataPath(true);
    ASSERT_TRUE(fs::is_regular_file(data / "Talvanes" / "Index.tvk")) << data;
    const auto faults = e2e::learnerFileFaults(data, tvtest::sandbox().configRoot);
    ASSERT_TRUE(faults.empty()) << "the world is unsound before the run: " << faults.front();
  }

  void TearDown() override {
    sink.stop();
    std::error_code ec;
    if (!pulse.empty()) fs::remove_all(pulse, ec);
  }

  struct Run {
    unsigned seed = 0;
    bool paste = kPasteInRandomKeys;
    std::mt19937 rng;
    std::ofstream record;
    long actions = 0, sessions = 0, cleanExits = 0;
    int prefsPages = 0;  // rows of the preferences' tree shown so far
    int panelButtons = 0;  // panel buttons pressed so far
    std::map<QString, long> share;  // actions per window name
    std::set<QString> seen;         // every window name met
    std::set<QString> pressed;      // the buttons and menu entries the tour chose
    std::unique_ptr<tvtest::ChildProcess> player;
    std::vector<std::string> tour;  // dialogs still to open on purpose this session
    std::set<QString> tmpBefore;
    std::string failure;
  };

  int pick(Run& r, int n) { return std::uniform_int_distribution<int>(0, n - 1)(r.rng); }
  template <class T>
  const T& pickFrom(Run& r, const std::vector<T>& v) {
    return v[static_cast<std::size_t>(pick(r, static_cast<int>(v.size())))];
  }

  void note(Run& r, const std::string& what) {
    r.record << "seed " << r.seed << " #" << r.actions << " " << what << std::endl;
  }

  std::set<QString> tmpEntries() {
    std::set<QString> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(tvtest::sandbox().tmp, ec))
      out.insert(QString::fromStdString(e.path().filename().string()));
    return out;
  }

  // The jail around the player: a mount namespace, and a user namespace
  // when this process is not root.
  QStringList jailed(const QStringList& args) {
    QStringList out;
    if (::geteuid() != 0) out << "--user" << "--map-current-user";
    out << "--mount" << "--propagation" << "private" << "sh"
        << QString::fromStdString((fs::path(TV_SOURCE_DIR) / "tools/demo/tests/e2e/world_jail.sh").string())
        << QString::fromStdString(base.string() + ":" + (pulse / "s").string()) << TV_ORVEX;
    return out + args;
  }

  void startSession(Run& r) {
    ++r.sessions;
    r.tmpBefore = tmpEntries();
    // Half the sessions open the course at once, the others start bare.
    const QStringList args = pick(r, 2) ? QStringList{"-tv", "DEMO"} : QStringList{};
    note(r, "start session " + std::to_string(r.sessions) + " " + args.join(' ').toStdString());
    std::error_code ec;
    const auto from = fs::exists(log) ? fs::file_size(log, ec) : 0;
    r.player = std::make_unique<tvtest::ChildProcess>("unshare", jailed(args), QProcess::ForwardedChannels, childEnv);
    // The player is up once it shows its log-in dialog or is ready; only
    // then does it take the picture requests (before, the request's signal
    // would end it).
    const auto up = [&] {
      std::ifstream in(log, std::ios::binary);
      in.seekg(static_cast<std::streamoff>(from));
      const std::string fresh(std::istreambuf_iterator<char>(in), {});
      return fresh.find("event\tready") != std::string::npos || fresh.find("event\tlogin\tshown") != std::string::npos;
    };
    QElapsedTimer t;
    t.start();
    while (!up() && t.elapsed() < 60000 && !r.player->finished(0)) e2e::pump(50);
    if (r.player->finished(0)) {
      const int code = r.player->exitCode(0);
      r.failure = code == 97 ? "the player's world could not be closed off from the machine"
                             : "the player ended at its start with " + std::to_string(code);
    } else if (!up()) {
      r.failure = "the player did not come up within a minute";
    } else {
      picture(r);
    }
    r.tour = tourOf(r);
  }

  // Every dialog opened on purpose, in a seeded order: each menu entry of
  // the book window, each of its buttons, each page of the preferences.
  std::vector<std::string> tourOf(Run& r) {
    std::vector<std::string> t = {"menus",       "menus",      "menus", "buttons",   "buttons", "panel",
                                  "panel",       "panel",      "panel", "prefs-pages", "prefs-pages",
                                  "status-bar", "help",       "catalogue", "install", "brindle"};
    std::shuffle(t.begin(), t.end(), r.rng);
    // Every other round ends the session the learner's way (File > Exit).
    if (pick(r, 2)) t.insert(t.begin(), "exit");
    return t;
  }

  std::vector<Window> windows() {
    std::vector<Window> out;
    for (const auto& top : desktop.topWindows()) {
      Window w{top.id, top.name, top.rect};
      if (w.rect.width() < 8 || w.rect.height() < 8) continue;
      out.push_back(w);
    }
    // A fixed order, so that a seed picks the same windows again.
    std::sort(out.begin(), out.end(), [](const Window& a, const Window& b) {
      return std::make_tuple(a.name, a.rect.x(), a.rect.y()) < std::make_tuple(b.name, b.rect.x(), b.rect.y());
    });
    return out;
  }

  // The open windows once they stopped changing (two looks 150 ms apart
  // agree, or a second went by): what an action finds open then depends
  // less on how fast the last one was taken, so a seed replays the same.
  std::vector<Window> settledWindows() {
    const auto same = [](const std::vector<Window>& a, const std::vector<Window>& b) {
      return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                        [](const Window& x, const Window& y) { return x.id == y.id && x.name == y.name && x.rect == y.rect; });
    };
    std::vector<Window> last = windows();
    for (int i = 0; i < 7; ++i) {
      e2e::pump(150);
      std::vector<Window> now = windows();
      if (same(last, now)) return now;
      last = std::move(now);
    }
    return last;
  }

  // The window with the fewest actions so far (the first met of those).
  const Window& fairPick(Run& r, const std::vector<Window>& open) {
    long fewest = -1;
    std::vector<const Window*> least;
    for (const Window& w : open) {
      const long n = r.share[w.name];
      if (fewest < 0 || n < fewest) {
        fewest = n;
        least.clear();
      }
      if (n == fewest) least.push_back(&w);
    }
    return *least[static_cast<std::size_t>(pick(r, static_cast<int>(least.size())))];
  }

  QPoint inside(Run& r, const QRect& rect) {
    return QPoint(rect.x() + 2 + pick(r, std::max(1, rect.width() - 4)),
                  rect.y() + 2 + pick(r, std::max(1, rect.height() - 4)));
  }

  // One random action on one of the open windows.
  void randomAction(Run& r) {
    const std::vector<Window> open = settledWindows();
    if (open.empty()) return;
    const Window& w = fairPick(r, open);
    ++r.share[w.name];
    r.seen.insert(w.name);
    const std::vector<KeyGroup> groups = keyGroups(r.paste);
    const std::string where = "on \"" + w.name.toStdString() + "\"";
    // The window comes up first, as a window manager would bring it.
    desktop.raise(w.id);
    const int kind = pick(r, 100);
    if (kind < 40) {
      int total = 0;
      for (const KeyGroup& g : groups) total += g.weight;
      int at = pick(r, total);
      std::size_t group = 0;
      while (at >= groups[group].weight) at -= groups[group++].weight;
      const std::string key = pickFrom(r, groups[group].keys);
      note(r, "key " + key + " " + where);
      desktop.focusWindow(w.id);
      desktop.key(QString::fromStdString(key));
    } else if (kind < 50) {
      const std::string word = pickFrom(r, kWords);
      note(r, "type " + word + " " + where);
      desktop.focusWindow(w.id);
      desktop.type(QString::fromStdString(word));
    } else {
      const QPoint at = inside(r, w.rect);
      const std::string point = std::to_string(at.x()) + "," + std::to_string(at.y()) + " ";
      desktop.movePointer(at.x(), at.y());
      if (kind < 70) {
        note(r, "click " + point + where);
        desktop.clickButton(1);
      } else if (kind < 77) {
        note(r, "double click " + point + where);
        desktop.clickButton(1, 2);
      } else if (kind < 84) {
        note(r, "right click " + point + where);
        desktop.clickButton(3);
      } else if (kind < 92) {
        const int button = pick(r, 2) ? 4 : 5, turns = 1 + pick(r, 5);
        note(r, std::string("wheel ") + (button == 4 ? "up " : "down ") + std::to_string(turns) + " " + point + where);
        desktop.clickButton(button, turns);
      } else {
        const QPoint to = inside(r, w.rect);
        note(r, "drag " + point + "to " + std::to_string(to.x()) + "," + std::to_string(to.y()) + " " + where);
        desktop.buttonDown(1);
        desktop.movePointer((at.x() + to.x()) / 2, (at.y() + to.y()) / 2);
        desktop.movePointer(to.x(), to.y());
        desktop.buttonUp(1);
      }
    }
  }

  // The grammar browsers started by the player: those that ended since the
  // last look are reaped (a crash, or an end with a failure, is the run's
  // failure); answers how many still run.
  int lookAtBrowsers(Run& r) {
    int running = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
      const std::string name = e.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string stat = tvtest::readFile(e.path() / "stat");
      // "pid (comm) state ppid ...", of a process whose parent is this one.
      const auto close = stat.rfind(')');
      if (close == std::string::npos || stat.find("(brindle)") == std::string::npos) continue;
      std::istringstream rest(stat.substr(close + 1));
      std::string state;
      long parent = 0;
      rest >> state >> parent;
      if (parent != ::getpid()) continue;
      if (state != "Z") {
        ++running;
        continue;
      }
      int status = 0;
      const pid_t pid = static_cast<pid_t>(std::stol(name));
      if (::waitpid(pid, &status, WNOHANG) != pid) continue;
      const std::string end = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                  : "code " + std::to_string(WEXITSTATUS(status));
      note(r, "the grammar browser " + name + " ended with " + end);
      if (WIFSIGNALED(status) || WEXITSTATUS(status) != 0) r.failure = "the grammar browser ended with " + end;
    }
    return running;
  }

  // After the player's clean end, the grammar browser it asked to close
  // ends too.
  void waitForBrowsersToEnd(Run& r) {
    QElapsedTimer t;
    t.start();
    while (lookAtBrowsers(r) > 0 && r.failure.empty()) {
      if (t.elapsed() > 15000) {
        r.failure = "the grammar browser did not end within 15 s of the player's end";
        return;
      }
      e2e::pump(100);
    }
  }

  // The picture of the player's windows; a hang is the run's failure.
  std::vector<Shown> picture(Run& r) {
    bool answered = false;
    auto shown = screen.probe(r.player->pid(), kAnswerMs, &answered);
    if (!answered && !r.player->finished(0))
      r.failure = "the main thread did not answer within " + std::to_string(kAnswerMs) + " ms";
    return shown;
  }

  void clickOn(const Shown& s) { desktop.click(s.centre().x(), s.centre().y()); }

  // Opens one more dialog on purpose (a step of the session's tour).
  void tourStep(Run& r) {
    if (r.tour.empty()) r.tour = tourOf(r);
    const std::string step = r.tour.back();
    r.tour.pop_back();
    settledWindows();
    auto shown = picture(r);
    if (!r.failure.empty()) return;
    // A box goes first: it holds every other window.
    for (int round = 0; round < 3 && closeOneDialog(r, shown, true); ++round) {
      shown = picture(r);
      if (!r.failure.empty() || r.player->finished(0)) return;
    }
    if (PlayerScreen::find(shown, "window", "Log in")) {
      r.tour.push_back(step);
      shot(r, "before-log-in");
      answerLogIn(r, shown);
      return;
    }
    // The dialogs still open are closed first, so that the book window
    // takes the step.
    for (int round = 0; round < 4 && closeOneDialog(r, shown, false); ++round) {
      shown = picture(r);
      if (!r.failure.empty() || r.player->finished(0)) return;
    }
    const auto frame = std::find_if(shown.begin(), shown.end(), isFrame);
    if (frame == shown.end()) {
      note(r, "tour " + step + ": no book window");
      return;
    }
    const QString title = frame->window;
    desktop.raise(idOf(*frame));
    shot(r, step);
    const auto menuEntry = [&](const std::string& menuKey, const QString& entry) {
      desktop.focus(title);
      desktop.key(QString::fromStdString(menuKey));
      auto s = screen.probeUntil(
          r.player->pid(), [&](const auto& p) { return PlayerScreen::find(p, "menu entry", {}, {}, entry).has_value(); },
          3000);
      const auto item = PlayerScreen::find(s, "menu entry", {}, {}, entry);
      std::string open;
      if (!item)
        for (const auto& w : desktop.topWindows())
          open += " " + w.id.toStdString() + ":\"" + w.name.toStdString() + "\"";
      note(r, "tour " + step + ": menu " + menuKey + " " + entry.toStdString() +
                  (item ? "" : " (not shown; open:" + open + ")"));
      if (item)
        clickOn(*item);
      else
        desktop.key("Escape");
    };
    if (step == "menus") {
      // One entry of one menu, chosen by the seed, each time the step
      // comes round; Exit among them.
      const std::vector<std::string> menus = {"alt+f", "alt+t", "alt+o", "alt+a", "alt+h"};
      const std::string menuKey = pickFrom(r, menus);
      desktop.focus(title);
      desktop.key(QString::fromStdString(menuKey));
      auto s = screen.probeUntil(
          r.player->pid(), [](const auto& p) { return PlayerScreen::find(p, "menu entry", {}).has_value(); }, 3000);
      std::vector<Shown> entries;
      for (const Shown& e : s)
        if (e.kind == "menu entry" && e.state != "d" && !e.text.startsWith("E&xit")) entries.push_back(e);
      firstTheUnchosen(r, entries);
      if (entries.empty()) {
        note(r, "tour menus: " + menuKey + " shows no entry");
        desktop.key("Escape");
        return;
      }
      const Shown& e = pickFrom(r, entries);
      r.pressed.insert(e.name + e.text);
      note(r, "tour menus: " + menuKey + " " + e.text.toStdString());
      clickOn(e);
    } else if (step == "buttons") {
      std::vector<Shown> buttons;
      for (const Shown& b : shown)
        if (b.kind == "button" && b.window == title && b.state != "d") buttons.push_back(b);
      firstTheUnchosen(r, buttons);
      if (buttons.empty()) return;
      const Shown& b = pickFrom(r, buttons);
      r.pressed.insert(b.name + b.text);
      note(r, "tour buttons: " + (b.name.isEmpty() ? b.text : b.name).toStdString());
      clickOn(b);
    } else if (step == "prefs-pages") {
      menuEntry("alt+f", "Preferences...");
      if (!desktop.waitForWindow("Preferences", 5000)) return;
      desktop.focus("Preferences");
      // The page tree holds the focus first: walk it down to a page, and
      // now and then press one of the page's buttons (the data paths, the
      // user, the jingle).
      // The tree's rows: its groups and their pages, all unfolded.
      constexpr int kTreeRows = 14;
      const int page = r.prefsPages++ % kTreeRows;
      note(r, "tour prefs-pages: page " + std::to_string(page + 1));
      desktop.key("Home");
      for (int i = 0; i < page; ++i) desktop.key("Down");
      if (pick(r, 2)) {
        std::vector<Shown> buttons;
        for (const Shown& b : picture(r))
          if (b.kind == "button" && b.window == "Preferences" && b.state != "d") buttons.push_back(b);
        firstTheUnchosen(r, buttons);
        if (buttons.empty()) return;
        const Shown& b = pickFrom(r, buttons);
        r.pressed.insert(b.name + b.text);
        note(r, "tour prefs-pages: button " + (b.text.isEmpty() ? b.name : b.text).toStdString());
        clickOn(b);
      }
    } else if (step == "status-bar") {
      std::vector<Shown> labels;
      for (const Shown& l : shown)
        if (l.kind == "label" && l.window == title && l.y > frame->y + frame->h - 40) labels.push_back(l);
      if (labels.empty()) return;
      const Shown& l = pickFrom(r, labels);
      note(r, "tour status-bar: double click " + l.text.toStdString());
      desktop.movePointer(l.centre().x(), l.centre().y());
      desktop.clickButton(1, 2);
    } else if (step == "panel") {
      // The audio panels draw their buttons themselves (no widget tells
      // them apart): each is pressed in turn at its place from the book
      // window's corner. Among them the fragment selector, the speech view
      // and the volume.
      static const std::vector<QPoint> places = [] {
        std::vector<QPoint> p;
        for (int y : {46, 77, 107, 138, 170, 200, 231, 262, 304, 335, 366, 397, 428, 459, 490, 521}) p.emplace_back(27, y);
        for (int y : {46, 77, 107, 145, 177, 214, 245, 285}) p.emplace_back(773, y);
        return p;
      }();
      const QPoint at = QPoint(frame->x, frame->y) + places[static_cast<std::size_t>(r.panelButtons++) % places.size()];
      note(r, "tour panel: click " + std::to_string(at.x()) + "," + std::to_string(at.y()));
      desktop.click(at.x(), at.y());
    } else if (step == "brindle") {
      note(r, "tour brindle: ctrl+F2");
      desktop.focus(title);
      desktop.key("ctrl+F2");
    } else if (step == "exit") {
      menuEntry("alt+f", "E&xit");
    } else if (step == "help") {
      note(r, "tour help: F1");
      desktop.focus(title);
      desktop.key("F1");
    } else if (step == "catalogue") {
      menuEntry("alt+f", "&Open...");
    } else if (step == "install") {
      menuEntry("alt+f", "&Install...");
    }
  }

  // The name of a seed's record: the test's and the seed's, so that cases
  // running the same seed side by side keep records of their own.
  static std::string recordName(unsigned seed) {
    return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-seed-" +
           std::to_string(seed);
  }

  // With TALVANE_SOAK_SHOTS set, a screenshot of the desktop at each step
  // of the tour, in the seed's folder beside its record.
  void shot(Run& r, const std::string& what) {
    if (env("TALVANE_SOAK_SHOTS").empty()) return;
    const fs::path folder = records / recordName(r.seed);
    fs::create_directories(folder);
    desktop.screenshot(folder / (std::to_string(r.actions) + "-" + what + ".png"));
  }

  // Narrows `choices` to those the tour has not chosen yet, when any.
  void firstTheUnchosen(Run& r, std::vector<Shown>& choices) {
    std::vector<Shown> fresh;
    for (const Shown& c : choices)
      if (!r.pressed.count(c.name + c.text)) fresh.push_back(c);
    if (!fresh.empty()) choices = fresh;
  }

  static bool isFrame(const Shown& w) {
    return w.kind == "window" && w.extra == "QMainWindow" &&
           (w.window == kFrameTitle || w.window.startsWith(QString(kFrameTitle) + " - ["));
  }

  // The X window of a window of the picture: the one at its place.
  QString idOf(const Shown& w) {
    for (const auto& top : desktop.topWindows())
      if (top.rect.topLeft() == QPoint(w.x, w.y) && top.rect.width() == w.w && top.rect.height() == w.h) return top.id;
    const auto named = desktop.windowsNamed(w.window);
    return named.empty() ? QString() : named.front();
  }

  // Closes one open dialog of the player (only a box when `boxesOnly`), as
  // a learner would: Escape, a close request, or at last its last button.
  // False when none is open.
  bool closeOneDialog(Run& r, const std::vector<Shown>& shown, bool boxesOnly) {
    for (const Shown& w : shown) {
      if (w.kind != "window" || isFrame(w) || w.window == "Log in") continue;
      const bool box = w.extra == "QMessageBox";
      if (boxesOnly ? !box : !box && !w.extra.contains("Dialog") && !w.extra.contains("Dlg")) continue;
      const QString id = idOf(w);
      if (id.isEmpty()) continue;
      desktop.raise(id);
      const int how = pick(r, 3);
      note(r, "tour: close \"" + w.window.toStdString() + "\" (" + w.extra.toStdString() + ") by " +
                  (how == 0 ? "Escape" : how == 1 ? "a close request" : "its last button"));
      if (how == 0) {
        desktop.focusWindow(id);
        desktop.key("Escape");
      } else if (how == 1) {
        desktop.closeRequest(id);
      } else {
        std::optional<Shown> last;
        for (const Shown& b : shown)
          if (b.kind == "button" && b.window == w.window && b.state != "d" && !b.text.isEmpty() &&
              QRect(w.x, w.y, w.w, w.h).contains(b.centre()))
            last = b;
        if (last) clickOn(*last);
      }
      e2e::pump(200);
      return true;
    }
    return false;
  }

  // Answers the log-in dialog: a user, mostly the right password, then OK
  // (now and then New user or Delete user in its place).
  void answerLogIn(Run& r, const std::vector<Shown>& shown) {
    std::vector<Shown> users, fields;
    for (const Shown& s : shown) {
      if (s.window != "Log in") continue;
      if (s.kind == "list entry") users.push_back(s);
      if (s.kind == "edit") fields.push_back(s);
    }
    std::sort(fields.begin(), fields.end(), [](const Shown& a, const Shown& b) { return a.y < b.y; });
    if (const auto dialog = PlayerScreen::find(shown, "window", "Log in")) desktop.raise(idOf(*dialog));
    if (!users.empty()) {
      const Shown& user = pickFrom(r, users);
      clickOn(user);
      if (!fields.empty()) {
        const bool right = pick(r, 4) != 0;
        const std::string password = user.text == "Lena" ? (right ? "pw1" : "pw2") : (right ? "" : "x");
        // Whatever random keys left in the field goes first.
        clickOn(fields.front());
        desktop.key("ctrl+a BackSpace");
        if (!password.empty()) desktop.type(QString::fromStdString(password));
        note(r, "tour log-in: " + user.text.toStdString() + " with " + (right ? "the right" : "a wrong") +
                    " password");
      }
    }
    static const std::vector<QString> buttons = {"OK", "OK", "OK", "&New user", "&Delete user", "Cancel"};
    const QString button = pickFrom(r, buttons);
    if (const auto b = PlayerScreen::find(shown, "button", "Log in", {}, button)) {
      note(r, "tour log-in: " + button.toStdString());
      clickOn(*b);
    }
  }

  // After the player ended: a clean end leaves the learner's files sound
  // and no temporary file behind; any other end is the run's failure.
  void sessionEnded(Run& r) {
    const int code = r.player->exitCode(0);
    note(r, "session " + std::to_string(r.sessions) + " ended with " + std::to_string(code));
    if (code != 0) {
      r.failure = "the player ended with " + std::to_string(code) + " (a crash or a failure)";
      return;
    }
    ++r.cleanExits;
    waitForBrowsersToEnd(r);
    if (!r.failure.empty()) return;
    std::vector<std::string> left = e2e::leftoverTemporaries({data, tvtest::sandbox().configRoot});
    for (const QString& name : tmpEntries())
      if (!r.tmpBefore.count(name)) left.push_back((tvtest::sandbox().tmp / name.toStdString()).string());
    // Nor do the programs' sockets outlive them (a class's lock file stays
    // by design: the next start takes the lock on it again, and removing it
    // would race with a start under way).
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(pulse / "s", ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (!it->is_directory() && it->path().extension() != ".lock") left.push_back(it->path().string());
    if (!left.empty()) r.failure = "temporary files left after a clean exit: " + left.front();
    r.player.reset();
  }

  void checkFiles(Run& r) {
    const auto faults = e2e::learnerFileFaults(data, tvtest::sandbox().configRoot);
    if (!faults.empty()) r.failure = "a learner file is unsound: " + faults.front();
  }

  // Replays a kept seed. The player's timing decides a little of what each
  // action finds open, so a replay may part from the run that found the
  // fault: whether it made the same move again is told, not required.
  void replay(const KeptSeed& k) {
    const std::string failure = soak(k.seed, 300, k.actions, k.paste);
    const std::string record = tvtest::readFile(records / (recordName(k.seed) + ".log"));
    std::cout << "the replay " << (record.find(k.move) != std::string::npos ? "made" : "did not make")
              << " the move \"" << k.move << "\" again\n";
    EXPECT_TRUE(failure.empty()) << failure;
  }

  // Drives the player with seed `seed` for `seconds` or `maxActions`,
  // whichever comes first; answers the run's failure, empty when none.
  std::string soak(unsigned seed, int seconds, long maxActions = -1, bool paste = kPasteInRandomKeys) {
    Run r;
    r.seed = seed;
    r.paste = paste;
    r.rng.seed(seed);
    const fs::path recordFile = records / (recordName(seed) + ".log");
    r.record.open(recordFile, std::ios::trunc);
    QElapsedTimer t;
    t.start();
    while (r.failure.empty() && t.elapsed() < seconds * 1000LL && (maxActions < 0 || r.actions < maxActions)) {
      if (!r.player) {
        startSession(r);
        continue;
      }
      ++r.actions;
      if (r.actions % kTourEvery == 0)
        tourStep(r);
      else
        randomAction(r);
      if (!r.failure.empty()) break;
      e2e::pump(100);
      lookAtBrowsers(r);
      if (!r.failure.empty()) break;
      if (r.player->finished(0)) {
        sessionEnded(r);
        if (r.failure.empty()) checkFiles(r);
        continue;
      }
      picture(r);
      // The files are read while the player runs too, every few actions.
      if (r.failure.empty() && r.actions % 10 == 0) checkFiles(r);
    }
    if (r.failure.empty() && r.player) {
      // The end of the run: the player is asked to end as a session's end
      // does.
      note(r, "end of run: terminate");
      r.player->terminate();
      if (!r.player->finished(60000)) {
        r.failure = "the player did not end within a minute of being asked to";
      } else {
        sessionEnded(r);
        if (r.failure.empty()) checkFiles(r);
      }
    }
    std::ostringstream summary;
    summary << "seed " << seed << ": " << r.actions << " actions, " << r.sessions << " sessions, " << r.cleanExits
            << " clean exits; windows:";
    for (const auto& [name, n] : r.share) summary << " \"" << name.toStdString() << "\" " << n;
    note(r, summary.str());
    std::cout << summary.str() << "\n";
    if (!r.failure.empty()) {
      note(r, "FAILED: " + r.failure);
      // The last actions before the failure, to read without the record.
      std::ifstream in(recordFile);
      std::vector<std::string> all;
      for (std::string l; std::getline(in, l);) all.push_back(l);
      std::ostringstream tail;
      for (std::size_t i = all.size() > 25 ? all.size() - 25 : 0; i < all.size(); ++i) tail << all[i] << "\n";
      return "seed " + std::to_string(seed) + " after " + std::to_string(r.actions) + " actions: " + r.failure +
             "\n(replay: TALVANE_SOAK_SEED=" + std::to_string(seed) + " TALVANE_SOAK_ACTIONS=" +
             std::to_string(r.actions) + "; record " + recordFile.string() + ")\n" + tail.str();
    }
    return {};
  }
};

// A seed given from outside replays that seed in each case.
unsigned seedOr(unsigned fixed) {
  const std::string s = env("TALVANE_SOAK_SEED");
  return s.empty() ? fixed : static_cast<unsigned>(std::stoul(s));
}
long actionsOr(long fixed) {
  const std::string s = env("TALVANE_SOAK_ACTIONS");
  return s.empty() ? fixed : std::stol(s);
}

// The suite's short runs: two fixed seeds of about a minute each.
TEST_F(RandomInput, FixedSeedA) {
  const std::string failure = soak(seedOr(1101), 55, actionsOr(-1));
  EXPECT_TRUE(failure.empty()) << failure;
}

TEST_F(RandomInput, FixedSeedB) {
  const std::string failure = soak(seedOr(2202), 55, actionsOr(-1));
  EXPECT_TRUE(failure.empty()) << failure;
}

// Seeds that found a fault, kept: each replays its run up to the action
// that showed the fault (and a little beyond), and first checks that the
// replay still makes the move that showed it.
// Ctrl+V in the book window while nothing on the display owns the
// clipboard (nothing was copied since it started) ended the player.
TEST_F(RandomInput, Seed1101PasteWithNoClipboardOwner) {
  replay({1101, 76, true, "#73 key ctrl+v on \"Talvane Player - [Ein Morgen in Berlin]\""});
}

// The long run of the sanitizer step: TALVANE_SOAK_SECONDS seconds shared
// by seeds of its own.
TEST_F(RandomInput, LongRun) {
  const std::string seconds = env("TALVANE_SOAK_SECONDS");
  if (seconds.empty()) GTEST_SKIP() << "TALVANE_SOAK_SECONDS is not set";
  const int total = std::stoi(seconds);
  const unsigned first = seedOr(7301);
  const std::vector<unsigned> seeds = {first, first + 1, first + 2};
  for (unsigned seed : seeds) {
    const std::string failure = soak(seed, total / static_cast<int>(seeds.size()), actionsOr(-1));
    EXPECT_TRUE(failure.empty()) << failure;
    if (!failure.empty()) break;
  }
}

}  // namespace
