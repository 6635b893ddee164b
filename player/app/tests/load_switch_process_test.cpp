// The load switch of the real program, one bad input after another: what
// the user is told, the exit code, and the data path and the user's own
// folder before and after, byte for byte.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/fs/config_root.h"
#include "platform/testing/test_env.h"
#include "platform/ui/test_mode.h"
#include "platform/riff/riff.h"
#include "player/book/book_info.h"
#include "player/testing/content_fixture.h"
#include "player/testing/damaged_speech.h"
#include "player/env/environment.h"
#include "tools/packet/installable_packet.h"
#include "shared/scrambler/scrambler.h"
#include "tools/book/book_fixture.h"

namespace {

namespace fs = std::filesystem;

// The size and a hash of a file's bytes: listings stay readable.
std::string digest(const std::string& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
  return std::to_string(bytes.size()) + " bytes, " + std::to_string(h);
}

// Every file below `folder` with its bytes (as a digest; folders end in
// '/'), links with their target.
std::map<std::string, std::string> listing(const fs::path& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  if (!fs::exists(folder, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), folder).string();
    if (it->is_symlink()) {
      out[rel] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[rel + "/"] = "";
    } else if (it->is_regular_file()) {
      out[rel] = digest(tvtest::readFile(it->path()));
    } else {
      out[rel] = "(special)";
    }
  }
  return out;
}

struct RunResult {
  int exitCode = -1;
  std::string error;  // standard error
};

struct LoadSwitchProcess : ::testing::Test {
  fs::path base = tvtest::sandbox().base;
  fs::path user = base / "work";  // the user's own folder
  fs::path log = base / "events.log";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  fs::path data;

  void SetUp() override {
    env.insert("TALVANE_TEST_MODE", "silent");
    env.insert("TALVANE_TEST_LOG", QString::fromStdString(log.string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    fs::create_directories(user / "some" / "folder");
    ASSERT_EQ(run({"-instal"}).exitCode, 0);
    data = orv::COrv_Environment().GetDataPath();
    ASSERT_FALSE(data.empty());
  }

  RunResult run(const std::vector<std::string>& args) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(user.string()));
    QStringList list;
    for (const std::string& a : args) list << QString::fromStdString(a);
    p.start(TV_ORVEX, list);
    RunResult r;
    if (!p.waitForFinished(60000)) {
      p.kill();
      p.waitForFinished();
      return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.error = p.readAllStandardError().toStdString();
    return r;
  }

  // The texts of the message boxes shown since the log was last read.
  std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (const auto& e : plat::ui::parseTestLog(tvtest::readFile(log)))
      if (!e.isBeep && !e.isHelp) out.push_back(e.text);
    fs::remove(log);
    return out;
  }

  fs::path library(const fs::path& at, const std::string& code) {
    std::string error;
    EXPECT_TRUE(tvtools::book::writeLibraryFile(at, {installtest::referenceBook(code)}, error)) << error;
    return at;
  }
};

