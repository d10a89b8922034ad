// Quizzes over a bank of 50,000 questions: picking 100 of them and the bank
// statistics over 5,000 attempts should each stay under 50 ms once the
// question and attempt views are read (they then follow the Store change by
// change). Beside each, the floor: one pass over the same records. The
// first call after loading, which reads the views, is reported too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/timeid.h"
#include "quiz/pick.h"
#include "quiz/stats.h"

namespace {

constexpr int kQuestions = 50000;
constexpr int kAttempts = 5000;
constexpr int kItemsEach = 20;
constexpr int kToday = 20000;

std::string put(Store& s, const char* coll, json fields) { return json_get_string(store_put(s, coll, fields), "id"); }

struct Fixture {
  Store store;
  std::string bank;

  Fixture() {
    Store s;
    bank = put(s, "banks", {{"name", "Medicine"}, {"description", ""},
                            {"options", {{"blueprint", {{"cardio", 30}, {"renal", 20}, {"pharm", 10}}}}}});
    std::vector<std::string> subs;
    for (int b = 0; b < 20; ++b) subs.push_back(put(s, "banks", {{"name", "Medicine::Unit " + std::to_string(b)}}));
    const char* topics[] = {"cardio::valves", "cardio::rhythm", "renal", "pharm", "neuro", "gi", "endo", "resp"};
    std::vector<std::string> ids;
    ids.reserve(kQuestions);
    for (int i = 0; i < kQuestions; ++i) {
      const std::string n = std::to_string(i);
      json q = {{"bank_id", subs[i % subs.size()]},
                {"type", i % 10 == 0 ? "multi" : "mcq"},
                {"stem", "Question " + n + ": which drug is first line in stage " + std::to_string(i % 5) + "?"},
                {"options", {"Digoxin", "Furosemide", "Bisoprolol", "None of the above"}},
                {"answer", i % 3},
                {"explanation", "Because of the mechanism described in lecture " + std::to_string(i % 40)},
                {"tags", {topics[i % 8], i % 3 ? "year2" : "year1"}},
                {"difficulty", i % 4},
                {"report", ""},
                {"flagged", i % 50 == 0},
                {"created_at", int64_t{1700000000000} + i}};
      if (i % 10 == 0) q["answers"] = {0, 2};
      ids.push_back(put(s, "questions", q));
    }
    for (int a = 0; a < kAttempts; ++a) {
      json items = json::array();
      for (int k = 0; k < kItemsEach; ++k) {
        const size_t qi = (static_cast<size_t>(a) * 7919 + static_cast<size_t>(k) * 104729) % ids.size();
        json item = {{"q", ids[qi]},
                     {"r", {{"answered", true}, {"choice", (a + k) % 4}, {"conf", k % 4}}},
                     {"f", (a + k) % 3 ? 1.0 : 0.0},
                     {"p", (a + k) % 3 ? 1.0 : 0.0},
                     {"ms", 20000 + k * 300}};
        if (k % 9 == 0) item["first"] = {{"answered", true}, {"choice", 1}};
        items.push_back(item);
      }
      const int day = kToday - (kAttempts - a) / 20;
      put(s, "attempts", {{"bank_id", bank}, {"day", day}, {"at", int64_t{day} * 86400000 + a},
                          {"pct", 100.0 * (a % 7) / 7}, {"items", items}, {"mode", "practice"}});
    }
    // Stored and read back as data.json is, so records have their loaded layout.
    store_load_json(store, store_to_json(s));
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_PickHundred(benchmark::State& state) {
  Fixture& f = fixture();
  QuizOptions options;
  options.bank_ids = {f.bank};
  options.count = 100;
  uint32_t seed = 1;
  quiz_pick_questions(f.store, options, kToday);  // the views are read once
  for (auto _ : state) {
    options.seed = seed++;
    benchmark::DoNotOptimize(quiz_pick_questions(f.store, options, kToday));
  }
}
BENCHMARK(BM_PickHundred)->Unit(benchmark::kMillisecond);

void BM_PickHundredByBlueprint(benchmark::State& state) {
  Fixture& f = fixture();
  QuizOptions options;
  options.bank_ids = {f.bank};
  options.count = 100;
  options.blueprint = {{"cardio", 30}, {"renal", 20}, {"pharm", 10}};
  uint32_t seed = 1;
  quiz_pick_questions(f.store, options, kToday);  // the views are read once
  for (auto _ : state) {
    options.seed = seed++;
    benchmark::DoNotOptimize(quiz_pick_questions(f.store, options, kToday));
  }
}
BENCHMARK(BM_PickHundredByBlueprint)->Unit(benchmark::kMillisecond);

// Floor of a pick: list the bank's questions and put them in creation order.
void BM_FloorListBankQuestions(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::vector<std::pair<int64_t, const json*>> list;
    store_for_each_live(f.store, "questions", [&](const json& q) {
      if (!json_get_string(q, "bank_id").empty()) list.emplace_back(json_get_int64(q, "created_at", 0), &q);
    });
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_FloorListBankQuestions)->Unit(benchmark::kMillisecond);

void BM_BankStatistics(benchmark::State& state) {
  Fixture& f = fixture();
  quiz_bank_statistics(f.store, f.bank, kToday, 0);  // the views are read once
  for (auto _ : state) benchmark::DoNotOptimize(quiz_bank_statistics(f.store, f.bank, kToday, 0));
}
BENCHMARK(BM_BankStatistics)->Unit(benchmark::kMillisecond);

// Floor of the statistics: read every item's question id and fraction once.
void BM_FloorWalkAttemptItems(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    double sum = 0;
    size_t ids = 0;
    store_for_each_live(f.store, "attempts", [&](const json& a) {
      auto items = a.find("items");
      if (items == a.end() || !items->is_array()) return;
      for (const json& item : *items) {
        sum += json_get_double(item, "f", 0);
        auto q = item.find("q");
        if (q != item.end() && q->is_string()) ids += q->get_ref<const std::string&>().size();
      }
    });
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(ids);
  }
}
BENCHMARK(BM_FloorWalkAttemptItems)->Unit(benchmark::kMillisecond);

// The first pick and statistics on a freshly loaded store read every question
// and attempt once.
void BM_FirstPickAndStatisticsAfterLoad(benchmark::State& state) {
  Fixture& f = fixture();
  QuizOptions options;
  options.bank_ids = {f.bank};
  options.count = 100;
  options.seed = 1;
  for (auto _ : state) {
    state.PauseTiming();
    Store fresh = f.store;
    state.ResumeTiming();
    benchmark::DoNotOptimize(quiz_pick_questions(fresh, options, kToday));
    benchmark::DoNotOptimize(quiz_bank_statistics(fresh, f.bank, kToday, 0));
  }
}
BENCHMARK(BM_FirstPickAndStatisticsAfterLoad)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
