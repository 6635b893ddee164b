// The combo under a private X server with real clicks and keys (xdotool),
// in a Qt dialog: after mouse picks and keyboard opens in every order, Up,
// Down, Enter and Esc still reach the open list, and Esc on a closed combo
// is the dialog's again.
#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include <sstream>
#include <string>

#include "platform/testing/child_process.h"
#include "tools/demo/tests/e2e/desktop.h"

using tvtest::ChildProcess;

namespace {

// The probe's lines: where to click, and its state after each step.
struct Probe {
  explicit Probe(ChildProcess& p) : process(p) {}
  // Reads lines until one starts with `prefix`; "" when none came in time.
  std::string next(const std::string& prefix, int timeoutMs = 10000) {
    for (;;) {
      std::string l = process.line(timeoutMs);
      if (l.empty()) return l;
      if (l.rfind("rows ", 0) == 0) rows = l;
      if (l.rfind(prefix, 0) == 0) return l;
    }
  }
  // Waits for the state `want`; the last state seen when it did not come.
  std::string waitState(const std::string& want) {
    std::string last = state;
    while (last != want) {
      const std::string l = next("state ", 3000);
      if (l.empty()) break;
      last = state = l;
    }
    return last;
  }
  // The screen point of row `row` of the open list.
  std::pair<int, int> rowPoint(int row) const {
    std::istringstream in(rows.substr(5));
    int left = 0, top = 0, height = 0;
    in >> left >> top >> height;
    return {left + 30, top + row * height + height / 2};
  }
  ChildProcess& process;
  std::string rows, state;
};

TEST(ComboOnADesktop, KeysReachTheOpenListAfterMousePicksAndKeyboardOpens) {
  for (const char* tool : {"Xvfb", "xdotool"})
    if (!e2e::installed(tool)) GTEST_SKIP() << tool << " is not installed";
  e2e::Desktop desktop;
  std::string why;
  ASSERT_TRUE(desktop.start(&why)) << why;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", desktop.display());
  env.insert("QT_QPA_PLATFORM", "xcb");
  tvtest::relaxSanitizersForX11(env);

  for (const char* style : {"list", "edit"}) {
    SCOPED_TRACE(style);
    const std::string focus = std::string(" focus=") + (std::string(style) == "list" ? "combo" : "edit");
    ChildProcess process(TV_COMBO_PROBE, {style}, QProcess::ForwardedErrorChannel, env);
    Probe probe(process);
    const std::string button = probe.next("button ", 30000);
    ASSERT_FALSE(button.empty());
    int bx = 0, by = 0;
    std::istringstream(button.substr(7)) >> bx >> by;
    ASSERT_TRUE(desktop.waitForWindow("Combo probe"));
    ASSERT_TRUE(desktop.focus("Combo probe"));
    ASSERT_EQ(probe.waitState("state open=0 text=" + focus), "state open=0 text=" + focus);

    auto expect = [&](const char* step, bool open, const char* text) {
      const std::string want = std::string("state open=") + (open ? "1" : "0") + " text=" + text + focus;
      EXPECT_EQ(probe.waitState(want), want) << "after " << step;
    };
    desktop.click(bx, by);
    expect("a click on the button", true, "");
    auto [x, y] = probe.rowPoint(1);
    desktop.click(x, y);
    expect("a click on a row", false, "Birch");
    desktop.key("alt+Down");
    expect("Alt+Down", true, "Birch");
    desktop.key("Down");
    expect("Down", true, "Cedar");
    desktop.key("Return");
    expect("Enter", false, "Cedar");
    desktop.key("F4");
    expect("F4", true, "Cedar");
    desktop.key("Up");
    desktop.key("Up");
    expect("Up, Up", true, "Alder");
    desktop.key("Escape");
    expect("Esc", false, "Alder");
    desktop.click(bx, by);
    expect("the button again", true, "Alder");
    std::tie(x, y) = probe.rowPoint(4);
    desktop.click(x, y);
    expect("a second pick", false, "Rowan");
    desktop.key("F4");
    desktop.key("Up");
    expect("F4, Up", true, "Maple");
    desktop.key("Return");
    expect("Enter", false, "Maple");
    // On a closed list Esc is the dialog's: it closes.
    desktop.key("Escape");
    EXPECT_EQ(process.exitCode(10000), 0) << "Esc on the closed combo closes the dialog";
  }
}

}  // namespace