TEST_F(LoadSwitchProcess, BadInputsAreRefusedOnceWithExitCodeOneAndTouchNothing) {
  // The machine hive must survive any "@@@" name.
  const fs::path machineHive = plat::fs::machineSettingsFolder() / "HKEY_LOCAL_MACHINE.hive";
  ASSERT_TRUE(fs::exists(machineHive));
  const fs::path settings = plat::fs::machineSettingsFolder() / "Qlonwin.dpl";
  if (!fs::exists(settings)) tvtest::writeFile(settings, "[Datapath]\r\n");

  tvtest::writeFile(user / "notes.txt", std::string(100000, 'n'));
  tvtest::writeFile(user / "noextension", "CD");
  tvtest::writeFile(user / "TPKNEW.TPK", "TPK");
  ASSERT_EQ(::mkfifo((user / "pipe.tpk").c_str(), 0644), 0);
  // A library cut in half.
  const fs::path whole = library(base / "whole.tvl", "CUTB");
  const std::string bytes = tvtest::readFile(whole);
  tvtest::writeFile(user / "cut.tvl", bytes.substr(0, bytes.size() / 2));
  tvtest::writeFile(user / "garbage.tpk", "TPK\0 this is no packet at all");
  // Libraries whose index counts what it does not hold, and cut ones.
  for (const auto& [name, count] : std::vector<std::pair<std::string, uint16_t>>{
           {"count0.tvl", 0}, {"count7fff.tvl", 0x7FFF}, {"countffff.tvl", 0xFFFF}}) {
    std::string b = bytes;
    b[4] = static_cast<char>(count & 0xFF);
    b[5] = static_cast<char>(count >> 8);
    tvtest::writeFile(user / name, b);
  }
  tvtest::writeFile(user / "empty.tvl", "");
  tvtest::writeFile(user / "eight.tvl", bytes.substr(0, 8));
  tvtest::writeFile(user / "hive.tvl", tvtest::readFile(machineHive));
  ASSERT_TRUE(tvtools::writePacket(user / "packet.tvl", installtest::packetSpec("PKT")));

  struct Case {
    const char* what;
    std::string file;
    std::string told;  // on standard error ("" none)
  };
  const std::vector<Case> cases{
      {"machine hive through @@@", "@@@HKEY_LOCAL_MACHINE.hive", "indirection file names no packet"},
      {"settings through @@@", "@@@Qlonwin.dpl", "indirection file names no packet"},
      {"path through @@@", "@@@../machine/Qlonwin.dpl", "indirection file names no packet"},
      {"missing @@@ file", "@@@nothing.txt", "the file was not found"},
      {"missing file", "absent.tpk", "the file was not found"},
      {"a folder", "some/folder/", "this is a folder, not a file"},
      {"a special file", "pipe.tpk", "the file cannot be read"},
      {"a text file", "notes.txt", "only packet (.tpk) and library (.tvl) files"},
      {"no extension", "noextension", "only packet (.tpk) and library (.tvl) files"},
      {"TPK name not installed", "TPKNEW.TPK", "the Talvane this packet names is not installed"},
      {"a library cut in half", "cut.tvl", "index record 1 points outside the file"},
      {"a damaged packet", "garbage.tpk", "the packet is damaged or cannot be read"},
      {"a library counting no book", "count0.tvl", "the library is damaged or cannot be read"},
      {"a library counting 0x7FFF books", "count7fff.tvl", "the library is damaged or cannot be read"},
      {"a library counting 0xFFFF books", "countffff.tvl", "the library is damaged or cannot be read"},
      {"an empty library", "empty.tvl", "the library is damaged or cannot be read"},
      {"a library cut to 8 bytes", "eight.tvl", "the library is damaged or cannot be read"},
      {"a settings hive named as a library", "hive.tvl", "the library is damaged or cannot be read"},
      {"a packet named as a library", "packet.tvl", "this file is a packet, not a library"},
  };
  for (const Case& c : cases) {
    const auto dataBefore = listing(data), userBefore = listing(user), machineBefore = listing(plat::fs::machineSettingsFolder());
    boxes();
    const RunResult r = run({"-load", c.file});
    EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.error;
    if (c.told.empty()) {
      EXPECT_EQ(r.error.find("orvex: "), std::string::npos) << c.what << ": " << r.error;
    } else {
      // One line, naming the user's own file.
      EXPECT_NE(r.error.find("orvex: " + c.file + ": "), std::string::npos) << c.what << ": " << r.error;
      EXPECT_NE(r.error.find(c.told), std::string::npos) << c.what << ": " << r.error;
      EXPECT_EQ(r.error.find("orvex: ", r.error.find("orvex: ") + 1), std::string::npos) << c.what << ": " << r.error;
    }
    // One box, the reader's or the installer's own or else the refusal's:
    // a learner who opened the file from the desktop sees no standard error.
    const std::vector<std::string> shown = boxes();
    EXPECT_EQ(shown.size(), 1u) << c.what;
    for (const std::string& text : shown)
      EXPECT_NE(text.find(c.file), std::string::npos) << c.what << ": the box names " << text;
    EXPECT_EQ(listing(data), dataBefore) << c.what;
    EXPECT_EQ(listing(user), userBefore) << c.what;
    EXPECT_EQ(listing(plat::fs::machineSettingsFolder()), machineBefore) << c.what;
  }
  EXPECT_TRUE(fs::is_directory(data / "Install"));
  std::vector<std::string> codes;
  EXPECT_EQ(orv::COrv_BookInfo().GetInstalledBooks(codes), 0);
}

