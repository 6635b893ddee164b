// The checks the random-input runs make of the learner's files: a sound
// world passes, and each kind of damage or disagreement is found and named.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/testing/test_env.h"
#include "tools/demo/tests/e2e/learner_files.h"

namespace {

namespace fs = std::filesystem;
using tvtest::writeFile;

// Eighty 'a' characters are 80 lowercase hex digits, so this passes the credential check.
const std::string kPwd(80, 'a');

// A world of one installed book of 3 Echomarks and two users, one of whom
// has a status file for it.
struct World {
  fs::path root = tvtest::sandbox().base / "world";
  fs::path data = root / "data";
  fs::path config = root / "config";

  World() {
    // The sound-world test relies on an empty hive parsing with no fault.
    writeFile(config / "HKEY_CURRENT_USER.hive", "");
    writeFile(config / "machine" / "Qlonwin.dpl", "[Settings]\r\nEnablings=111111\r\n");
    // Count=1 matches the one non-empty entry, DEMO=1.
    writeFile(data / "Talvanes" / "Index.tvk", "[Tv installed]\r\nDEMO=1\r\n[General]\r\nCount=1\r\n");
    writeFile(data / "Talvanes" / "DEMO" / "DEMO.ini",
              "[Settings]\r\nSourceFile=" + (data / "Install" / "demo.tvl").string() + "\r\nNumQuotes=3\r\n");
    writeFile(data / "Install" / "demo.tvl", "content");
    writeFile(data / "Users" / "Index.usr",
              "[Default]\r\nCount=2\r\npwd=" + kPwd + "\r\n[Lena]\r\npwd=" + kPwd + "\r\n");
    writeFile(data / "Users" / "Default" / "General.ini", "");
    writeFile(data / "Users" / "Lena" / "General.ini", "");
    // EM1 and EM3 lie within 1..3, and LastEM=3 equals NumQuotes, the highest value allowed.
    writeFile(data / "Users" / "Lena" / "DEMO.ST", "[EMStatus]\r\nEM1=3\r\nEM3=0\r\n[General]\r\nLastEM=3\r\n");
  }
  std::vector<std::string> faults() const { return e2e::learnerFileFaults(data, config); }
};

TEST(LearnerFiles, ASoundWorldHasNoFault) {
  World w;
  const auto faults = w.faults();
  // The message is evaluated only on failure, so front() is never called on an empty list.
  EXPECT_TRUE(faults.empty()) << faults.front();
}

TEST(LearnerFiles, EachDamageIsFoundAndNamed) {
  const struct {
    const char* damage;
    std::function<void(const World&)> make;
    const char* named;  // what the fault's line holds
  } cases[] = {
      {"a status word above the book's Echomarks",
       [](const World& w) { writeFile(w.data / "Users/Lena/DEMO.ST", "[EMStatus]\r\nEM4=1\r\n"); }, "EM4"},
      {"a last Echomark beyond the book",
       [](const World& w) { writeFile(w.data / "Users/Lena/DEMO.ST", "[General]\r\nLastEM=4\r\n"); }, "LastEM"},
      {"a status that is no number",
       [](const World& w) { writeFile(w.data / "Users/Lena/DEMO.ST", "[EMStatus]\r\nEM1=x\r\n"); }, "EM1"},
      {"a stray line in a status file",
       [](const World& w) { writeFile(w.data / "Users/Lena/DEMO.ST", "[EMStatus]\r\nEM1\r\n"); }, "line 2"},
      {"a NUL byte in the settings file",
       [](const World& w) { writeFile(w.config / "machine/Qlonwin.dpl", std::string("[Settings]\r\nA=\0\r\n", 15)); },
       "NUL"},
      {"a header never closed",
       [](const World& w) { writeFile(w.data / "Users/Lena/General.ini", "[General\r\n"); }, "General.ini"},
      {"a listed book without its folder",
       [](const World& w) { fs::remove_all(w.data / "Talvanes/DEMO"); }, "its folder is missing"},
      {"a book folder not listed",
       [](const World& w) { fs::create_directories(w.data / "Talvanes/OTHER"); }, "does not list"},
      {"a book without its content file",
       [](const World& w) { fs::remove(w.data / "Install/demo.tvl"); }, "content file"},
      {"a book count that disagrees",
       [](const World& w) {
         writeFile(w.data / "Talvanes/Index.tvk", "[Tv installed]\r\nDEMO=1\r\n[General]\r\nCount=2\r\n");
       },
       "for 1 books"},
      {"a user count that disagrees",
       [](const World& w) {
         // Count=3 for two sections; the missing final line break is still sound text.
         writeFile(w.data / "Users/Index.usr", "[Default]\r\nCount=3\r\npwd=" + kPwd + "\r\n[Lena]\r\npwd=" + kPwd);
       },
       "for 2 user sections"},
      {"a user without a folder", [](const World& w) { fs::remove_all(w.data / "Users/Lena"); }, "Lena has no folder"},
      {"a damaged credential",
       [](const World& w) {
         // "12" is two characters, not 80, which draws the credential fault.
         writeFile(w.data / "Users/Index.usr", "[Default]\r\nCount=2\r\npwd=" + kPwd + "\r\n[Lena]\r\npwd=12\r\n");
       },
       "credential of Lena"},
      {"a hive that does not parse",
       [](const World& w) { writeFile(w.config / "HKEY_CURRENT_USER.hive", "garbage without a key\n"); }, "hive"},
      {"a damaged hive set aside",
       [](const World& w) { writeFile(w.config / "HKEY_CURRENT_USER.hive.0123456789abcdef.bad", ""); }, "set aside"},
  };
  // Only the first fault is checked, so each damage must produce its named fault before any other
  // the checker reaches.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    // Removing the world first keeps files deleted or added by an earlier case from carrying over.
    fs::remove_all(tvtest::sandbox().base / "world");
    World w;
    c.make(w);
    const auto faults = w.faults();
    ASSERT_FALSE(faults.empty());
    EXPECT_NE(faults.front().find(c.named), std::string::npos) << faults.front();
  }
}

TEST(LearnerFiles, LeftoverTemporariesAreFound) {
  const fs::path root = tvtest::sandbox().base / "left";
  writeFile(root / "Users" / "Lena" / "DEMO.ST", "");
  // This name matches through its ".tmp" ending, since it starts with ".I", not ".~".
  writeFile(root / "Talvanes" / ".Index.tvk.~up1a2b.tmp", "");
  writeFile(root / "Install" / "~tvw00ff.tmp", "");
  const auto left = e2e::leftoverTemporaries({root});
  // DEMO.ST and the folders match none of the temporary patterns, leaving the two ".tmp" files.
  ASSERT_EQ(left.size(), 2u);
}

}  // namespace
