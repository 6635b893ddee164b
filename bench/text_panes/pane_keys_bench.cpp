// What the learner waits for at each key: the real panes of a Talvane
// window (book text, so-far pane, scratch pad) over the real document, in
// an offscreen window, a key delivered to the scratch pad or to the so-far
// pane in letter-by-letter mode, timed from the key until the window has
// repainted.
//
// Echomarks of 60, 120 and 255 ordinary words and of 255 words of 32
// letters, half of their words already typed in the scratch pad. Keys: a
// space (which checks the pad's text at once), a letter, a wrong letter,
// Backspace, and in the scratch pad the check that follows a pause in
// typing (its idle timer). Each case reports the 95th percentile and the
// longest of its keys; limits: p95 under 16 ms at 60 words, every key
// under 50 ms at 255 ordinary words and under 100 ms at 255 long words.
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/common/large_book.h"
#include "bench/common/quiet_document.h"
#include "bench/common/ratio_report.h"
#include "player/views/frm_rich_view.h"
#include "player/views/frm_sc_pad.h"
#include "player/views/frm_so_far.h"
#include "player/views/tv_document_panes.h"

namespace {

using orv::views::TvDocumentPanes;

// The Echomarks of the book: their word counts and word lengths (0:
// ordinary words of 2 to 10 letters, about 6 on average).
struct Shape {
  int words;
  int letters;
  const char* name;
};
constexpr Shape kShapes[] = {{60, 0, "60 words"}, {120, 0, "120 words"}, {255, 0, "255 words"},
                             {255, 32, "255 words of 32 letters"}};
constexpr int kShapeCount = static_cast<int>(std::size(kShapes));

std::vector<std::string> wordsOf(const Shape& s, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  for (int k = 0; k < s.words; ++k) {
    const int len = s.letters ? s.letters : 2 + static_cast<int>(rng() % 5) + static_cast<int>(rng() % 5);
    std::string w;
    for (int c = 0; c < len; ++c) w += static_cast<char>('a' + rng() % 26);
    out.push_back(w);
  }
  return out;
}

std::string join(const std::vector<std::string>& words, int step) {
  std::string t;
  for (std::size_t k = 0; k < words.size(); k += static_cast<std::size_t>(step)) {
    if (!t.empty()) t += ' ';
    t += words[k];
  }
  return t;
}

tvtools::book::Book keysBook() {
  tvtools::book::Book b;
  b.code = "KEYS";
  b.title = "Keys";
  b.language = 1;
  // A short speech: an Echomark opens with one.
  const std::string speech = tvtools::book::makeWav(4000, {});
  for (int n = 0; n < kShapeCount; ++n) {
    tvtools::book::Echomark e;
    e.normalWav = speech;
    e.introduction = "Echomark " + std::to_string(n + 1) + " has an introduction";
    e.wordText = join(wordsOf(kShapes[n], 100 + static_cast<unsigned>(n)), 1);
    e.comment = "and a comment";
    b.echomarks.push_back(std::move(e));
  }
  return b;
}

// Counts the paints of the widgets it watches.
class PaintWatch : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted = true;
    return false;
  }
};

// The book open on one document with its three panes in one window.
struct Window {
  benchdoc::QuietHost host;
  benchdoc::SilentSound sound;
  COrv_TvDocument doc{TvDocumentServices{&host, &sound, nullptr, 0}};
  std::unique_ptr<QWidget> window;
  COrv_FrmRichView* rich = nullptr;
  COrv_Frm_SoFar* soFar = nullptr;
  COrv_Frm_ScPad* pad = nullptr;
  PaintWatch watch;
  bool ok = false;
  const char* error = "the book is not installed";

