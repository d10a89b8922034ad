// The study groups page with 50 groups of 200 shared quizzes each: one frame under 2 ms, at the top of the page and scrolled into the middle; the frame that takes a new list reply is timed beside it.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "quiz/screens/groups_model.h"
#include "quiz/screens/quiz_screen.h"

namespace {

json many_groups() {
  json groups = json::array();
  for (int g = 0; g < 50; ++g) {
    json members = json::array();
    for (int m = 0; m < 12; ++m) members.push_back("student" + std::to_string(m));
    json banks = json::array();
    for (int b = 0; b < 200; ++b) {
      banks.push_back({{"key", "student" + std::to_string(b % 12) + ":bank" + std::to_string(g * 200 + b)},
                       {"title", "Shared quiz " + std::to_string(b) + " of group " + std::to_string(g)},
                       {"questions", 10 + b % 40},
                       {"owner", "student" + std::to_string(b % 12)},
                       {"shared_at", 1'760'000'000'000LL + b * 3'600'000LL}});
    }
    groups.push_back({{"id", "g" + std::to_string(g)},
                      {"name", "Study group " + std::to_string(g)},
                      {"code", "C" + std::to_string(1000 + g)},
                      {"members", members},
                      {"banks", banks}});
  }
  return groups;
}

struct Fixture {
  App app;
  QuizScreenState st;
  json groups = many_groups();

  Fixture() {
    bench_ui_context_create(ImVec2(1280, 820), 16);
    app.read_only = true;
    app.settings.server_url = "http://127.0.0.1:9";
    app.settings.token = "tok";
    st.page = kQuizGroups;
    st.groups_requested = true;  // no list asked for: every frame only draws
    st.groups = groups;
    for (int i = 0; i < 3; ++i) frame(0);
  }
  ~Fixture() { ImGui::DestroyContext(); }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  void frame(float scroll) {
    bench_ui_frame(ImVec2(1280, 820), [&] {
      if (scroll >= 0) ImGui::SetScrollY(scroll);
      groups_page(app, st);
    });
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_GroupsPageFrameTop(benchmark::State& state) {
  Fixture& f = fixture();
  f.frame(0);
  for (auto _ : state) f.frame(0);
}
BENCHMARK(BM_GroupsPageFrameTop)->Unit(benchmark::kMillisecond);

// Half way down: the cards above and below stand as spaces.
void BM_GroupsPageFrameMiddle(benchmark::State& state) {
  Fixture& f = fixture();
  // Draw down the page once, so that every card's height is known.
  for (float y = 0; y <= ImGui::FindWindowByName("cards")->ScrollMax.y; y += 700) f.frame(y);
  const float middle = 0.5f * ImGui::FindWindowByName("cards")->ScrollMax.y;
  f.frame(middle);
  f.frame(middle);
  for (auto _ : state) f.frame(middle);
  state.counters["scroll_max"] = ImGui::FindWindowByName("cards")->ScrollMax.y;
}
BENCHMARK(BM_GroupsPageFrameMiddle)->Unit(benchmark::kMillisecond);

// The frame in which a new list arrives: its cards' rows are made again.
void BM_GroupsPageNewList(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.st.groups = f.groups;
    state.ResumeTiming();
    f.st.groups_view.valid = false;
    f.frame(-1);
  }
}
BENCHMARK(BM_GroupsPageNewList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
