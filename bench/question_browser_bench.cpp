// The question browser on the heavy student (50,000 questions in 30 banks, a subject's tree of 10,000 shown) at 5k, 20k and 80k cards: a keystroke, an opening and a Store change each under 4 ms on the UI thread per frame, the new list on show within 150 ms.
// Each figure is the time from the change until the list for it is on show,
// frames drawn meanwhile as the window would; the counters give the longest
// frame in that time (ui_max_ms) and the frames it took. The first opening
// after loading, which reads every question once, is printed by itself.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "bench/heavy/heavy_collection.h"
#include "bench/size_figures.h"
#include "quiz/banks.h"
#include "quiz/question_search.h"
#include "quiz/screens/question_browser.h"
#include "quiz/screens/quiz_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Fixture {
  int cards = 0;
  App app;
  QuizScreenState st;
  std::string subject;   // a bank of 5 units: 10,000 questions in its tree
  std::string other;     // another subject
  std::string question;  // one question of the subject

  explicit Fixture(int n) : cards(n) {
    bench_ui_context_create(ImVec2(1280, 820));
    app.read_only = true;
    store_load_file(app.store, heavy_data_file(heavy_student(cards)));
    subject = quiz_bank_find_or_create(app.store, "Pharmacology");
    other = quiz_bank_find_or_create(app.store, "Anatomy");
    st.page = kQuizBrowser;
    st.bank_id = subject;
    app.store.generation = store_next_generation();  // the banks looked up above changed nothing
    Timing t = open(subject);
    question = st.browse_ids.empty() ? std::string() : st.browse_ids.front();
    std::printf("question browser, %d cards: first opening after loading: %.1f ms until the list, longest frame %.1f ms, "
                "%d frames, %zu questions\n",
                cards, t.total_ms, t.ui_max_ms, t.frames, st.browse_ids.size());
  }
  ~Fixture() { ImGui::DestroyContext(); }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  void frame() {
    bench_ui_frame(ImVec2(1280, 820), [&] { quizui_question_browser(app, st); });
  }

  struct Timing {
    double total_ms = 0;
    double ui_max_ms = 0;
    int frames = 0;
  };
  // Frames until the list of the current filters and Store is on show.
  Timing settle() {
    Timing t;
    const Clock::time_point t0 = Clock::now();
    do {
      const Clock::time_point f0 = Clock::now();
      frame();
      t.ui_max_ms = std::max(t.ui_max_ms, bench_ms_since(f0));
      ++t.frames;
    } while ((st.browse_key != quizui_browse_key(st) || st.browse_generation != app.store.generation) &&
             bench_ms_since(t0) < 10000);
    t.total_ms = bench_ms_since(t0);
    return t;
  }
  // As the bank page's "Browse" opens it.
  Timing open(const std::string& bank) {
    st.bank_id = bank;
    st.browse_key.assign(1, '\x01');
    return settle();
  }
};

Fixture& fixture(int cards) { return bench_fixture_of_size<Fixture>(cards); }

void report(benchmark::State& state, Fixture& f, double ui_max_sum, double frames_sum) {
  const double n = static_cast<double>(state.iterations());
  state.counters["ui_max_ms"] = n > 0 ? ui_max_sum / n : 0;
  state.counters["frames"] = n > 0 ? frames_sum / n : 0;
  state.counters["shown"] = static_cast<double>(f.st.browse_ids.size());
}

// Typing in the search field: each keystroke one letter more of "cardiac
// vessel", then the field emptied again.
void BM_QuestionBrowserKeystroke(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  f.open(f.subject);
  const std::string typed = "cardiac vessel";
  size_t at = 0;
  double ui = 0, frames = 0;
  for (auto _ : state) {
    at = at == typed.size() ? 0 : at + 1;
    f.st.browse_search = typed.substr(0, at);
    const Fixture::Timing t = f.settle();
    state.SetIterationTime(t.total_ms / 1000);
    ui += t.ui_max_ms;
    frames += t.frames;
  }
  report(state, f, ui, frames);
  f.st.browse_search.clear();
}

// Opening the browser on a subject (10,000 questions), then on another.
void BM_QuestionBrowserOpen(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  bool first = false;
  double ui = 0, frames = 0;
  for (auto _ : state) {
    first = !first;
    const Fixture::Timing t = f.open(first ? f.other : f.subject);
    state.SetIterationTime(t.total_ms / 1000);
    ui += t.ui_max_ms;
    frames += t.frames;
  }
  report(state, f, ui, frames);
}

// One question of the list flagged and unflagged (the bulk bar's Flag): the
// list of the changed Store.
void BM_QuestionBrowserAfterChange(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  f.open(f.subject);
  double ui = 0, frames = 0;
  for (auto _ : state) {
    quizui_browse_flag(f.app.store, {f.question});
    const Fixture::Timing t = f.settle();
    state.SetIterationTime(t.total_ms / 1000);
    ui += t.ui_max_ms;
    frames += t.frames;
  }
  report(state, f, ui, frames);
}

// What the main thread pays for the worker's snapshot after one question
// changed: the journal followed, the change read into the source (one chunk
// copied), the chunk list taken.
void BM_QuestionBrowserSnapshotAfterOneChange(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  f.open(f.subject);
  QuestionSource& src = f.st.browse_work.source;
  for (auto _ : state) {
    state.PauseTiming();
    quizui_browse_flag(f.app.store, {f.question});
    state.ResumeTiming();
    question_source_sync(src, f.app.store, 2.0);
    QuestionSnapshot snapshot = question_source_snapshot(src);
    benchmark::DoNotOptimize(snapshot.data());
    state.PauseTiming();
    snapshot.clear();
    state.ResumeTiming();
  }
  state.counters["chunks"] = static_cast<double>(src.chunks.size());
}

// Nothing changed: the rows in view only.
void BM_QuestionBrowserFrame(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  f.open(f.subject);
  for (auto _ : state) f.frame();
  state.counters["shown"] = static_cast<double>(f.st.browse_ids.size());
}

// By size, so that each collection is loaded once.
const bool registered = [] {
  for (int cards : {5000, 20000, 80000}) {
    benchmark::RegisterBenchmark("BM_QuestionBrowserKeystroke", BM_QuestionBrowserKeystroke)
        ->Arg(cards)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_QuestionBrowserOpen", BM_QuestionBrowserOpen)
        ->Arg(cards)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_QuestionBrowserAfterChange", BM_QuestionBrowserAfterChange)
        ->Arg(cards)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_QuestionBrowserSnapshotAfterOneChange", BM_QuestionBrowserSnapshotAfterOneChange)
        ->Arg(cards)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_QuestionBrowserFrame", BM_QuestionBrowserFrame)
        ->Arg(cards)->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
