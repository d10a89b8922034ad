// Review queue and session over the heavy student's collection; each step
// after one answer should stay under 1 ms at 20,000 cards (answer + next card
// and the remaining counts under 2 ms at 80,000); the queue and every deck's
// due counts after an answer under 1 ms at 5,000, 20,000 and 80,000 cards,
// growing at most linearly.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/heavy/heavy_collection.h"
#include "bench/size_figures.h"
#include "cards/sched/answer.h"
#include "cards/sched/queue.h"
#include "cards/sched/session.h"

namespace {

struct Fixture {
  Store store;
  SchedClock clock = heavy_clock();
  std::vector<std::string> decks;

  int cards = 0;

  explicit Fixture(int n) : cards(n) {
    store_load_file(store, heavy_data_file(heavy_student(n)));
    for (const json* d : store_list(store, "decks")) decks.push_back(json_get_string(*d, "id"));
  }
};

// One collection loaded at a time: the one of the size asked for last.
Fixture& fixture(int cards = heavy_cards_wanted(20000)) {
  static std::unique_ptr<Fixture> f;
  if (!f || f->cards != cards) {
    f.reset();
    f = std::make_unique<Fixture>(cards);
  }
  return *f;
}

// Answers the session's next card; the session starts again (its answers
// undone, so the collection stays as it was) when it ran dry or after 40.
struct Answerer {
  ReviewSession session;
  std::string next;
  int n = 0;

  void restart(Fixture& f) {
    while (!queue_undo(session, f.store).empty()) {}
    queue_start_session(session, f.store, StudyRequest{}, f.clock);
    next = queue_next_card(session, f.store, f.clock);
  }
  void answer(Fixture& f) {
    queue_answer(session, f.store, next, n++ % 4, f.clock, 3000, 2, "laptop");
    next = queue_next_card(session, f.store, f.clock);
  }
  void step(Fixture& f) {
    if (next.empty() || session.undo.size() >= 40) restart(f);
    answer(f);
  }
};

// Times `read` after each answer; the answer itself is not timed.
template <typename Read>
void after_answers(benchmark::State& state, Read read) {
  Fixture& f = fixture();
  Answerer a;
  for (auto _ : state) {
    state.PauseTiming();
    a.step(f);
    state.ResumeTiming();
    read(f);
  }
}

void gather_all(Fixture& f) { benchmark::DoNotOptimize(queue_gather(f.store, "", f.clock, -1)); }

void count_every_deck(Fixture& f) {
  for (const std::string& d : f.decks) benchmark::DoNotOptimize(queue_due_counts(f.store, d, f.clock, -1));
  benchmark::DoNotOptimize(queue_due_counts(f.store, "", f.clock, -1));
}

void BM_QueueGatherAfterAnswer(benchmark::State& state) {
  after_answers(state, gather_all);
  const QueueResult q = queue_gather(fixture().store, "", fixture().clock, -1);
  state.counters["new"] = static_cast<double>(q.new_ids.size());
  state.counters["review"] = static_cast<double>(q.review_ids.size());
  state.counters["learning"] = static_cast<double>(q.learning.size());
}
BENCHMARK(BM_QueueGatherAfterAnswer)->Unit(benchmark::kMillisecond);

void BM_DueCountsAfterAnswer(benchmark::State& state) { after_answers(state, count_every_deck); }
BENCHMARK(BM_DueCountsAfterAnswer)->Unit(benchmark::kMillisecond);

void BM_GatherAndDueCountsAfterAnswer(benchmark::State& state) {
  after_answers(state, [](Fixture& f) {
    gather_all(f);
    count_every_deck(f);
  });
}
BENCHMARK(BM_GatherAndDueCountsAfterAnswer)->Unit(benchmark::kMillisecond);

// The same at 5,000, 20,000 and 80,000 cards, with the median beside the
// 20,000-card one.
void BM_QueueAndDueCountsBySize(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  Fixture& f = fixture(cards);
  Answerer a;
  a.restart(f);
  gather_all(f);
  count_every_deck(f);
  SizeFigures figures;
  for (auto _ : state) {
    state.PauseTiming();
    a.step(f);
    state.ResumeTiming();
    figures.time([&] {
      gather_all(f);
      count_every_deck(f);
    });
  }
  figures.report(state, "queue_and_due_counts", cards);
}
BENCHMARK(BM_QueueAndDueCountsBySize)->Apply(bench_sizes)->Unit(benchmark::kMillisecond);

void BM_SessionAnswerAndNext(benchmark::State& state) {
  Fixture& f = fixture();
  Answerer a;
  a.restart(f);
  for (auto _ : state) {
    if (a.next.empty() || a.session.undo.size() >= 40) {
      state.PauseTiming();
      a.restart(f);
      state.ResumeTiming();
    }
    a.answer(f);
  }
}
BENCHMARK(BM_SessionAnswerAndNext)->Unit(benchmark::kMillisecond);

// A review card without stored memory state: its log is replayed.
void BM_AnswerWithoutMemoryState(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<std::string> ids;
  for (const json* c : store_list(f.store, "cards")) {
    if (sched_card_state(*c) == kCardReview) ids.push_back(json_get_string(*c, "id"));
  }
  size_t i = 0;
  AnswerInfo info;
  info.device_name = "laptop";
  for (auto _ : state) {
    state.PauseTiming();
    const std::string& id = ids[i++ % ids.size()];
    json* card = store_get(f.store, "cards", id);
    const json before = *card;
    card->erase("stab");
    card->erase("diff");
    store_touch(f.store, "cards", id);
    state.ResumeTiming();
    const SchedOutcome out = sched_answer_card(f.store, id, 2, f.clock, info);
    state.PauseTiming();
    sched_undo_answer(f.store, json_get_string(out.changes, "revlog_id"), before, "laptop");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AnswerWithoutMemoryState)->Unit(benchmark::kMillisecond);

void BM_SessionRemainingCounts(benchmark::State& state) {
  Fixture& f = fixture();
  Answerer a;
  a.step(f);
  for (auto _ : state) benchmark::DoNotOptimize(queue_remaining_counts(a.session, f.store));
}
BENCHMARK(BM_SessionRemainingCounts)->Unit(benchmark::kMillisecond);

}  // namespace
