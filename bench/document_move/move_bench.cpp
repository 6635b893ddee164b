// Moving to an Echomark in an open document (GoToQuote with the learner's
// text kept and the panes refreshed, the panes stubbed) against loading
// the same Echomark's information alone. The book has 80 Echomarks with
// three renderings each, installed in a private data path by the fixture
// builder. BM_MoveVsLoad times both in turn, moving between two Echomarks,
// and guards the ratio of their 95th percentiles (limit 2) and the move's
// (limit 30 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/guard.h"
#include "bench/common/large_book.h"
#include "bench/common/quiet_document.h"
#include "player/book/info_bundle.h"

namespace {


constexpr int kEchomarks = benchbook::kEchomarks;
constexpr unsigned kFirst = 41;        // the move goes between these two
constexpr unsigned kSecond = 42;
constexpr uint32_t kSamples = 250000;  // 16-bit mono: about 0.5 MB per rendering

class StubRich : public TvRichTextView {
  void BuildText() override {}
  int ScrollToQuote(unsigned) override { return 0; }
  void LoadButtonTexts() override {}
};
class StubPad : public TvScratchPadView {
  void LoadButtonTexts() override {}
  void ApplyFormat(bool) override {}
  bool TakeUncheckedText(std::string&) override { return false; }
};
class StubSoFar : public TvSoFarView {
  void UpdateButtonStates() override {}
  void Refresh() override {}
  void LoadButtonTexts() override {}
  int GetMode() const override { return 0; }
};

// The book, installed in a private data path.
const benchdoc::InstalledBook& fixture() {
  static const benchdoc::InstalledBook book("bench_document_move", benchbook::largeBook(kSamples, 20000));
  return book;
}

struct OpenDocument {
  benchdoc::QuietHost host;
  benchdoc::SilentSound sound;
  StubRich rich;
  StubPad pad;
  StubSoFar soFar;
  COrv_TvDocument doc{TvDocumentServices{&host, &sound, nullptr, 0}};
  bool open = false;
  OpenDocument() {
    doc.AddView(&rich);
    doc.AddView(&pad);
    doc.AddView(&soFar);
    open = fixture().ok && doc.OnOpenDocument("LARGE") && doc.GetQuoteCount() == kEchomarks;
  }
};


// Loading alone: the bundle's earlier files go, every kind of the Echomark
// comes, as the move loads it.
bool loadEchomark(COrv_Talvane& book, COrv_InfoBundle& bundle, unsigned n) {
  bundle.ClearAll();
  return book.LoadQuoteInfo(bundle, static_cast<int>(n), -1, COrv_Talvane::kAllKinds) == 1;
}

void BM_Move(benchmark::State& state) {
  OpenDocument o;
  if (!o.open) return state.SkipWithError("the book does not open");
  unsigned n = kFirst;
  for (auto _ : state) {
    n = n == kFirst ? kSecond : kFirst;
    if (!o.doc.GoToQuote(n, false, true)) return state.SkipWithError("the move failed");
  }
}

void BM_MoveVsLoad(benchmark::State& state) {
  OpenDocument o;
  if (!o.open) return state.SkipWithError("the book does not open");
  COrv_Talvane& book = o.doc.GetTalvane();
  COrv_InfoBundle bundle;
  // The move and the load go to the same Echomark in a round, and to the
  // other one in the next.
  unsigned moved = kFirst, loaded = kFirst;
  const auto move = benchguard::timed([&] {
    moved = moved == kFirst ? kSecond : kFirst;
    return o.doc.GoToQuote(moved, false, true);
  });
  const auto load = benchguard::timed([&] {
    loaded = loaded == kFirst ? kSecond : kFirst;
    return loadEchomark(book, bundle, loaded);
  });
  const auto figures = [&] {
    const benchguard::Alternated a = benchguard::alternate(200, move, load);
    std::vector<benchguard::Figure> fig(2);
    if (!a.ok) {
      fig[0].error = fig[1].error = "a move or a load failed";
      return fig;
    }
    const double moveP95 = benchguard::quantile(a.ours, 0.95), loadP95 = benchguard::quantile(a.base, 0.95);
    fig[0].value = loadP95 > 0 ? moveP95 / loadP95 : 0;
    fig[0].details = "95th percentiles of 200 alternated runs: move " + benchguard::number(moveP95) + " ms, load " +
                     benchguard::number(loadP95) + " ms";
    fig[1].value = moveP95;
    fig[1].details = "of 200 moves";
    return fig;
  };
  for (auto _ : state)
    benchguard::guardAll({{"document_move/move_p95_vs_load_p95", 2.0, "x"}, {"document_move/move_p95", 30, "ms"}},
                         figures);
  bundle.ClearAll();
}

BENCHMARK(BM_Move)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveVsLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
