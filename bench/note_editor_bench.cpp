// The add-cards editor's duplicate check per keystroke stays under 1 ms on the heavy student (20,000 cards).
// Beside it: the scan of every note of the type that the check avoids, the
// index built from nothing (the first check on a Store's content), the check
// after a note was added (the index follows the journal), and the whole
// page's frame after a keystroke, drawn without a window.
#include <benchmark/benchmark.h>

#include <string>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "bench/heavy/heavy_collection.h"
#include "cards/notes/cardgen.h"
#include "cards/screens/cards_screen.h"
#include "cards/screens/note_editor.h"
#include "exchange/cards/duplicate_index.h"
#include "exchange/cards/import_sink.h"

namespace {

// The heavy student's collection and the editor open on its first deck.
struct Fixture {
  App app;
  CardsScreenState st;
  std::string deck;
  Fixture() {
    bench_ui_context_create(ImVec2(1280, 820));
    app.read_only = true;
    app.today = heavy_clock().today;
    store_load_file(app.store, heavy_data_file(heavy_student(heavy_cards_wanted(20000))));
    for (const json* d : store_list(app.store, "decks")) {
      deck = json_get_string(*d, "id");
      break;
    }
    cards_open_add_note(app, st, deck, kCardsDeckPage);
    st.ne_focus_first = false;
    frame();
  }
  ~Fixture() { ImGui::DestroyContext(); }
  void frame() { bench_ui_frame(ImVec2(1280, 820), [&] { cards_draw(app, st); }); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The typed front after `k` keystrokes: a question that starts like one of
// the collection's, a letter more each time.
std::string typed(size_t k) {
  static const std::string word = "Which cell organelle makes most of the energy of the cell?";
  return word.substr(0, 1 + k % word.size());
}

void counters(benchmark::State& state, Fixture& f) {
  state.counters["notes"] = static_cast<double>(store_count(f.app.store, "cardnotes"));
}

void BM_ScanPerKeystroke(benchmark::State& state) {
  Fixture& f = fixture();
  size_t k = 0;
  for (auto _ : state) {
    const FieldMap fields{{"Front", typed(k++)}, {"Back", ""}};
    benchmark::DoNotOptimize(cardimport_find_duplicate(f.app.store, "nt-basic", fields));
  }
  counters(state, f);
}
BENCHMARK(BM_ScanPerKeystroke)->Unit(benchmark::kMillisecond);

void BM_EditorCheckPerKeystroke(benchmark::State& state) {
  Fixture& f = fixture();
  cardimport_editor_duplicate(f.app.store, f.st, "nt-basic");  // the index, built once
  size_t k = 0;
  for (auto _ : state) {
    f.st.ne_fields["Front"] = typed(k++);
    benchmark::DoNotOptimize(cardimport_editor_duplicate(f.app.store, f.st, "nt-basic"));
  }
  counters(state, f);
}
BENCHMARK(BM_EditorCheckPerKeystroke)->Unit(benchmark::kMicrosecond);

// The whole index at once, and the slice of it a frame takes while the
// editor builds it.
void BM_IndexBuild(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    DuplicateIndex index;
    duplicate_index_update(index, f.app.store);
    benchmark::DoNotOptimize(index.key_of.size());
    state.PauseTiming();
    index = DuplicateIndex{};
    state.ResumeTiming();
  }
  counters(state, f);
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);

void BM_IndexSlice(benchmark::State& state) {
  Fixture& f = fixture();
  DuplicateIndex index;
  for (auto _ : state) {
    if (duplicate_index_update(index, f.app.store, kNoteEditorIndexSlice)) {
      state.PauseTiming();
      index = DuplicateIndex{};
      state.ResumeTiming();
    }
  }
  counters(state, f);
}
BENCHMARK(BM_IndexSlice)->Unit(benchmark::kMillisecond);

// A note added (not timed), then the first check: the index takes the
// journal's new records; the note is deleted again afterwards.
void BM_CheckAfterAdd(benchmark::State& state) {
  Fixture& f = fixture();
  cardimport_editor_duplicate(f.app.store, f.st, "nt-basic");
  size_t k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string id = json_get_string(
        note_add(f.app.store, f.deck, "nt-basic", {{"Front", "added " + std::to_string(k++)}}, {}, f.app.today,
                 json::object()),
        "id");
    f.st.ne_fields["Front"] = typed(k);
    state.ResumeTiming();
    benchmark::DoNotOptimize(cardimport_editor_duplicate(f.app.store, f.st, "nt-basic"));
    state.PauseTiming();
    note_delete(f.app.store, id);
    state.ResumeTiming();
  }
  counters(state, f);
}
BENCHMARK(BM_CheckAfterAdd)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The page's frame with one more letter in the front field.
void BM_EditorFramePerKeystroke(benchmark::State& state) {
  Fixture& f = fixture();
  size_t k = 0;
  for (auto _ : state) {
    f.st.ne_fields["Front"] = typed(k++);
    f.frame();
  }
  counters(state, f);
}
BENCHMARK(BM_EditorFramePerKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
