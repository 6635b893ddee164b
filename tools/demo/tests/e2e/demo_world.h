#pragma once
// The fixture of the desktop tests that run the real player on the demo
// course: a private X server, the player's environment pointed at it, the
// player and the demo course installed in the test's own world, and the
// probe of what the player shows. Header-only: the test program names the
// player and the packet (TV_ORVEX, TV_DEMO_PACKET).

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QString>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/child_process.h"
#include "platform/testing/desktop.h"
#include "platform/testing/test_env.h"
#include "platform/ui/test_mode.h"
#include "tools/demo/tests/e2e/player_screen.h"

namespace e2e {

class DemoWorldTest : public ::testing::Test {
 protected:
  std::filesystem::path base = tvtest::sandbox().base;
  std::filesystem::path log = base / "events.log";
  PlayerScreen screen{log};
  Desktop desktop;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  std::unique_ptr<tvtest::ChildProcess> player;

  // Starts the desktop (the test is skipped when one of `tools` is
  // missing) and installs the player and the demo course with the
  // environment the player will run in. `shown`: the real windows the
  // player shows rather than logs (the test-shown variable), null for
  // none; `textDialogs`: the text dialogs (introduction, comment) shown for
  // real. The caller returns when the test was skipped or failed here.
  void startWorld(const char* shown, bool textDialogs,
                  std::initializer_list<const char*> tools = {"Xvfb", "xdotool"}) {
    for (const char* tool : tools)
      if (!installed(tool)) GTEST_SKIP() << tool << " is not installed";
    std::string why;
    ASSERT_TRUE(desktop.start(&why)) << why;
    env.insert("DISPLAY", desktop.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("TALVANE_TEST_MODE", "silent");
    env.insert("TALVANE_TEST_LOG", QString::fromStdString(log.string()));
    if (shown) env.insert(plat::ui::kTestShownVariable, shown);
    if (textDialogs) env.insert("TALVANE_TEST_SHOW_DIALOGS", "1");
    tvtest::relaxSanitizersForX11(env);
    ASSERT_EQ(runOffscreen(TV_ORVEX, env, {"-instal"}), 0);
    ASSERT_EQ(runOffscreen(TV_ORVEX, env, {"-load", TV_DEMO_PACKET, "-nostart"}), 0);
  }
  bool stopped() const { return IsSkipped() || HasFatalFailure(); }

  std::vector<Shown> probeUntil(const std::function<bool(const std::vector<Shown>&)>& ready, int ms) {
    return screen.probeUntil(player->pid(), ready, ms);
  }
  // Clicks the centre of a control the probe showed. A window manager may
  // still be placing its window when the probe answered (a slow machine
  // sees the window move after it was shown): the control is looked up
  // again until two pictures a moment apart agree on where it stands.
  void clickOn(const Shown& s) {
    Shown at = s;
    for (int i = 0; i < 10; ++i) {
      pump(150);
      const std::optional<Shown> again =
          PlayerScreen::find(screen.probe(player->pid()), s.kind, s.window, s.name, s.text);
      if (!again) break;  // gone or changed: the place known is the best there is
      const bool still = again->x == at.x && again->y == at.y && again->w == at.w && again->h == at.h;
      at = *again;
      if (still) break;
    }
    desktop.click(at.centre().x(), at.centre().y());
  }
};

}  // namespace e2e
