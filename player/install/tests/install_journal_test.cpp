#include "player/install/install_journal.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/program_folder.h"
#include "platform/fs/temp_files.h"
#include "platform/testing/test_env.h"
#include "player/env/environment.h"

namespace {

namespace fs = std::filesystem;
using orv::install::COrv_InstallJournal;

// A journal left by a process that no longer runs (no process has this id)
// names files: those of its folder go unless claimed; nothing outside the
// folder, no folder and no link is ever touched; the journals of running
// processes, this one's included, stay with their files.
TEST(InstallJournal, ALeftJournalRemovesItsFilesOnly) {
  const fs::path base = tvtest::sandbox().base;
  const fs::path folder = base / "Talvanes";
  fs::create_directories(folder / "sub.tvl");
  for (const char* name : {"left.tvl", "used.tvl", "running.tvl", "target.tvl"})
    tvtest::writeFile(folder / name, name);
  tvtest::writeFile(base / "outside.tvl", "outside");
  fs::create_symlink(folder / "target.tvl", folder / "link.tvl");
  const fs::path dead = folder / ".install-p999999999.journal";
  tvtest::writeFile(dead, (folder / "left.tvl").string() + "\n" + (folder / "used.tvl").string() + "\n" +
                              (base / "outside.tvl").string() + "\n" + (folder / "sub.tvl").string() + "\n" +
                              (folder / "link.tvl").string() + "\nrelative.tvl\n" +
                              (folder / "missing.tvl").string() + "\n");
  {
    COrv_InstallJournal mine(folder);
    ASSERT_TRUE(mine.Add(folder / "running.tvl"));
    const fs::path mineFile = folder / (".install-p" + std::to_string(::getpid()) + ".journal");
    ASSERT_TRUE(fs::exists(mineFile));

    COrv_InstallJournal::RemoveLeftovers(folder, [&](const fs::path& f) { return f == folder / "used.tvl"; });
    EXPECT_FALSE(fs::exists(folder / "left.tvl"));
    EXPECT_FALSE(fs::exists(dead));
    for (const fs::path& kept : {folder / "used.tvl", base / "outside.tvl", folder / "sub.tvl", folder / "target.tvl",
                                 folder / "running.tvl", mineFile})
      EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_TRUE(fs::is_symlink(folder / "link.tvl"));
  }
  // A finished installation leaves no journal.
  EXPECT_FALSE(fs::exists(folder / (".install-p" + std::to_string(::getpid()) + ".journal")));
  EXPECT_TRUE(fs::exists(folder / "running.tvl"));
}

// A start removes what killed players and installers left: their
// unpacked speech, spots and takes (named with their process id), the
// temporaries of journals they were writing and half-written content
// files. The files of running processes, and names it cannot tie to a
// process, stay.
TEST(InstallJournal, TheNextStartRemovesWhatDeadProcessesLeft) {
  ASSERT_TRUE(orv::COrv_Environment().CreateDataPath());
  const fs::path tmp = plat::fs::systemTempFolder();
  const fs::path talvanes = orv::COrv_Environment().GetTalvanesPath(false);
  const std::string mine = std::to_string(::getpid());
  const std::vector<fs::path> gone = {tmp / "MIO999999999_1A.tmp", tmp / "~ov999999999_2B.tmp",
                                      talvanes / "..install-p999999999.journal.~wrAbCdEf",
                                      talvanes / ".tvw12AB.tmp"};
  const std::vector<fs::path> kept = {tmp / ("MIO" + mine + "_3C.tmp"), tmp / ("~ov" + mine + "_4D.tmp"),
                                      tmp / "MIOABC.tmp", tmp / "MIO999999999_1A.txt", tmp / "other999999999_1.tmp",
                                      talvanes / "Hamlet.tvl"};
  for (const auto& f : gone) tvtest::writeFile(f, "x");
  for (const auto& f : kept) tvtest::writeFile(f, "x");
  fs::create_symlink(tmp / "MIOABC.tmp", tmp / "MIO999999999_5E.tmp");
  orv::install::RemoveInstallLeftovers();
  for (const auto& f : gone) EXPECT_FALSE(fs::exists(f)) << f;
  for (const auto& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_TRUE(fs::is_symlink(tmp / "MIO999999999_5E.tmp"));
}

// What a process names its temporary files with, the sweep recognises.
TEST(InstallJournal, ProcessTempFilesCarryTheirProcess) {
  plat::fs::TempFile t;
  ASSERT_FALSE(plat::fs::createProcessTempFile(tvtest::sandbox().tmp, "MIO", t));
  EXPECT_EQ(t.path.filename().string().rfind("MIO" + std::to_string(::getpid()) + "_", 0), 0u) << t.path;
  EXPECT_EQ(plat::fs::removeDeadProcessTempFiles(tvtest::sandbox().tmp, {"MIO"}), 0);
  EXPECT_TRUE(fs::exists(t.path));
}

}  // namespace
