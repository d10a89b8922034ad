// The Books and PDFs library home with 300 documents: a frame under 2 ms with
// nothing changed, after the filter text changed (typing) and after the
// library changed (a document added or opened); an empty frame beside them
// for the UI library's own share.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "docs/screens/docs_screen.h"

namespace {

constexpr ImVec2 kSize(1280, 820);
constexpr int64_t kNow = 1'800'000'000'000;
const char* const kKinds[] = {"PDF", "PowerPoint", "Spreadsheet", "Word", "EPUB book", "Code"};

struct Fixture {
  App app;
  DocsScreenState s;

  Fixture() {
    bench_ui_context_create(kSize, 16);
    app.read_only = true;
    app.clock = [] { return kNow; };
    // No folder: the library never touches the disk.
    s.library = std::make_shared<DocsLibrary>();
    for (int i = 0; i < 300; ++i) {
      LibraryEntry e;
      char id[17];
      std::snprintf(id, sizeof id, "%016x", i);
      e.id = id;
      e.name = "Lecture " + std::to_string(i) + " - course notes.pdf";
      e.path = "/home/you/Documents/Semester 3/" + e.name;
      e.kind = kKinds[i % 6];
      e.pages = 100;
      e.last_page = i % 100;
      e.opened_at = kNow - int64_t{i} * 3'600'000;
      s.library->lib.entries.push_back(std::move(e));
    }
    for (int i = 0; i < 3; ++i) frame();
  }
  ~Fixture() {
    docs_state_destroy(s);
    ImGui::DestroyContext();
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  void frame() {
    bench_ui_frame(kSize, [&] { docs_library_home(app, s); });
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_EmptyFrame(benchmark::State& state) {
  fixture();
  for (auto _ : state) bench_ui_frame(kSize, [] {});
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

void BM_HomeFrame(benchmark::State& state) {
  Fixture& f = fixture();
  f.s.library_filter.clear();
  for (auto _ : state) f.frame();
}
BENCHMARK(BM_HomeFrame)->Unit(benchmark::kMillisecond);

// A letter typed or taken back before each frame: the list is filtered again.
void BM_HomeFrameAfterFilterTyping(benchmark::State& state) {
  Fixture& f = fixture();
  bool longer = false;
  for (auto _ : state) {
    f.s.library_filter = longer ? "lecture 1" : "lecture ";
    longer = !longer;
    f.frame();
  }
  f.s.library_filter.clear();
}
BENCHMARK(BM_HomeFrameAfterFilterTyping)->Unit(benchmark::kMillisecond);

// A writing use of the library before each frame: the sorted copy is made again.
void BM_HomeFrameAfterLibraryChange(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    f.s.library->generation.fetch_add(1);
    f.frame();
  }
}
BENCHMARK(BM_HomeFrameAfterLibraryChange)->Unit(benchmark::kMillisecond);

}  // namespace
