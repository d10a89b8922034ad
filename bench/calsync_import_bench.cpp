// Importing a 5,000-event .ics file through the "Other calendars" dialog on
// the heavy student's plan: every frame under 16 ms while the worker reads
// it, but the one that stores the events (under 100 ms); and the same events
// imported again under the same calendar (all unchanged) under 50 ms. Per
// run: the frames' p50, p99 and longest time, the frames over 16 ms besides
// the storing one, the storing frame, the whole import and the re-import;
// and the frame of page 4's "Export" on the same plan (the export set; the
// writing runs on a worker).
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "bench/heavy/heavy_plan.h"
#include "bench/size_figures.h"
#include "core/files.h"
#include "core/store.h"
#include "core/timeid.h"
#include "plan/calexchange/ics.h"
#include "plan/screens/calendar_screen.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
const ImVec2 kDisplay(1280, 820);
constexpr int kEvents = 5000;

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

// 5,000 events over a year from today: timed ones in local time, every
// tenth all day, every twentieth weekly, with places and notes.
std::string calendar_file(int today) {
  std::string s = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//rota//EN\r\nX-WR-CALNAME:Rota\r\n";
  char line[160];
  for (int i = 0; i < kEvents; ++i) {
    int y = 0, m = 0, d = 0;
    day_to_civil(today - 30 + i % 365, y, m, d);
    s += "BEGIN:VEVENT\r\n";
    std::snprintf(line, sizeof line, "UID:bench-%d@rota.example\r\nDTSTAMP:20260101T000000Z\r\n", i);
    s += line;
    if (i % 10 == 0) {
      std::snprintf(line, sizeof line, "DTSTART;VALUE=DATE:%04d%02d%02d\r\n", y, m, d);
    } else {
      const int h = 7 + i % 12;
      std::snprintf(line, sizeof line, "DTSTART:%04d%02d%02dT%02d0000\r\nDTEND:%04d%02d%02dT%02d4500\r\n", y, m, d,
                    h, y, m, d, h);
    }
    s += line;
    if (i % 20 == 1) s += "RRULE:FREQ=WEEKLY;COUNT=10\r\n";
    std::snprintf(line, sizeof line, "SUMMARY:Shift %d\r\nLOCATION:Ward %d\r\nDESCRIPTION:Cover for team %d\r\n", i,
                  i % 12, i % 7);
    s += line;
    s += "END:VEVENT\r\n";
  }
  return s + "END:VCALENDAR\r\n";
}

struct Fixture {
  App app;
  CalendarScreenState st;
  fs::path scratch;
  std::string path;

