// The Stats screen on the heavy student (20,000 cards with 200,000 answers,
// and the plan's 2,000 focus sessions): a frame with nothing changed under
// 4 ms, and the frame after a Store change (the 1,461-day streak walk, the
// week's sessions and one slice of the 30-day retention) under 16 ms. The
// retention taken whole is measured beside it: it is why it runs in slices.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "bench/heavy/heavy_collection.h"
#include "bench/heavy/heavy_plan.h"
#include "cards/sched/statistics.h"
#include "plan/screens/stats_screen.h"

namespace {

struct Fixture {
  App app;
  StudyStatsCache cache;
  std::string a_session;

  Fixture() {
    bench_ui_context_create(ImVec2(1280, 820));
    app.read_only = true;
    app.today = heavy_clock().today;
    heavy_build(app.store, heavy_student(heavy_cards_wanted(20000)));
    heavy_plan_build(app.store, HeavyPlan{}, app.today);
    a_session = json_get_string(*store_list(app.store, "sessions").front(), "id");
  }
  ~Fixture() { ImGui::DestroyContext(); }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  void frame() {
    bench_ui_frame(ImVec2(1280, 820), [&] { studystats_draw(cache, app); });
  }
  // Frames until the retention is in; how many it took.
  int settle() {
    int frames = 1;
    frame();
    for (; cache.retention_work; ++frames) frame();
    return frames;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_FrameUnchanged(benchmark::State& state) {
  Fixture& f = fixture();
  f.settle();
  for (auto _ : state) f.frame();
  state.counters["rows"] = static_cast<double>(f.cache.rows.size());
  state.counters["retention_pct"] = f.cache.retention_pct;
}

// A session touched before each frame: the cache refreshed and the retention
// started afresh with one slice.
void BM_FrameAfterChange(benchmark::State& state) {
  Fixture& f = fixture();
  f.settle();
  for (auto _ : state) {
    store_touch(f.app.store, "sessions", f.a_session);
    f.frame();
  }
}

// The frames from a change until the retention is in.
void BM_FramesUntilRetention(benchmark::State& state) {
  Fixture& f = fixture();
  f.settle();
  int frames = 0;
  for (auto _ : state) {
    store_touch(f.app.store, "sessions", f.a_session);
    frames = f.settle();
  }
  state.counters["frames"] = frames;
}

void BM_RetentionWhole(benchmark::State& state) {
  Fixture& f = fixture();
  StatsQuery query;
  query.days = 30;
  for (auto _ : state) benchmark::DoNotOptimize(sched_statistics(f.app.store, query, sched_clock_now()));
}

BENCHMARK(BM_FrameUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameAfterChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramesUntilRetention)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RetentionWhole)->Unit(benchmark::kMillisecond);

}  // namespace
