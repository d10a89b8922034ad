// "Ask the AI" screen with 200 messages: a steady frame under 4 ms.
// Wide, scrolled to the end as after an answer; half the messages are answers
// of about 1.5 KB, every other one with an action block of three changes and
// a starter, some decided. Beside it: the first frame (every answer parsed,
// keyed and described) and an empty frame (the UI library's share).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>
#include <random>
#include <string>

#include "ai/assistant/engine.h"
#include "ai/screens/assistant_screen.h"
#include "app/app.h"
#include "bench/bench_ui.h"
#include "core/json_util.h"
#include "core/store.h"
#include "ui/rtl_hooks.h"

namespace {

// Times the assistant screen, drawn without a window, over a made-up conversation. The setup makes
// one UI context for the whole program; the two screen benchmarks then build their own app, Store
// and messages outside the timed loop, and each frame ticks the screen before drawing it. The
// steady run warms up with three frames, the first-frame run empties the screen's views before
// each one, and the empty run needs only the context.
constexpr ImVec2 kSize(1280, 820);
constexpr int kMessages = 200;

const char* const kWords[] = {"the", "cell", "membrane", "of", "and", "protein", "osmosis", "water", "moves",
                              "across", "a", "gradient", "to", "energy", "in", "glucose", "enzyme", "rate",
                              "example", "because", "is", "which", "diffusion", "pressure", "kidney"};

// Stops at the first word that reaches the size, so the text can run over by part of that word and
// its separator. About one word in twelve ends a paragraph.
std::string prose(std::mt19937& rng, size_t bytes) {
  std::string out;
  while (out.size() < bytes) {
    out += kWords[rng() % std::size(kWords)];
    out += (rng() % 12 == 0) ? ".\n\n" : " ";
  }
  return out;
}

struct Fixture {
  App app;
  AssistantScreen* screen = nullptr;

  Fixture() {
    app.read_only = true;
    auto s = std::make_unique<AssistantScreen>("assistant", "Ask the AI", true);
    // Taken before the move: app.screens owns the screen, so this pointer is good only while app
    // keeps it there.
    screen = s.get();
    app.screens.push_back(std::move(s));
    app.screen_tags.push_back(screen_tag<AssistantScreen>());
    for (const char* name : {"Biology", "Chemistry", "Physics"}) {
      json course = {{"name", name}};
      store_put(app.store, "subjects", course);
    }
    // A fixed seed gives the same conversation on every run, so timings can be compared.
    std::mt19937 rng(7);
    AssistantState& st = assistant_state(app);
    for (int i = 0; i < kMessages; ++i) {
      if (i % 2 == 0) {
        st.messages.push_back({"user", "Question " + std::to_string(i) + ": " + prose(rng, 120), {}});
        continue;
      }
      std::string answer = prose(rng, 1500);
      // Answers have odd numbers; this picks 1, 5, 9 and so on, 50 of the 100.
      if (i % 4 == 1) {
        const json actions = json::array({{{"do", "add_task"}, {"title", "Read chapter 3"}, {"course", "Biology"}},
                                          {{"do", "add_cards"}, {"deck", "Cells"},
                                           {"cards", json::array({{{"front", "Osmosis"}, {"back", "Water"}}})}},
                                          {{"do", "add_task"}, {"title", ""}},
                                          {{"do", "start_focus"}, {"minutes", 30}, {"course", "Biology"}}});
        answer += "\n```actions\n" + actions.dump() + "\n```";
      }
      st.messages.push_back({"assistant", answer, {}});
      // Messages 1, 9, 17 and so on: 25 of the 50 action blocks get a recorded outcome. The key is
      // made from the stored message, so the push comes first.
      if (i % 8 == 1) st.actions[assistant_join_key(st.messages.back(), 0)] = "done: Added.";
    }
  }
  void frame() {
    screen->tick(app);
    bench_ui_frame(kSize, [&] { screen->draw(app); });
  }
};

void setup() {
  // The library can call a benchmark function several times to settle its iteration count, so the
  // context is made on the first call only.
  static bool done = false;
  if (done) return;
  done = true;
  bench_ui_context_create(ImVec2(kSize.x + 20, kSize.y + 20), 16);
  rtl_install_hooks();
}

void BM_AssistantSteadyFrame(benchmark::State& state) {
  setup();
  Fixture f;
  for (int i = 0; i < 3; ++i) f.frame();
  for (auto _ : state) f.frame();
}
BENCHMARK(BM_AssistantSteadyFrame)->Unit(benchmark::kMillisecond);

void BM_AssistantFirstFrame(benchmark::State& state) {
  setup();
  Fixture f;
  for (auto _ : state) {
    // Makes every pass a first frame again without rebuilding the conversation; the clearing
    // itself is timed too.
    f.screen->views.clear();
    f.frame();
  }
}
BENCHMARK(BM_AssistantFirstFrame)->Unit(benchmark::kMillisecond);

void BM_EmptyFrame(benchmark::State& state) {
  setup();
  for (auto _ : state) bench_ui_frame(kSize, [] {});
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

}  // namespace
