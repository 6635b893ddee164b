// The book menu's entries: each way of installing a book (the demo folder
// at a start, the load switch, the install dialog, the auto-install list)
// leaves an entry that starts that book, and each way of taking books away
// (Remove in the catalogue, the uninstall switch) takes the entry with it.
#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/testing/test_env.h"
#include "platform/ui/recording_sink.h"
#include "player/app/auto_install.h"
#include "player/app/book_files.h"
#include "player/app/command_line.h"
#include "player/app/load_switch.h"
#include "player/app/setup.h"
#include "player/book/book_info.h"
#include "player/env/environment.h"
#include "player/install/install_dlg.h"
#include "player/install/packet_installer.h"
#include "player/views/open_tv_dlg.h"
#include "tools/packet/installable_packet.h"

namespace {

namespace fs = std::filesystem;
using orv::shell::COrv_Setup;

struct BookMenuEntries : ::testing::Test {
  plat::ui::RecordingSink sink;
  plat::ui::ScopedSink scoped{sink};
  fs::path prog = tvtest::sandbox().base / "prog";
  fs::path packets = tvtest::sandbox().base / "packets";
  orv::install::PacketInstaller installer;

  void SetUp() override {
    ASSERT_TRUE(orv::COrv_Environment().CreateDataPath());
    fs::create_directories(packets);
  }
  // A packet of one book in `folder`, named after its code.
  static fs::path packet(const fs::path& folder, const std::string& code) {
    fs::create_directories(folder);
    const fs::path path = folder / (code + ".tpk");
    EXPECT_TRUE(tvtools::writePacket(path, installtest::packetSpec(code)));
    return path;
  }
  // An outside installer copied the book's file and left the list, with
  // these keys of the book.
  void autoInstall(const std::string& code, const std::string& keys) {
    const fs::path content = packets / (code + ".tvl");
    std::string error;
    ASSERT_TRUE(tvtools::book::writeLibraryFile(content, {installtest::referenceBook(code)}, error)) << error;
    const fs::path list = tvtest::sandbox().base / "AUTOINST.TVI";
    tvtest::writeFile(list, "[MASTERINDEX]\r\nPath=" + packets.string() + "\r\n001=" + code + "\r\n[" + code +
                                "]\r\nSourceFile=" + code + ".tvl\r\n" + keys);
    orv::shell::ReadAutoInstallList(list);
  }
  // The text of the menu entry that starts `code`, empty when none does.
  static std::string entryStarting(const std::string& code) {
    const fs::path menu = orv::COrv_Environment().GetInstallMenuFolder();
    std::error_code ec;
    if (menu.empty() || !fs::is_directory(menu, ec)) return {};
    for (const auto& e : fs::directory_iterator(menu, ec)) {
      const std::string text = tvtest::readFile(e.path());
      if (text.find("-tv " + code + "\n") != std::string::npos) return text;
    }
    return {};
  }
};

TEST_F(BookMenuEntries, EveryInstallMakesOneAndRemoveOrUninstallTakesItAway) {
  const struct Install {
    const char* name;
    std::function<void(BookMenuEntries&, const std::string& code)> run;
    const char* entryName = "Hamlet";  // none: the book's code
  } installs[] = {
      {"demo folder at a start",
       [](BookMenuEntries& t, const std::string& code) {
         packet(orv::COrv_Environment().GetDemoPath(), code);
         COrv_Setup(t.prog).InstallDemoPackets(t.installer);
       }},
      {"load switch",
       [](BookMenuEntries& t, const std::string& code) {
         orv::shell::BookFileServices services(t.installer);
         COrv_CommandLineInfo cmd;
         cmd.Parse({"-load", packet(t.packets, code).string(), "-nopen"});
         EXPECT_TRUE(orv::shell::LoadFromCommandLine(cmd, services));
       }},
      {"install dialog",
       [](BookMenuEntries& t, const std::string& code) {
         orv::install::COrv_InstallDlg dlg;
         ASSERT_EQ(dlg.AddFiles({packet(t.packets, code)}), 1);
         ASSERT_TRUE(dlg.OnInstall());
         for (int i = 0; i < 2000 && dlg.IsInstalling(); ++i) QTest::qWait(5);
         ASSERT_FALSE(dlg.IsInstalling());
       }},
      {"auto-install list",
       [](BookMenuEntries& t, const std::string& code) { t.autoInstall(code, "Title=Hamlet\r\nCategory=4\r\n"); }},
      // A book that has no title has its entry under its code.
      {"auto-install list, no title",
       [](BookMenuEntries& t, const std::string& code) { t.autoInstall(code, "Category=4\r\n"); }, nullptr},
  };
  const struct Removal {
    const char* name;
    std::function<void(BookMenuEntries&, const std::string& code)> run;
  } removals[] = {
      {"Remove in the catalogue",
       [](BookMenuEntries&, const std::string& code) {
         EXPECT_TRUE(orv::views::InstalledCatalogue().RemoveBook(code));
         EXPECT_FALSE(orv::COrv_BookInfo().IsInstalled(code));
       }},
      {"uninstall switch", [](BookMenuEntries& t, const std::string&) { COrv_Setup(t.prog).Uninstall(); }},
  };
  int n = 0;
  for (const Install& install : installs)
    for (const Removal& removal : removals) {
      SCOPED_TRACE(std::string(install.name) + ", then " + removal.name);
      // Each case a book of its own: the uninstall switch leaves its book
      // installed.
      const std::string code = "BOOK" + std::to_string(++n);
      ASSERT_TRUE(COrv_Setup::CreateBookMenu());
      install.run(*this, code);
      EXPECT_TRUE(orv::COrv_BookInfo().IsInstalled(code));
      const std::string entry = entryStarting(code);
      EXPECT_FALSE(entry.empty()) << "no entry starts the book";
      if (entry.empty()) continue;
      const std::string name = install.entryName ? install.entryName : code;
      EXPECT_NE(entry.find("Name=" + name + "\n"), std::string::npos) << entry;
      removal.run(*this, code);
      EXPECT_EQ(entryStarting(code), "") << "the entry stayed";
    }
}

}  // namespace
