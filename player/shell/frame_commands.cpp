// The main frame's commands that are not audio commands: moving between
// Echomarks, the Text menu on the current Echomark's status word, the
// panel and view toggles, the File and Help menus, and the grammar
// browser's keys. Each command has its update predicate beside its
// handler; the command table refuses a command whose predicate says no,
// from the menu, the keys and the panel buttons alike.

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>

#include "platform/ui/message_box.h"
#include "player/book/quote_info.h"
#include "player/book/quote_status_bits.h"
#include "player/document/tv_document.h"
#include "player/env/environment.h"
#include "player/env/html_help.h"
#include "player/env/msg_box.h"
#include "player/shell/app_help.h"
#include "player/shell/main_frame.h"
#include "player/shell/panels.h"
#include "player/shell/status_bar.h"
#include "player/shell/three_way_splitter_frame.h"
#include "shared/language/orv_language.h"

namespace {

using State = COrv_CommandTable::State;

// Status bits of an Echomark that the Text menu reads and writes, and the
// word mark of a word revealed by a click.
using enum QuoteStatusBits::Bit;
// Taken from the quote info, so the flag the Clear lazy predicate looks for is the one the words
// carry.
constexpr std::uint32_t kLazyMark = COrv_QuoteInfo::kLazyMark;
// Refresh flags of the document's views.
constexpr unsigned kRefreshSoFar = 0x2;
constexpr unsigned kRefreshTexts = 0x38;

// Command ids as the command table, the menus and the panel buttons use them. The menu help and
// HelpContextAt add an id to kHelpContextBase, so each id is also a help topic offset.
enum Command : int {
  kPreviousQuote = 124,
  kNextQuote = 125,
  kSpeechViewButton = 119,
  kFragmentButton = 120,
  kNothingWithBook1 = 123,
  kNothingWithBook2 = 132,
  kVolumeButton = 126,
  kRecSpeechViewButton = 197,
  kRecFragmentButton = 198,
  kNothing1 = 219,
  kNothing2 = 220,
  kNothing3 = 221,
  kActivateGrammar = 228,
  kGrammarIndex = 229,
  kNextUnsolved = 230,
  kPreviousUnsolved = 231,
  kAudioPanel = 32776,
  kShowNonKeywords = 32780,
  kShowFixedWords = 32781,
  kSecondaryPanel = 32782,
  kApplyToAll = 32783,
  kClearLazy = 32784,
  kClearWords = 32785,
  kClearAllQuotes = 32786,
  kQuoteIndexPanel = 32787,
  kSpelling = 32790,
  kInstall = 32814,
  kPreferences = 32815,
  kHelpSearch = 32900,
  kOpen = 57601,
  kClose = 57602,
  kHelpIndex = 57666,
  kHelpContents = 57667,
  kContextHelp = 57669,
  kHelp = 57670,
  kHelpContents2 = 57671,
  kStatusBar = 59393,
};

// String ids for the boxes shown by refuse() and by GoToQuote when no document can explain a load
// fault.
constexpr int kStrNoOpenDialog = 20270;
constexpr int kStrNoInstallDialog = 20271;
constexpr int kStrNoPreferencesDialog = 20272;
constexpr int kStrQuoteError = 20047;
constexpr int kEnableInstall = 0;

}  // namespace

bool CMainFrame::HasActiveTvDocument() const { return documents().HasActiveDocument(); }

// A documents object injected through services_ wins; otherwise the frame's own documentCommands_
// answers, and it must then exist.
TalvaneDocuments& CMainFrame::Documents() { return services_.documents ? *services_.documents : *documentCommands_; }

// An injected help object is used as it is; otherwise one is created on first use and kept by the
// frame.
COrv_HtmlHelp& CMainFrame::Help() {
  if (services_.help != nullptr) return *services_.help;
  if (!ownHelp_) ownHelp_ = std::make_unique<COrv_HtmlHelp>();
  return *ownHelp_;
}

// The help file comes from the language object for this index; the frame state keeps nothing for
// it.
void CMainFrame::SetHelpLanguage(int index) {
  state_.SetHelpLanguage(index);
  const COrv_Language language(index);
  Help().SetHelpFile(language.GetHelpFilePath(index).string());
}

