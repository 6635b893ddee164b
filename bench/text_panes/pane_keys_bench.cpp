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
// typing (its idle timer). Each case times 60 keys; guarded: their 95th
// percentile under 16 ms at 60 words, the longest under 50 ms at 255
// ordinary words and under 100 ms at 255 long words (at 120 words the
// table shows both figures, unguarded).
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

#include "bench/common/guard.h"
#include "bench/common/quiet_document.h"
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

// The book and its window, made on first use and gone before the
// application object (a widget must not outlive it).
std::unique_ptr<benchdoc::InstalledBook> g_book;
std::unique_ptr<Window> g_window;

Window& window() {
  if (!g_window) {
    g_book = std::make_unique<benchdoc::InstalledBook>("bench_pane_keys", keysBook());
    g_window = std::make_unique<Window>(*g_book);
  }
  return *g_window;
}

enum Key { kSpace, kLetter, kWrongLetter, kBackspace, kPause };
const char* const kKeyNames[] = {"space", "letter", "wrong_letter", "backspace", "pause"};
enum Pane { kScratchPad, kLetterByLetter };
const char* const kPaneNames[] = {"scratch_pad", "letter_by_letter"};

// One key after another into one pane, each timed; what the key changed
// is put back (untimed) where the next key needs it.
class KeyRun {
 public:
  KeyRun(Window& w, int shape, Pane pane, Key key) : w_(w), shape_(shape), pane_(pane), key_(key) {}

  // The pane on the Echomark, focused; false when it cannot be.
  bool start() {
    if (!w_.goTo(shape_ + 1)) return false;
    const std::vector<std::string> words = wordsOf(kShapes[shape_], 100 + static_cast<unsigned>(shape_));
    // The next word the learner has not typed yet: its first letter.
    letter_ = words.size() > 1 ? words[1][0] : 'a';
    if (pane_ == kScratchPad) {
      pad_ = w_.pad->Edit();
      // The check after a pause is timed alone; no other key waits for it.
      pad_->SetIdleDelay(3'600'000);
      pad_->setFocus();
      pad_->moveCursor(QTextCursor::End);
      return true;
    }
    soFar_ = w_.soFar->Edit();
    w_.soFar->OnCommand(COrv_Frm_SoFar::kLetterMode);
    soFar_->setFocus();
    const COrv_SoFarModel& model = soFar_->Model();
    if (model.GetMode() != COrv_SoFarModel::kLetterByLetter || !model.HasEditable()) return false;
    openWords();
    if (open_.empty()) return false;
    soFar_->Model().SetCaret(model.FirstEditableInWord(open_[0]));
    return true;
  }

  // One key's milliseconds; negative when the key could not be typed.
  double once() { return pane_ == kScratchPad ? padKey() : letterKey(); }

 private:
  double padKey() {
    double t = 0;
    switch (key_) {
      case kSpace:
        t = w_.timed([&] { QTest::keyClick(pad_, Qt::Key_Space); });
        QTest::keyClick(pad_, Qt::Key_Backspace);
        break;
      case kLetter:
        t = w_.timed([&] { QTest::keyClick(pad_, letter_); });
        QTest::keyClick(pad_, Qt::Key_Backspace);
        break;
      case kWrongLetter:
        t = w_.timed([&] { QTest::keyClick(pad_, '#'); });
        QTest::keyClick(pad_, Qt::Key_Backspace);
        break;
      case kBackspace: {
        const QString text = pad_->toPlainText();
        const char last = text.isEmpty() ? 'a' : static_cast<char>(text.back().toLatin1());
        t = w_.timed([&] { QTest::keyClick(pad_, Qt::Key_Backspace); });
        QTest::keyClick(pad_, last);
        break;
      }
      case kPause:
        QTest::keyClick(pad_, letter_);
        // What the idle timer runs.
        t = w_.timed([&] { pad_->Reformat(); });
        QTest::keyClick(pad_, Qt::Key_Backspace);
        pad_->Reformat();
        break;
    }
    return t;
  }

