// The Planner's Timetable tab over 600 classes of 60 courses (a busy time
// among them every tenth): a frame of the week grid and of the narrow list
// under 4 ms, and the first frame after a Store change.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "bench/timetable_classes.h"
#include "core/timeid.h"
#include "plan/screens/planner_timetable.h"
#include "ui/layout.h"

namespace {

struct Fixture {
  App app;
  PlannerScreenState st;
  std::string a_class;

  Fixture() {
    bench_ui_context_create(ImVec2(1280, 820), 16);
    app.read_only = true;
    app.today = day_today();
    a_class = bench_put_timetable(app);
  }
  ~Fixture() { ImGui::DestroyContext(); }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  void frame() {
    bench_ui_frame(ImVec2(1280, 820), [&] { planner_timetable_tab(st, app); });
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void run(benchmark::State& state, bool narrow, bool change) {
  Fixture& f = fixture();
  ui_set_narrow(narrow);
  for (int i = 0; i < 3; ++i) f.frame();
  for (auto _ : state) {
    if (change) store_touch(f.app.store, "classes", f.a_class);
    f.frame();
  }
  ui_set_narrow(false);
  state.counters["classes"] = kBenchClasses;
}

void BM_Grid(benchmark::State& s) { run(s, false, false); }
void BM_NarrowList(benchmark::State& s) { run(s, true, false); }
// A class touched before each frame: the tab's cache built again.
void BM_GridAfterChange(benchmark::State& s) { run(s, false, true); }
BENCHMARK(BM_Grid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NarrowList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridAfterChange)->Unit(benchmark::kMillisecond);

}  // namespace
