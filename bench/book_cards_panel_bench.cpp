// The book-cards panel of a run of 200 requests with 20 chapters' cards
// waiting: a frame under 1 ms, in English and in Arabic; the check dialog
// open on a chapter of 30 cards beside it; an empty frame for the UI
// library's own share.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "ai/material/book_cards.h"
#include "ai/material/screens/material_screens.h"
#include "app/app.h"
#include "bench/bench_ui.h"
#include "ui/translate.h"

namespace {

// Times the book-cards panel and its check dialog on one run filled in by hand, with no requests
// sent from here. All the benchmarks share a single fixture, which also owns the UI context, so
// each one that changes the language or opens the dialog puts it back before it ends.
constexpr ImVec2 kSize(1280, 820);

struct Fixture {
  App app;
  // Refers to the run got from app, so app must be declared, and so constructed, before it.
  BookCardsRun& run = bookcards_run(app);

  Fixture() {
    bench_ui_context_create(kSize, 16);
    app.read_only = true;
    app.app_time = 100;
    run.job.book_title = "Campbell-style Biology, an introduction for first-year students";
    run.job.deck_name = "Books::Biology";
    for (int c = 0; c < 40; ++c)
      run.job.chapter_titles.push_back("Chapter " + std::to_string(c + 1) + ": cells and tissues");
    // Five requests for each of 40 chapters: request 57, where next stands, is chapter 11, part 2,
    // both counted from 0.
    for (int i = 0; i < 200; ++i) run.requests.push_back(ChapterRequest{i / 5, i % 5, 5, "text", 8});
    run.next = 57;
    run.made = 400;
    run.added = 0;
    run.unreadable = 2;
    for (int b = 0; b < 20; ++b) {
      ChapterBatch batch;
      batch.chapter = b;
      batch.title = run.job.chapter_titles[b];
      batch.deck_name = bookcards_chapter_deck_name(run, b);
      batch.book_title = run.job.book_title;
      // Batches 0 to 18 are finished and 19 is not, so the panel is given both kinds.
      batch.finished = b < 19;
      for (int d = 0; d < 30; ++d) {
        CardDraft draft;
        draft.note_type = "nt-basic";
        draft.fields = {{"Front", "What does organelle " + std::to_string(d) + " do in the cell?"},
                        {"Back", "It keeps the cell alive by doing its part of the work, as the chapter says."}};
        batch.drafts.push_back(std::move(draft));
        // One mark per draft, kept in step with drafts.
        batch.keep.push_back(1);
      }
      run.batches.push_back(std::move(batch));
    }
    for (int i = 0; i < 3; ++i) frame();
  }
  ~Fixture() { ImGui::DestroyContext(); }
  // A copy would destroy the context a second time, and its run would still refer to the first
  // app.
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  void frame() {
    bench_ui_frame(kSize, [&] {
      bookcards_panel(run, app);
      bookcards_check_dialog(run, app);
    });
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_EmptyFrame(benchmark::State& state) {
  // Called only for the UI context, which must exist before a frame is drawn.
  fixture();
  for (auto _ : state) bench_ui_frame(kSize, [] {});
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

void BM_PanelFrame(benchmark::State& state) {
  Fixture& f = fixture();
  tr_set_language(state.range(0) ? "ar" : "en");
  // Untimed frames after the language change, so first-time work in the new language stays out of
  // the figures.
  for (int i = 0; i < 3; ++i) f.frame();
  for (auto _ : state) f.frame();
  tr_set_language("en");
}
BENCHMARK(BM_PanelFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CheckDialogFrame(benchmark::State& state) {
  Fixture& f = fixture();
  f.run.under_review = 3;
  for (int i = 0; i < 3; ++i) f.frame();
  for (auto _ : state) f.frame();
  f.run.under_review = -1;
  // Draws once with nothing under review, so the shared fixture is handed on with the dialog's
  // closing already handled.
  f.frame();
}
BENCHMARK(BM_CheckDialogFrame)->Unit(benchmark::kMillisecond);

}  // namespace
