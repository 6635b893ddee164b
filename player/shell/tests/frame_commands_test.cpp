// The main frame's non-audio commands over a scripted book: moving between
// Echomarks, the Text menu on the status words, the panels, view windows,
// File and Help menus, and their enabled and checked states.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QStatusBar>
#include <QTest>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/test_env.h"
#include "platform/ui/help_viewer.h"
#include "platform/ui/recording_sink.h"
#include "player/book/quote_status_bits.h"
#include "player/env/environment.h"
#include "player/env/html_help.h"
#include "player/shell/app_help.h"
#include "player/shell/login_dlg.h"
#include "player/shell/main_frame.h"

namespace {

using State = COrv_CommandTable::State;

// A book of a few Echomarks whose status words the test sets; every call
// that changes something is written down.
struct ScriptedBook : TalvaneDocuments {
  // Cleared to simulate no book; the counts and current number then drop to zero.
  bool open = true;
  // 1-based number of the current Echomark.
  unsigned current = 1;
  std::vector<std::uint32_t> status{0, 0, 0, 0};  // entry 0 belongs to no Echomark
  // Fixed answers for the word queries the Text commands are enabled by.
  bool wrongWords = false, correctWords = false, lazyWords = false;
  // With `open`, decides whether a book window is present.
  bool child = true;
  // Every logged call, shared with the play fake so both land in one ordered list.
  std::vector<std::string> calls;
  std::set<unsigned> unloadable;  // Echomarks whose load fails

