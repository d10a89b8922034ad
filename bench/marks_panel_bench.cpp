// The "Highlights and notes" panel of the heavy student (20,000 marks over 300 documents, 200 on the open one): a
// frame well under 1 ms with nothing changed, and after one mark's note changed (the rows made again); an empty
// frame beside them for the UI library's own share.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "docs/screens/docs_state.h"
#include "docs/screens/marks_hooks.h"

namespace {

constexpr ImVec2 kSize(1280, 820);
constexpr int64_t kNow = 1'800'000'000'000;

std::string key_of(int doc) {
  char key[20];
  std::snprintf(key, sizeof key, "d%016x", doc);
  return key;
}

struct Fixture {
  App app;
  DocsScreenState s;
  std::string edited;  // the mark whose note the change frames rewrite

  Fixture() {
    bench_ui_context_create(kSize, 16);
    app.read_only = true;
    app.clock = [] { return kNow; };
    s.library = std::make_shared<DocsLibrary>();
    s.doc.name = "Lecture 7.pdf";
    for (int p = 0; p < 40; ++p) {
      DocPage page;
      page.label = "Page " + std::to_string(p + 1);
      s.doc.pages.push_back(std::move(page));
    }
    s.doc_open = true;
    s.marks.doc_key = key_of(7);
    s.panel = 4;
    // 300 documents: 200 marks on the open one, the rest spread over the others.
    for (int i = 0; i < 20000; ++i) {
      const int doc = i < 200 ? 7 : 300 + i % 299;
      const int page = (i * 7) % 40;
      const float y = static_cast<float>(i % 20) / 20.0f;
      std::vector<MarkRect> rects;
      if (i % 3 != 2) rects.push_back({0.1f, y, 0.8f, y + 0.02f});
      const std::string quote =
          i % 3 == 0 ? "The mitochondrion is the powerhouse of the cell, mark " + std::to_string(i) : "";
      const std::string note = i % 2 == 0 ? "Remember this for the exam - it came up last year too." : "";
      json m = marks_add(app.store, key_of(doc), "doc", page, rects, quote, note, i % 5);
      if (i == 0) edited = json_get_string(m, "id");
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
    bench_ui_frame(kSize, [&] {
      ImGui::BeginChild("panel", ImVec2(320, 0), ImGuiChildFlags_Borders);
      marks_panel(s, app);
      ImGui::EndChild();
    });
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

void BM_PanelFrame(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) f.frame();
}
BENCHMARK(BM_PanelFrame)->Unit(benchmark::kMillisecond);

// One note changed before each frame, as a sync or the editor's Save does it.
void BM_PanelFrameAfterANoteChanged(benchmark::State& state) {
  Fixture& f = fixture();
  int n = 0;
  for (auto _ : state) {
    json* m = store_get(f.app.store, "docmarks", f.edited);
    (*m)["note"] = "changed " + std::to_string(++n);
    store_touch(f.app.store, "docmarks", f.edited);
    f.frame();
  }
}
BENCHMARK(BM_PanelFrameAfterANoteChanged)->Unit(benchmark::kMillisecond);

}  // namespace
