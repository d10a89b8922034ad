// Records as json: 200,000 revlog-like records parse in under 3 s with under 1,000 bytes of heap each; a lookup under 100 ns.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include "core/json_util.h"

namespace {

constexpr int kRecords = 200000;

// A data.json-like array of records written as the program writes them.
const std::string& document_text() {
  static const std::string text = [] {
    json doc = json::array();
    for (int i = 0; i < kRecords; ++i) {
      // The index makes the ids differ between records; most other fields repeat.
      std::string n = std::to_string(i);
      doc.push_back({{"at", 1770038756000 + i},
                     {"card", "c2fa089b4f032ab1713f30f8d9" + n + "-0"},
                     {"conf", 3},
                     {"created_at", 1797503720256},
                     {"day", 20486},
                     {"deck", "8327f1d2b65e24ab1c3a8930f74b" + n},
                     {"deleted", false},
                     {"diff", 5.9857},
                     {"dur", 12711},
                     {"grade", 3},
                     {"id", "000013eaa1e323a950dc98336af6" + n},
                     {"ivl", 416},
                     {"kind", 1},
                     {"lastivl", 214},
                     {"note", "2fa089b4f032ab1713f30f8d903e" + n},
                     {"r", 0.929},
                     {"stab", 414.4512},
                     {"state", 2},
                     {"updated_at", 1797503902941}});
    }
    // Only the text outlives the lambda; the json it was made from is freed here.
    return json_dump(doc, -1);
  }();
  return text;
}

void BM_ParseRecords(benchmark::State& state) {
  // Fetched before the loop, so building the text isn't part of the measured time.
  const std::string& text = document_text();
  double heap_per_record = 0;
  for (auto _ : state) {
    size_t before = mallinfo2().uordblks;
    json doc = json_parse_safe(text);
    // The growth in allocated bytes must be read while `doc` is alive, as it is freed at the end
    // of each pass. The counter shows the last pass.
    heap_per_record = static_cast<double>(mallinfo2().uordblks - before) / kRecords;
    benchmark::DoNotOptimize(doc);
  }
  state.counters["heap_bytes_per_record"] = heap_per_record;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseRecords)->Unit(benchmark::kMillisecond);

void BM_MemberLookup(benchmark::State& state) {
  // Static, because the benchmark library may call this function several times while it settles
  // the iteration count, and the parse is needed once.
  static const json doc = json_parse_safe(document_text());
  // "missing" is in no record, so one lookup in six searches in vain and returns the fallback.
  const char* keys[] = {"at", "card", "grade", "id", "updated_at", "missing"};
  size_t i = 0;
  int64_t sum = 0;
  for (auto _ : state) {
    // 1000 isn't a multiple of 6, so a record meets different keys on later rounds: record 0 is
    // asked for "at" at i = 0 and for "updated_at" at i = 1000.
    const json& rec = doc[i % 1000];  // in cache: the cost of the search itself
    sum += json_get_int64(rec, keys[i % 6], 1);
    ++i;
  }
  // Keeps the sum in use, or the compiler could drop the lookups.
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_MemberLookup);

}  // namespace
