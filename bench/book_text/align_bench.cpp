// Alignment of a typed text against a reference text, as the word engine
// runs it when the learner checks an Echomark: 40, 60 and 255 words with
// 0, 10 and 30 % mistyped words, in order and shuffled, and adversarial
// texts of several shapes. Each case reports the 95th percentile of one
// run in milliseconds (p95_ms) besides the mean; the adversarial sweep's
// worst case is a guarded figure.

#include "player/book/word_engine.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/common/guard.h"

namespace {

std::string randomWord(std::mt19937& rng) {
  static const char* const kSyllables[] = {"ka", "te", "ro", "lin", "mo", "sa", "ver", "de",
                                           "ul", "pri", "sto", "na", "é", "gar", "bé", "tu"};
  std::string w;
  const int parts = 1 + static_cast<int>(rng() % 3);
  for (int k = 0; k < parts; ++k) w += kSyllables[rng() % 16];
  return w;
}

std::string mistype(std::string w, std::mt19937& rng) {
  switch (rng() % 3) {
    case 0: w[rng() % w.size()] = 'x'; break;  // substitution (may split a UTF-8 é: a separator)
    case 1: w.insert(w.begin() + static_cast<long>(rng() % w.size()), 'q'); break;
    default: if (w.size() > 1) w.erase(w.begin() + static_cast<long>(rng() % w.size())); break;
  }
  return w;
}

void reportP95(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  state.counters["maxrss_MB"] = static_cast<double>(use.ru_maxrss) / 1024.0;
}

void runEngine(benchmark::State& state, COrv_WordEngine& engine) {
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    engine.SetTuning(-1, -1, -1, -1, -1);  // ends the last run
    benchmark::DoNotOptimize(engine.Run());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                     .count());
  }
  reportP95(state, ms);
}