// A library named without a folder is installed from a copy: the user's
// file stays where it was, also when the same file lies in BackUp already.
TEST_F(LoadSwitchProcess, TheUsersOwnFileIsNeverMovedOrDeleted) {
  library(user / "mybook.tvl", "MYBOOK");
  const auto userBefore = listing(user);
  RunResult r = run({"-load", "mybook.tvl", "-nostart"});
  EXPECT_EQ(r.exitCode, 0) << r.error;
  EXPECT_EQ(listing(user), userBefore);
  EXPECT_TRUE(orv::COrv_BookInfo().IsInstalled("MYBOOK"));

  // Again, with the identical file in BackUp and the book installed.
  r = run({"-load", "mybook.tvl", "-nostart"});
  EXPECT_EQ(r.exitCode, 0) << r.error;
  EXPECT_EQ(listing(user), userBefore);

  // An indirection file that names it is used once and removed; the file
  // it names stays.
  fs::create_directories(plat::fs::windowsFolder());
  tvtest::writeFile(plat::fs::windowsFolder() / "next.txt", (user / "mybook.tvl").string() + "\n");
  r = run({"-load", "@@@next.txt", "-nostart"});
  EXPECT_EQ(r.exitCode, 0) << r.error;
  EXPECT_FALSE(fs::exists(plat::fs::windowsFolder() / "next.txt"));
  EXPECT_EQ(listing(user), userBefore);
}

}  // namespace

namespace {

// A start that fails after its box ends with exit code 1 as well: an
// installation that needs repairing.
TEST_F(LoadSwitchProcess, AStartThatFailsEndsWithItsBoxAndExitCodeOne) {
  orv::COrv_Environment().SetAppPath((base / "elsewhere").string());
  boxes();
  const RunResult r = run({});
  EXPECT_EQ(r.exitCode, 1) << r.error;
  EXPECT_EQ(boxes(), std::vector<std::string>{"There is a Talvane Player installation which was corrupted or never "
                                              "executed.\nPlease re-install the Talvane Player."});
}

// A player that cannot use the folder of its sockets (a runtime folder of
// another user, as su leaves it) says so in a box and a line and ends with
// exit code 1, without installing the file it was asked to: it would
// otherwise read the failure as another copy running and hand its request
// to nobody.
TEST_F(LoadSwitchProcess, ARuntimeFolderOfAnotherUserEndsTheStartWithItsReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make another user's folder";
  char runtime[] = "/tmp/tvrun-XXXXXX";
  ASSERT_NE(::mkdtemp(runtime), nullptr);
  ASSERT_EQ(::chown(runtime, 65534, 65534), 0);
  env.insert("XDG_RUNTIME_DIR", runtime);
  library(user / "mybook.tvl", "MYBOOK");
  boxes();
  const RunResult r = run({"-load", "mybook.tvl"});
  fs::remove_all(runtime);
  EXPECT_EQ(r.exitCode, 1) << r.error;
  const std::string text = std::string("The Talvane Player cannot start: the folder ") + runtime +
                           " cannot be used: it belongs to another user.";
  EXPECT_NE(r.error.find("orvex: " + text + "\n"), std::string::npos) << r.error;
  EXPECT_EQ(boxes(), std::vector<std::string>{text});
  EXPECT_FALSE(orv::COrv_BookInfo().IsInstalled("MYBOOK"));
}

// Without any audio device the program says so in its box and ends with a
// non-zero exit code, so that a script starting it learns that it did not
// run.
TEST_F(LoadSwitchProcess, NoAudioDeviceEndsWithItsBoxAndANonZeroExitCode) {
  env.insert("TALVANE_TEST_MODE", "none");
  boxes();
  const RunResult r = run({});
  EXPECT_NE(r.exitCode, 0) << r.error;
  EXPECT_NE(r.exitCode, -1) << "the program did not end by itself";
  EXPECT_EQ(boxes(), std::vector<std::string>{"Audio device not available"});
}

}  // namespace

