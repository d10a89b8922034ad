// The Quizzes badge and the quiz statistics page on the heavy student (50,000 questions in 30 banks, 2,000 attempts): the badge's UI-thread cost after a card answer and after a question answer should add well under 1 ms (p99 too); the first statistics frame under 16 ms.
// At 5,000, 20,000 and 80,000 cards (VIZIVUDADER_BENCH_SIZES="5000 20000" runs fewer; VIZIVUDADER_BENCH_ANSWERS
// sets the answers timed, 300 by default); a table at the end sets
// each figure beside the 20,000-card one. Collections are cached in VIZIVUDADER_BENCH_CACHE.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "bench/heavy/heavy_collection.h"
#include "bench/size_figures.h"
#include "cards/sched/answer.h"
#include "quiz/counts.h"
#include "quiz/qstate.h"
#include "quiz/snapshot.h"
#include "quiz/stats.h"
#include "quiz/screens/quiz_screen.h"
#include "quiz/screens/statistics_page.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Fixture {
  int cards = 0;
  App app;
  QuizScreenState st;
  SchedClock clock = heavy_clock();
  std::vector<std::string> review_cards;
  std::vector<std::string> questions;
  std::string bank;  // the first bank, for the statistics of one bank

  explicit Fixture(int n) : cards(n) {
    store_load_file(app.store, heavy_data_file(heavy_student(n)));
    app.today = clock.today;
    store_for_each_live(app.store, "cards", [&](const json& c) {
      if (sched_card_state(c) == kCardReview && review_cards.size() < 2000) review_cards.push_back(json_get_string(c, "id"));
    });
    store_for_each_live(app.store, "questions", [&](const json& q) {
      if (questions.size() < 5000) questions.push_back(json_get_string(q, "id"));
    });
    store_for_each_live(app.store, "banks", [&](const json& b) {
      if (bank.empty()) bank = json_get_string(b, "id");
    });
  }
};

Fixture& fixture(int cards) { return bench_fixture_of_size<Fixture>(cards); }


// figure name -> cards -> value (ms), for the table at the end.
std::map<std::string, std::map<int, double>>& table() {
  static std::map<std::string, std::map<int, double>> t;
  return t;
}

void report(benchmark::State& state, const std::string& name, int cards, std::vector<double> samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  const double median = samples[samples.size() / 2];
  const double p99 = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
  state.counters["median_ms"] = median;
  state.counters["p99_ms"] = p99;
  state.counters["max_ms"] = samples.back();
  table()[name + " median"][cards] = median;
  table()[name + " p99"][cards] = p99;
}

// The badge once the first full read (on a worker) has landed.
void settle_badge(Fixture& f) {
  quizui_badge_count(f.app, f.st);
  while (quiz_counts_pending(f.st.counts)) {
    quiz_counts_wait(f.st.counts, f.app.store);
    quizui_badge_count(f.app, f.st);
  }
}

// Times one call as the iteration's time (a manual-time benchmark).
template <class Fn>
void timed(benchmark::State& state, std::vector<double>& samples, Fn&& fn) {
  const auto t0 = Clock::now();
  benchmark::DoNotOptimize(fn());
  const double ms = bench_ms_since(t0);
  samples.push_back(ms);
  state.SetIterationTime(ms / 1000.0);
}

// The badge (the sidebar asks for it every frame) after one card answer; the
// answer and its undo are not timed.
void BadgeAfterCardAnswer(benchmark::State& state, int cards) {
  Fixture& f = fixture(cards);
  settle_badge(f);
  AnswerInfo info;
  info.device_name = "laptop";
  std::vector<double> samples;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& id = f.review_cards[i++ % f.review_cards.size()];
    const json before = *store_get(f.app.store, "cards", id);
    const SchedOutcome out = sched_answer_card(f.app.store, id, 3, f.clock, info);
    timed(state, samples, [&] { return quizui_badge_count(f.app, f.st); });
    sched_undo_answer(f.app.store, json_get_string(out.changes, "revlog_id"), before, "laptop");
    quizui_badge_count(f.app, f.st);
  }
  report(state, "badge after a card answer", cards, std::move(samples));
}

