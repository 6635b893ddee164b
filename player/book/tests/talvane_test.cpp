/*
 * Checks COrv_Talvane, the loaded book, against COrv_BookInfo, the installed-book information. The
 * cases cover writing the information from an opened content file, opening the book again from it,
 * refusing calls made in the wrong state, loading each Echomark's kinds into a COrv_InfoBundle,
 * and mending damaged information files. Every case builds the book with fullBook, writes it with
 * booktest::writeBook and opens it through openFilled. Errors collect in a RecordingSink whose
 * code and position pairs are compared exactly and in order. The repair helpers install a book and
 * then edit the text of its information file.
 */
#include "player/book/talvane.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/fs/fault.h"
#include "platform/profile/profile.h"
#include "platform/testing/test_env.h"
#include "player/book/book_info.h"
#include "player/book/info_bundle.h"
#include "player/testing/content_fixture.h"
#include "player/book/tests/info_test_sink.h"
#include "player/env/environment.h"
#include "tools/book/book_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace tvtools::book;
using booktest::member;
using booktest::patch;
using booktest::recordPayload;
using orv::COrv_BookInfo;

// Echomark 1 has every kind of information; Echomark 2 speech only.
Book fullBook() {
  Book b;
  b.version = 2;
  b.code = "DEMO";
  b.title = "Loaded";
  b.category = 4;
  b.language = 3;
  b.level = 2;
  b.description = "Every kind";
  Echomark e;
  e.introduction = "Once upon a time";
  e.wordText = "the quick brown fox";
  e.comment = "a comment";
  e.fixedWords = {2};
  e.keywords = {1};
  e.segmentStarts = {0, 2};
  e.dictionary = {{2, 1}};
  e.links = {{"Verbs", 2}};
  e.normalWav = makeWav(400, {0.5f, 0.5f});
  e.slowWav = makeWav(500, {});
  Echomark second;
  second.introduction = "Second";
  second.normalWav = makeWav(100, {});
  // Two Echomarks make GetNumQuotes 2 in the cases below, and make Echomark 3 absent when
  // LoadQuoteInfo asks for it.
  b.echomarks = {e, second};
  b.dictionary = {{"quick", "fast", "moving with speed"}};
  return b;
}

// Each case has a data path of its own, so that books can be installed.
class LoadedBook : public ::testing::Test {
 protected:
  // A fatal assertion here stops the test body, so no case runs without a data path of its own.
  void SetUp() override { ASSERT_TRUE(orv::COrv_Environment().CreateDataPath()); }

  // A book opened from a content file, its information filled by the caller.
  void openFilled(COrv_Talvane& book, const fs::path& content, const std::string& code = "DEMO") {
    // The sink is set before Open so that failures inside Open are recorded.
    book.SetErrorSink(&sink);
    // A kOpenFilled open needs this source file; the "flags 1 without a source file" case shows
    // Open refusing without it.
    book.SetSourceFile(content.string(), -1);
    // Inside a void helper a failed ASSERT only returns from the helper, so the calling test goes
    // on and IsOpen is not checked.
    ASSERT_EQ(book.Open(code, COrv_Talvane::kOpenFilled), 1);
    EXPECT_TRUE(book.IsOpen());
  }
  // Keeps the order in which errors were reported, so the comparisons check both which errors came
  // and in what sequence.
  std::vector<std::pair<int, int>> reports() const {
    std::vector<std::pair<int, int>> out;
    for (const auto& e : sink.errors) out.emplace_back(e.code, e.line);
    return out;
  }

  RecordingSink sink;
};

