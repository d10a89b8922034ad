// A heavy student's collection for benchmarks and the large-data tests:
// decks, notes and cards made through the card functions, answered ten times
// each over two years through the scheduler; optionally question banks with
// their questions and finished quizzes, and calendar events, made through the
// quiz and planner functions. Any thread; deterministic for a size (ids and
// stamps aside).
#pragma once

#include <cstdint>
#include <string>

#include "cards/sched/records.h"
#include "core/store.h"

struct HeavyCollection {
  int cards = 20000;
  int decks = 30;           // 5 subjects with 5 units each, and the subjects
  int answers_per_card = 10;
  int days = 700;           // history length; the last day is `today` - 1
  int questions = 0;        // spread over `banks` banks
  int banks = 30;           // 5 subjects with 5 units each, and the subjects
  int attempts = 0;         // finished quizzes of 20 questions over the history
  int events = 0;           // calendar events, `repeating_events` of them repeating
  int repeating_events = 0;
};

// The heavy student of the large-data benchmarks: `cards` cards beside
// 50,000 questions in 30 banks, 2,000 attempts and 2,000 events (200 repeating).
HeavyCollection heavy_student(int cards);

// $VIZIVUDADER_BENCH_CARDS when set, else the default.
int heavy_cards_wanted(int def);

// Today of the fixture's clock: the history ends yesterday.
SchedClock heavy_clock();

// Fills an empty store.
void heavy_build(Store& s, const HeavyCollection& spec);

// The path of a cached "data.json" of that size, built on first use in
// $VIZIVUDADER_BENCH_CACHE (else the system's temporary folder).
std::string heavy_data_file(const HeavyCollection& spec);
