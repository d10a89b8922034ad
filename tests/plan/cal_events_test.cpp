/*
 * Checks calendar events from the stored JSON to the days and minutes they take. event_from_json
 * turns a record into a CalendarEvent, replacing bad values by defaults, and event_to_json writes
 * it back; event_save stores that form. Repeats are then expanded into occurrences that keep the
 * first one's span and times, and from these come the covered days, the minutes taken on one day
 * and whether an event blocks time. kNoDay in the struct and null in the JSON both mean that there
 * is no end day, because -1 is a real day, 1969-12-31.
 */
#include "plan/events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/store.h"
#include "core/timeid.h"

namespace {

int D(int y, int m, int d) { return day_from_civil(y, m, d); }

using Days = std::vector<int>;

// Reading doesn't fail on odd input: a field that is missing, of the wrong type or out of range
// gets a default, and the rest of the record is still used.
TEST(CalEvent, ReadsRecordsByTheirRules) {
  constexpr int N = kNoDay;
  struct Case {
    const char* record;
    int start, end, end_day, priority;
    bool busy;
    const char* kind;
  };
  // Start and end are kept or dropped together: a start must be within 0-1439, an end at most
  // 1440, and on a single day the end must come after the start. An end day counts only if it is
  // later than the day. Without a true or false in "busy", a timed event is busy and an all-day
  // one isn't, so the text "no" leaves a timed event busy. Priority is cut to a whole number and
  // kept within 1-4: 2.7 gives 2, 9 gives 4.
  const Case cases[] = {
      {R"({})", -1, -1, N, 3, false, "event"},
      {R"({"day":10,"start":600,"end":660})", 600, 660, N, 3, true, "event"},
      {R"({"day":10,"start":600,"end":600})", -1, -1, N, 3, false, "event"},
      {R"({"day":10,"start":-5,"end":600})", -1, -1, N, 3, false, "event"},
      {R"({"day":10,"start":600,"end":1441})", -1, -1, N, 3, false, "event"},
      {R"({"day":10,"start":1440,"end":1440,"end_day":11})", -1, -1, 11, 3, false, "event"},
      {R"({"day":10,"start":1439,"end":1440})", 1439, 1440, N, 3, true, "event"},
      {R"({"day":10,"start":"600","end":660})", -1, -1, N, 3, false, "event"},
      {R"({"day":10,"end_day":10,"start":60,"end":120})", 60, 120, N, 3, true, "event"},
      {R"({"day":10,"end_day":9})", -1, -1, N, 3, false, "event"},
      // No end day is null; older files wrote -1, which is never after a day from 1970 on.
      {R"({"day":10,"end_day":null})", -1, -1, N, 3, false, "event"},
      {R"({"day":20190,"end_day":-1})", -1, -1, N, 3, false, "event"},
      {R"({"day":10,"end_day":"12"})", -1, -1, N, 3, false, "event"},
      {R"({"day":-3,"end_day":-1})", -1, -1, -1, 3, false, "event"},  // 1969-12-29 to 12-31
      {R"({"day":-3,"end_day":null,"start":600,"end":660})", 600, 660, N, 3, true, "event"},
      // Running into the next day, the end may come earlier in the day.
      {R"({"day":10,"end_day":11,"start":1320,"end":120})", 1320, 120, 11, 3, true, "event"},
      {R"({"day":10,"end_day":12,"start":600,"end":600})", 600, 600, 12, 3, true, "event"},
      {R"({"day":10,"start":1320,"end":120})", -1, -1, N, 3, false, "event"},
      {R"({"priority":0})", -1, -1, N, 1, false, "event"},
      {R"({"priority":9})", -1, -1, N, 4, false, "event"},
      {R"({"priority":2.7})", -1, -1, N, 2, false, "event"},
      {R"({"busy":true})", -1, -1, N, 3, true, "event"},
      {R"({"start":60,"end":90,"busy":false})", 60, 90, N, 3, false, "event"},
      {R"({"start":60,"end":90,"busy":"no"})", 60, 90, N, 3, true, "event"},
      {R"({"kind":"Exam"})", -1, -1, N, 3, false, "event"},
      {R"({"kind":"exam"})", -1, -1, N, 3, false, "exam"},
      {R"({"kind":"milestone"})", -1, -1, N, 3, false, "milestone"},
      {R"({"kind":7})", -1, -1, N, 3, false, "event"},
  };
  for (const Case& c : cases) {
    const CalendarEvent ev = event_from_json(json_parse_safe(c.record));
    EXPECT_EQ(ev.start, c.start) << c.record;
    EXPECT_EQ(ev.end, c.end) << c.record;
    EXPECT_EQ(ev.end_day, c.end_day) << c.record;
    EXPECT_EQ(ev.priority, c.priority) << c.record;
    EXPECT_EQ(ev.busy, c.busy) << c.record;
    EXPECT_EQ(ev.kind, c.kind) << c.record;
  }
  // Only whole numbers are kept as excluded days: 2.5 is dropped here, whereas a priority of 2.7
  // is cut to 2.
  EXPECT_EQ(event_from_json(json_parse_safe(R"({"exdates":[1,"x",2.5,3]})")).exdates, Days({1, 3}));
  // A record that isn't an object reads as an empty one.
  EXPECT_EQ(event_from_json(json_parse_safe("[1,2]")).kind, "event");
}

TEST(CalEvent, StoredFormAndSave) {
  CalendarEvent ev;
  ev.title = "Lab report";
  ev.kind = "deadline";
  ev.subject_id = "s1";
  ev.location = "B12";
  ev.notes = "bring data";
  ev.rrule = "FREQ=WEEKLY";
  ev.calendar_id = "c1";
  ev.uid = "u@x";
  ev.day = 100;
  ev.start = 540;
  ev.end = 600;
  ev.end_day = 101;
  ev.priority = 2;
  ev.busy = true;
  ev.exdates = {107, 114};
  const json j = event_to_json(ev);
  // All fifteen fields set above are written. The id isn't among them; event_save sees to it.
  EXPECT_EQ(j.size(), 15u);
  EXPECT_FALSE(j.contains("id"));
  EXPECT_EQ(j["exdates"], json::array({107, 114}));

  Store store;
  json& saved = event_save(store, ev);
  // The id was empty, so saving made a new one of 32 characters, found in the stored record that
  // the call returns.
  const std::string id = json_get_string(saved, "id");
  ASSERT_EQ(id.size(), 32u);
  CalendarEvent back = event_from_json(*store_get(store, "events", id));
  EXPECT_EQ(back.id, id);
  // The stored form has no id, so the rest of the event must compare equal to what was written at
  // first.
  back.id.clear();
  EXPECT_EQ(event_to_json(back), j);

  // Saving again with the id replaces the record.
  back.id = id;
  back.title = "Lab report v2";
  // The end is still 600 in the struct; the missing start alone makes the event all day.
  back.start = -1;  // all day: both times written as -1
  event_save(store, back);
  // Still one record: the known id made this a replacement and not a second event.
  EXPECT_EQ(store_count(store, "events"), 1);
  const json* again = store_get(store, "events", id);
  EXPECT_EQ(json_get_string(*again, "title"), "Lab report v2");
  EXPECT_EQ(json_get_int(*again, "end", 0), -1);
}

// Days before 1970 round-trip like later ones: -1 (1969-12-31) is an end day,
// and no end day is written as null.
TEST(CalEvent, DaysBefore1970RoundTrip) {
  CalendarEvent ev;
  ev.title = "Winter camp";
  ev.day = D(1969, 12, 29);
  ev.end_day = D(1969, 12, 31);
  json j = event_to_json(ev);
  // The span is day -3 to day -1, so the number -1 has to be written as a real end day.
  EXPECT_EQ(j["end_day"], json(-1));
  EXPECT_EQ(event_from_json(j).end_day, D(1969, 12, 31));

  ev.end_day = kNoDay;
  j = event_to_json(ev);
  // The key must be there with null as its value, not left out.
  ASSERT_TRUE(j.contains("end_day"));
  EXPECT_TRUE(j["end_day"].is_null());
  EXPECT_EQ(event_from_json(j).end_day, kNoDay);
  ev.day = D(2025, 3, 1);
  ev.end_day = D(2025, 2, 1);  // not after the day: none
  EXPECT_TRUE(event_to_json(ev)["end_day"].is_null());
}

// A yearly birthday from 1965 covers its own day of each year and no other.
TEST(CalEvent, RepeatsFromBefore1970) {
  CalendarEvent ev;
  ev.title = "Birthday";
  ev.day = D(1965, 4, 12);
  ev.rrule = "FREQ=YEARLY";
  const json record = event_to_json(ev);
  EXPECT_EQ(event_days_in_range(record, D(2025, 1, 1), D(2025, 12, 31)), Days({D(2025, 4, 12)}));
  EXPECT_EQ(event_days_in_range(record, D(1965, 1, 1), D(1966, 12, 31)), Days({D(1965, 4, 12), D(1966, 4, 12)}));
  const std::vector<EventOccurrence> occ = event_occurrences(event_from_json(record), D(2025, 1, 1), D(2025, 12, 31));
  ASSERT_EQ(occ.size(), 1u);
  EXPECT_EQ(occ[0].day, D(2025, 4, 12));
  EXPECT_EQ(occ[0].end_day, D(2025, 4, 12));
  // The same answer comes from the struct directly, without a trip through JSON.
  EXPECT_EQ(event_occurrences(ev, D(2025, 1, 1), D(2025, 12, 31)).size(), 1u);

  // Timed, from 1969-12-30 10:00 to the next day 09:00, each week.
  const json overnight = {{"day", D(1969, 12, 30)}, {"end_day", D(1969, 12, 31)}, {"start", 600}, {"end", 540},
                          {"rrule", "FREQ=WEEKLY;COUNT=2"}};
  // COUNT=2 counts occurrences, not days: two overnight events cover four days.
  EXPECT_EQ(event_days_in_range(overnight, D(1969, 12, 1), D(1970, 1, 31)),
            Days({D(1969, 12, 30), D(1969, 12, 31), D(1970, 1, 6), D(1970, 1, 7)}));
}

// The two label functions treat unknown kinds differently: event_kind_label answers "Event", while
// cal_item_kind_label hands the text back unchanged, as with "trip" or an empty kind. Matching is
// by exact case, so "Exam" isn't the exam kind.
TEST(CalEvent, KindsAndLabels) {
  EXPECT_EQ(event_kinds(), std::vector<std::string>({"event", "deadline", "milestone", "exam"}));
  const struct {
    const char* kind;
    const char* event_label;
    const char* item_label;
  } cases[] = {
      {"event", "Event", "Event"},       {"deadline", "Deadline", "Due"}, {"milestone", "Milestone", "Milestone"},
      {"exam", "Exam", "Exam"},          {"class", "Event", "Class"},     {"busy", "Event", "Busy"},
      {"study", "Event", "Dedur"},       {"review", "Event", "Revision"}, {"cards", "Event", "Reviews"},
      {"learn", "Event", "Learn"},       {"Exam", "Event", "Exam"},       {"trip", "Event", "trip"},
      {"", "Event", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(event_kind_label(c.kind), c.event_label) << c.kind;
    EXPECT_EQ(cal_item_kind_label(c.kind), c.item_label) << c.kind;
  }
}

TEST(CalEvent, DaysInRange) {
  const int mon = D(2026, 1, 5);
  struct Case {
    json record;
    int first, last;
    Days expected;
  };
  // A reversed range such as 11 to 9 gives no days. The HOURLY rule adds no days beyond the
  // event's own day 10, and since it still counts as a series, the excluded day removes that one
  // too. Three daily occurrences of three days, 0-2, 1-3 and 2-4, merge into days 0 to 4.
  const Case cases[] = {
      {{{"day", 10}, {"end_day", 12}}, 11, 20, {11, 12}},
      {{{"day", 10}, {"end_day", 12}}, 13, 20, {}},
      {{{"day", 10}}, 10, 10, {10}},
      {{{"day", 10}}, 11, 9, {}},
      {{{"day", 10}, {"exdates", {10}}}, 0, 20, {10}},  // exdates only apply to a series
      {{{"day", 10}, {"rrule", "FREQ=HOURLY"}, {"exdates", {10}}}, 0, 20, {}},
      // A weekly Friday-to-Sunday event: the one begun before the range still counts.
      {{{"day", mon + 4}, {"end_day", mon + 6}, {"rrule", "FREQ=WEEKLY"}}, mon + 6, mon + 14,
       {mon + 6, mon + 11, mon + 12, mon + 13}},
      // Daily events of three days overlap; each day comes once.
      {{{"day", 0}, {"end_day", 2}, {"rrule", "FREQ=DAILY;COUNT=3"}}, 0, 10, {0, 1, 2, 3, 4}},
      // A span as long as all days: counted once, without overflowing.
      {{{"day", -1000000000}, {"end_day", 1000000000}, {"rrule", "FREQ=DAILY"}}, 5, 7, {5, 6, 7}},
  };
  for (const Case& c : cases) EXPECT_EQ(event_days_in_range(c.record, c.first, c.last), c.expected) << c.record.dump();
}

// Every occurrence of a repeating multi-day event keeps the first one's span
// and times: Mon 20:00 -> Tue 10:00 each week.
TEST(CalEvent, OccurrencesKeepSpanAndTimes) {
  const int mon = D(2026, 1, 5);
  const CalendarEvent ev = event_from_json(
      json{{"day", mon}, {"end_day", mon + 1}, {"start", 1200}, {"end", 600}, {"rrule", "FREQ=WEEKLY;COUNT=3"}});
  const std::vector<EventOccurrence> occ = event_occurrences(ev, mon + 1, mon + 30);
  ASSERT_EQ(occ.size(), 3u);  // the first, begun the day before the range, included
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(occ[i].day, mon + 7 * i);
    EXPECT_EQ(occ[i].end_day, mon + 7 * i + 1);
    EXPECT_EQ(occ[i].start, 1200);
    EXPECT_EQ(occ[i].end, 600);
  }
  struct Case {
    int day;
    bool takes;
    int from, to;
  };
  // The middle occurrence runs from mon + 7 at 1200 to mon + 8 at 600, so it takes 1200-1440 on
  // its first day and 0-600 on its last. The days on either side take nothing.
  const Case cases[] = {{mon + 7, true, 1200, 1440}, {mon + 8, true, 0, 600}, {mon + 9, false, 0, 0}, {mon + 6, false, 0, 0}};
  for (const Case& c : cases) {
    int from = 0, to = 0;
    EXPECT_EQ(event_occurrence_minutes_on(occ[1], c.day, from, to), c.takes) << c.day;
    // The minutes are compared only where the call reports that the day is taken.
    if (c.takes) {
      EXPECT_EQ(from, c.from);
      EXPECT_EQ(to, c.to);
    }
  }
  // Three days, 09:00 on the first to 17:00 on the last: the middle day is wholly taken.
  const EventOccurrence trip{10, 12, 540, 1020};
  int from = 0, to = 0;
  ASSERT_TRUE(event_occurrence_minutes_on(trip, 11, from, to));
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 1440);
  // All day: no minutes.
  EXPECT_FALSE(event_occurrence_minutes_on(EventOccurrence{10, 10, -1, -1}, 10, from, to));
  EXPECT_TRUE(event_occurrences(ev, 10, 9).empty());
}

