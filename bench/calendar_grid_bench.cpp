// The Calendar's Week view with 500 events and study blocks: one frame of the
// time grid under 4 ms. Beside it, a frame after a Store change (the items
// and the layout worked out again) and a frame while a chip is dragged to a
// new time every frame (its conflicts asked again).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "core/timeid.h"
#include "plan/agenda.h"
#include "plan/blocks.h"
#include "plan/events.h"
#include "plan/screens/calendar_screen.h"
#include "ui/charts.h"

namespace {

constexpr int kItems = 500;

struct Fixture {
  App app;
  CalendarScreenState st;
  int first = 0;
  std::string a_block;

  // Half events, half blocks, spread over the week's days from 07:00 to
  // 22:00, many of them overlapping; every tenth event is all day.
  Fixture() {
    bench_ui_context_create(ImVec2(1280, 820));
    app.read_only = true;
    app.today = day_today();
    first = ui_week_start(app.today);
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<int>((seed >> 8) % n);
    };
    for (int i = 0; i < kItems; ++i) {
      const int day = first + i % 7;
      const int start = 420 + next(56) * 15;
      const int end = start + 30 + next(7) * 15;
      if (i % 2 == 0) {
        CalendarEvent ev;
        ev.title = "Event " + std::to_string(i);
        ev.location = i % 4 == 0 ? "Room " + std::to_string(i) : "";
        ev.day = day;
        ev.start = i % 20 == 0 ? -1 : start;
        ev.end = i % 20 == 0 ? -1 : end;
        ev.busy = ev.start >= 0;
        event_save(app.store, ev);
      } else {
        const json& b = plan_block_create(app.store, day, start, end, "", "", true, "study", {});
        if (a_block.empty()) a_block = json_get_string(b, "id");
      }
    }
    frame();
    frame();
  }
  ~Fixture() { ImGui::DestroyContext(); }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  void frame() {
    // The items as the screen's cache keeps them (rebuilt per Store generation).
    if (st.cache_generation != app.store.generation || st.cache_last < 0) {
      st.agenda_cache = cal_agenda(app.store, first, first + 6, app.today, calendar_now_minute());
      st.cache_generation = app.store.generation;
      st.cache_first = first;
      st.cache_last = first + 6;
      st.cache_minute = calendar_now_minute();
    }
    bench_ui_frame(ImVec2(1280, 820), [&] { calendar_time_grid(st, app, first, 7); });
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void count(benchmark::State& state, const Fixture& f) {
  state.counters["items"] = static_cast<double>(f.st.agenda_cache.size());
}

// Nothing changed since the last frame.
void BM_WeekFrame(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) f.frame();
  count(state, f);
}
BENCHMARK(BM_WeekFrame)->Unit(benchmark::kMillisecond);

// One block touched before each frame: the items and the layout again.
void BM_WeekFrameAfterStoreChange(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    store_touch(f.app.store, "blocks", f.a_block);
    f.frame();
  }
  count(state, f);
}
BENCHMARK(BM_WeekFrameAfterStoreChange)->Unit(benchmark::kMillisecond);

// A block dragged to a new time every frame: the preview's conflicts again.
void BM_WeekFrameDragging(benchmark::State& state) {
  Fixture& f = fixture();
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(4, 4);  // held, away from the chips, as in a drag
  io.AddMouseButtonEvent(0, true);
  f.frame();
  f.st.drag_id = f.a_block;
  f.st.dragging = true;
  f.st.drag_day = f.first + 2;
  int step = 0;
  for (auto _ : state) {
    f.st.drag_start = 480 + (step++ % 40) * 15;
    f.st.drag_end = f.st.drag_start + 60;
    f.frame();
  }
  io.AddMouseButtonEvent(0, false);
  f.frame();
  count(state, f);
}
BENCHMARK(BM_WeekFrameDragging)->Unit(benchmark::kMillisecond);

}  // namespace
