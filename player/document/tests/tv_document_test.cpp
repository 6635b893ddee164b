// The Talvane document against recording stand-ins of its panes, frame,
// main window, sounds, text dialog and message box.
#include "player/document/tv_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <map>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/dispatcher.h"
#include "platform/audio/virtual_device.h"
#include "platform/fs/fault.h"
#include "platform/fs/program_folder.h"
#include "platform/profile/profile.h"
#include "platform/testing/test_env.h"
#include "player/book/book_info.h"
#include "player/testing/content_fixture.h"
#include "player/testing/document_fixture.h"
#include "player/env/users.h"
#include "tools/book/book_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace tvtools::book;
using doctest::DocumentTest;
using doctest::Log;
using Doc = COrv_TvDocument;

// Each text ends differently, so the book text joins them differently: "fox." ends a sentence and
// is followed by a newline, "dog" takes a space, and the closing quote after "?" still counts as a
// sentence end. CheckUserText compares the learner's text with these same strings, so a test that
// passes kText1 solves Echomark 1.
constexpr const char* kText1 = "the quick brown fox.";
constexpr const char* kText2 = "jumps over, the dog";
constexpr const char* kText3 = "he asked \"why?\"";

// Five Echomarks whose texts end in each way the book text joins them.
// Echomark 1 has every first-visit property: fixed word 2, keywords 1-3
// (word 4 is not one), a comment, an introduction, a definition of word 3,
// two speeds and no grammar links; Echomark 3 has a fixed word too.
Book demoBook() {
  // Only the code, title, category and level are read back by the tests. GetCategory() answers 3,
  // and GetDifficulty() answers the level, 2.
  Book b;
  b.code = "DEMO";
  b.title = "Demo book";
  b.language = 0;
  b.category = 3;
  b.level = 2;
  Echomark e1;
  e1.introduction = "The start";
  e1.wordText = kText1;
  e1.comment = "About a fox";
  // Word 2 ("quick") is the fixed word. After a reset it is shown, and from then on it counts as
  // given, so typing "the fox." solves the Echomark.
  e1.fixedWords = {2};
  // Words 1 to 3 are keywords, which leaves word 4 ("fox.") as the only non-keyword. The tests use
  // word 4 whenever they check kShownNonKeyword.
  e1.keywords = {1, 2, 3};
  // Links word 3 ("brown") to the book's dictionary. ShowDictionaryDefinition(3) then shows "a
  // colour", while word 1 has no link and is refused.
  e1.dictionary = {{3, 1}};
  e1.normalWav = makeWav(400, {0.5f, 0.5f});
  // A slow recording gives Echomark 1 its second speed, which sets kHasSpeeds. Echomarks 2 to 5
  // have only a normal recording and no speed bit.
  e1.slowWav = makeWav(500, {});
  Echomark e2;
  e2.wordText = kText2;
  e2.normalWav = makeWav(200, {});
  Echomark e3;
  e3.introduction = "Next";
  e3.wordText = kText3;
  e3.fixedWords = {1};
  e3.normalWav = makeWav(200, {});
  Echomark e4;
  e4.wordText = "and so on..";
  e4.normalWav = makeWav(200, {});
  Echomark e5;
  e5.wordText = "wow!";
  // The leading spaces are dropped in the book text. The comment appears there as "the end\n",
  // which is why GetCommentLengths()[5] is 8.
  e5.comment = "  the end";
  e5.normalWav = makeWav(200, {});
  b.echomarks = {e1, e2, e3, e4, e5};
  // The definition is shown with markup, unlike the introduction and the comment, as
  // TextsInTheDialog checks.
  b.dictionary = {{"brown", "brown", "a colour"}};
  return b;
}

// Spoils Echomark 3's fixed-word list (the book's second one): its text
// still reads, its whole information does not.
void spoilThirdEchomark(const fs::path& content) {
  // Reads the installed file whole so that recordPayload can find, inside those bytes, the place
  // the patch overwrites in the file on disk with a little-endian 16-bit value.
  const std::string s = tvtest::readFile(content);
  booktest::patch(content, booktest::recordPayload(s, 4, 2), booktest::le16(0x7FFF));
}

// The path of the status file of the default user (""). The document uses the same file while the
// host's user is unchanged; HasNoSavedSession shows that another user has none.
std::string statusFile() {
  orv::COrv_Users users;
  users.SetCurrentUser("");
  return users.GetUserFilePath("DEMO", 3);
}

// Stores a learner's progress as an earlier close would have.
void storeProgress(const std::vector<int>& values, int last) {
  // A stored value of 3 comes back as status bits 0x6 (solved), and 0 comes back as unsolved, as
  // RestoredSessionStartsWhereTheLearnerLeft checks.
  orv::COrv_Users users;
  users.SetCurrentUser("");
  // Its result is not checked. A failed write would show up later, as a restored session that does
  // not match.
  users.WriteQuoteStatusList("DEMO", values);
  // Written by hand: the store itself refuses a last Echomark beyond the book.
  plat::profile::writeString(statusFile(), "General", "LastEM", std::to_string(last));
}

// Every test starts with DEMO freshly installed and one document, doc. The base class is built
// first, so around.services() is ready when doc is constructed.
class Document : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    // The path of the installed content file. Tests spoil, cut or fault this file, and messages
    // are expected to name it.
    content = doctest::installBook(demoBook());
  }
  // A document with the panes and frame attached, opened by code.
  bool open(const std::string& path = "demo") {
    // Attaching before the open lets the open's own refreshes reach the panes and frame. Their
    // calls go into the log that around.take() drains.
    around.attach(doc);
    return doc.OnOpenDocument(path);
  }
  std::vector<std::string> boxTexts() const {
    std::vector<std::string> out;
    for (const auto& b : boxes.boxes()) out.push_back(b.request.text);
    return out;
  }

  fs::path content;
  Doc doc{around.services()};
};

// --- Opening ------------------------------------------------------------------

TEST_F(Document, OpensAnInstalledBookByCodeOrPath) {
  // A lower-case code and a path whose file name is the book's both reach DEMO.
  // GetBookSourceFile("/a/b/demo.tvb") likewise maps a path to the installed content file by its
  // name.
  for (const std::string path : {"demo", "/elsewhere/Demo.TVB"}) {
    SCOPED_TRACE(path);
    Doc d(around.services());
    ASSERT_TRUE(d.OnOpenDocument(path));
    EXPECT_TRUE(d.IsOpen());
    EXPECT_EQ(d.GetBookCode(), "DEMO");
    EXPECT_EQ(d.GetTitle(), "Demo book");
    EXPECT_EQ(d.GetQuoteCount(), 5u);
    EXPECT_EQ(d.GetCurrentQuote(), 1u);
    EXPECT_EQ(d.GetCategory(), 3);
    EXPECT_EQ(d.GetDifficulty(), 2);
    EXPECT_EQ(d.GetQuoteInfo().GetQuoteText(), kText1);
    // The open must leave the host's wait depth at 0, so that no wait it began is left unended.
    EXPECT_EQ(around.host.waitDepth, 0);
    d.OnCloseDocument();
    EXPECT_FALSE(d.IsOpen());
  }
  // No successful open shows a message box, for either form of the path.
  EXPECT_TRUE(boxes.boxes().empty());
}

// Each case reinstalls the book, spoils it in its own way, and expects the failed open to show
// exactly the listed boxes. The boxes are compared by the start of their text.
TEST_F(Document, OpenFailuresSayWhatHappened) {
  struct Case {
    const char* name;
    std::string path;
    std::function<void()> spoil;
    std::vector<int> answers;
    std::vector<std::string> expected;  // the start of each box's text
  };
  const std::string source = content.string();
  const std::vector<Case> cases = {
      {"a bare code that is not installed", "nobook", [] {}, {}, {}},
      {"a missing file", "demo", [&] { fs::remove(content); }, {},
       {"The Talvane Library containing the title you are looking for was not found"}},
      {"a damaged file", "demo", [&] { tvtest::writeFile(content, std::string(5000, 'x')); }, {},
       {"The Talvane file was found but could not be read"}},
      {"a file on a medium that is not there: retry, then cancel", "demo",
       [&] {
         // The content file is gone but the book information names a disc. The open then asks for
         // the disc, once for each scripted answer, until Cancel ends it.
         fs::remove(content);
         orv::COrv_BookInfo("DEMO").SetCDROMTitle("Disc one");
       },
       {plat::ui::IDRETRY, plat::ui::IDCANCEL},
       {"Please insert the CD-ROM labeled:\n\nDisc one", "Please insert the CD-ROM labeled:\n\nDisc one"}},
  };
  // Reinstalling at the start of every case undoes the previous case's removal or overwrite.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    content = doctest::installBook(demoBook());
    // The disc title is kept in the book information, which survives reinstalling, so it is
    // cleared before every case and only the last case sets it again.
    orv::COrv_BookInfo("DEMO").SetCDROMTitle("");
    c.spoil();
    boxes.clear();
    // Boxes that take an answer receive these answers in order; an empty script suits cases whose
    // boxes are only told.
    boxes.setScript(c.answers);
    Doc d(around.services());
    EXPECT_FALSE(d.OnOpenDocument(c.path));
    EXPECT_FALSE(d.IsOpen());
    const std::vector<std::string> texts = boxTexts();
    ASSERT_EQ(texts.size(), c.expected.size());
    // rfind(prefix, 0) == 0 is a starts-with check. The rest of each text (path, reason) is
    // checked separately or not at all.
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].rfind(c.expected[i], 0), 0u) << texts[i];
    // A box that only tells of a failure must name the content file, so the learner sees which
    // file was looked for or read.
    if (!texts.empty() && c.answers.empty()) {
      EXPECT_NE(texts[0].find(source), std::string::npos) << texts[0];
    }
    EXPECT_EQ(around.host.waitDepth, 0);
  }
}

