// FSRS weight fitting on one core: 5 rounds (200 steps) over 100,000
// simulated reviews should stay under 10 s. Also the history's collection
// from the heavy student's review log (200,000 records): the options page
// reads it 8,000 records a frame, which should stay under 5 ms.
#include <benchmark/benchmark.h>

#include "bench/heavy/heavy_collection.h"
#include "bench/heavy/review_sim.h"
#include "cards/sched/fsrs_fit.h"

namespace {

const FsrsHistory& simulated() {
  static const FsrsHistory history = [] {
    ReviewSimSpec spec;
    spec.seed = 7;
    spec.cards = 10000;
    spec.answers_per_card = 10;
    return review_sim_history(spec);
  }();
  return history;
}

void BM_FitWeights100k(benchmark::State& state) {
  const FsrsHistory& history = simulated();
  const int threads = static_cast<int>(state.range(0));
  FsrsFitResult result;
  for (auto _ : state) {
    result = fsrs_fit_weights(history, fsrs_default_weights(), 5, threads);
    benchmark::DoNotOptimize(result);
  }
  state.counters["reviews"] = result.reviews;
  state.counters["loss_before"] = result.loss_before;
  state.counters["loss_after"] = result.loss_after;
}
BENCHMARK(BM_FitWeights100k)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_CollectHistoryHeavy(benchmark::State& state) {
  static Store store = [] {
    Store s;
    HeavyCollection spec;
    spec.cards = heavy_cards_wanted(20000);
    store_load_file(s, heavy_data_file(spec));
    return s;
  }();
  const size_t slice = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    FsrsHistoryCollector c = fsrs_collect_begin({});
    fsrs_collect_step(c, store, slice);
    benchmark::DoNotOptimize(c.by_card.size());
  }
}
BENCHMARK(BM_CollectHistoryHeavy)->Arg(8000)->Arg(1 << 30)->Unit(benchmark::kMillisecond);

}  // namespace
