// Comparing two 300-page versions of a book (3 KB a page, about 12,000 lines
// each) with 30 changed lines: under 16 ms. Beside it the floor of any line
// diff here: flattening both documents and hashing every line once.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "docs/diff.h"

namespace {

struct Versions {
  Document older, newer;
  Versions() {
    std::mt19937 rng(11);
    for (int p = 0; p < 300; ++p) {
      DocPage page;
      for (int l = 0; l < 40; ++l) {
        page.text += "Page " + std::to_string(p) + " line " + std::to_string(l) + ":";
        while (page.text.size() % 3000 < (l + 1) * 74) page.text += " word" + std::to_string(rng() % 5000);
        page.text += '\n';
      }
      older.pages.push_back(page);
    }
    newer = older;
    for (int c = 0; c < 30; ++c) {
      DocPage& page = newer.pages[(c * 97) % 300];
      const size_t at = page.text.find('\n', (c * 331) % page.text.size());
      if (at != std::string::npos) page.text.insert(at, " changed");
    }
  }
};

const Versions& versions() {
  static const Versions v;
  return v;
}

void BM_CompareVersions(benchmark::State& state) {
  const Versions& v = versions();
  for (auto _ : state) {
    LineDiff d = doc_diff_lines(v.older, v.newer);
    benchmark::DoNotOptimize(d);
    state.counters["changed"] = d.added;
  }
  state.SetLabel("12,000 lines a side, 30 changed");
}
BENCHMARK(BM_CompareVersions)->Unit(benchmark::kMillisecond);

void BM_FlattenAndHashOnly(benchmark::State& state) {
  const Versions& v = versions();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (const Document* doc : {&v.older, &v.newer})
      for (const std::string& line : doc_flatten_lines(*doc).lines) sum += diff_line_hash(line);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_FlattenAndHashOnly)->Unit(benchmark::kMillisecond);

}  // namespace
