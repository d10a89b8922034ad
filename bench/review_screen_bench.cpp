// A review page frame, answer shown and card info panel open: under 1 ms
// on the heavy student's collection of 20,000 cards; the Cards screen's UI
// work per answer, the Quizzes badge included, under 2 ms (p99 under 4 ms)
// and its first frame after loading under 16 ms, at 5,000, 20,000 and
// 80,000 cards.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "app/app.h"
#include "bench/cards_page_bench.h"
#include "bench/heavy/heavy_collection.h"
#include "bench/size_figures.h"
#include "cards/screens/cards_screen.h"
#include "cards/preload.h"
#include "cards/upkeep.h"
#include "cards/screens/review_screen.h"
#include "quiz/screens/quiz_screen.h"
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

// The whole Cards screen (counts included) of the heavy student with the
// 50,000 questions, `cards` cards, and the Quizzes badge the sidebar asks
// for every frame.
struct ScreenFixture {
  App app;
  CardsScreenState st;
  QuizScreenState quiz;

  explicit ScreenFixture(int cards, bool loaded = true) {
    bench_ui_context_create(ImVec2(1280, 820));
    app.read_only = true;
    app.settings.device_id = "laptop";
    app.today = sched_clock_now().today;
    if (loaded) load(app.store, cards);
  }
  ~ScreenFixture() { ImGui::DestroyContext(); }
  ScreenFixture(const ScreenFixture&) = delete;
  ScreenFixture& operator=(const ScreenFixture&) = delete;

  // The store as the loading thread leaves it.
  static void load(Store& s, int cards) {
    store_load_file(s, heavy_data_file(heavy_student(cards)));
    records_upkeep(s, 20);
  }
  void frame() {
    bench_ui_frame(ImVec2(1280, 820), [&] {
      cards_draw(app, st);
      benchmark::DoNotOptimize(quizui_badge_count(app, quiz));
    });
  }
  // The badge's first read of every bank, on its worker, landed.
  void settle_badge() {
    quizui_badge_count(app, quiz);
    while (quiz_counts_pending(quiz.counts)) {
      quiz_counts_wait(quiz.counts, app.store);
      quizui_badge_count(app, quiz);
    }
  }
};

// A study of all decks, key by key as the student gives it: the answer
// shown, then a grade key (1-4); timed are the frame of the grade and the
// frame that shows the next card.
void BM_AnswerUiWorkBySize(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  ScreenFixture f(cards);
  f.settle_badge();
  cards_start_review(f.app, f.st, "");
  f.frame();
  f.frame();
  SizeFigures figures;
  int i = 0;
  ImGuiIO& io = ImGui::GetIO();
  for (auto _ : state) {
    if (f.st.current_card.empty() || f.st.session_done) {
      state.SkipWithError("the session ran dry");
      break;
    }
    f.st.answer_shown = true;
    const ImGuiKey key = static_cast<ImGuiKey>(ImGuiKey_1 + (i * 7 / 3) % 4);
    ++i;
    figures.time([&] {
      io.AddKeyEvent(key, true);
      f.frame();
      io.AddKeyEvent(key, false);
      f.frame();
    });
  }
  state.counters["answered"] = f.st.session.answered;
  figures.report(state, "answer_ui_work", cards);
}
BENCHMARK(BM_AnswerUiWorkBySize)->Apply(bench_sizes)->Iterations(120)->Unit(benchmark::kMillisecond);

// The first frame of the Cards screen (its deck list) after the store was
// loaded on a thread of its own, with what that thread builds for the Cards
// screen, and moved into the App, as at start-up; then the frame that shows
// the first card of a study of all decks, and the first answer's two frames.
// The load's and the preload's own times (on the loading thread) are counters.
void BM_FirstCardsFrameBySize(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  ScreenFixture f(cards, false);
  SizeFigures first, review, answer, load, preload;
  ImGuiIO& io = ImGui::GetIO();
  for (auto _ : state) {
    state.PauseTiming();
    auto loaded = std::make_unique<Store>();
    CardsPreload built;
    std::thread([&] {
      load.time([&] { ScreenFixture::load(*loaded, cards); });
      preload.time([&] { built = cards_preload(*loaded, sched_clock_now()); });
    }).join();
    f.app.store = std::move(*loaded);
    cards_preload_adopt(f.app.store, std::move(built));
    loaded.reset();
    f.st = CardsScreenState{};
    state.ResumeTiming();
    first.time([&] { f.frame(); });
    review.time([&] {
      cards_start_review(f.app, f.st, "");
      f.frame();
    });
    f.st.answer_shown = true;
    answer.time([&] {
      io.AddKeyEvent(ImGuiKey_3, true);
      f.frame();
      io.AddKeyEvent(ImGuiKey_3, false);
      f.frame();
    });
    if (f.st.current_card.empty()) state.SkipWithError("no card after the first answer");
  }
  first.report(state, "first_cards_frame", cards);
  state.counters["first_review_ms"] = review.median();
  state.counters["first_answer_ms"] = answer.median();
  state.counters["load_ms"] = load.median();
  state.counters["preload_ms"] = preload.median();
}
BENCHMARK(BM_FirstCardsFrameBySize)->Apply(bench_sizes)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
