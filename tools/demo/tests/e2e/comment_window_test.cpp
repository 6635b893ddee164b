// The Comment window after every kind of solve, on the real player under a
// private X server, driven by real keys: the learner typing the whole
// sentence straight on (the Echomark is solved before its last, given
// word, and the rest of the sentence comes while the window appears),
// stopping for the pause after the last word, and correcting the spelling
// with F3. Each time the window opens and stays until the learner closes
// it, and nothing typed is lost.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/child_process.h"
#include "platform/testing/desktop.h"
#include "platform/testing/test_env.h"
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

// The text of the text dialog shown over the book window; null when none.
QString textDialog(const std::vector<Shown>& shown) {
  QString title;
  for (const Shown& w : shown)
    if (w.kind == "window" && w.extra == "QDialog") title = w.window;
  if (title.isEmpty()) return {};
  for (const Shown& w : shown)
    if (w.kind == "text" && w.window == title) return w.text;
  return QString("");
}

class CommentWindow : public e2e::DemoWorldTest {
 protected:
  fs::path shots = fs::path(TV_BUILD_DIR) / "e2e-shots-comment";

  void SetUp() override {
    // The text dialogs are the real ones, closed by real keys.
    startWorld(nullptr, true);
    if (stopped()) return;
    fs::create_directories(shots);
    player = std::make_unique<tvtest::ChildProcess>(TV_ORVEX, QStringList{"-tv", "DEMO"},
                                                    QProcess::ForwardedChannels, env);
    // The book opens with its first introduction (the picture of the
    // screen can be asked for once it is logged).
    ASSERT_TRUE(screen.waitForPrefix("dialog", 30000));
    closeDialog("Meet Anna.");
  }

  std::vector<Shown> probeUntil(const std::function<bool(const std::vector<Shown>&)>& ready, int ms = 10000) {
    return DemoWorldTest::probeUntil(ready, ms);
  }
  // Waits for the text dialog that starts with `start`, and closes it with
  // Escape once it has stayed open a while.
  void closeDialog(const QString& start, const std::string& shot = {}) {
    auto shown = probeUntil([&](const auto& s) { return textDialog(s).startsWith(start); }, 20000);
    ASSERT_TRUE(textDialog(shown).startsWith(start)) << "no window of \"" << start.toStdString() << "\"";
    e2e::pump(1000);
    shown = screen.probe(player->pid());
    ASSERT_TRUE(textDialog(shown).startsWith(start)) << "the window of \"" << start.toStdString() << "\" went";
    if (!shot.empty()) {
      EXPECT_TRUE(desktop.screenshot(shots / (shot + ".png")));
    }
    desktop.key("Escape");
    shown = probeUntil([](const auto& s) { return textDialog(s).isNull(); });
    ASSERT_TRUE(textDialog(shown).isNull());
  }
  void clickPad() {
    const auto pad = scratchPad(probeUntil([](const auto& s) { return scratchPad(s).has_value(); }));
    ASSERT_TRUE(pad);
    clickOn(*pad);
  }
  QString padText(const QString& expected) {
    const auto pad = scratchPad(probeUntil([&](const auto& s) {
      const auto p = scratchPad(s);
      return p && p->text == expected;
    }));
    return pad ? pad->text : QString("<no pad>");
  }
};

TEST_F(CommentWindow, OpensAfterEverySolveAndStaysUntilClosed) {
  // Typed straight on: "Anna" and "Berlin" are given, so "wohnt in "
  // solves it while "Berlin." is still being typed.
  clickPad();
  desktop.type("Anna wohnt in Berlin.");
  closeDialog("In a German statement the verb stands in second place", "typed-on");
  EXPECT_EQ(padText("Anna wohnt in Berlin.").toStdString(), "Anna wohnt in Berlin.");

  // The pause: the last word typed, nothing after it.
  desktop.key("Next");
  closeDialog("Her day begins");
  clickPad();
  desktop.type("Jeden Morgen trinkt sie einen Kaffee");
  closeDialog("The sentence starts with the time", "pause");

  // F3: the spelling corrected solves it.
  desktop.key("Next");
  closeDialog("Then she leaves the house.");
  clickPad();
  desktop.type("Dann geht sie zur Arbet ");
  e2e::pump(500);
  desktop.key("F3");
  closeDialog("\"zur\" is short for", "spelling");
  EXPECT_TRUE(!player->finished(0));
}

}  // namespace
