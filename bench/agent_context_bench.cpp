// The study agent's system text on the heavy student (20,000 cards in 30
// decks, 50,000 questions in 30 banks, 2,000 events, the heavy plan's tasks
// and blocks, 300 notes): under 10 ms on the UI thread, when nothing changed
// since the last request and after a changed card (the counts follow the
// change; the sections it doesn't touch are kept).
#include <benchmark/benchmark.h>

#include <string>

#include "ai/assistant/agent.h"
#include "bench/heavy/heavy_collection.h"
#include "bench/heavy/heavy_plan.h"
#include "cards/sched/records.h"
#include "core/store.h"

namespace {

struct Fixture {
  Store store;
  int today = 0;
  std::string note_id;
  std::string card_id;

  Fixture() {
    store_load_file(store, heavy_data_file(heavy_student(heavy_cards_wanted(20000))));
    today = sched_clock_now().today;
    HeavyPlan plan;
    plan.events = 0;  // the collection has its 2,000
    heavy_plan_build(store, plan, today);
    std::string body;
    while (body.size() < 40000) body += "The nephron filters the blood; glucose comes back in the tubule. ";
    for (int i = 0; i < 300; ++i) {
      json note = {{"title", "Lecture " + std::to_string(i)}, {"body", body.substr(0, 2000 + 100 * i)}};
      note_id = json_get_string(store_put(store, "notes", note), "id");
    }
    store_for_each_live(store, "cards", [&](const json& card) {
      if (card_id.empty()) card_id = json_get_string(card, "id");
    });
    agent_context(store, today, note_id);  // the caches of the first request
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_AgentContext(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(agent_context(f.store, f.today, f.note_id).size());
}
BENCHMARK(BM_AgentContext)->Unit(benchmark::kMillisecond);

// A card changed since the last request: the counts follow the change.
void BM_AgentContextAfterAnswer(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    store_touch(f.store, "cards", f.card_id);
    benchmark::DoNotOptimize(agent_context(f.store, f.today, f.note_id).size());
  }
}
BENCHMARK(BM_AgentContextAfterAnswer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