// --- Damaged speech in a library ----------------------------------------------------

namespace {

using booktest::put16;
using booktest::put32;
using booktest::SpeechLibrary;

// Nothing damaged is ever registered: speech that is no whole, valid WAV
// file the player can play, and an Echomark without records, refuse the
// library with the Talvane, the Echomark and the member named, in the
// box and in the one line on standard error, and leave the data path as it
// was.
TEST_F(LoadSwitchProcess, ALibraryWithDamagedSpeechIsRefusedNamingItsEchomarkAndMember) {
  const SpeechLibrary lib;
  for (const booktest::SpeechDamage& c : booktest::speechDamages()) {
    tvtest::writeFile(user / "speech.tvl", lib.withSpeech(c.spoil));
    const auto dataBefore = listing(data), userBefore = listing(user);
    boxes();
    const RunResult r = run({"-load", "speech.tvl", "-nostart"});
    EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.error;
    EXPECT_NE(r.error.find("orvex: speech.tvl: Talvane SPEECH: "), std::string::npos) << c.what << ": " << r.error;
    EXPECT_NE(r.error.find("Echomark 1"), std::string::npos) << c.what << ": " << r.error;
    EXPECT_NE(r.error.find("\"001\""), std::string::npos) << c.what << ": " << r.error;
    const std::vector<std::string> shown = boxes();
    ASSERT_EQ(shown.size(), 1u) << c.what;
    EXPECT_NE(shown[0].find("speech.tvl"), std::string::npos) << c.what << ": " << shown[0];
    EXPECT_NE(shown[0].find("Echomark 1"), std::string::npos) << c.what << ": " << shown[0];
    EXPECT_EQ(listing(data), dataBefore) << c.what;
    EXPECT_EQ(listing(user), userBefore) << c.what;
  }

  tvtest::writeFile(user / "speech.tvl", lib.withEmptyLastEchomark());
  boxes();
  RunResult r = run({"-load", "speech.tvl", "-nostart"});
  EXPECT_EQ(r.exitCode, 1) << r.error;
  EXPECT_NE(r.error.find("orvex: speech.tvl: Talvane SPEECH: Echomark 2 has no records"), std::string::npos) << r.error;
  EXPECT_EQ(boxes().size(), 1u);
  std::vector<std::string> codes;
  EXPECT_EQ(orv::COrv_BookInfo().GetInstalledBooks(codes), 0);

  // The undamaged library installs: the table above spoils nothing else.
  tvtest::writeFile(user / "speech.tvl", lib.bytes());
  r = run({"-load", "speech.tvl", "-nostart"});
  EXPECT_EQ(r.exitCode, 0) << r.error;
  EXPECT_TRUE(orv::COrv_BookInfo().IsInstalled("SPEECH"));
}

}  // namespace