TEST_F(LoadedBook, WrittenInformationOpensTheBookAgain) {
  const fs::path content = booktest::writeBook(fullBook());
  {
    COrv_Talvane filled;
    openFilled(filled, content);
    // Set after Open, so the class written to the information is 2 and not whatever the content
    // file gave.
    filled.SetTvlClass(2);
    ASSERT_EQ(filled.WriteBookInfo(), 1);
  }
  COrv_BookInfo info("DEMO");
  ASSERT_EQ(info.GetSelectedCode(), "DEMO");
  EXPECT_EQ(info.GetOrigLanguage(), 3);
  EXPECT_EQ(info.GetSourceFile(-1, false), content.string());
  EXPECT_EQ(info.GetTvlClass(), 2);
  EXPECT_EQ(info.GetCategory(), 4);
  EXPECT_EQ(info.GetDifficulty(), 2);
  EXPECT_EQ(info.GetTitle(-1), "Loaded");
  EXPECT_EQ(info.GetDescription(-1), "Every kind");
  EXPECT_EQ(info.GetNumQuotes(), 2);
  // Only the presence of a SourceType key is checked, not its value.
  EXPECT_NE(plat::profile::getString(info.GetIniPath(2), "Settings", "SourceType", "<none>", 64), "<none>");

  COrv_Talvane book;
  book.SetErrorSink(&sink);
  // A lower-case code opens the book, and GetCode then returns the installed "DEMO".
  ASSERT_EQ(book.Open("demo", 0), 1);
  EXPECT_EQ(book.GetCode(), "DEMO");
  EXPECT_EQ(book.GetTvlClass(), 2);
  EXPECT_EQ(book.GetOrigLanguage(), 3);
  // Language 3 is the original language, so asking for it returns the same file that was installed
  // for -1.
  EXPECT_EQ(book.GetSourceFile(3), content.string());
  EXPECT_EQ(book.GetTitle(-1), "Loaded");
  EXPECT_EQ(book.GetNumQuotes(), 2);
  EXPECT_TRUE(sink.errors.empty());

  // Writing it again replaces the installation rather than failing.
  EXPECT_EQ(book.WriteBookInfo(), 1);
  // The count stays 1: the second write replaces the entry for DEMO and does not add another.
  EXPECT_EQ(COrv_BookInfo().GetInstalledCount(), 1);
}

// An unset original language, however the information file holds it,
// reads -1 from the installed-book information and is "not set" in the
// loaded book, whose content file then names the language.
TEST_F(LoadedBook, MissingOriginalLanguageIsNotSet) {
  const fs::path content = booktest::writeBook(fullBook());
  // The empty string means the key is deleted; "9999" and "-3" are values that are stored but not
  // valid.
  for (const char* stored : {"", "9999", "-3"}) {
    SCOPED_TRACE(*stored ? stored : "absent");
    COrv_BookInfo info;
    // Installs the entry freshly on each pass, so the previous pass's written language does not
    // carry over.
    ASSERT_TRUE(info.Register("DEMO", content.string(), 3, true));
    // The profile calls return false when they succeed, which is why these asserts are
    // ASSERT_FALSE.
    if (*stored)
      ASSERT_FALSE(plat::profile::writeString(info.GetIniPath(2), "Settings", "OrigLanguage", stored));
    else
      ASSERT_FALSE(plat::profile::deleteKey(info.GetIniPath(2), "Settings", "OrigLanguage"));
    EXPECT_EQ(COrv_BookInfo("DEMO").GetOrigLanguage(), -1);

    COrv_Talvane book;
    book.SetErrorSink(&sink);
    // LoadBookInfo reads the installed information without opening the book: the language is
    // unset, but the source file is already known.
    ASSERT_EQ(book.LoadBookInfo("DEMO"), 1);
    EXPECT_EQ(book.GetOrigLanguage(), COrv_Talvane::kNoLanguage);
    EXPECT_EQ(book.GetSourceFile(-1), content.string());
    // No SetSourceFile is needed here, because the file came from the installed information.
    ASSERT_EQ(book.Open("DEMO", COrv_Talvane::kOpenFilled), 1);
    EXPECT_EQ(book.GetOrigLanguage(), 3);
    EXPECT_EQ(book.WriteBookInfo(), 1);
    EXPECT_EQ(COrv_BookInfo("DEMO").GetOrigLanguage(), 3);
  }
}

TEST_F(LoadedBook, WriteBookInfoWithoutALanguageRegistersNothing) {
  const fs::path content = booktest::writeBook(fullBook());
  // Any negative value, whether -1, -5 or kNoLanguage itself, reads back as kNoLanguage.
  for (int unset : {-1, -5, COrv_Talvane::kNoLanguage}) {
    SCOPED_TRACE(unset);
    // The sink lives in the fixture and gathers errors across passes, so it is emptied on each
    // one.
    sink.errors.clear();
    COrv_Talvane book;
    openFilled(book, content);
    book.SetOrigLanguage(unset);
    EXPECT_EQ(book.GetOrigLanguage(), COrv_Talvane::kNoLanguage);
    EXPECT_EQ(book.WriteBookInfo(), 0);
    // Exactly one report, the pair 18 and 382, and no installation follows.
    EXPECT_EQ(reports(), (std::vector<std::pair<int, int>>{{18, 382}}));
    EXPECT_FALSE(COrv_BookInfo().IsInstalled("DEMO"));
  }
}