  bool OpenDocumentFile(const std::string& code) override {
    calls.push_back("open " + code);
    return true;
  }
  bool HasActiveDocument() const override { return open; }
  void CloseActiveDocument() override {
    calls.push_back("close");
    open = false;
  }
  // A closed book reports 0, which no Echomark uses.
  unsigned GetCurrentQuote() const override { return open ? current : 0; }
  // Entry 0 is unused, so the default four entries make three Echomarks.
  unsigned GetQuoteCount() const override { return open ? static_cast<unsigned>(status.size() - 1) : 0; }
  // Logs each attempt, including failed ones; a failed load leaves `current` unchanged.
  bool GoToQuote(unsigned n, bool intro, bool full) override {
    calls.push_back("go " + std::to_string(n) + (intro ? " intro" : "") + (full ? " full" : ""));
    if (unloadable.count(n)) {
      // Remembers the failure; only after a tried load does the Echomark count as unloadable.
      tried.insert(n);
      return false;
    }
    current = n;
    return true;
  }
  std::set<unsigned> tried;
  // False for an Echomark in `unloadable` until a load has failed, so Page Down can still be
  // enabled before the first attempt.
  bool IsQuoteUnloadable(unsigned n) const override { return tried.count(n) != 0; }
  // Number 0 means the current Echomark; at() throws for numbers past the vector.
  std::uint32_t GetQuoteStatus(unsigned n) const override { return status.at(n == 0 ? current : n); }
  bool SetQuoteStatus(std::uint32_t s, unsigned n) override {
    // Logged only as "store", so the ClearLazyWords cases check the written value through
    // `status`.
    status.at(n == 0 ? current : n) = s;
    calls.push_back("store");
    return true;
  }
  // Sets or clears `b` on Echomarks 1 and up: on all of them, or only on the current one. Logged
  // in decimal, e.g. 0x2000 clears as "clear 8192 all".
  bool bits(std::uint32_t b, bool all, bool set) {
    for (unsigned n = 1; n < status.size(); ++n)
      if (all || n == current) status[n] = set ? (status[n] | b) : (status[n] & ~b);
    calls.push_back(std::string(set ? "set " : "clear ") + std::to_string(b) + (all ? " all" : ""));
    return true;
  }
  bool SetQuoteStatusBits(std::uint32_t b, bool all) override { return bits(b, all, true); }
  bool ClearQuoteStatusBits(std::uint32_t b, bool all) override { return bits(b, all, false); }
  bool CheckAllQuotes() override {
    calls.push_back("check all");
    return true;
  }
  bool RefreshViews(unsigned flags) override {
    calls.push_back("refresh " + std::to_string(flags));
    return true;
  }
  bool ResetQuote(bool all) override {
    calls.push_back(all ? "reset all" : "reset");
    return true;
  }
  bool HasWrongWords() const override { return wrongWords; }
  bool HasCorrectWords() const override { return correctWords; }
  // Only the lazy bit 0x10000, and only while `lazyWords` holds.
  bool AnyWordHasFlag(std::uint32_t b) const override { return b == 0x10000 && lazyWords; }
  bool CorrectWrongWords() override {
    calls.push_back("correct");
    return true;
  }
  bool ClearLazyMarks() override {
    calls.push_back("clear lazy");
    // Dropping the flag lets the test see the Clear lazy words command go grey after it runs.
    lazyWords = false;
    return true;
  }
  // Needs an open book as well as a child window.
  bool HasActiveChild() const override { return open && child; }
  // Logged as "index n", so cases can see whether the index was moved.
  void SelectInQuoteIndex(unsigned n) override { calls.push_back("index " + std::to_string(n)); }
};

// Writes into the book's log, so stops and sequence changes interleave with the book calls in call
// order.
struct ScriptedPlay : StartPlay {
  std::vector<std::string>& calls;
  bool recording = false;
  explicit ScriptedPlay(std::vector<std::string>& c) : calls(c) {}
  void SetLoopMode(bool) override {}
  void SetPlaySpeed(int) override {}
  void PlayAll() override {}
  void RestartPlay() override {}
  void StopAll() override { calls.push_back("stop"); }
  // Decides whether the recording windows can be shown and, as the paging test expects, whether
  // moving turns sequence mode off.
  bool IsRecordingAvailable() const override { return recording; }
  void SetSequenceMode(bool on) override { calls.push_back(on ? "sequence on" : "sequence off"); }
  void RefreshSpeechViews() override { calls.push_back("speech views"); }
};

// Records which view windows are shown, keyed by window id.
struct ScriptedViews : ViewWindows {
  std::set<int> shown;
  bool IsShown(int w) const override { return shown.count(w) != 0; }
  void Show(int w) override { shown.insert(w); }
  void Hide(int w) override { shown.erase(w); }
};

struct ScriptedLogin : orv::shell::LoginPrompt {
  // Counts runs, so the settings test can check the log-in prompt ran once per setting.
  int runs = 0;
  std::string Run() override {
    ++runs;
    return "maria";
  }
};

struct FrameCommands : ::testing::Test {
  ScriptedBook book;
  ScriptedPlay play{book.calls};
  ScriptedViews views;
  ScriptedLogin login;
  COrv_HtmlHelp help;
  plat::ui::RecordingHelpViewer viewer;
  // Routes help requests to `viewer` while the fixture lives; declared after it, so it is
  // destroyed first.
  plat::ui::ScopedHelpViewer scopedViewer{viewer};
  plat::ui::RecordingSink sink;
  // Routes message boxes to `sink` the same way.
  plat::ui::ScopedSink scopedSink{sink};
  // Declared last, so the frame is destroyed before the fakes it points to.
  std::unique_ptr<CMainFrame> frame;

