// The "Cards from the whole book" dialog on a 2,000-page book cut into
// 400 parts of 5 pages: one steady frame, every chapter's word count shown.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "ai/material/book_cards.h"
#include "app/app.h"
#include "bench/bench_ui.h"
#include "docs/screens/docs_state.h"
#include "docs/screens/reader.h"
#include "ui/rtl_hooks.h"
#include "ui/translate.h"

namespace {

constexpr ImVec2 kSize(1280, 820);
constexpr int kPages = 2000;

struct Fixture {
  App app;
  DocsScreenState s;

  Fixture() {
    app.read_only = true;
    s.doc.name = "Big textbook.pdf";
    s.doc.kind = "PDF";
    for (int i = 0; i < kPages; ++i) {
      DocPage p;
      p.label = "Page " + std::to_string(i + 1);
      for (int k = 0; k < 12; ++k)
        p.text += "The kidney filters the blood of page " + std::to_string(i + 1) +
                  " and the heart pumps it on through the body, line " + std::to_string(k + 1) + ".\n";
      s.doc.pages.push_back(std::move(p));
    }
    s.doc_open = true;
    s.book_source = kChaptersPages;
    s.book_pages_per_part = 5;
    s.book_cards_requested = true;
    frame();  // opens the popup and detects the parts
    frame();
    for (size_t i = 0; i < s.book_word_hits.size(); ++i) s.book_word_hits[i] = static_cast<int32_t>(i % 3);
  }
  ~Fixture() { bookcards_abandon_thread(bookcards_run(app)); }
  void frame() {
    bench_ui_frame(kSize, [&] { book_cards_dialog(app, s); });
  }
};

// The UI context, made once for all the benchmarks.
void setup() {
  static const bool made = [] {
    bench_ui_context_create(ImVec2(kSize.x + 20, kSize.y + 20), 16);
    rtl_install_hooks();
    return true;
  }();
  (void)made;
}

// Arg 1: in Arabic (every line translated and shaped).
void BM_BookCardsDialogFrame(benchmark::State& state) {
  setup();
  tr_set_language(state.range(0) ? "ar" : "en");
  Fixture f;
  const ImGuiWindow* dialog = ImGui::FindWindowByName("Cards from the whole book");
  if (f.s.book_plan.chapters.size() != 400 || !dialog || !dialog->Active) state.SkipWithError("no dialog of 400 parts");
  for (int i = 0; i < 3; ++i) f.frame();
  for (auto _ : state) f.frame();
  state.counters["chapters"] = static_cast<double>(f.s.book_plan.chapters.size());
  tr_set_language("en");
}
BENCHMARK(BM_BookCardsDialogFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EmptyFrame(benchmark::State& state) {
  setup();
  for (auto _ : state) bench_ui_frame(kSize, [] {});
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

}  // namespace