TEST_F(LoadedBook, RefusedCalls) {
  const fs::path content = booktest::writeBook(fullBook());
  struct Case {
    const char* name;
    std::function<int(COrv_Talvane&)> call;
    int code, line;
    // The code the book holds after the refused call: Open keeps the code it was given, while
    // LoadBookInfo("../x") leaves the code empty.
    std::string codeAfter;
  };
  const std::vector<Case> cases = {
      {"flags 1 without a source file", [](COrv_Talvane& b) { return b.Open("DEMO", COrv_Talvane::kOpenFilled); },
       18, 78, "DEMO"},
      {"flags 1 without a code",
       [&](COrv_Talvane& b) {
         b.SetSourceFile(content.string(), -1);
         return b.Open("", COrv_Talvane::kOpenFilled);
       },
       18, 78, ""},
      {"a code that is not installed", [](COrv_Talvane& b) { return b.Open("NOBOOK", 0); }, 20, 145, "NOBOOK"},
      {"no book code at all", [](COrv_Talvane& b) { return b.LoadBookInfo("../x"); }, 20, 145, ""},
      {"WriteBookInfo while closed",
       [](COrv_Talvane& b) {
         b.SetOrigLanguage(1);
         return b.WriteBookInfo();
       },
       18, 374, ""},
  };
  // Every case uses a fresh book and an emptied sink, so each refusal must report exactly one
  // error from the "Talvane" source and leave the book closed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink.errors.clear();
    COrv_Talvane book;
    book.SetErrorSink(&sink);
    EXPECT_EQ(c.call(book), 0);
    EXPECT_EQ(reports(), (std::vector<std::pair<int, int>>{{c.code, c.line}}));
    EXPECT_EQ(sink.errors[0].source, "Talvane");
    EXPECT_FALSE(book.IsOpen());
    EXPECT_EQ(book.GetCode(), c.codeAfter);
  }
  // None of the refused calls installed anything.
  EXPECT_EQ(COrv_BookInfo().GetInstalledCount(), 0);
}

TEST_F(LoadedBook, DoubleOpenKeepsTheFirstBook) {
  const fs::path content = booktest::writeBook(fullBook());
  COrv_Talvane book;
  openFilled(book, content);
  // A second Open on an open book is refused with either flag, and so is LoadBookInfo; the reports
  // are 18 and 68 twice, then 18 and 135.
  EXPECT_EQ(book.Open("OTHER", COrv_Talvane::kOpenFilled), 0);
  EXPECT_EQ(book.Open("OTHER", 0), 0);
  EXPECT_EQ(book.LoadBookInfo("DEMO"), 0);
  EXPECT_EQ(reports(), (std::vector<std::pair<int, int>>{{18, 68}, {18, 68}, {18, 135}}));
  EXPECT_TRUE(book.IsOpen());
  EXPECT_EQ(book.GetCode(), "DEMO");
  EXPECT_EQ(book.GetTitle(-1), "Loaded");
  COrv_InfoBundle bundle;
  // The first book still serves quote information after the refused calls.
  EXPECT_EQ(book.LoadQuoteInfo(bundle, 1, -1, COrv_Talvane::kAllKinds), 1);
  EXPECT_EQ(bundle.GetQuoteNumber(), 1);

  // Closed, it opens again.
  book.Close();
  EXPECT_FALSE(book.IsOpen());
  EXPECT_EQ(book.GetTitle(-1), "");
  // The source file is set again before the book is reopened with kOpenFilled.
  book.SetSourceFile(content.string(), -1);
  EXPECT_EQ(book.Open("DEMO", COrv_Talvane::kOpenFilled), 1);
}

