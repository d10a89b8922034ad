// Expanding a daily rule over 10 years should stay under 5 ms. Beside it: a
// weekly rule with BYDAY begun 30 years before a month's range (the skip-ahead
// case the calendar meets every frame it rebuilds), and the longest walk a
// rule can ask for (COUNT from a start long before the range).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/timeid.h"
#include "plan/events.h"

namespace {

const int kStart = day_from_civil(2026, 1, 1);
const std::vector<int> kExdates = {kStart + 3, kStart + 400, kStart + 2000};

void BM_DailyTenYears(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<int> days = event_expand_days("RRULE:FREQ=DAILY", kStart, kStart, kStart + 3652, kExdates);
    benchmark::DoNotOptimize(days.data());
  }
}
BENCHMARK(BM_DailyTenYears)->Unit(benchmark::kMicrosecond);

void BM_WeeklyOldStartMonthRange(benchmark::State& state) {
  const int old = day_from_civil(1996, 9, 2);
  for (auto _ : state) {
    std::vector<int> days = event_expand_days("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,FR", old, kStart, kStart + 41, kExdates);
    benchmark::DoNotOptimize(days.data());
  }
}
BENCHMARK(BM_WeeklyOldStartMonthRange)->Unit(benchmark::kMicrosecond);

void BM_LongestWalk(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<int> days = event_expand_days("FREQ=DAILY;COUNT=2000000000", kStart - 500000, kStart, kStart + 41, {});
    benchmark::DoNotOptimize(days.data());
  }
}
BENCHMARK(BM_LongestWalk)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
