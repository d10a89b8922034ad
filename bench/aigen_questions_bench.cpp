// Questions from the heavy student's 20,000 cards, as the Quizzes screen asks
// for them from one deck holding every card: the page's largest count (40)
// and every card (no limit), with single best answers and true/false
// statements. Each must stay under 100 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ai/material/questions.h"
#include "bench/heavy/heavy_collection.h"

namespace {

struct Fixture {
  Store store;
  std::vector<std::string> cards;

  Fixture() {
    HeavyCollection spec;
    spec.cards = heavy_cards_wanted(20000);
    spec.answers_per_card = 0;
    heavy_build(store, spec);
    for (const json* card : store_list(store, "cards")) cards.push_back(json_get_string(*card, "id"));
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_QuestionsFromCards(benchmark::State& state) {
  Fixture& f = fixture();
  const int32_t count = static_cast<int32_t>(state.range(0));
  size_t made = 0;
  uint32_t seed = 1;
  for (auto _ : state) {
    const std::vector<Question> qs = aigen_questions_from_cards(f.store, f.cards, count, {"mcq", "tf"}, seed++);
    made = qs.size();
    benchmark::DoNotOptimize(qs.data());
  }
  state.counters["cards"] = static_cast<double>(f.cards.size());
  state.counters["questions"] = static_cast<double>(made);
}
BENCHMARK(BM_QuestionsFromCards)->Arg(40)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