// Stops all play first, even when the move is then refused. Only 1 to the quote count is accepted:
// 0 or a number past the end returns false with the index untouched. When the quote index itself
// asked, it already shows n and is not reselected.
bool CMainFrame::GoToQuote(unsigned n, int source) {
  if (StartPlay* play = playControl()) play->StopAll();
  TalvaneDocuments& doc = Documents();
  if (!HasActiveTvDocument() || n == 0 || n > doc.GetQuoteCount()) return false;
  if (source != kSourceQuoteIndex) doc.SelectInQuoteIndex(n);
  if (!doc.GoToQuote(n, true, true)) {
    // The Echomark cannot be loaded: the learner stays where they were, and
    // the index goes back to it. The document tells why, naming the
    // Echomark and its file (a temporary folder that cannot take its speech
    // as such).
    if (COrv_TvDocument* active = doc.ActiveTvDocument())
      active->TellQuoteLoadFault(n);
    else
      plat::ui::MessageBox(COrv_Language().LoadString(kStrQuoteError), COrv_Language().LoadString(orv::kStrErrorCaption),
                           plat::ui::MB_ICONEXCLAMATION);
    // Puts the index selection back on the Echomark that is still loaded, undoing the selection
    // made above.
    doc.SelectInQuoteIndex(doc.GetCurrentQuote());
    return false;
  }
  // After a successful move, sequence mode is switched off when no recording is available, and the
  // speech views are redrawn for the new Echomark.
  if (StartPlay* play = playControl()) {
    if (!play->IsRecordingAvailable()) play->SetSequenceMode(false);
    play->RefreshSpeechViews();
  }
  return true;
}

// Steps forward from the Echomark after the current one; with skipSolved the first one without the
// solved bit is taken. Example: on 3 of 5 with 4 solved, 4 is passed over and GoToQuote(5) runs.
// When none qualifies nothing happens, and a failed load also ends the search.
void CMainFrame::onNextQuote(bool skipSolved) {
  if (!HasActiveTvDocument()) return;
  TalvaneDocuments& doc = Documents();
  const unsigned count = doc.GetQuoteCount();
  for (unsigned n = doc.GetCurrentQuote() + 1; n <= count; ++n) {
    if (!skipSolved || (doc.GetQuoteStatus(n) & kSolved) == 0) {
      GoToQuote(n, kNextQuote);
      return;
    }
  }
}

// n counts down from the current Echomark and n - 1 is the candidate, so 0 is never tested.
// Example: on 3 it tests 2, then 1; on Echomark 1, or with no current Echomark (0), nothing is
// tested.
void CMainFrame::onPreviousQuote(bool skipSolved) {
  if (!HasActiveTvDocument()) return;
  TalvaneDocuments& doc = Documents();
  for (unsigned n = doc.GetCurrentQuote(); n > 1; --n) {
    if (!skipSolved || (doc.GetQuoteStatus(n - 1) & kSolved) == 0) {
      GoToQuote(n - 1, kPreviousQuote);
      return;
    }
  }
}

// A bit mask of the Go to menu entries that can be chosen.
int CMainFrame::GoToMenuState() {
  // The index can always be asked for (the browser starts for it); the
  // page shown last only while the browser runs.
  return kGoToIndex | (grammar_->IsGrammarBrowserRunning() ? kGoToCurrentPage : 0);
}

// Goes through the command table, so the grammar commands behave as they do from the menu; any
// other entry is refused.
bool CMainFrame::GoToGrammar(int entry) {
  if (entry == kGoToIndex) return commands_.Execute(kGrammarIndex);
  if (entry == kGoToCurrentPage) return commands_.Execute(kActivateGrammar);
  return false;
}

// Hides all five view windows and releases their buttons: four on the audio panel and the volume
// button on the secondary panel. No button is left pressed for a hidden window.
void CMainFrame::HideViewWindows() {
  if (ViewWindows* views = viewWindows()) {
    for (int w : {ViewWindows::kSpeechView, ViewWindows::kFragmentSelector, ViewWindows::kRecSpeechView,
                  ViewWindows::kRecFragmentSelector, ViewWindows::kVolume})
      views->Hide(w);
  }
  for (int id : {kSpeechViewButton, kFragmentButton, kRecSpeechViewButton, kRecFragmentButton})
    audioPanel_.SetButtonState(id, false);
  secondaryPanel_.SetButtonState(kVolumeButton, false);
}

