// The agent's changes on the heavy student (20,000 cards, 50,000 questions,
// 2,000 events, 3,000 study blocks): describing a proposal, drawn every frame,
// under 1 ms for 20 moves or 200 dates; applying 200 cards, 200 dates or 20
// moves, once on the student's press, under 16 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "ai/assistant/agent.h"
#include "bench/heavy/heavy_collection.h"
#include "bench/heavy/heavy_plan.h"
#include "cards/sched/queue.h"
#include "core/store.h"
#include "core/timeid.h"
#include "plan/blocks.h"

namespace {

// The input shared by all the benchmarks. They must leave store unchanged, or the later ones would
// measure different data.
struct Fixture {
  Store store;
  int today = 0;
  json moves = json::array();  // 20 planned blocks of the coming days, each an hour later
  json events = json::array();
  json cards = json::array();

  Fixture() {
    store_load_file(store, heavy_data_file(heavy_student(heavy_cards_wanted(20000))));
    today = sched_clock_now().today;
    heavy_plan_build(store, HeavyPlan{}, today);
    for (int day = today + 1; day < today + 30 && moves.size() < 20; ++day) {
      for (const json* block : plan_blocks_on_day(store, day)) {
        // A block without a status counts as planned. The size is checked again here because one
        // day can hold more blocks than are still needed.
        if (json_get_string(*block, "status", "planned") != "planned" || moves.size() >= 20) continue;
        const int start = json_get_int(*block, "start", 0);
        // Names the block by its present day and start, and asks for the same start on the
        // following day.
        moves.push_back({{"from_date", day_to_text(day)},
                         {"from_start", time_hhmm_from_minutes(start)},
                         {"date", day_to_text(day + 1)},
                         {"start", time_hhmm_from_minutes(start)}});
      }
    }
    // One event a day from tomorrow on. Every tenth, i = 0, 10 up to 190, is an exam: 20 exams and
    // 180 plain events.
    for (int i = 0; i < 200; ++i) {
      events.push_back({{"date", day_to_text(today + 1 + i)},
                        {"title", "Talk " + std::to_string(i)},
                        {"start", "18:00"},
                        {"kind", i % 10 ? "event" : "exam"},
                        {"course", "Course 1"}});
      cards.push_back({{"front", "Question " + std::to_string(i)}, {"back", "Answer"}});
    }
  }
};

// Built on the first call. The benchmarks call it before their timed loops, so loading the
// collection isn't measured.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_DescribeMoves(benchmark::State& state) {
  Fixture& f = fixture();
  const json action = {{"do", "move_blocks"}, {"moves", f.moves}};
  // DoNotOptimize keeps the compiler from dropping a call whose result is unused.
  for (auto _ : state) benchmark::DoNotOptimize(agent_describe_action(f.store, action, f.today));
}
BENCHMARK(BM_DescribeMoves)->Unit(benchmark::kMicrosecond);

void BM_DescribeDates(benchmark::State& state) {
  Fixture& f = fixture();
  const json action = {{"do", "add_events"}, {"events", f.events}};
  for (auto _ : state) benchmark::DoNotOptimize(agent_describe_action(f.store, action, f.today));
}
BENCHMARK(BM_DescribeDates)->Unit(benchmark::kMicrosecond);

// Each run on a copy of the store, made outside the timing.
void apply_on_copy(benchmark::State& state, const json& action) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh copy for each run, as a second run on the same store would meet changes already
    // applied.
    Store copy = f.store;
    state.ResumeTiming();
    const AgentApplyResult r = agent_apply_action(copy, action, f.today);
    state.PauseTiming();
    state.SetLabel(r.message.substr(0, 60));
    // Frees the copied data while the clock is stopped; otherwise it would be freed at the end of
    // the loop body, inside the timing.
    copy = Store();
    state.ResumeTiming();
  }
}

void BM_ApplyCards(benchmark::State& state) {
  apply_on_copy(state, {{"do", "add_cards"}, {"deck", "AI cards"}, {"cards", fixture().cards}});
}
// With a fixed count the library doesn't search for one itself, which would repeat the untimed
// store copy many more times.
BENCHMARK(BM_ApplyCards)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ApplyDates(benchmark::State& state) {
  apply_on_copy(state, {{"do", "add_events"}, {"events", fixture().events}});
}
BENCHMARK(BM_ApplyDates)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ApplyMoves(benchmark::State& state) {
  // Holds fewer than 20 moves if the next 29 days have fewer planned blocks.
  apply_on_copy(state, {{"do", "move_blocks"}, {"moves", fixture().moves}});
}
BENCHMARK(BM_ApplyMoves)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
