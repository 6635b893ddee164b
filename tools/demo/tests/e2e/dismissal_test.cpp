// Questions dismissed on the real player, Exit with a help window open, and
// F1 in the catalogue: orvex under a private X server, showing its message
// boxes and help windows for real, driven by real key presses, clicks and close requests
// (the message a window manager sends when a window's close button is
// pressed). What the learner owns is read from the disk before and after.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QProcessEnvironment>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/child_process.h"
#include "platform/testing/desktop.h"
#include "platform/testing/test_env.h"
#include "platform/ui/test_mode.h"
#include "player/env/environment.h"
#include "tools/demo/tests/e2e/demo_world.h"
#include "tools/demo/tests/e2e/player_screen.h"

namespace {

namespace fs = std::filesystem;
using e2e::PlayerScreen;
using e2e::Shown;

constexpr const char* kFrameTitle = "Talvane Player";
constexpr const char* kCatalogue = "Catalogue";
constexpr const char* kBookTitle = "Ein Morgen in Berlin";
// The installed-book index, the book's library and its folder, from the
// data folder.
constexpr const char* kIndex = "Talvanes/Index.tvk";
constexpr const char* kLibrary = "Talvanes/Ein Morgen in Berlin.tvl";
constexpr const char* kBookFolder = "Talvanes/DEMO";

using e2e::pump;

using tvtest::filesUnder;
using tvtest::listing;

class Dismissal : public e2e::DemoWorldTest {
 protected:
  fs::path data;
  // Screenshots to look at, in the build folder.
  fs::path shots = fs::path(TV_BUILD_DIR) / "e2e-shots-dismissal";

  void SetUp() override {
    // The boxes and help windows are the real ones, answered by the keys,
    // clicks and close requests below.
    startWorld("boxes help", false);
    if (stopped()) return;
    fs::create_directories(shots);
    data = orv::COrv_Environment().ReadDataPath(true);
    ASSERT_TRUE(fs::is_regular_file(data / kIndex)) << data;
  }

  void startPlayer() {
    player = std::make_unique<tvtest::ChildProcess>(TV_ORVEX, QStringList{}, QProcess::ForwardedChannels, env);
    ASSERT_TRUE(screen.waitFor("ready", 30000));
    ASSERT_TRUE(desktop.waitForWindow(kFrameTitle));
  }

  std::vector<Shown> probeUntil(const std::function<bool(const std::vector<Shown>&)>& ready) {
    return DemoWorldTest::probeUntil(ready, 20000);
  }

  // Opens File > Open... on the book window.
  void openCatalogue() {
    ASSERT_TRUE(desktop.focus(kFrameTitle));
    desktop.key("alt+f");
    const auto shown =
        probeUntil([](const auto& s) { return PlayerScreen::find(s, "menu entry", {}, {}, "&Open...").has_value(); });
    const auto entry = PlayerScreen::find(shown, "menu entry", {}, {}, "&Open...");
    ASSERT_TRUE(entry);
    clickOn(*entry);
    ASSERT_TRUE(desktop.waitForWindow(kCatalogue));
  }

  // The boxes the player logged once they were closed, as "text -> answer".
  std::vector<std::string> answeredBoxes() const {
    std::vector<std::string> out;
    for (const auto& e : plat::ui::parseTestLog(tvtest::readFile(log)))
      if (!e.isBeep && !e.isHelp) out.push_back(e.text + " -> " + std::to_string(e.answer));
    return out;
  }

