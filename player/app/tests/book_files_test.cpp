/*
 * Tests BookFileServices: reading book codes from packet and library files, the BackUp copy made
 * when a library arrives as a packet, menu shortcuts, and LoadFromCommandLine, against files built
 * by the packet and library writers of the tools. CountingInstaller records every file handed to
 * it and, when given a code, registers that code so later steps see the book as installed.
 */
#include "player/app/book_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/test_env.h"
#include "platform/ui/recording_sink.h"
#include "player/book/book_info.h"
#include "player/env/environment.h"
#include "player/app/command_line.h"
#include "tools/book/book_fixture.h"
#include "tools/packet/packet_writer.h"

namespace {

namespace fs = std::filesystem;
using orv::shell::BookFileServices;

// Registers what it is given under `code`, as the installer would.
struct CountingInstaller : orv::shell::BookInstaller {
  std::vector<fs::path> files;
  std::string code;
  int answer = 1;
  int InstallFile(const fs::path& path) override {
    files.push_back(path);
    // Registers only when a code was set and answer is nonzero; answer 0 stands for a failed
    // installation.
    if (!code.empty() && answer != 0) orv::COrv_BookInfo().Register(code, path.string(), 0, false);
    return answer;
  }
};

tvtools::book::Book book(const std::string& code, const std::string& title) {
  tvtools::book::Book b;
  b.code = code;
  b.title = title;
  b.echomarks.resize(1);
  b.echomarks[0].wordText = "One sentence.";
  return b;
}

struct BookFiles : ::testing::Test {
  plat::ui::RecordingSink sink;
  plat::ui::ScopedSink scoped{sink};
  CountingInstaller installer;
  // The installer is declared before the services built on it, so it already exists when services
  // takes it.
  BookFileServices services{installer};
  fs::path tmp = tvtest::sandbox().tmp;
  fs::path install;

  void SetUp() override {
    ASSERT_TRUE(orv::COrv_Environment().CreateDataPath());
    install = orv::COrv_Environment().GetInstallPath();
  }

