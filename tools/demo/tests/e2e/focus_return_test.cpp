// The keyboard after a window closes, on the real player under a private X
// server with no window manager: each dialog, text window, box and the
// grammar browser is opened, closed by a key (the browser by the close
// request a window manager's close button sends), and the very next key
// must reach the window that was active before it. Nothing gives the
// focus back here but the programs themselves.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRect>

#include <algorithm>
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
#include "tools/demo/tests/e2e/player_screen.h"

namespace {

namespace fs = std::filesystem;
using e2e::PlayerScreen;
using e2e::pump;
using e2e::Shown;

constexpr const char* kMainTitle = "Talvane Player - [Ein Morgen in Berlin]";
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

class FocusReturn : public ::testing::Test {
 protected:
  fs::path base = tvtest::sandbox().base;
  fs::path log = base / "events.log";
  PlayerScreen screen{log};
  e2e::Desktop desktop;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  std::unique_ptr<tvtest::ChildProcess> player;
  fs::path shots = fs::path(TV_BUILD_DIR) / "e2e-shots-focus";

  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"})
      if (!e2e::installed(tool)) GTEST_SKIP() << tool << " is not installed";
    std::string why;
    ASSERT_TRUE(desktop.start(&why)) << why;
    fs::remove_all(shots);
    fs::create_directories(shots);
    env.insert("DISPLAY", desktop.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("TALVANE_TEST_MODE", "silent");
    env.insert("TALVANE_TEST_LOG", QString::fromStdString(log.string()));
    // The real boxes, help windows and text dialogs.
    env.insert(plat::ui::kTestShownVariable, "boxes help");
    env.insert("TALVANE_TEST_SHOW_DIALOGS", "1");
    tvtest::relaxSanitizersForX11(env);
    ASSERT_EQ(e2e::runOffscreen(TV_ORVEX, env, {"-instal"}), 0);
    ASSERT_EQ(e2e::runOffscreen(TV_ORVEX, env, {"-load", TV_DEMO_PACKET, "-nostart"}), 0);
    {
      // Install is offered (administrator enabling 0).
      std::ofstream dpl(tvtest::sandbox().configRoot / "machine" / "Qlonwin.dpl", std::ios::app);
      dpl << "[Settings]\nEnablings=111110\n";
    }
    orv::COrv_Environment().SetSettingValue(kPlayWaitSetting, 0);
  }

  std::vector<Shown> probeUntil(const std::function<bool(const std::vector<Shown>&)>& ready, int timeoutMs = 15000) {
    return screen.probeUntil(player->pid(), ready, timeoutMs);
  }
  void clickOn(const Shown& s) { desktop.click(s.centre().x(), s.centre().y()); }
  void shot(const std::string& name) { EXPECT_TRUE(desktop.screenshot(shots / (name + ".png"))) << name; }

  // The one visible window that was not there before.
  QString newWindow(const std::vector<QString>& before) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
      std::vector<QString> fresh;
      for (const QString& id : desktop.visibleWindows())
        if (std::find(before.begin(), before.end(), id) == before.end()) fresh.push_back(id);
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

  // Opens a menu by its key and walks down to an entry with the arrows.
  void walkTo(const QString& menuKey, const QString& entry) {
    desktop.key(menuKey);
    for (int i = 0; i < 12; ++i) {
      const auto shown = probeUntil([](const auto& s) {
        for (const Shown& e : s)
          if (e.kind == "menu entry" && e.name == "active") return true;
        return false;
      }, 5000);
      const auto at = PlayerScreen::find(shown, "menu entry", {}, "active");
      ASSERT_TRUE(at) << "no entry reached in the menu of " << menuKey.toStdString();
      if (at->text == entry) return;
      desktop.key("Down");
    }
    FAIL() << entry.toStdString() << " is never reached by the arrows";
  }
};

TEST_F(FocusReturn, AfterEveryWindowClosesTheNextKeyReachesTheBookWindow) {
  player = std::make_unique<tvtest::ChildProcess>(TV_ORVEX, QStringList{"-tv", "DEMO"}, QProcess::ForwardedChannels,
                                                  env);
  ASSERT_TRUE(screen.waitFor("opened DEMO 1/12", 30000));
  ASSERT_TRUE(desktop.waitForWindow(kMainTitle));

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

// The catalogue's and the preferences' bitmap buttons by real keys: Tab
// reaches them, each shows its dotted focus frame on the screen, Space
// presses them; walking the preferences' tree with the book open passes
// the data-path groups without a box, their reason shown in place.
TEST_F(FocusReturn, TheDialogsBitmapButtonsAreReachedAndPressedByKeys) {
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

  walkTo("alt+f", "Preferences...");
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