  void SetUp() override {
    // An English help folder in the sandbox with a contents page; the language test expects the
    // French name after switching.
    const auto folder = tvtest::sandbox().base / "Orv_HLENG";
    tvtest::writeFile(folder / "contents.html", "<title>Contents</title>");
    help.SetHelpFile(folder.string());
    help.SetWindowType("Main");
    FrameServices s;
    // At the screen's corner: the offscreen screen is no larger than the frame.
    s.screen = [] { return QRect(0, 0, 640, 480); };
    s.createDdeServer = [] { return true; };
    s.documents = &book;
    s.play = &play;
    s.views = &views;
    s.help = &help;
    s.login = &login;
    frame = std::make_unique<CMainFrame>(s);
    // The command table and panels are only usable after OnCreate succeeds.
    ASSERT_TRUE(frame->OnCreate());
  }
  COrv_CommandTable& commands() { return frame->Commands(); }
  // The enabled and checked state the table reports for a command id.
  State state(int id) { return commands().Query(id); }
  // Runs a command and answers the calls it made.
  std::vector<std::string> run(int id) {
    // Clears first, so the result holds only this command's calls.
    book.calls.clear();
    commands().Execute(id);
    return book.calls;
  }
  // The last help request as "command topic".
  std::string lastHelp() const {
    // "none" when nothing was asked of the viewer.
    if (viewer.requests().empty()) return "none";
    const auto& r = viewer.requests().back();
    // A request without a topic gives a trailing space, e.g. "contents ".
    return std::string(plat::ui::helpCommandName(r.command)) + " " + plat::ui::parseHelpAddress(r.target).topic;
  }
};

using Calls = std::vector<std::string>;

TEST_F(FrameCommands, PagingKeysMoveBetweenEchomarks) {
  constexpr std::uint32_t kSolved = QuoteStatusBits::kSolved;
  struct Case {
    const char* name;
    unsigned from;
    std::vector<std::uint32_t> status;
    int command;
    unsigned to;
    Calls calls;
  };
  // Ids from the case names: 125 PgDn, 124 PgUp, 230 Ctrl+PgDn, 231 Ctrl+PgUp. A move is expected
  // to stop play, select the index entry, load with intro and full, turn sequence mode off and
  // refresh the speech views. Ctrl+PgDn from 1 with Echomark 2 solved skips to 3.
  const Case cases[] = {
      {"PgDn", 2, {0, 0, 0, 0}, 125, 3, {"stop", "index 3", "go 3 intro full", "sequence off", "speech views"}},
      // On the last Echomark PgDn is refused: nothing happens, the play goes on.
      {"PgDn on the last", 3, {0, 0, 0, 0}, 125, 3, {}},
      {"PgUp", 3, {0, 0, 0, 0}, 124, 2,
       {"stop", "stop", "index 2", "go 2 intro full", "sequence off", "speech views"}},
      // On the first the play stops and the Echomark stays.
      {"PgUp on the first", 1, {0, 0, 0, 0}, 124, 1, {"stop"}},
      {"Ctrl+PgDn skips the solved", 1, {0, 0, kSolved, 0}, 230, 3,
       {"stop", "index 3", "go 3 intro full", "sequence off", "speech views"}},
      {"Ctrl+PgDn with every later one solved", 1, {0, 0, kSolved, kSolved}, 230, 1, {}},
      {"Ctrl+PgUp skips the solved", 3, {0, 0, kSolved, 0}, 231, 1,
       {"stop", "index 1", "go 1 intro full", "sequence off", "speech views"}},
      {"Ctrl+PgUp with every earlier one solved", 3, {0, kSolved, kSolved, 0}, 231, 3, {}},
  };
  for (const Case& c : cases) {
    // Each case sets its own start and status words; the book's other state carries over between
    // cases.
    book.current = c.from;
    book.status = c.status;
    EXPECT_EQ(run(c.command), c.calls) << c.name;
    EXPECT_EQ(book.current, c.to) << c.name;
  }
  // With a recording the sequence mode stays.
  play.recording = true;
  book.current = 1;
  // Same move, now without "sequence off".
  EXPECT_EQ(run(125), (Calls{"stop", "index 2", "go 2 intro full", "speech views"}));
}

TEST_F(FrameCommands, GoToQuoteRefusesNumbersOutsideTheBookAndSparesTheIndexThatAsked) {
  struct Case {
    unsigned n;
    int source;
    bool done;
    Calls calls;
  };
  // With three Echomarks, 0 and 4 are outside the book: only the stop happens. A move asked by the
  // quote index leaves out "index n"; any other source, here 1500, selects it.
  const Case cases[] = {
      {0, 125, false, {"stop"}},
      {4, 125, false, {"stop"}},
      {2, CMainFrame::kSourceQuoteIndex, true, {"stop", "go 2 intro full", "sequence off", "speech views"}},
      {3, 1500, true, {"stop", "index 3", "go 3 intro full", "sequence off", "speech views"}},
  };
  for (const Case& c : cases) {
    book.calls.clear();
    EXPECT_EQ(frame->GoToQuote(c.n, c.source), c.done) << c.n;
    EXPECT_EQ(book.calls, c.calls) << c.n;
  }
  book.open = false;
  book.calls.clear();
  // A closed book refuses after the stop.
  EXPECT_FALSE(frame->GoToQuote(1, 125));
  EXPECT_EQ(book.calls, Calls{"stop"});
  EXPECT_FALSE(frame->HasActiveTvDocument());
}

TEST_F(FrameCommands, AnEchomarkThatCannotBeLoadedIsToldAndTheLearnerStays) {
  plat::ui::RecordingSink boxes;
  plat::ui::ScopedSink scope(boxes);
  book.unloadable = {3};
  book.current = 2;
  // Enabled because no load of 3 has failed yet.
  EXPECT_TRUE(state(125).enabled);
  // After the failed load the index is put back on Echomark 2.
  EXPECT_EQ(run(125), (Calls{"stop", "index 3", "go 3 intro full", "index 2"}));
  EXPECT_EQ(book.current, 2u);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.last().request.text, "An error occurred while loading a Echomark.");
  // One error box, with this text and caption.
  EXPECT_EQ(boxes.last().request.caption, "Talvane Player: Error Window");
  // Page Down no longer offers what it cannot do; the others still move.
  EXPECT_FALSE(state(125).enabled);
  // PgUp still works from 2 to 1.
  EXPECT_EQ(run(124), (Calls{"stop", "stop", "index 1", "go 1 intro full", "sequence off", "speech views"}));
  // From 1 the next Echomark is 2, which loads, so Page Down is offered again.
  EXPECT_TRUE(state(125).enabled);
  // No further error box.
  EXPECT_EQ(boxes.boxes().size(), 1u);
}

