// The Focus screen's Analytics tab over "A year" for a heavy student (60
// courses, 5,000 focus sessions with tags, modes, scores and guard counts,
// 3,000 study blocks, 1,000 tasks): a frame drawn from its kept figures under
// 2 ms; an empty frame beside it for the UI library's own share, and a frame
// that makes the figures again (the Store changed) for comparison.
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

// The context and the drawn frames both get this size, so no change of layout is timed.
constexpr ImVec2 kSize(1280, 820);
constexpr int kCourses = 60;

// Steps a linear congruential generator that wraps at 32 bits. The low 8 bits are dropped because
// they repeat with short periods and the callers take small remainders. From the seed 5 the first
// result is 3993073, whose remainder by 40 is 33, so the first block starts at 480 + 15 * 33 =
// 975, or 16:15.
uint32_t next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Holds the app and the UI context that the three benchmarks share. It can't be copied, since its
// destructor destroys the current context and a copy would do so a second time.
struct Fixture {
  App app;
  std::string a_session;

  Fixture() {
    bench_ui_context_create(kSize);
    app.read_only = true;
    app.today = day_today();
    app.settings.daily_goal = 60;
    auto screen = std::make_unique<FocusScreen>("focus", "Focus", true);
    screen->ui.tab = 3;
    // The records below lie up to 399 days back, so some are older than this period.
    screen->ui.statistics.period = 365;
    app.screens.push_back(std::move(screen));
    app.screen_tags.push_back(screen_tag<FocusScreen>());
    uint32_t r = 5;
    auto course = [&] { return "s" + std::to_string(next(r) % kCourses); };
    for (int i = 0; i < kCourses; ++i) {
      json subject = {{"id", "s" + std::to_string(i)}, {"name", "Course " + std::to_string(i)}};
      store_put(app.store, "subjects", subject);
    }
    // "done" stands twice, so about half the blocks are done and a quarter each planned and
    // skipped.
    const char* const kStatus[] = {"planned", "done", "done", "skipped"};
    for (int i = 0; i < 3000; ++i) {
      const int start = 480 + 15 * static_cast<int>(next(r) % 40);
      json block = {{"day", app.today - static_cast<int>(next(r) % 400)},
                    {"start", start},
                    {"end", start + 60},
                    {"status", kStatus[next(r) % 4]},
                    {"subject_id", course()}};
      store_put(app.store, "blocks", block);
    }
    for (int i = 0; i < 1000; ++i) {
      // Only a done task draws a day below, so changing this share shifts the numbers that later
      // records get.
      const bool done = next(r) % 2 == 0;
      json task = {{"id", "t" + std::to_string(i)},
                   {"title", "Task " + std::to_string(i)},
                   {"subject_id", course()},
                   {"done", done},
                   {"done_day", done ? app.today - static_cast<int>(next(r) % 400) : -1},
                   {"minutes", 30 + 15 * static_cast<int>(next(r) % 8)}};
      store_put(app.store, "tasks", task);
    }
    const char* const kTags[] = {"exam", "reading", "lab", "essay", "practice", "notes", "review", "group",
                                 "slides", "problems", "revision", "project"};
    const char* const kModes[] = {"pomodoro", "deep", "manual", "planned", "stopwatch"};
    for (int i = 0; i < 5000; ++i) {
      const int day = app.today - static_cast<int>(next(r) % 400);
      // From 480 to 1199, so a session starts between 8:00 and 19:59 and its "at" agrees with its
      // "day".
      const int minute = 8 * 60 + static_cast<int>(next(r) % (12 * 60));
      json session = {{"subject_id", course()},
                      {"task_id", "t" + std::to_string(next(r) % 1000)},
                      {"minutes", 10 + static_cast<int>(next(r) % 80)},
                      {"day", day},
                      {"at", sched_local_midnight_ms(day) + int64_t{minute} * 60000},
                      {"mode", kModes[next(r) % 5]},
                      {"tags", {kTags[next(r) % 12], kTags[next(r) % 12]}},
                      {"completed", next(r) % 3 != 0},
                      {"score", static_cast<int>(next(r) % 6)},
                      {"blocked", static_cast<int>(next(r) % 3)},
                      {"permits", static_cast<int>(next(r) % 2)}};
      // Each pass overwrites the id, so the last session stored is the one touched later.
      a_session = json_get_string(store_put(app.store, "sessions", session), "id");
    }
    // Untimed frames, so that the first layout and the first making of the figures are over before
    // a benchmark measures.
    for (int i = 0; i < 3; ++i) frame();
  }
  ~Fixture() { ImGui::DestroyContext(); }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  void frame() {
    bench_ui_frame(kSize, [&] { focus_analytics_tab_draw(app); });
  }
};

// Built on the first call and kept until exit. Each benchmark calls this before its loop, which
// keeps the setup out of the timing.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_EmptyFrame(benchmark::State& state) {
  // Called only for its UI context, without which no frame can be drawn.
  fixture();
  for (auto _ : state) bench_ui_frame(kSize, [] {});
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

// Nothing changed: the tab draws from its kept figures.
void BM_AnalyticsTabFrame(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) f.frame();
  state.counters["computed"] = focus_screen(f.app).ui.statistics.computed;
}
BENCHMARK(BM_AnalyticsTabFrame)->Unit(benchmark::kMillisecond);

// A session changed before each frame: the figures are made again.
void BM_AnalyticsTabFrameAfterSessionChange(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    // The touch is inside the timed loop, so its own cost is part of the result.
    store_touch(f.app.store, "sessions", f.a_session);
    f.frame();
  }
}
BENCHMARK(BM_AnalyticsTabFrameAfterSessionChange)->Unit(benchmark::kMillisecond);

}  // namespace
