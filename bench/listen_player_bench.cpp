// One frame of the Listen player page following the transcript of a 60-minute overview (900 lines): under 4 ms.
// The voice moves on 400 ms a frame, so the marked line (and the card's
// scroll) changes every tenth frame. Beside it the frame after the window's
// width changed, when every row is measured again.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "core/files.h"
#include "core/store.h"
#include "sound/listen/listen_state.h"
#include "sound/listen/overview_record.h"
#include "sound/player.h"
#include "sound/screens/listen_pages.h"
#include "sound/wav.h"

namespace {

constexpr char kId[] = "0123456789abcdef0123456789abcdef";
constexpr int32_t kLines = 900;
constexpr int32_t kDurationMs = 60 * 60 * 1000;

struct Fixture {
  App app;
  ListenState ls;
  std::string dir;
  int32_t position = 0;

  Fixture() {
    bench_ui_context_create(ImVec2(1280, 820), 16);
    setenv("VIZIVUDADER_SOUND_OUTPUT", "null", 1);
    dir = (std::filesystem::temp_directory_path() / "vd-listen-player-bench").string();
    std::filesystem::create_directories(dir + "/audio");
    app.read_only = true;
    app.data_dir = dir;
    app.settings.device_id = "dev";
    ls.first_tick_done = true;
    json lines = json::array();
    for (int i = 0; i < kLines; ++i)
      lines.push_back({{"host", 1 + i % 2},
                       {"text", "Line " + std::to_string(i) +
                                    ": so the cell copies its chromosomes first, and then the spindle pulls the two "
                                    "sets apart before the membrane pinches in the middle."},
                       {"at", i * (kDurationMs / kLines)}});
    json rec = {{"id", kId},          {"title", "Cell division, the whole course"}, {"kind", "deep"},
                {"language", "en"},   {"status", "ready"},  {"duration_ms", kDurationMs},
                {"played_ms", 0},     {"lines", lines},     {"voices", "ai"}};
    store_put(app.store, "audio", rec);
    // A short file stands in for the hour; the player reports the hour.
    file_write_atomic(listen_audio_path(dir, kId), tts_wav_bytes(std::vector<int16_t>(8000, 0), 8000));
    sound_platform_hooks().position = [this] { return position; };
    sound_platform_hooks().duration = [] { return kDurationMs; };
    sound_platform_hooks().is_playing = [] { return true; };
    ls.shown = kId;
    ls.page = 3;
    frame(1280);
  }
  ~Fixture() {
    sound_platform_hooks() = {};
    sound_stop();
    ImGui::DestroyContext();
    std::filesystem::remove_all(dir);
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  void frame(float width) {
    app.app_time += 1.0 / 60;
    listen_tick(ls, app);
    bench_ui_frame(ImVec2(width, 820), [&] { listen_player_draw(ls, app); });
  }
};

void BM_PlayerFollowingTheVoice(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    f.position = (f.position + 400) % kDurationMs;
    f.frame(1280);
  }
  state.counters["line"] = f.ls.last_line;
}
BENCHMARK(BM_PlayerFollowingTheVoice)->Unit(benchmark::kMicrosecond);

void BM_PlayerAfterAResize(benchmark::State& state) {
  Fixture f;
  float width = 1280;
  for (auto _ : state) {
    width = width == 1280 ? 1279 : 1280;
    f.frame(width);
  }
}
BENCHMARK(BM_PlayerAfterAResize)->Unit(benchmark::kMicrosecond);

}  // namespace
