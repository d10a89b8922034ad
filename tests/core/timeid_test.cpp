/*
 * Checks the conversions between calendar dates, day numbers (0 is 1970-01-01), clock texts and
 * millisecond instants, and the making of random ids. The local-time tests pin a zone through
 * ScopedTz first, since those results depend on the zone of the process, and separate blocks keep
 * one zone from reaching into the next. The date parsing tests preset the output with an odd value
 * to see whether it was written.
 */
#include "core/timeid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_tz.h"

namespace {

// An empty string passes too, so the length needs its own check.
bool is_lower_hex(const std::string& s) {
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// For 1900, 70 years of 365 days plus 17 leap days (1904 to 1968) make 25567, as 1900 itself has
// none. The year 2000 does have one, hence 11016 for February 29 and 11017 for March 1.
TEST(CivilDays, KnownDates) {
  struct Case {
    int y, m, d, day;
  } cases[] = {
      {1970, 1, 1, 0},    {1969, 12, 31, -1},   {2000, 3, 1, 11017}, {2000, 2, 29, 11016},
      {2024, 2, 29, 19782}, {1900, 1, 1, -25567}, {1600, 3, 1, -135080}, {3000, 12, 31, 376564},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    EXPECT_EQ(day_from_civil(c.y, c.m, c.d), c.day);
    int y = 0, m = 0, d = 0;
    day_to_civil(c.day, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
  }
}

// Walks day by day through about 2190 years on each side of 1970, so it passes year 0, which has
// to exist between -1 and 1 for the next-day check to hold. ASSERT stops at the first mismatch, as
// one mistake could otherwise print a flood of failures.
TEST(CivilDays, RoundTripAcrossCenturiesAndNegativeDays) {
  int prev_y = 0, prev_m = 0, prev_d = 0;
  day_to_civil(-800000, prev_y, prev_m, prev_d);
  for (int dn = -800000 + 1; dn <= 800000; ++dn) {
    int y = 0, m = 0, d = 0;
    day_to_civil(dn, y, m, d);
    ASSERT_EQ(day_from_civil(y, m, d), dn);
    // Each day follows the previous one in the calendar.
    const bool next_day = (y == prev_y && m == prev_m && d == prev_d + 1) ||
                          (y == prev_y && m == prev_m + 1 && d == 1) ||
                          (y == prev_y + 1 && m == 1 && d == 1 && prev_m == 12);
    ASSERT_TRUE(next_day) << dn;
    prev_y = y;
    prev_m = m;
    prev_d = d;
  }
}

TEST(DayText, FormatsAndWeekdays) {
  EXPECT_EQ(day_to_text(0), "1970-01-01");
  EXPECT_EQ(day_to_text(-1), "1969-12-31");
  EXPECT_EQ(day_to_text(19782), "2024-02-29");

  // Monday is 0 and Sunday 6. Day 0 was a Thursday, so the index is (day + 3) modulo 7, never
  // negative: for day -8, plain % gives -5, and adding 7 gives 2.
  EXPECT_EQ(day_weekday(0), 3);
  EXPECT_EQ(day_weekday(4), 0);
  EXPECT_EQ(day_weekday(-1), 2);
  EXPECT_EQ(day_weekday(-7), 3);
  EXPECT_EQ(day_weekday(-8), 2);
  EXPECT_EQ(day_weekday_name(0), "Thu");
  EXPECT_EQ(day_weekday_name(4), "Mon");
  EXPECT_EQ(day_weekday_name(-1), "Wed");
  EXPECT_EQ(day_weekday_name(10), "Sun");
}

TEST(DayParse, Accepts) {
  struct Case {
    const char* text;
    const char* day;
  } cases[] = {
      {"2024-02-29", "2024-02-29"},
      {"  2024/1/5\t", "2024-01-05"},
      {"2024-3-7", "2024-03-07"},
      {"2024.3.7", "2024-03-07"},
      {"1900-01-01", "1900-01-01"},
      {"3000-12-31", "3000-12-31"},
      // Arabic-Indic and Extended Arabic-Indic digits.
      {"\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4/\xD9\xA3/\xD9\xA7", "2024-03-07"},
      {"\xDB\xB2\xDB\xB0\xDB\xB2\xDB\xB4-\xDB\xB1\xDB\xB2-\xDB\xB3\xDB\xB1", "2024-12-31"},
  };
  for (const Case& c : cases) {
    int out = -12345;
    EXPECT_TRUE(day_parse(c.text, out)) << c.text;
    EXPECT_EQ(day_to_text(out), c.day) << c.text;
  }
}

TEST(DayParse, RefusesAndLeavesOutUntouched) {
  const char* cases[] = {
      "",
      "2023-02-29",
      "2024-04-31",
      "1899-12-31",
      "3001-01-01",
      "07-03-2024",
      "2024-03-07x",
      "2024-03-07 10:30",
      "2024-13-01",
      "2024-00-10",
      "2024-01-00",
      "2024-01",
      "2024-01-01-01",
      "2024--1-01",
      "99999999999999999999-01-01",
      "2024-01-99999999999999999999",
      "abc",
      "\xD9",
      "2024-01-0\xD9",
  };
  for (const char* text : cases) {
    int out = 777;
    EXPECT_FALSE(day_parse(text, out)) << text;
    EXPECT_EQ(out, 777) << text;
  }
  int out = 777;
  // The explicit length keeps the zero byte in the view; built from the bare literal, the view
  // would end before it and hold a valid date.
  EXPECT_FALSE(day_parse(std::string_view("2024-01-01\0", 11), out));
  EXPECT_EQ(out, 777);
}

TEST(ClockText, MinutesWrapAround) {
  struct Case {
    int minutes;
    const char* text;
  } cases[] = {
      {0, "00:00"},    {59, "00:59"},  {61, "01:01"},   {1439, "23:59"},    {1440, "00:00"},
      {-1, "23:59"},   {-30, "23:30"}, {1500, "01:00"}, {-1440, "00:00"},   {-2881, "23:59"},
  };
  // 1500 - 1440 = 60 gives 01:00, and -2881 + 3 * 1440 = 1439 gives 23:59.
  for (const Case& c : cases) EXPECT_EQ(time_hhmm_from_minutes(c.minutes), c.text) << c.minutes;
}

TEST(LocalTime, FollowsTimeZone) {
  {
    ScopedTz tz("UTC0");
    EXPECT_EQ(day_from_ms(0), 0);
    EXPECT_EQ(time_minute_of_day(0), 0);
    // 2024-02-29 13:45:30.999 UTC
    const int64_t ms = (int64_t{19782} * 86400 + 13 * 3600 + 45 * 60 + 30) * 1000 + 999;
    EXPECT_EQ(day_from_ms(ms), 19782);
    EXPECT_EQ(time_minute_of_day(ms), 13 * 60 + 45);
    EXPECT_EQ(time_hhmm_from_ms(ms), "13:45");
    // Instants before 1970 work too.
    EXPECT_EQ(day_from_ms(-86400000LL - 1000), -2);
    EXPECT_EQ(time_hhmm_from_ms(-60000), "23:59");
  }
  {
    // In a POSIX zone text the number is the hours to add to reach UTC, hence the minus for a zone
    // in the east. 22:10 UTC becomes 01:10 on the next day, 70 minutes past midnight.
    ScopedTz tz("XST-3");  // three hours east of UTC
    const int64_t ms = (int64_t{19782} * 86400 + 22 * 3600 + 10 * 60) * 1000;
    EXPECT_EQ(day_from_ms(ms), 19783);
    EXPECT_EQ(time_hhmm_from_ms(ms), "01:10");
    EXPECT_EQ(time_minute_of_day(ms), 70);
  }
  {
    ScopedTz tz("YST5");  // five hours west of UTC
    EXPECT_EQ(day_from_ms(0), -1);
    EXPECT_EQ(time_hhmm_from_ms(0), "19:00");
    EXPECT_EQ(time_minute_of_day(0), 19 * 60);
  }
}

TEST(LocalTime, TodayMatchesNow) {
  ScopedTz tz("XST-3");
  const int before = day_from_ms(time_now_ms());
  const int today = day_today();
  const int after = day_from_ms(time_now_ms());
  // Midnight may pass between the calls, so today may match either reading.
  EXPECT_TRUE(today == before || today == after);
  // Wall clock, in milliseconds.
  const int64_t now = time_now_ms();
  const int64_t secs = static_cast<int64_t>(std::time(nullptr));
  EXPECT_LE(std::llabs(now / 1000 - secs), 2);
}

TEST(Ids, RecordIdsAreFreshLowerHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = id_new();
    ASSERT_EQ(id.size(), 32u);
    ASSERT_TRUE(is_lower_hex(id)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(Ids, EachThreadHasItsOwnEngine) {
  // Threads started at the same moment must still make different ids.
  constexpr int kThreads = 8;
  // Sized before the threads start, so no slot moves while they run. Each thread writes only its
  // own slot, which needs no lock, and the slots are read after the joins. Engines seeded alike
  // would repeat the first id, so those are the ones compared.
  std::vector<std::string> first(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&first, t] {
      first[t] = id_new();
      for (int i = 0; i < 200; ++i) id_new();
    });
  }
  for (auto& th : threads) th.join();
  std::set<std::string> distinct(first.begin(), first.end());
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads));
  for (const auto& id : first) EXPECT_EQ(id.size(), 32u);
}

// The 64 in the function's name counts hex digits, which hold 256 bits.
TEST(Ids, TokensAreSixtyFourLowerHex) {
  const std::string a = id_random_hex64();
  const std::string b = id_random_hex64();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_TRUE(is_lower_hex(a)) << a;
  EXPECT_TRUE(is_lower_hex(b)) << b;
  EXPECT_NE(a, b);
}

}  // namespace
