/*
 * Tests LogIn, which picks the user a start-up runs as from -us, -pwd and -usfc, falling back to a
 * login prompt only when kEnableLoginDialog is on. The prompt is scripted, so each case checks the
 * returned name and how often the prompt ran. The user store is then checked for what -usfc made
 * or left alone.
 */
#include "player/app/log_in.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/test_env.h"
#include "platform/ui/recording_sink.h"
#include "player/env/environment.h"
#include "player/env/users.h"
#include "player/app/command_line.h"

namespace {

// Counts its runs and returns the preset answer in place of a dialog.
struct ScriptedPrompt : orv::shell::LoginPrompt {
  std::string answer;
  int runs = 0;
  std::string Run() override {
    ++runs;
    return answer;
  }
};

struct Login : ::testing::Test {
  plat::ui::RecordingSink sink;
  plat::ui::ScopedSink scoped{sink};
  // Each test starts with a data path and the user Ann with password "secret".
  void SetUp() override {
    ASSERT_TRUE(orv::COrv_Environment().CreateDataPath());
    ASSERT_TRUE(orv::COrv_Users().AddUser("Ann", "secret"));
  }
};

TEST_F(Login, StartUpBranches) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool dialogEnabled;
    std::string result;
    int dialogRuns;
  } const cases[] = {
      {"us/pwd right", {"-us", "Ann", "-pwd", "secret"}, true, "Ann", 0},
      {"us typed in another case: the stored name", {"-us", "aNN", "-pwd", "secret"}, false, "Ann", 0},
      {"us/pwd wrong, dialog on", {"-us", "Ann", "-pwd", "nope"}, true, "Picked", 1},
      {"us/pwd wrong, dialog off", {"-us", "Ann", "-pwd", "nope"}, false, "", 0},
      {"usfc makes a new user", {"-us", "Bob", "-pwd", "pw", "-usfc"}, true, "Bob", 0},
      {"unknown user without usfc", {"-us", "Carl", "-pwd", "pw"}, false, "", 0},
      {"usfc never replaces an existing user", {"-us", "Ann", "-pwd", "other", "-usfc"}, false, "", 0},
      {"no switches, dialog on", {}, true, "Picked", 1},
      {"no switches, dialog off", {}, false, "", 0},
  };
  // The cases share one user store, so Bob, made by the -usfc case, stays for the checks after the
  // loop.
  for (const Case& c : cases) {
    orv::COrv_Environment().SetEnabled(orv::shell::kEnableLoginDialog, c.dialogEnabled);
    COrv_CommandLineInfo cmd;
    cmd.Parse(c.args);
    ScriptedPrompt prompt;
    prompt.answer = "Picked";
    EXPECT_EQ(orv::shell::LogIn(cmd, prompt), c.result) << c.name;
    EXPECT_EQ(prompt.runs, c.dialogRuns) << c.name;
  }
  // Bob was made; Carl was not; and Ann's password is still "secret" after the -usfc case that
  // gave "other".
  EXPECT_TRUE(orv::COrv_Users().CheckPassword("Bob", "pw"));
  EXPECT_FALSE(orv::COrv_Users().UserExists("Carl"));
  EXPECT_TRUE(orv::COrv_Users().CheckPassword("Ann", "secret"));
}

}  // namespace