// A temporary folder that is full or cannot be written keeps the book
// from opening (its speech and spots are unpacked there), and is told as
// such, with the folder and the reason: never as a damaged book, and no
// Echomark is called damaged for it.
TEST_F(Document, ATemporaryFolderThatCannotBeUsedIsToldAsSuch) {
  struct Case {
    const char* name;
    // A book with spots unpacks them when it opens, so those cases fail at the open even before
    // any speech is unpacked.
    bool spots;  // the book has media spots: they are unpacked at its open
    plat::fs::FaultOp op;
    int error;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"speech, a full folder", false, plat::fs::FaultOp::Write, ENOSPC, "No space left on device"},
      {"speech, no file can be made", false, plat::fs::FaultOp::Open, EACCES, "Permission denied"},
      {"spots, a read-only folder", true, plat::fs::FaultOp::Open, EROFS, "Read-only file system"},
      {"spots, a full folder", true, plat::fs::FaultOp::Write, ENOSPC, "No space left on device"},
  };
  // The exact folder the message must name, followed by the system's reason on the next line.
  const std::string folder = plat::fs::systemTempFolder().string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book book = demoBook();
    if (c.spots) book.spots = "spots";
    content = doctest::installBook(book);
    boxes.clear();
    plat::fs::FaultScope faults;
    // Fails file operations of kind c.op with errno c.error for files matched by "MIO".
    // clearFaults() below lifts the fault before the same document is opened again.
    plat::fs::injectFault(c.op, "MIO", c.error, 1000);
    Doc d(around.services());
    EXPECT_FALSE(d.OnOpenDocument("demo"));
    plat::fs::clearFaults();
    EXPECT_FALSE(d.IsOpen());
    // One box, and its text is exact. A temporary-folder fault is never reported as a damaged or
    // unreadable book.
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "The Talvane is whole, but it cannot be read: the temporary folder is full or cannot be "
                              "written:\n\n" + folder + "\n" + c.reason}));
    // The fault lies with the folder, not the book, so no Echomark is listed as damaged.
    EXPECT_TRUE(d.GetDamagedQuotes().empty());
    // The failed open leaves no temporary file behind.
    EXPECT_EQ(booktest::tempFiles(), 0u);
    // The folder usable again, the book opens.
    EXPECT_TRUE(d.OnOpenDocument("demo"));
    // After a clean open there is no temporary-folder fault waiting to be told.
    EXPECT_FALSE(d.TellTempFolderFault());
  }
  // A move once the book is open: the same fault, told when asked.
  ASSERT_TRUE(open());
  boxes.clear();
  plat::fs::FaultScope faults;
  plat::fs::injectFault(plat::fs::FaultOp::Open, "MIO", ENOSPC, 1000);
  EXPECT_FALSE(doc.GoToQuote(2, false, true));
  EXPECT_EQ(doc.GetCurrentQuote(), 1u);
  EXPECT_TRUE(doc.TellTempFolderFault());
  // The open had shown no box, and the move itself showed none, so this single box is the one
  // TellTempFolderFault showed.
  EXPECT_EQ(boxTexts().size(), 1u);
}

TEST_F(Document, ADamagedEchomarkNeverKeepsTheBookShut) {
  // Damages Echomark 3 in the content file before the open. Its text still joins the book text,
  // but its whole information cannot be read.
  spoilThirdEchomark(content);
  storeProgress({0, 0, 0, 0, 0}, 3);
  // With this setting set, the stored session is restored without the yes/no question that
  // TheQuestionDecidesWhetherTheSessionIsRestored shows.
  around.host.settings[Doc::kSetLoadTvStatusQuery] = 1;
  ASSERT_TRUE(open());
  // The stored last Echomark is 3, which cannot be loaded, so the book opens at the next one, 4.
  EXPECT_EQ(doc.GetCurrentQuote(), 4u);
  EXPECT_EQ(doc.GetDamagedQuotes(), (std::vector<unsigned>{3}));
  ASSERT_EQ(boxTexts().size(), 1u);
  EXPECT_EQ(boxTexts()[0], "These Echomarks of the Talvane could not be loaded: 3.\nThe Talvane opens at Echomark 4.");
  // The damaged one keeps its text in the book text.
  EXPECT_NE(doc.GetBookText().find(kText3), std::string::npos);
}

// A content file that the system will not open or read is told with the
// system's reason, never as a damaged book.
TEST_F(Document, AContentFileThatCannotBeReadIsToldWithTheSystemsReason) {
  struct Case {
    const char* name;
    plat::fs::FaultOp op;
    int error;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"no permission", plat::fs::FaultOp::Open, EACCES, "Permission denied"},
      {"a read error", plat::fs::FaultOp::Read, EIO, "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    plat::fs::FaultScope faults;
    plat::fs::injectFault(c.op, content.filename().string(), c.error, 1000);
    Doc d(around.services());
    EXPECT_FALSE(d.OnOpenDocument("demo"));
    plat::fs::clearFaults();
    const std::vector<std::string> texts = boxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("The Talvane file was found but could not be opened or read:\n           " +
                                 content.string() + "\n\n", 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find(c.reason), std::string::npos) << texts[0];
    EXPECT_EQ(texts[0].find("damaged"), std::string::npos) << texts[0];
  }
}

// A content file cut short loses the speech of its last Echomarks: a move to
// one of them is told naming the Echomark, the file and what is wrong, and
// a book none of whose Echomarks loads is told the same way.
TEST_F(Document, AnEchomarkThatCannotBeLoadedIsNamedWithTheFileAndTheReason) {
  // Member offsets are taken from the whole file before it is cut, because the cut file no longer
  // holds them.
  const std::string whole = tvtest::readFile(content);
  const booktest::Place fourth = booktest::member(whole, "004");
  ASSERT_NE(fourth.offset, std::string::npos);
  // The file now ends 10 bytes into member "004". Its speech lies partly outside the file, while
  // Echomarks 1 to 3 still read.
  fs::resize_file(content, fourth.offset + 10);
  // The open succeeds because Echomark 1 loads. Echomark 4's damage only shows when the learner
  // moves there.
  ASSERT_TRUE(open());
  EXPECT_EQ(doc.GetCurrentQuote(), 1u);
  boxes.clear();
  EXPECT_FALSE(doc.GoToQuote(4, true, true));
  EXPECT_EQ(doc.GetCurrentQuote(), 1u);
  // TellQuoteLoadFault shows the reason kept from the failed move: the Echomark, the file and the
  // fault, each separated by a blank line.
  doc.TellQuoteLoadFault(4);
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Echomark 4 of the Talvane could not be loaded:\n\n" +
                                                  content.string() + "\n\nmember \"004\" lies outside the file"}));
  doc.OnCloseDocument();

  const booktest::Place first = booktest::member(whole, "001");
  ASSERT_NE(first.offset, std::string::npos);
  // Cutting inside "001" leaves no loadable Echomark, so the open itself fails. Its message gives
  // the first Echomark's reason.
  fs::resize_file(content, first.offset + 10);
  boxes.clear();
  Doc none(around.services());
  EXPECT_FALSE(none.OnOpenDocument("demo"));
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{"No Echomark of the Talvane could be loaded:\n\n" + content.string() +
                                                  "\n\nEchomark 1: member \"001\" lies outside the file"}));
}

// A book with no Echomark is refused with the general loading message rather than opening with
// nothing in it.
TEST_F(Document, ABookWithoutEchomarksDoesNotOpenBlank) {
  Book empty = demoBook();
  empty.echomarks.clear();
  doctest::installBook(empty);
  Doc d(around.services());
  EXPECT_FALSE(d.OnOpenDocument("demo"));
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{"An error occurred while loading a Echomark."}));
}

// --- The learner's session ------------------------------------------------------

