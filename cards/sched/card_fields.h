// The scheduling fields of a card record, written in place; the caller
// stores the change.
#pragma once

#include <cstdint>
#include <string>

#include "core/json_util.h"

struct Sm2Values {
  double ease = 2.5;
  int32_t interval = 0;
  int32_t reps = 0;
  int32_t lapses = 0;
  int32_t due = 0;  // day number
};

void sched_write_sm2_fields(const Sm2Values& values, json& card);
// A new card due on the day: SM-2 start values, no learning step and no
// FSRS memory.
void sched_card_reset_to_new(json& card, int32_t day);
// Short label of an interval in whole days: "now", "29d", "2mo", "1.0y".
std::string sched_interval_label(int32_t days);
