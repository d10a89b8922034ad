// The make-questions page on the heavy student (20,000 cards in one deck
// beside 50,000 questions): one steady frame of each source, and the part of
// "Make questions" on a deck that runs on the frame (the rest is the
// worker's), each under 16 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "bench/heavy/heavy_collection.h"
#include "quiz/counts.h"
#include "quiz/screens/make_questions.h"
#include "quiz/snapshot.h"

namespace {

struct Fixture {
  std::unique_ptr<App> app = std::make_unique<App>();
  QuizScreenState st;

  Fixture() {
    HeavyCollection spec = heavy_student(heavy_cards_wanted(20000));
    spec.decks = 1;
    heavy_build(app->store, spec);
    app->read_only = true;
    json note = {{"title", "Valves"}, {"body", std::string(200000, 'v')}};
    st.make_note_id = json_get_string(store_put(app->store, "notes", note), "id");
    st.make_deck_id = json_get_string(*store_list(app->store, "decks").front(), "id");
    st.page = kQuizMakeQuestions;
    bench_ui_context_create(ImVec2(1280, 820), 16);
    // The counts land before the frames are timed.
    do {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (quiz_counts_pending(st.counts));
  }
  void frame() {
    bench_ui_frame(ImVec2(1280, 820), [&] { quizui_draw(*app, st); });
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_MakePageFrame(benchmark::State& state) {
  Fixture& f = fixture();
  f.st.make_source_kind = static_cast<int32_t>(state.range(0));
  f.frame();
  for (auto _ : state) f.frame();
}
BENCHMARK(BM_MakePageFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_DeckPressOnTheFrame(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    QuizSnapshot snap = quiz_snapshot_take(f.app->store, {"cards", "cardnotes", "notetypes"});
    benchmark::DoNotOptimize(snap.collections.data());
  }
}
BENCHMARK(BM_DeckPressOnTheFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
