// The keyboard on the real player under a private X server with no window
// manager, driven by real keys alone:
// - after each dialog, text window, box, help window and the grammar
//   browser closes, the very next key reaches the window that was active
//   before it; nothing gives the focus back here but the programs;
// - a walk through every menu entry, every window an entry opens, every
//   control of it reached by Tab, and the focus back in the book window
//   after each, without a mouse event.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRect>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/child_process.h"
#include "platform/testing/desktop.h"
#include "platform/testing/test_env.h"
#include "platform/ui/test_mode.h"
#include "player/env/environment.h"
#include "player/shell/login_dlg.h"
#include "tools/demo/tests/e2e/demo_world.h"
#include "tools/demo/tests/e2e/player_screen.h"

namespace {

namespace fs = std::filesystem;
using e2e::PlayerScreen;
using e2e::pump;
using e2e::Shown;

constexpr const char* kMainTitle = "Talvane Player - [Ein Morgen in Berlin]";
constexpr const char* kFrameTitle = "Talvane Player";
constexpr const char* kCatalogue = "Catalogue";
constexpr int kPlayWaitSetting = 16;

bool menuOpen(const std::vector<Shown>& shown, const QString& entry) {
  return PlayerScreen::find(shown, "menu entry", {}, {}, entry).has_value();
}

// A dialog over the book window that shows a text: an introduction, a
// comment, a dictionary entry.
bool textDialogShown(const std::vector<Shown>& shown) {
  for (const Shown& w : shown)
    if (w.kind == "window" && w.extra == "QDialog" && w.window != kMainTitle) return true;
  return false;
}

class Keyboard : public e2e::DemoWorldTest {
 protected:
  std::set<QString> walked_;
  // Screenshots to look at, in the build folder, a folder per test.
  fs::path shots = fs::path(TV_BUILD_DIR) / "e2e-shots-keyboard" /
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();

  void SetUp() override {
    // The real boxes, help windows and text dialogs.
    startWorld("boxes help", true, {"Xvfb", "xdotool", "import"});
    if (stopped()) return;
    fs::remove_all(shots);
    fs::create_directories(shots);
    {
      // Install is offered (administrator enabling 0).
      std::ofstream dpl(tvtest::sandbox().configRoot / "machine" / "Qlonwin.dpl", std::ios::app);
      dpl << "[Settings]\nEnablings=111110\n";
    }
    orv::COrv_Environment().SetSettingValue(kPlayWaitSetting, 0);
  }

  std::vector<Shown> probeUntil(const std::function<bool(const std::vector<Shown>&)>& ready, int timeoutMs = 15000) {
    return DemoWorldTest::probeUntil(ready, timeoutMs);
  }
  void shot(const std::string& name) { EXPECT_TRUE(desktop.screenshot(shots / (name + ".png"))) << name; }

