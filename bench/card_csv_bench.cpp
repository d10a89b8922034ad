// A 20,000-row card table imported into the heavy student's collection
// (20,000 cards, 200,000 review-log records) should stay under 3 s; beside it
// the split of the same text into rows, and the export of the student's
// 20,000 cards as TSV. VIZIVUDADER_BENCH_CARDS picks another collection size.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/heavy/heavy_collection.h"
#include "exchange/cards/card_csv.h"
#include "exchange/cards/export_notes.h"
#include "exchange/csv.h"

namespace {

constexpr int kRows = 20000;

struct Fixture {
  Store store;
  int32_t today = heavy_clock().today;
  std::string table;  // kRows rows: front, back, deck, tags

  Fixture() {
    store_load_file(store, heavy_data_file(heavy_student(heavy_cards_wanted(20000))));
    table = "#separator:tab\n#html:false\n#notetype:Basic\n#deck column:3\n#tags column:4\n";
    for (int i = 0; i < kRows; ++i) {
      const std::string n = std::to_string(i);
      table += "Imported question " + n + ": which enzyme limits step " + std::to_string(i % 7) + "?\t";
      table += "\"Answer " + n + ", with a \"\"quoted\"\" word\nand a second line\"\t";
      table += "Imports::Unit " + std::to_string(i % 12) + "\t";
      table += "imported topic" + std::to_string(i % 30) + "\n";
    }
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_CsvImportHeavy(benchmark::State& state) {
  Fixture& f = fixture();
  int64_t added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Store s = f.store;
    state.ResumeTiming();
    const DeckImportResult r = cardimport_csv_import(s, f.table, CsvImportOptions{}, f.today);
    added = r.notes_added;
    state.PauseTiming();
    s = Store();  // the copy's teardown is not the import's
    state.ResumeTiming();
  }
  state.counters["notes_added"] = static_cast<double>(added);
}
BENCHMARK(BM_CsvImportHeavy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Peer: only the splitting of the same text into rows.
void BM_CsvSplitSameText(benchmark::State& state) {
  Fixture& f = fixture();
  size_t rows = 0;
  for (auto _ : state) rows = csv_split_rows(f.table, '\t').size();
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_CsvSplitSameText)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peer: the student's cards written out as such a table.
void BM_CsvExportHeavy(benchmark::State& state) {
  Fixture& f = fixture();
  const std::vector<std::string> ids = cardexport_card_ids(f.store, "");
  size_t bytes = 0;
  for (auto _ : state) bytes = cardexport_csv(f.store, ids, '\t', false).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CsvExportHeavy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
