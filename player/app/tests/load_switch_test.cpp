/*
 * Tests LoadFromCommandLine, which takes the file after -load, copies a packet or library into the
 * install folder, installs it through LoadSwitchServices unless its code is already installed,
 * makes its shortcuts and sets the book the start-up opens. A fake services class reads each
 * file's code from its "CODE=" text and logs the install and shortcut calls. Each test checks the
 * result, the command-line fields the call rewrites and that log. Refusals are also checked for
 * their stderr line and their single message box. Names starting "@@@" are checked as indirection
 * files read from the indirection folder.
 */
#include "player/app/load_switch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>
#include <string>
#include <vector>

#include "platform/fs/fault.h"
#include "platform/testing/test_env.h"
#include "platform/ui/recording_sink.h"
#include "player/app/command_line.h"

namespace {

namespace fs = std::filesystem;
using orv::shell::LoadFromCommandLine;

// Packets and libraries are text files "CODE=<code>"; an installed set and
// a log of what was asked stand in for the installer.
class FakeServices : public orv::shell::LoadSwitchServices {
 public:
  std::set<std::string> installed;
  std::vector<std::string> log;
  // When set, InstallFile logs the call but returns 0 and records no code.
  bool installFails = false;

  bool IsInstalled(const std::string& code) override { return installed.count(code) > 0; }
  // The log holds the name of the path it is handed, so "install BOOK.TPK" for in/book.tpk shows
  // the copy's upper-case name in the install folder.
  int InstallFile(const fs::path& path) override {
    log.push_back("install " + path.filename().string());
    if (installFails) return 0;
    // A successful install adds its code, so a later IsInstalled in the same run sees it as
    // installed.
    installed.insert(codeOf(path));
    return 1;
  }
  // False for a file without the prefix, such as bad.tpk holding "garbage".
  bool ReadPacketCode(fs::path& path, std::string& code) override {
    code = codeOf(path);
    return !code.empty();
  }
  bool ReadLibraryCode(const fs::path& path, std::string& code) override {
    code = codeOf(path);
    return !code.empty();
  }
  // Returns false when contentFileGone is set, which gives the "content file cannot be found"
  // refusal.
  bool CreateShortcuts(const std::string& code) override {
    log.push_back("shortcuts " + code);
    return !contentFileGone;
  }
  bool contentFileGone = false;
  static std::string codeOf(const fs::path& path) {
    const std::string text = tvtest::readFile(path);
    // rfind at position 0 is a starts-with test: "CODE=BOOK" gives "BOOK", and "garbage" gives "".
    return text.rfind("CODE=", 0) == 0 ? text.substr(5) : std::string();
  }
};

struct LoadSwitch : ::testing::Test {
  fs::path base = tvtest::sandbox().base;
  // Install folder first, then indirection folder, both inside the test's sandbox.
  orv::shell::LoadSwitchFolders folders{base / "Install", base / "machine"};
  FakeServices services;
  void SetUp() override {
    fs::create_directories(folders.installFolder);
    fs::create_directories(folders.indirectionFolder);
    tvtest::writeFile(base / "in/book.tpk", "CODE=BOOK");
    tvtest::writeFile(base / "in/lib.TVL", "CODE=LIB");
    tvtest::writeFile(base / "in/TPKDONE.TPK", "CODE=DONE");
    tvtest::writeFile(base / "in/TPKNEW.TPK", "CODE=NEW");
    tvtest::writeFile(base / "in/bad.tpk", "garbage");
    tvtest::writeFile(base / "in/notes.txt", "CODE=TXT");
    // DONE matches TPKDONE.TPK, and OLD matches in/old.tpk written by BranchTable, so neither is
    // installed again.
    services.installed = {"DONE", "OLD"};
  }
  COrv_CommandLineInfo parse(std::vector<std::string> args) {
    COrv_CommandLineInfo c;
    c.Parse(args);
    return c;
  }
};

TEST_F(LoadSwitch, BranchTable) {
  // Only this test needs a packet whose code is already installed.
  tvtest::writeFile(base / "in/old.tpk", "CODE=OLD");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool result;
    std::string book;  // the book the start-up opens ("" none)
    std::vector<std::string> log;
  } const cases[] = {
      {"packet installed and opened", {"-load", (base / "in/book.tpk").string()}, true, "BOOK",
       {"install BOOK.TPK", "shortcuts BOOK"}},
      {"library", {"-load", (base / "in/lib.TVL").string()}, true, "LIB", {"install LIB.TVL", "shortcuts LIB"}},
      {"already installed: no install", {"-load", (base / "in/old.tpk").string()}, true, "OLD", {"shortcuts OLD"}},
      {"nopen: installed, nothing opened", {"-load", (base / "in/book.tpk").string(), "-nopen"}, true, "",
       {"install BOOK.TPK", "shortcuts BOOK"}},
      {"TPK name of an installed code", {"-load", (base / "in/TPKDONE.TPK").string()}, true, "DONE", {}},
      {"TPK name not installed", {"-load", (base / "in/TPKNEW.TPK").string()}, false, "TPKNEW.TPK", {}},
      {"missing file", {"-load", (base / "in/none.tpk").string()}, false, "", {}},
      {"unreadable packet", {"-load", (base / "in/bad.tpk").string()}, false, "BAD.TPK", {}},
      {"other extension", {"-load", (base / "in/notes.txt").string()}, false, "", {}},
  };
  for (const Case& c : cases) {
    // Each case starts from the same log and installed set; otherwise BOOK, installed by the first
    // case, would skip the install in the -nopen case.
    services.log.clear();
    services.installed = {"DONE", "OLD"};
    COrv_CommandLineInfo cmd = parse(c.args);
    EXPECT_EQ(LoadFromCommandLine(cmd, services, folders), c.result) << c.name;
    EXPECT_EQ(cmd.m_strBook, c.book) << c.name;
    // m_bBook follows whether a book name is set, even on refusals such as TPKNEW.TPK and BAD.TPK,
    // where the call returns false.
    EXPECT_EQ(cmd.m_bBook, c.book.empty() ? 0 : 1) << c.name;
    EXPECT_EQ(services.log, c.log) << c.name;
  }
}

