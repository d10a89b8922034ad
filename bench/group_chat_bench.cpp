// The group chat with 5,000 messages: one headless frame under 2 ms, scrolled to the end and in the middle.
// A tenth of the messages wrap over several lines; the student owns the
// group, so every row has its buttons. Printed beside them: the frame that
// takes the 5,000 at once and a frame after the width changed, which
// measure every message again.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "quiz/screens/chat_model.h"
#include "quiz/screens/quiz_screen.h"

namespace {

constexpr ImVec2 kSize(1280, 820);

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

json messages(int n) {
  json list = json::array();
  const char* users[] = {"ana", "ben", "cy", "dana"};
  for (int i = 1; i <= n; ++i)
    list.push_back({{"n", i},
                    {"user", users[i % 4]},
                    {"at", 1'760'000'000'000LL + i * 45'000LL},
                    {"text", i % 10 == 0 ? "Who makes the quiz on chapter " + std::to_string(i % 17) +
                                               "? I can read the sections on membranes and transport, and write "
                                               "twenty questions by Friday, if someone else takes the enzymes part "
                                               "and checks my questions before we share them with the group."
                                         : "Meeting at 5 in the library, room " + std::to_string(i % 40) + "."}});
  return list;
}

struct Fixture {
  App app;
  QuizScreenState st;

  Fixture() {
    bench_ui_context_create(kSize);
    app.read_only = true;
    app.settings.server_url = "http://127.0.0.1:9";  // connected; the list is never due below
    app.settings.token = "tok";
    app.settings.account_name = "ana";
    app.app_time = 10;
    st.page = kQuizGroups;
    groupchat_open(st.chat, "g1", "Cell biology");
    st.chat.next_poll = 1e12;
    st.chat.owner = "ana";
    frame();
    st.chat.messages = messages(5000);
    st.chat.since = 5000;
    st.chat.scroll = true;
    const auto t0 = std::chrono::steady_clock::now();
    frame();
    const double first = ms_since(t0);
    for (int i = 0; i < 3; ++i) frame();
    const auto t1 = std::chrono::steady_clock::now();
    frame(1000);
    const double resized = ms_since(t1);
    for (int i = 0; i < 3; ++i) frame();
    std::printf("group chat, 5,000 messages: the frame that takes them %.2f ms, the frame after a new width %.2f ms\n",
                first, resized);
  }
  ~Fixture() { ImGui::DestroyContext(); }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  void frame(float width = kSize.x) {
    bench_ui_frame(ImVec2(width, kSize.y), [&] { groups_chat(app, st); });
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

void BM_ChatFrameAtTheEnd(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) f.frame();
}
BENCHMARK(BM_ChatFrameAtTheEnd)->Unit(benchmark::kMillisecond);

// Scrolled half way: the rows in view found among the 5,000.
void BM_ChatFrameInTheMiddle(benchmark::State& state) {
  Fixture& f = fixture();
  ImGuiWindow* list = nullptr;
  for (ImGuiWindow* w : GImGui->Windows)
    if (std::strstr(w->Name, "/msgs_")) list = w;
  if (!list) return state.SkipWithError("no message list");
  for (auto _ : state) {
    ImGui::SetScrollY(list, list->ScrollMax.y / 2);
    f.frame();
  }
  ImGui::SetScrollY(list, list->ScrollMax.y);
}
BENCHMARK(BM_ChatFrameInTheMiddle)->Unit(benchmark::kMillisecond);

}  // namespace