  // The top-level window that a step of the test brings up: the one
  // visible window that was not there before.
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
};

bool showsQuestion(const std::vector<Shown>& shown) {
  for (const Shown& s : shown)
    if (s.kind == "label" && s.text.contains("is about to be removed")) return true;
  return false;
}

// The question before a book is removed ignores Escape and a close
// request: the book and every file of the data folder stay as they were,
// and the question stays open until it is answered. Yes then removes it.
TEST_F(Dismissal, TheRemoveQuestionKeepsTheBookUntilYes) {
  startPlayer();
  openCatalogue();
  const auto installed = filesUnder(data);
  for (const char* name : {kIndex, kLibrary, kBookFolder}) ASSERT_TRUE(installed.count(name)) << listing(installed);
  std::cout << "Before the question:\n" << listing(installed);
  auto shown = probeUntil([](const auto& s) {
    return PlayerScreen::find(s, "button", kCatalogue, "Remove selected Talvane").has_value();
  });
  const auto remove = PlayerScreen::find(shown, "button", kCatalogue, "Remove selected Talvane");
  ASSERT_TRUE(remove);
  const std::vector<QString> before = desktop.visibleWindows();
  clickOn(*remove);
  shown = probeUntil(showsQuestion);
  ASSERT_TRUE(showsQuestion(shown));
  const QString box = newWindow(before);
  ASSERT_FALSE(box.isEmpty()) << "the question has no window of its own";
  for (const Shown& s : shown)
    if (s.kind == "label" && s.text.contains("is about to be removed")) {
      EXPECT_TRUE(s.text.contains(kBookTitle)) << s.text.toStdString();
    }
  ASSERT_TRUE(desktop.screenshot(shots / "remove-question.png"));
  // The catalogue's lists show their pictures in the real player, whose
  // lists come from the list library it loaded: the difficulty and
  // language pictures of the filter rows and the title's source picture.
  const QImage shot(QString::fromStdString((shots / "remove-question.png").string()));
  for (const char* colour : {"#b5651d", "#2e8b57", "#6a5acd"}) {
    const QColor want(colour);
    int near = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        const int distance =
            std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue());
        near += distance < 40 ? 1 : 0;
      }
    EXPECT_GT(near, 60) << "pictures of colour " << colour;
  }

  const struct {
    const char* gesture;
    std::function<void()> act;
  } gestures[] = {
      {"Escape",
       [&] {
         desktop.focusWindow(box);
         desktop.key("Escape");
       }},
      {"a close request", [&] { EXPECT_TRUE(desktop.closeRequest(box)) << "the box takes no close requests"; }},
  };
  for (const auto& g : gestures) {
    SCOPED_TRACE(g.gesture);
    g.act();
    // Long enough for the player to act on it: the removal took 2 ms.
    pump(1500);
    shown = screen.probe(player->pid());
    EXPECT_TRUE(showsQuestion(shown)) << "the question went away";
    EXPECT_TRUE(PlayerScreen::find(shown, "window", kCatalogue).has_value());
    EXPECT_TRUE(answeredBoxes().empty()) << answeredBoxes().front();
    const auto now = filesUnder(data);
    EXPECT_TRUE(now == installed) << "after " << g.gesture << ":\n" << listing(now);
  }

  // Yes, clicked: the book goes.
  std::optional<Shown> yes;
  for (const Shown& s : shown)
    if (s.kind == "button" && s.text == "&Yes") yes = s;
  ASSERT_TRUE(yes);
  clickOn(*yes);
  QElapsedTimer t;
  t.start();
  while (answeredBoxes().empty() && t.elapsed() < 20000) pump(50);
  ASSERT_EQ(answeredBoxes().size(), 1u);
  EXPECT_NE(answeredBoxes().front().find(" -> " + std::to_string(plat::ui::IDYES)), std::string::npos)
      << answeredBoxes().front();
  pump(500);
  const auto removed = filesUnder(data);
  std::cout << "After Yes:\n" << listing(removed);
  EXPECT_FALSE(removed.count(kLibrary));
  EXPECT_FALSE(removed.count(kBookFolder));
  ASSERT_TRUE(removed.count(kIndex));
  EXPECT_NE(removed.at(kIndex), installed.at(kIndex));

  ASSERT_TRUE(desktop.focus(kCatalogue));
  desktop.key("Escape");
  ASSERT_TRUE(desktop.focus(kFrameTitle));
  desktop.key("alt+f x");
  EXPECT_EQ(player->exitCode(60000), 0);
}