TEST_F(Document, RestoredSessionStartsWhereTheLearnerLeft) {
  // Echomarks 1 and 3 are stored as solved, and the session was left at Echomark 2.
  storeProgress({3, 0, 3, 0, 0}, 2);
  around.host.settings[Doc::kSetLoadTvStatusQuery] = 1;
  ASSERT_TRUE(open());
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(doc.GetCurrentQuote(), 2u);
  // Restored solved Echomarks get the solved bits but not kVisited. Restoring them is not counting
  // them as visited.
  for (unsigned n : {1u, 3u}) {
    EXPECT_EQ(doc.GetQuoteStatus(n) & 0x6u, 0x6u) << n;
    EXPECT_EQ(doc.GetQuoteStatus(n) & Doc::kVisited, 0u) << n;
  }
  // A solved Echomark's restored learner text is its own text, so the state list holds kText1 and
  // kText3.
  EXPECT_EQ(doc.GetStateList().GetText(1), kText1);
  EXPECT_EQ(doc.GetStateList().GetText(3), kText3);
  for (unsigned n : {2u, 4u, 5u}) {
    EXPECT_EQ(doc.GetQuoteStatus(n) & Doc::kSolved, 0u) << n;
    EXPECT_EQ(doc.GetStateList().GetText(static_cast<int>(n)), "") << n;
  }
  // An unvisited, unsolved Echomark holds exactly kFixedWordsShown after the restore, and no other
  // bit.
  EXPECT_EQ(doc.GetQuoteStatus(4), Doc::kFixedWordsShown);
}

TEST_F(Document, TheQuestionDecidesWhetherTheSessionIsRestored) {
  for (int answer : {plat::ui::IDNO, plat::ui::IDYES}) {
    SCOPED_TRACE(answer);
    storeProgress({3, 0, 3, 0, 0}, 2);
    boxes.clear();
    // Without kSetLoadTvStatusQuery the open asks once. No keeps the start at 1 with nothing
    // solved; Yes restores the session at 2 with 1 and 3 solved.
    boxes.setScript({answer});
    Doc d(around.services());
    ASSERT_TRUE(d.OnOpenDocument("demo"));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.last().request.text, "Do you want to restore the last session for this Talvane ?");
    EXPECT_EQ(boxes.last().request.buttons, plat::ui::Buttons::YesNo);
    const bool restored = answer == plat::ui::IDYES;
    EXPECT_EQ(d.GetCurrentQuote(), restored ? 2u : 1u);
    EXPECT_EQ((d.GetQuoteStatus(3) & Doc::kSolved) != 0, restored);
    EXPECT_EQ((d.GetQuoteStatus(1) & Doc::kSolved) != 0, restored);
    d.OnCloseDocument();
  }
}

TEST_F(Document, StartEchomark) {
  struct Case {
    const char* name;
    std::vector<int> stored;
    int last;
    unsigned start;
  };
  // Stored last 4 lies inside the book, so the open starts there. When the stored last is 99,
  // beyond 5, it starts at the first unsolved Echomark (3), or at the last one (5) when all are
  // solved. A stored 0 means no session, so the open starts at 1 whatever is solved.
  const std::vector<Case> cases = {
      {"the stored last Echomark", {3, 0, 3, 0, 0}, 4, 4},
      {"a stored one beyond the book: the first unsolved", {3, 3, 0, 3, 0}, 99, 3},
      {"every one solved and the stored one beyond the book: the last", {3, 3, 3, 3, 3}, 99, 5},
      {"no saved session", {3, 3, 0, 0, 0}, 0, 1},
  };
  around.host.settings[Doc::kSetLoadTvStatusQuery] = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storeProgress(c.stored, c.last);
    Doc d(around.services());
    ASSERT_TRUE(d.OnOpenDocument("demo"));
    EXPECT_EQ(d.GetCurrentQuote(), c.start);
    d.OnCloseDocument();
  }
}

TEST_F(Document, CloseSavesTheProgressOnlyWhenAsked) {
  for (int save : {0, 1}) {
    SCOPED_TRACE(save);
    fs::remove(statusFile());
    around.host.settings[Doc::kSetSaveTvStatus] = save;
    Doc d(around.services());
    ASSERT_TRUE(d.OnOpenDocument("demo"));
    // Solves Echomark 1 without feedback. Going on to 3 visits it but leaves it unsolved, so it is
    // stored as 0.
    ASSERT_TRUE(d.CheckUserText(kText1, false));
    ASSERT_TRUE(d.GoToQuote(3, false, true));
    around.take();
    d.OnCloseDocument();
    // Close stops playback, hides the windows and resets the speed button, whether or not it
    // saves.
    EXPECT_EQ(around.take(), (Log{"stop", "hide windows", "normal speed button"}));
    // Close writes the status file only when kSetSaveTvStatus is 1. The file was removed first, so
    // its existence shows whether a save happened.
    EXPECT_EQ(fs::exists(statusFile()), save == 1);
    if (save == 1) {
      orv::COrv_Users users;
      users.SetCurrentUser("");
      std::vector<int> values;
      ASSERT_TRUE(users.ReadQuoteStatusList("DEMO", values));
      EXPECT_EQ(values, (std::vector<int>{3, 0, 0, 0, 0}));
      // The last Echomark stored is the one the session ended on.
      EXPECT_EQ(users.ReadLastQuote("DEMO"), 3);
    }
  }
}

// Declining to restore starts with nothing solved, yet what was solved
// before stays stored unless this session resets it.
TEST_F(Document, ADeclinedRestoreKeepsTheStoredProgress) {
  struct Case {
    const char* name;
    std::vector<int> answers;
    std::function<void(Doc&)> session;
    std::vector<int> saved;
    int last;
  };
  // Each case starts from stored {3,0,3,0,0} at 2, declines the restore, runs a session and closes
  // with saving on. Paging around keeps the stored solved values and records only where the
  // session ended. A new solve is merged into them, while a reset clears the stored value too.
  // Resetting every Echomark also ends at Echomark 1.
  const std::vector<Case> cases = {
      {"pages through every Echomark and back",
       {plat::ui::IDNO},
       [](Doc& d) {
         for (unsigned n : {2u, 3u, 4u, 5u, 2u}) ASSERT_TRUE(d.GoToQuote(n, false, true));
       },
       {3, 0, 3, 0, 0},
       2},
      {"Escape is not an answer; then No",
       {plat::ui::kGestureEscape, plat::ui::kGestureClose, plat::ui::IDNO},
       [](Doc& d) { ASSERT_TRUE(d.GoToQuote(5, false, true)); },
       {3, 0, 3, 0, 0},
       5},
      {"solves Echomark 2",
       {plat::ui::IDNO},
       [](Doc& d) {
         ASSERT_TRUE(d.GoToQuote(2, false, true));
         ASSERT_TRUE(d.CheckUserText(kText2, false));
       },
       {3, 3, 3, 0, 0},
       2},
      {"resets Echomark 3",
       {plat::ui::IDNO},
       [](Doc& d) {
         ASSERT_TRUE(d.GoToQuote(3, false, true));
         ASSERT_TRUE(d.ResetQuote(false));
       },
       {3, 0, 0, 0, 0},
       3},
      {"resets every Echomark", {plat::ui::IDNO}, [](Doc& d) { ASSERT_TRUE(d.ResetQuote(true)); }, {0, 0, 0, 0, 0}, 1},
  };
  around.host.settings[Doc::kSetSaveTvStatus] = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storeProgress({3, 0, 3, 0, 0}, 2);
    const std::string before = tvtest::readFile(statusFile());
    boxes.clear();
    boxes.setScript(c.answers);
    Doc d(around.services());
    ASSERT_TRUE(d.OnOpenDocument("demo"));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    // The question was answered and not left open when the open returned.
    EXPECT_EQ(boxes.leftOpen(), 0);
    // The panes show a fresh start.
    EXPECT_EQ(d.GetCurrentQuote(), 1u);
    for (unsigned n = 1; n <= 5; ++n) EXPECT_EQ(d.GetQuoteStatus(n) & Doc::kSolved, 0u) << n;
    c.session(d);
    d.OnCloseDocument();
    EXPECT_EQ(boxes.boxes().size(), 1u) << "a box at close";

    orv::COrv_Users users;
    users.SetCurrentUser("");
    std::vector<int> values;
    ASSERT_TRUE(users.ReadQuoteStatusList("DEMO", values));
    EXPECT_EQ(values, c.saved);
    EXPECT_EQ(users.ReadLastQuote("DEMO"), c.last);
    // Only when the saved values and last Echomark equal the stored ones is the file compared byte
    // for byte. It must then be left exactly as it was.
    if (c.saved == std::vector<int>{3, 0, 3, 0, 0} && c.last == 2) {
      EXPECT_EQ(tvtest::readFile(statusFile()), before);
    }
  }
}

// Every file under a folder with its contents, to see that nothing changed.
std::map<std::string, std::string> treeOf(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    out[fs::relative(e.path(), root).string()] = e.is_regular_file() ? tvtest::readFile(e.path()) : "<folder>";
  return out;
}

