// Deck-file import of the heavy student (20,000 cards, 200,000 review-log
// records, with history) into an empty store: under 5 s. Export of the same
// cards beside json_dump of the same records. Both run on the Store's worker;
// VIZIVUDADER_BENCH_CARDS picks another size.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/heavy/heavy_collection.h"
#include "core/json_util.h"
#include "exchange/cards/deck_file.h"

namespace {

struct Fixture {
  Store store;
  std::vector<std::string> cards;
  std::string file;
  json records;  // the notes, cards and review log the file carries, as stored
  int32_t today = heavy_clock().today;

  Fixture() {
    store_load_file(store, heavy_data_file(heavy_student(heavy_cards_wanted(20000))));
    json notes = json::array(), card_records = json::array(), revlog = json::array();
    for (const json* c : store_list(store, "cards")) {
      cards.push_back(json_get_string(*c, "id"));
      card_records.push_back(*c);
    }
    for (const json* n : store_list(store, "cardnotes")) notes.push_back(*n);
    for (const json* r : store_list(store, "revlog")) revlog.push_back(*r);
    records = {{"cardnotes", std::move(notes)}, {"cards", std::move(card_records)}, {"revlog", std::move(revlog)}};
    file = deckfile_export(store, cards, true);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_Export(benchmark::State& state) {
  Fixture& f = fixture();
  size_t bytes = 0;
  for (auto _ : state) bytes = deckfile_export(f.store, f.cards, true).size();
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["cards"] = static_cast<double>(f.cards.size());
}

void BM_JsonDumpOfTheSameRecords(benchmark::State& state) {
  Fixture& f = fixture();
  size_t bytes = 0;
  for (auto _ : state) bytes = json_dump(f.records, 1).size();
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// Into an empty store; then the same file again, where everything is a
// duplicate and every review entry is passed over.
void BM_Import(benchmark::State& state) {
  Fixture& f = fixture();
  DeckImportResult r;
  for (auto _ : state) {
    Store s;
    r = deckfile_import(s, f.file, "", f.today, kIfPresentSkip);
    state.PauseTiming();
    s = Store();
    state.ResumeTiming();
  }
  state.counters["notes"] = r.notes_added;
  state.counters["revlog"] = static_cast<double>(fixture().records["revlog"].size());
}

void BM_ImportAgain(benchmark::State& state) {
  Fixture& f = fixture();
  Store s;
  deckfile_import(s, f.file, "", f.today, kIfPresentSkip);
  DeckImportResult r;
  for (auto _ : state) r = deckfile_import(s, f.file, "", f.today, kIfPresentSkip);
  state.counters["duplicates"] = r.duplicates_skipped;
}

}  // namespace

BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JsonDumpOfTheSameRecords)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportAgain)->Unit(benchmark::kMillisecond)->Iterations(3);
