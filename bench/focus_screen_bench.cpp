// The Focus timer page with 5,000 sessions over two years (10 of them today),
// 40 courses and 300 tasks: a frame with nothing changed under 2 ms, and the
// frame after a session changes (today's rows and the day totals made again)
// under 16 ms; an empty frame beside them for the UI library's own share, and
// the page's session pieces (today's list, the manual log, the dialog) alone.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "cards/sched/records.h"
#include "core/timeid.h"
#include "focus/screens/focus_screen.h"

namespace {

constexpr ImVec2 kSize(1280, 820);

struct Fixture {
  App app;
  std::string a_session;

  Fixture() {
    bench_ui_context_create(kSize);
    app.read_only = true;
    app.today = day_today();
    app.screens.push_back(std::make_unique<FocusScreen>("focus", "Focus", true));
    app.screen_tags.push_back(screen_tag<FocusScreen>());
    for (int i = 0; i < 40; ++i) {
      json subject = {{"id", "s" + std::to_string(i)}, {"name", "Course " + std::to_string(i)}};
      store_put(app.store, "subjects", subject);
    }
    for (int i = 0; i < 300; ++i) {
      json task = {{"id", "t" + std::to_string(i)}, {"title", "Task " + std::to_string(i)},
                   {"subject_id", "s" + std::to_string(i % 40)}, {"done", i % 3 == 0}};
      store_put(app.store, "tasks", task);
    }
    for (int i = 0; i < 5000; ++i) {
      const int day = i < 10 ? app.today : app.today - 1 - (i * 7919) % 730;
      const int minute = 8 * 60 + (i * 37) % (12 * 60);
      json session = {{"subject_id", "s" + std::to_string(i % 40)},
                      {"task_id", "t" + std::to_string(i % 300)},
                      {"minutes", 15 + i % 50},
                      {"day", day},
                      {"at", sched_local_midnight_ms(day) + int64_t{minute} * 60000},
                      {"planned", 25},
                      {"mode", "pomodoro"},
                      {"completed", i % 4 != 0},
                      {"score", i % 6}};
      a_session = json_get_string(store_put(app.store, "sessions", session), "id");
    }
    for (int i = 0; i < 3; ++i) frame();
  }
  ~Fixture() { ImGui::DestroyContext(); }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  // What the shell does for the page each frame: the tick, then the draw.
  void frame() {
    bench_ui_frame(kSize, [&] {
      focus_tick(app);
      focus_screen_draw(app);
    });
  }
  void pieces() {
    bench_ui_frame(kSize, [&] {
      focus_reflection_dialog(app);
      focus_today_list(app);
      focus_manual_log(app);
    });
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_EmptyFrame(benchmark::State& state) {
  fixture();
  for (auto _ : state) bench_ui_frame(kSize, [] {});
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

void BM_FocusFrame(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) f.frame();
}
BENCHMARK(BM_FocusFrame)->Unit(benchmark::kMillisecond);

// Today's list, the manual log and the (closed) reflection dialog alone.
void BM_SessionPieces(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) f.pieces();
}
BENCHMARK(BM_SessionPieces)->Unit(benchmark::kMillisecond);

// The same after a session changed: the rows and day totals made again.
void BM_SessionPiecesAfterSessionChange(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    store_touch(f.app.store, "sessions", f.a_session);
    f.pieces();
  }
}
BENCHMARK(BM_SessionPiecesAfterSessionChange)->Unit(benchmark::kMillisecond);

// A session changed before each frame.
void BM_FocusFrameAfterSessionChange(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    store_touch(f.app.store, "sessions", f.a_session);
    f.frame();
  }
}
BENCHMARK(BM_FocusFrameAfterSessionChange)->Unit(benchmark::kMillisecond);

}  // namespace
