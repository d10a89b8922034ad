// The Quizzes screen's per-bank counts rebuilt after one change elsewhere in
// the Store (a card answered): 5,000 questions over 30 banks with 2,000
// schedule records should stay under one frame (16 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "app/app.h"
#include "core/timeid.h"
#include "quiz/screens/quiz_screen.h"

namespace {

constexpr int kQuestions = 5000;
constexpr int kToday = 20000;

std::string put(Store& s, const char* coll, json fields) { return json_get_string(store_put(s, coll, fields), "id"); }

struct Fixture {
  App app;
  QuizScreenState st;
  std::string card;

  Fixture() {
    Store s;
    std::vector<std::string> banks;
    for (int b = 0; b < 10; ++b) {
      const std::string top = "Subject " + std::to_string(b);
      banks.push_back(put(s, "banks", {{"name", top}}));
      banks.push_back(put(s, "banks", {{"name", top + "::Unit 1"}}));
      banks.push_back(put(s, "banks", {{"name", top + "::Unit 2"}}));
    }
    for (int i = 0; i < kQuestions; ++i) {
      const std::string id = put(s, "questions", {{"bank_id", banks[i % banks.size()]},
                                                  {"type", "mcq"},
                                                  {"stem", "Question " + std::to_string(i)},
                                                  {"options", {"a", "b", "c", "d"}},
                                                  {"answer", i % 4},
                                                  {"tags", {"topic" + std::to_string(i % 12)}}});
      if (i % 5 < 2) {
        json q = {{"id", id}, {"due", kToday - 3 + i % 7}, {"last_ok", i % 3 != 0}, {"seen", 1}};
        store_put(s, "qstate", q);
      }
    }
    card = put(s, "cards", {{"front", "f"}, {"back", "b"}});
    store_load_json(app.store, store_to_json(s));
    app.today = kToday;
  }
};

void BM_CountsAfterOneChange(benchmark::State& state) {
  static Fixture f;
  quizui_refresh_counts(f.app, f.st);  // the views are read once
  for (auto _ : state) {
    store_touch(f.app.store, "cards", f.card);
    quizui_refresh_counts(f.app, f.st);
    benchmark::DoNotOptimize(f.st.counts.size());
  }
}
BENCHMARK(BM_CountsAfterOneChange)->Unit(benchmark::kMillisecond);

}  // namespace
