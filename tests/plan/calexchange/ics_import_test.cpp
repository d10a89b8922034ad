/*
 * Reads small calendar texts with ics_read, imports them into a Store and checks the event records
 * that come out, together with the counts the import reports. The fixture holds one fresh store
 * per test, and its helpers import a text and look a record up again by the id computed from
 * calendar, uid and overridden day. Because that id is the only link between a calendar's event
 * and its record, the tests import repeatedly into the same store to see what is added, updated,
 * kept or removed. Edits made to a record between two imports stand for the student's own changes.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/store.h"
#include "core/timeid.h"
#include "plan/calexchange/ics.h"
#include "plan/events.h"
#include "support/scoped_tz.h"

namespace {

int d(int y, int m, int day) { return day_from_civil(y, m, day); }

// Expects no warnings, so a test event the reader drops shows up here and not only as a wrong
// count later.
std::vector<IcsEvent> read_events(const std::string& vevents) {
  const IcsCalendar cal = ics_read("BEGIN:VCALENDAR\nVERSION:2.0\n" + vevents + "END:VCALENDAR\n");
  EXPECT_TRUE(cal.warnings.empty());
  return cal.events;
}

std::string vevent(const std::string& lines) { return "BEGIN:VEVENT\n" + lines + "END:VEVENT\n"; }

// A weekly lecture with one moved instance, and a two-day trip.
const std::string kLecture =
    vevent("UID:lecture\nSUMMARY:Lecture\nLOCATION:Hall A\nDESCRIPTION:Chapter 1\nDTSTART:20250303T090000\n"
           "DTEND:20250303T103000\nRRULE:FREQ=WEEKLY\nEXDATE;VALUE=DATE:20250310\n");
// The instance has the uid of the series. RECURRENCE-ID names the day it replaces, 17 March, while
// DTSTART is the day it now takes place, 18 March.
const std::string kMoved =
    vevent("UID:lecture\nSUMMARY:Lecture\nRECURRENCE-ID;VALUE=DATE:20250317\nDTSTART:20250318T140000\n"
           "DTEND:20250318T153000\n");
// DTEND is exclusive for dates, so the trip covers 20 and 21 March.
const std::string kTrip = vevent("UID:trip\nSUMMARY:Field trip\nDTSTART;VALUE=DATE:20250320\nDTEND;VALUE=DATE:20250322\n");

struct IcsImportTest : ::testing::Test {
  ScopedTz tz{"UTC0"};
  Store store;

  // The default keeps records the text no longer mentions, as a file import does; true for
  // remove_missing acts as a calendar refresh.
  IcsImportCounts import(const std::string& vevents, const std::string& calendar_id = "cal1",
                         bool remove_missing = false) {
    return ics_import_events(store, calendar_id, read_events(vevents), remove_missing);
  }
  // Null when there is no such record. Leaving recurrence_day at kNoDay asks for the series or
  // single event, and a day asks for the instance that overrides that day.
  json* record(const std::string& uid, int recurrence_day = kNoDay, const std::string& calendar_id = "cal1") {
    return store_get(store, "events", ics_event_id(calendar_id, uid, recurrence_day));
  }
};

void expect_counts(const IcsImportCounts& c, int added, int updated, int removed, int unchanged, int own) {
  EXPECT_EQ(c.added, added);
  EXPECT_EQ(c.updated, updated);
  EXPECT_EQ(c.removed, removed);
  EXPECT_EQ(c.unchanged, unchanged);
  EXPECT_EQ(c.own, own);
}

// The two fixed ids pin how an id is derived. If the derivation changed, a repeated import would
// no longer find the records already stored under the old ids.
TEST(IcsEventId, DependsOnCalendarUidAndOverriddenDay) {
  EXPECT_EQ(ics_event_id("abc", "abc", kNoDay), "ev66f61d0710acaea1fa93fd7d1862fd");
  EXPECT_EQ(ics_event_id("cal", "u", 20000), "ev9f4ec45bb8e4c814dc87e8e6a5773d");
  // An instance overriding 1969-12-31 (day -1) is not the series.
  const std::string ids[] = {
      ics_event_id("abc", "abc", kNoDay), ics_event_id("abc", "abc", -1), ics_event_id("abc", "abc", 0),
      ics_event_id("abc", "abc", -2),     ics_event_id("abd", "abc", kNoDay), ics_event_id("abc", "abd", kNoDay),
  };
  // The set drops duplicates, so its size equals the array's only if all the ids differ.
  EXPECT_EQ(std::set<std::string>(std::begin(ids), std::end(ids)).size(), std::size(ids));
  for (const std::string& id : ids) {
    // "ev" and 30 hexadecimal digits.
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.substr(0, 2), "ev");
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 2), std::string::npos) << id;
  }
}

TEST_F(IcsImportTest, RecordsOfASeriesItsInstanceAndAnAllDayEvent) {
  expect_counts(import(kLecture + kMoved + kTrip), 3, 0, 0, 0, 0);

  const json* series = record("lecture");
  ASSERT_NE(series, nullptr);
  EXPECT_EQ(json_get_string(*series, "title"), "Lecture");
  EXPECT_EQ(json_get_string(*series, "kind"), "event");
  EXPECT_EQ(json_get_int(*series, "priority", 0), 3);
  EXPECT_EQ(json_get_string(*series, "rrule"), "FREQ=WEEKLY");
  // 10 March is the series' own EXDATE. 17 March comes from the moved instance, so the lecture
  // isn't shown on its old day as well.
  EXPECT_EQ(json_get_int_list(*series, "exdates"), (std::vector<int32_t>{d(2025, 3, 10), d(2025, 3, 17)}));
  EXPECT_EQ(json_get_string(*series, "location"), "Hall A");
  EXPECT_EQ(json_get_string(*series, "notes"), "Chapter 1");
  EXPECT_EQ(json_get_string(*series, "calendar_id"), "cal1");
  EXPECT_EQ(json_get_string(*series, "uid"), "lecture");
  EXPECT_TRUE(json_get_bool(*series, "busy", false));
  EXPECT_FALSE(series->contains("subject_id"));
  const CalendarEvent ev = event_from_json(*series);
  EXPECT_EQ(ev.day, d(2025, 3, 3));
  // Minutes since midnight: 09:00 is 9 * 60 = 540 and 10:30 is 630.
  EXPECT_EQ(ev.start, 540);
  EXPECT_EQ(ev.end, 630);
  EXPECT_EQ(ev.end_day, kNoDay);

  const json* moved = record("lecture", d(2025, 3, 17));
  ASSERT_NE(moved, nullptr);
  // The instance is a record of its own that doesn't repeat.
  EXPECT_EQ(json_get_string(*moved, "rrule"), "");
  EXPECT_EQ(json_get_int(*moved, "day", 0), d(2025, 3, 18));
  EXPECT_EQ(json_get_int(*moved, "start", 0), 840);

  const json* trip = record("trip");
  ASSERT_NE(trip, nullptr);
  EXPECT_EQ(event_from_json(*trip).end_day, d(2025, 3, 21));
  // An all-day event without TRANSP leaves the student free. The default passed here is the
  // opposite of the expected value, so a missing field fails too.
  EXPECT_FALSE(json_get_bool(*trip, "busy", true));
  EXPECT_EQ(event_days_in_range(*trip, d(2025, 3, 1), d(2025, 3, 31)),
            (std::vector<int>{d(2025, 3, 20), d(2025, 3, 21)}));
  // The lecture's occurrences: the excluded and the moved day left out.
  EXPECT_EQ(event_days_in_range(*series, d(2025, 3, 1), d(2025, 3, 20)), (std::vector<int>{d(2025, 3, 3)}));
}

TEST_F(IcsImportTest, ImportingAgainUpdatesOnlyWhatChanged) {
  import(kLecture + kMoved + kTrip);
  // Start from a clean slate, so that anything the second import marks as changed is seen below.
  store.dirty.clear();
  const int64_t generation = store.generation;
  expect_counts(import(kLecture + kMoved + kTrip), 0, 0, 0, 3, 0);
  EXPECT_TRUE(store.dirty.empty());
  EXPECT_EQ(store.generation, generation);

  // The student's course and priority stay when the calendar's title changes.
  json* rec = record("lecture");
  (*rec)["priority"] = 1;
  (*rec)["subject_id"] = "s1";
  store_touch(store, "events", json_get_string(*rec, "id"));
  std::string renamed = kLecture;
  // 15 is the length of "SUMMARY:Lecture". Only the series is renamed; the moved instance has its
  // own summary and stays unchanged.
  renamed.replace(renamed.find("SUMMARY:Lecture"), 15, "SUMMARY:Lecture 2");
  expect_counts(import(renamed + kMoved + kTrip), 0, 1, 0, 2, 0);
  // Looked up again after the import and not read through the earlier pointer.
  rec = record("lecture");
  EXPECT_EQ(json_get_string(*rec, "title"), "Lecture 2");
  EXPECT_EQ(json_get_int(*rec, "priority", 0), 1);
  EXPECT_EQ(json_get_string(*rec, "subject_id"), "s1");

  // A trip shortened to one day loses its end day.
  const std::string one_day = vevent("UID:trip\nSUMMARY:Field trip\nDTSTART;VALUE=DATE:20250320\n");
  // The lecture and its instance are missing from this text, but without remove_missing they are
  // neither removed nor counted.
  expect_counts(import(one_day), 0, 1, 0, 0, 0);
  // The update has to clear the stored end day; if it only wrote the fields the event has, 21
  // March would remain.
  EXPECT_EQ(event_from_json(*record("trip")).end_day, kNoDay);
  EXPECT_EQ(event_days_in_range(*record("trip"), d(2025, 3, 1), d(2025, 3, 31)), std::vector<int>{d(2025, 3, 20)});
}

TEST_F(IcsImportTest, KindsAndTheProgramsOwnItems) {
  const auto kind_event = [](const char* uid, const char* kind) {
    return vevent(std::string("UID:") + uid + "\nDTSTART;VALUE=DATE:20250320\nX-VIZIVUDADER-KIND:" + kind + "\n");
  };
  // Of six events only vd-task-1@vizivudader counts as the program's own and gets no record. The
  // "vd-" prefix or the "@vizivudader" ending alone isn't enough, as the last two show.
  expect_counts(import(kind_event("a", "EXAM") + kind_event("b", "class") + kind_event("c", "") +
                       kind_event("vd-task-1@vizivudader", "deadline") + kind_event("x@vizivudader", "deadline") +
                       kind_event("vd-x@example.org", "milestone")),
                5, 0, 0, 0, 1);
  // Kinds are matched without regard to case, and an unknown or empty one becomes "event" in a new
  // record.
  EXPECT_EQ(json_get_string(*record("a"), "kind"), "exam");
  EXPECT_EQ(json_get_string(*record("b"), "kind"), "event");
  EXPECT_EQ(json_get_string(*record("c"), "kind"), "event");
  EXPECT_EQ(record("vd-task-1@vizivudader"), nullptr);
  EXPECT_EQ(json_get_string(*record("x@vizivudader"), "kind"), "deadline");
  EXPECT_EQ(json_get_string(*record("vd-x@example.org"), "kind"), "milestone");

  // A kind the student gave stays unless the calendar names a known one.
  (*record("b"))["kind"] = "deadline";
  store_touch(store, "events", ics_event_id("cal1", "b", kNoDay));
  // "seminar" is not a known kind, so it neither replaces the student's "deadline" nor counts as
  // an update.
  expect_counts(import(kind_event("b", "seminar")), 0, 0, 0, 1, 0);
  EXPECT_EQ(json_get_string(*record("b"), "kind"), "deadline");
  expect_counts(import(kind_event("b", "milestone")), 0, 1, 0, 0, 0);
  EXPECT_EQ(json_get_string(*record("b"), "kind"), "milestone");
}

TEST_F(IcsImportTest, RemovingWhatTheCalendarNoLongerHas) {
  import(kLecture + kMoved + kTrip);
  import(kTrip, "cal2");
  const std::string trip_id = ics_event_id("cal1", "trip", kNoDay);

  // A file import deletes nothing.
  expect_counts(import(kLecture + kMoved), 0, 0, 0, 2, 0);
  EXPECT_NE(record("trip"), nullptr);

  // A refresh deletes what vanished, only of its own calendar.
  expect_counts(import(kLecture + kMoved, "cal1", true), 0, 0, 1, 2, 0);
  EXPECT_EQ(record("trip"), nullptr);
  // The store keeps a note of the deletion even though the record is gone.
  EXPECT_TRUE(store_was_deleted(store, "events", trip_id));
  // The calendar id is part of the record's id, so the same trip in cal2 is a separate record.
  EXPECT_NE(record("trip", kNoDay, "cal2"), nullptr);

  // An event deleted here comes back while the calendar has it.
  store_remove(store, "events", ics_event_id("cal1", "lecture", kNoDay));
  // Only the series is added again; its moved instance was still stored and counts as unchanged.
  expect_counts(import(kLecture + kMoved, "cal1", true), 1, 0, 0, 1, 0);
  ASSERT_NE(record("lecture"), nullptr);
  EXPECT_EQ(json_get_int(*record("lecture"), "priority", 0), 3);
}

TEST_F(IcsImportTest, YearlyBirthdayFrom1965) {
  const std::string text =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:birthday-1@example.org\r\nSUMMARY:Sam's birthday\r\n"
      "DTSTART;VALUE=DATE:19650412\r\nDTEND;VALUE=DATE:19650413\r\nRRULE:FREQ=YEARLY\r\nEND:VEVENT\r\n"
      "END:VCALENDAR\r\n";
  const IcsCalendar cal = ics_read(text);
  ASSERT_EQ(cal.events.size(), 1u);
  expect_counts(ics_import_events(store, "cal1", cal.events, false), 1, 0, 0, 0, 0);
  const json* rec = record("birthday-1@example.org");
  ASSERT_NE(rec, nullptr);
  // Days count from 1970, so this one is negative: -1725.
  EXPECT_EQ(json_get_int(*rec, "day", 0), d(1965, 4, 12));
  EXPECT_FALSE(json_get_bool(*rec, "busy", true));
  // The yearly rule still gives exactly one day sixty years after the start.
  EXPECT_EQ(event_days_in_range(*rec, d(2025, 1, 1), d(2025, 12, 31)), std::vector<int>{d(2025, 4, 12)});
}

}  // namespace
