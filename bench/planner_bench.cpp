// plan_run over 300 open tasks, the weekly classes of 60 courses and 200
// calendar events, planning 30 days: under 100 ms. Each run first clears the
// automatic blocks of the run before, as the toolbar's button does.
#include <benchmark/benchmark.h>

#include <string>

#include "core/timeid.h"
#include "plan/planner.h"

namespace {

constexpr int kCourses = 60;
constexpr int kTasks = 300;
constexpr int kEvents = 200;
// A fixed day instead of the clock's, so every run plans the same dates.
const int kToday = day_from_civil(2026, 2, 2);

// The state wraps modulo 2^32. The low 8 bits are dropped because they repeat with short periods,
// and the result stays below 2^24, so casting it to int never gives a negative.
uint32_t next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// One sequence from a fixed seed feeds all the draws, so the data is the same each time; adding or
// moving a draw changes everything generated after it.
void fill(Store& s) {
  uint32_t r = 7;
  for (int c = 0; c < kCourses; ++c) {
    const std::string id = "course" + std::to_string(c);
    json subject = {{"id", id}, {"name", "Course " + std::to_string(c)}};
    if (c % 3 == 0) subject["exam_day"] = kToday + 5 + static_cast<int>(next(r) % 40);
    store_put(s, "subjects", subject);
    for (int k = 0; k < 3; ++k) {
      // Starts lie on a 15-minute grid from 480 to 1065. Draws are independent, so classes may
      // overlap.
      const int start = 480 + 15 * static_cast<int>(next(r) % 40);
      json cls = {{"subject_id", id}, {"weekday", static_cast<int>(next(r) % 5)}, {"start", start},
                  {"end", start + 90}, {"kind", k == 2 ? "lab" : ""}};
      store_put(s, "classes", cls);
    }
    for (int t = 0; t < 4; ++t) {
      json topic = {{"subject_id", id}, {"title", "Topic " + std::to_string(t)}};
      if (t % 2) topic["due"] = kToday + static_cast<int>(next(r) % 30);
      store_put(s, "topics", topic);
    }
  }
  for (int t = 0; t < kTasks; ++t) {
    json task = {{"title", "Task " + std::to_string(t)},
                 {"subject_id", "course" + std::to_string(t % kCourses)},
                 {"minutes", 30 + 15 * static_cast<int>(next(r) % 12)},
                 {"priority", 1 + static_cast<int>(next(r) % 4)}};
    // Every second task is due 0 to 34 days ahead, so some fall past the 30-day horizon; the
    // others have no due day.
    if (t % 2) task["due_day"] = kToday + static_cast<int>(next(r) % 35);
    store_put(s, "tasks", task);
  }
  for (int e = 0; e < kEvents; ++e) {
    const int start = 420 + 15 * static_cast<int>(next(r) % 56);
    json event = {{"title", "Event " + std::to_string(e)}, {"day", kToday + static_cast<int>(next(r) % 30)},
                  {"start", start}, {"end", start + 60}};
    // Ten of the 200 events repeat weekly.
    if (e % 20 == 0) event["rrule"] = "FREQ=WEEKLY";
    store_put(s, "events", event);
  }
  for (int c = 0; c < 400; ++c) {
    json card = {{"state", 2}, {"due", kToday + static_cast<int>(next(r) % 30)}};
    store_put(s, "cards", card);
  }
}

void BM_PlanRun(benchmark::State& state) {
  Store base;
  fill(base);
  PlanPrefs prefs;
  prefs.horizon = 30;
  // Planning the base once gives every copy the blocks of an earlier run, so the timed run has
  // them to clear as well.
  plan_run(base, kToday, 600, prefs);
  int blocks = 0;
  for (auto _ : state) {
    // A fresh copy each time, so tombstones of earlier runs don't pile up.
    state.PauseTiming();
    Store s = base;
    state.ResumeTiming();
    const PlanResult r = plan_run(s, kToday, 600, prefs);
    blocks = r.blocks_placed;
    benchmark::DoNotOptimize(blocks);
  }
  state.counters["blocks"] = blocks;
}
BENCHMARK(BM_PlanRun)->Unit(benchmark::kMillisecond);

}  // namespace
