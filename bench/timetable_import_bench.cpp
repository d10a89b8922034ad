// The Planner's Timetable tab (the 600 classes stored), scrolled to its
// foot, drawn frame after frame while its timetable section reads a 600-class
// workbook and a 30-page PDF timetable on its worker ("Read it" pressed,
// "Reading..." drawn, then the found list). Per file: the frame's p50, p99
// and longest time, the frames over 16 ms (the target: none), the read's own
// time and the classes found.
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
#include "bench/size_figures.h"
#include "bench/timetable_classes.h"
#include "core/files.h"
#include "core/timeid.h"
#include "exchange/print/pdf.h"
#include "plan/screens/planner_timetable.h"
#include "plan/screens/timetable_import.h"
#include "plan/timetable/files/read_file.h"
#include "tests/plan/import_fixtures.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
const ImVec2 kDisplay(1280, 820);
constexpr int kPdfPages = 30;
const char* const kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// Zero-padded 24-hour text, such as 07:05 for 425. The latest value passed is a class's end at
// 20:29, so the hour stays at two digits and the buffer has room to spare.
std::string clock_text(int minutes) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60, minutes % 60);
  return buf;
}

// 600 classes of 60 courses, no two at the same day and time.
std::string workbook_file() {
  FixtureRows rows = {{"Day", "Start", "End", "Course", "Room", "Teacher"}};
  for (int i = 0; i < kBenchClasses; ++i) {
    // 37 and 720 share no factor, so i * 37 % 720 repeats only after 720 rows and the 600 starts
    // all differ: i = 20 gives 740 % 720 = 20, which is 07:20. bench_put_timetable uses the same
    // formula, so the rows fall on the times already stored; change both together.
    const int start = 7 * 60 + (i * 37) % (12 * 60);
    rows.push_back({kDays[i % 7], clock_text(start), clock_text(start + 90), "Course " + std::to_string(i % kBenchCourses),
                    "Room " + std::to_string(i % 40), "Dr " + std::to_string(i % 30)});
  }
  return fixture_workbook({{"Timetable", rows}});
}

// One week's timetable page, printed 30 times.
std::string pdf_file() {
  const char* const courses[] = {"Anatomy", "Histology", "Physiology", "Biochemistry", "Genetics"};
  const int starts[] = {8 * 60, 10 * 60 + 15, 13 * 60, 15 * 60};
  std::vector<PrintLine> lines;
  for (int page = 0; page < kPdfPages; ++page) {
    // The break goes before a page and not after it, so 30 pages take 29 breaks and no blank page
    // ends the file.
    if (page > 0) lines.push_back({PrintLineKind::page_break, "", 0, false});
    lines.push_back({PrintLineKind::title, "Weekly timetable", 0, false});
    for (int d = 0; d < 5; ++d)
      for (int k = 0; k < 4; ++k) {
        // The starts lie at least 120 minutes apart, so a day's classes never overlap:
        // 08:00-10:00, 10:15-12:15, 13:00-15:00, 15:00-17:00. Five days of four classes make 20
        // paragraphs a page, the first "Monday 08:00-10:00 Anatomy".
        const int s = starts[k];
        lines.push_back({PrintLineKind::paragraph,
                         std::string(kDays[d]) + " " + clock_text(s) + "-" + clock_text(s + 120) + " " +
                             courses[(d + k) % 5],
                         0, false});
      }
  }
  return pdfprint_render(lines, nullptr);
}

// Sorts its own copy, so the caller's frames keep their order. The rank is rounded to the nearest
// place: of 4 values, p = 0.5 gives 0.5 * 3 + 0.5 = 2, the third value, and p = 1 gives the
// largest.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

// The app, the tab's state and the two files on disk, shared by both benchmarks. The ImGui context
// is made first because frame() draws in it.
struct Fixture {
  App app;
  PlannerScreenState st;
  fs::path scratch;
  std::string xlsx_path, pdf_path;

  Fixture() {
    bench_ui_context_create(kDisplay, 16);
    app.read_only = true;
    app.today = day_today();
    bench_put_timetable(app);
    scratch = fs::temp_directory_path() / ("vd-timetable-import-bench-" + id_new());
    fs::create_directories(scratch);
    xlsx_path = (scratch / "timetable.xlsx").string();
    pdf_path = (scratch / "timetable.pdf").string();
    const std::string xlsx = workbook_file(), pdf = pdf_file();
    file_write_atomic(xlsx_path, xlsx);
    file_write_atomic(pdf_path, pdf);
    std::printf("timetable import: a workbook of %.0f KB, a %d-page PDF of %.0f KB\n",
                static_cast<double>(xlsx.size()) / 1e3, kPdfPages, static_cast<double>(pdf.size()) / 1e3);
  }
  ~Fixture() {
    // With an error code remove_all reports a failure instead of throwing, which would end the
    // program from a destructor.
    std::error_code ec;
    fs::remove_all(scratch, ec);
    ImGui::DestroyContext();
  }
  // A copy would destroy the ImGui context and remove the folder a second time.
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  // The time covers the whole bench_ui_frame call. ImGui applies a scroll set here when the window
  // next begins, so the foot is seen from the following frame on.
  double frame() {
    const Clock::time_point t0 = Clock::now();
    bench_ui_frame(kDisplay, [&] {
      planner_timetable_tab(st, app);
      // Scrolled to the foot, where the sections are seen.
      ImGui::SetScrollY(ImGui::GetScrollMaxY());
    });
    return bench_ms_since(t0);
  }

