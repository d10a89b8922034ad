// Comparing two 300-page versions of a book (3 KB a page, about 12,000 lines
// each) with 30 changed lines: under 16 ms, and so is the reader's whole step
// (the diff, the compare rows and the compare view's first frame). Beside it
// the floor of any line diff here: flattening both documents and hashing
// every line once.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <random>
#include <string>
#include <utility>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "docs/diff.h"
#include "docs/screens/reader.h"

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

// The older version chosen in the dialog: compared, rows built, and the
// compare view drawn once, as the frame that follows the choice does.
void BM_CompareViewFirstFrame(benchmark::State& state) {
  const Versions& v = versions();
  const ImVec2 size(1280, 820);
  bench_ui_context_create(size, 16);
  App app;
  app.read_only = true;
  DocsScreenState s;
  s.doc = v.newer;
  s.doc_open = true;
  for (auto _ : state) {
    state.PauseTiming();
    Document other = v.older;
    state.ResumeTiming();
    reader_open_version(app, s, std::move(other), "the version from before 5 Dec 2026, 14:03", true);
    bench_ui_frame(size, [&] { reader_compare_view(s); });
    state.counters["rows"] = static_cast<double>(s.compare_rows.size());
  }
  ImGui::DestroyContext();
}
BENCHMARK(BM_CompareViewFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
