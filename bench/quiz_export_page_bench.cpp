// Budget: no UI-thread frame over 16 ms while the export page writes the heavy student's 5,000 questions as a PDF.
// The heavy student (50,000 questions in 30 quizzes): the page's frame over
// every quiz with its id list kept, the frame after a question changed (put
// in or taken out of the list), the opening (the list read over frames),
// and presses that write 5,000 selected questions as a
// PDF and every question as CSV, frames drawn meanwhile as the window would
// until the notice is shown; the counters give the longest frame of a press
// (longest_frame_ms) and the frames it took. VIZIVUDADER_BENCH_CARDS picks
// another number of cards.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "bench/heavy/heavy_collection.h"
#include "bench/size_figures.h"
#include "core/timeid.h"
#include "exchange/questions/quiz_file.h"
#include "quiz/screens/export_page.h"
#include "quiz/screens/quiz_screen.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct Fixture {
  App app;
  QuizScreenState st;
  fs::path scratch;
  std::vector<std::string> every;  // every question, oldest first

  Fixture() {
    bench_ui_context_create(ImVec2(1280, 820));
    app.read_only = true;
    store_load_file(app.store, heavy_data_file(heavy_student(heavy_cards_wanted(20000))));
    scratch = fs::temp_directory_path() / ("vd-quiz-export-bench-" + id_new());
    fs::create_directories(scratch);
    app.data_dir = scratch.string();
    every = quizfile_select_questions(app.store, "");
    quizui_open_export(st, "", {}, kQuizBankList);
    frame();
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(scratch, ec);
    ImGui::DestroyContext();
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  void frame() {
    bench_ui_frame(ImVec2(1280, 820), [&] { quizui_export_page(app, st); });
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_PageEveryQuiz(benchmark::State& state) {
  Fixture& f = fixture();
  quizui_open_export(f.st, "", {}, kQuizBankList);
  f.st.export_format = kQuizExportPdf;
  f.frame();
  for (auto _ : state) f.frame();
  state.counters["questions"] = static_cast<double>(quizui_export_ids(f.app, f.st).size());
}

// The frame after a question changed: the quiz's list is made again.
void BM_PageAfterAQuestionChanged(benchmark::State& state) {
  Fixture& f = fixture();
  quizui_open_export(f.st, "", {}, kQuizBankList);
  f.frame();
  const std::string id = f.every.front();
  for (auto _ : state) {
    store_touch(f.app.store, "questions", id);
    f.frame();
  }
}

// Opening the page on every quiz: its list read a slice per frame; the time
// until it is whole, with the longest frame meanwhile.
void BM_PageOpening(benchmark::State& state) {
  Fixture& f = fixture();
  double longest = 0, frames = 0;
  for (auto _ : state) {
    quizui_open_export(f.st, "", {}, kQuizBankList);
    f.st.export_work->ids_started = false;
    const Clock::time_point start = Clock::now();
    do {
      const Clock::time_point frame = Clock::now();
      f.frame();
      longest = std::max(longest, bench_ms_since(frame));
      ++frames;
    } while (!quizui_export_ids_ready(f.st));
    state.SetIterationTime(bench_ms_since(start) / 1000);
  }
  state.counters["longest_frame_ms"] = longest;
  state.counters["frames"] = frames / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}

struct Run {
  double ms = 0;
  double longest_frame_ms = 0;
  int frames = 0;
  std::string toast;
};

// The press, then frames of the page until the export is done and told.
Run press_and_wait(Fixture& f) {
  Run r;
  f.app.toasts.items.clear();
  const Clock::time_point start = Clock::now();
  if (!quizui_export_start(f.app, f.st)) return r;
  while (quizui_export_busy(f.st)) {
    const Clock::time_point frame = Clock::now();
    f.frame();
    r.longest_frame_ms = std::max(r.longest_frame_ms, bench_ms_since(frame));
    ++r.frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  r.ms = bench_ms_since(start);
  r.toast = f.app.toasts.items.empty() ? "" : f.app.toasts.items.back().text;
  return r;
}

// Arg 0: 5,000 selected questions as a PDF; 1: every question as CSV.
void BM_Export(benchmark::State& state) {
  Fixture& f = fixture();
  const bool pdf = state.range(0) == 0;
  const size_t n = pdf ? std::min<size_t>(5000, f.every.size()) : f.every.size();
  quizui_open_export(f.st, "", pdf ? std::vector<std::string>(f.every.begin(), f.every.begin() + n)
                                   : std::vector<std::string>{},
                     kQuizBankList);
  f.st.export_format = pdf ? kQuizExportPdf : 3;
  f.frame();
  Run worst;
  double fastest = 0;
  for (auto _ : state) {
    const Run r = press_and_wait(f);
    state.SetIterationTime(r.ms / 1000);
    if (r.toast.rfind("Saved ", 0) != 0) {
      state.SkipWithError(("the export failed: " + r.toast).c_str());
      return;
    }
    fastest = fastest > 0 ? std::min(fastest, r.ms) : r.ms;
    worst.ms = std::max(worst.ms, r.ms);
    worst.longest_frame_ms = std::max(worst.longest_frame_ms, r.longest_frame_ms);
    worst.frames = std::max(worst.frames, r.frames);
  }
  const char* file = pdf ? "Selected questions.pdf" : "Vardel Dedur questions.csv";
  const double file_mb = static_cast<double>(fs::file_size(f.scratch / "exports" / file)) / 1e6;
  state.counters["questions"] = static_cast<double>(n);
  state.counters["file_MB"] = file_mb;
  state.counters["longest_frame_ms"] = worst.longest_frame_ms;
  state.counters["frames"] = worst.frames;
  std::printf("%s: %zu questions, fastest %.0f ms, slowest %.0f ms, %.2f MB, longest frame %.2f ms over %d frames: %s\n",
              file, n, fastest, worst.ms, file_mb, worst.longest_frame_ms, worst.frames,
              worst.longest_frame_ms < 16 ? "within budget" : "OVER BUDGET");
}

}  // namespace

BENCHMARK(BM_PageEveryQuiz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageAfterAQuestionChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOpening)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Export)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