  explicit Window(const benchdoc::InstalledBook& book) {
    if (!book.ok) return;
    error = "the book does not open";
    if (!doc.OnOpenDocument("KEYS") || static_cast<int>(doc.GetQuoteCount()) != kShapeCount) return;
    // Half of each Echomark's words typed, every other one.
    error = "an Echomark does not open";
    for (int n = 1; n <= kShapeCount; ++n) {
      if (!doc.GoToQuote(static_cast<unsigned>(n), false, true)) return;
      doc.CheckUserText(join(wordsOf(kShapes[n - 1], 100 + static_cast<unsigned>(n - 1)), 2), false);
    }
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    rich = new COrv_FrmRichView(window.get());
    soFar = new COrv_Frm_SoFar(window.get());
    pad = new COrv_Frm_ScPad(window.get());
    layout->addWidget(rich, 2);
    layout->addWidget(soFar, 2);
    layout->addWidget(pad, 1);
    // As the window's pane factory joins them.
    rich->AdoptDocument(std::make_unique<TvDocumentPanes>(doc, rich));
    soFar->AdoptDocument(std::make_unique<TvDocumentPanes>(doc, soFar));
    pad->AdoptDocument(std::make_unique<TvDocumentPanes>(doc, pad));
    soFar->Edit()->SetBeep([] {});
    window->resize(900, 720);
    window->show();
    error = "the window is not shown";
    if (!QTest::qWaitForWindowExposed(window.get())) return;
    window->activateWindow();
    soFar->Edit()->viewport()->installEventFilter(&watch);
    pad->Edit()->viewport()->installEventFilter(&watch);
    rich->findChild<QTextEdit*>()->viewport()->installEventFilter(&watch);
    ok = true;
  }

  bool goTo(int n) {
    if (!doc.GoToQuote(static_cast<unsigned>(n), false, true)) return false;
    rich->BuildText();
    soFar->Refresh();
    pad->ApplyFormat(true);
    settle();
    return true;
  }

  // Lets every posted event and repaint run.
  static void settle() {
    for (int k = 0; k < 5; ++k) QApplication::processEvents();
  }