// Used when a dialog service was not supplied: an information box with the given string, after
// which the command does nothing.
void CMainFrame::refuse(int stringId) {
  plat::ui::AppMessageBox(COrv_Language().LoadString(stringId), plat::ui::MB_ICONINFORMATION);
}

// A dock that was never created is ignored.
void CMainFrame::toggleDock(QDockWidget* dock) {
  if (dock != nullptr) dock->setVisible(!dock->isVisible());
}

// Without view windows the button does nothing; otherwise the window flips, and the predicate
// reports its new state as checked.
void CMainFrame::toggleView(int window) {
  ViewWindows* views = viewWindows();
  if (views == nullptr) return;
  if (views->IsShown(window))
    views->Hide(window);
  else
    views->Show(window);
}

// Removes the marks of click-revealed words and recomputes the current Echomark's status; in these
// commands 0 stands for the current Echomark. The lazy-checked and solved bits are always cleared,
// and some-word-correct is kept only if a correct word remains after the recomparison. The wider
// text refresh runs only when the Echomark had been solved.
void CMainFrame::onClearLazyWords() {
  TalvaneDocuments& doc = Documents();
  doc.ClearLazyMarks();
  std::uint32_t status = doc.GetQuoteStatus(0) & ~kLazyChecked;
  const bool wasSolved = (status & kSolved) != 0;
  status &= ~kSolved;
  if (!doc.HasCorrectWords()) status &= ~kSomeWordCorrect;
  doc.SetQuoteStatus(status, 0);
  doc.RefreshViews(kRefreshSoFar);
  if (wasSolved) doc.RefreshViews(kRefreshTexts);
}

void CMainFrame::registerFrameCommands() {
  // Predicate templates: enabled with an active book, or enabled always; neither shows a check
  // mark.
  const auto withBook = [this] { return State{HasActiveTvDocument(), false}; };
  const auto always = [] { return State{true, false}; };

  // Moving between Echomarks.
  commands_.Add(kNextQuote, [this] { onNextQuote(false); },
                [this] {
                  // Enabled only when an Echomark follows the current one and can be loaded.
                  // Example: on 5 of 5, next is 6 and the command is grey.
                  const TalvaneDocuments& doc = Documents();
                  const unsigned next = doc.GetCurrentQuote() + 1;
                  return State{HasActiveTvDocument() && next <= doc.GetQuoteCount() && !doc.IsQuoteUnloadable(next),
                               false};
                });
  commands_.Add(kPreviousQuote,
                [this] {
                  // Stops the play first, also on Echomark 1.
                  if (StartPlay* play = playControl()) play->StopAll();
                  onPreviousQuote(false);
                },
                // Enabled on Echomark 1 as well, so that the key still stops
                // the play there.
                withBook);
  // Always enabled: onNextQuote and onPreviousQuote check for a book themselves and do nothing
  // without one.
  commands_.Add(kNextUnsolved, [this] { onNextQuote(true); }, always);
  commands_.Add(kPreviousUnsolved, [this] { onPreviousQuote(true); }, always);

  // Buttons that are accepted and do nothing.
  for (int id : {kNothingWithBook1, kNothingWithBook2}) commands_.Add(id, [] {}, withBook);
  // Registered with empty handlers and enabled at all times; the pair above also needs a book.
  for (int id : {kNothing1, kNothing2, kNothing3}) commands_.Add(id, [] {}, always);

  // The grammar browser.
  commands_.Add(kGrammarIndex, [this] { grammar_->OnShowGrammarPage(); }, always);
  commands_.Add(kActivateGrammar, [this] { grammar_->OnActivateGrammarBrowser(); }, always);

  registerTextCommands();
  registerViewCommands();
  registerFileAndHelpCommands();
}

