// The frame's book queries over a document of the Talvane document's shape.
#include "player/shell/document_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/book/quote_info.h"

namespace {

// Shared log of calls into the fake words, index and document; the check at the end expects them
// in exactly this order.
std::vector<std::string> g_calls;

struct Words {
  bool wrong = false;
  bool HasWrongWords() const { return wrong; }
  bool HasCorrectWords() const { return true; }
  // True only for the lazy-mark bit; the check below that passes 0x10000 and expects true
  // therefore needs kLazyMark to be that value.
  bool AnyWordHasFlag(std::uint32_t bits) const { return bits == COrv_QuoteInfo::kLazyMark; }
  bool ApplyLazyMarks(bool set) {
    // Logged as "lazy off" for false; ClearLazyMarks is expected to produce exactly that entry.
    g_calls.push_back(set ? "lazy on" : "lazy off");
    return true;
  }
  bool CompareUserText(const std::string& text, bool store) {
    // The text is logged with " store" only when storing, so "compare the cat" shows the unstored
    // comparison.
    g_calls.push_back("compare " + text + (store ? " store" : ""));
    return true;
  }
};

struct Index {
  void SelectQuote(unsigned n) { g_calls.push_back("select " + std::to_string(n)); }
};

struct Document {
  Words words;
  Index index;
  Index* frame = nullptr;
  unsigned GetCurrentQuote() const { return 2; }
  unsigned GetQuoteCount() const { return 5; }
  bool GoToQuote(unsigned n, bool intro, bool full) {
    g_calls.push_back("go " + std::to_string(n) + " " + std::to_string(intro) + std::to_string(full));
    return true;
  }
  // Encodes the number in the status, so quote 3 answers 0x403 and a wrong index would show.
  std::uint32_t GetQuoteStatus(unsigned n) const { return 0x400 + n; }
  // Of the five quotes only the last reports itself unloadable.
  bool IsQuoteUnloadable(unsigned n) const { return n == 5; }
  bool SetQuoteStatus(std::uint32_t, unsigned) { return true; }
  bool SetQuoteStatusBits(std::uint32_t bits, bool all) {
    g_calls.push_back("set " + std::to_string(bits) + (all ? " all" : ""));
    return true;
  }
  bool ClearQuoteStatusBits(std::uint32_t, bool) { return true; }
  bool CheckAllQuotes() { return true; }
  bool RefreshViews(unsigned) { return true; }
  bool ResetQuote(bool) { return true; }
  bool CorrectWrongWords() { return true; }
  std::string GetUserText() const { return "the cat"; }
  Words& GetQuoteInfo() { return words; }
  const Words& GetQuoteInfo() const { return words; }
  // Null until the test sets it, so the first SelectInQuoteIndex call must do nothing.
  Index* GetSplitterFrame() const { return frame; }
};

// Windows side of the commands: `open` alone decides whether a document window is active.
struct Windows : TalvaneDocuments {
  bool open = true;
  bool OpenDocumentFile(const std::string&) override { return true; }
  bool HasActiveDocument() const override { return open; }
  void CloseActiveDocument() override { open = false; }
};

TEST(DocumentCommands, AnswersFromTheActiveDocumentOrRefuses) {
  Windows windows;
  Document doc;
  Document* active = nullptr;
  // The getter captures `active` by reference, so pointing it at `doc` later changes what every
  // command sees.
  DocumentCommands<Document> commands(windows, [&active] { return active; });
  // With the getter answering null, every query refuses: false, or zero for counts.
  EXPECT_FALSE(commands.HasActiveDocument());
  EXPECT_EQ(commands.GetQuoteCount(), 0u);
  EXPECT_FALSE(commands.GoToQuote(1, true, true));
  EXPECT_FALSE(commands.IsQuoteUnloadable(5));
  EXPECT_FALSE(commands.ClearLazyMarks());
  EXPECT_FALSE(commands.AnyWordHasFlag(0x10000));

  active = &doc;
  // Starts the log empty so the final list holds only calls made with the document active.
  g_calls.clear();
  EXPECT_TRUE(commands.HasActiveDocument());
  EXPECT_EQ(commands.GetCurrentQuote(), 2u);
  EXPECT_EQ(commands.GetQuoteCount(), 5u);
  EXPECT_EQ(commands.GetQuoteStatus(3), 0x403u);
  EXPECT_TRUE(commands.IsQuoteUnloadable(5));
  EXPECT_FALSE(commands.IsQuoteUnloadable(4));
  // Logged as "go 4 11": std::to_string on each bool yields "1", and the two are written without a
  // space.
  EXPECT_TRUE(commands.GoToQuote(4, true, true));
  // Logged in decimal with the all flag, as "set 4096 all".
  EXPECT_TRUE(commands.SetQuoteStatusBits(0x1000, true));
  EXPECT_TRUE(commands.AnyWordHasFlag(0x10000));
  EXPECT_FALSE(commands.HasWrongWords());
  // Clearing the revealed words compares the learner's text again, unstored.
  EXPECT_TRUE(commands.ClearLazyMarks());
  // Logs nothing; once the frame pointer is set, the same call logs "select 4".
  commands.SelectInQuoteIndex(4);  // no child frame: nothing
  doc.frame = &doc.index;
  commands.SelectInQuoteIndex(4);
  // Expected order: the move, the status change, the lazy marks cleared, the comparison, then the
  // index selection.
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"go 4 11", "set 4096 all", "lazy off", "compare the cat", "select 4"}));

  // A closed window wins over a document left behind.
  windows.open = false;
  // `active` still points at `doc`, yet the closed window alone makes the answer false.
  EXPECT_FALSE(commands.HasActiveDocument());
}

}  // namespace