  double letterKey() {
    COrv_SoFarModel& model = soFar_->Model();
    switch (key_) {
      case kSpace: return w_.timed([&] { QTest::keyClick(soFar_, Qt::Key_Space); });
      case kBackspace: return w_.timed([&] { QTest::keyClick(soFar_, Qt::Key_Backspace); });
      case kLetter: {
        if (next_ == open_.size()) {
          // Every open word has a letter typed: back to the Echomark as
          // the document holds it.
          if (!w_.goTo(shape_ == 0 ? 2 : 1) || !w_.goTo(shape_ + 1)) return -1;
          openWords();
          if (open_.empty()) return -1;
        }
        const int slot = model.FirstEditableInWord(open_[next_++]);
        model.SetCaret(slot);
        const char c = static_cast<char>(model.ReferenceLetter(slot));
        return w_.timed([&] { QTest::keyClick(soFar_, c); });
      }
      case kWrongLetter: {
        // The wrong letter stays a slot: the next one goes to the word's
        // next letter, and the word is never complete.
        const char c = model.ReferenceLetter(model.Caret()) == U'z' ? 'y' : 'z';
        return w_.timed([&] { QTest::keyClick(soFar_, c); });
      }
      case kPause: return -1;
    }
    return -1;
  }

  // The words with at least two letters to find: a letter typed into one
  // of them never completes it.
  void openWords() {
    const COrv_SoFarModel& model = soFar_->Model();
    open_.clear();
    next_ = 0;
    for (int n = 1; n <= model.WordCount(); ++n) {
      int hidden = 0;
      for (int p = model.WordFirst(n), e = p + model.WordLength(n); p < e; ++p)
        hidden += model.KindAt(p) == COrv_SoFarModel::kSlot;
      if (hidden >= 2) open_.push_back(n);
    }
  }

  Window& w_;
  int shape_;
  Pane pane_;
  Key key_;
  COrv_ScPadEdit* pad_ = nullptr;
  COrv_SoFarEdit* soFar_ = nullptr;
  char letter_ = 'a';
  std::vector<int> open_;
  std::size_t next_ = 0;
};

constexpr int kKeysPerFigure = 60;

// The guarded figure of an Echomark's keys: the 95th percentile at 60
// words, the longest key at 255 words; none at 120 words.
struct Limit {
  double ms;
  bool p95;  // else the longest key
};
Limit limitOf(int shape) {
  switch (shape) {
    case 0: return {16.0, true};
    case 2: return {50.0, false};
    case 3: return {100.0, false};
    default: return {0, false};
  }
}

std::string nameOf(const char* part) {
  std::string name = part;
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

// Arguments: the pane, the Echomark (index into kShapes) and the key.
void BM_Key(benchmark::State& state) {
  const Pane pane = static_cast<Pane>(state.range(0));
  const int shape = static_cast<int>(state.range(1));
  const Key key = static_cast<Key>(state.range(2));
  Window& w = window();
  const std::string name = std::string("text_panes/") + kPaneNames[pane] + "/" + nameOf(kShapes[shape].name) + "/" +
                           kKeyNames[key];
  const Limit limit = limitOf(shape);
  // kKeysPerFigure keys: their 95th percentile and the longest.
  auto keys = [&](benchguard::Figure& f, double& p95, double& longest) {
    KeyRun run(w, shape, pane, key);
    if (!w.ok) f.error = w.error;
    else if (!run.start()) f.error = "the pane cannot take the key";
    std::vector<double> ms;
    for (int k = 0; f.error.empty() && k < kKeysPerFigure; ++k) {
      const double t = run.once();
      if (t < 0) f.error = "a key could not be typed";
      ms.push_back(t);
    }
    p95 = benchguard::quantile(ms, 0.95);
    longest = benchguard::quantile(ms, 1.0);
    f.details = "of " + std::to_string(ms.size()) + " keys: p95 " + benchguard::number(p95) + " ms, longest " +
                benchguard::number(longest) + " ms";
  };
  for (auto _ : state) {
    if (limit.ms <= 0) {
      // No limit: the figures for the table alone.
      benchguard::Figure f;
      double p95 = 0, longest = 0;
      keys(f, p95, longest);
      if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
      state.counters["p95_ms"] = p95;
      state.counters["max_ms"] = longest;
      continue;
    }
    benchguard::guard(
        name + (limit.p95 ? "/p95" : "/longest"), limit.ms, "ms",
        [&] {
          benchguard::Figure f;
          double p95 = 0, longest = 0;
          keys(f, p95, longest);
          f.value = limit.p95 ? p95 : longest;
          return f;
        },
        &state);
  }
}

void keyArgs(benchmark::internal::Benchmark* b) {
  for (int s = 0; s < kShapeCount; ++s) {
    for (int k = kSpace; k <= kPause; ++k) b->Args({kScratchPad, s, k});
    for (int k = kSpace; k <= kBackspace; ++k) b->Args({kLetterByLetter, s, k});
  }
}
BENCHMARK(BM_Key)->Apply(keyArgs)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const int rc = benchguard::runBenchmarks(argc, argv);
  g_window.reset();
  g_book.reset();
  return rc;
}
