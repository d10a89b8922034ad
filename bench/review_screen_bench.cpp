// A review page frame, answer shown and card info panel open: under 1 ms
// on the heavy student's collection of 20,000 cards.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdlib>
#include <string>

#include "app/app.h"
#include "bench/cards_page_bench.h"
#include "bench/heavy/heavy_collection.h"
#include "cards/screens/cards_screen.h"
#include "cards/screens/review_screen.h"
#include "ui/layout.h"
#include "ui/theme.h"

namespace {

// The collection loaded, a study of all decks started and its first card's
// answer shown with the panel open.
struct Fixture : CardsPageBench {
  Fixture() : CardsPageBench(heavy_cards_wanted(20000), 10, cards_draw_review, ImVec2(1000, 800)) {
    app.settings.device_id = "laptop";
    app.today = sched_clock_now().today;
    cards_start_review(app, st, "");
    frame();
    st.answer_shown = true;
    st.card_info_open = true;
    frame();
    frame();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void check_shown(benchmark::State& state, const Fixture& f) {
  if (f.st.current_card.empty() || !f.st.answer_shown || !f.st.card_info_open)
    state.SkipWithError("no card on show with its answer and info panel");
}

// Nothing changed since the last frame: every text comes from a cache.
void BM_ReviewPageFrame(benchmark::State& state) {
  Fixture& f = fixture();
  check_shown(state, f);
  for (auto _ : state) f.frame();
}
BENCHMARK(BM_ReviewPageFrame)->Unit(benchmark::kMicrosecond);

// The Store changed (as after the autosave's stamp or a plug-in's note): the
// card, its labels, the counts and the panel are read again.
void BM_ReviewPageFrameAfterStoreChange(benchmark::State& state) {
  Fixture& f = fixture();
  check_shown(state, f);
  for (auto _ : state) {
    state.PauseTiming();
    store_touch(f.app.store, "cards", f.st.current_card);
    state.ResumeTiming();
    f.frame();
  }
}
BENCHMARK(BM_ReviewPageFrameAfterStoreChange)->Unit(benchmark::kMicrosecond);

}  // namespace
