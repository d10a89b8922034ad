// A calendar sync run on the heavy student's collection (20,000 cards,
// 200,000 answers, 50,000 questions, 2,000 attempts) and plan: starting it
// (the run's collections handed to the worker) under 16 ms, and applying
// what the run hands back under 16 ms, for a run that changed nothing but
// its calendars' stamps and for one that changed 500 events, added 200 and
// deleted 100 (written over a few frames: the longest one counts).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "bench/size_figures.h"
#include "bench/heavy/heavy_collection.h"
#include "bench/heavy/heavy_plan.h"
#include "core/timeid.h"
#include "plan/screens/calendar_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Fixture {
  App app;
  CalendarScreenState st;
  std::vector<std::string> ids = {"cal-a", "cal-b"};
  int round = 0;  // each batch changes the titles to new ones

  Fixture() {
    app.read_only = true;
    store_load_file(app.store, heavy_data_file(heavy_student(heavy_cards_wanted(20000))));
    app.today = day_today();
    heavy_plan_build(app.store, HeavyPlan{}, app.today);
    for (const std::string& id : ids) {
      // A kind the sync doesn't know: a run only stamps the record.
      json c = {{"id", id}, {"kind", "unknown"}, {"name", "Calendar " + id}};
      store_put(app.store, "calendars", c);
    }
    app.settings.calendar_secrets = {{"cal-a", "secret"}};
    std::printf("heavy student: %lld cards, %lld revlog, %lld questions, %lld events, %lld blocks, %lld tasks\n",
                static_cast<long long>(store_count(app.store, "cards")),
                static_cast<long long>(store_count(app.store, "revlog")),
                static_cast<long long>(store_count(app.store, "questions")),
                static_cast<long long>(store_count(app.store, "events")),
                static_cast<long long>(store_count(app.store, "blocks")),
                static_cast<long long>(store_count(app.store, "tasks")));
  }

  // A batch as a run that touched 800 events would hand back, built on the
  // worker's own copy; unpruned.
  CalSyncBatch changed_batch() {
    CalSyncRequest r = calsync_request(calsync_handoff(app.store, app.settings.calendar_secrets, ids, app.today));
    Store& copy = *r.store;
    CalSyncBatch b;
    b.before = store_to_json(copy);
    int n = 0;
    ++round;
    std::vector<std::string> event_ids;
    for (const json* e : store_list(copy, "events")) event_ids.push_back(json_get_string(*e, "id"));
    for (const std::string& id : event_ids) {
      if (n < 500) {
        json* e = store_get(copy, "events", id);
        (*e)["title"] = "Changed " + std::to_string(round) + "." + std::to_string(n);
        store_touch(copy, "events", id);
      } else if (n < 600) {
        store_remove(copy, "events", id);
      } else {
        break;
      }
      ++n;
    }
    for (int i = 0; i < 200; ++i) {
      json e = {{"id", "new-" + std::to_string(round) + "." + std::to_string(i)}, {"title", "New"}, {"day", app.today + i % 30},
                {"start", 600}, {"end", 660}, {"calendar_id", "cal-a"}};
      store_put(copy, "events", e);
    }
    for (const std::string& id : ids) {
      json* c = store_get(copy, "calendars", id);
      (*c)["last_sync"] = time_now_ms();
      store_touch(copy, "calendars", id);
    }
    b.after = store_to_json(copy);
    for (const std::string& id : ids) b.results.push_back({id, CalSyncResult{}});
    return b;
  }

  // The longest frame's share of the apply, written over as many frames
  // as it takes; `frames` gets how many.
  double apply(CalSyncBatch batch, int* frames = nullptr) {
    std::promise<CalSyncBatch> p;
    p.set_value(std::move(batch));
    st.sync.task = p.get_future();
    double worst = 0;
    int n = 0;
    while (calsync_running(st)) {
      const Clock::time_point t0 = Clock::now();
      calsync_apply_results(st, app);
      worst = std::max(worst, bench_ms_since(t0));
      ++n;
    }
    if (frames) *frames = n;
    app.toasts.items.clear();
    return worst;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void report(benchmark::State& state, const char* what, double worst) {
  state.counters["longest_ms"] = worst;
  std::printf("%s: longest %.2f ms: %s\n", what, worst, worst < 16 ? "under 16 ms" : "OVER");
}

// calsync_start: the request built and the worker started.
void BM_Start(benchmark::State& state) {
  Fixture& f = fixture();
  double worst = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    calsync_start(f.st, f.app, f.ids, true);
    const double ms = bench_ms_since(t0);
    worst = std::max(worst, ms);
    state.SetIterationTime(ms / 1000);
    state.PauseTiming();
    f.st.sync.task.wait();
    f.st.sync.task = {};
    state.ResumeTiming();
  }
  report(state, "calsync_start", worst);
}
BENCHMARK(BM_Start)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The run as the worker does it, handed back and applied: the calendars
// stamped ("last_sync", "last_error"), nothing else changed.
void BM_ApplyUnchangedRun(benchmark::State& state) {
  Fixture& f = fixture();
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CalSyncBatch b = calsync_job(calsync_request(calsync_handoff(f.app.store, f.app.settings.calendar_secrets, f.ids, f.app.today)));
    state.ResumeTiming();
    const double ms = f.apply(std::move(b));
    worst = std::max(worst, ms);
    state.SetIterationTime(ms / 1000);
  }
  report(state, "calsync_apply_results, a run that changed nothing", worst);
}
BENCHMARK(BM_ApplyUnchangedRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A run that changed 800 events, its batch trimmed on the worker as
// calsync_job hands it back.
void BM_ApplyChangedRun(benchmark::State& state) {
  Fixture& f = fixture();
  double worst = 0;
  int frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CalSyncBatch b = f.changed_batch();
    calsync_batch_trim(b);
    state.ResumeTiming();
    const double ms = f.apply(std::move(b), &frames);
    worst = std::max(worst, ms);
    state.SetIterationTime(ms / 1000);
  }
  state.counters["frames"] = frames;
  std::printf("(over %d frames)\n", frames);
  report(state, "calsync_apply_results, a run that changed 800 events, its longest frame", worst);
}
BENCHMARK(BM_ApplyChangedRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