// The badge after one question's schedule changed (what an answered question
// changes for the counts).
void BadgeAfterQuestionAnswer(benchmark::State& state, int cards) {
  Fixture& f = fixture(cards);
  settle_badge(f);
  std::vector<double> samples;
  size_t i = 0;
  for (auto _ : state) {
    quiz_update_qstate(f.app.store, f.questions[i % f.questions.size()], i % 3 == 0 ? 0.0 : 1.0, 2, f.app.today);
    ++i;
    timed(state, samples, [&] { return quizui_badge_count(f.app, f.st); });
  }
  report(state, "badge after a question answer", cards, std::move(samples));
}

// A finished quiz of 20 questions: its attempt and 20 schedules.
void BadgeAfterQuizFinish(benchmark::State& state, int cards) {
  Fixture& f = fixture(cards);
  settle_badge(f);
  std::vector<double> samples;
  size_t i = 0;
  for (auto _ : state) {
    json items = json::array();
    for (int k = 0; k < 20; ++k) {
      const std::string& q = f.questions[i++ % f.questions.size()];
      quiz_update_qstate(f.app.store, q, k % 4 == 0 ? 0.0 : 1.0, 2, f.app.today);
      items.push_back({{"q", q}, {"f", k % 4 == 0 ? 0.0 : 1.0}, {"r", {{"answered", true}}}});
    }
    json attempt = {{"bank_id", f.bank}, {"day", f.app.today}, {"at", 1}, {"total", 20}, {"score", 15},
                    {"items", items}};
    store_put(f.app.store, "attempts", attempt);
    timed(state, samples, [&] { return quizui_badge_count(f.app, f.st); });
  }
  report(state, "badge after a finished 20-question quiz", cards, std::move(samples));
}

// What the badge cost before the counts followed the journal: every bank's
// counts rebuilt after any change (a card answer here).
void FullRebuildAfterCardAnswer(benchmark::State& state, int cards) {
  Fixture& f = fixture(cards);
  AnswerInfo info;
  info.device_name = "laptop";
  std::vector<double> samples;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& id = f.review_cards[i++ % f.review_cards.size()];
    const json before = *store_get(f.app.store, "cards", id);
    const SchedOutcome out = sched_answer_card(f.app.store, id, 3, f.clock, info);
    timed(state, samples, [&] { return quiz_counts_rebuild(f.app.store, f.app.today); });
    sched_undo_answer(f.app.store, json_get_string(out.changes, "revlog_id"), before, "laptop");
  }
  report(state, "before: full rebuild after a card answer", cards, std::move(samples));
}

