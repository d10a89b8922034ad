// Deck statistics: every figure of the Cards screen's statistics page for a
// deck selection and a period, computed in one call. Reads the Store only
// ("cards", "revlog", "cardnotes", "decks"); any thread, on a Store no other
// thread changes meanwhile.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cards/sched/records.h"
#include "core/store.h"

struct StatsQuery {
  std::string deck_id;  // the deck and its sub-decks; empty: all decks
  int32_t days = 30;    // period ending today; 0 or less: all time
};

struct PassCount {
  int32_t passed = 0;  // any grade but Again
  int32_t count = 0;
};

struct StatsBucket {
  std::string label;
  int32_t count = 0;
};

struct TagStats {
  std::string tag;
  int32_t passed = 0;
  int32_t count = 0;
};

struct StatsDay {
  int32_t day = 0;
  int32_t learn = 0;
  int32_t review = 0;
  int32_t relearn = 0;
  int32_t practice = 0;
};

struct DeckStats {
  int32_t total_cards = 0;
  int32_t new_cards = 0;
  int32_t learning_cards = 0;
  int32_t young_cards = 0;
  int32_t mature_cards = 0;
  int32_t suspended_cards = 0;
  int32_t buried_cards = 0;
  int32_t leech_notes = 0;
  int32_t total_notes = 0;
  int32_t today_answers = 0;
  int64_t today_ms = 0;
  int32_t period_answers = 0;
  int64_t period_ms = 0;
  double seconds_per_answer = 0;
  PassCount young_retention;
  PassCount mature_retention;
  PassCount review_retention;
  PassCount learning_retention;
  std::array<std::array<int32_t, 4>, 3> buttons{};  // [learning, young, mature][again .. easy]
  std::array<PassCount, 24> hours{};
  std::vector<StatsDay> history;  // oldest first, ending today
  std::array<PassCount, 3> confidence{};  // guessing, unsure, sure
  std::vector<std::string> sure_but_forgot;
  std::array<int32_t, 10> recall_buckets{};
  double average_recall = 0;
  double expected_recalled = 0;
  std::array<int32_t, 10> difficulty_buckets{};
  std::vector<StatsBucket> stability_buckets;
  std::vector<StatsBucket> interval_buckets;
  std::array<int32_t, 31> forecast{};
  int32_t overdue = 0;
  int32_t streak = 0;
  int32_t longest_streak = 0;
  int32_t days_studied = 0;
  std::map<int32_t, int32_t> heat;  // the 365 days ending today
  std::vector<TagStats> weak_tags;
  std::vector<std::string> most_lapsed;
};

// The oldest day an all-time history reaches back to: a damaged "day" in the
// log can't ask for more entries than ten years.
inline constexpr int32_t kStatsMaxHistoryDays = 3653;

DeckStats sched_statistics(Store& store, const StatsQuery& query, const SchedClock& clock);

// The same computation taken in slices, so that no frame carries all of it
// for a heavy collection. Main thread (or one thread per work and Store).
struct StatsWork;
std::shared_ptr<StatsWork> sched_statistics_start(Store& store, const StatsQuery& query, const SchedClock& clock);
// Works on until the result is complete (true) or `budget_ms` has passed. A
// Store changed since the work began (another generation) starts it afresh.
bool sched_statistics_step(StatsWork& work, Store& store, int64_t budget_ms);
// Share of the records visited so far, 0..1.
float sched_statistics_progress(const StatsWork& work);
const StatsQuery& sched_statistics_query(const StatsWork& work);
// The complete result, moved out; once, after a step gave true.
DeckStats sched_statistics_take(StatsWork& work);