TEST_F(FrameCommands, TextCommandsFollowTheStatusWord) {
  struct Case {
    const char* name;
    std::uint32_t status;
    bool wrong, lazy;
    std::map<int, State> expected;
  };
  // Fields are enabled, then checked.
  const State off{false, false}, on{true, false}, checked{true, true};
  // Ids: 32780 non-keywords (F2), 32781 fixed words, 32783 apply to all, 32784 clear lazy words,
  // 32785 clear this Echomark, 32786 clear all, 32790 correct wrong words. A case checks only the
  // ids it lists.
  const Case cases[] = {
      {"plain Echomark", 0, false, false,
       {{32780, off}, {32781, off}, {32783, off}, {32784, off}, {32785, off}, {32790, off}}},
      {"non-keywords hidden", 0x400, false, false, {{32780, on}, {32781, off}, {32783, on}}},
      {"non-keywords shown", 0x400 | 0x1000, false, false, {{32780, checked}, {32781, off}}},
      // Without fixed words the command is off and unchecked, whatever bit 0x2000 says.
      {"no fixed words, bit left", 0x2000, false, false, {{32781, off}, {32783, off}}},
      {"fixed words shown", 0x800 | 0x2000, false, false, {{32781, checked}, {32783, on}}},
      {"some word correct", 0x4, false, false, {{32785, on}, {32786, on}}},
      {"wrong and lazy words", 0, true, true, {{32790, on}, {32784, on}}},
  };
  for (const Case& c : cases) {
    // Only Echomark 1, the current one, carries the case's status word.
    book.status = {0, c.status, 0, 0};
    book.current = 1;
    book.wrongWords = c.wrong;
    book.lazyWords = c.lazy;
    for (const auto& [id, want] : c.expected) {
      const State got = state(id);
      EXPECT_EQ(got.enabled, want.enabled) << c.name << " " << id;
      EXPECT_EQ(got.checked, want.checked) << c.name << " " << id;
    }
  }
  // Clear all Echomarks looks at every Echomark, not the current one only.
  book.status = {0, 0, 0, 0x4};
  EXPECT_TRUE(state(32786).enabled);
  EXPECT_FALSE(state(32785).enabled);

  // F2 flips the bit on the current Echomark only.
  book.status = {0, 0x400, 0x400, 0x400};
  EXPECT_EQ(run(32780), Calls{"set 4096"});
  // Only the current Echomark changes: 0x400 becomes 0x1400.
  EXPECT_EQ(book.status, (std::vector<std::uint32_t>{0, 0x1400, 0x400, 0x400}));
  // Pressing again clears the same bit.
  EXPECT_EQ(run(32780), Calls{"clear 4096"});
  EXPECT_EQ(run(32785), Calls{});  // refused: nothing correct yet
  book.wrongWords = true;
  // Enabled by wrong words, so it now runs the correction.
  EXPECT_EQ(run(32790), Calls{"correct"});
}

