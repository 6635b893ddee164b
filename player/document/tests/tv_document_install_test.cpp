// A book installed from a packet by the real installer, opened as a
// document, walked through, closed and opened again.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/test_env.h"
#include "player/book/book_info.h"
#include "player/testing/document_fixture.h"
#include "player/document/tv_document.h"
#include "player/env/users.h"
#include "player/install/packet_installer.h"
#include "tools/packet/installable_packet.h"
#include "tools/packet/packet_writer.h"

namespace {

namespace fs = std::filesystem;
using Doc = COrv_TvDocument;

class InstalledDocument : public doctest::DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    const fs::path packet = tvtest::sandbox().base / "hamlet.tpk";
    ASSERT_TRUE(tvtools::writePacket(packet, installtest::packetSpec("HAMLET")));
    orv::install::PacketInstaller installer([] { return std::make_unique<orv::install::NoProgress>(); });
    ASSERT_EQ(installer.InstallFile(packet), 1);
    boxes.clear();
  }
};

TEST_F(InstalledDocument, OpensWalksClosesAndRestores) {
  around.host.settings[Doc::kSetSaveTvStatus] = 1;
  const std::string status = [] {
    orv::COrv_Users users;
    users.SetCurrentUser("");
    return users.GetUserFilePath("HAMLET", 3);
  }();
  {
    Doc doc(around.services());
    around.attach(doc);
    ASSERT_TRUE(doc.OnOpenDocument("hamlet"));
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(doc.GetTitle(), "Hamlet");
    ASSERT_EQ(doc.GetQuoteCount(), 2u);
    EXPECT_TRUE(doc.GetDamagedQuotes().empty());
    for (unsigned n = 1; n <= doc.GetQuoteCount(); ++n) {
      SCOPED_TRACE(n);
      ASSERT_TRUE(doc.GoToQuote(n, true, true));
      EXPECT_EQ(doc.GetCurrentQuote(), n);
      EXPECT_FALSE(doc.GetQuotePlayer().GetWaveFileName().empty());
    }
    // Echomark 1 has three speeds and its two segments.
    ASSERT_TRUE(doc.GoToQuote(1, false, true));
    EXPECT_NE(doc.GetQuoteStatus(0) & Doc::kHasSpeeds, 0u);
    EXPECT_EQ(doc.GetBundle().Waves().GetSegmentCount(), 2);
    EXPECT_TRUE(doc.SelectQuoteAudio(-1));
    EXPECT_TRUE(doc.CheckUserText("to be or not", true));
    EXPECT_EQ(doc.GetQuoteStatus(0) & Doc::kSolved, Doc::kSolved);
    ASSERT_TRUE(doc.GoToQuote(2, false, true));
    doc.OnCloseDocument();
  }
  // The status file was replaced whole: no temporary file is left beside it.
  ASSERT_TRUE(fs::exists(status));
  for (const auto& e : fs::directory_iterator(fs::path(status).parent_path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

  around.host.settings[Doc::kSetLoadTvStatusQuery] = 1;
  Doc again(around.services());
  ASSERT_TRUE(again.OnOpenDocument("HAMLET"));
  EXPECT_EQ(again.GetCurrentQuote(), 2u);
  EXPECT_EQ(again.GetQuoteStatus(1) & 0x6u, 0x6u);
  EXPECT_EQ(again.GetStateList().GetText(1), "to be or not");
  EXPECT_EQ(again.GetQuoteStatus(0) & Doc::kSolved, 0u);
  again.OnCloseDocument();
}

// The learner's progress in HAMLET: Echomark 1 solved, the session left at 2.
void storeProgress() {
  orv::COrv_Users users;
  users.SetCurrentUser("");
  ASSERT_TRUE(users.WriteQuoteStatusList("HAMLET", {3, 0}));
  ASSERT_TRUE(users.WriteLastQuote("HAMLET", 2));
}

// An information file that lost its content file's name (emptied, filled
// with junk, or cut) while the content file stays where the
// installation put it: the book opens with the learner's progress, and its
// information names the content file again.
TEST_F(InstalledDocument, DamagedInformationIsRebuiltFromTheInstalledContentFile) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& ini)> spoil;
  };
  static constexpr char kJunk[] = "\x01\x9f[\0garbage\xff\nno=\r\n==\x80";
  const std::string junk(kJunk, sizeof kJunk - 1);
  const std::vector<Case> cases = {
      {"emptied", [](const fs::path& ini) { tvtest::writeFile(ini, ""); }},
      {"junk", [&](const fs::path& ini) { tvtest::writeFile(ini, junk); }},
      {"only the source file's line lost",
       [](const fs::path& ini) {
         std::string text = tvtest::readFile(ini);
         const size_t at = text.find("SourceFile=");
         ASSERT_NE(at, std::string::npos);
         text.erase(at, text.find('\n', at) + 1 - at);
         tvtest::writeFile(ini, text);
       }},
  };
  orv::COrv_BookInfo installed("HAMLET");
  const fs::path ini = installed.GetIniPath(2);
  const std::string content = installed.GetSourceFile(-1, false);
  ASSERT_EQ(fs::path(content).filename(), "Hamlet.tvl");
  const std::string whole = tvtest::readFile(ini);
  around.host.settings[Doc::kSetLoadTvStatusQuery] = 1;
  around.host.settings[Doc::kSetSaveTvStatus] = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tvtest::writeFile(ini, whole);
    storeProgress();
    boxes.clear();
    c.spoil(ini);
    {
      Doc doc(around.services());
      ASSERT_TRUE(doc.OnOpenDocument("HAMLET"));
      EXPECT_TRUE(boxes.boxes().empty());
      EXPECT_EQ(doc.GetTitle(), "Hamlet");
      EXPECT_EQ(doc.GetQuoteCount(), 2u);
      EXPECT_EQ(doc.GetCurrentQuote(), 2u);
      EXPECT_EQ(doc.GetQuoteStatus(1) & Doc::kSolved, Doc::kSolved);
      doc.OnCloseDocument();
    }
    orv::COrv_BookInfo info("HAMLET");
    EXPECT_EQ(info.GetSourceFile(-1, false), content);
    EXPECT_EQ(info.GetNumQuotes(), 2);
    EXPECT_EQ(info.GetTitle(-1), "Hamlet");
    orv::COrv_Users users;
    users.SetCurrentUser("");
    std::vector<int> stored;
    ASSERT_TRUE(users.ReadQuoteStatusList("HAMLET", stored));
    EXPECT_EQ(stored, (std::vector<int>{3, 0}));
  }
}

// With the information file emptied and the content file gone too, the
// book cannot open: the message names the folder the content file was
// looked for in, never an empty path.
TEST_F(InstalledDocument, AContentFileFoundNowhereIsToldWithWhereItWasLookedFor) {
  orv::COrv_BookInfo installed("HAMLET");
  const fs::path content = installed.GetSourceFile(-1, false);
  tvtest::writeFile(installed.GetIniPath(2), "");
  fs::remove(content);
  Doc doc(around.services());
  EXPECT_FALSE(doc.OnOpenDocument("HAMLET"));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  const std::string text = boxes.last().request.text;
  EXPECT_EQ(text.rfind("The Talvane Library containing the title you are looking for was not found", 0), 0u) << text;
  EXPECT_NE(text.find(":\n\n           " + content.parent_path().string()), std::string::npos) << text;
}

}  // namespace