// The toggles are added before Apply to all, whose handler and predicate query their states
// through the table.
void CMainFrame::registerTextCommands() {
  // Show non-keywords and Show fixed words flip their bit on the current
  // Echomark; each is there only when the Echomark has such words.
  struct Toggle {
    int id;
    // has is the status bit saying the Echomark contains such words; shown is the bit this command
    // flips.
    std::uint32_t has;
    std::uint32_t shown;
  };
  for (const Toggle t : {Toggle{kShowNonKeywords, kHasNonKeywords, kNonKeywordsShown},
                         Toggle{kShowFixedWords, kHasFixedWords, kFixedWordsShown}}) {
    commands_.Add(t.id,
                  [this, t] {
                    TalvaneDocuments& doc = Documents();
                    // The shown bit's present state decides the direction, so the command flips it
                    // on the current Echomark only (all is false).
                    if (doc.GetQuoteStatus(0) & t.shown)
                      doc.ClearQuoteStatusBits(t.shown, false);
                    else
                      doc.SetQuoteStatusBits(t.shown, false);
                  },
                  [this, t] {
                    // Grey without a book or without such words; otherwise checked while the bit
                    // is set.
                    if (!HasActiveTvDocument()) return State{false, false};
                    const std::uint32_t status = Documents().GetQuoteStatus(0);
                    if ((status & t.has) == 0) return State{false, false};
                    return State{true, (status & t.shown) != 0};
                  });
  }
  // Apply to all: each of the two display commands as it stands now on the
  // current Echomark goes to every Echomark.
  commands_.Add(kApplyToAll,
                [this] {
                  TalvaneDocuments& doc = Documents();
                  for (const auto& [id, bit] : {std::pair{kShowNonKeywords, kNonKeywordsShown},
                                                std::pair{kShowFixedWords, kFixedWordsShown}}) {
                    // The toggle's own predicate says whether the current Echomark has such words
                    // (enabled) and whether they are shown (checked). A grey toggle is left as it
                    // is on every Echomark.
                    const State s = commands_.Query(id);
                    if (!s.enabled) continue;
                    if (s.checked)
                      doc.SetQuoteStatusBits(bit, true);
                    else
                      doc.ClearQuoteStatusBits(bit, true);
                  }
                  // Once the bits have changed on all Echomarks, each one is checked again and the
                  // texts are redrawn.
                  doc.CheckAllQuotes();
                  doc.RefreshViews(kRefreshTexts);
                },
                [this] {
                  // Available when at least one of the two toggles is.
                  return State{commands_.Query(kShowNonKeywords).enabled || commands_.Query(kShowFixedWords).enabled,
                               false};
                });
  // Enabled when any word of the current Echomark carries the lazy mark.
  commands_.Add(kClearLazy, [this] { onClearLazyWords(); },
                [this] { return State{HasActiveTvDocument() && Documents().AnyWordHasFlag(kLazyMark), false}; });
  // ResetQuote(false) resets only the current Echomark, and only while it has a correct word.
  commands_.Add(kClearWords, [this] { Documents().ResetQuote(false); },
                [this] {
                  return State{HasActiveTvDocument() && (Documents().GetQuoteStatus(0) & kSomeWordCorrect) != 0,
                               false};
                });
  commands_.Add(kClearAllQuotes, [this] { Documents().ResetQuote(true); },
                [this] {
                  // Scans every Echomark from 1 to the count on each update and enables as soon as
                  // one has a correct word, so the cost grows with the book.
                  if (!HasActiveTvDocument()) return State{false, false};
                  const TalvaneDocuments& doc = Documents();
                  for (unsigned n = 1; n <= doc.GetQuoteCount(); ++n)
                    if (doc.GetQuoteStatus(n) & kSomeWordCorrect) return State{true, false};
                  return State{false, false};
                });
  // Enabled while the current Echomark has wrong words to correct.
  commands_.Add(kSpelling, [this] { Documents().CorrectWrongWords(); },
                [this] { return State{HasActiveTvDocument() && Documents().HasWrongWords(), false}; });
}

