// The scheduling keys of a card, the review log record, the scheduler's
// clock and the readers every flashcard module uses for a card's state.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

// Card states ("state").
enum : int { kCardNew = 0, kCardLearning = 1, kCardReview = 2, kCardRelearning = 3 };

// The scheduling keys an answer writes and an undo restores, in this order.
inline constexpr std::array<const char*, 12> kCardScheduleKeys = {
    "state", "step", "due", "due_at", "interval", "ease", "stab", "diff", "reps", "lapses", "first_day", "last_review"};

// "kind" of a review log entry.
enum : int { kRevlogLearn = 0, kRevlogReview = 1, kRevlogRelearn = 2, kRevlogPractice = 3, kRevlogManual = 4 };

// One answer (or manual change) as kept in "revlog".
struct ReviewLogEntry {
  std::string card;
  std::string deck;
  std::string note;
  int64_t at = 0;   // ms since 1970
  int32_t day = 0;  // day number
  int grade = 0;    // 1 again .. 4 easy; 0 for a manual change
  int state = 0;    // the card's state before the answer
  int32_t ivl = 0;
  int32_t lastivl = 0;
  int64_t dur = 0;  // ms, 0..3,600,000
  int kind = kRevlogLearn;
  int conf = 0;     // 0..3
  bool has_stab = false;
  double stab = 0;
  bool has_diff = false;
  double diff = 0;
  double r = -1;    // written only when 0 or more
};

// The keys of the entry as a "revlog" record (without the Store's own keys).
// Manual changes write only card, deck, note, at, day, grade, state, ivl, kind.
json sched_revlog_entry_to_json(const ReviewLogEntry& entry);

// Taken once per operation and passed down.
struct SchedClock {
  int32_t today = 0;           // local day number
  int64_t now_ms = 0;          // ms since 1970
  int64_t today_start_ms = 0;  // today's local midnight
};

SchedClock sched_clock_now();
// Local midnight of a day number, from its civil date (daylight saving as the
// system decides), so whole days never drift by an hour.
int64_t sched_local_midnight_ms(int32_t day);
// The instant `days` calendar days after `ms` at the same local wall-clock time.
int64_t sched_add_local_days_ms(int64_t ms, int64_t days);

int sched_card_state(const json& card);  // 0..3
// The same from the card's "state" and "first_day" members (null: missing).
int sched_card_state_of(const json* state, const json* first_day);
bool sched_card_is_suspended(const json& card);
bool sched_card_is_buried(const json& card, int32_t day);
// Live "revlog" records of the card, oldest "at" first (equal times in id
// order), from a per-thread index kept current through the Store's journal.
std::vector<json*> sched_card_revlog(Store& s, std::string_view card_id);
