// Budget: no UI-thread frame over 16 ms while the import page imports 5,000 GIFT questions (dropped as a file, read and detected on a worker, stored a slice per frame) into the heavy student's store of 50,000 questions; reports the longest frame and the total time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "bench/heavy/heavy_collection.h"
#include "bench/size_figures.h"
#include "core/files.h"
#include "core/timeid.h"
#include "quiz/screens/import_page.h"
#include "quiz/screens/quiz_screen.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
const ImVec2 kDisplay(1280, 820);

// A made-up word of letters from a number, as varied as a course's terms.
std::string word(uint32_t x) {
  std::string w;
  x = x * 2654435761u + 12345u;
  for (int i = 0; i < 4 + static_cast<int>(x % 5); ++i) {
    w += static_cast<char>('a' + x % 26);
    x = x / 26 + (x % 7) * 104729u;
  }
  return w;
}

// Questions that differ as real ones do: each stem of eight words drawn
// from a vocabulary of 3,000.
std::string gift_file(int n) {
  std::string gift;
  uint32_t seed = 7;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int i = 0; i < n; ++i) {
    std::string stem = "Which";
    for (int k = 0; k < 8; ++k) stem += " " + word(next() % 3000);
    gift += "::Q" + std::to_string(i) + ":: " + stem + "? {=" + word(next() % 3000) + " ~" + word(next() % 3000) +
            " ~" + word(next() % 3000) + "}\n\n";
  }
  return gift;
}

struct Fixture {
  int cards = 0;
  App app;
  QuizScreenState st;
  fs::path scratch;
  std::string gift;
  int serial = 0;

  explicit Fixture(int n) : cards(n) {
    bench_ui_context_create(kDisplay);
    app.read_only = true;
    store_load_file(app.store, heavy_data_file(heavy_student(cards)));
    scratch = fs::temp_directory_path() / ("vd-quiz-import-bench-" + id_new());
    fs::create_directories(scratch);
    gift = gift_file(5000);
    std::printf("quiz import page: %lld questions in the store, a GIFT file of %.1f MB\n",
                static_cast<long long>(store_count(app.store, "questions")), static_cast<double>(gift.size()) / 1e6);
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(scratch, ec);
    ImGui::DestroyContext();
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  void frame() {
    bench_ui_frame(kDisplay, [&] { quizui_draw(app, st); });
  }

  struct Timing {
    double total_ms = 0;
    double ui_max_ms = 0;
    int frames = 0;
  };
  // Frames (a 60 Hz pace is not kept: each starts when the last ends) until
  // `done` holds.
  template <class Done>
  void frames_until(Timing& t, Done&& done) {
    const Clock::time_point t0 = Clock::now();
    while (!done() && bench_ms_since(t0) < 60000) {
      const Clock::time_point f0 = Clock::now();
      frame();
      const double ms = bench_ms_since(f0);
      t.ui_max_ms = std::max(t.ui_max_ms, ms);
      ++t.frames;
      if (quizui_import_busy(st)) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  // A fresh file dropped on the bank list, then "Import" pressed.
  Timing import_once() {
    const std::string path = (scratch / ("trials-" + std::to_string(++serial) + ".gift")).string();
    file_write_atomic(path, gift);
    quizui_set_page(st, kQuizBankList);
    frame();
    Timing t;
    const Clock::time_point t0 = Clock::now();
    Clock::time_point f0 = Clock::now();
    quizui_take_dropped_file(app, st, path);
    t.ui_max_ms = bench_ms_since(f0);
    frames_until(t, [&] { return !quizui_import_busy(st) && !st.import_content.empty(); });
    f0 = Clock::now();
    quizui_import_start(app, st);
    t.ui_max_ms = std::max(t.ui_max_ms, bench_ms_since(f0));
    frames_until(t, [&] { return st.import_done; });
    t.total_ms = bench_ms_since(t0);
    if (!st.import_result.error.empty()) std::fprintf(stderr, "the import failed: %s\n", st.import_result.error.c_str());
    return t;
  }
};

Fixture& fixture(int cards) { return bench_fixture_of_size<Fixture>(cards); }

void BM_QuizImportPageGift5000(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  double ui_max = 0, frames = 0;
  for (auto _ : state) {
    const Fixture::Timing t = f.import_once();
    state.SetIterationTime(t.total_ms / 1000);
    ui_max = std::max(ui_max, t.ui_max_ms);
    frames += t.frames;
    std::printf("5,000 GIFT questions (%d added): %.0f ms in all, %d frames, longest frame %.1f ms\n",
                f.st.import_result.added, t.total_ms, t.frames, t.ui_max_ms);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ui_max_ms"] = ui_max;
  state.counters["frames"] = n > 0 ? frames / n : 0;
}
BENCHMARK(BM_QuizImportPageGift5000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
