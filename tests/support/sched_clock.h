// Scheduler clocks at a local date and time, and the schedule part of a card, for the card tests.
#pragma once

#include <cstdint>
#include <ctime>

#include "cards/sched/records.h"
#include "core/json_util.h"
#include "core/timeid.h"

// Milliseconds since 1970 of a local date and time.
inline int64_t local_ms(int y, int mo, int d, int h, int mi) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm)) * 1000;
}

inline SchedClock clock_at(int y, int mo, int d, int h, int mi) {
  SchedClock k;
  k.today = day_from_civil(y, mo, d);
  k.now_ms = local_ms(y, mo, d, h, mi);
  k.today_start_ms = sched_local_midnight_ms(k.today);
  return k;
}

// The schedule part of a card record: the twelve keys and "suspended".
inline json schedule_of(const json& card) {
  json out = json::object();
  for (const char* key : kCardScheduleKeys) {
    if (card.contains(key)) out[key] = card[key];
  }
  out["suspended"] = json_get_bool(card, "suspended", false);
  return out;
}
