/*
 * Builds the short labels for days and for minute counts, trying the relative words before the
 * calendar date and keeping no state between calls.
 */
#include "plan/day_text.h"

#include "core/timeid.h"

std::string plan_day_label(int day, int today) {
  // Tested first, so day -1 gives "no date" even when today is 0, not "yesterday".
  if (day < 0) return "no date";
  if (day == today) return "today";
  if (day == today + 1) return "tomorrow";
  if (day == today - 1) return "yesterday";
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int y = 0, m = 0, d = 0, today_year = 0, tm = 0, td = 0;
  day_to_civil(day, y, m, d);
  day_to_civil(today, today_year, tm, td);
  std::string out = day_weekday_name(day) + " " + std::to_string(d) + " " + kMonths[m - 1];
  if (y != today_year) out += " " + std::to_string(y);
  return out;
}

std::string plan_format_minutes(int minutes) {
  if (minutes < 1) return "-";
  if (minutes < 60) return std::to_string(minutes) + "m";
  std::string out = std::to_string(minutes / 60) + "h";
  // A zero remainder is dropped: 120 gives "2h", 61 gives "1h 1m".
  if (minutes % 60 != 0) out += " " + std::to_string(minutes % 60) + "m";
  return out;
}