namespace {

// What an installation killed on the way left (a copy in the install
// folder, a content file nothing registers, an unpacking folder) is
// removed at the next start; a file no journal names stays.
TEST_F(LoadSwitchProcess, TheNextStartRemovesWhatAKilledInstallationLeft) {
  const fs::path install = data / "Install", talvanes = data / "Talvanes";
  tvtest::writeFile(install / "X.TPK", "a copy cut short");
  tvtest::writeFile(install / ".install-p999999999.journal", (install / "X.TPK").string() + "\n");
  tvtest::writeFile(talvanes / "Hamlet.tvl", "a content file never registered");
  tvtest::writeFile(talvanes / ".install-p999999998.journal", (talvanes / "Hamlet.tvl").string() + "\n");
  tvtest::writeFile(talvanes / "Mine.tvl", "named by no journal");
  const fs::path unpack = plat::fs::configRoot() / "unpack" / "p999999997";
  tvtest::writeFile(unpack / "part.tmp", "unpacked");
  ASSERT_EQ(run({"-instal"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(install / "X.TPK"));
  EXPECT_FALSE(fs::exists(install / ".install-p999999999.journal"));
  EXPECT_FALSE(fs::exists(talvanes / "Hamlet.tvl"));
  EXPECT_FALSE(fs::exists(talvanes / ".install-p999999998.journal"));
  EXPECT_FALSE(fs::exists(unpack));
  EXPECT_TRUE(fs::exists(talvanes / "Mine.tvl"));
}

// The player's copy of a file the user keeps unreadable to others has the
// mode of a new file: the installed book reads it like any other.
TEST_F(LoadSwitchProcess, ACopyGetsTheModeOfANewFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser reads a file of mode 000";
  library(user / "locked.tvl", "LOCKED");
  fs::permissions(user / "locked.tvl", fs::perms::none);
  const RunResult r = run({"-load", "locked.tvl", "-nostart"});
  EXPECT_EQ(r.exitCode, 0) << r.error;
  ASSERT_TRUE(orv::COrv_BookInfo().IsInstalled("LOCKED"));
  const fs::path source = orv::COrv_BookInfo("LOCKED").GetSourceFile(-1, false);
  const fs::perms p = fs::status(source).permissions();
  EXPECT_NE(p & fs::perms::owner_read, fs::perms::none) << source;
  EXPECT_NE(p & fs::perms::others_read, fs::perms::none) << source;
  EXPECT_EQ(fs::status(user / "locked.tvl").permissions(), fs::perms::none) << "the user's own file is untouched";
}

// A packet whose speech is in a sample format the player does not play is
// refused naming the format, on the refusal line and in the box; 16-bit
// speech of the same packet installs.
TEST_F(LoadSwitchProcess, SpeechInASampleFormatThePlayerDoesNotPlayIsNamed) {
  struct Case {
    const char* file;
    std::string wav;
    const char* named;  // nullptr: installed
  };
  const std::vector<Case> cases{
      {"pcm16.tpk", installtest::wavIn(1, 16), nullptr},
      {"pcm32.tpk", installtest::wavIn(1, 32), "32-bit PCM"},
      {"float32.tpk", installtest::wavIn(3, 32), "32-bit float"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    tvtools::PacketSpec spec = installtest::packetSpec("SAMPLES");
    for (tvtools::PacketMember& m : spec.books[0].members)
      if (m.name == "002") m.data = c.wav;
    ASSERT_TRUE(tvtools::writePacket(user / c.file, spec));
    boxes();
    const RunResult r = run({"-load", c.file, "-nostart"});
    std::vector<std::string> codes;
    orv::COrv_BookInfo().GetInstalledBooks(codes);
    if (!c.named) {
      EXPECT_EQ(r.exitCode, 0) << r.error;
      EXPECT_EQ(r.error.find("orvex: "), std::string::npos) << r.error;
      EXPECT_EQ(codes, std::vector<std::string>{"SAMPLES"});
      orv::COrv_BookInfo("SAMPLES").Unregister();
      continue;
    }
    const std::string reason = std::string("speech member \"002\": sample format ") + c.named + " cannot be played";
    EXPECT_EQ(r.exitCode, 1) << r.error;
    EXPECT_NE(r.error.find("orvex: " + std::string(c.file) + ": " + reason + "\n"), std::string::npos) << r.error;
    const std::vector<std::string> shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(reason), std::string::npos) << shown[0];
    EXPECT_TRUE(codes.empty());
  }
}

}  // namespace