  Fixture() {
    bench_ui_context_create(kDisplay, 16);
    app.read_only = true;
    app.today = day_today();
    heavy_plan_build(app.store, HeavyPlan{}, app.today);
    scratch = fs::temp_directory_path() / ("vd-calsync-import-bench-" + id_new());
    fs::create_directories(scratch);
    app.data_dir = scratch.string();
    path = (scratch / "rota.ics").string();
    const std::string text = calendar_file(app.today);
    file_write_atomic(path, text);
    std::printf("calendar import: %d events, %.0f KB, over %lld events already stored\n", kEvents,
                static_cast<double>(text.size()) / 1e3,
                static_cast<long long>(store_count(app.store, "events")));
    st.calendars.open_request = true;
    for (int i = 0; i < 3; ++i) frame();
    ImGui::ActivateItemByID(ImHashStr("Import a .ics file", 0, ImGui::FindWindowByName("Other calendars")->ID));
    for (int i = 0; i < 3; ++i) frame();
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(scratch, ec);
    ImGui::DestroyContext();
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  double frame() {
    const Clock::time_point t0 = Clock::now();
    bench_ui_frame(kDisplay, [&] { calsync_dialog_draw(st, app); });
    return bench_ms_since(t0);
  }

  struct Run {
    std::vector<double> frames;  // but the storing one
    double store_ms = 0;         // the frame that stored the events
    double import_ms = 0;        // from the press to the status
  };
  // The path typed, "Import" pressed as a click does, frames until the
  // status shows, then 30 more.
  Run import() {
    st.calendars.file_path = path;
    st.calendars.status.clear();
    frame();
    Run r;
    const int64_t before = store_count(app.store, "events");
    ImGui::ActivateItemByID(ImHashStr("###import", 0, ImGui::FindWindowByName("Other calendars")->ID));
    const Clock::time_point t0 = Clock::now();
    while (bench_ms_since(t0) < 60000 && st.calendars.status.empty()) {
      const int64_t had = store_count(app.store, "events");
      const double ms = frame();
      if (store_count(app.store, "events") != had)
        r.store_ms = ms;
      else
        r.frames.push_back(ms);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    r.import_ms = bench_ms_since(t0);
    if (store_count(app.store, "events") - before != kEvents)
      std::fprintf(stderr, "status: %s\n", st.calendars.status.c_str());
    for (int i = 0; i < 30; ++i) r.frames.push_back(frame());
    return r;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ImportThroughTheDialog(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<double> frames;
  double store_worst = 0, import_total = 0;
  for (auto _ : state) {
    Fixture::Run r = f.import();
    state.SetIterationTime(r.import_ms / 1000);
    frames.insert(frames.end(), r.frames.begin(), r.frames.end());
    store_worst = std::max(store_worst, r.store_ms);
    import_total += r.import_ms;
  }
  const int over = static_cast<int>(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 16; }));
  state.counters["frame_p50_ms"] = percentile(frames, 0.5);
  state.counters["frame_p99_ms"] = percentile(frames, 0.99);
  state.counters["frame_max_ms"] = percentile(frames, 1.0);
  state.counters["frames_over_16ms"] = over;
  state.counters["store_frame_ms"] = store_worst;
  state.counters["import_ms"] = import_total / static_cast<double>(state.iterations());
  std::printf("%zu frames besides the storing ones: p50 %.2f ms, p99 %.2f ms, longest %.2f ms, %d over 16 ms: %s; "
              "the storing frame %.1f ms: %s; import %.0f ms\n",
              frames.size(), percentile(frames, 0.5), percentile(frames, 0.99), percentile(frames, 1.0), over,
              over == 0 ? "within the frame" : "OVER", store_worst, store_worst < 100 ? "under 100 ms" : "OVER",
              import_total / static_cast<double>(state.iterations()));
}

// The same events under the same calendar again: every one unchanged.
void BM_ImportUnchangedAgain(benchmark::State& state) {
  Fixture& f = fixture();
  std::string text;
  file_read_all(f.path, text);
  const IcsCalendar cal = ics_read(text);
  ics_import_events(f.app.store, "bench-again", cal.events, false);
  double worst = 0;
  IcsImportCounts counts;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    counts = ics_import_events(f.app.store, "bench-again", cal.events, false);
    const double ms = bench_ms_since(t0);
    worst = std::max(worst, ms);
    state.SetIterationTime(ms / 1000);
  }
  state.counters["unchanged"] = counts.unchanged;
  state.counters["longest_ms"] = worst;
  std::printf("again: %d unchanged, %d changed, longest %.1f ms: %s\n", counts.unchanged,
              counts.updated + counts.added, worst, worst < 50 ? "under 50 ms" : "OVER");
}

// "Export" pressed on page 4: the export set taken from the live Store in
// the press frame (the writing runs on a worker).
void BM_ExportPressFrame(benchmark::State& state) {
  Fixture& f = fixture();
  const IcsExportOptions o = calsync_scope_options(0, f.app.today);
  size_t n = 0;
  for (auto _ : state) n = ics_export_set(f.app.store, o).size();
  state.counters["items"] = double(n);
}
BENCHMARK(BM_ExportPressFrame)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ImportThroughTheDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportUnchangedAgain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
