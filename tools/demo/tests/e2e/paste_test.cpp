// Pastes into the scratch pad of the real player under a private X server,
// by the real Ctrl+V: with nothing ever copied on the display (no
// clipboard owner), after the program that copied has exited, and with a
// text copied in the player itself. The player must live through each and
// the pad hold exactly the plain text pasted.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <filesystem>
#include <memory>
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

constexpr const char* kBookWindow = "Talvane Player - [Ein Morgen in Berlin]";

// The scratch pad: the lowest text control of the book window.
std::optional<Shown> scratchPad(const std::vector<Shown>& shown) {
  std::optional<Shown> pad;
  for (const Shown& s : shown)
    if (s.kind == "text" && s.window == kBookWindow && (!pad || s.y > pad->y)) pad = s;
  return pad;
}

class ScratchPadPaste : public e2e::DemoWorldTest {
 protected:
  fs::path shots = fs::path(TV_BUILD_DIR) / "e2e-shots-paste";

  void SetUp() override {
    startWorld(nullptr, false);
    if (stopped()) return;
    fs::create_directories(shots);
    player = std::make_unique<tvtest::ChildProcess>(TV_ORVEX, QStringList{"-tv", "DEMO"},
                                                    QProcess::ForwardedChannels, env);
    ASSERT_TRUE(screen.waitFor("ready", 30000));
    ASSERT_TRUE(desktop.waitForWindow(kBookWindow));
  }

  // The pad's text once `ready` holds for it (the last seen after the time).
  QString padText(const std::function<bool(const QString&)>& ready) {
    const auto shown = screen.probeUntil(
        player->pid(),
        [&](const auto& s) {
          const auto pad = scratchPad(s);
          return pad && ready(pad->text);
        },
        10000);
    const auto pad = scratchPad(shown);
    return pad ? pad->text : QString("<no scratch pad>");
  }
  void clickPad() {
    const auto pad = scratchPad(screen.probeUntil(player->pid(), [](const auto& s) { return scratchPad(s).has_value(); }));
    ASSERT_TRUE(pad);
    clickOn(*pad);
  }
  bool playerAlive() { return !player->finished(0); }
};

TEST_F(ScratchPadPaste, CtrlVWithoutAndWithAClipboardOwner) {
  clickPad();

  // Nothing has been copied since the display started: the clipboard has
  // no owner.
  desktop.key("ctrl+v");
  e2e::pump(800);
  ASSERT_TRUE(playerAlive()) << "the player died on a paste with no clipboard owner";
  EXPECT_EQ(padText([](const QString& t) { return t.isEmpty(); }), "");

  // A program copies a text and exits before the paste.
  {
    tvtest::ChildProcess owner(TV_CLIPBOARD_OWNER, {"from elsewhere"}, QProcess::SeparateChannels, env);
    ASSERT_EQ(owner.line(), "copied");
  }
  clickPad();
  desktop.key("ctrl+v");
  e2e::pump(800);
  ASSERT_TRUE(playerAlive()) << "the player died on a paste after the owner exited";
  EXPECT_EQ(padText([](const QString& t) { return t.isEmpty(); }), "");

  // Text typed in the pad, copied there and pasted after itself.
  desktop.type("Jeden Morgen ");
  EXPECT_EQ(padText([](const QString& t) { return t == "Jeden Morgen "; }), "Jeden Morgen ");
  desktop.key("ctrl+a");
  desktop.key("ctrl+c");
  desktop.key("ctrl+End");
  desktop.key("ctrl+v");
  const QString twice = "Jeden Morgen Jeden Morgen ";
  EXPECT_EQ(padText([&](const QString& t) { return t == twice; }), twice);
  EXPECT_TRUE(desktop.screenshot(shots / "pasted-twice.png"));
  ASSERT_TRUE(playerAlive());

  // The same text again, its owner (the player) still running: a third
  // copy.
  desktop.key("ctrl+v");
  const QString thrice = twice + "Jeden Morgen ";
  EXPECT_EQ(padText([&](const QString& t) { return t == thrice; }), thrice);
  EXPECT_TRUE(playerAlive());
}

}  // namespace
