// Answering a card: writes the scheduler's result into the card, logs the
// answer in "revlog" and counts it in the day's "daystats" record. Also undo,
// the manual schedule changes (suspend, bury, forget, set a due date) and
// their log entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cards/sched/records.h"
#include "cards/sched/scheduler.h"
#include "core/store.h"

// How a card was answered.
struct AnswerInfo {
  int64_t answer_ms = 0;    // time spent on the card
  int32_t confidence = 0;   // 0..3
  std::string device_name;  // this device, for the day counter
  bool reschedule = true;   // false: practice, the card keeps its schedule
};

// "<day>_<device>", "this" standing in for an empty device name.
std::string sched_daystats_id(int32_t day, std::string_view device_name);

// grade: 0 again .. 3 easy. The outcome's changes also hold "revlog_id".
// A missing card gives an empty outcome and writes nothing.
SchedOutcome sched_answer_card(Store& s, std::string_view card_id, int grade, const SchedClock& clock,
                               const AnswerInfo& info);

// Restores the card's scheduling keys and "suspended" from `card_before`,
// deletes the log record and takes the review back off the day's counter:
// this device's record first, another device's only when this one has none.
// False, changing nothing, when the log record does not exist.
bool sched_undo_answer(Store& s, std::string_view revlog_id, const json& card_before,
                       std::string_view device_name);

void sched_set_suspended(Store& s, std::string_view card_id, bool suspended);
// Hidden through the end of `day`; -1 clears.
void sched_set_buried(Store& s, std::string_view card_id, int32_t day);
// The card becomes new, due on `day`; logged as a manual change.
void sched_forget_card(Store& s, std::string_view card_id, int32_t day);
// The card becomes a review card due on `due_day`; logged as a manual change.
void sched_set_due_date(Store& s, std::string_view card_id, int32_t due_day, int32_t today);
// Appends a kind-4 entry with the card's state and interval as they are now.
void sched_log_manual_change(Store& s, const json& card, int32_t day);
