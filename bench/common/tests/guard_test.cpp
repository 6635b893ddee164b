// The guard of a benchmark figure: a figure over its limit is measured once
// more and only the second figure counts; an error never passes; several
// figures of the same runs are measured again together. The counts of
// measurements show that a noisy first figure is not taken as broken and
// that a figure within its limit is not measured twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/common/guard.h"

namespace {

using benchguard::Figure;

struct Case {
  const char* what;
  std::vector<double> figures;  // the values the measure gives, in turn
  bool held;
  int measured;                 // how many times the figure is measured
  const char* verdict;          // in the printed line
};

TEST(BenchGuard, OverTheLimitIsMeasuredOnceMoreAndTheSecondFigureCounts) {
  const Case cases[] = {
      {"within", {0.9, 5.0}, true, 1, " ok"},
      {"at the limit", {1.0, 5.0}, true, 1, " ok"},
      {"noisy first", {1.4, 0.95}, true, 2, " ok (measured twice, the first time 1.400)"},
      {"over twice", {1.3, 1.2}, false, 2, " BROKEN (measured twice, the first time 1.300)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int calls = 0;
    testing::internal::CaptureStdout();
    const bool held = benchguard::guard("test/figure", 1.0, "x", [&] {
      return Figure{c.figures[static_cast<size_t>(calls++)], "details", ""};
    });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(held, c.held);
    EXPECT_EQ(calls, c.measured);
    EXPECT_EQ(out.rfind("guard: test/figure ", 0), 0u) << out;
    EXPECT_NE(out.find(std::string(" limit 1.000") + c.verdict + "  (details)"), std::string::npos) << out;
  }
  EXPECT_TRUE(benchguard::failed());
}

TEST(BenchGuard, AFigureThatCannotBeMadeFailsWithoutASecondTry) {
  int calls = 0;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(benchguard::guard("test/error", 1.0, "ms", [&] {
    ++calls;
    return Figure{0, "", "a run failed"};
  }));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(calls, 1);
  EXPECT_NE(out.find("guard: test/error - ms limit 1.000 ERROR  (a run failed)"), std::string::npos) << out;
  EXPECT_TRUE(benchguard::failed());
}

TEST(BenchGuard, FiguresOfTheSameRunsAreMeasuredAgainTogether) {
  // The memory is over its limit the first time: both figures come from
  // the second runs.
  int calls = 0;
  testing::internal::CaptureStdout();
  const bool held = benchguard::guardAll({{"test/time", 0.5, "x"}, {"test/memory", 90, "MiB"}}, [&] {
    ++calls;
    return calls == 1 ? std::vector<Figure>{{0.4, "", ""}, {95, "", ""}} : std::vector<Figure>{{0.45, "", ""}, {80, "", ""}};
  });
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(held);
  EXPECT_EQ(calls, 2);
  EXPECT_NE(out.find("guard: test/time 0.450 x limit 0.500 ok (measured twice, the first time 0.400)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("guard: test/memory 80.0 MiB limit 90.0 ok (measured twice, the first time 95.0)"),
            std::string::npos)
      << out;
}

TEST(BenchGuard, AlternatedRunsSwapWhichSideGoesFirstAndStopAtAFailure) {
  std::string order;
  const benchguard::Alternated a = benchguard::alternate(
      4, [&] { return order += 'o', 2.0; }, [&] { return order += 'b', 1.0; });
  EXPECT_EQ(order, "obboobbo");
  EXPECT_TRUE(a.ok);
  EXPECT_DOUBLE_EQ(a.ratio(), 2.0);

  int runs = 0;
  const Figure f = benchguard::ratioOfMedians(
      10, [&] { return ++runs == 3 ? -1.0 : 1.0; }, [] { return 1.0; });
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(f.error.empty());
}

TEST(BenchGuard, TheRatioIsOfTheMediansSoOneBurstDoesNotMoveIt) {
  std::vector<double> ours = {10, 10, 500, 10, 10}, base = {5, 5, 5, 400, 5};
  size_t i = 0, j = 0;
  const Figure f = benchguard::ratioOfMedians(5, [&] { return ours[i++]; }, [&] { return base[j++]; });
  EXPECT_TRUE(f.error.empty());
  EXPECT_DOUBLE_EQ(f.value, 2.0);
}

}  // namespace