  struct Run {
    std::vector<double> frames;
    double read_ms = 0;  // from the press to the frame that shows the found list
    size_t classes = 0;
  };
  // The path typed, "Read it" pressed as a click does, frames until the
  // found list is drawn, then 30 more with it.
  Run read(const std::string& path) {
    // Clears what the previous read left, so the count and status taken at the end belong to this
    // one.
    st.timetable_found = {};
    st.timetable_keep.clear();
    st.timetable_status.clear();
    st.timetable_path = path;
    // Draws once with the new path before the press; FindWindowByName below needs the window to
    // exist. This frame isn't among the measured ones.
    frame();
    Run r;
    // The button's ID is its label hashed with the window's ID as seed, which matches only while
    // the button sits directly in "cards" with no ID pushed around it. With another label or place
    // nothing is pressed. ImGui carries out the activation in the next frame.
    ImGui::ActivateItemByID(ImHashStr("Read it", 0, ImGui::FindWindowByName("cards")->ID));
    const Clock::time_point t0 = Clock::now();
    while (bench_ms_since(t0) < 60000) {
      r.frames.push_back(frame());
      // The press takes effect inside the first frame of this loop, so at least two are drawn
      // before an idle section counts as finished.
      if (!planner_import_busy(st) && r.frames.size() > 1) break;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Includes the frames drawn and the pauses between them, so it runs longer than the reader
    // alone, which run() times separately.
    r.read_ms = bench_ms_since(t0);
    if (planner_import_busy(st)) std::fprintf(stderr, "the read didn't finish within 60 s\n");
    // Drawing the found list counts toward the frame figures but not toward read_ms.
    for (int i = 0; i < 30; ++i) r.frames.push_back(frame());
    r.classes = st.timetable_found.classes.size();
    if (!st.timetable_status.empty()) std::fprintf(stderr, "status: %s\n", st.timetable_status.c_str());
    return r;
  }
};

// Built at the first call, so the second benchmark finds the app and files of the first.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void run(benchmark::State& state, bool pdf) {
  Fixture& f = fixture();
  const std::string& path = pdf ? f.pdf_path : f.xlsx_path;
  std::string bytes;
  file_read_all(path, bytes);
  // Warm-up frames, left out of the figures.
  for (int i = 0; i < 3; ++i) f.frame();
  std::vector<double> frames;
  double read_total = 0, file_total = 0;
  size_t classes = 0;
  for (auto _ : state) {
    Fixture::Run r = f.read(path);
    // The library takes seconds. Under UseManualTime this is the iteration's time, so the lone
    // reader run below doesn't add to it.
    state.SetIterationTime(r.read_ms / 1000);
    frames.insert(frames.end(), r.frames.begin(), r.frames.end());
    read_total += r.read_ms;
    classes = r.classes;
    // The reader alone, as the worker runs it.
    const Clock::time_point t0 = Clock::now();
    const TimetableReadResult alone = timetable_read_file(bytes, fs::path(path).filename().string());
    file_total += bench_ms_since(t0);
    // A difference is only printed; the benchmark goes on.
    if (alone.classes.size() != r.classes) std::fprintf(stderr, "the section and the reader found different counts\n");
  }
  const double n = static_cast<double>(state.iterations());
  const int over = static_cast<int>(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 16; }));
  const double worst = percentile(frames, 1.0);
  state.counters["frame_p50_ms"] = percentile(frames, 0.5);
  state.counters["frame_p99_ms"] = percentile(frames, 0.99);
  state.counters["frame_max_ms"] = worst;
  state.counters["frames_over_16ms"] = over;
  state.counters["read_ms"] = read_total / n;
  state.counters["reader_ms"] = file_total / n;
  state.counters["classes"] = static_cast<double>(classes);
  std::printf("%s: %zu frames: p50 %.2f ms, p99 %.2f ms, longest %.2f ms, %d over 16 ms: %s; read %.0f ms "
              "(the reader alone %.0f ms), %zu classes found\n",
              pdf ? "30-page PDF" : "600-class workbook", frames.size(), percentile(frames, 0.5),
              percentile(frames, 0.99), worst, over, over == 0 ? "within the frame" : "OVER", read_total / n,
              file_total / n, classes);
}

void BM_ReadWorkbook600(benchmark::State& s) { run(s, false); }
void BM_ReadPdf30Pages(benchmark::State& s) { run(s, true); }
// The fixed five reads pool their frames for the percentiles, 150 of them drawn after the reads
// ended.
BENCHMARK(BM_ReadWorkbook600)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadPdf30Pages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