  // One book with one member, written to the temporary folder; the path comes back even if the
  // writer fails, which EXPECT_TRUE reports.
  fs::path packet(const std::string& name, const std::string& code) {
    tvtools::PacketSpec spec;
    tvtools::PacketBook b;
    b.code = code;
    b.title = "Packet book";
    b.members.push_back({"ID ", std::string(58, 'x')});
    spec.books.push_back(b);
    const fs::path p = tmp / name;
    EXPECT_TRUE(tvtools::writePacket(p, spec));
    return p;
  }
  fs::path library(const std::string& name, const std::vector<tvtools::book::Book>& books) {
    const fs::path p = tmp / name;
    std::string error;
    EXPECT_TRUE(tvtools::book::writeLibraryFile(p, books, error)) << error;
    return p;
  }
};

TEST_F(BookFiles, CodesOfPacketsAndLibraries) {
  std::string code;
  fs::path p = packet("pk.tpk", "PKA");
  ASSERT_TRUE(services.ReadPacketCode(p, code));
  EXPECT_EQ(code, "PKA");
  // A real packet is read where it lies; the path argument is left unchanged.
  EXPECT_EQ(p, tmp / "pk.tpk");

  const fs::path lib = library("two.tvl", {book("LIBA", "First"), book("LIBB", "Second")});
  ASSERT_TRUE(services.ReadLibraryCode(lib, code));
  // A library with several books answers the code of its first book.
  EXPECT_EQ(code, "LIBA");

  // A book content file that came as a packet is installed as a library
  // from a copy in the BackUp folder, which is read instead; the file
  // itself stays as it was, and no other copy is left.
  fs::copy_file(lib, tmp / "asPacket.tpk");
  const std::string bytes = tvtest::readFile(lib);
  const fs::path backup = orv::COrv_Environment().GetBackUpPath(true);
  p = tmp / "asPacket.tpk";
  code.clear();
  ASSERT_TRUE(services.ReadPacketCode(p, code));
  EXPECT_EQ(code, "LIBA");
  // The path argument is replaced by the BackUp copy, now with a .tvl extension, and only that
  // copy went to the installer.
  EXPECT_EQ(p, backup / "asPacket.tvl");
  EXPECT_EQ(installer.files, std::vector<fs::path>{backup / "asPacket.tvl"});
  EXPECT_EQ(tvtest::readFile(p), bytes);
  EXPECT_EQ(tvtest::readFile(tmp / "asPacket.tpk"), bytes);
  EXPECT_FALSE(fs::exists(tmp / "asPacket.tvl"));
  EXPECT_FALSE(fs::exists(install / "asPacket.tvl"));
  // A different file of that name in the BackUp folder keeps its place.
  tvtest::writeFile(backup / "other.tvl", "a different library");
  fs::copy_file(lib, tmp / "other.tpk");
  p = tmp / "other.tpk";
  ASSERT_TRUE(services.ReadPacketCode(p, code));
  // When the BackUp folder already holds a different file of that name, the copy takes the name
  // with " (2)" added.
  EXPECT_EQ(p, backup / "other (2).tvl");
  EXPECT_EQ(tvtest::readFile(backup / "other.tvl"), "a different library");
  // An installation that fails leaves no copy anywhere.
  installer.answer = 0;
  fs::copy_file(lib, tmp / "refused.tpk");
  p = tmp / "refused.tpk";
  EXPECT_FALSE(services.ReadPacketCode(p, code));
  EXPECT_FALSE(fs::exists(backup / "refused.tvl"));
  EXPECT_FALSE(fs::exists(tmp / "refused.tvl"));
  EXPECT_TRUE(fs::exists(tmp / "refused.tpk"));
  installer.answer = 1;

  // Damaged files give no code.
  tvtest::writeFile(tmp / "bad.tpk", "TPK\0garbage that is no packet");
  tvtest::writeFile(tmp / "bad.tvl", "not a library");
  p = tmp / "bad.tpk";
  EXPECT_FALSE(services.ReadPacketCode(p, code));
  EXPECT_FALSE(services.ReadLibraryCode(tmp / "bad.tvl", code));
}

TEST_F(BookFiles, ShortcutsForTheInstalledBooksOfTheSource) {
  const fs::path lib = library("three.tvl", {book("LIBA", "First"), book("LIBB", "Second"), book("LIBC", "Third")});
  const fs::path menu = tvtest::sandbox().base / "menu";
  orv::COrv_Environment().SetInstallMenuFolder(menu.string());
  // Two of the three books of the library are registered with titles; the third stays only in the
  // file.
  for (const char* c : {"LIBA", "LIBB"}) {
    orv::COrv_BookInfo info;
    ASSERT_TRUE(info.Register(c, lib.string(), 0, false));
    ASSERT_TRUE(info.SetTitle(std::string(c) == "LIBA" ? "First" : "Second", -1));
  }
  // One shortcut per installed book of the same source, named by its title and starting it with
  // -tv and its code.
  ASSERT_TRUE(services.CreateShortcuts("LIBA"));
  EXPECT_NE(tvtest::readFile(menu / "First.desktop").find("-tv LIBA"), std::string::npos);
  EXPECT_NE(tvtest::readFile(menu / "Second.desktop").find("-tv LIBB"), std::string::npos);
  EXPECT_FALSE(fs::exists(menu / "Third.desktop"));  // in the file, not installed

  // An unknown code fails, and so does a book registered with an empty source.
  EXPECT_FALSE(services.CreateShortcuts("NOPE"));
  orv::COrv_BookInfo().Register("NOSRC", "", 0, false);
  EXPECT_FALSE(services.CreateShortcuts("NOSRC"));
}

TEST_F(BookFiles, LoadSwitchInstallsARealPacket) {
  const fs::path p = packet("tvpkb.tpk", "PKB");
  installer.code = "PKB";
  COrv_CommandLineInfo cmd;
  cmd.Parse({"-load", p.string()});
  EXPECT_TRUE(orv::shell::LoadFromCommandLine(cmd, services));
  ASSERT_EQ(installer.files.size(), 1u);
  // The packet is copied into the install folder with its name upper-cased, and the command line
  // then names its code as the book, m_bBook set to 1.
  EXPECT_EQ(installer.files[0], install / "TVPKB.TPK");
  EXPECT_EQ(cmd.m_strBook, "PKB");
  EXPECT_EQ(cmd.m_bBook, 1);

  // Installed already: nothing is installed again.
  COrv_CommandLineInfo again;
  // The book is registered already, so nothing is installed again, and m_strBook stays empty.
  again.Parse({"-load", p.string(), "-nopen"});
  EXPECT_TRUE(orv::shell::LoadFromCommandLine(again, services));
  EXPECT_EQ(installer.files.size(), 1u);
  EXPECT_EQ(again.m_strBook, "");
}

}  // namespace
