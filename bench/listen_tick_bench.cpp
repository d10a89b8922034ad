// The Listen screen's frame with 500 audio overviews on a heavy student: under 0.5 ms, the Store changed or not.
// Its tick and its badge run every frame whatever screen is shown. Beside them
// the floor: one plain pass over the 500 records. 20,000 cards; 500 "audio"
// records, a fifth of them ready and not yet heard, none waiting.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "core/store.h"
#include "sound/listen/listen_state.h"

namespace {

std::string hex_id(int i) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%032x", i + 1);
  return buf;
}

void put(Store& s, const char* collection, const std::string& id, json fields) {
  fields["id"] = id;
  store_put(s, collection, fields);
}

struct Student {
  App app;
  ListenState ls;

  Student() {
    app.read_only = true;
    app.settings.device_id = "dev";
    app.data_dir = "/nonexistent-listen-bench";
    for (int i = 0; i < 20000; ++i)
      put(app.store, "cards", "c" + std::to_string(i), {{"deck_id", "d"}, {"front", "Front"}, {"back", "Back"}});
    json lines = json::array();
    for (int l = 0; l < 40; ++l) lines.push_back({{"host", 1 + l % 2}, {"text", "A line of the talk."}, {"at", l * 4000}});
    for (int i = 0; i < 500; ++i) {
      const bool fresh = i % 5 == 0;
      put(app.store, "audio", hex_id(i),
          {{"title", "Overview " + std::to_string(i)}, {"status", i % 50 == 7 ? "failed" : "ready"},
           {"played", !fresh}, {"played_ms", fresh ? 0 : 60000}, {"duration_ms", 600000}, {"lines", lines},
           {"source", {{"type", "subject"}, {"id", "s1"}}}, {"started_on", "dev"}});
    }
    listen_tick(ls, app);  // the first tick's resume
  }
};

Student& student() {
  static Student s;
  return s;
}

void BM_ListenFrame(benchmark::State& state) {
  Student& s = student();
  for (auto _ : state) {
    s.app.app_time += 1.0 / 60;
    listen_tick(s.ls, s.app);
    benchmark::DoNotOptimize(listen_badge(s.ls, s.app));
    benchmark::DoNotOptimize(listen_busy(s.ls));
  }
}
BENCHMARK(BM_ListenFrame)->Unit(benchmark::kMicrosecond);

// A card reviewed every frame: the badge is counted again each time.
void BM_ListenFrameStoreChanged(benchmark::State& state) {
  Student& s = student();
  json card = {{"id", "c1"}, {"deck_id", "d"}, {"front", "Front"}, {"back", "Back"}};
  int64_t reps = 0;
  for (auto _ : state) {
    card["reps"] = ++reps;
    json copy = card;
    store_put(s.app.store, "cards", copy);
    s.app.app_time += 1.0 / 60;
    listen_tick(s.ls, s.app);
    benchmark::DoNotOptimize(listen_badge(s.ls, s.app));
  }
}
BENCHMARK(BM_ListenFrameStoreChanged)->Unit(benchmark::kMicrosecond);

// The floor: reading "status" and "played" of every record once.
void BM_PlainPassOverAudio(benchmark::State& state) {
  Student& s = student();
  for (auto _ : state) {
    int32_t n = 0;
    store_for_each_live(s.app.store, "audio", [&](const json& r) {
      n += json_get_string(r, "status") == "ready" && !json_get_bool(r, "played", false);
    });
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_PlainPassOverAudio)->Unit(benchmark::kMicrosecond);

}  // namespace
