/*
 * Checks the wording of day labels and of durations in minutes, with today passed in.
 */
#include "plan/day_text.h"

#include <gtest/gtest.h>

#include "core/timeid.h"

TEST(PlanDayLabel, RelativeWordsShortDatesAndOtherYears) {
  const int today = day_from_civil(2025, 12, 10);  // a Wednesday
  struct Case {
    int day;
    const char* text;
  };
  // -1 means no date, while 0 is a real day. The year appears once it differs from today's.
  const Case cases[] = {
      {-1, "no date"},
      {today, "today"},
      {today - 1, "yesterday"},
      {today + 1, "tomorrow"},
      {day_from_civil(2025, 12, 12), "Fri 12 Dec"},
      {day_from_civil(2026, 1, 5), "Mon 5 Jan 2026"},
      {0, "Thu 1 Jan 1970"},
  };
  for (const Case& c : cases) EXPECT_EQ(plan_day_label(c.day, today), c.text) << c.day;
}

TEST(PlanFormatMinutes, HoursAndMinutes) {
  struct Case {
    int minutes;
    const char* text;
  };
  // Zero and negative give a dash; hours run on past 24 instead of becoming days.
  const Case cases[] = {{-5, "-"}, {0, "-"}, {1, "1m"}, {59, "59m"}, {60, "1h"}, {61, "1h 1m"}, {125, "2h 5m"}, {1440, "24h"}, {1500, "25h"}};
  for (const Case& c : cases) EXPECT_EQ(plan_format_minutes(c.minutes), c.text) << c.minutes;
}