void CMainFrame::registerViewCommands() {
  // The panels and the status bar: shown or hidden, checked when shown.
  struct Bar {
    int id;
    // A pointer to member, read each time it is called, so one loop serves both docks and a dock
    // set after registration is still seen.
    QDockWidget* CMainFrame::*dock;
  };
  for (const Bar b : {Bar{kAudioPanel, &CMainFrame::audioDock_}, Bar{kSecondaryPanel, &CMainFrame::secondaryDock_}}) {
    commands_.Add(b.id, [this, b] { toggleDock(this->*b.dock); },
                  [this, b] {
                    QDockWidget* dock = this->*b.dock;
                    return State{true, dock != nullptr && dock->isVisible()};
                  });
  }
  // setVisible(isHidden()) flips the status bar's visibility.
  commands_.Add(kStatusBar, [this] { statusBar()->setVisible(statusBar()->isHidden()); },
                [this] { return State{true, !statusBar()->isHidden()}; });
  commands_.Add(kQuoteIndexPanel,
                [this] {
                  TalvaneDocuments& doc = Documents();
                  doc.ShowQuoteIndex(!doc.IsQuoteIndexShown());
                },
                [this] {
                  const TalvaneDocuments& doc = Documents();
                  // Needs an active book window; otherwise grey and unchecked.
                  return doc.HasActiveChild() ? State{true, doc.IsQuoteIndexShown()} : State{false, false};
                });

  // The view windows behind the panel buttons: their button stays pressed
  // (checked) while the window is shown. The recording's windows need a
  // recording; without one a shown window goes.
  struct View {
    int id;
    int window;
    // Marks a window that shows the learner's recording and needs one to be available.
    bool recording;
  };
  for (const View v : {View{kSpeechViewButton, ViewWindows::kSpeechView, false},
                       View{kFragmentButton, ViewWindows::kFragmentSelector, false},
                       View{kVolumeButton, ViewWindows::kVolume, false},
                       View{kRecSpeechViewButton, ViewWindows::kRecSpeechView, true},
                       View{kRecFragmentButton, ViewWindows::kRecFragmentSelector, true}}) {
    commands_.Add(v.id, [this, v] { toggleView(v.window); },
                  [this, v] {
                    // This predicate also acts. When no recording is available while a recording
                    // window is shown, the next update hides the window and releases its
                    // audio-panel button.
                    ViewWindows* views = viewWindows();
                    const bool shown = views != nullptr && views->IsShown(v.window);
                    // Without a book the button is grey but still shows whether its window is
                    // shown.
                    if (!HasActiveTvDocument()) return State{false, shown};
                    if (v.recording && (playControl() == nullptr || !playControl()->IsRecordingAvailable())) {
                      if (shown) {
                        views->Hide(v.window);
                        audioPanel_.SetButtonState(v.id, false);
                      }
                      return State{false, false};
                    }
                    return State{true, shown};
                  });
  }
}

void CMainFrame::registerFileAndHelpCommands() {
  const auto always = [] { return State{true, false}; };

  commands_.Add(kOpen,
                [this] {
                  // The dialog returns a book code while the wait cursor is held; an empty code
                  // opens nothing.
                  if (!services_.openDialog) return refuse(kStrNoOpenDialog);
                  QApplication::setOverrideCursor(Qt::WaitCursor);
                  const std::string code = services_.openDialog();
                  QApplication::restoreOverrideCursor();
                  if (!code.empty()) OpenTalvane(code);
                },
                always);
  commands_.Add(kClose, [this] { Documents().CloseActiveDocument(); },
                [this] { return State{HasActiveTvDocument(), false}; });
  commands_.Add(kInstall,
                [this] {
                  if (!services_.installDialog) return refuse(kStrNoInstallDialog);
                  QApplication::setOverrideCursor(Qt::WaitCursor);
                  services_.installDialog();
                  QApplication::restoreOverrideCursor();
                },
                [] { return State{orv::COrv_Environment().IsEnabled(kEnableInstall), false}; });
  commands_.Add(kPreferences,
                [this] {
                  if (!services_.preferencesDialog) return refuse(kStrNoPreferencesDialog);
                  services_.preferencesDialog();
                },
                always);

  // Both contents ids open the same contents page.
  for (int id : {kHelpContents, kHelpContents2}) commands_.Add(id, [this] { Help().ShowContents(); }, always);
  commands_.Add(kHelpIndex, [this] { Help().ShowIndex(); }, always);
  commands_.Add(kHelpSearch, [this] { Help().ShowSearch(std::string()); }, always);
  commands_.Add(kHelp, [this] { OnHelp(); }, always);
  commands_.Add(kContextHelp, [this] { OnContextHelp(); }, always);
  // F1 on a highlighted menu entry opens that entry's topic.
  commands_.SetMenuHelp([this](int id) {
    // The topic is kHelpContextBase plus the command id, the same context HelpContextAt gives for
    // that menu entry.
    orv::shell::WinHelp(Help(), orv::shell::kHelpContextBase + static_cast<std::uint32_t>(id),
                        orv::shell::kHelpContext);
  });
}