// Which kinds a bundle holds, told by what each kind stores.
std::set<int> kindsIn(const COrv_InfoBundle& b) {
  std::set<int> kinds;
  if (!b.Words().GetText(3).empty()) kinds.insert(1);
  if (!b.Comments().GetText(3).empty()) kinds.insert(2);
  if (!b.Introductions().GetText(3).empty()) kinds.insert(4);
  if (b.Words().GetList8Count() > 0) kinds.insert(8);
  if (b.Words().GetList16Count() > 0) kinds.insert(16);
  if (!b.Dictionary().GetFirstText(2, 3).empty()) kinds.insert(32);
  if (b.Words().GetSortedCount() > 0) kinds.insert(64);
  if (!b.Waves().GetWaveFile(0).empty()) kinds.insert(128);
  if (b.Links().HasLinks()) kinds.insert(512);
  return kinds;
}

// Spoiling one kind at a time shows the order in which the kinds are asked:
// the first failure ends the loading, so the kinds asked before it are
// there and the ones after it are not.
TEST_F(LoadedBook, LoadQuoteInfoAsksTheKindsInOrder) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    std::set<int> loaded;
  };
  // Makes a spoiler that overwrites the 16-bit little-endian count at the start of the record of
  // the given type with 0x7FFF.
  const auto count = [](int type) {
    return [type](const fs::path& p) { patch(p, recordPayload(tvtest::readFile(p), type), booktest::le16(0x7FFF)); };
  };
  // The first entry lists the kinds in the order they are asked; a set sorts them, so the order
  // shows only through the spoilt cases. For example, spoiling the sorted words (type 7) leaves
  // {1, 8, 16}, so 8 and 16 come before 64.
  const std::vector<Case> cases = {
      {"nothing spoilt", nullptr, {1, 8, 16, 64, 4, 2, 32, 512, 128}},
      {"fixed words", count(4), {1}},
      {"sorted words", count(7), {1, 8, 16}},
      {"dictionary entry",
       [](const fs::path& p) { patch(p, recordPayload(tvtest::readFile(p), 8) + 4, booktest::le16(9)); },
       {1, 8, 16, 64, 4, 2}},
      {"links without their section",
       [](const fs::path& p) {
         const std::string s = tvtest::readFile(p);
         // Renames the first [Links] section after member G01, so the dictionary loads but the
         // links are not found.
         patch(p, s.find("[Links]", member(s, "G01").offset), "[Other]");
       },
       {1, 8, 16, 64, 4, 2, 32}},
      {"normal speech",
       [](const fs::path& p) {
         // Renames member 001 under its scrambled form, so every kind except the normal speech
         // loads, the speech being asked last.
         patch(p, member(tvtest::readFile(p), "001").record, COrv_BookFileWriter::ScrambledMemberName("X01"));
       },
       {1, 8, 16, 64, 4, 2, 32, 512}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh content file for each case keeps the spoils from adding up.
    const fs::path content = booktest::writeBook(fullBook(), "order.tvb");
    if (c.spoil) c.spoil(content);
    COrv_Talvane book;
    openFilled(book, content);
    COrv_InfoBundle bundle;
    // Any spoilt kind fails the whole call, and the quote number reads 0.
    EXPECT_EQ(book.LoadQuoteInfo(bundle, 1, -1, COrv_Talvane::kAllKinds), c.spoil ? 0 : 1);
    EXPECT_EQ(kindsIn(bundle), c.loaded);
    EXPECT_EQ(bundle.GetQuoteNumber(), c.spoil ? 0 : 1);
  }
}

TEST_F(LoadedBook, LoadQuoteInfoMasksAndState) {
  const fs::path content = booktest::writeBook(fullBook());
  COrv_Talvane book;
  COrv_InfoBundle bundle;
  EXPECT_EQ(book.LoadQuoteInfo(bundle, 1, -1, COrv_Talvane::kAllKinds), 0);  // closed
  openFilled(book, content);
  // A mask of 0 loads no kinds yet still succeeds and records the quote number.
  EXPECT_EQ(book.LoadQuoteInfo(bundle, 2, -1, 0), 1);  // nothing asked: only the number
  EXPECT_EQ(bundle.GetQuoteNumber(), 2);
  EXPECT_TRUE(kindsIn(bundle).empty());
  // Language 3 with the mask 128 | 2 fills only the comments and the waves.
  ASSERT_EQ(book.LoadQuoteInfo(bundle, 1, 3, 128 | 2), 1);
  EXPECT_EQ(kindsIn(bundle), (std::set<int>{2, 128}));
  EXPECT_FALSE(bundle.Waves().GetWaveFile(-1).empty());  // every speed is asked
  // The book has two Echomarks, so 3 fails, and the bundle keeps the number 1 from the call
  // before.
  EXPECT_EQ(book.LoadQuoteInfo(bundle, 3, -1, 1), 0);    // no such Echomark
  EXPECT_EQ(bundle.GetQuoteNumber(), 1);
}