// File > Exit with a help window open ends the program on its own: the
// help window goes with it, and so does the mark that the data folder is
// in use.
TEST_F(Dismissal, ExitWithAHelpWindowOpenEndsTheProgram) {
  startPlayer();
  const fs::path mark = data / "active.log";
  ASSERT_TRUE(fs::exists(mark));
  const std::vector<QString> before = desktop.visibleWindows();
  ASSERT_TRUE(desktop.focus(kFrameTitle));
  desktop.key("F1");
  const QString help = newWindow(before);
  ASSERT_FALSE(help.isEmpty()) << "F1 showed no help window";
  const auto shown = probeUntil([](const auto& s) {
    const auto search = PlayerScreen::find(s, "button", {}, {}, "Search");
    return search && search->window != kFrameTitle;
  });
  ASSERT_TRUE(PlayerScreen::find(shown, "button", {}, {}, "Search")) << "the help window is not the real one";
  EXPECT_TRUE(desktop.screenshot(shots / "help-open.png"));

  ASSERT_TRUE(desktop.focus(kFrameTitle));
  desktop.key("alt+f x");
  // Only a guard against a hang: the program is expected to end at once.
  EXPECT_EQ(player->exitCode(60000), 0) << "the program kept running after Exit";
  EXPECT_FALSE(fs::exists(mark));
}

// A second start hands its book to the running player, which asks its
// question about the last session in a real box while the second start has
// already ended: answered, the book opens and the player goes on (the
// hand-over ran under the socket of the start that had gone, and the
// player died when the answer came).
TEST_F(Dismissal, ABookHandedOverWhileItsQuestionIsOpenKeepsThePlayerRunning) {
  player = std::make_unique<tvtest::ChildProcess>(TV_ORVEX, QStringList{"-tv", "DEMO"}, QProcess::ForwardedChannels,
                                                  env);
  const QString withBook = QString(kFrameTitle) + " - [" + kBookTitle + "]";
  ASSERT_TRUE(screen.waitFor("ready", 30000));
  ASSERT_TRUE(desktop.waitForWindow(withBook));
  tvtest::ChildProcess second(TV_ORVEX, {"-tv", "DEMO"}, QProcess::ForwardedChannels, env);
  EXPECT_EQ(second.exitCode(30000), 0);
  const auto question = [](const std::vector<Shown>& shown) {
    for (const Shown& s : shown)
      if (s.kind == "label" && s.text.contains("restore the last session")) return true;
    return false;
  };
  ASSERT_TRUE(question(probeUntil(question))) << "no question about the last session";
  EXPECT_TRUE(desktop.screenshot(shots / "hand-over-question.png"));
  const std::vector<QString> boxes = desktop.windowsNamed("Talvane Player: Question Window");
  ASSERT_EQ(boxes.size(), 1u);
  desktop.focusWindow(boxes.front());
  desktop.key("Return");
  // Still there and answering once the question is gone.
  const auto gone = probeUntil([&](const std::vector<Shown>& shown) { return !question(shown); });
  EXPECT_FALSE(question(gone));
  pump(1000);
  EXPECT_EQ(player->exitCode(0), -1) << "the player ended when the question was answered";
  ASSERT_TRUE(desktop.focus(withBook));
  desktop.key("alt+f x");
  EXPECT_EQ(player->exitCode(60000), 0);
}

// F1 in the catalogue opens the real help window on the catalogue's own
// page.
TEST_F(Dismissal, F1InTheCatalogueShowsItsPage) {
  startPlayer();
  openCatalogue();
  const std::vector<QString> before = desktop.visibleWindows();
  ASSERT_TRUE(desktop.focus(kCatalogue));
  desktop.key("F1");
  const QString help = newWindow(before);
  ASSERT_FALSE(help.isEmpty()) << "F1 showed no help window";
  const auto page = [](const std::vector<Shown>& shown) {
    for (const Shown& s : shown)
      if (s.kind == "text" && s.window != kCatalogue && s.text.contains("Opening and removing a Talvane")) return true;
    return false;
  };
  const auto shown = probeUntil(page);
  EXPECT_TRUE(page(shown)) << "the help window shows another page";
  EXPECT_TRUE(desktop.screenshot(shots / "catalogue-help.png"));

  ASSERT_TRUE(desktop.focus(kCatalogue));
  desktop.key("Escape");
  ASSERT_TRUE(desktop.focus(kFrameTitle));
  desktop.key("alt+f x");
  EXPECT_EQ(player->exitCode(60000), 0);
}

}  // namespace