TEST_F(FrameCommands, ApplyToAllTakesTheTwoDisplayCommandsAsTheyStand) {
  // Non-keywords shown here, fixed words present but hidden.
  book.status = {0, 0x400 | 0x800 | 0x1000, 0x800 | 0x2000, 0};
  // Current Echomark: non-keywords shown (0x1000) is set on all; fixed words present (0x800)
  // without 0x2000 is cleared on all; then all are checked and views refreshed with 56.
  EXPECT_EQ(run(32783), (Calls{"set 4096 all", "clear 8192 all", "check all", "refresh 56"}));
  // Traced: 1 keeps 0x1C00; 2 gains 0x1000 and loses 0x2000, so 0x1800; 3 gains 0x1000.
  EXPECT_EQ(book.status, (std::vector<std::uint32_t>{0, 0x1C00, 0x1800, 0x1000}));
  // Only fixed words: the non-keyword bit is left alone everywhere.
  book.status = {0, 0x800 | 0x2000, 0x1000, 0};
  // No 0x400 on the current Echomark, so only the fixed-words bit goes to all.
  EXPECT_EQ(run(32783), (Calls{"set 8192 all", "check all", "refresh 56"}));
  // Echomark 2 keeps its 0x1000 and gains 0x2000: 0x3000.
  EXPECT_EQ(book.status[2], 0x3000u);
}

TEST_F(FrameCommands, ClearLazyWordsRewritesTheStatus) {
  struct Case {
    const char* name;
    std::uint32_t before;
    bool correctLeft;
    std::uint32_t after;
    Calls calls;
  };
  // First case: 0x4007 becomes 0x5, losing 0x2 and 0x4000, with an extra refresh 56. Second: 0x5
  // becomes 0x1 once no correct word is left.
  const Case cases[] = {
      {"solved with correct words left", 0x1 | 0x2 | 0x4 | 0x4000, true, 0x1 | 0x4,
       {"clear lazy", "store", "refresh 2", "refresh 56"}},
      {"not solved, nothing correct left", 0x1 | 0x4, false, 0x1, {"clear lazy", "store", "refresh 2"}},
  };
  for (const Case& c : cases) {
    book.status = {0, c.before, 0, 0};
    book.lazyWords = true;
    book.correctWords = c.correctLeft;
    EXPECT_EQ(run(32784), c.calls) << c.name;
    EXPECT_EQ(book.status[1], c.after) << c.name;
    // Greyed afterwards because the marks are gone.
    EXPECT_FALSE(state(32784).enabled) << c.name;
  }
}

TEST_F(FrameCommands, WithoutABookOnlyFileHelpAndGrammarCommandsWork) {
  book.open = false;
  // Every command that needs a book is off.
  for (int id : {115, 124, 125, 119, 120, 126, 197, 198, 123, 132, 32780, 32781, 32783, 32784, 32785, 32786, 32787,
                 32790, 57602})
    EXPECT_FALSE(state(id).enabled) << id;
  // File, Help, grammar, panel and status-bar commands stay on.
  for (int id : {57601, 32815, 57665, 57666, 57667, 57670, 57671, 32900, 228, 229, 230, 231, 219, 220, 221, 32776,
                 32782, 59393})
    EXPECT_TRUE(state(id).enabled) << id;
  // Install follows the administrator's enabling 0.
  orv::COrv_Environment().SetEnabled(0, false);
  // The enabling is read on each query.
  EXPECT_FALSE(state(32814).enabled);
  // Set back, since the setting outlives this test.
  orv::COrv_Environment().SetEnabled(0, true);
  EXPECT_TRUE(state(32814).enabled);

  // The dialogs this build lacks say so.
  for (int id : {57601, 32814, 32815}) {
    sink.clear();
    // Executing still counts as handled though only a box appears.
    EXPECT_TRUE(commands().Execute(id)) << id;
    ASSERT_EQ(sink.boxes().size(), 1u) << id;
    EXPECT_NE(sink.last().request.text.find("not available"), std::string::npos) << id;
  }
}

