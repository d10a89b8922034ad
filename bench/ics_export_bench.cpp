// Exporting the heavy student's plan to a .ics file, under 100 ms: the
// export set over the export page's range (today-30 .. today+180) and the
// writer, with a named zone whose changes go into the VTIMEZONE.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/heavy/heavy_plan.h"
#include "core/store.h"
#include "core/timeid.h"
#include "plan/calexchange/ics.h"

namespace {

struct Fixture {
  Store store;
  IcsExportOptions options;

  Fixture() {
    const int today = day_today();
    heavy_plan_build(store, HeavyPlan{}, today);
    options.from_day = today - 30;
    options.to_day = today + 180;
    options.calendar_name = "Vardel Dedur";
    options.tzid = "Europe/Berlin";
    options.utc_offset = 60;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ExportPlan(benchmark::State& state) {
  Fixture& f = fixture();
  size_t items = 0, bytes = 0;
  for (auto _ : state) {
    const std::vector<IcsEvent> set = ics_export_set(f.store, f.options);
    const std::string text = ics_write(set, f.options);
    items = set.size();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["items"] = double(items);
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ExportPlan)->Unit(benchmark::kMillisecond);

}  // namespace