// Time is blocked only by a timed event that is busy itself and isn't in a calendar marked as not
// busy. An all-day event doesn't block even with "busy" set to true.
TEST(CalEvent, BusyRule) {
  Store store;
  json quiet = {{"kind", "ics"}, {"busy", false}};
  // The calendar is stored first because the event records below refer to it by the id it is given
  // here.
  const std::string quiet_id = json_get_string(store_put(store, "calendars", quiet), "id");
  // "yes" is text and not false, so events of this calendar still block time; so do events whose
  // calendar doesn't exist.
  json loud = {{"kind", "caldav"}, {"busy", "yes"}};
  const std::string loud_id = json_get_string(store_put(store, "calendars", loud), "id");
  const struct {
    json record;
    bool blocks;
  } cases[] = {
      {{{"start", 600}, {"end", 660}}, true},
      {{{"start", 600}, {"end", 660}, {"busy", false}}, false},
      {{{"busy", true}}, false},  // all day
      {{{"day", 3}, {"end_day", 4}, {"start", 1320}, {"end", 120}}, true},
      {{{"start", 600}, {"end", 660}, {"calendar_id", quiet_id}}, false},
      {{{"start", 600}, {"end", 660}, {"calendar_id", loud_id}}, true},
      {{{"start", 600}, {"end", 660}, {"calendar_id", "gone"}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(event_blocks_time(store, c.record), c.blocks) << c.record.dump();
}

}  // namespace