TEST_F(Document, AProgressThatCannotBeSavedIsToldAndTheBookStillCloses) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a folder in the status file's place",
       [] {
         // A folder where the status file belongs makes the save fail in a way no injected fault
         // is needed for; this case has no system reason to check.
         fs::remove(statusFile());
         fs::create_directories(fs::path(statusFile()) / "x");
       },
       nullptr},
      {"a full disk", [] { plat::fs::injectFault(plat::fs::FaultOp::Write, "", ENOSPC, 1000); },
       "No space left on device"},
      {"a file that cannot be replaced", [] { plat::fs::injectFault(plat::fs::FaultOp::Rename, "", EACCES, 1000); },
       "Permission denied"},
  };
  around.host.settings[Doc::kSetSaveTvStatus] = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::fs::FaultScope faults;
    // remove_all, because the previous case may have left a folder in the status file's place.
    fs::remove_all(statusFile());
    storeProgress({0, 0, 3, 0, 0}, 3);
    around.host.settings[Doc::kSetLoadTvStatusQuery] = 1;
    boxes.clear();
    Doc d(around.services());
    ASSERT_TRUE(d.OnOpenDocument("demo"));
    ASSERT_TRUE(d.GoToQuote(1, false, true));
    ASSERT_TRUE(d.CheckUserText(kText1, false));
    // The fault is injected after the open and the solve, so that only the save at close meets it.
    c.spoil();
    const fs::path data = fs::path(statusFile()).parent_path().parent_path();
    // Snapshot of the user data tree, taken after the spoiling. Close must fail without leaving a
    // partial or temporary file behind.
    const auto before = treeOf(data);
    d.OnCloseDocument();
    plat::fs::clearFaults();
    EXPECT_FALSE(d.IsOpen());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const std::string text = boxes.last().request.text;
    EXPECT_EQ(text.rfind("The progress made in this Talvane could not be saved in the file:\n\n" + statusFile() + "\n\n", 0),
              0u)
        << text;
    if (c.reason) {
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
    // The failure is shown in the player's error window, and IsOpen() is still false: the book
    // closes anyway.
    EXPECT_EQ(boxes.last().request.caption, "Talvane Player: Error Window");
    EXPECT_EQ(treeOf(data), before);
  }
}

// A status file that is there but cannot be read is told at open (the file
// and the system's reason) and the book starts from its beginning; at
// close the stored progress is left as it was, even when the file can be
// read and written again by then, and the progress of the session is told
// as not saved.
TEST_F(Document, AStoredProgressThatCannotBeReadIsToldAndNeverWrittenOver) {
  struct Case {
    const char* name;
    plat::fs::FaultOp op;
    int error;
  } cases[] = {
      {"a file it may not open", plat::fs::FaultOp::Open, EACCES},
      {"a read error", plat::fs::FaultOp::Read, EIO},
  };
  around.host.settings[Doc::kSetSaveTvStatus] = 1;
  around.host.settings[Doc::kSetLoadTvStatusQuery] = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storeProgress({3, 0, 3, 0, 0}, 2);
    const std::string before = tvtest::readFile(statusFile());
    // The expected reason is the system's own message for that errno, the same text the document
    // is expected to show.
    const std::string reason = std::error_code(c.error, std::generic_category()).message();
    boxes.clear();
    Doc d(around.services());
    {
      plat::fs::FaultScope faults;
      plat::fs::injectFault(c.op, statusFile(), c.error, 1000);
      ASSERT_TRUE(d.OnOpenDocument("demo"));
    }
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const std::string atOpen = boxes.last().request.text;
    EXPECT_EQ(atOpen.rfind("The progress stored for this Talvane could not be read from the file:\n\n" +
                               statusFile() + "\n\n" + reason,
                           0),
              0u)
        << atOpen;
    EXPECT_EQ(d.GetCurrentQuote(), 1u);
    for (unsigned n = 1; n <= 5; ++n) EXPECT_EQ(d.GetQuoteStatus(n) & Doc::kSolved, 0u) << n;
    ASSERT_TRUE(d.CheckUserText(kText1, false));
    d.OnCloseDocument();
    EXPECT_EQ(tvtest::readFile(statusFile()), before) << "the stored progress as it was";
    // A second box at close says the session's progress was not saved, so that the stored progress
    // is never overwritten.
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.last().request.text.rfind("The progress made in this Talvane could not be saved in the file:", 0),
              0u)
        << boxes.last().request.text;
  }
}

// Book information without its Echomark count (a cut file loses it the
// same way) is mended at open: the stored session is restored and the
// progress of this session is saved at close without a word.
TEST_F(Document, ProgressSurvivesBookInformationWithoutItsCount) {
  around.host.settings[Doc::kSetSaveTvStatus] = 1;
  around.host.settings[Doc::kSetLoadTvStatusQuery] = 1;
  storeProgress({0, 0, 3, 0, 0}, 3);
  const fs::path ini = orv::COrv_BookInfo("DEMO").GetIniPath(2);
  // The Echomark count is removed from the book information before the open, which must rebuild
  // it.
  ASSERT_FALSE(plat::profile::deleteKey(ini, "Settings", "NumQuotes"));
  ASSERT_TRUE(open());
  // The session is restored at 3 with 3 solved, although the information lost its count.
  EXPECT_EQ(doc.GetCurrentQuote(), 3u);
  EXPECT_NE(doc.GetQuoteStatus(3) & Doc::kSolved, 0u);
  ASSERT_TRUE(doc.GoToQuote(1, false, true));
  ASSERT_TRUE(doc.CheckUserText(kText1, false));
  doc.OnCloseDocument();
  EXPECT_TRUE(boxes.boxes().empty()) << boxTexts().front();
  orv::COrv_Users users;
  users.SetCurrentUser("");
  std::vector<int> values;
  ASSERT_TRUE(users.ReadQuoteStatusList("DEMO", values));
  EXPECT_EQ(values, (std::vector<int>{3, 0, 3, 0, 0}));
  // The session ended at Echomark 1, so 1 is stored as last; the count is written back as 5.
  EXPECT_EQ(users.ReadLastQuote("DEMO"), 1);
  EXPECT_EQ(orv::COrv_BookInfo("DEMO").GetNumQuotes(), 5);
}

// --- Moving between Echomarks ----------------------------------------------------

TEST_F(Document, FirstVisitBitsAndTheWordDisplaySettings) {
  struct Case {
    int showNonKey, showFixed;
    std::uint32_t shown;
  };
  const std::vector<Case> cases = {
      {0, 0, 0}, {1, 0, Doc::kNonKeywordsShown}, {0, 1, Doc::kFixedWordsShown},
      {1, 1, Doc::kNonKeywordsShown | Doc::kFixedWordsShown}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.showNonKey * 10 + c.showFixed);
    around.host.settings[Doc::kSetShowNonKey] = c.showNonKey;
    around.host.settings[Doc::kSetShowFixed] = c.showFixed;
    Doc d(around.services());
    ASSERT_TRUE(d.OnOpenDocument("demo"));
    // Every property of Echomark 1 on a first visit. Echomark 1 has no grammar links, which gives
    // kWordsWithoutLinks.
    const std::uint32_t firstVisit = Doc::kVisited | Doc::kHasFixedWords | Doc::kHasNonKeywords |
                                     Doc::kWordsWithoutLinks | Doc::kHasSpeeds | Doc::kHasComment |
                                     Doc::kHasIntroduction;
    // Shown words are given, and so count as correct words.
    EXPECT_EQ(d.GetQuoteStatus(0) & ~std::uint32_t{Doc::kSomeWordCorrect}, firstVisit | c.shown);
    const COrv_QuoteInfo& info = d.GetQuoteInfo();
    // Word 4 is the only non-keyword and word 2 the only fixed word. Their shown flags follow the
    // two settings exactly.
    EXPECT_EQ((info.GetWordFlag(4) & COrv_QuoteInfo::kShownNonKeyword) != 0, c.showNonKey == 1);
    EXPECT_EQ((info.GetWordFlag(2) & COrv_QuoteInfo::kShownFixedWord) != 0, c.showFixed == 1);
    // Echomark 2: one speed, no comment, no introduction, no fixed words.
    ASSERT_TRUE(d.GoToQuote(2, false, false));
    const std::uint32_t second = d.GetQuoteStatus(0);
    EXPECT_EQ(second & (Doc::kHasSpeeds | Doc::kHasComment | Doc::kHasIntroduction | Doc::kHasFixedWords), 0u);
    EXPECT_EQ(second & Doc::kFixedWordsShown, 0u);
    d.OnCloseDocument();
  }
}

TEST_F(Document, GoToQuoteRefusesWithoutChangingAnything) {
  spoilThirdEchomark(content);
  ASSERT_TRUE(open());
  ASSERT_TRUE(doc.CheckUserText("the quick", false));
  const std::uint32_t status = doc.GetQuoteStatus(0);
  around.take();
  // 0 and 6 lie outside a five-Echomark book, and 3 is damaged. Each refusal leaves the bundle,
  // information, user text, status and recording of Echomark 1 as they were.
  for (unsigned n : {0u, 6u, 3u}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(doc.GoToQuote(n, true, true));
    EXPECT_EQ(doc.GetCurrentQuote(), 1u);
    EXPECT_EQ(doc.GetBundle().GetQuoteNumber(), 1);
    EXPECT_EQ(doc.GetQuoteInfo().GetQuoteText(), kText1);
    EXPECT_EQ(doc.GetUserText(), "the quick");
    EXPECT_EQ(doc.GetQuoteStatus(0), status);
    EXPECT_FALSE(doc.GetQuotePlayer().GetWaveFileName().empty());
  }
  // No pane or sound was touched by any refusal.
  EXPECT_TRUE(around.take().empty());
  EXPECT_EQ(around.host.waitDepth, 0);
  // Only the Echomark that failed to load is known as such: the frame's
  // Page Down stops offering it.
  for (unsigned n = 1; n <= 5; ++n) EXPECT_EQ(doc.IsQuoteUnloadable(n), n == 3) << n;
}

