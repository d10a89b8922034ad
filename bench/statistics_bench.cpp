// Deck statistics over the heavy student's collection (20,000 cards, 200,000
// answers): no slice of the page's computation (6 ms budget) may pass a frame
// (16 ms); the whole call, taken over several frames, is timed beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "bench/heavy/heavy_collection.h"
#include "cards/sched/statistics.h"

namespace {

struct Fixture {
  Store store;
  SchedClock clock = heavy_clock();
  std::string deck;

  Fixture() {
    HeavyCollection spec;
    spec.cards = heavy_cards_wanted(20000);
    store_load_file(store, heavy_data_file(spec));
    const auto decks = store_list(store, "decks");
    if (!decks.empty()) deck = json_get_string(*decks.front(), "id");
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void run(benchmark::State& state, bool one_deck, int days) {
  Fixture& f = fixture();
  const StatsQuery query{one_deck ? f.deck : std::string(), days};
  DeckStats s;
  for (auto _ : state) {
    s = sched_statistics(f.store, query, f.clock);
    benchmark::DoNotOptimize(s.total_cards);
  }
  state.counters["cards"] = s.total_cards;
  state.counters["answers"] = s.period_answers;
}

// The page's way: slices of 6 ms, one per frame; counts the slices and the
// longest one.
void BM_StatsSlicedAllTime(benchmark::State& state) {
  Fixture& f = fixture();
  double longest = 0;
  int slices = 0;
  for (auto _ : state) {
    auto work = sched_statistics_start(f.store, {"", 0}, f.clock);
    slices = 0;
    bool done = false;
    while (!done) {
      const auto t0 = std::chrono::steady_clock::now();
      done = sched_statistics_step(*work, f.store, 6);
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - t0;
      longest = std::max(longest, took.count());
      ++slices;
    }
    benchmark::DoNotOptimize(sched_statistics_take(*work).total_cards);
  }
  state.counters["slices"] = slices;
  state.counters["longest_slice_ms"] = longest;
}

void BM_StatsAllDecks30Days(benchmark::State& state) { run(state, false, 30); }
void BM_StatsAllDecksAllTime(benchmark::State& state) { run(state, false, 0); }
void BM_StatsOneDeck30Days(benchmark::State& state) { run(state, true, 30); }

}  // namespace

BENCHMARK(BM_StatsSlicedAllTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsAllDecks30Days)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsAllDecksAllTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsOneDeck30Days)->Unit(benchmark::kMillisecond);
