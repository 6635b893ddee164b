// Every question whose Yes removes or overwrites a learner's things acts on
// an explicit Yes alone. The answer 0 (what the real box answers when a
// termination signal ends its loop), No, Cancel (a button these boxes do
// not have) and Escape or a close request (which these boxes ignore, so
// that they stay open until the script runs out and then answer 0) leave
// everything as it was.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "listctl/core/library.h"
#include "listctl/core/messages.h"
#include "platform/testing/test_env.h"
#include "platform/ui/message_box.h"
#include "platform/ui/recording_sink.h"
#include "platform/win/window.h"
#include "player/book/packet_file.h"
#include "player/env/environment.h"
#include "player/views/data_path_dlg.h"
#include "player/views/open_tv_dlg.h"
#include "tools/packet/packet_writer.h"

using namespace orv::views;
namespace fs = std::filesystem;
namespace pw = plat::win;
namespace lx = lindra;

namespace {

class Catalogue : public CatalogueSource {
 public:
  std::vector<std::string> removed;
  std::vector<CatalogueBook> ReadBooks() override {
    CatalogueBook b;
    b.code = "MINE";
    b.title = "My book";
    b.category = b.difficulty = 1;
    return {b};
  }
  bool RemoveBook(const std::string& code) override {
    removed.push_back(code);
    return true;
  }
  bool CanRemove() override { return true; }
};

// Gives one folder, under its suggested name.
class OneFolder : public DataPathChooser {
 public:
  explicit OneFolder(std::string folder) : folder_(std::move(folder)) {}
  std::string ChooseFolder(QWidget*, const std::string&, const std::string&) override { return folder_; }
  std::optional<std::string> AskName(QWidget*, const std::string&, const std::string&,
                                     const std::string& suggested) override {
    return suggested;
  }
  bool Browse(const std::string&) override { return true; }

 private:
  std::string folder_;
};

int g_module;

class RemovalQuestions : public ::testing::Test {
 protected:
  void SetUp() override {
    pw::test::reset();
    ASSERT_EQ(lx::LibraryEntry(reinterpret_cast<pw::HINSTANCE>(&g_module), lx::DLL_PROCESS_ATTACH), 1);
    standard = (tvtest::sandbox().base / "standard").string();
    fs::create_directories(standard);
    ::setenv("PUBLIC", standard.c_str(), 1);
    orv::COrv_Environment env;
    ASSERT_TRUE(env.CreateDataPath(&standard));
    ASSERT_TRUE(env.SetDataPath(standard, true));
  }
  void TearDown() override {
    ::unsetenv("PUBLIC");
    lx::LibraryEntry(reinterpret_cast<pw::HINSTANCE>(&g_module), lx::DLL_PROCESS_DETACH);
    pw::test::reset();
  }

  std::string standard;
  plat::ui::RecordingSink boxes;
  plat::ui::ScopedSink scoped{boxes};
};

TEST_F(RemovalQuestions, OnlyAnExplicitYesActs) {
  // Each caller sets up a thing of the learner's, asks, and answers
  // whether it acted on it.
  int round = 0;
  struct Caller {
    const char* name;
    std::function<bool()> askAndSee;
  };
  const Caller callers[] = {
      {"removing a book from the catalogue",
       [] {
         Catalogue books;
         COrv_OpenTvDlg dlg(nullptr, &books);
         dlg.show();
         QApplication::processEvents();
         pw::SendMessage(dlg.TitleList(), lx::LB_SETCURSEL, 0, 0);
         dlg.OnRemove();
         return !books.removed.empty();
       }},
      {"removing a data path",
       [&] {
         const std::string folder = (tvtest::sandbox().base / ("course " + std::to_string(++round))).string();
         OneFolder chooser(folder);
         COrv_DataPathDlg dlg(nullptr, &chooser, standard);
         plat::ui::RecordingSink quiet;  // making it asks nothing of the learner
         {
           const plat::ui::ScopedSink making(quiet);
           dlg.OnNew();
         }
         EXPECT_TRUE(fs::exists(fs::path(folder) / "Users")) << quiet.last().request.text;
         for (size_t i = 0; i < dlg.Rows().size(); ++i)
           if (dlg.Rows()[i].folder == folder) dlg.SelectRow(static_cast<int>(i));
         dlg.OnRemove();
         return !fs::exists(fs::path(folder) / "Users");
       }},
      {"installing over an installed book",
       [] {
         tvtools::PacketSpec spec;
         tvtools::PacketBook book;
         book.code = "MINE";
         book.title = "My book";
         book.members = {{"ID ", "id", 0}};
         spec.books.push_back(book);
         const fs::path packet = tvtest::sandbox().base / "mine.tpk";
         tvtest::writeFile(packet, tvtools::buildPacket(spec));
         COrv_PacketFile p;
         p.SetInstalledCheck([](const std::string&) { return true; });
         return p.ConfirmReinstall(packet.string(), "", 1, true) == 1;
       }},
  };
  struct Answer {
    const char* name;
    std::vector<int> script;
    bool acts;
  };
  const Answer answers[] = {
      {"no answer (the box's loop ended)", {0}, false},
      {"No", {plat::ui::IDNO}, false},
      {"Cancel", {plat::ui::IDCANCEL}, false},
      {"Escape, then the loop ends", {plat::ui::kGestureEscape}, false},
      {"a close request, then the loop ends", {plat::ui::kGestureClose}, false},
      {"Yes", {plat::ui::IDYES}, true},
  };
  for (const Caller& c : callers) {
    for (const Answer& a : answers) {
      SCOPED_TRACE(std::string(c.name) + ", " + a.name);
      boxes.clear();
      boxes.setScript(a.script);
      EXPECT_EQ(c.askAndSee(), a.acts);
      ASSERT_EQ(boxes.boxes().size(), 1u);
      EXPECT_EQ(boxes.last().request.buttons, plat::ui::Buttons::YesNo);
    }
  }
}

}  // namespace