TEST_F(FrameCommands, OpenShowsItsDialogAndOpensTheChosenBook) {
  FrameServices s;
  s.screen = [] { return QRect(0, 0, 1024, 768); };
  s.createDdeServer = [] { return true; };
  s.documents = &book;
  std::string answer = "HAMLET";
  // The chosen book code; an empty answer stands for a cancelled dialog.
  s.openDialog = [&answer] { return answer; };
  CMainFrame withDialog(s);
  ASSERT_TRUE(withDialog.OnCreate());
  book.calls.clear();
  withDialog.Commands().Execute(57601);
  // The open book is closed before the chosen one opens.
  EXPECT_EQ(book.calls, (Calls{"close", "open HAMLET"}));
  answer.clear();  // cancelled
  book.calls.clear();
  withDialog.Commands().Execute(57601);
  EXPECT_TRUE(book.calls.empty());
  // With a dialog service there is no "not available" box.
  EXPECT_TRUE(sink.boxes().empty());
}

TEST_F(FrameCommands, PanelsAndStatusBarToggleAndShowTheirState) {
  // A dock only reports visible once the frame is shown.
  frame->show();
  // 32776 toggles the audio panel, 32782 the secondary one; checked follows visibility.
  for (int id : {32776, 32782}) {
    QDockWidget* dock = id == 32776 ? frame->AudioDock() : frame->SecondaryDock();
    dock->setVisible(true);
    EXPECT_TRUE(state(id).checked) << id;
    commands().Execute(id);
    EXPECT_FALSE(dock->isVisible()) << id;
    EXPECT_FALSE(state(id).checked) << id;
    commands().Execute(id);
    EXPECT_TRUE(dock->isVisible()) << id;
  }
  frame->statusBar()->show();
  // 59393 toggles the status bar.
  commands().Execute(59393);
  EXPECT_TRUE(frame->statusBar()->isHidden());
  EXPECT_FALSE(state(59393).checked);
  // The index panel command: with no book window it is refused (the
  // window's own panel is tested with the frame's book windows).
  book.child = false;
  EXPECT_FALSE(state(32787).enabled);
}

TEST_F(FrameCommands, ViewButtonsShowAndHideTheirWindows) {
  struct Case {
    int command;
    int window;
  };
  // Each button shows its window and becomes checked, then hides it and unchecks.
  for (const Case c : {Case{119, ViewWindows::kSpeechView}, Case{120, ViewWindows::kFragmentSelector},
                       Case{126, ViewWindows::kVolume}}) {
    commands().Execute(c.command);
    EXPECT_TRUE(views.IsShown(c.window)) << c.command;
    EXPECT_EQ(state(c.command).checked, true) << c.command;
    commands().Execute(c.command);
    EXPECT_FALSE(views.IsShown(c.window)) << c.command;
    EXPECT_FALSE(state(c.command).checked) << c.command;
  }
  // The recording's windows need a recording; without one a shown window goes.
  play.recording = true;
  commands().Execute(197);
  EXPECT_TRUE(views.IsShown(ViewWindows::kRecSpeechView));
  play.recording = false;
  // The state query alone, with no command run, is expected to hide the shown recording window.
  EXPECT_FALSE(state(197).enabled);
  EXPECT_FALSE(views.IsShown(ViewWindows::kRecSpeechView));

  // A closing book hides every view window.
  views.shown = {207, 208, 189, 202, 218};
  // The ids set above are all expected to be hidden.
  frame->HideViewWindows();
  EXPECT_TRUE(views.shown.empty());
}