  // The one visible named window that was not there before (a window
  // manager's frames around it have no name).
  QString newWindow(const std::vector<QString>& before) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
      std::vector<QString> fresh;
      for (const QString& id : desktop.visibleWindows())
        if (std::find(before.begin(), before.end(), id) == before.end() && !desktop.windowName(id).isEmpty())
          fresh.push_back(id);
      if (fresh.size() == 1) return fresh.front();
      pump(100);
    }
    return {};
  }
  bool waitGone(const QString& id) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
      const auto now = desktop.visibleWindows();
      if (std::find(now.begin(), now.end(), id) == now.end()) return true;
      pump(100);
    }
    return false;
  }

  // Alt+F, the next key: true when it opened the File menu, which is then
  // closed again by Escape (the menu, then the bar).
  bool altFOpensFile() {
    desktop.key("alt+f");
    const bool opened = menuOpen(probeUntil([](const auto& s) { return menuOpen(s, "&Open..."); }, 5000), "&Open...");
    if (opened) {
      desktop.key("Escape Escape");
      probeUntil([](const auto& s) { return !menuOpen(s, "&Open..."); }, 5000);
    }
    return opened;
  }

  // The entry the arrows have reached in the innermost open menu.
  static std::optional<Shown> activeEntry(const std::vector<Shown>& shown) {
    std::optional<Shown> at;
    for (const Shown& e : shown)
      if (e.kind == "menu entry" && e.name == "active" && (!at || e.x > at->x)) at = e;
    return at;
  }
  // The entries of the innermost open menu, top to bottom (a menu is in
  // the picture once as a window and again inside its owner).
  static std::vector<Shown> innermostEntries(const std::vector<Shown>& shown) {
    int right = -1;
    for (const Shown& e : shown)
      if (e.kind == "menu entry") right = std::max(right, e.x);
    std::vector<Shown> out;
    for (const Shown& e : shown)
      if (e.kind == "menu entry" && e.x == right &&
          std::none_of(out.begin(), out.end(), [&](const Shown& o) { return o.y == e.y; }))
        out.push_back(e);
    std::sort(out.begin(), out.end(), [](const Shown& a, const Shown& b) { return a.y < b.y; });
    return out;
  }

  // In the open (innermost) menu, walks down to an entry with the arrows;
  // false when the entry is greyed now (the arrows pass it).
  bool arrowTo(const QString& entry) {
    for (int i = 0; i < 16; ++i) {
      const auto shown = probeUntil([](const auto& s) { return activeEntry(s).has_value(); }, 5000);
      const auto at = activeEntry(shown);
      EXPECT_TRUE(at) << "no entry reached on the way to " << entry.toStdString();
      if (!at) return false;
      if (at->text == entry) return true;
      for (const Shown& e : innermostEntries(shown))
        if (e.text == entry && e.state == "d") return false;
      desktop.key("Down");
    }
    ADD_FAILURE() << entry.toStdString() << " is never reached by the arrows";
    return false;
  }

  // Opens a menu by its key and walks down to an entry with the arrows.
  bool walkTo(const QString& menuKey, const QString& entry) {
    desktop.key(menuKey);
    return arrowTo(entry);
  }

  // Where the keys go: the active window and its control with the focus;
  // none when the program has no active window.
  std::optional<Shown> focusNow() {
    return PlayerScreen::find(probeUntil([](const auto& s) { return PlayerScreen::find(s, "focus", {}).has_value(); },
                                         3000),
                              "focus", {});
  }
  static QString where(const Shown& f) {
    return f.window + " / " + f.extra + " " + f.name + QString(" at %1,%2 %3x%4").arg(f.x).arg(f.y).arg(f.w).arg(f.h);
  }

  // Closes the window that has the focus by its keys: Escape, or No for a
  // question that ignores Escape.
  void closeByKeys(const QString& id) {
    desktop.key("Escape");
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500) {
      const auto now = desktop.visibleWindows();
      if (std::find(now.begin(), now.end(), id) == now.end()) return;
      pump(100);
    }
    desktop.key("n");
  }

  // The control at the focus's place in a picture (a check box's line
  // tells whether it is ticked).
  static std::optional<Shown> controlAt(const std::vector<Shown>& shown, const Shown& focus, const std::string& kind) {
    for (const Shown& s : shown)
      if (s.kind == kind && s.x == focus.x && s.y == focus.y && s.w == focus.w && s.h == focus.h) return s;
    return std::nullopt;
  }

  // Tabs through every control of the window that has the focus until the
  // first one comes round again, using each on the way as its kind allows
  // without changing what the window keeps (a box ticked and unticked, a
  // field typed in and erased, a list moved down and back); buttons are
  // reached, not pressed. Answers the controls in Tab order.
  // A window with a tree of pages in front (the preferences) is walked
  // page by page: the arrows move the tree to the next page, and Tab goes
  // round that page. Answers the controls in Tab order, page after page.
  std::vector<QString> tabThrough(const QString& title) {
    std::vector<QString> order;
    const auto first = focusNow();
    EXPECT_TRUE(first) << title.toStdString() << " has no focus";
    // Each kind of window is walked once.
    if (!first || !walked_.insert(title).second) return order;
    order = tabCycle(title);
    if (first->extra != "QTreeWidget") return order;
    int pages = 0;
    for (const Shown& s : screen.probe(player->pid()))
      if (s.kind == "list entry" && s.window == title && s.x >= first->x && s.x < first->x + first->w) ++pages;
    EXPECT_GT(pages, 1) << "the tree of " << title.toStdString() << " shows no pages";
    for (int page = 1; page < pages; ++page) {
      desktop.key("Down");
      const auto more = tabCycle(title);
      order.insert(order.end(), more.begin(), more.end());
    }
    return order;
  }

  // Tab round the window from the control with the focus back to it.
  std::vector<QString> tabCycle(const QString& title) {
    std::vector<QString> order;
    const auto first = focusNow();
    EXPECT_TRUE(first) << title.toStdString() << " has no focus";
    if (!first) return order;
    EXPECT_EQ(first->window.toStdString(), title.toStdString()) << "the focus is not in its window";
    std::optional<Shown> at = first;
    for (int i = 0; i < 120; ++i) {
      // A page's links are reached by Tab inside its text, one after the
      // other: the text counts once.
      if (!order.empty() && order.back() == where(*at)) {
        desktop.key("Tab");
        at = focusNow();
        if (!at || where(*at) == where(*first)) break;
        continue;
      }
      order.push_back(where(*at));
      const QString kind = at->extra;
      if (kind == "QCheckBox") {
        const auto before = controlAt(screen.probe(player->pid()), *at, "button");
        desktop.key("space");
        const auto after = controlAt(screen.probe(player->pid()), *at, "button");
        EXPECT_TRUE(before && after && before->state.contains('c') != after->state.contains('c'))
            << "Space does not tick " << where(*at).toStdString();
        desktop.key("space");
      } else if (kind == "QLineEdit") {
        desktop.key("x");
        const auto edit = controlAt(screen.probe(player->pid()), *at, "edit");
        EXPECT_TRUE(edit && edit->text.contains('x')) << "no typing in " << where(*at).toStdString();
        desktop.key("BackSpace");
      } else if (kind != "QPushButton" && kind != "QToolButton" && !kind.contains("Button") && kind != "QTextEdit" &&
                 kind != "QTextBrowser" && kind != "QTreeWidget") {
        desktop.key("Down Up");
      }
      desktop.key("Tab");
      at = focusNow();
      EXPECT_TRUE(at) << "Tab lost the focus in " << title.toStdString();
      if (!at) break;
      EXPECT_EQ(at->window.toStdString(), title.toStdString()) << "Tab left the window";
      if (where(*at) == where(*first)) break;
    }
    EXPECT_TRUE(at && where(*at) == where(*first)) << "Tab never came round in " << title.toStdString();
    std::cout << title.toStdString() << ": " << order.size() << " controls by Tab\n";
    for (const QString& c : order) std::cout << "  " << c.toStdString() << "\n";
    return order;
  }
};