// Arguments: words, percent mistyped, shuffled (0 or 1).
void BM_Align(benchmark::State& state) {
  const int words = static_cast<int>(state.range(0));
  const int typos = static_cast<int>(state.range(1));
  const bool shuffled = state.range(2) != 0;
  std::mt19937 rng(1234 + words * 7 + typos);
  std::vector<std::string> ref(words);
  for (auto& w : ref) w = randomWord(rng);
  std::vector<std::string> typed = ref;
  for (auto& w : typed)
    if (static_cast<int>(rng() % 100) < typos) w = mistype(w, rng);
  if (shuffled) std::shuffle(typed.begin(), typed.end(), rng);
  std::string refText, typedText;
  for (auto& w : ref) refText += w + " ";
  for (auto& w : typed) typedText += w + " ";
  COrv_WordEngine engine;
  engine.SetText(1, refText);
  engine.SetText(COrv_WordEngine::kTyped, typedText);
  runEngine(state, engine);
}
BENCHMARK(BM_Align)
    ->ArgsProduct({{40, 60, 255}, {0, 10, 30}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// 255 long words of repeated letters, none typed exactly: every pair has
// many equal characters and none pairs in the first pass.
void BM_AlignRepeatedLetters(benchmark::State& state) {
  const int len = static_cast<int>(state.range(0));
  std::string ref, typed;
  for (int k = 0; k < 255; ++k) {
    ref += std::string(static_cast<std::size_t>(len), 'a') + static_cast<char>('b' + k % 20) + " ";
    typed += std::string(static_cast<std::size_t>(len - 1), 'a') +
             static_cast<char>('b' + (k + 7) % 20) + "z ";
  }
  COrv_WordEngine engine;
  engine.SetText(1, ref);
  engine.SetText(COrv_WordEngine::kTyped, typed);
  runEngine(state, engine);
}
BENCHMARK(BM_AlignRepeatedLetters)->Arg(33)->Arg(56)->Arg(200)->Unit(benchmark::kMillisecond);

// Realistic texts as the learner types them: 255 words, 10 % mistyped,
// shuffled. The p95 of a few runs, the yardstick of the adversarial cases.
double realisticP95() {
  std::mt19937 rng(99);
  std::vector<std::string> ref(255);
  for (auto& w : ref) w = randomWord(rng);
  std::vector<std::string> typed = ref;
  for (auto& w : typed)
    if (rng() % 100 < 10) w = mistype(w, rng);
  std::shuffle(typed.begin(), typed.end(), rng);
  std::string refText, typedText;
  for (auto& w : ref) refText += w + " ";
  for (auto& w : typed) typedText += w + " ";
  COrv_WordEngine engine;
  engine.SetText(1, refText);
  engine.SetText(COrv_WordEngine::kTyped, typedText);
  std::vector<double> ms;
  for (int k = 0; k < 40; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    engine.SetTuning(-1, -1, -1, -1, -1);
    benchmark::DoNotOptimize(engine.Run());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() * 95 / 100];
}

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// 255 reference words against 255 typed words that share many characters
// with them: the periodic shapes (one letter, "ab" against "a", "ab"
// against "abb", a repeated word against its typo), random two-letter
// words, and random words over alphabets of 2, 3 and 4 letters for
// reference words of 8 to 56 letters (the format's words hold 32 bytes)
// against typed words of the same length and of 56 to 300 letters, each
// with three seeds. Every case is aligned three times; its cost is the
// median thread CPU time of the three (the machine may be shared: wall
// time is shown beside it). The worst case is a guarded figure, limit
// kWorstLimitMs; its line also names the case and compares it with the
// realistic p95 of the same run.
constexpr double kWorstLimitMs = 100.0;

struct Texts {
  std::string name, ref, typed;
};

std::vector<Texts> adversarialTexts() {
  std::vector<Texts> out;
  auto periodic = [](const char* period, std::size_t len) {
    std::string w;
    while (w.size() < len) w += period;
    w.resize(len);
    return w;
  };
  const struct {
    const char* name;
    std::string r, t;
  } shapes[] = {
      {"one letter", std::string(56, 'a'), std::string(55, 'a') + "b"},
      {"ab / a", periodic("ab", 56), std::string(56, 'a')},
      {"ab / abb", periodic("ab", 56), periodic("abb", 56)},
      {"repeated word", periodic("dasist", 56), periodic("dasits", 56)},
  };
  for (const auto& sh : shapes) {
    Texts t{sh.name, {}, {}};
    for (int k = 0; k < 255; ++k) t.ref += sh.r + " ", t.typed += sh.t + " ";
    out.push_back(std::move(t));
  }
  {
    std::mt19937 rng(7);
    Texts t{"random two-letter words", {}, {}};
    for (int k = 0; k < 255; ++k) {
      t.ref += std::string{static_cast<char>('a' + rng() % 4), static_cast<char>('a' + rng() % 4)} + " ";
      t.typed += std::string{static_cast<char>('a' + rng() % 4), static_cast<char>('a' + rng() % 4)} + " ";
    }
    out.push_back(std::move(t));
  }
  const std::pair<int, int> lengths[] = {{56, 56}, {32, 32}, {32, 56}, {32, 120}, {24, 200},
                                         {32, 300}, {16, 300}, {8, 56}};
  for (int letters = 2; letters <= 4; ++letters)
    for (const auto& [refLen, typedLen] : lengths)
      for (unsigned seed = 1; seed <= 3; ++seed) {
        std::mt19937 rng(seed * 1000 + static_cast<unsigned>(letters * 100 + refLen + typedLen));
        auto word = [&](int len) {
          std::string w;
          for (int c = 0; c < len; ++c) w += static_cast<char>('a' + rng() % static_cast<unsigned>(letters));
          return w;
        };
        Texts t{std::to_string(letters) + " letters, " + std::to_string(refLen) + " / " + std::to_string(typedLen) +
                    ", seed " + std::to_string(seed),
                {}, {}};
        for (int k = 0; k < 255; ++k) t.ref += word(refLen) + " ", t.typed += word(typedLen) + " ";
        out.push_back(std::move(t));
      }
  return out;
}

// The worst case of one sweep over the adversarial texts: its median CPU
// time as the figure, the case, its wall time and the realistic p95 in the
// details.
benchguard::Figure worstCase(const std::vector<Texts>& cases) {
  const double yardstick = realisticP95();
  double worstCpu = 0, worstWall = 0;
  std::string worstName;
  for (const Texts& c : cases) {
    COrv_WordEngine engine;
    engine.SetText(1, c.ref);
    engine.SetText(COrv_WordEngine::kTyped, c.typed);
    std::vector<double> cpu, wall;
    for (int k = 0; k < 3; ++k) {
      const auto t0 = std::chrono::steady_clock::now();
      const double c0 = threadCpuMs();
      engine.SetTuning(-1, -1, -1, -1, -1);
      benchmark::DoNotOptimize(engine.Run());
      cpu.push_back(threadCpuMs() - c0);
      wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    if (cpu[1] > worstCpu) worstCpu = cpu[1], worstName = c.name;
    worstWall = std::max(worstWall, wall[1]);
  }
  benchguard::Figure f;
  f.value = worstCpu;
  f.details = "CPU, worst case " + worstName + ", " + benchguard::number(worstWall) + " ms wall; " +
              benchguard::number(yardstick > 0 ? worstCpu / yardstick : 0) + "x the realistic p95 of " +
              benchguard::number(yardstick) + " ms";
  return f;
}

void BM_AlignWorstCase(benchmark::State& state) {
  const std::vector<Texts> cases = adversarialTexts();
  for (auto _ : state)
    benchguard::guard("book_text/adversarial_worst", kWorstLimitMs, "ms", [&] { return worstCase(cases); }, &state);
}
BENCHMARK(BM_AlignWorstCase)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
