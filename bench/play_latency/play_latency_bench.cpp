// Play (F8) from the key to the first sample heard on the null sink's
// monitor, through the main frame's command table and audio commands, on a
// book installed from a packet, against the wave-out engine's own play
// start on the same Echomark in the same run.
//   the engine   Play, then Reset and Close as every stop does; call to the
//                first loud sample heard.
//   the key      a fresh main frame: the F8 shortcut fired, then F10;
//                shortcut to the first loud sample heard. The first play
//                after start-up is one of the plays measured.
// The two alternate, and the guarded figure is the ratio of their medians
// (limit 1.3). Both keep the monitor's own lag in, which both share. The
// program plays on a null sink of its own; a run that hears fewer plays
// than it started is refused, and the program then fails.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/common/guard.h"
#include "platform/audio/dispatcher.h"
#include "platform/testing/qt_null_sink.h"
#include "platform/testing/sandbox.h"
#include "platform/ui/recording_sink.h"
#include "player/audio/wave_out_wnd.h"
#include "player/audio/wave_play.h"
#include "player/shell/main_frame.h"
#include "player/shell/play_commands.h"
#include "player/testing/installed_book.h"

namespace {

constexpr int kPlays = 30;

// Made by main, inside the application's lifetime.
tvaudio::MonitorCapture* g_monitor = nullptr;
playtest::InstalledBook* g_book = nullptr;
tvaudio::MonitorCapture& monitor() { return *g_monitor; }
playtest::InstalledBook& book() { return *g_book; }

// Milliseconds from `start` to the first loud sample after `from`; -1 when
// nothing was heard within two seconds.
double heardAfter(size_t from, int64_t start) {
  tvaudio::MonitorCapture& m = monitor();
  if (!tvaudio::pumpUntil([&] { return m.firstLoud(from) != tvaudio::MonitorCapture::npos; }, 2000)) return -1;
  return static_cast<double>(m.timeOf(m.firstLoud(from)) - start) / 1000.0;
}

struct OneBook : TalvaneDocuments {
  bool OpenDocumentFile(const std::string&) override { return true; }
  bool HasActiveDocument() const override { return true; }
  void CloseActiveDocument() override {}
};

QShortcut* shortcut(CMainFrame& frame, const char* key) {
  for (QShortcut* s : frame.Commands().Shortcuts())
    if (s->key() == QKeySequence(key)) return s;
  return nullptr;
}

// The frame's play and the engine's, alternated: the frame plays first, so
// that its first play is the first of the process.
void KeyVsEngine(benchmark::State& state) {
  COrv_WavePlay wave;
  if (!wave.LoadFile(book().QuotePlayer().GetWaveFileName()))
    return state.SkipWithError("the Echomark's wave does not load");
  OneBook documents;
  FrameServices services;
  services.createDdeServer = [] { return true; };
  services.documents = &documents;
  services.playBook = &book();
  CMainFrame frame(services);
  QShortcut* play = frame.OnCreate() ? shortcut(frame, "F8") : nullptr;
  QShortcut* stop = shortcut(frame, "F10");
  if (play == nullptr || stop == nullptr) return state.SkipWithError("no frame or no F8");
  COrv_WaveOutWnd engine;
  double first = -1;
  // A play not heard is no figure: the run is refused (the sink lost it,
  // or something else played on it).
  const auto key = [&] {
    const size_t from = monitor().samples().size();
    const int64_t start = tvaudio::nowUs();
    emit play->activated();
    const double heard = heardAfter(from, start);
    emit stop->activated();
    tvaudio::pumpFor(60);
    if (first < 0) first = heard;
    return heard;
  };
  const auto direct = [&] {
    const size_t from = monitor().samples().size();
    const int64_t start = tvaudio::nowUs();
    engine.Play(&wave, 0.0f, 100.0f, true);
    const double heard = heardAfter(from, start);
    engine.Reset();
    engine.UnprepareHeader();
    engine.Close();
    tvaudio::pumpFor(60);
    return heard;
  };
  for (auto _ : state)
    benchguard::guard("play_latency/key_to_first_sample_vs_engine", 1.3, "x", [&] {
      benchguard::Figure f = benchguard::ratioOfMedians(kPlays, key, direct);
      if (!f.error.empty()) f.error = "a play was not heard: the run is refused";
      else f.details += "; the first play after start-up " + benchguard::number(first) + " ms";
      return f;
    }, &state);
}

BENCHMARK(KeyVsEngine)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A world of its own: settings, data path and temporary files under a
  // fresh folder, never the user's.
  char base[] = "/tmp/talvane-play-bench-XXXXXX";
  if (mkdtemp(base) == nullptr) return 1;
  tvtest::enterSandbox(base);
  tvtest::setTestProcessVariables();
  std::string why;
  tvaudio::PrivateNullSink sink;
  if (!sink.start(&why)) {
    std::fprintf(stderr, "bench_play_latency: %s\n", why.c_str());
    return 1;
  }
  QApplication app(argc, argv);
  plat::ui::RecordingSink boxes;  // nobody answers a box here
  plat::ui::ScopedSink scoped(boxes);
  if (!playtest::installHamlet(base)) {
    std::fprintf(stderr, "bench_play_latency: the book does not install\n");
    return 1;
  }
  int rc = 1;
  {
    auto capture = std::make_unique<tvaudio::MonitorCapture>();
    auto installed = std::make_unique<playtest::InstalledBook>();
    if (!capture->start() || !installed->Open("HAMLET")) {
      std::fprintf(stderr, "bench_play_latency: no monitor, or the installed book does not open\n");
      return 1;
    }
    tvaudio::pumpFor(300);
    g_monitor = capture.get();
    g_book = installed.get();
    rc = benchguard::runBenchmarks(argc, argv);
    g_book = nullptr;
    g_monitor = nullptr;
    capture->stop();
  }
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  return rc;
}