TEST_F(LoadedBook, CloseLeavesNoTemporaryFile) {
  Book b = fullBook();
  // Sixty-four bytes of spots give the book media spots, which the open puts in one temporary
  // file.
  b.spots = std::string(64, 's');
  const fs::path content = booktest::writeBook(b);
  {
    COrv_Talvane book;
    openFilled(book, content);
    EXPECT_EQ(booktest::tempFiles(), 1u);  // the media spots
    book.Close();
    EXPECT_EQ(booktest::tempFiles(), 0u);
    // Reopening after Close puts the temporary file back; the destructor at the end of the scope
    // must remove it again.
    book.SetSourceFile(content.string(), -1);
    ASSERT_EQ(book.Open("DEMO", COrv_Talvane::kOpenFilled), 1);
  }
  EXPECT_EQ(booktest::tempFiles(), 0u);  // the destructor closes
}

TEST_F(LoadedBook, TextsOfTheOriginalLanguage) {
  COrv_Talvane book;
  // These calls work on a closed book; the texts are kept under the original language 5.
  book.SetOrigLanguage(5);
  book.SetTitle("Title five", 5);
  // Language -1 stands for the original language, so "About" is stored under 5.
  book.SetDescription("About", -1);
  EXPECT_EQ(book.GetTitle(-1), "Title five");
  EXPECT_EQ(book.GetDescription(5), "About");
  // Any other language has no text of its own here.
  EXPECT_EQ(book.GetTitle(6), "");
  book.SetTitle("Replaced", -1);
  EXPECT_EQ(book.GetTitle(5), "Replaced");
}

}  // namespace

namespace repair {

// The information file of DEMO as the installer writes it, with a module
// language and a medium title besides, so that a repair can be seen to
// keep what it does not mend.
std::string installFull(const fs::path& content) {
  COrv_Talvane filled;
  filled.SetSourceFile(content.string(), -1);
  EXPECT_EQ(filled.Open("DEMO", COrv_Talvane::kOpenFilled), 1);
  EXPECT_EQ(filled.WriteBookInfo(), 1);
  COrv_BookInfo info("DEMO");
  // The extra source for language 5 and the CD-ROM title are what a repair must leave untouched.
  EXPECT_TRUE(info.SetSourceFile(5, "/media/other.tvl", false));
  EXPECT_TRUE(info.SetCDROMTitle("Disc"));
  return info.GetIniPath(2);
}

// The file without its lines that begin with `key` ("" keeps it whole).
void dropLine(const fs::path& ini, const std::string& key) {
  // Works one line at a time and keeps each line's newline. The key is matched as a prefix, so
  // "NumQuotes=" drops "NumQuotes=2\n" and leaves every other line as it was.
  std::string text = tvtest::readFile(ini), out;
  for (size_t p = 0; p < text.size();) {
    size_t end = text.find('\n', p);
    // A last line without a newline runs to the end of the text.
    end = end == std::string::npos ? text.size() : end + 1;
    if (key.empty() || text.compare(p, key.size(), key) != 0) out += text.substr(p, end - p);
    p = end;
  }
  tvtest::writeFile(ini, out);
}

}  // namespace repair

