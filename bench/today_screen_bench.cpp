// The Today screen on the heavy student's collection (20,000 cards, 200,000
// answers, 50,000 questions) and plan: a frame while nothing changes under
// 2 ms, and the first frame after an answered card or a Store merge under
// 16 ms (the Cards badge, the day's timeline and the counts waiting worked
// out again, the quiz counts brought up to date).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "bench/heavy/heavy_collection.h"
#include "bench/heavy/heavy_plan.h"
#include "cards/sched/session.h"
#include "cards/screens/cards_screen.h"
#include "core/timeid.h"
#include "plan/screens/today_screen.h"

namespace {

struct Fixture {
  App app;
  TodayCache cache;
  ReviewSession session;

  Fixture() {
    bench_ui_context_create(ImVec2(1280, 820));
    app.read_only = true;
    store_load_file(app.store, heavy_data_file(heavy_student(heavy_cards_wanted(20000))));
    app.today = sched_clock_now().today;
    heavy_plan_build(app.store, HeavyPlan{}, app.today);
    app.screens.push_back(std::make_unique<CardsScreen>("flashcards", "Cards", true));
    app.screen_tags.push_back(screen_tag<CardsScreen>());
    queue_start_session(session, app.store, StudyRequest{}, sched_clock_now());
    frame();
    quiz_counts_wait(*cache.quiz, app.store);  // the first full read, on a worker
    for (int i = 0; i < 3; ++i) frame();
  }
  ~Fixture() { ImGui::DestroyContext(); }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  void frame() {
    bench_ui_frame(ImVec2(1280, 820), [&] { today_draw(app, cache); });
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_TodayFrame(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) f.frame();
}
BENCHMARK(BM_TodayFrame)->Unit(benchmark::kMillisecond);

// A card answered, then the frame: its time only.
void BM_TodayFirstFrameAfterAnswer(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    const SchedClock clock = sched_clock_now();
    const std::string card = queue_next_card(f.session, f.app.store, clock);
    if (card.empty()) {
      state.SkipWithError("no card left to answer");
      break;
    }
    queue_answer(f.session, f.app.store, card, 3, clock, 4000, 0, "laptop");
    state.ResumeTiming();
    f.frame();
  }
}
BENCHMARK(BM_TodayFirstFrameAfterAnswer)->Unit(benchmark::kMillisecond);

// Another device's change merged in, then the frame.
void BM_TodayFirstFrameAfterMerge(benchmark::State& state) {
  Fixture& f = fixture();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Store incoming;
    json task = {{"id", "from-phone"}, {"title", "Read chapter " + std::to_string(++n)}, {"done", false},
                 {"due_day", f.app.today}};
    store_put(incoming, "tasks", task);
    store_merge_store(f.app.store, incoming);
    state.ResumeTiming();
    f.frame();
  }
}
BENCHMARK(BM_TodayFirstFrameAfterMerge)->Unit(benchmark::kMillisecond);

}  // namespace