// The same with a window manager (openbox), which gives the focus back by
// itself, and without one, where only the programs do.
class KeyboardFocus : public Keyboard, public ::testing::WithParamInterface<bool> {};

TEST_P(KeyboardFocus, AfterEveryWindowClosesTheNextKeyReachesTheBookWindow) {
  if (GetParam()) {
    std::string why;
    if (!e2e::installed("openbox")) GTEST_SKIP() << "openbox is not installed";
    ASSERT_TRUE(desktop.startWindowManager(&why)) << why;
  }
  player = std::make_unique<tvtest::ChildProcess>(TV_ORVEX, QStringList{"-tv", "DEMO"}, QProcess::ForwardedChannels,
                                                  env);
  ASSERT_TRUE(screen.waitFor("opened DEMO 1/12", 30000));
  ASSERT_TRUE(desktop.waitForWindow(kMainTitle));
  if (GetParam()) {
    // The window manager's frame, caption included, stands where the
    // player places its window: centred on the 1280 x 800 screen, not
    // pushed up by the height of the caption.
    const auto frameAtCentre = [&] {
      for (const auto& top : desktop.topWindows())
        if (top.rect.topLeft() == QPoint(240, 100) && top.rect.width() >= 800 && top.rect.height() >= 600)
          return true;
      return false;
    };
    QElapsedTimer placed;
    placed.start();
    while (!frameAtCentre() && placed.elapsed() < 5000) pump(100);
    EXPECT_TRUE(frameAtCentre()) << "no window frame at (240, 100)";
  }

  // The book opens with its introduction, closed by Escape.
  ASSERT_TRUE(textDialogShown(probeUntil(textDialogShown))) << "no introduction";
  shot("introduction");
  desktop.key("Escape");
  probeUntil([](const auto& s) { return !textDialogShown(s); });
  EXPECT_TRUE(altFOpensFile()) << "after the introduction";

  struct Step {
    const char* name;
    std::function<void()> open;
    const char* closeKeys;  // empty: closed by a close request
    std::function<void()> use = {};  // what is done in the window before it closes
  };
  const Step steps[] = {
      // The hidden words typed into the scratch pad: the Echomark is
      // complete and its comment is shown.
      {"comment", [&] { desktop.type("wohnt in "); }, "Escape"},
      // Dictionary mode, and a click on "wohnt".
      {"dictionary",
       [&] {
         const auto shown = screen.probe(player->pid());
         const auto button = PlayerScreen::find(shown, "button", kMainTitle, "Dictionary mode");
         ASSERT_TRUE(button);
         clickOn(*button);
         const auto pane = probeUntil([](const auto& s) {
           for (const Shown& t : s)
             if (t.kind == "text" && t.text == "Anna wohnt in Berlin.") return true;
           return false;
         });
         for (const Shown& t : pane)
           if (t.kind == "text" && t.text == "Anna wohnt in Berlin." && t.places.size() > 7)
             desktop.click(t.places[7].x(), t.places[7].y());
       },
       "Escape"},
      {"about", [&] { desktop.key("alt+h a"); }, "Escape"},
      {"preferences",
       [&] {
         walkTo("alt+f", "Preferences...");
         desktop.key("Return");
       },
       "Escape"},
      {"catalogue", [&] { desktop.key("alt+f o"); }, "Escape"},
      {"install", [&] { desktop.key("alt+f i"); }, "Escape"},
      // Help (F1) opens over the book window; a search for a word no page
      // holds says so; Escape closes it from the search field.
      {"help", [&] { desktop.key("F1"); }, "Escape",
       [&] {
         auto shown = probeUntil([](const auto& s) { return PlayerScreen::find(s, "button", {}, {}, "Search").has_value(); });
         const auto search = PlayerScreen::find(shown, "button", {}, {}, "Search");
         ASSERT_TRUE(search);
         const auto help = PlayerScreen::find(shown, "window", search->window);
         const auto book = PlayerScreen::find(shown, "window", kMainTitle);
         ASSERT_TRUE(help && book);
         const QRect helpRect(help->x, help->y, help->w, help->h), bookRect(book->x, book->y, book->w, book->h);
         EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(helpRect)) << "the help window reaches off the screen";
         EXPECT_TRUE(bookRect.contains(helpRect.center())) << "the help window is not over the book window";
         desktop.key("Tab Tab");
         desktop.type("zebra");
         desktop.key("Return");
         shown = probeUntil([](const auto& s) {
           for (const Shown& t : s)
             if (t.kind == "text" && t.text.contains("No topics found.")) return true;
           return false;
         });
         bool said = false;
         for (const Shown& t : shown) said = said || (t.kind == "text" && t.text.contains("No topics found."));
         EXPECT_TRUE(said) << "a search without hits does not say so";
         shot("help-no-hits");
       }},
      // The grammar browser's index page (Ctrl+F2), closed as a window
      // manager's close button would.
      {"grammar browser", [&] { desktop.key("ctrl+F2"); }, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::vector<QString> before = desktop.visibleWindows();
    step.open();
    const QString window = newWindow(before);
    ASSERT_FALSE(window.isEmpty()) << step.name << " showed no window";
    pump(500);
    shot(step.name);
    if (step.use) step.use();
    if (*step.closeKeys != '\0')
      desktop.key(step.closeKeys);
    else
      EXPECT_TRUE(desktop.closeRequest(window));
    ASSERT_TRUE(waitGone(window)) << step.name << " did not close";
    EXPECT_TRUE(altFOpensFile()) << "after the " << step.name;
  }

  // A box over the catalogue (the question before a book is removed,
  // answered No by its key): the next key reaches the catalogue again, and
  // the one after it the book window.
  {
    desktop.key("alt+f o");
    ASSERT_TRUE(desktop.waitForWindow(kCatalogue));
    const auto shown = probeUntil([](const auto& s) {
      return PlayerScreen::find(s, "button", kCatalogue, "Remove selected Talvane").has_value();
    });
    const auto remove = PlayerScreen::find(shown, "button", kCatalogue, "Remove selected Talvane");
    ASSERT_TRUE(remove);
    const std::vector<QString> before = desktop.visibleWindows();
    clickOn(*remove);
    const QString box = newWindow(before);
    ASSERT_FALSE(box.isEmpty()) << "no question";
    pump(500);
    shot("message-box");
    desktop.key("n");
    ASSERT_TRUE(waitGone(box));
    desktop.key("Escape");
    QElapsedTimer t;
    t.start();
    while (!desktop.windowsNamed(kCatalogue).empty() && t.elapsed() < 5000) pump(100);
    EXPECT_TRUE(desktop.windowsNamed(kCatalogue).empty()) << "Escape after the box did not reach the catalogue";
    EXPECT_TRUE(altFOpensFile()) << "after the box and the catalogue";
  }

  shot("end");
  desktop.key("alt+f x");
  EXPECT_EQ(player->exitCode(60000), 0);
}

