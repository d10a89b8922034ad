/*
 * Pins how repeat rules are read, turned into day numbers and put into words. Most tests are
 * tables: a rule text goes in with its expected result, and the rule is streamed into the failure
 * message so a bad row can be found. Expansion starts from a rule text, a start day and a range,
 * and is checked both against hand-written rows and against a stored list of 200 cases. A separate
 * test holds expansion to a walk limit and a time limit when a rule has huge numbers or very long
 * lists.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "core/timeid.h"
#include "plan/events.h"
#include "support/test_support.h"

namespace {

// Days are plain integers with 1970-01-01 as 0, so adding 7 is one week later and earlier dates
// are negative.
int D(int y, int m, int d) { return day_from_civil(y, m, d); }

using Days = std::vector<int>;

TEST(CalRrule, ParsesFieldsAndDropsWhatItCannotRead) {
  // N stands for a rule without a usable UNTIL. Zero and negative numbers are real days, so
  // neither could mark a missing one.
  constexpr int N = kNoDay;
  // Weekdays run from 0 for MO to 6 for SU. An ordinal of 0 means BYDAY gave no number, and a
  // negative one counts from the end, so -1FR becomes {-1, 4}. A count of 0 means no COUNT limit.
  struct Case {
    const char* text;
    const char* freq;
    int interval, count, until;
    std::vector<std::pair<int, int>> byday;  // (ordinal, weekday)
    std::vector<int> bymonthday, bymonth;
    bool valid;
  };
  // A bad value falls back to its default and leaves the rule valid: INTERVAL=abc gives 1, while
  // 5000 is cut to 1000. Space before a number is accepted, space after it is not. A repeated FREQ
  // or COUNT takes the last value, but a second BYDAY adds to the first, so SU follows FR and TU
  // in the list. Day numbers outside -31..31, zero, and months outside 1..12 are dropped one by
  // one, without losing their neighbours. HOURLY is kept as text although the rule is invalid.
  const Case cases[] = {
      {"", "", 1, 0, N, {}, {}, {}, false},
      {"  RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10 ", "WEEKLY", 1, 10, N, {{0, 0}, {0, 2}}, {}, {}, true},
      {"freq=weekly", "WEEKLY", 1, 0, N, {}, {}, {}, true},
      {"rrule:FREQ=WEEKLY", "", 1, 0, N, {}, {}, {}, false},  // the prefix is only upper case
      {"FREQ=HOURLY", "HOURLY", 1, 0, N, {}, {}, {}, false},
      {"FREQ=DAILY;INTERVAL=0", "DAILY", 1, 0, N, {}, {}, {}, true},
      {"FREQ=DAILY;INTERVAL=abc", "DAILY", 1, 0, N, {}, {}, {}, true},
      {"FREQ=DAILY;INTERVAL=5000", "DAILY", 1000, 0, N, {}, {}, {}, true},
      {"FREQ=DAILY;INTERVAL=2 ;WKST=MO", "DAILY", 1, 0, N, {}, {}, {}, true},  // not wholly a number
      {"FREQ=DAILY;INTERVAL= 2", "DAILY", 2, 0, N, {}, {}, {}, true},
      {"FREQ=DAILY;COUNT=-2", "DAILY", 1, 0, N, {}, {}, {}, true},
      {"FREQ=DAILY;COUNT=x;UNTIL=2026011", "DAILY", 1, 0, N, {}, {}, {}, true},
      {"FREQ=DAILY;UNTIL=20260110T093000Z", "DAILY", 1, 0, D(2026, 1, 10), {}, {}, {}, true},
      // Days before 1970 are days like any other; -1 is 1969-12-31.
      {"FREQ=DAILY;UNTIL=19691231", "DAILY", 1, 0, -1, {}, {}, {}, true},
      {"FREQ=YEARLY;UNTIL=19650412T000000Z", "YEARLY", 1, 0, D(1965, 4, 12), {}, {}, {}, true},
      {"FREQ=DAILY;UNTIL=2026AB10", "DAILY", 1, 0, N, {}, {}, {}, true},
      {"FREQ=DAILY;FREQ=MONTHLY;COUNT=3;COUNT=4", "MONTHLY", 1, 4, N, {}, {}, {}, true},
      {"FREQ=MONTHLY;BYDAY= -1fr ,+2TU,XX,1,2XMO,;BYDAY=SU", "MONTHLY", 1, 0, N, {{-1, 4}, {2, 1}, {0, 6}}, {}, {},
       true},
      {"FREQ=MONTHLY;BYMONTHDAY=0,32,-31,15, 1;BYMONTH=13,0,12, 3", "MONTHLY", 1, 0, N, {}, {-31, 15, 1}, {12, 3},
       true},
      {"FREQ=YEARLY;;WKST=SU;BYSETPOS=1;junk", "YEARLY", 1, 0, N, {}, {}, {}, true},
  };
  for (const Case& c : cases) {
    const RepeatRule r = event_parse_rrule(c.text);
    EXPECT_EQ(r.freq, c.freq) << c.text;
    EXPECT_EQ(r.interval, c.interval) << c.text;
    EXPECT_EQ(r.count, c.count) << c.text;
    EXPECT_EQ(r.until, c.until) << c.text;
    std::vector<std::pair<int, int>> byday;
    // The table holds pairs, so the parsed days are turned into pairs too. Comparing vectors also
    // checks that days stay in the order they were written.
    for (const RepeatRuleDay& d : r.byday) byday.emplace_back(d.ordinal, d.weekday);
    EXPECT_EQ(byday, c.byday) << c.text;
    EXPECT_EQ(r.bymonthday, c.bymonthday) << c.text;
    EXPECT_EQ(r.bymonth, c.bymonth) << c.text;
    EXPECT_EQ(r.valid, c.valid) << c.text;
    // The quick validity check has to give the same answer as the flag from a full parse of the
    // same text.
    EXPECT_EQ(event_rrule_valid(c.text), c.valid) << c.text;
  }
}

// Each separator adds a piece: three semicolons in "a;;b;" give four pieces, two of them empty.
// Empty text gives one empty piece, not an empty list.
TEST(CalRrule, SplitKeepsEmptyPieces) {
  EXPECT_EQ(cal_split_text("", ';'), std::vector<std::string>({""}));
  EXPECT_EQ(cal_split_text("a;;b;", ';'), std::vector<std::string>({"a", "", "b", ""}));
  EXPECT_EQ(cal_split_text("abc", ';'), std::vector<std::string>({"abc"}));
}

// The expansion as the calendar reads it; several of these differ from RFC
// 5545 on purpose (the start day always counts, YEARLY stays in the start's
// month, ordinals count within the month, WEEKLY ignores BYMONTHDAY).
TEST(CalRrule, ExpandsDays) {
  // Since S is neither a Monday nor a Friday, the BYDAY rows below show that the start day is kept
  // even when it doesn't match the rule.
  const int S = D(2026, 1, 7);  // a Wednesday
  struct Case {
    const char* rule;
    // The series begins at start, while first and last only bound what is returned, both included.
    // COUNT is spent from start: with COUNT=3 and a range opening at S + 2, just the third day is
    // left.
    int start, first, last;
    Days exdates, expected;
  };
  // An unreadable rule gives the start day alone, unless that day is excluded. With INTERVAL=2 and
  // MO,FR from Wednesday 7 January, the start's own week counts as the first, so Friday 9 is in,
  // the week of 12 is skipped, and 19 and 23 follow. Months without a 31st are skipped, not
  // shortened, and 29 February waits for the next leap year. When BYMONTHDAY and BYDAY both appear
  // in a MONTHLY rule, BYMONTHDAY decides. In the last row 2024 - 1000 = 1024 is a multiple of 4,
  // and the 25th comes from the start day.
  const Case cases[] = {
      {"RRULE:FREQ=DAILY;COUNT=3", S, S, S + 10, {}, {S, S + 1, S + 2}},
      {"RRULE:FREQ=DAILY;COUNT=3", S, S, S + 10, {S + 1}, {S, S + 2}},  // excluded days still count
      {"FREQ=DAILY;COUNT=3", S, S + 2, S + 10, {}, {S + 2}},
      {"FREQ=DAILY;INTERVAL=3", S, S + 4, S + 12, {}, {S + 6, S + 9, S + 12}},
      {"rrule:FREQ=WEEKLY", S, S - 5, S + 30, {}, {S}},
      {"rrule:FREQ=WEEKLY", S, S - 5, S + 30, {S}, {}},
      {"freq=weekly", S, S, S + 14, {}, {S, S + 7, S + 14}},
      {"FREQ=WEEKLY;BYDAY=MO", S, S, D(2026, 1, 20), {}, {S, D(2026, 1, 12), D(2026, 1, 19)}},
      {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR", S, S, D(2026, 2, 1), {},
       {S, D(2026, 1, 9), D(2026, 1, 19), D(2026, 1, 23)}},
      {"FREQ=WEEKLY;BYMONTHDAY=1", S, S, S + 7, {}, {S, S + 7}},
      {"FREQ=MONTHLY", D(2026, 1, 31), D(2026, 1, 1), D(2026, 12, 31), {},
       {D(2026, 1, 31), D(2026, 3, 31), D(2026, 5, 31), D(2026, 7, 31), D(2026, 8, 31), D(2026, 10, 31),
        D(2026, 12, 31)}},
      {"FREQ=YEARLY", D(2024, 2, 29), D(2024, 1, 1), D(2033, 12, 31), {},
       {D(2024, 2, 29), D(2028, 2, 29), D(2032, 2, 29)}},
      {"FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", D(2026, 3, 29), D(2026, 1, 1), D(2028, 12, 31), {},
       {D(2026, 3, 29), D(2027, 3, 28), D(2028, 3, 26)}},
      {"FREQ=YEARLY;BYDAY=1MO", D(2026, 1, 5), D(2026, 1, 1), D(2028, 12, 31), {},
       {D(2026, 1, 5), D(2027, 1, 4), D(2028, 1, 3)}},
      {"FREQ=YEARLY;BYMONTHDAY=15", D(2026, 4, 15), D(2026, 1, 1), D(2027, 12, 31), {},
       {D(2026, 4, 15), D(2027, 4, 15)}},
      {"FREQ=MONTHLY;BYMONTHDAY=-1", D(2026, 1, 31), D(2026, 1, 1), D(2026, 4, 30), {},
       {D(2026, 1, 31), D(2026, 2, 28), D(2026, 3, 31), D(2026, 4, 30)}},
      {"FREQ=MONTHLY;BYMONTHDAY=-1;BYDAY=MO", D(2026, 1, 31), D(2026, 1, 1), D(2026, 4, 30), {},
       {D(2026, 1, 31), D(2026, 2, 28), D(2026, 3, 31), D(2026, 4, 30)}},
      {"FREQ=MONTHLY;BYDAY=1MO", S, S, D(2026, 3, 31), {}, {S, D(2026, 2, 2), D(2026, 3, 2)}},  // S is no Monday
      {"FREQ=DAILY;UNTIL=20260105", S, S - 10, S + 10, {}, {}},  // UNTIL before the start: nothing
      {"FREQ=DAILY;UNTIL=20260109T235959Z", S, S, S + 10, {}, {S, S + 1, S + 2}},
      {"FREQ=DAILY;UNTIL=20260109", S, S, S + 10, {}, {S, S + 1, S + 2}},
      {"FREQ=DAILY;UNTIL=2026010", S, S, S + 3, {}, {S, S + 1, S + 2, S + 3}},
      {"FREQ=DAILY", S, S + 10, S + 9, {}, {}},
      // An UNTIL before 1970 ends the series like any other.
      {"FREQ=DAILY;UNTIL=19691231", D(1969, 12, 21), D(1969, 12, 1), D(1970, 2, 1), {},
       {D(1969, 12, 21), D(1969, 12, 22), D(1969, 12, 23), D(1969, 12, 24), D(1969, 12, 25), D(1969, 12, 26),
        D(1969, 12, 27), D(1969, 12, 28), D(1969, 12, 29), D(1969, 12, 30), D(1969, 12, 31)}},
      {"FREQ=WEEKLY;UNTIL=19600101", D(1950, 1, 2), D(2025, 1, 1), D(2025, 12, 31), {}, {}},
      {"FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;UNTIL=19661030T090000Z", D(1960, 10, 30), D(1960, 1, 1), D(1970, 12, 31),
       {}, {D(1960, 10, 30), D(1961, 10, 29), D(1962, 10, 28), D(1963, 10, 27), D(1964, 10, 25), D(1965, 10, 31),
            D(1966, 10, 30)}},
      // Starts long before the range: the walk skips ahead without losing days.
      {"FREQ=DAILY;INTERVAL=7", D(1900, 1, 1), D(2026, 1, 1), D(2026, 1, 20), {},
       {D(2026, 1, 5), D(2026, 1, 12), D(2026, 1, 19)}},
      {"FREQ=MONTHLY;INTERVAL=5;BYMONTHDAY=1", D(2000, 1, 1), D(2026, 1, 1), D(2026, 12, 31), {},
       {D(2026, 4, 1), D(2026, 9, 1)}},
      {"FREQ=YEARLY;INTERVAL=4;BYMONTH=1,12", D(1000, 12, 25), D(2024, 1, 1), D(2024, 12, 31), {},
       {D(2024, 1, 25), D(2024, 12, 25)}},
  };
  for (const Case& c : cases) {
    // The range is printed as dates because the bare day numbers in a failed comparison are hard
    // to place.
    EXPECT_EQ(event_expand_days(c.rule, c.start, c.first, c.last, c.exdates), c.expected)
        << c.rule << " from " << day_to_text(c.start) << " in " << day_to_text(c.first) << ".."
        << day_to_text(c.last);
  }
}

// Random rules expanded by python-dateutil (tests/plan/rrule_peer.py).
TEST(CalRrule, AgreesWithDateutil) {
  const json cases = json_parse_safe(read_file_raw(VD_TEST_DIR "/fixtures/rrule_peer.json"));
  // Without these two checks an unreadable or shortened fixture would run few or no cases and
  // still pass.
  ASSERT_TRUE(cases.is_array());
  ASSERT_EQ(cases.size(), 200u);
  for (const json& c : cases) {
    const std::string rule = json_get_string(c, "rule");
    // The stored days use the same numbering as D(), so they go in and are compared without
    // conversion.
    const Days got = event_expand_days(rule, json_get_int(c, "start", 0), json_get_int(c, "first", 0),
                                       json_get_int(c, "last", 0), json_get_int_list(c, "exdates"));
    EXPECT_EQ(got, json_get_int_list(c, "expected")) << rule << " from " << day_to_text(json_get_int(c, "start", 0));
  }
}

TEST(CalRrule, OutsideRulesStayCheap) {
  // These loops build 40000 BYDAY entries and 40000 BYMONTHDAY entries, so going through the full
  // lists for each day of the walk would be slow.
  std::string long_lists = "FREQ=MONTHLY;BYDAY=";
  for (int i = 0; i < 20000; ++i) long_lists += "-3TU,5FR,";
  long_lists += ";BYMONTHDAY=";
  for (int i = 0; i < 20000; ++i) long_lists += "31,-29,";
  // The clock starts after the long text is built, so the limit measures expansion and not string
  // building.
  const auto t0 = std::chrono::steady_clock::now();
  // COUNT starts the walk at the start day; it examines at most 400000 days.
  EXPECT_TRUE(event_expand_days("FREQ=DAILY;COUNT=2147483647", 0, 1000000, 1000100, {}).empty());
  // The count is far too large for an int. Starting at day 0, a walk of 400000 days ends at
  // 399999, which leaves 399990 to 399999 in the range: 10 days.
  EXPECT_EQ(event_expand_days("FREQ=DAILY;COUNT=99999999999999", 0, 399990, 1000000, {}).size(), 10u);
  // The interval is cut to 1000 years and the range spans about 1000 days, so at most one yearly
  // date can fall inside it.
  EXPECT_LE(event_expand_days("FREQ=YEARLY;INTERVAL=99999999", -1000000000, 999999000, 1000000000, {}).size(), 1u);
  const Days many = event_expand_days(long_lists, 0, 0, 1000000, {});
  EXPECT_FALSE(many.empty());
  // The range goes on to day 1000000, so a last day below 400000 shows that the walk limit also
  // holds without COUNT.
  EXPECT_LT(many.back(), 400000);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  // The limit covers the four expansions together, as the clock is not restarted between them.
  EXPECT_LT(ms, 500.0 * kTimeScale);
}

TEST(CalRrule, DescribesRules) {
  // An interval of 1 is left out of the wording, and larger ones make the unit plural. COUNT and
  // UNTIL are added after a comma, with UNTIL cut to its date. BYMONTH does not show in the text,
  // and an invalid rule gives an empty string.
  const struct {
    const char* rule;
    const char* text;
  } cases[] = {
      {"FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10", "every week on Mon, Wed, 10 times"},
      {"FREQ=WEEKLY;INTERVAL=2;BYDAY=TU", "every 2 weeks on Tue"},
      {"FREQ=MONTHLY;BYDAY=-1FR", "every month on last Fri"},
      {"FREQ=MONTHLY;BYMONTHDAY=1,15", "every month on day 1, day 15"},
      {"FREQ=MONTHLY;BYMONTHDAY=-1,-2", "every month on the last day, day -2"},
      {"FREQ=DAILY;INTERVAL=3", "every 3 days"},
      {"FREQ=DAILY", "every day"},
      {"FREQ=MONTHLY;BYDAY=-2MO", "every month on Mon"},
      {"FREQ=MONTHLY;BYDAY=1SA,2SU,3MO,4TU,21WE,0TH", "every month on 1st Sat, 2nd Sun, 3rd Mon, 4th Tue, 21th Wed, Thu"},
      {"FREQ=MONTHLY;BYDAY=MO;BYMONTHDAY=3", "every month on Mon"},
      {"FREQ=YEARLY;BYMONTH=3;UNTIL=20301231T000000Z", "every year, until 2030-12-31"},
      {"FREQ=YEARLY;INTERVAL=2;COUNT=5", "every 2 years, 5 times"},
      {"FREQ=DAILY;UNTIL=19691231", "every day, until 1969-12-31"},
      {"FREQ=HOURLY", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(event_repeat_text(c.rule), c.text) << c.rule;
}

}  // namespace