// Tries, in order, an open menu, the two panels, a book window's index panel and the status bar;
// the first that holds the widget under the point answers, and otherwise the result is 0. Each
// maps the point into its own coordinates before its hit test.
std::uint32_t CMainFrame::HelpContextAt(QPoint globalPos) const {
  QWidget* widget = QApplication::widgetAt(globalPos);
  if (widget == nullptr) return 0;
  if (auto* menu = qobject_cast<QMenu*>(widget)) {
    const int id = commands_.IdOf(menu->actionAt(menu->mapFromGlobal(globalPos)));
    // Only a positive command id gives a topic; otherwise 0.
    return id > 0 ? orv::shell::kHelpContextBase + static_cast<std::uint32_t>(id) : 0;
  }
  const std::pair<QDockWidget*, const COrv_Panel*> panels[] = {{audioDock_, &audioPanel_},
                                                               {secondaryDock_, &secondaryPanel_}};
  for (const auto& [dock, panel] : panels) {
    QWidget* host = dock != nullptr ? dock->widget() : nullptr;
    // The widget must be the panel's host or lie inside it; a dock without a host is skipped.
    if (host == nullptr || (widget != host && !host->isAncestorOf(widget))) continue;
    const QPoint p = host->mapFromGlobal(globalPos);
    return static_cast<std::uint32_t>(panel->HelpHitTest(plat::win::POINT{p.x(), p.y()}));
  }
  // A book window's index panel, and the status bar's panes, answer for
  // their own points.
  const auto within = [widget](const QWidget* host) {
    return host != nullptr && (widget == host || host->isAncestorOf(widget));
  };
  if (client_ != nullptr)
    for (QMdiSubWindow* sub : client_->subWindowList()) {
      // Only subwindows of the splitter frame type have an index panel; the others are skipped.
      auto* window = dynamic_cast<C3WaySplitterFrame*>(sub);
      QWidget* host = window != nullptr ? window->IndexHost() : nullptr;
      if (!within(host)) continue;
      const QPoint p = host->mapFromGlobal(globalPos);
      return static_cast<std::uint32_t>(window->IndexPanel().HelpHitTest(plat::win::POINT{p.x(), p.y()}));
    }
  if (statusBar_ != nullptr && within(statusBar_))
    return static_cast<std::uint32_t>(statusBar_->HelpHitTest(statusBar_->mapFromGlobal(globalPos)));
  return 0;
}

void CMainFrame::OnHelp() {
  // The topic of whatever lies under the mouse, or 0 when nothing there answers.
  const std::uint32_t context = HelpContextAt(QCursor::pos());
  orv::shell::WinHelp(Help(), context, orv::shell::kHelpContext);
}

void CMainFrame::OnContextHelp() {
  // The flag keeps a second call from installing the filter and pushing the cursor again.
  if (contextHelp_) return;
  contextHelp_ = true;
  QApplication::setOverrideCursor(Qt::WhatsThisCursor);
  qApp->installEventFilter(this);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  // Outside the mode, and for any event but a mouse press or Escape, events go on as usual.
  if (!contextHelp_) return QMainWindow::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  const bool escape = type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
  if (type != QEvent::MouseButtonPress && !escape) return QMainWindow::eventFilter(watched, event);
  // One click (or Escape) ends the mode; the click shows the topic of what
  // it hit and goes no further.
  contextHelp_ = false;
  // Leaving the mode undoes OnContextHelp: the filter is removed and the cursor restored.
  qApp->removeEventFilter(this);
  QApplication::restoreOverrideCursor();
  if (type == QEvent::MouseButtonPress) {
    const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    orv::shell::WinHelp(Help(), HelpContextAt(at), orv::shell::kHelpContext);
  }
  // Returning true swallows the click or key, so it never reaches the widget under it.
  return true;
}
