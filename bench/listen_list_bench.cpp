// The Listen screen's list page with 500 overviews: one headless frame under 4 ms, also the frame after the Store changed.
// 400 ready (a fifth not heard yet, half with their sound on this device) and
// 100 being made (failed, waiting, on another device, left over), each with a
// 150-line script, over 6 courses; an empty frame beside it for the UI
// library's own share.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <string>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "core/files.h"
#include "core/store.h"
#include "core/timeid.h"
#include "sound/listen/overview_record.h"
#include "sound/screens/listen_pages.h"

namespace {

constexpr ImVec2 kSize(1280, 820);

std::string hex_id(int i) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%032x", i + 1);
  return buf;
}

struct Fixture {
  App app;
  ListenState ls;
  std::string folder;

  Fixture() {
    bench_ui_context_create(kSize);
    app.read_only = true;
    app.today = day_today();
    app.settings.device_id = "dev";
    folder = (std::filesystem::temp_directory_path() / ("listen-list-bench-" + std::to_string(::getpid()))).string();
    app.data_dir = folder;
    std::filesystem::create_directories(folder + "/audio");
    for (int s = 0; s < 6; ++s) {
      json subject = {{"id", "s" + std::to_string(s)},
                      {"name", "Course " + std::to_string(s)},
                      {"exam_day", app.today + 10 + s}};
      store_put(app.store, "subjects", subject);
    }
    json lines = json::array();
    for (int l = 0; l < 150; ++l)
      lines.push_back({{"host", 1 + l % 2}, {"text", "A spoken line of the talk about the chapter."}, {"at", l * 4000}});
    static const char* const kUnfinished[] = {"failed", "waiting", "recording", "writing"};
    for (int i = 0; i < 500; ++i) {
      const std::string id = hex_id(i);
      const bool ready = i % 5 != 0;
      json r = {{"id", id},
                {"title", "Overview of chapter " + std::to_string(i) + ": cells, tissues and organs"},
                {"subject_id", "s" + std::to_string(i % 7)},  // every seventh names no course
                {"kind", i % 3 == 0 ? "brief" : "deep"},
                {"length", i % 3},
                {"language", i % 4 == 0 ? "ar" : "en"},
                {"created_at", 1700000000000LL + i * 60000LL},
                {"lines", lines},
                {"started_on", i % 20 == 5 ? "phone" : "dev"},
                {"source", {{"type", "subject"}, {"id", "s1"}}}};
      if (ready) {
        r["status"] = "ready";
        r["duration_ms"] = 600000;
        r["played"] = i % 5 != 1;
        r["played_ms"] = 120000;
        if (i % 2 == 0) {
          const std::string path = listen_audio_path(folder, id);
          file_write_atomic(path, "RIFF");
        }
      } else {
        r["status"] = kUnfinished[(i / 5) % 4];
        if (r["status"] == "failed") r["error"] = "The overview couldn't be made.";
      }
      store_put(app.store, "audio", r);
    }
    for (int i = 0; i < 3; ++i) frame();
  }
  ~Fixture() {
    ImGui::DestroyContext();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  void frame() {
    bench_ui_frame(kSize, [&] { listen_list_draw(ls, app); });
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

void BM_ListFrame(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) f.frame();
}
BENCHMARK(BM_ListFrame)->Unit(benchmark::kMillisecond);

// A record changed before each frame (the listening position saved, a sync):
// the rows are made again.
void BM_ListFrameAfterStoreChange(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    store_touch(f.app.store, "audio", hex_id(1));
    f.frame();
  }
}
BENCHMARK(BM_ListFrameAfterStoreChange)->Unit(benchmark::kMillisecond);

}  // namespace
