// The database check over the heavy student's collection (20,000 cards,
// 200,000 review log records): far more than a frame, so the Cards screen runs
// it on a worker; it should stay under 1 s, clean or with 10% of cards to mend.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/heavy/heavy_collection.h"
#include "cards/db_check.h"

namespace {

struct Fixture {
  Store clean;
  Store damaged;
  int32_t today = heavy_clock().today;

  Fixture() {
    HeavyCollection spec;
    spec.cards = heavy_cards_wanted(20000);
    store_load_file(clean, heavy_data_file(spec));
    deck_check_database(clean, today, true);
    damaged = clean;
    // Every 10th card with a bad value, every 50th without a deck, every 100th
    // note without its cards.
    std::vector<std::string> ids;
    for (const json* c : store_list(damaged, "cards")) ids.push_back(json_get_string(*c, "id"));
    for (size_t i = 0; i < ids.size(); ++i) {
      json& card = *store_get(damaged, "cards", ids[i]);
      if (i % 100 == 5) {
        store_remove(damaged, "cards", ids[i]);
        continue;
      }
      if (i % 10 == 0) card["ease"] = 9;
      if (i % 50 == 0) card["deck_id"] = "";
      if (i % 10 == 0) store_touch(damaged, "cards", ids[i]);
    }
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void run(benchmark::State& state, const Store& from) {
  Fixture& f = fixture();
  int64_t repaired = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Store s = from;
    state.ResumeTiming();
    repaired = deck_check_total(deck_check_database(s, f.today, true));
    state.PauseTiming();
    s = Store();
    state.ResumeTiming();
  }
  state.counters["repaired"] = static_cast<double>(repaired);
}

void BM_CheckClean(benchmark::State& state) { run(state, fixture().clean); }
void BM_CheckDamaged(benchmark::State& state) { run(state, fixture().damaged); }

}  // namespace

BENCHMARK(BM_CheckClean)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CheckDamaged)->Unit(benchmark::kMillisecond)->Iterations(3);