TEST_F(LoadSwitch, CopiesIntoTheInstallFolder) {
  COrv_CommandLineInfo cmd = parse({"-load", (base / "in/book.tpk").string()});
  ASSERT_TRUE(LoadFromCommandLine(cmd, services, folders));
  EXPECT_EQ(tvtest::readFile(folders.installFolder / "BOOK.TPK"), "CODE=BOOK");
  EXPECT_TRUE(fs::exists(base / "in/book.tpk"));  // the original stays

  // A TPK name that opens an installed book ends the load switch.
  cmd = parse({"-load", (base / "in/TPKDONE.TPK").string()});
  // TPKDONE.TPK's code DONE is installed, so it opens without an install.
  ASSERT_TRUE(LoadFromCommandLine(cmd, services, folders));
  // The -load fields are cleared once the book is opened this way.
  EXPECT_EQ(cmd.m_bLoad, 0);
  EXPECT_TRUE(cmd.m_strLoadFile.empty());
}

TEST_F(LoadSwitch, FileAlreadyInTheInstallFolderIsKept) {
  const fs::path inPlace = folders.installFolder / "BOOK.TPK";
  tvtest::writeFile(inPlace, "CODE=BOOK");
  COrv_CommandLineInfo cmd = parse({"-load", inPlace.string()});
  // Copying the file onto itself must leave its content as it was.
  ASSERT_TRUE(LoadFromCommandLine(cmd, services, folders));
  EXPECT_EQ(tvtest::readFile(inPlace), "CODE=BOOK");
  // A file already in place is still installed and given shortcuts.
  EXPECT_EQ(services.log, (std::vector<std::string>{"install BOOK.TPK", "shortcuts BOOK"}));
}

TEST_F(LoadSwitch, InstallFailureEndsTheStart) {
  services.installFails = true;
  COrv_CommandLineInfo cmd = parse({"-load", (base / "in/book.tpk").string()});
  // A failed install makes the whole call fail.
  EXPECT_FALSE(LoadFromCommandLine(cmd, services, folders));
}