TEST_F(Document, AFullMoveRefreshesThePanesAndAppliesTheStartSettings) {
  struct Case {
    const char* name;
    std::map<int, int> settings;
    unsigned to;
    bool showIntroduction;
    Log expected;
  };
  // The pane calls of a full move with nothing extra: the rich view scrolls, then the scratch pad
  // and the so-far pane refresh. The speed and any play come after.
  const Log plain = {"rich scroll 2", "pad buttons", "pad format reload", "sofar states", "sofar refresh", "sofar buttons"};
  // Concatenates two logs, so that each case lists only what it adds around the plain move.
  auto with = [](Log a, const Log& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<Case> cases = {
      {"no settings", {}, 2, false, with(plain, {"speed 0"})},
      {"audio windows, fast speed and play",
       {{Doc::kSetShowFrgmtSelector, 1}, {Doc::kSetShowSpvu, 1}, {Doc::kSetShowVolume, 1}, {Doc::kSetInitSpeed, 1},
        {Doc::kSetInitEMPlay, 1}},
       2,
       false,
       with({"selector 0-100", "speech view wave 1 segments", "volume"}, with(plain, {"speed 1", "play"}))},
      {"slow speed", {{Doc::kSetInitSpeed, -1}}, 2, false, with(plain, {"speed -1"})},
      {"the introduction asked for and shown",
       {{Doc::kSetShowProlog, 1}},
       3,
       true,
       {"rich scroll 3", "pad buttons", "pad format reload", "sofar states", "sofar refresh", "sofar buttons",
        "rich build", "rich buttons", "rich scroll 3", "dialog 133", "speed 0"}},
      {"the introduction asked for, not shown", {}, 3, true,
       {"rich scroll 3", "pad buttons", "pad format reload", "sofar states", "sofar refresh", "sofar buttons",
        "rich build", "rich buttons", "rich scroll 3", "speed 0"}},
      {"an Echomark without introduction", {{Doc::kSetShowProlog, 1}}, 2, true, with(plain, {"speed 0"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings are cleared before the open so the open runs with defaults. The case's settings
    // then apply to the move alone.
    around.host.settings = {};
    Doc d(around.services());
    around.attach(d);
    ASSERT_TRUE(d.OnOpenDocument("demo"));
    around.host.settings = c.settings;
    around.take();
    ASSERT_TRUE(d.GoToQuote(c.to, c.showIntroduction, true));
    EXPECT_EQ(around.take(), c.expected);
    d.OnCloseDocument();
  }
  ASSERT_FALSE(around.dialog.shown.empty());
  // The last dialog shown was Echomark 3's introduction, as plain text in the introduction's
  // format.
  const TvTextDialogRequest& shown = around.dialog.shown.back();
  EXPECT_EQ(shown.text, "Next");
  EXPECT_EQ(shown.caption, "Introduction");
  EXPECT_EQ(shown.format, doc.GetTextFormat(Doc::kFormatIntroduction));
  EXPECT_FALSE(shown.markup);
}

TEST_F(Document, ASolvedStateChangeRebuildsEverything) {
  storeProgress({0, 3, 0, 0, 0}, 1);
  around.host.settings[Doc::kSetLoadTvStatusQuery] = 1;
  ASSERT_TRUE(open());
  around.take();
  // Echomark 2 was solved in the stored session; a first visit keeps it so.
  ASSERT_TRUE(doc.GoToQuote(2, false, true));
  EXPECT_EQ(doc.GetQuoteStatus(0) & Doc::kSolved, Doc::kSolved);
  // The solved bit did not change: a plain refresh.
  EXPECT_EQ(around.take().front(), "rich scroll 2");
  // A text that solves Echomark 1, stored while it is not current, is
  // checked on arrival: the solved bit changes and everything is rebuilt.
  doc.GetStateList().SetText(1, kText1);
  ASSERT_TRUE(doc.GoToQuote(1, false, true));
  EXPECT_EQ(doc.GetQuoteStatus(0) & Doc::kSolved, Doc::kSolved);
  EXPECT_EQ(around.take(), (Log{"rich build", "rich buttons", "rich scroll 1", "pad buttons", "pad format reload",
                                "sofar states", "sofar refresh", "sofar buttons", "index update 1", "speed 0"}));
}

TEST_F(Document, WordMarksSurviveAFullMoveOnly) {
  ASSERT_TRUE(open());
  for (bool full : {false, true}) {
    SCOPED_TRACE(full);
    ASSERT_TRUE(doc.GoToQuote(1, false, true));
    // A lazy mark on word 3. A full move to 2 keeps it when the learner comes back; a move that is
    // not full loses it.
    ASSERT_EQ(doc.SetWordMark(3, Doc::kMarkLazy, 0), 1);
    ASSERT_TRUE(doc.GoToQuote(2, false, full));
    ASSERT_TRUE(doc.GoToQuote(1, false, false));
    EXPECT_EQ((doc.GetQuoteInfo().GetWordFlag(3) & COrv_QuoteInfo::kLazyMark) != 0, full);
    doc.ClearQuoteStatusBits(0, false);
    // Resetting clears the mark, so the next iteration starts with none.
    doc.ResetQuote(false);
  }
}

// --- Book text -------------------------------------------------------------------

TEST(DocumentText, AppendTextJoin) {
  struct Case {
    std::string text;
    std::string joined;
    char32_t last;
  };
  // Sentence ends (".", "?", "!", also before a closing quote) are joined with a newline. Other
  // endings take a space, and so does a run of two periods ("..") with or without a quote. Text
  // that ends in non-ASCII letters is handled the same way, and empty text gets no joiner and
  // leaves last untouched.
  const std::vector<Case> cases = {
      {"a,", "a, ", U' '},
      {"word", "word ", U' '},
      {"end.", "end.\n", U'\n'},
      {"and so on..", "and so on.. ", U' '},
      {"why?\"", "why?\"\n", U'\n'},
      {"stop.\"", "stop.\"\n", U'\n'},
      {"so..\"", "so..\" ", U' '},
      {"wow!", "wow!\n", U'\n'},
      {"?", "?\n", U'\n'},
      {".", ".\n", U'\n'},
      {"\"", "\" ", U' '},
      {"caf\u00e9.", "caf\u00e9.\n", U'\n'},
      {"\u00e9\u00e9", "\u00e9\u00e9 ", U' '},
      {"", "", U'x'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string s = c.text;
    char32_t last = U'x';
    COrv_TvDocument::AppendTextJoin(s, last);
    EXPECT_EQ(s, c.joined);
    EXPECT_EQ(last, c.last);
  }
}

TEST(DocumentText, Breaks) {
  struct Case {
    std::string text;
    bool add;
    std::string leading, trailing;
  };
  // With add true one break stays at that end; with false every break there is removed. A text
  // that is only breaks, or is empty, ends empty either way.
  const std::vector<Case> cases = {
      {"\n\nabc\n\n", true, "\nabc\n\n", "\n\nabc\n"},
      {"\n\nabc\n\n", false, "abc\n\n", "\n\nabc"},
      {"\n\n", true, "", ""},
      {"", true, "", ""},
  };
  for (const Case& c : cases) {
    std::string a = c.text, b = c.text;
    COrv_TvDocument::AddLeadingBreak(a, c.add);
    COrv_TvDocument::AddTrailingBreak(b, c.add);
    EXPECT_EQ(a, c.leading);
    EXPECT_EQ(b, c.trailing);
  }
}

TEST_F(Document, TheBookTextJoinsEveryPartWithLengthsThatAddUp) {
  ASSERT_TRUE(open());
  // The introductions get "Prolog:" before them. Every introduction but the first also gets a
  // newline before it, because the text before it ended in a space.
  const std::string expected =
      "Prolog:\nThe start\nthe quick brown fox.\nAbout a fox\n"
      "jumps over, the dog \nProlog:\nNext\nhe asked \"why?\"\nand so on.. wow!\nthe end\n";
  EXPECT_EQ(doc.GetBookText(), expected);
  std::int32_t sum = 0;
  // Index 0 of each length array is unused. Introductions, texts and comments of Echomarks 1 to 5
  // together cover the book text exactly.
  for (unsigned i = 1; i <= 5; ++i)
    sum += doc.GetIntroductionLengths()[i] + doc.GetTextLengths()[i] + doc.GetCommentLengths()[i];
  EXPECT_EQ(sum, static_cast<std::int32_t>(expected.size()));
  // "Prolog:\n" (8) plus "The start\n" (10) is 18. Echomark 3's introduction is one longer, 14,
  // because of its leading "\n".
  EXPECT_EQ(doc.GetIntroductionLengths()[1], 18);
  // "jumps over, the dog" is 19 characters, plus the joining space: 20.
  EXPECT_EQ(doc.GetTextLengths()[2], 20);
  EXPECT_EQ(doc.GetIntroductionLengths()[3], 14);
  EXPECT_EQ(doc.GetCommentLengths()[5], 8);
  EXPECT_EQ(doc.GetIntroductionLengths().size(), 6u);
}

// --- Checking the learner's text --------------------------------------------------

TEST_F(Document, CheckTransitions) {
  ASSERT_TRUE(open());
  around.take();
  const Log rebuild = {"rich build", "rich buttons", "rich scroll 1", "sofar states", "sofar refresh",
                       "sofar buttons", "index update 1"};
  auto then = [](Log a, const Log& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Step {
    const char* text;
    bool solved;
    Log expected;
  };
  // A partial text refreshes only the so-far pane and the index. Solving rebuilds everything and
  // plays the chime, and the same solved text again changes nothing. Losing the solve rebuilds and
  // beeps, while the same partial text again refreshes as the first partial did.
  const std::vector<Step> steps = {
      {"the quick", false, {"sofar states", "sofar refresh", "sofar buttons", "index update 1"}},
      {kText1, true, then(rebuild, {"stop", "sound WAVE_TADA"})},
      {kText1, true, {}},
      {"the quick brown", false, then(rebuild, {"beep"})},
      {"the quick brown", false, {"sofar states", "sofar refresh", "sofar buttons", "index update 1"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.text);
    ASSERT_TRUE(doc.CheckUserText(s.text, true));
    EXPECT_EQ((doc.GetQuoteStatus(0) & Doc::kSolved) != 0, s.solved);
    EXPECT_EQ(around.take(), s.expected);
  }
  EXPECT_EQ(doc.GetQuoteStatus(0) & Doc::kSomeWordCorrect, Doc::kSomeWordCorrect);
  // Without feedback only the status changes.
  ASSERT_TRUE(doc.CheckUserText(kText1, false));
  EXPECT_EQ(doc.GetQuoteStatus(0) & Doc::kSolved, Doc::kSolved);
  EXPECT_TRUE(around.take().empty());
}

TEST_F(Document, TheJingle) {
  const fs::path jingle = tvtest::sandbox().base / "my jingle.wav";
  tvtest::writeFile(jingle, makeWav(100, {}));
  struct Case {
    const char* name;
    int alternative;
    std::string file;
    bool fileWorks, resourceWorks;
    int showComment;
    Log sounds;
  };
  // The chime plays unless kSetAltJingle is 1 and the named file exists. A file that is missing,
  // an empty name or a 300-character name all fall back to the chime. A sound that does not play
  // is followed by a beep, and with kSetShowComment the comment dialog (132) comes after the
  // sound.
  const std::vector<Case> cases = {
      {"the chime", 0, jingle.string(), true, true, 0, {"sound WAVE_TADA"}},
      {"the learner's file", 1, jingle.string(), true, true, 0, {"sound file my jingle.wav"}},
      {"a learner's file that does not play", 1, jingle.string(), false, true, 0, {"sound file my jingle.wav", "beep"}},
      {"a learner's file that is not there", 1, (tvtest::sandbox().base / "gone.wav").string(), true, true, 0,
       {"sound WAVE_TADA"}},
      {"no file named", 1, "", true, true, 0, {"sound WAVE_TADA"}},
      {"a name longer than a path", 1, std::string(300, 'a'), true, true, 0, {"sound WAVE_TADA"}},
      {"a chime that does not play", 0, "", true, false, 0, {"sound WAVE_TADA", "beep"}},
      {"then the comment", 0, "", true, true, 1, {"sound WAVE_TADA", "dialog 132"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    around.host.settings = {{Doc::kSetAltJingle, c.alternative}, {Doc::kSetShowComment, c.showComment}};
    around.host.jingleName = c.file;
    around.sound.fileWorks = c.fileWorks;
    around.sound.resourceWorks = c.resourceWorks;
    Doc d(around.services());
    ASSERT_TRUE(d.OnOpenDocument("demo"));
    around.take();
    ASSERT_TRUE(d.CheckUserText(kText1, true));
    Log log = around.take();
    ASSERT_FALSE(log.empty());
    // Playback is always stopped before the solve's sound.
    ASSERT_EQ(log.front(), "stop");
    EXPECT_EQ(Log(log.begin() + 1, log.end()), c.sounds);
    d.OnCloseDocument();
  }
  // The last case showed Echomark 1's comment, in red.
  const TvTextDialogRequest& comment = around.dialog.shown.back();
  EXPECT_EQ(comment.text, "About a fox");
  EXPECT_EQ(comment.caption, "Comment");
  EXPECT_EQ(comment.format.chars.colour, COrv_CharFormat::Rgb(255, 0, 0));
}

TEST_F(Document, TheWordDisplayBits) {
  ASSERT_TRUE(open());
  const COrv_QuoteInfo& info = doc.GetQuoteInfo();
  struct Step {
    const char* name;
    std::uint32_t bits;
    bool set, all;
    std::uint32_t wordFlag;
    int word;
  };
  const std::vector<Step> steps = {
      {"show the non-keywords", Doc::kNonKeywordsShown, true, false, COrv_QuoteInfo::kShownNonKeyword, 4},
      {"hide them", Doc::kNonKeywordsShown, false, false, COrv_QuoteInfo::kShownNonKeyword, 4},
      {"show the fixed words", Doc::kFixedWordsShown, true, false, COrv_QuoteInfo::kShownFixedWord, 2},
      {"hide them", Doc::kFixedWordsShown, false, false, COrv_QuoteInfo::kShownFixedWord, 2},
      // On every Echomark, the current one's words follow.
      {"show the non-keywords everywhere", Doc::kNonKeywordsShown, true, true, COrv_QuoteInfo::kShownNonKeyword, 4},
      {"hide the fixed words everywhere", Doc::kFixedWordsShown, false, true, COrv_QuoteInfo::kShownFixedWord, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    around.take();
    // With s.all false only the current Echomark changes. With true, Echomarks 2 to 5 change too
    // and the current one's word flags follow.
    ASSERT_TRUE(s.set ? doc.SetQuoteStatusBits(s.bits, s.all) : doc.ClearQuoteStatusBits(s.bits, s.all));
    EXPECT_EQ((doc.GetQuoteStatus(0) & s.bits) != 0, s.set);
    EXPECT_EQ((info.GetWordFlag(s.word) & s.wordFlag) != 0, s.set);
    for (unsigned n = 2; n <= 5 && s.all; ++n) EXPECT_EQ((doc.GetQuoteStatus(n) & s.bits) != 0, s.set) << n;
    // The display changed, so the text was checked again.
    const Log log = around.take();
    EXPECT_NE(std::find(log.begin(), log.end(), "sofar refresh"), log.end());
  }
  // Another bit changes no display and checks nothing.
  around.take();
  // A bit that controls no word display neither refreshes a pane nor checks the text again.
  ASSERT_TRUE(doc.SetQuoteStatusBits(0x4000, false));
  EXPECT_TRUE(around.take().empty());
}

TEST_F(Document, WordActions) {
  ASSERT_TRUE(open());
  const COrv_QuoteInfo& info = doc.GetQuoteInfo();
  // Both marks are refused with 0: the first with an unnamed mark value, the second with word 9 of
  // a four-word text.
  EXPECT_EQ(doc.SetWordMark(1, 0x80000, 6), 0);
  EXPECT_EQ(doc.SetWordMark(9, Doc::kMarkLazy, 6), 0);

  // Two misspelled words. CorrectWrongWords replaces them with the book's words, and AppendWord(4)
  // then adds "fox".
  ASSERT_TRUE(doc.CheckUserText("the quikc brwn", false));
  around.take();
  EXPECT_TRUE(doc.CorrectWrongWords());
  EXPECT_FALSE(info.HasWrongWords());
  EXPECT_EQ(doc.GetUserText().rfind("the quick brown", 0), 0u) << doc.GetUserText();
  ASSERT_TRUE(doc.AppendWord(4));
  EXPECT_NE(doc.GetUserText().find("fox"), std::string::npos) << doc.GetUserText();
  // Each action refreshed the scratch pad and checked again.
  const Log log = around.take();
  EXPECT_GE(std::count(log.begin(), log.end(), "pad format reload"), 3);
  EXPECT_GE(std::count(log.begin(), log.end(), "sofar refresh"), 3);

  // After a reset the fixed word 2 is shown, so the mark goes on word 3.
  ASSERT_TRUE(doc.ResetQuote(false));
  ASSERT_TRUE(doc.CheckUserText("the brwn", false));
  around.take();
  // Word 2 is shown again after the reset, so the learner's "brwn" stands for word 3. The lazy
  // mark replaces it, and kWordMarkRefreshPad refreshes only the scratch pad.
  ASSERT_EQ(doc.SetWordMark(3, Doc::kMarkLazy, Doc::kWordMarkRefreshPad), 1);
  EXPECT_NE(info.GetWordFlag(3) & COrv_QuoteInfo::kLazyMark, 0u);
  EXPECT_EQ(doc.GetUserText().find("brwn"), std::string::npos) << doc.GetUserText();
  EXPECT_EQ(around.take(), (Log{"pad buttons", "pad format reload"}));
  // The given words need not be typed: the rest solves the Echomark.
  ASSERT_TRUE(doc.CheckUserText("the fox.", true));
  EXPECT_EQ(doc.GetQuoteStatus(0) & Doc::kSolved, Doc::kSolved);
  EXPECT_EQ(around.take().back(), "sound WAVE_TADA");
}

// Text the learner typed in the scratch pad and the idle delay has not
// handed over yet belongs to the Echomark it was typed for: a move, a word
// action and closing the book take it first, quietly, so that nothing
// typed is lost or lands on another Echomark.
TEST_F(Document, TextTypedAndNotYetCheckedIsKeptBeforeTheDocumentMovesOn) {
  ASSERT_TRUE(open());
  ASSERT_TRUE(doc.CheckUserText("the quick", false));
  // Text still pending in the scratch pad is taken by the move and stored for Echomark 1, the
  // Echomark it was typed for; Echomark 2 starts empty.
  around.pad.unchecked = "the quick brown";
  ASSERT_TRUE(doc.GoToQuote(2, false, true));
  EXPECT_EQ(doc.GetStateList().GetText(1), "the quick brown");
  EXPECT_EQ(doc.GetUserText(), "");
  // Emptied (cut, undone) before the move: the Echomark keeps no text.
  around.pad.unchecked = "";
  ASSERT_TRUE(doc.GoToQuote(1, false, true));
  EXPECT_EQ(doc.GetStateList().GetText(2), "");
  EXPECT_EQ(doc.GetUserText(), "the quick brown");
  // The pending text is cleared once taken, so it cannot be taken for another Echomark.
  EXPECT_FALSE(around.pad.unchecked) << "taken once";

  // A word revealed right after typing keeps the typed word beside it.
  around.pad.unchecked = "the quick brown fox";
  around.take();
  // The pending "fox" is taken before word 2 is revealed, and stays beside it. Taking it plays no
  // chime, although the text it makes is complete.
  ASSERT_EQ(doc.SetWordMark(2, Doc::kMarkLazy, Doc::kWordMarkRefreshPad), 1);
  EXPECT_NE(doc.GetUserText().find("fox"), std::string::npos) << doc.GetUserText();
  const Log log = around.take();
  EXPECT_EQ(std::count(log.begin(), log.end(), "sound WAVE_TADA"), 0) << "taken quietly";
}

TEST_F(Document, TextsInTheDialog) {
  ASSERT_TRUE(open());
  // Echomark 1 has an introduction, a comment and a definition of word 3, so each is shown. Word 1
  // has no definition; Echomark 2 has neither an introduction nor a comment, so none of those
  // three show a dialog.
  EXPECT_TRUE(doc.ShowIntroduction());
  EXPECT_TRUE(doc.ShowQuoteComment());
  EXPECT_TRUE(doc.ShowDictionaryDefinition(3));
  EXPECT_FALSE(doc.ShowDictionaryDefinition(1));
  ASSERT_TRUE(doc.GoToQuote(2, false, false));
  EXPECT_FALSE(doc.ShowIntroduction());
  EXPECT_FALSE(doc.ShowQuoteComment());
  const auto& shown = around.dialog.shown;
  ASSERT_EQ(shown.size(), 3u);
  struct Expected {
    std::string text, caption;
    int number, record;
    bool markup;
  };
  // Each dialog has its own number and format record; only the dictionary definition is shown with
  // markup.
  const std::vector<Expected> expected = {{"The start", "Introduction", 133, 1, false},
                                          {"About a fox", "Comment", 132, 3, false},
                                          {"a colour", "Dictionary definition", 147, 6, true}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(shown[i].text, expected[i].text);
    EXPECT_EQ(shown[i].caption, expected[i].caption);
    EXPECT_EQ(shown[i].dialogNumber, expected[i].number);
    EXPECT_EQ(shown[i].format, doc.GetTextFormat(expected[i].record));
    EXPECT_EQ(shown[i].markup, expected[i].markup);
  }
}

TEST(DocumentFormats, TheSixRecords) {
  // Built without services. InitTextFormats alone fills the six format records.
  COrv_TvDocument d;
  ASSERT_TRUE(d.InitTextFormats());
  struct Case {
    int record;
    std::int32_t indent;
    std::uint32_t colour;
    bool italic;
    bool relative;
  };
  // Record 2 is italic with a right indent of 256, and record 1 is blue and record 3 red. Record 6
  // sets an offset indent where the others set a start indent, so its start indent is not
  // compared.
  const std::vector<Case> cases = {
      {1, 64, COrv_CharFormat::Rgb(0, 0, 255), false, false}, {2, 256, 0, true, false},
      {3, 64, COrv_CharFormat::Rgb(255, 0, 0), false, false}, {4, 64, 0, false, false},
      {5, 64, 0, false, false},                               {6, 64, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    const COrv_TextFormat& f = d.GetTextFormat(c.record);
    EXPECT_EQ(f.para.alignment, COrv_ParaFormat::kAlignLeft);
    EXPECT_EQ(f.para.rightIndent, c.indent);
    EXPECT_EQ(f.para.offset, 0);
    EXPECT_EQ((f.para.mask & COrv_ParaFormat::kOffsetIndent) != 0, c.relative);
    EXPECT_EQ((f.para.mask & COrv_ParaFormat::kStartIndent) != 0, !c.relative);
    if (!c.relative) {
      EXPECT_EQ(f.para.startIndent, c.indent);
    }
    EXPECT_EQ(f.chars.colour, c.colour);
    EXPECT_EQ((f.chars.effects & COrv_CharFormat::kEffectItalic) != 0, c.italic);
    EXPECT_EQ(f.chars.face, "Verdana");
    EXPECT_EQ(f.chars.height, 200);
  }
}

// --- Status, fragments, reset and the full check ---------------------------------

TEST_F(Document, StatusAccessorsAndFragments) {
  ASSERT_TRUE(open());
  // Status index 0 means the current Echomark; 1 to 5 are the Echomarks themselves. Echomark 6
  // does not exist, so setting it fails and reading it gives 0.
  EXPECT_TRUE(doc.SetQuoteStatus(0x4000 | doc.GetQuoteStatus(2), 2));
  EXPECT_NE(doc.GetQuoteStatus(2) & 0x4000u, 0u);
  EXPECT_EQ(doc.GetQuoteStatus(6), 0u);
  EXPECT_FALSE(doc.SetQuoteStatus(7, 6));
  EXPECT_EQ(doc.GetStatusArray().size(), 6u);

  struct Case {
    float start, end;
    bool accepted;
  };
  // A fragment is accepted only with 0 <= start <= end <= 100 and no NaN, and start may equal end.
  // A refused fragment keeps the last accepted one.
  const std::vector<Case> cases = {{0, 100, true},   {50, 50, true},     {60, 40, false},
                                   {-1, 10, false},  {0, 100.5f, false}, {NAN, 10, false},
                                   {10, NAN, false}, {25, 75, true}};
  float s = 0, e = 0;
  for (bool record : {false, true}) {
    // Quote and record fragments are separate; each starts as the whole range 0 to 100.
    float lastStart = 0, lastEnd = 100;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.end) + (record ? " record" : " quote"));
      EXPECT_EQ(record ? doc.SetRecordFragment(c.start, c.end) : doc.SetQuoteFragment(c.start, c.end), c.accepted);
      if (c.accepted) lastStart = c.start, lastEnd = c.end;
      record ? doc.GetRecordFragment(s, e) : doc.GetQuoteFragment(s, e);
      EXPECT_EQ(s, lastStart);
      EXPECT_EQ(e, lastEnd);
    }
  }
  // A move starts with the whole Echomark.
  ASSERT_TRUE(doc.GoToQuote(2, false, false));
  doc.GetQuoteFragment(s, e);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(e, 100.0f);
}

TEST_F(Document, ResetOneEchomark) {
  ASSERT_TRUE(open());
  ASSERT_TRUE(doc.CheckUserText(kText1, false));
  ASSERT_EQ(doc.SetWordMark(3, Doc::kMarkLazy, 0), 1);
  around.take();
  // Reset clears the solved, some-word-correct and shown-non-keyword bits, the user text and the
  // marks. It keeps kVisited and shows the fixed words again, then rebuilds every pane.
  ASSERT_TRUE(doc.ResetQuote(false));
  const std::uint32_t status = doc.GetQuoteStatus(0);
  EXPECT_EQ(status & (Doc::kSolved | Doc::kSomeWordCorrect | Doc::kNonKeywordsShown), 0u);
  EXPECT_EQ(status & (Doc::kVisited | Doc::kFixedWordsShown), Doc::kVisited | Doc::kFixedWordsShown);
  EXPECT_EQ(doc.GetUserText(), "");
  EXPECT_EQ(doc.GetQuoteInfo().GetWordFlag(3) & COrv_QuoteInfo::kLazyMark, 0u);
  EXPECT_NE(doc.GetQuoteInfo().GetWordFlag(2) & COrv_QuoteInfo::kShownFixedWord, 0u);
  EXPECT_EQ(around.take(), (Log{"rich build", "rich buttons", "pad buttons", "pad format reload", "sofar states",
                                "sofar refresh", "sofar buttons", "rich scroll 1", "index update 1"}));
}

TEST_F(Document, ResetEveryEchomark) {
  ASSERT_TRUE(open());
  ASSERT_TRUE(doc.CheckUserText(kText1, false));
  ASSERT_TRUE(doc.GoToQuote(2, false, true));
  ASSERT_TRUE(doc.CheckUserText(kText2, false));
  // Resetting every Echomark moves to Echomark 1. Every text and solved bit is cleared, and only
  // the current Echomark stays visited.
  ASSERT_TRUE(doc.ResetQuote(true));
  EXPECT_EQ(doc.GetCurrentQuote(), 1u);
  for (unsigned n = 1; n <= 5; ++n) {
    EXPECT_EQ(doc.GetQuoteStatus(n) & Doc::kSolved, 0u) << n;
    EXPECT_EQ(doc.GetStateList().GetText(static_cast<int>(n)), "") << n;
  }
  EXPECT_EQ(doc.GetQuoteStatus(2) & Doc::kVisited, 0u);
  EXPECT_EQ(doc.GetQuoteStatus(1) & Doc::kVisited, Doc::kVisited);
  // The frame's copy of the status array is updated too, and the index ends selecting Echomark 1.
  EXPECT_EQ(around.frame.status[2] & Doc::kVisited, 0u);
  const Log log = around.take();
  EXPECT_EQ(log.back(), "index select 1");
}

TEST_F(Document, CheckAllQuotes) {
  ASSERT_TRUE(open());
  ASSERT_TRUE(doc.CheckUserText(kText1, false));
  // Texts stored for Echomarks never visited, one right, one wrong; and a
  // solved status with a text that no longer solves it.
  doc.GetStateList().SetText(2, kText2);
  doc.GetStateList().SetText(4, "and so");
  doc.SetQuoteStatus(doc.GetQuoteStatus(5) | Doc::kSolved, 5);
  ASSERT_TRUE(doc.CheckAllQuotes());
  EXPECT_EQ(doc.GetQuoteStatus(1) & Doc::kSolved, Doc::kSolved);
  EXPECT_EQ(doc.GetQuoteStatus(2) & Doc::kSolved, Doc::kSolved);
  // Of the solved bits 0x6 only kSomeWordCorrect is left for Echomark 4. Echomark 5's solved bit
  // is cleared, because its empty text does not solve it.
  EXPECT_EQ(doc.GetQuoteStatus(4) & 0x6u, Doc::kSomeWordCorrect);
  EXPECT_EQ(doc.GetQuoteStatus(5) & Doc::kSolved, 0u);
  // The current Echomark's words are left alone.
  EXPECT_EQ(doc.GetQuoteInfo().GetQuoteText(), kText1);
  EXPECT_EQ(doc.GetUserText(), kText1);
}

TEST_F(Document, CheckAllQuotesStopsAtADamagedEchomark) {
  spoilThirdEchomark(content);
  ASSERT_TRUE(open());
  // The correct text for 4 is never credited, because checking stops at damaged Echomark 3.
  doc.GetStateList().SetText(4, "and so on..");
  EXPECT_FALSE(doc.CheckAllQuotes());
  EXPECT_EQ(doc.GetQuoteStatus(4) & Doc::kSolved, 0u);
}

TEST_F(Document, ViewsAndTheIndex) {
  ASSERT_TRUE(open());
  EXPECT_EQ(doc.GetTextView(TvDocumentView::kRichText), &around.rich);
  // A view is found by any of its kind bits, so the combined so-far and scratch-pad flags find the
  // pad.
  EXPECT_EQ(doc.GetTextView(TvDocumentView::kSoFar | TvDocumentView::kScratchPad), &around.pad);
  EXPECT_EQ(doc.GetSplitterFrame(), &around.frame);
  // The open filled the index and selected the start.
  EXPECT_EQ(around.frame.status, doc.GetStatusArray());
  around.take();
  // Echomark 6 lies beyond the book. Updating 2 with select true fills the index and then selects
  // 2.
  EXPECT_FALSE(doc.UpdateQuoteIndex(6, false));
  EXPECT_TRUE(doc.UpdateQuoteIndex(2, true));
  EXPECT_EQ(around.take(), (Log{"index fill 1", "index select 2"}));
  doc.RemoveView(&around.pad);
  EXPECT_EQ(doc.GetTextView(TvDocumentView::kScratchPad), nullptr);
  // With the pad removed, a full refresh still refreshes the so-far state; no scratch-pad call
  // appears.
  EXPECT_TRUE(doc.RefreshViews(Doc::kRefreshAll));
  EXPECT_EQ(around.take(), (Log{"rich build", "rich buttons", "rich scroll 1", "sofar states", "sofar refresh",
                                "sofar buttons", "index update 1"}));
  doc.SetSplitterFrame(nullptr);
  // Without a splitter frame there is no index to update.
  EXPECT_FALSE(doc.UpdateQuoteIndex(1, false));
}

TEST_F(Document, HasNoSavedSession) {
  EXPECT_TRUE(doc.HasNoSavedSession("DEMO"));
  storeProgress({0, 0, 0, 0, 0}, 2);
  // The book code is matched without regard to case, and each user has their own sessions.
  EXPECT_FALSE(doc.HasNoSavedSession("demo"));
  around.host.user = "someone else";
  EXPECT_TRUE(doc.HasNoSavedSession("DEMO"));
  EXPECT_EQ(COrv_TvDocument::GetBookSourceFile("/a/b/demo.tvb"), content.string());
  // A name that no installed book has gives an empty path.
  EXPECT_EQ(COrv_TvDocument::GetBookSourceFile("nobook"), "");
}

}  // namespace

namespace {

using namespace tvtools::book;
using WordTyping = doctest::DocumentTest;

// The recheck hands the learner's own text back to the check that
// replaces it: the comparison must still see that text.
TEST_F(WordTyping, TypingTheLastWordLetterByLetterSolves) {
  Book b;
  b.code = "CAFE";
  b.title = "Cafe";
  Echomark e;
  e.wordText = "The cat sat in the caf\u00e9.";
  e.normalWav = makeWav(100, {});
  b.echomarks = {e};
  doctest::installBook(b);
  COrv_TvDocument doc(around.services());
  ASSERT_TRUE(doc.OnOpenDocument("cafe"));
  ASSERT_TRUE(doc.CheckUserText("the cat sat in the ", true));
  ASSERT_EQ(doc.SetWordMark(6, COrv_TvDocument::kMarkTyped, 4), 1);
  ASSERT_TRUE(doc.RecheckUserText(true));
  // The check must see the learner's typed text together with the word marked as typed. Streamed
  // to the failure message is the user text it compared.
  EXPECT_EQ(doc.GetQuoteStatus(0) & COrv_TvDocument::kSolved, COrv_TvDocument::kSolved) << doc.GetUserText();
}


// The shipped sounds: the chime and a learner's file play asynchronously
// through the audio layer, the beep through the message layer.
TEST_F(WordTyping, ThePlatformSounds) {
  // The manual clock drives the virtual audio backend, and ScopedBackend makes the audio layer use
  // it until the scope ends.
  plat::audio::ManualDispatcher clock;
  plat::audio::VirtualBackend backend{clock};
  plat::audio::ScopedBackend use{backend};
  const fs::path jingle = tvtest::sandbox().base / "jingle.wav";
  tvtest::writeFile(jingle, makeWav(300, {}));
  PlatformDocumentSound sound;
  EXPECT_TRUE(sound.PlayResource("WAVE_TADA"));
  EXPECT_TRUE(sound.PlayFile(jingle.string()));
  EXPECT_FALSE(sound.PlayFile((tvtest::sandbox().base / "gone.wav").string()));
  const auto calls = backend.calls("PlaySound");
  // Only the chime and the existing file reached PlaySound. The missing file was refused before
  // any call.
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& c : calls) EXPECT_NE(c.args.find("async"), std::string::npos) << c.args;
  sound.Beep();
  // The beep goes through the message layer as an exclamation beep, not through the audio backend.
  EXPECT_EQ(boxes.beeps(), (std::vector<std::uint32_t>{plat::ui::MB_ICONEXCLAMATION}));
}

}  // namespace
