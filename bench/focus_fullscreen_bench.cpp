// The Focus screen's full-screen timer view at 1280x820: a frame with each
// sound's backdrop (the most elements it draws) under 2 ms, beside a frame
// without a backdrop (the sound off) for the view's own share.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "core/timeid.h"
#include "focus/screens/focus_screen.h"

namespace {

constexpr ImVec2 kSize(1280, 820);
const char* const kSounds[] = {"off", "stream", "rain", "ocean", "wind", "fire", "white"};

struct Fixture {
  App app;

  Fixture() {
    bench_ui_context_create(kSize);
    app.read_only = true;
    app.today = day_today();
    app.screens.push_back(std::make_unique<FocusScreen>("focus", "Focus", true));
    app.screen_tags.push_back(screen_tag<FocusScreen>());
    json subject = {{"id", "s1"}, {"name", "Physiology"}};
    store_put(app.store, "subjects", subject);
    FocusScreen& screen = focus_screen(app);
    screen.state.subject = "s1";
    screen.state.tags = {"reading", "practice"};
    sound("rain");
    frame();
    focus_start(app);
    screen.ui.fullscreen_open = true;
    for (int i = 0; i < 3; ++i) frame();
  }
  ~Fixture() { ImGui::DestroyContext(); }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  void sound(const char* name) { app.settings.focus_prefs = json{{"fullscreen", true}, {"sound", {{"name", name}}}}; }
  // What the shell does for the page each frame: the tick, then the draw.
  void frame() {
    bench_ui_frame(kSize, [&] {
      focus_tick(app);
      focus_screen_draw(app);
    });
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_FullscreenFrame(benchmark::State& state) {
  Fixture& f = fixture();
  const char* name = kSounds[state.range(0)];
  state.SetLabel(name);
  f.sound(name);
  for (auto _ : state) f.frame();
  const ImGuiWindow* view = ImGui::FindWindowByName("##focus_full");
  if (!view || !view->WasActive) state.SkipWithError("the full-screen view was not drawn");
}
BENCHMARK(BM_FullscreenFrame)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

}  // namespace
