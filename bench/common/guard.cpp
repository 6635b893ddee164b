/*
 * Measures benchmark figures, checks each against its limit times the scale, prints one guard line
 * per figure and counts the verdicts in file-level counters that failed() and runBenchmarks turn
 * into the exit code. checkAll does the work for both guard and guardAll: it measures once, and
 * once more for all figures when any is over. The timing helpers (timed, alternate, quantile)
 * build figures from runs, where a negative time marks a failed run. Guards run inside
 * RunSpecifiedBenchmarks, so the summary and exit code in runBenchmarks come after every benchmark
 * has finished.
 */
#include "bench/common/guard.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace benchguard {
namespace {

// Counts for the whole process; checkAll adds to them and the Reporter adds benchmark errors to
// g_errors.
int g_held = 0;
int g_broken = 0;
int g_errors = 0;  // figures that could not be made, benchmarks stopped with an error

class Reporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal: a log keeps plain lines.
  Reporter() : ConsoleReporter(::isatty(1) ? OO_Defaults : OO_Tabular) {}
  // Counts each run that stopped with an error, so failed() also fails the program for benchmarks
  // without a guard.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.error_occurred) {
        ++g_errors;
        std::printf("error: %s: %s\n", r.benchmark_name().c_str(), r.error_message.c_str());
      }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

std::string number(double v) {
  char b[64];
  const double a = std::fabs(v);
  // Zero takes "%.3f"; for example 0.004 prints "0.00400", 1.4 prints "1.400" and 95 prints
  // "95.0".
  std::snprintf(b, sizeof b, a != 0 && a < 0.01 ? "%.5f" : a < 10 ? "%.3f" : "%.1f", v);
  return b;
}

double limitScale() {
  // Read once, at the first call; every later limit uses the same factor.
  static const double scale = [] {
    const char* s = std::getenv("TALVANE_BENCH_LIMIT_SCALE");
    if (s == nullptr || *s == '\0') return 1.0;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s, &end);
    // Rejects trailing text ("0.5x"), zero, negatives and infinity; !(v > 0) also rejects NaN.
    if (errno != 0 || end == s || *end != '\0' || !(v > 0) || !std::isfinite(v)) {
      std::fprintf(stderr, "TALVANE_BENCH_LIMIT_SCALE=%s is not a positive number\n", s);
      std::exit(2);
    }
    return v;
  }();
  return scale;
}

static bool checkAll(const std::vector<Limit>& limits, const std::function<std::vector<Figure>()>& measure,
                     benchmark::State* state) {
  // A figure with an error never counts as over, so it never causes a second measurement.
  const auto over = [&](const std::vector<Figure>& figures) {
    for (size_t i = 0; i < limits.size(); ++i)
      if (figures[i].error.empty() && figures[i].value > limits[i].limit * limitScale()) return true;
    return false;
  };
  const auto made = [&] {
    std::vector<Figure> figures = measure();
    // A measure that returns too few figures is padded with error figures, and extra ones are
    // dropped, so indexing by limit stays in range.
    figures.resize(limits.size(), Figure{0, "", "not measured"});
    return figures;
  };
  std::vector<Figure> figures = made();
  std::vector<Figure> first;
  if (over(figures)) {
    // Over a limit: measured once more, and the second figures count.
    first = std::move(figures);
    figures = made();
  }
  bool all = true;
  for (size_t i = 0; i < limits.size(); ++i) {
    const Limit& l = limits[i];
    const Figure& f = figures[i];
    const double bound = l.limit * limitScale();
    const bool error = !f.error.empty();
    const bool held = !error && f.value <= bound;
    std::string verdict = error ? "ERROR" : held ? "ok" : "BROKEN";
    // `first` is filled only when there was a second measurement.
    if (!first.empty() && first[i].error.empty())
      verdict += " (measured twice, the first time " + number(first[i].value) + ")";
    std::string line = "guard: " + l.name + " " + (error ? std::string("-") : number(f.value)) + " " + l.unit +
                       " limit " + number(bound) + " " + verdict;
    if (error) line += "  (" + f.error + ")";
    else if (!f.details.empty()) line += "  (" + f.details + ")";
    std::printf("%s\n", line.c_str());
    if (error) ++g_errors;
    else if (held) ++g_held;
    else ++g_broken;
    all = all && held;
    // Counters are written only for a single figure, as guard passes them; guardAll passes no
    // state.
    if (state != nullptr && limits.size() == 1) {
      state->counters["value"] = f.value;
      state->counters["limit"] = bound;
      state->counters["held"] = held ? 1 : 0;
    }
  }
  std::fflush(stdout);
  return all;
}

bool guardAll(const std::vector<Limit>& limits, const std::function<std::vector<Figure>()>& measure) {
  return checkAll(limits, measure, nullptr);
}

bool guard(const std::string& name, double limit, const std::string& unit, const std::function<Figure()>& measure,
           benchmark::State* state) {
  return checkAll({{name, limit, unit}}, [&] { return std::vector<Figure>{measure()}; }, state);
}

double msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

double timeMs(const std::function<void()>& work) {
  const auto t = std::chrono::steady_clock::now();
  work();
  return msSince(t);
}

Run timed(std::function<bool()> work) {
  return [work = std::move(work)] {
    const auto t = std::chrono::steady_clock::now();
    const bool ok = work();
    const double ms = msSince(t);
    return ok ? ms : -1.0;
  };
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // Nearest rank after rounding: with 200 values and q = 0.95, the index is 0.95 × 199 + 0.5 =
  // 189.55, which truncates to 189.
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
}

double median(std::vector<double> v) { return quantile(std::move(v), 0.5); }

double Alternated::ratio() const {
  const double b = median(base);
  // A baseline median of zero or below gives 0 instead of dividing.
  return b > 0 ? median(ours) / b : 0;
}

Alternated alternate(int rounds, const Run& ours, const Run& base) {
  Alternated a;
  // Even rounds run ours first and odd rounds run the baseline first: four rounds give "obboobbo".
  // The loop stops after the first round with a failure.
  for (int i = 0; i < rounds && a.ok; ++i) {
    double o, b;
    if (i % 2 == 0) {
      o = ours();
      b = base();
    } else {
      b = base();
      o = ours();
    }
    a.ok = o >= 0 && b >= 0;
    // The values of the failing round are still kept.
    a.ours.push_back(o);
    a.base.push_back(b);
  }
  return a;
}

Figure ratioOfMedians(int rounds, const Run& ours, const Run& base) {
  const Alternated a = alternate(rounds, ours, base);
  Figure f;
  // On failure the figure keeps value 0; checkAll reports it as ERROR, whatever its value.
  if (!a.ok) {
    f.error = "a run failed";
    return f;
  }
  f.value = a.ratio();
  f.details = "ours " + number(median(a.ours)) + " ms, baseline " + number(median(a.base)) + " ms, medians of " +
              std::to_string(rounds) + " alternated runs";
  return f;
}

bool failed() { return g_broken > 0 || g_errors > 0; }

int runBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (limitScale() != 1) std::printf("guard: every limit times %s (TALVANE_BENCH_LIMIT_SCALE)\n", number(limitScale()).c_str());
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("guards: %d held, %d broken, %d errors\n", g_held, g_broken, g_errors);
  // Returns 1 after any broken guard, failed figure or errored benchmark.
  return failed() ? 1 : 0;
}

}  // namespace benchguard
