#pragma once
// Guarded figures: a benchmark program measures a figure (a ratio against a
// baseline of the same run, or an absolute time or size), checks it against
// its limit and prints one line for it:
//
//   guard: <name> <value> <unit> limit <limit> <verdict>  (<details>)
//
// A figure over its limit is measured once more and only the second figure
// counts, so one burst of other work on a shared machine does not break it;
// the line then names the first figure too. TALVANE_BENCH_LIMIT_SCALE
// (default 1) multiplies every limit, so a small scale shows that every
// guard can fail. A program whose guard broke, or whose figure could not be
// made, exits with 1 (runBenchmarks below).

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace benchguard {

// The factor of every limit: TALVANE_BENCH_LIMIT_SCALE, 1 when unset. A
// value that is not a positive number stops the program (exit 2): a
// misspelt scale must not pass every guard unnoticed.
double limitScale();

// One measurement of a figure: its value, what it was made of (printed in
// brackets), or `error` when it could not be made (a failed run).
struct Figure {
  double value = 0;
  std::string details;
  std::string error;
};

// Measures the figure with `measure`, once more when it is over
// limit x scale, prints its line and notes a broken limit or an error for
// the program's exit code. With a state, the figure, its limit and the
// verdict also go to the table's counters ("value", "limit", "held").
// Returns whether the limit held.
bool guard(const std::string& name, double limit, const std::string& unit, const std::function<Figure()>& measure,
           benchmark::State* state = nullptr);

// Several figures made from the same runs (a time and the peak memory of
// the same installations): measured once, and all once more when any is
// over its limit; `measure` returns one Figure per limit, in order.
struct Limit {
  std::string name;
  double limit;
  std::string unit;
};
bool guardAll(const std::vector<Limit>& limits, const std::function<std::vector<Figure>()>& measure);

// Milliseconds since `t`.
double msSince(std::chrono::steady_clock::time_point t);

// A figure as the guard lines show it (four significant places or so).
std::string number(double v);

// Milliseconds that `work` takes, once.
double timeMs(const std::function<void()>& work);

// One run of one side of a pair: its time in milliseconds, or a negative
// value when the run failed.
using Run = std::function<double()>;

// A Run that times `work` (returning whether it succeeded).
Run timed(std::function<bool()> work);

double median(std::vector<double> v);
double quantile(std::vector<double> v, double q);

// The times of ours and of its baseline, alternated in one process.
struct Alternated {
  std::vector<double> ours, base;
  bool ok = true;
  double ratio() const;  // the median of ours over the median of the baseline
};

// Runs ours and the baseline in turn `rounds` times, the one that goes
// first swapping each round, so that a warm cache or a burst of other work
// falls on both sides alike.
Alternated alternate(int rounds, const Run& ours, const Run& base);

// The ratio of the medians of `rounds` alternated runs as a Figure, its
// details the two medians.
Figure ratioOfMedians(int rounds, const Run& ours, const Run& base);

// The whole main of a benchmark program: runs the benchmarks the command
// line selects, prints how many guards held, and returns 1 when a limit
// broke, a figure could not be made or a benchmark stopped with an error.
int runBenchmarks(int argc, char** argv);

// Whether anything so far fails the program (for a main that adds checks
// of its own after runBenchmarks).
bool failed();

}  // namespace benchguard