// Every refusal is told in one box as well as the line, whatever its
// cause: the refusal's own box, or none beside a box the installer or a
// reader showed.
TEST_F(LoadSwitch, EveryRefusalIsToldInOneBox) {
  // Boxes shown during the test land in sink, so each case can count them.
  plat::ui::RecordingSink sink;
  const plat::ui::ScopedSink scoped(sink);
  // Shows its box before the install fails, so the refusal must add no box of its own.
  struct OwnBoxServices : FakeServices {
    int InstallFile(const fs::path& path) override {
      plat::ui::MessageBox("the installer's own box", "caption", plat::ui::MB_OK);
      return FakeServices::InstallFile(path);
    }
  };
  OwnBoxServices ownBox;
  ownBox.installFails = true;
  // BOOK counts as installed, so there is no install, and the failing shortcuts give the
  // content-file refusal.
  FakeServices gone;
  gone.installed = {"BOOK"};
  gone.contentFileGone = true;
  // Only the "install fails without a box" case reaches the install with these services; the
  // earlier cases are refused before it.
  services.installFails = true;
  const fs::path book = base / "in/book.tpk";
  // The install folder cannot be written: its place is taken by a file.
  tvtest::writeFile(base / "taken", "a file");
  // The install folder lies under a plain file, so creating it fails with not_a_directory, whose
  // message ends the box text.
  const orv::shell::LoadSwitchFolders unwritable{base / "taken" / "Install", folders.indirectionFolder};
  struct Case {
    const char* what;
    orv::shell::LoadSwitchServices& services;
    const orv::shell::LoadSwitchFolders& folders;
    std::string file;
    std::string box;
    int fault = 0;  // of the copy's writes
  } const cases[] = {
      {"missing file", services, folders, (base / "in/none.tpk").string(),
       (base / "in/none.tpk").string() + "\n\nthe file was not found"},
      {"no file named", services, folders, "", "-load\n\nno file is named after it"},
      {"install folder cannot be written", services, unwritable, book.string(),
       book.string() + "\n\nthe file cannot be copied into the install folder: " +
           std::make_error_code(std::errc::not_a_directory).message()},
      {"the disk is full", services, folders, book.string(),
       book.string() + "\n\nthe file cannot be copied into the install folder: There isn't enough free space on the disk",
       ENOSPC},
      {"install fails without a box", services, folders, book.string(),
       book.string() + "\n\nthe Talvane could not be installed"},
      {"install fails with its own box", ownBox, folders, book.string(), "the installer's own box"},
      {"installed, but its content file is gone", gone, folders, book.string(),
       book.string() + "\n\nthe Talvane is installed, but its content file cannot be found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink.clear();
    COrv_CommandLineInfo cmd = parse({"-load", c.file});
    // Declared inside the loop, so its lifetime is one case.
    plat::fs::FaultScope faults;
    // Only the disk-full case sets a fault: ENOSPC on writes into the install folder, shown in the
    // box as "There isn't enough free space on the disk".
    if (c.fault) plat::fs::injectFault(plat::fs::FaultOp::Write, c.folders.installFolder.string(), c.fault, 1000);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadFromCommandLine(cmd, c.services, c.folders));
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_EQ(line.rfind("orvex: " + (c.file.empty() ? std::string("-load") : c.file) + ": ", 0), 0u) << line;
    // Exactly one box per refusal; with ownBox it is the installer's.
    ASSERT_EQ(sink.boxes().size(), 1u);
    EXPECT_EQ(sink.last().request.text, c.box);
    // The installer's box keeps its own caption, and every other box gets the player's error
    // caption.
    EXPECT_EQ(sink.last().request.caption, c.box == "the installer's own box" ? "caption" : "Talvane Player: Error Window");
  }
  // A file name holding bytes no one can read is shown escaped.
  sink.clear();
  COrv_CommandLineInfo cmd = parse({"-load", (base / "in/n\x1B[2Jo\xFF.tpk").string()});
  testing::internal::CaptureStderr();
  EXPECT_FALSE(LoadFromCommandLine(cmd, services, folders));
  const std::string line = testing::internal::GetCapturedStderr();
  // Both the line and the box show those bytes as backslash-x escapes, with the rest of the name
  // unchanged.
  EXPECT_NE(line.find("n\\x1B[2Jo\\xFF.tpk: "), std::string::npos) << line;
  ASSERT_EQ(sink.boxes().size(), 1u);
  EXPECT_NE(sink.last().request.text.find("n\\x1B[2Jo\\xFF.tpk\n"), std::string::npos);
}

TEST_F(LoadSwitch, IndirectionFile) {
  // The first line, before its CRLF, names the packet; the line after it still gives BOOK.
  tvtest::writeFile(folders.indirectionFolder / "next.txt", (folders.installFolder / "BOOK.TPK").string() + "\r\nrest\r\n");
  tvtest::writeFile(folders.installFolder / "BOOK.TPK", "CODE=BOOK");
  // The name after "@@@" is looked up in the indirection folder.
  COrv_CommandLineInfo cmd = parse({"-load", "@@@next.txt"});
  ASSERT_TRUE(LoadFromCommandLine(cmd, services, folders));
  EXPECT_EQ(cmd.m_strBook, "BOOK");
  // The indirection file is removed once it has been used.
  EXPECT_FALSE(fs::exists(folders.indirectionFolder / "next.txt"));

  // Names that would leave the folder are refused and touch nothing.
  tvtest::writeFile(base / "outside.txt", (folders.installFolder / "BOOK.TPK").string());
  // A parent step, a backslash, an empty name and ".." are each refused.
  for (const char* name : {"@@@../outside.txt", "@@@sub\\x", "@@@", "@@@.."}) {
    cmd = parse({"-load", name});
    EXPECT_FALSE(LoadFromCommandLine(cmd, services, folders)) << name;
  }
  // The file the "../" name points at is left in place.
  EXPECT_TRUE(fs::exists(base / "outside.txt"));
  // An indirection file that does not exist is refused.
  cmd = parse({"-load", "@@@missing.txt"});
  EXPECT_FALSE(LoadFromCommandLine(cmd, services, folders));
}

}  // namespace
