// 5,000 notes of about 2 KB: listing them through a new filter (what one
// keystroke in the search costs, under 8 ms), the list served again from the
// cache (every frame, under 1 ms), counting every note's words from the
// cache, and saving an edit (the autosave, under 1 ms). Beside the search, a
// plain scan of the same bytes for the same word.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "core/text.h"
#include "docs/notes.h"

namespace {

struct Notes {
  Store store;
  std::vector<std::string> ids;
  Notes() {
    std::mt19937 rng(5);
    static const char* const kWords[] = {"cell", "membrane", "protein", "enzyme", "heart", "valve",
                                         "kidney", "nephron", "glucose", "insulin", "neuron", "synapse"};
    for (int i = 0; i < 5000; ++i) {
      std::string body;
      while (body.size() < 2000) {
        body += kWords[rng() % 12];
        body += rng() % 9 == 0 ? "\n" : " ";
      }
      json note = {{"title", "Lecture " + std::to_string(i)}, {"body", body}, {"subject_id", ""}};
      ids.push_back(json_get_string(store_put(store, "notes", note), "id"));
    }
  }
};

Notes& notes() {
  static Notes n;
  return n;
}

void BM_SearchKeystroke(benchmark::State& state) {
  Notes& n = notes();
  int k = 0;
  for (auto _ : state) {
    // A new filter each time, as the student types on.
    const std::string filter = (k++ % 2) ? "insul" : "insuli";
    benchmark::DoNotOptimize(notes_list(n.store, filter).size());
  }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// The floor: the same bytes scanned once for the word, without case.
void BM_ScanFloor(benchmark::State& state) {
  Notes& n = notes();
  for (auto _ : state) {
    size_t found = 0;
    for (const json* r : store_list(n.store, "notes"))
      found += text_contains_nocase(json_get_string(*r, "body"), "insuli") ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ScanFloor)->Unit(benchmark::kMillisecond);

void BM_ListFromCacheWithWordCounts(benchmark::State& state) {
  Notes& n = notes();
  notes_list(n.store, "");
  for (auto _ : state) {
    int words = 0;
    for (const json* r : notes_list(n.store, "")) words += note_word_count(*r);
    benchmark::DoNotOptimize(words);
  }
}
BENCHMARK(BM_ListFromCacheWithWordCounts)->Unit(benchmark::kMicrosecond);

void BM_Autosave(benchmark::State& state) {
  Notes& n = notes();
  const std::string id = n.ids[2500];
  NoteFields base = notes_read_fields(*store_get(n.store, "notes", id));
  for (auto _ : state) {
    NoteFields edited = base;
    edited.body += "x";
    notes_merge_save(n.store, id, base, edited);
    base = edited;
  }
}
BENCHMARK(BM_Autosave)->Unit(benchmark::kMicrosecond);

}  // namespace
