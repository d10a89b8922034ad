// focus_analytics_compute over a heavy student's 90 days (60 courses, 1,000
// tasks of which a third are subtasks, 3,000 study blocks, 2,000 focus
// sessions with tags, modes and scores): under 3 ms. The Planner's plan tab
// keeps it until the Store, day, minute or period change.
#include <benchmark/benchmark.h>

#include <string>

#include "core/timeid.h"
#include "focus/analytics.h"
#include "plan/calexchange/tz.h"

namespace {

constexpr int kCourses = 60;
constexpr int kTasks = 1000;
constexpr int kBlocks = 3000;
constexpr int kSessions = 2000;
const int kToday = day_from_civil(2026, 2, 2);

uint32_t next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

void fill(Store& s) {
  uint32_t r = 11;
  auto course = [&] { return "course" + std::to_string(next(r) % kCourses); };
  for (int c = 0; c < kCourses; ++c) {
    json subject = {{"id", "course" + std::to_string(c)}, {"name", "Course " + std::to_string(c)}};
    store_put(s, "subjects", subject);
  }
  const char* const kStatus[] = {"planned", "done", "done", "skipped"};
  for (int b = 0; b < kBlocks; ++b) {
    const int start = 480 + 15 * static_cast<int>(next(r) % 40);
    json block = {{"day", kToday - 150 + static_cast<int>(next(r) % 180)},
                  {"start", start},
                  {"end", start + 60},
                  {"status", kStatus[next(r) % 4]},
                  {"subject_id", course()}};
    store_put(s, "blocks", block);
  }
  for (int t = 0; t < kTasks; ++t) {
    const bool done = next(r) % 2 == 0;
    json task = {{"id", "task" + std::to_string(t)},
                 {"subject_id", course()},
                 {"done", done},
                 {"done_day", done ? kToday - static_cast<int>(next(r) % 200) : -1},
                 {"minutes", 30 + 15 * static_cast<int>(next(r) % 8)}};
    if (t % 3 == 2) task["parent_id"] = "task" + std::to_string(t - 1);
    store_put(s, "tasks", task);
  }
  const char* const kTags[] = {"exam", "reading", "lab", "essay"};
  for (int i = 0; i < kSessions; ++i) {
    const int day = kToday - static_cast<int>(next(r) % 200);
    json session = {{"day", day},
                    {"minutes", 10 + static_cast<int>(next(r) % 80)},
                    {"at", ics_local_to_ms(day, 480 + static_cast<int>(next(r) % 800))},
                    {"subject_id", course()},
                    {"task_id", "task" + std::to_string(next(r) % kTasks)},
                    {"mode", "pomodoro"},
                    {"tags", {kTags[next(r) % 4]}},
                    {"completed", next(r) % 3 != 0},
                    {"score", static_cast<int>(next(r) % 6)}};
    store_put(s, "sessions", session);
  }
}

void BM_FocusAnalytics90Days(benchmark::State& state) {
  Store s;
  fill(s);
  for (auto _ : state) {
    FocusAnalytics a = focus_analytics_compute(s, kToday, 90, 60, 720);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_FocusAnalytics90Days)->Unit(benchmark::kMillisecond);

}  // namespace