// Started without a book, the player asks for the log-in first; once that
// dialog is cancelled (by its key and by its button) the keys reach the
// empty book window: its menus and help. Also when another program (a
// closing one handing the focus back, a test tool) put the focus on the
// book window while the log-in was up: the log-in takes its keys back.
TEST_P(KeyboardFocus, AfterTheLogInIsCancelledWithoutABookTheKeysReachTheBookWindow) {
  if (GetParam()) {
    std::string why;
    if (!e2e::installed("openbox")) GTEST_SKIP() << "openbox is not installed";
    ASSERT_TRUE(desktop.startWindowManager(&why)) << why;
  }
  orv::COrv_Environment().SetEnabled(orv::shell::kEnableLoginDialog, true);
  // The log-in dialog stays until it is answered.
  env.insert("TALVANE_TEST_LOGIN_RELEASE", QString::fromStdString((base / "never").string()));

  struct Case {
    const char* name;
    bool byButton;  // Cancel clicked, else Escape
    bool focusToBook;  // another program put the focus on the book window meanwhile
  };
  for (const Case c : {Case{"escape", false, false}, Case{"cancel button", true, false},
                       Case{"cancel button after a focus from outside", true, true},
                       Case{"escape after a focus from outside", false, true}}) {
    SCOPED_TRACE(c.name);
    // Each start's events alone.
    fs::remove(log);
    player = std::make_unique<tvtest::ChildProcess>(TV_ORVEX, QStringList{}, QProcess::ForwardedChannels, env);
    ASSERT_TRUE(desktop.waitForWindow("Log in"));
    auto shown = probeUntil([](const auto& s) { return PlayerScreen::find(s, "button", "Log in", {}, "Cancel").has_value(); });
    const auto cancel = PlayerScreen::find(shown, "button", "Log in", {}, "Cancel");
    ASSERT_TRUE(cancel);
    shot(std::string(c.name) + "-log-in");
    if (c.focusToBook) {
      const auto frames = desktop.windowsNamed(kFrameTitle);
      ASSERT_EQ(frames.size(), 1u);
      desktop.focusWindow(frames.front());
      pump(300);
    }
    if (c.byButton)
      clickOn(*cancel);
    else
      desktop.key("Escape");
    if (!screen.waitFor("ready", 20000)) {
      ADD_FAILURE() << "the log-in did not close";
      player.reset();
      continue;
    }
    pump(500);
    shot(std::string(c.name) + "-cancelled");
    const bool opened = altFOpensFile();
    EXPECT_TRUE(opened) << "Alt+F after the log-in was cancelled";
    if (!opened) {
      player.reset();
      continue;
    }
    const std::vector<QString> before = desktop.visibleWindows();
    desktop.key("F1");
    const QString help = newWindow(before);
    EXPECT_FALSE(help.isEmpty()) << "F1 showed no help";
    if (!help.isEmpty()) {
      desktop.key("Escape");
      EXPECT_TRUE(waitGone(help));
    }
    desktop.key("alt+f x");
    EXPECT_EQ(player->exitCode(60000), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, KeyboardFocus, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithAWindowManager" : "WithoutAWindowManager";
                         });

// Every menu entry chosen by the arrows and Return; every window an entry
// opens walked by Tab and closed by its keys; the focus back on the same
// control of the book window after each. Only keys: no pointer moves, no
// clicks.
TEST_F(Keyboard, AWalkThroughEveryMenuAndWindowByKeysAlone) {
  player = std::make_unique<tvtest::ChildProcess>(TV_ORVEX, QStringList{"-tv", "DEMO"}, QProcess::ForwardedChannels,
                                                  env);
  ASSERT_TRUE(screen.waitFor("opened DEMO 1/12", 30000));
  ASSERT_TRUE(desktop.waitForWindow(kMainTitle));
  ASSERT_TRUE(textDialogShown(probeUntil(textDialogShown))) << "no introduction";
  {
    const auto intro = focusNow();
    ASSERT_TRUE(intro);
    tabThrough(intro->window);
  }
  desktop.key("Escape");
  probeUntil([](const auto& s) { return !textDialogShown(s); });
  const auto home = focusNow();
  ASSERT_TRUE(home) << "the book window has no focus";
  ASSERT_EQ(home->window.toStdString(), kMainTitle);

  // Controls that Tab must reach, by window (bitmap buttons by their tooltips).
  const std::map<QString, std::vector<QString>> mustReach = {
      {"Catalogue", {"Open selected Talvane", "Remove selected Talvane"}},
      {"Preferences", {"QTreeWidget", "Apply changes and close window", "Apply changes", "QPushButton"}},
      {"Talvane Player Help", {"QLineEdit", "QTextBrowser"}},
  };
  int chosen = 0, windows = 0;
  std::vector<QString> passed;  // greyed when their turn came
  // The book window's title; the frame's own once the book is closed.
  std::string frameTitle = kMainTitle;
  // Chooses an entry of the menu that `menuKey` opens (or an entry of its
  // submenu, entered by Right), then deals with what it did.
  const auto choose = [&](const QString& menuKey, const QString& entry, const QString& subEntry) {
    const auto before = focusNow();
    const std::vector<QString> windowsBefore = desktop.visibleWindows();
    QStringList titlesBefore;
    for (const Shown& w : screen.probe(player->pid()))
      if (w.kind == "window") titlesBefore << w.window;
    // An entry greyed by what was chosen before it is passed.
    bool reached = walkTo(menuKey, entry);
    if (reached && !subEntry.isEmpty()) {
      desktop.key("Right");
      reached = arrowTo(subEntry);
    }
    if (!reached) {
      desktop.key("Escape Escape Escape");
      passed.push_back(entry + (subEntry.isEmpty() ? QString() : " > " + subEntry));
      return;
    }
    desktop.key("Return");
    ++chosen;
    // Sounds and recordings stop at once: F10.
    if (menuKey == "alt+a") desktop.key("F10");
    // A window of its own (the player's picture, taken once the keys are
    // in, shows it): walked, closed, and the focus back where it was.
    pump(300);
    bool shows = false;
    for (const Shown& w : screen.probe(player->pid()))
      shows = shows || (w.kind == "window" && w.extra != "QMenu" && w.extra != "QTipLabel" &&
                        !titlesBefore.contains(w.window) && w.window.toStdString() != frameTitle);
    const QString opened = shows ? newWindow(windowsBefore) : QString();
    EXPECT_TRUE(!shows || !opened.isEmpty()) << entry.toStdString() << ": its window is not on the screen";
    if (!opened.isEmpty()) {
      ++windows;
      pump(300);
      const auto inside = focusNow();
      EXPECT_TRUE(inside) << entry.toStdString() << ": its window has no focus";
      if (inside) {
        shot(("walk-" + inside->window).toStdString());
        const std::vector<QString> order = tabThrough(inside->window);
        const auto must = mustReach.find(inside->window);
        if (!order.empty() && must != mustReach.end()) {
          for (const QString& control : must->second)
            EXPECT_TRUE(std::any_of(order.begin(), order.end(), [&](const QString& c) { return c.contains(control); }))
                << "Tab never reaches " << control.toStdString() << " in " << inside->window.toStdString();
          if (inside->window == "Preferences") {
            EXPECT_TRUE(order.front().contains("QTreeWidget")) << "the tree is not first: " << order.front().toStdString();
          }
        }
      }
      closeByKeys(opened);
      EXPECT_TRUE(waitGone(opened)) << entry.toStdString() << ": its window stays";
    }
      const auto after = focusNow();
    ASSERT_TRUE(after) << "after " << entry.toStdString() << " the keys reach no window";
    EXPECT_EQ(after->window.toStdString(), frameTitle) << "after " << entry.toStdString();
    if (!opened.isEmpty() && before) {
      EXPECT_EQ(where(*after).toStdString(), where(*before).toStdString())
          << "after " << entry.toStdString() << " the focus is elsewhere";
    }
  };

  // Each menu's entries as they stand when it opens; submenus entered by
  // Right. Greyed entries are counted and passed.
  const auto walkMenu = [&](const QString& menuKey, const std::vector<QString>& skip) {
    desktop.key(menuKey);
    const auto entries = innermostEntries(probeUntil([](const auto& s) { return activeEntry(s).has_value(); }, 5000));
    desktop.key("Escape Escape");
    EXPECT_FALSE(entries.empty()) << menuKey.toStdString() << " opened no menu";
    for (const Shown& e : entries) {
      if (std::find(skip.begin(), skip.end(), e.text) != skip.end()) continue;
      SCOPED_TRACE(e.text.toStdString());
      if (e.state == "d") {
        passed.push_back(e.text);
        continue;
      }
      // A submenu shows its own entries to the right.
      if (e.extra == "submenu") {
        if (!walkTo(menuKey, e.text)) {
          desktop.key("Escape Escape");
          passed.push_back(e.text);
          continue;
        }
        desktop.key("Right");
        const auto inner = innermostEntries(probeUntil([&](const auto& s) {
          const auto in = innermostEntries(s);
          return !in.empty() && in.front().x > e.x;
        }, 5000));
        desktop.key("Escape Escape Escape");
        pump(200);
        EXPECT_TRUE(!inner.empty() && inner.front().x > e.x) << "Right opened no submenu";
        for (const Shown& sub : inner) {
          if (sub.state == "d") {
            passed.push_back(e.text + " > " + sub.text);
            continue;
          }
          choose(menuKey, e.text, sub.text);
        }
        continue;
      }
      choose(menuKey, e.text, {});
    }
  };

  walkMenu("alt+t", {});
  walkMenu("alt+o", {});
  walkMenu("alt+o", {});  // again: every panel back
  walkMenu("alt+a", {});
  walkMenu("alt+h", {});
  walkMenu("alt+f", {"&Close", "E&xit"});
  // The book closes; the menu without a book, then Exit.
  frameTitle = kFrameTitle;
  choose("alt+f", "&Close", {});
  walkMenu("alt+h", {});
  walkMenu("alt+f", {"E&xit"});
  std::cout << chosen << " entries chosen, " << windows << " windows opened and closed; greyed when their turn came:";
  for (const QString& p : passed) std::cout << " [" << p.toStdString() << "]";
  std::cout << "\n";
  shot("walk-end");
  ASSERT_TRUE(walkTo("alt+f", "E&xit"));
  desktop.key("Return");
  EXPECT_EQ(player->exitCode(60000), 0);
}

// The catalogue's and the preferences' bitmap buttons by real keys: Tab
// reaches them, each shows its dotted focus frame on the screen, Space
// presses them; walking the preferences' tree with the book open passes
// the data-path groups without a box, their reason shown in place.
TEST_F(Keyboard, TheDialogsBitmapButtonsAreReachedAndPressedByKeys) {
  player = std::make_unique<tvtest::ChildProcess>(TV_ORVEX, QStringList{"-tv", "DEMO"}, QProcess::ForwardedChannels,
                                                  env);
  ASSERT_TRUE(screen.waitFor("opened DEMO 1/12", 30000));
  ASSERT_TRUE(desktop.waitForWindow(kMainTitle));
  ASSERT_TRUE(textDialogShown(probeUntil(textDialogShown))) << "no introduction";
  desktop.key("Escape");
  probeUntil([](const auto& s) { return !textDialogShown(s); });

  // The control with the focus is the one whose place it has.
  const auto focusOn = [](const std::vector<Shown>& shown, const QString& window, const QString& tooltip) {
    const auto button = PlayerScreen::find(shown, "button", window, tooltip);
    const auto focus = PlayerScreen::find(shown, "focus", window);
    return button && focus && focus->x == button->x && focus->y == button->y && focus->w == button->w;
  };
  // The pixels of the top edge of a button's focus frame (two pixels
  // inside it) that differ between two screenshots.
  const auto frameChanges = [&](const Shown& b, const std::string& with, const std::string& without) {
    int n = 0;
    for (int x = b.x + 2; x < b.x + b.w - 2; ++x)
      n += desktop.pixel(shots / (with + ".png"), x, b.y + 2) != desktop.pixel(shots / (without + ".png"), x, b.y + 2);
    return n;
  };

  desktop.key("alt+f o");
  ASSERT_TRUE(desktop.waitForWindow(kCatalogue));
  // The three filters, the titles, the description, then Open.
  desktop.key("Tab Tab Tab Tab Tab");
  auto shown = probeUntil([&](const auto& s) { return focusOn(s, kCatalogue, "Open selected Talvane"); }, 5000);
  ASSERT_TRUE(focusOn(shown, kCatalogue, "Open selected Talvane"));
  const Shown open = *PlayerScreen::find(shown, "button", kCatalogue, "Open selected Talvane");
  shot("catalogue-open-focused");
  desktop.key("Tab");
  ASSERT_TRUE(focusOn(probeUntil([&](const auto& s) { return focusOn(s, kCatalogue, "Remove selected Talvane"); }, 5000),
                      kCatalogue, "Remove selected Talvane"));
  pump(300);
  shot("catalogue-remove-focused");
  EXPECT_GE(frameChanges(open, "catalogue-open-focused", "catalogue-remove-focused"), (open.w - 4) / 2 - 1)
      << "the dotted frame on Open";
  desktop.key("shift+Tab");
  ASSERT_TRUE(focusOn(probeUntil([&](const auto& s) { return focusOn(s, kCatalogue, "Open selected Talvane"); }, 5000),
                      kCatalogue, "Open selected Talvane"));
  // Space opens the selected book again: the catalogue goes, and the
  // question about the last session comes (answered No), then its
  // introduction.
  desktop.key("space");
  QElapsedTimer t;
  t.start();
  while (!desktop.windowsNamed(kCatalogue).empty() && t.elapsed() < 10000) pump(100);
  EXPECT_TRUE(desktop.windowsNamed(kCatalogue).empty()) << "Space on Open did not open";
  ASSERT_TRUE(desktop.waitForWindow("Talvane Player: Question Window"));
  desktop.key("n");
  ASSERT_TRUE(textDialogShown(probeUntil(textDialogShown))) << "no introduction";
  desktop.key("Escape");
  probeUntil([](const auto& s) { return !textDialogShown(s); });

  ASSERT_TRUE(walkTo("alt+f", "Preferences..."));
  desktop.key("Return");
  ASSERT_TRUE(desktop.waitForWindow("Preferences"));
  shown = probeUntil([](const auto& s) {
    const auto focus = PlayerScreen::find(s, "focus", "Preferences");
    return focus && focus->extra == "QTreeWidget";
  }, 5000);
  ASSERT_TRUE(PlayerScreen::find(shown, "focus", "Preferences")) << "the keys start in the tree";
  const size_t windows = desktop.visibleWindows().size();
  // Down to "Current Data path" and "Alternative Talvane paths": their
  // reason where their controls would be, and no box.
  desktop.key("Down Down Down Down Down Down Down Down Down Down Down");
  const auto refused = [](const std::vector<Shown>& s) {
    for (const Shown& w : s)
      if (w.kind == "label" && w.window == "Preferences" && w.text.startsWith("This settings group cannot be modified"))
        return true;
    return false;
  };
  EXPECT_TRUE(refused(probeUntil(refused, 5000)));
  desktop.key("Down");
  pump(500);
  EXPECT_TRUE(refused(screen.probe(player->pid())));
  EXPECT_EQ(desktop.visibleWindows().size(), windows) << "a box came up";
  desktop.key("Up");
  // Tab: the locked page has no control; OK comes next, and Space presses it.
  desktop.key("Tab");
  shown = probeUntil([&](const auto& s) { return focusOn(s, "Preferences", "Apply changes and close window"); }, 5000);
  ASSERT_TRUE(focusOn(shown, "Preferences", "Apply changes and close window"));
  pump(300);
  shot("preferences-ok-focused");
  desktop.key("space");
  t.restart();
  while (!desktop.windowsNamed("Preferences").empty() && t.elapsed() < 10000) pump(100);
  EXPECT_TRUE(desktop.windowsNamed("Preferences").empty()) << "Space on OK did not close";
  EXPECT_TRUE(altFOpensFile()) << "after the preferences";

  desktop.key("alt+f x");
  EXPECT_EQ(player->exitCode(60000), 0);
}

}  // namespace