TEST_F(FrameCommands, HelpMenuAndF1OpenTheirPages) {
  struct Case {
    int command;
    std::string shown;
  };
  // 57671 and 57667 open the contents, 57666 the index, 32900 the search page.
  for (const Case& c : {Case{57671, "contents "}, Case{57667, "contents "}, Case{57666, "index "},
                        Case{32900, "search "}}) {
    viewer.clear();
    EXPECT_TRUE(commands().Execute(c.command));
    EXPECT_EQ(lastHelp(), c.shown) << c.command;
  }
  // The search request carries no query text.
  EXPECT_EQ(viewer.requests().back().query, "");

  // F1 over a panel button opens the button's topic, elsewhere the contents.
  frame->AudioDock()->show();
  frame->SecondaryDock()->show();
  frame->show();
  // Cursor positions below need the frame mapped on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  // Every button of both panels, with the page the topic table gives it
  // (the contents for a button without a topic).
  const std::pair<COrv_Panel*, QDockWidget*> panels[] = {{&frame->AudioPanel(), frame->AudioDock()},
                                                         {&frame->SecondaryPanel(), frame->SecondaryDock()}};
  // Lets pending layout settle before button rectangles are read.
  QApplication::processEvents();
  int buttons = 0;
  for (const auto& [panel, dock] : panels) {
    for (const COrv_PanelRow& row : panel->Rows()) {
      if (row.kind != COrv_PanelRow::kButton) continue;
      ++buttons;
      const plat::win::RECT r = panel->GetButtonRect(row.id);
      // The button's centre, taken in the dock widget's coordinates and mapped to the screen.
      const QPoint at = dock->widget()->mapToGlobal(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
      // A button's help context is 0x10000 plus its id.
      EXPECT_EQ(frame->HelpContextAt(at), 0x10000u + static_cast<unsigned>(row.id)) << row.id;
      QCursor::setPos(at);
      viewer.clear();
      commands().Execute(57670);
      const std::string_view topic = orv::shell::HelpTopicForId(static_cast<std::uint32_t>(row.id));
      EXPECT_EQ(lastHelp(), topic.empty() ? "contents " : "topic " + std::string(topic)) << row.id;
    }
  }
  // Both panels together have 24 buttons.
  EXPECT_EQ(buttons, 24);
  // Over the client area, away from any button, F1 falls back to the contents.
  QCursor::setPos(frame->Client()->mapToGlobal(QPoint(100, 100)));
  viewer.clear();
  commands().Execute(57670);
  EXPECT_EQ(lastHelp(), "contents ");

  // F1 on a highlighted menu entry: that entry's topic.
  QAction* install = commands().ActionFor(32814);
  ASSERT_NE(install, nullptr);
  // The Install action's parent is expected to be the File menu.
  auto* fileMenu = qobject_cast<QMenu*>(install->parent());
  ASSERT_NE(fileMenu, nullptr);
  fileMenu->popup(QPoint(10, 10));
  fileMenu->setActiveAction(install);
  viewer.clear();
  QTest::keyClick(fileMenu, Qt::Key_F1);
  EXPECT_EQ(lastHelp(), "topic installtv.htm");
  fileMenu->hide();

  // Shift+F1, then a click on a button: its topic, and the mode ends.
  const plat::win::RECT r = frame->AudioPanel().GetButtonRect(120);
  // The centre of button 120, in the coordinates of the audio dock's widget.
  const QPoint inHost((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // 57669 enters context-help mode.
  commands().Execute(57669);
  EXPECT_TRUE(frame->InContextHelpMode());
  viewer.clear();
  // The click is expected to end the mode and open button 120's topic.
  QTest::mouseClick(frame->AudioDock()->widget(), Qt::LeftButton, {}, inHost);
  EXPECT_FALSE(frame->InContextHelpMode());
  EXPECT_EQ(lastHelp(), "topic fragment.htm");
}

TEST_F(FrameCommands, HelpLanguageAndTheLogInSettings) {
  frame->SetHelpLanguage(1);
  // Language 1 is expected to switch the help folder from the English name to the French one.
  EXPECT_EQ(std::filesystem::path(help.GetHelpFile()).filename(), "Orv_HLFRE");

  // A new data path (33) or user (35) logs in again.
  for (int n : {33, 35}) {
    // Emptied so only a new log-in can fill it.
    frame->FrameState().SetUserName("");
    const int32_t value = 1;
    // The value passed is not what this test checks.
    frame->ApplySetting(n, &value);
    EXPECT_EQ(frame->FrameState().GetUserName(), "maria") << n;
  }
  // One log-in per setting.
  EXPECT_EQ(login.runs, 2);
}

// The grammar browser's commands and the go-to menu over a scripted
// browser; closing the frame closes the browser and stops the play.
struct ScriptedBrowser : GrammarBrowserHost, GrammarDdeClient {
  std::vector<std::string> calls;
  bool running = false;
  bool IsRunning() override { return running; }
  std::filesystem::path ProgramFolder() override { return {}; }
  // No start error.
  std::optional<std::string> Start(const std::filesystem::path&) override { return std::nullopt; }
  Wait WaitUntilReady(int) override { return Wait::Ready; }
  bool Activate() override {
    calls.push_back("activate");
    return true;
  }
  bool Close() override {
    calls.push_back("close");
    running = false;
    return true;
  }
  Result Execute(const char*, const char* topic, const std::string&) override {
    // Only the topic is logged, e.g. "GrammarPage" or "ChangeGUILang".
    calls.push_back(topic);
    return Result::Done;
  }
};

TEST_F(FrameCommands, GrammarKeysGoToMenuAndClose) {
  ScriptedBrowser browser;
  FrameServices s;
  s.screen = [] { return QRect(0, 0, 1024, 768); };
  s.createDdeServer = [] { return true; };
  // No documents here; the play fake still logs "stop" into the book's log.
  s.play = &play;
  s.grammarBrowser = &browser;
  s.grammarDde = &browser;
  auto f = std::make_unique<CMainFrame>(s);
  ASSERT_TRUE(f->OnCreate());

  // With the browser closed, only the index entry of the go-to menu is offered.
  EXPECT_EQ(f->GoToMenuState(), CMainFrame::kGoToIndex);
  f->Commands().Execute(228);  // Shift+F2 with the browser closed: nothing
  EXPECT_TRUE(browser.calls.empty());

  browser.running = true;
  EXPECT_EQ(f->GoToMenuState(), CMainFrame::kGoToIndex | CMainFrame::kGoToCurrentPage);
  EXPECT_TRUE(f->GoToGrammar(CMainFrame::kGoToIndex));
  EXPECT_TRUE(f->GoToGrammar(CMainFrame::kGoToCurrentPage));
  // The index sends a "GrammarPage" request then activates; the current page only activates.
  EXPECT_EQ(browser.calls, (Calls{"GrammarPage", "activate", "activate"}));

  // A new interface language goes to the running browser.
  browser.calls.clear();
  // Forwarded because the browser is running.
  f->SetInterfaceLanguage(2);
  EXPECT_EQ(browser.calls, Calls{"ChangeGUILang"});

  browser.calls.clear();
  book.calls.clear();
  f->show();
  f->close();
  // Closing the frame closes the browser once and stops the play.
  EXPECT_EQ(browser.calls, Calls{"close"});
  EXPECT_EQ(book.calls, Calls{"stop"});
  f.reset();
  // Close set `running` false, so destroying the frame sends nothing more.
  EXPECT_EQ(browser.calls, Calls{"close"});  // closed once

  // A frame that goes without a close (the program ends on a signal) still
  // closes the browser.
  browser.running = true;
  browser.calls.clear();
  // Destroyed without being shown or closed, the frame still closes a running browser.
  std::make_unique<CMainFrame>(s).reset();
  EXPECT_EQ(browser.calls, Calls{"close"});
}

TEST_F(FrameCommands, ANewLanguageRedrawsTheBookPanes) {
  book.calls.clear();
  frame->SetInterfaceLanguage(1);
  // The book panes are expected to be redrawn with flags 14.
  EXPECT_EQ(book.calls, Calls{"refresh 14"});
}

TEST_F(FrameCommands, MenuEntriesWithoutAHandlerStayGreyed) {
  // These ids are expected to stay greyed.
  for (int id : {32803, 32804, 32805, 32808, 32811, 32812}) EXPECT_FALSE(state(id).enabled) << id;
}

}  // namespace