// A full read of the counts (start-up, another content): each refresh on the
// UI thread takes a slice of the snapshot, the worker reads it; beside it the
// time until the counts land.
void CountsFullRead(benchmark::State& state, int cards) {
  Fixture& f = fixture(cards);
  std::vector<double> ui, land;
  for (auto _ : state) {
    QuizCounts counts;
    const auto start = Clock::now();
    double worst = 0;
    do {
      const auto t0 = Clock::now();
      quiz_counts_refresh(counts, f.app.store, f.app.today);
      worst = std::max(worst, bench_ms_since(t0));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (quiz_counts_pending(counts));
    land.push_back(bench_ms_since(start));
    ui.push_back(worst);
    state.SetIterationTime(worst / 1000.0);
  }
  report(state, "full read of the counts: worst UI refresh", cards, ui);
  std::sort(land.begin(), land.end());
  table()["full read of the counts: until it lands"][cards] = land[land.size() / 2];
  state.counters["land_ms"] = land[land.size() / 2];
}

// A finished quiz of the bank, so that every statistics frame below is the
// first one over a changed Store.
void add_attempt(Fixture& f, size_t n) {
  json items = json::array();
  for (int k = 0; k < 20; ++k) {
    items.push_back({{"q", f.questions[(n * 20 + k) % f.questions.size()]}, {"f", k % 3 ? 1.0 : 0.0},
                     {"ms", 4000}, {"r", {{"answered", true}, {"conf", k % 4}}}});
  }
  json attempt = {{"bank_id", f.bank}, {"day", f.app.today}, {"at", 1}, {"pct", 60.0}, {"items", items}};
  store_put(f.app.store, "attempts", attempt);
}

// The statistics page opened after a change: its first frame, the worst
// frame until the figures land, and how long that takes.
void StatisticsFirstFrame(benchmark::State& state, int cards, bool one_bank) {
  Fixture& f = fixture(cards);
  std::vector<double> first, later, land;
  size_t n = 0;
  for (auto _ : state) {
    add_attempt(f, n++);
    quizui_open_statistics(f.st, one_bank ? f.bank : std::string());
    const auto start = Clock::now();
    quizui_stats_refresh(f.app, f.st, f.st.stats_bank_id);
    first.push_back(bench_ms_since(start));
    state.SetIterationTime(first.back() / 1000.0);
    double worst = 0;
    while (!f.st.stats_valid) {
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
      const auto t0 = Clock::now();
      quizui_stats_refresh(f.app, f.st, f.st.stats_bank_id);
      worst = std::max(worst, bench_ms_since(t0));
    }
    later.push_back(worst);
    land.push_back(bench_ms_since(start));
  }
  const std::string name = one_bank ? "statistics, one bank: " : "statistics, all banks: ";
  report(state, name + "first frame", cards, first);
  report(state, name + "worst frame until they land", cards, later);
  std::sort(land.begin(), land.end());
  table()[name + "until they land"][cards] = land[land.size() / 2];
  state.counters["land_ms"] = land[land.size() / 2];
}

// What the page's first frame cost before: the statistics worked out on the
// UI thread, after the same change.
void StatisticsOnTheUiThread(benchmark::State& state, int cards, bool one_bank) {
  Fixture& f = fixture(cards);
  std::vector<double> samples;
  size_t n = 1000;
  for (auto _ : state) {
    add_attempt(f, n++);
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(quiz_bank_statistics(f.app.store, one_bank ? f.bank : std::string(), f.app.today, 0));
    samples.push_back(bench_ms_since(t0));
    state.SetIterationTime(samples.back() / 1000.0);
  }
  report(state, one_bank ? "before: statistics on the UI thread, one bank" : "before: statistics on the UI thread, all banks",
         cards, std::move(samples));
}

std::vector<int> sizes() {
  std::vector<int> out;
  const char* env = std::getenv("VIZIVUDADER_BENCH_SIZES");
  std::istringstream in(env && *env ? env : "5000 20000 80000");
  for (int n; in >> n;) out.push_back(n);
  return out;
}

void print_table() {
  std::printf("\n%-44s %12s %12s %12s   (ms; x = beside 20k)\n", "figure", "5k", "20k", "80k");
  for (const auto& [name, by_size] : table()) {
    const auto base = by_size.find(20000);
    std::printf("%-44s", name.c_str());
    for (int n : {5000, 20000, 80000}) {
      const auto it = by_size.find(n);
      if (it == by_size.end()) {
        std::printf(" %12s", "-");
      } else if (base != by_size.end() && base->second > 0) {
        char cell[32];
        std::snprintf(cell, sizeof cell, "%.3g x%.2f", it->second, it->second / base->second);
        std::printf(" %12s", cell);
      } else {
        std::printf(" %12.3g", it->second);
      }
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* env = std::getenv("VIZIVUDADER_BENCH_ANSWERS");
  const int answers = env && std::atoi(env) > 0 ? std::atoi(env) : 300;
  // Sizes outermost, so each collection is loaded once.
  for (int n : sizes()) {
    const std::string k = std::to_string(n / 1000) + "k";
    benchmark::RegisterBenchmark(("BadgeAfterCardAnswer/" + k).c_str(), BadgeAfterCardAnswer, n)
        ->UseManualTime()->Iterations(answers)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BadgeAfterQuestionAnswer/" + k).c_str(), BadgeAfterQuestionAnswer, n)
        ->UseManualTime()->Iterations(answers)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BadgeAfterQuizFinish/" + k).c_str(), BadgeAfterQuizFinish, n)
        ->UseManualTime()->Iterations(std::max(1, answers / 10))->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("FullRebuildAfterCardAnswer/" + k).c_str(), FullRebuildAfterCardAnswer, n)
        ->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("CountsFullRead/" + k).c_str(), CountsFullRead, n)
        ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    for (const bool one_bank : {false, true}) {
      const std::string which = one_bank ? "bank/" : "all/";
      benchmark::RegisterBenchmark(("StatisticsOnTheUiThread/" + which + k).c_str(), StatisticsOnTheUiThread, n,
                                   one_bank)
          ->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("StatisticsFirstFrame/" + which + k).c_str(), StatisticsFirstFrame, n, one_bank)
          ->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_table();
  return 0;
}
