// The marks of the heavy student (20,000 marks over 300 documents, 200 on the open one, which is shared with a group
// that has 60 marks of its own): three visible pages with their marks and the "Highlights and notes" panel under
// 2 ms a frame with nothing changed and after one mark's note changed (the lists made again); the panel alone, and
// an empty frame beside them for the UI library's own share.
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
    // The group's marks: 50 of their own and 10 replies.
    s.together.link = {"g1", "Anatomy", "sd1", "Lecture 7.pdf", 1, 1};
    for (int i = 0; i < 60; ++i) {
      json m = {{"id", "m" + std::to_string(i)}, {"page", i % 40}, {"quote", "shared words " + std::to_string(i)},
                {"note", i % 2 ? "see the lecture" : ""}, {"color", i % 5}, {"author", "Bo"},
                {"rects", json::array({json::array({0.1, 0.5, 0.6, 0.52})})}};
      if (i >= 50) m["reply_to"] = "m" + std::to_string(i - 50);
      s.together.group_marks.push_back(std::move(m));
    }
    ++s.together.group_generation;
    for (int i = 0; i < 3; ++i) frame();
    for (int i = 0; i < 3; ++i) pages_frame();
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

  // Pages 0 to 2 as the page view lays them out (each about 800 by 1000 px), then the panel.
  void pages_frame() {
    bench_ui_frame(kSize, [&] {
      ImGui::BeginChild("pages", ImVec2(900, 0), ImGuiChildFlags_Borders);
      const ImVec2 origin = ImGui::GetCursorScreenPos();
      for (int p = 0; p < 3; ++p) marks_draw_page(s, app, p, origin.x, origin.y + p * 1010.0f, 800, 1000, true);
      ImGui::EndChild();
      ImGui::SameLine();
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

void BM_PagesAndPanelFrame(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) f.pages_frame();
}
BENCHMARK(BM_PagesAndPanelFrame)->Unit(benchmark::kMillisecond);

void BM_PagesAndPanelFrameAfterANoteChanged(benchmark::State& state) {
  Fixture& f = fixture();
  int n = 0;
  for (auto _ : state) {
    json* m = store_get(f.app.store, "docmarks", f.edited);
    (*m)["note"] = "changed again " + std::to_string(++n);
    store_touch(f.app.store, "docmarks", f.edited);
    f.pages_frame();
  }
}
BENCHMARK(BM_PagesAndPanelFrameAfterANoteChanged)->Unit(benchmark::kMillisecond);

}  // namespace
