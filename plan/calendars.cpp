#include "plan/calendars.h"

#include <ctime>

#include "core/timeid.h"

bool calendar_is_feed_calendar(const json& record) { return json_get_string(record, "kind") == "feed"; }

int64_t ics_local_to_ms(int day, int minute) {
  int year = 1970, month = 1, mday = 1;
  day_to_civil(day, year, month, mday);
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = mday;
  tm.tm_hour = minute / 60;  // mktime carries minute 1440 into the next day
  tm.tm_min = minute % 60;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm)) * 1000;
}
