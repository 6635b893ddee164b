// Lindra under a private X server with real clicks, keys and pointer moves
// (xdotool), in a Qt dialog: the combo's keys reach its open list after
// mouse picks and keyboard opens in every order (and Esc on a closed combo
// is the dialog's again); a list's text tip goes soon after the pointer
// leaves the list in one jump.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcessEnvironment>

#include <sstream>
#include <string>

#include "platform/testing/child_process.h"
#include "platform/testing/desktop.h"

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

class LindraOnADesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool"})
      if (!e2e::installed(tool)) GTEST_SKIP() << tool << " is not installed";
    std::string why;
    ASSERT_TRUE(desktop_.start(&why)) << why;
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("DISPLAY", desktop_.display());
    env_.insert("QT_QPA_PLATFORM", "xcb");
    tvtest::relaxSanitizersForX11(env_);
  }
  // Two numbers after the first word of a line.
  static std::pair<int, int> place(const std::string& line) {
    std::istringstream in(line.substr(line.find(' ') + 1));
    int x = 0, y = 0;
    in >> x >> y;
    return {x, y};
  }
  e2e::Desktop desktop_;
  QProcessEnvironment env_;
};

TEST_F(LindraOnADesktop, ComboKeysReachTheOpenListAfterMousePicksAndKeyboardOpens) {
  e2e::Desktop& desktop = desktop_;
  for (const char* style : {"combo-list", "combo-edit"}) {
    SCOPED_TRACE(style);
    const std::string focus = std::string(" focus=") + (std::string(style) == "combo-list" ? "combo" : "edit");
    ChildProcess process(TV_LINDRA_PROBE, {style}, QProcess::ForwardedErrorChannel, env_);
    Probe probe(process);
    const std::string button = probe.next("button ", 30000);
    ASSERT_FALSE(button.empty());
    const auto [bx, by] = place(button);
    ASSERT_TRUE(desktop.waitForWindow("Lindra probe"));
    ASSERT_TRUE(desktop.focus("Lindra probe"));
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

TEST_F(LindraOnADesktop, ATextTipGoesSoonAfterThePointerLeavesTheListInOneJump) {
  ChildProcess process(TV_LINDRA_PROBE, {"tips"}, QProcess::ForwardedErrorChannel, env_);
  Probe probe(process);
  const std::string row = probe.next("row ", 30000);
  ASSERT_FALSE(row.empty());
  const auto [x, y] = place(row);
  ASSERT_TRUE(desktop_.waitForWindow("Lindra probe"));
  ASSERT_EQ(probe.next("tip "), "tip 0");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    desktop_.movePointer(x, y);
    desktop_.movePointer(x + 2, y);  // a move on the cell: the tip's delay starts
    ASSERT_EQ(probe.next("tip "), "tip 1");
    // Off the dialog in one jump: no move reaches the list there.
    QElapsedTimer left;
    left.start();
    desktop_.movePointer(900, 700);
    EXPECT_EQ(probe.next("tip ", 5000), "tip 0") << "the tip stays after the pointer left";
    // The tip's watch looks every 100 ms; the rest is this busy machine.
    EXPECT_LT(left.elapsed(), 3000);
  }
}

}  // namespace
