// The card browser on 50,000 cards: a frame after the search text or the
// Store changed (search, sort by Due, the first page of rows) under 50 ms; a
// frame with nothing changed or a scrolled one costs only the visible rows.
// The floor beside it: one bare walk over the 50,000 card records.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "bench/cards_page_bench.h"
#include "bench/heavy/heavy_collection.h"
#include "cards/card_browser.h"
#include "cards/screens/browser.h"
#include "cards/search.h"

namespace {

// The heavy collection loaded and the browser open on every card.
struct Fixture : CardsPageBench {
  Fixture() : CardsPageBench(heavy_cards_wanted(50000), 2, cards_draw_browser) {
    app.today = heavy_clock().today;
    cards_browse(st, "");
    frame();
    frame();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void check_listed(benchmark::State& state, const Fixture& f) {
  if (f.st.br_ids.size() < 1000 || f.st.br_sort_column != 3) state.SkipWithError("the browser lists no cards by Due");
  state.counters["cards"] = static_cast<double>(f.st.br_ids.size());
}

// The Store changed (one card touched): search, sort and rows again.
void BM_BrowserFrameAfterStoreChange(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string id = f.st.br_ids.front();
  for (auto _ : state) {
    state.PauseTiming();
    store_touch(f.app.store, "cards", id);
    state.ResumeTiming();
    f.frame();
  }
  check_listed(state, f);
}
BENCHMARK(BM_BrowserFrameAfterStoreChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new search text each time (the Due chip and back).
void BM_BrowserFrameAfterNewSearch(benchmark::State& state) {
  Fixture& f = fixture();
  bool due = false;
  for (auto _ : state) {
    due = !due;
    f.st.br_query = due ? "is:due" : "";
    f.frame();
  }
  f.st.br_query.clear();
  f.frame();
  check_listed(state, f);
}
BENCHMARK(BM_BrowserFrameAfterNewSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

// Nothing changed: the cached list and rows.
void BM_BrowserFrame(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) f.frame();
  check_listed(state, f);
}
BENCHMARK(BM_BrowserFrame)->Unit(benchmark::kMicrosecond);

// Scrolling down the list: each frame shows rows not drawn before.
void BM_BrowserFrameScrolling(benchmark::State& state) {
  Fixture& f = fixture();
  ImGuiIO& io = ImGui::GetIO();
  for (auto _ : state) {
    io.AddMousePosEvent(600, 600);
    io.AddMouseWheelEvent(0, -10);
    f.frame();
  }
  check_listed(state, f);
}
BENCHMARK(BM_BrowserFrameScrolling)->Unit(benchmark::kMicrosecond);

// The parts of a rebuild: the search alone, and a header click's sort by Due
// (the listed records known) alone.
void BM_SearchEveryCard(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(cardsearch_run(f.app.store, "", heavy_clock()));
}
BENCHMARK(BM_SearchEveryCard)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SortByDue(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::vector<std::string> ids = f.st.br_ids;
    std::vector<const json*> records = f.st.br_records;
    cards_browser_sort(f.app.store, ids, kBrowseDue, true, &records);
    benchmark::DoNotOptimize(ids);
  }
}
BENCHMARK(BM_SortByDue)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: one walk over the card records, reading the Due key of each.
void BM_WalkEveryCard(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    int64_t sum = 0;
    store_for_each_live(f.app.store, "cards", [&](const json& card) { sum += json_get_int(card, "due", 0); });
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_WalkEveryCard)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