// Installed information that lacks or contradicts the content file is
// mended from it when the book opens, before anything reads the status
// size from it; the rest of the file stays, and the repair is recorded.
TEST_F(LoadedBook, DamagedInformationIsRewrittenFromTheContentFile) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& ini)> spoil;
    const char* mended;
  };
  // The mended text lists the keys in the order the repair reports them; with all of them gone,
  // NumQuotes comes first even though it is dropped last.
  const std::vector<Case> cases = {
      {"no NumQuotes line", [](const fs::path& ini) { repair::dropLine(ini, "NumQuotes="); }, "NumQuotes"},
      {"fewer Echomarks", [](const fs::path& ini) { plat::profile::writeString(ini, "Settings", "NumQuotes", "1"); },
       "NumQuotes"},
      {"more Echomarks", [](const fs::path& ini) { plat::profile::writeString(ini, "Settings", "NumQuotes", "40"); },
       "NumQuotes"},
      {"the wrong format version",
       [](const fs::path& ini) { plat::profile::writeString(ini, "Settings", "TvlClass", "3"); }, "TvlClass"},
      {"numbers that contradict",
       [](const fs::path& ini) {
         plat::profile::writeString(ini, "Settings", "Category", "9");
         plat::profile::writeString(ini, "Settings", "Difficult", "7");
       },
       "Category, Difficult"},
      {"the file cut after its language",
       [](const fs::path& ini) {
         // Keeps the language and source lines, so the book can still be found and opened.
         for (const char* key : {"TvlClass=", "Category=", "Difficult=", "Title=", "Description=", "DesTrance1=",
                                 "NumQuotes="})
           repair::dropLine(ini, key);
       },
       "NumQuotes, Category, Difficult, TvlClass, Title, Description"},
  };
  const fs::path content = booktest::writeBook(fullBook());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Installing again on each pass starts every case from a whole file, because WriteBookInfo
    // replaces the entry.
    const fs::path ini = repair::installFull(content);
    c.spoil(ini);
    sink.errors.clear();
    {
      // Closing the book at the end of this scope comes before the information is read back.
      COrv_Talvane book;
      book.SetErrorSink(&sink);
      ASSERT_EQ(book.Open("DEMO", 0), 1);
      EXPECT_EQ(book.GetNumQuotes(), 2);
    }
    // The repair is the only report; the open itself raises no error.
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0].code, COrv_Talvane::kInfoRepaired);
    EXPECT_EQ(sink.errors[0].text, std::string("the book information was rewritten from the content file: ") + c.mended);
    COrv_BookInfo info("DEMO");
    EXPECT_EQ(info.GetNumQuotes(), 2);
    EXPECT_EQ(info.GetTvlClass(), 2);
    EXPECT_EQ(info.GetCategory(), 4);
    EXPECT_EQ(info.GetDifficulty(), 2);
    EXPECT_EQ(info.GetOrigLanguage(), 3);
    EXPECT_EQ(info.GetTitle(-1), "Loaded");
    EXPECT_EQ(info.GetDescription(-1), "Every kind");
    // The module-language source and the medium title come through the repair unchanged.
    EXPECT_EQ(info.GetSourceFile(5, false), "/media/other.tvl");
    EXPECT_EQ(info.GetCDROMTitle(), "Disc");
    EXPECT_EQ(info.GetSourceFile(-1, false), content.string());
    // Mended once: the next open finds nothing to mend.
    sink.errors.clear();
    COrv_Talvane again;
    again.SetErrorSink(&sink);
    // A second open of the mended information reports nothing.
    ASSERT_EQ(again.Open("DEMO", 0), 1);
    EXPECT_TRUE(sink.errors.empty());
  }
}

// A repair that cannot be written is recorded as such; the book opens.
TEST_F(LoadedBook, InformationThatCannotBeMendedStillOpens) {
  const fs::path content = booktest::writeBook(fullBook());
  const fs::path ini = repair::installFull(content);
  repair::dropLine(ini, "NumQuotes=");
  const std::string before = tvtest::readFile(ini);
  plat::fs::FaultScope faults;
  // Renames fail with ENOSPC, which keeps the mended file from being written.
  plat::fs::injectFault(plat::fs::FaultOp::Rename, "", ENOSPC, 100);
  COrv_Talvane book;
  book.SetErrorSink(&sink);
  ASSERT_EQ(book.Open("DEMO", 0), 1);
  // The count comes from the content file even though the repair could not be stored.
  EXPECT_EQ(book.GetNumQuotes(), 2);
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0].code, COrv_Talvane::kErrInfoNotRepaired);
  // The information file is left byte for byte as it was before the open.
  EXPECT_EQ(tvtest::readFile(ini), before);
}
