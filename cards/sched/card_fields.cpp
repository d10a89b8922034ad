/*
 * Writes SM-2 values or a fresh start into a card's JSON and shortens intervals to labels.
 */
#include "cards/sched/card_fields.h"

#include <cmath>
#include <cstdio>

namespace {

// Two decimals, halves away from zero as written in decimal (2.005 -> 2.01,
// although 2.005 * 100 comes out just below 200.5 in binary).
double round2(double x) {
  const double scaled = x * 100;
  return std::round(scaled + std::copysign(1e-9, scaled)) / 100;
}

}  // namespace

void sched_write_sm2_fields(const Sm2Values& v, json& card) {
  if (!card.is_object()) return;
  card["ease"] = round2(v.ease);
  card["interval"] = v.interval;
  card["reps"] = v.reps;
  card["lapses"] = v.lapses;
  card["due"] = v.due;
}

void sched_card_reset_to_new(json& card, int32_t day) {
  if (!card.is_object()) return;
  Sm2Values v;
  v.due = day;
  sched_write_sm2_fields(v, card);
  card["first_day"] = -1;
  card["state"] = 0;
  // fsrs_memory_of_card uses a valid "stab" and "diff" before it checks for a new card, so leaving
  // them would give the reset card its old memory.
  for (const char* key : {"step", "due_at", "stab", "diff", "last_review"}) card.erase(key);
}

std::string sched_interval_label(int32_t days) {
  if (days <= 0) return "now";
  char buf[32];
  // 45 days is 1.5 months and gives "2mo"; 364 gives "12mo", 365 "1.0y".
  if (days < 30) std::snprintf(buf, sizeof buf, "%dd", days);
  else if (days < 365) std::snprintf(buf, sizeof buf, "%dmo", static_cast<int>(std::lround(days / 30.0)));
  else std::snprintf(buf, sizeof buf, "%.1fy", days / 365.0);
  return buf;
}
