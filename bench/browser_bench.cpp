// The card browser on the heavy collection (VIZIVUDADER_BENCH_CARDS cards,
// 20,000 by default; run at 5k, 20k and 80k): a keystroke, a Store change, a
// sort and the Due chip cost the UI thread under 4 ms, the new list lands
// within 150 ms at 20k, and the corpus after one change costs well under 4 ms.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench/cards_page_bench.h"
#include "bench/heavy/heavy_collection.h"
#include "cards/card_browser.h"
#include "cards/screens/browser.h"
#include "cards/search.h"

namespace {

using Clock = std::chrono::steady_clock;

// The heavy collection loaded and the browser open on every card.
struct Fixture : CardsPageBench {
  Fixture() : CardsPageBench(heavy_cards_wanted(20000), 10, cards_draw_browser) {
    app.today = heavy_clock().today;
    cards_browse(st, "");
    settle();
  }
  // Frames until the newest search has landed; the milliseconds it took.
  double settle() {
    const Clock::time_point start = Clock::now();
    frame();
    while (cards_browser_searching(st)) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      frame();
    }
    frame();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void report(benchmark::State& state, const Fixture& f, double landed_ms, int64_t asks) {
  if (f.st.br_ids.empty()) state.SkipWithError("the browser lists no cards");
  state.counters["cards"] = static_cast<double>(store_count(const_cast<Store&>(f.app.store), "cards"));
  if (asks > 0) state.counters["landed_ms"] = landed_ms / static_cast<double>(asks);
}

// A keystroke: the frame with the new text (the UI thread's part), then the
// frames until its list lands (not timed; their time is landed_ms).
void BM_BrowserKeystroke(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string word = "renal";
  size_t k = 0;
  double landed = 0;
  int64_t asks = 0;
  for (auto _ : state) {
    k = k % word.size() + 1;
    f.st.br_query = word.substr(0, k);
    f.frame();
    state.PauseTiming();
    landed += f.settle();
    ++asks;
    state.ResumeTiming();
  }
  f.st.br_query.clear();
  f.settle();
  report(state, f, landed, asks);
}
BENCHMARK(BM_BrowserKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Store changed (one card touched): the frame after it.
void BM_BrowserFrameAfterStoreChange(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string id = f.st.br_ids.front();
  double landed = 0;
  int64_t asks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store_touch(f.app.store, "cards", id);
    state.ResumeTiming();
    f.frame();
    state.PauseTiming();
    landed += f.settle();
    ++asks;
    state.ResumeTiming();
  }
  report(state, f, landed, asks);
}
BENCHMARK(BM_BrowserFrameAfterStoreChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// A header click's sort by Question (and back to Due), the Store changed
// just before each: the frame of the click.
void BM_BrowserSortByQuestion(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string id = f.st.br_ids.front();
  bool question = false;
  double landed = 0;
  int64_t asks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store_touch(f.app.store, "cards", id);
    question = !question;
    f.st.br_sort_column = question ? kBrowseQuestion : kBrowseDue;
    state.ResumeTiming();
    f.frame();
    state.PauseTiming();
    landed += f.settle();
    ++asks;
    state.ResumeTiming();
  }
  f.st.br_sort_column = kBrowseDue;
  f.settle();
  report(state, f, landed, asks);
}
BENCHMARK(BM_BrowserSortByQuestion)->Unit(benchmark::kMillisecond)->UseRealTime();

// A chip and back: the frame of the click. "Forgot today" reads the review
// log, so its search runs on the UI thread.
void BM_BrowserChip(benchmark::State& state, const char* query) {
  Fixture& f = fixture();
  bool on = false;
  double landed = 0;
  int64_t asks = 0;
  for (auto _ : state) {
    on = !on;
    f.st.br_query = on ? query : "";
    f.frame();
    state.PauseTiming();
    landed += f.settle();
    ++asks;
    state.ResumeTiming();
  }
  f.st.br_query.clear();
  f.settle();
  report(state, f, landed, asks);
}
BENCHMARK_CAPTURE(BM_BrowserChip, due, "is:due")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_BrowserChip, forgot_today, "rated:1:1")->Unit(benchmark::kMillisecond)->UseRealTime();

// Nothing changed: the shown list and cached rows.
void BM_BrowserFrame(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) f.frame();
  report(state, f, 0, 0);
}
BENCHMARK(BM_BrowserFrame)->Unit(benchmark::kMicrosecond);

// The snapshot after one changed card: following the journal, copying the
// card and taking the snapshot (which shares the other chunks).
void BM_CorpusSnapshotAfterOneChange(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string id = f.st.br_ids.front();
  CardSearchCorpus corpus;
  while (!card_search_corpus_sync(corpus, f.app.store, 1000)) {
  }
  CardSearchSnapshot held = card_search_corpus_snapshot(corpus);
  for (auto _ : state) {
    state.PauseTiming();
    store_touch(f.app.store, "cards", id);
    state.ResumeTiming();
    card_search_corpus_sync(corpus, f.app.store, 3);
    held = card_search_corpus_snapshot(corpus);
  }
  report(state, f, 0, 0);
}
BENCHMARK(BM_CorpusSnapshotAfterOneChange)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The whole corpus copied at once (in the program, a slice per frame).
void BM_CorpusBuild(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    CardSearchCorpus corpus;
    card_search_corpus_sync(corpus, f.app.store, 1e6);
    benchmark::DoNotOptimize(corpus);
  }
  report(state, f, 0, 0);
}
BENCHMARK(BM_CorpusBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// The worker's part: search and sort of every card by Question over a
// snapshot, the keys of the unchanged chunks cached; and the same search
// with today's synchronous run over the Store, for comparison.
void BM_WorkerSortByQuestion(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string id = f.st.br_ids.front();
  CardSearchCorpus corpus;
  while (!card_search_corpus_sync(corpus, f.app.store, 1000)) {
  }
  CardBrowserKeyCache keys;
  const SchedClock clock = heavy_clock();
  cards_browser_find(card_search_corpus_snapshot(corpus), "", clock, kBrowseQuestion, false, keys);
  for (auto _ : state) {
    state.PauseTiming();
    store_touch(f.app.store, "cards", id);
    card_search_corpus_sync(corpus, f.app.store, 3);
    const CardSearchSnapshot snap = card_search_corpus_snapshot(corpus);
    state.ResumeTiming();
    benchmark::DoNotOptimize(cards_browser_find(snap, "", clock, kBrowseQuestion, false, keys));
  }
  report(state, f, 0, 0);
}
BENCHMARK(BM_WorkerSortByQuestion)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SyncSearchAndSortByQuestion(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    CardSearchResult r = cardsearch_run(f.app.store, "", heavy_clock());
    std::vector<std::string> ids;
    std::vector<const json*> records;
    cards_browser_list(f.app.store, r.matches, kBrowseQuestion, false, ids, records);
    benchmark::DoNotOptimize(ids);
  }
  report(state, f, 0, 0);
}
BENCHMARK(BM_SyncSearchAndSortByQuestion)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