  // Milliseconds from `key` until the window has repainted (or, for a key
  // that changes nothing on screen, until the events it caused have run).
  double timed(const std::function<void()>& key) {
    settle();
    watch.painted = false;
    const auto t0 = std::chrono::steady_clock::now();
    key();
    QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance();
    for (int quiet = 0; !watch.painted && quiet < 3;) {
      QCoreApplication::sendPostedEvents();
      quiet = events->processEvents(QEventLoop::AllEvents) ? 0 : quiet + 1;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
};

Window& window() {
  static benchdoc::InstalledBook book("bench_pane_keys", keysBook());
  static Window w(book);
  return w;
}

enum Key { kSpace, kLetter, kWrongLetter, kBackspace, kPause };
const char* const kKeyNames[] = {"space", "letter", "wrong letter", "Backspace", "pause"};

// The guarded figure of an Echomark's keys: the 95th percentile at 60
// words, the longest key at 255 words; none at 120 words.
struct Limit {
  double ms;
  bool p95;  // else every key
};
Limit limitOf(int shape) {
  switch (shape) {
    case 0: return {16.0, true};
    case 2: return {50.0, false};
    case 3: return {100.0, false};
    default: return {0, false};
  }
}

void report(benchmark::State& state, int shape, Key key, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  const double p95 = benchbook::p95(ms), longest = ms.back();
  state.counters["p95_ms"] = p95;
  state.counters["max_ms"] = longest;
  const Limit limit = limitOf(shape);
  if (limit.ms <= 0) return;
  state.counters["limit_ms"] = limit.ms;
  const double figure = limit.p95 ? p95 : longest;
  if (figure >= limit.ms) {
    std::fprintf(stderr, "%s, %s: %s %.1f ms, limit %.0f ms\n", kShapes[shape].name, kKeyNames[key],
                 limit.p95 ? "p95" : "longest key", figure, limit.ms);
    state.SkipWithError(limit.p95 ? "the 95th percentile of the keys is over its limit"
                                  : "a key takes longer than its limit");
  }
}

// Arguments: the Echomark (index into kShapes) and the key.
void BM_ScratchPadKey(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const Key key = static_cast<Key>(state.range(1));
  Window& w = window();
  if (!w.ok) return state.SkipWithError(w.error);
  if (!w.goTo(shape + 1)) return state.SkipWithError("the Echomark does not open");
  COrv_ScPadEdit* edit = w.pad->Edit();
  // The check after a pause is timed alone; no other key waits for it.
  edit->SetIdleDelay(3'600'000);
  edit->setFocus();
  edit->moveCursor(QTextCursor::End);
  const std::vector<std::string> words = wordsOf(kShapes[shape], 100 + static_cast<unsigned>(shape));
  // The next word the learner has not typed yet: its first letter.
  const char letter = words.size() > 1 ? words[1][0] : 'a';
  std::vector<double> ms;
  for (auto _ : state) {
    double t = 0;
    switch (key) {
      case kSpace:
        t = w.timed([&] { QTest::keyClick(edit, Qt::Key_Space); });
        QTest::keyClick(edit, Qt::Key_Backspace);
        break;
      case kLetter:
        t = w.timed([&] { QTest::keyClick(edit, letter); });
        QTest::keyClick(edit, Qt::Key_Backspace);
        break;
      case kWrongLetter:
        t = w.timed([&] { QTest::keyClick(edit, '#'); });
        QTest::keyClick(edit, Qt::Key_Backspace);
        break;
      case kBackspace: {
        const QString text = edit->toPlainText();
        const char last = text.isEmpty() ? 'a' : static_cast<char>(text.back().toLatin1());
        t = w.timed([&] { QTest::keyClick(edit, Qt::Key_Backspace); });
        QTest::keyClick(edit, last);
        break;
      }
      case kPause:
        QTest::keyClick(edit, letter);
        // What the idle timer runs.
        t = w.timed([&] { edit->Reformat(); });
        QTest::keyClick(edit, Qt::Key_Backspace);
        edit->Reformat();
        break;
    }
    state.SetIterationTime(t / 1000.0);
    ms.push_back(t);
  }
  report(state, shape, key, ms);
}

void BM_LetterByLetterKey(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const Key key = static_cast<Key>(state.range(1));
  Window& w = window();
  if (!w.ok) return state.SkipWithError(w.error);
  if (!w.goTo(shape + 1)) return state.SkipWithError("the Echomark does not open");
  COrv_SoFarEdit* edit = w.soFar->Edit();
  w.soFar->OnCommand(COrv_Frm_SoFar::kLetterMode);
  edit->setFocus();
  COrv_SoFarModel& model = edit->Model();
  if (model.GetMode() != COrv_SoFarModel::kLetterByLetter || !model.HasEditable())
    return state.SkipWithError("no letter to type");
  // The words with at least two letters to find: a letter typed into one
  // of them never completes it.
  auto openWords = [&] {
    std::vector<int> out;
    for (int n = 1; n <= model.WordCount(); ++n) {
      int hidden = 0;
      for (int p = model.WordFirst(n), e = p + model.WordLength(n); p < e; ++p) hidden += model.KindAt(p) == COrv_SoFarModel::kSlot;
      if (hidden >= 2) out.push_back(n);
    }
    return out;
  };
  std::vector<int> open = openWords();
  if (open.empty()) return state.SkipWithError("no word to type into");
  std::size_t next = 0;
  model.SetCaret(model.FirstEditableInWord(open[0]));
  std::vector<double> ms;
  for (auto _ : state) {
    double t = 0;
    switch (key) {
      case kSpace: t = w.timed([&] { QTest::keyClick(edit, Qt::Key_Space); }); break;
      case kBackspace: t = w.timed([&] { QTest::keyClick(edit, Qt::Key_Backspace); }); break;
      case kLetter: {
        if (next == open.size()) {
          // Every open word has a letter typed: back to the Echomark as
          // the document holds it.
          if (!w.goTo(shape == 0 ? 2 : 1) || !w.goTo(shape + 1)) return state.SkipWithError("the move failed");
          open = openWords();
          next = 0;
        }
        const int slot = model.FirstEditableInWord(open[next++]);
        model.SetCaret(slot);
        const char c = static_cast<char>(model.ReferenceLetter(slot));
        t = w.timed([&] { QTest::keyClick(edit, c); });
        break;
      }
      case kWrongLetter: {
        const int slot = model.Caret();
        const char c = model.ReferenceLetter(slot) == U'z' ? 'y' : 'z';
        t = w.timed([&] { QTest::keyClick(edit, c); });
        break;
      }
      case kPause: break;
    }
    state.SetIterationTime(t / 1000.0);
    ms.push_back(t);
  }
  report(state, shape, key, ms);
}

void padArgs(benchmark::internal::Benchmark* b) {
  for (int s = 0; s < kShapeCount; ++s)
    for (int k = kSpace; k <= kPause; ++k) b->Args({s, k});
}
void letterArgs(benchmark::internal::Benchmark* b) {
  for (int s = 0; s < kShapeCount; ++s)
    for (int k = kSpace; k <= kBackspace; ++k) b->Args({s, k});
}

BENCHMARK(BM_ScratchPadKey)->Apply(padArgs)->UseManualTime()->MinTime(0.3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LetterByLetterKey)->Apply(letterArgs)->UseManualTime()->MinTime(0.3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return benchratio::runWithRatios(argc, argv, {});
}
