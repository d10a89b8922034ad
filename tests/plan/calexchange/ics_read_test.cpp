/*
 * Feeds calendar texts to ics_read and checks the events, warnings and calendar name it returns,
 * along with the helpers for hashing and unescaping. Most tests wrap a few property lines in an
 * event and a calendar, read the result and compare fields with a table of cases. Days are counted
 * from 1970 and may be negative, times are minutes since midnight in the machine's zone, and
 * kNoDay marks an absent day. Since results depend on that zone, tests that read times set it
 * first, mostly to UTC and once to an hour east of it. The later tests cover how changed instances
 * act on their series and which components are read at all.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/timeid.h"
#include "plan/calexchange/ics.h"
#include "plan/events.h"
#include "support/scoped_tz.h"
#include "support/zone_env.h"

namespace {

using Days = std::vector<int32_t>;

int d(int y, int m, int day) { return day_from_civil(y, m, day); }

// The wrappers end their lines with CRLF while many bodies use a bare LF, so most texts here mix
// the two and both have to be read.
std::string calendar(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + body + "END:VCALENDAR\r\n";
}

std::string vevent(const std::string& lines) { return "BEGIN:VEVENT\r\n" + lines + "END:VEVENT\r\n"; }

// The one event of a calendar holding only these event lines.
IcsEvent read_one(const std::string& lines, const std::string& more = "") {
  // `more` follows the event, which lets a test define a time zone after the event that uses it.
  const IcsCalendar cal = ics_read(calendar(vevent(lines) + more));
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(cal.warnings.empty()) << cal.warnings.front();
  EXPECT_EQ(cal.events.size(), 1u);
  // An empty event lets the caller's checks fail normally, where front() on an empty vector would
  // be undefined.
  return cal.events.empty() ? IcsEvent{} : cal.events.front();
}

TEST(IcsText, HashesAndUnescaping) {
  // Fixed values pin the hash, which is also written into exported files and compared when they
  // are read back.
  EXPECT_EQ(ics_hash_hex(""), "14650fb0739d0383");
  EXPECT_EQ(ics_hash_hex("abc"), "e16801510db89efd");

  IcsEvent e;
  e.summary = "Exam";
  e.day = 20000;
  e.start = 540;
  e.end = 600;
  e.location = "Hall";
  // kNoDay is not -1, because -1 is a real day, 1969-12-31.
  EXPECT_EQ(e.end_day, kNoDay);
  EXPECT_EQ(ics_event_hash(e), "3c7b3cc631273d00");  // no end day written -1
  // The hashed text is summary, day, start, end, end day, rule and location, one to a line. The
  // rule is empty here but keeps its line, so a value can't slide into its neighbour's place.
  EXPECT_EQ(ics_event_hash(e), ics_hash_hex("Exam\n20000\n540\n600\n-1\n\nHall"));
  IcsEvent before_1970;
  before_1970.summary = "Trip, north";
  before_1970.day = -3;
  before_1970.end_day = -1;
  before_1970.rrule = "FREQ=YEARLY";
  EXPECT_EQ(ics_event_hash(before_1970), "30d4ee08d76d8362");

  // Both \n and \N give a line break. A backslash before any other character is dropped and the
  // character kept, and a lone backslash at the very end stays.
  const struct {
    const char* value;
    const char* text;
  } cases[] = {
      {"a\\, b\\; c", "a, b; c"}, {"one\\ntwo\\Nthree", "one\ntwo\nthree"}, {"back\\\\slash", "back\\slash"},
      {"last\\", "last\\"},       {"\\q\\:", "q:"},                         {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ics_unescape_text(c.value), c.text) << c.value;
}

TEST(IcsRead, CalendarCheckLinesAndContentLines) {
  ScopedTz tz("UTC0");
  const IcsCalendar none = ics_read("BEGIN:VEVENT\nDTSTART:20250310T090000\nEND:VEVENT\n");
  EXPECT_EQ(none.warnings, std::vector<std::string>{"This isn't a calendar file (no BEGIN:VCALENDAR)."});
  EXPECT_TRUE(none.events.empty());
  EXPECT_TRUE(none.name.empty());
  // Empty text gets the same single warning instead of passing as a calendar without events.
  EXPECT_EQ(ics_read("").warnings.size(), 1u);

  // Only a description names a calendar: the check passes, nothing is read.
  const IcsCalendar inside =
      ics_read("BEGIN:VEVENT\nDTSTART:20250310T090000\nDESCRIPTION:begin:vcalendar\nEND:VEVENT\n");
  // The check accepts the words anywhere and in any case, but events are taken only from within a
  // calendar component, so this text gives neither a warning nor an event.
  EXPECT_TRUE(inside.warnings.empty());
  EXPECT_TRUE(inside.events.empty());

  // A byte-order mark, lower-case names, LF and CRLF, folded lines (space and
  // tab), a blank line, a continuation before the first line, quoted colons.
  const std::string text =
      "\xEF\xBB\xBF lost continuation\n"
      "begin:vcalendar\r\n"
      "x-wr-calname:Term\\, one\n"
      "\n"
      "BEGIN:vevent\n"
      "UID:u1\n"
      "SUMMARY:Lab\r\n"
      " oratory\r\n"
      "\t session\n"
      "DESCRIPTION;ALTREP=\"cid:part1\";LANGUAGE=en:Bring \"goggles\": both\n"
      "dtstart;value=\"DATE\":20250310T090000\n"
      "   \n"
      "END:VEVENT\n"
      "END:VCALENDAR\n"
      "BEGIN:VCALENDAR\nX-WR-CALNAME:Second\nEND:VCALENDAR\n";
  const IcsCalendar cal = ics_read(text);
  EXPECT_TRUE(cal.warnings.empty());
  EXPECT_EQ(cal.name, "Second");  // a later calendar's name wins
  ASSERT_EQ(cal.events.size(), 1u);
  // Unfolding removes the line break and exactly one space or tab. "Lab" and "oratory" therefore
  // join directly, while the space after the tab survives before "session".
  EXPECT_EQ(cal.events[0].summary, "Laboratory session");
  // The colon in the quoted "cid:part1" doesn't end the parameters; the value starts at the first
  // colon outside quotes. Quotes inside the value are kept.
  EXPECT_EQ(cal.events[0].description, "Bring \"goggles\": both");
  EXPECT_EQ(cal.events[0].day, d(2025, 3, 10));
  // VALUE=DATE, quoted or not, makes the event all-day, and the 09:00 is ignored.
  EXPECT_EQ(cal.events[0].start, -1);
  // Checked separately because the second calendar's name replaced this one above.
  EXPECT_EQ(ics_read("BEGIN:VCALENDAR\nX-WR-CALNAME:Term\\, one\nEND:VCALENDAR\n").name, "Term, one");

  IcsComponent c;
  c.properties = {{"EXDATE", {}, "1"}, {"SUMMARY", {}, "x"}, {"EXDATE", {}, "2"}};
  // Repeated properties such as EXDATE all have to be found, in the order they were given.
  const std::vector<const IcsProperty*> named = ics_props_named(c, "EXDATE");
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(named[0]->value, "1");
  EXPECT_EQ(named[1]->value, "2");
  // The lookup compares names exactly, so callers ask in upper case.
  EXPECT_TRUE(ics_props_named(c, "exdate").empty());
}

TEST(IcsRead, StartsEndsAndBusyTime) {
  ScopedTz tz("UTC0");
  const int mar10 = d(2025, 3, 10);
  // A timed event whose end is missing, unreadable or not after its start lasts 15 minutes: 540 to
  // 555. An end at midnight is 1440 on the day before and needs no end day, whereas 00:30 is
  // minute 30 with the next day as its end day. A DTEND that can't be read still rules out
  // DURATION, so that case gives 555 and not 660.
  const struct {
    const char* name;
    std::string lines;
    // start and end are -1 for an all-day event. end_day is the last day included, one before an
    // exclusive DTEND: 13 March gives 12 March. It is kNoDay when the event stays within one day.
    int32_t day, start, end, end_day;
    // Without TRANSP, timed events are busy and all-day ones are not; TRANSP overrides either.
    bool busy;
  } cases[] = {
      {"all day, end date exclusive", "DTSTART;VALUE=DATE:20250310\nDTEND;VALUE=DATE:20250313\n", mar10, -1, -1,
       d(2025, 3, 12), false},
      {"all day, one day", "DTSTART;VALUE=DATE:20250310\nDTEND;VALUE=DATE:20250311\n", mar10, -1, -1, kNoDay, false},
      {"all day, opaque", "DTSTART;VALUE=DATE:20250310\nTRANSP:OPAQUE\n", mar10, -1, -1, kNoDay, true},
      {"all day, transparent", "DTSTART;VALUE=DATE:20250310\nTRANSP: transparent \n", mar10, -1, -1, kNoDay, false},
      {"VALUE=DATE on a date-time", "DTSTART;VALUE=DATE:20250310T090000\n", mar10, -1, -1, kNoDay, false},
      {"floating, no end", "DTSTART:20250310T090000\n", mar10, 540, 555, kNoDay, true},
      {"timed, transparent", "DTSTART:20250310T090000\nTRANSP:Transparent\n", mar10, 540, 555, kNoDay, false},
      {"ends at midnight", "DTSTART:20250310T230000\nDTEND:20250311T000000\n", mar10, 1380, 1440, kNoDay, true},
      {"ends past midnight", "DTSTART:20250310T230000\nDTEND:20250311T003000\n", mar10, 1380, 30, d(2025, 3, 11),
       true},
      {"ends on a date", "DTSTART:20250310T220000\nDTEND;VALUE=DATE:20250311\n", mar10, 1320, 1440, kNoDay, true},
      {"end before start", "DTSTART:20250310T090000\nDTEND:20250310T080000\n", mar10, 540, 555, kNoDay, true},
      {"a week long", "DTSTART:20250310T090000\nDURATION:P1W\n", mar10, 540, 540, d(2025, 3, 17), true},
      {"zero duration", "DTSTART:20250310T090000\nDURATION:PT0S\n", mar10, 540, 555, kNoDay, true},
      {"unreadable end, duration unused", "DTSTART:20250310T090000\nDTEND:soon\nDURATION:PT2H\n", mar10, 540, 555,
       kNoDay, true},
      {"24:00 end", "DTSTART:20250310T090000\nDTEND:20250310T240000\n", mar10, 540, 1440, kNoDay, true},
      // Days before 1970 are negative and span like any other.
      {"1969, two days", "DTSTART;VALUE=DATE:19691230\nDTEND;VALUE=DATE:19700101\n", -2, -1, -1, -1, false},
      {"1969-12-31, one day", "DTSTART;VALUE=DATE:19691231\nDTEND;VALUE=DATE:19700101\n", -1, -1, -1, kNoDay,
       false},
      {"1969-12-31, no end", "DTSTART:19691231T090000\n", -1, 540, 555, kNoDay, true},
      {"1969, ends at midnight", "DTSTART:19691231T230000\nDTEND:19700101T000000\n", -1, 1380, 1440, kNoDay, true},
      {"1969, ends past midnight", "DTSTART:19691230T230000\nDTEND:19691231T003000\n", -2, 1380, 30, -1, true},
      {"1965, a birthday", "DTSTART;VALUE=DATE:19650412\nDTEND;VALUE=DATE:19650413\n", d(1965, 4, 12), -1, -1,
       kNoDay, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const IcsEvent e = read_one("UID:x\n" + c.lines);
    EXPECT_EQ(e.day, c.day);
    EXPECT_EQ(e.start, c.start);
    EXPECT_EQ(e.end, c.end);
    EXPECT_EQ(e.end_day, c.end_day);
    EXPECT_EQ(e.busy, c.busy);
  }
}

// A zone of the text with summer time on the last Sundays of March and
// October, and one of fixed +0300 given after the events.
const char* const kSummerZone =
    "BEGIN:VTIMEZONE\nTZID:Test/Summer\n"
    "BEGIN:STANDARD\nDTSTART:19701025T030000\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\n"
    "TZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nEND:STANDARD\n"
    "BEGIN:DAYLIGHT\nDTSTART:19700329T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\n"
    "TZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nEND:DAYLIGHT\n"
    "END:VTIMEZONE\n";

// With the machine an hour ahead of UTC, a time that is wrongly left unconverted differs from the
// expected one, which a machine at UTC would hide for UTC times.
TEST(IcsRead, TimesOfZonesOnAMachineAtUtcPlusOne) {
  // In this notation the sign is reversed: XXX-1 lies one hour east of UTC, all year round. Named
  // zones are looked up in the tests' own zone directory.
  ZoneEnv zones(VD_TEST_DIR "/zones", "XXX-1");
  const std::string plus_three =
      "BEGIN:VTIMEZONE\nTZID:Test/Three\nBEGIN:STANDARD\nDTSTART:19700101T000000\n"
      "TZOFFSETFROM:+0300\nTZOFFSETTO:+0300\nEND:STANDARD\nEND:VTIMEZONE\n";
  // Summer time only through RDATEs: without them the 2020 onsets stand.
  const std::string by_rdates =
      "BEGIN:VTIMEZONE\nTZID:Test/Rdates\n"
      "BEGIN:DAYLIGHT\nDTSTART:20200329T020000\nRDATE:20250330T020000,20260329T020000\n"
      "TZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nEND:DAYLIGHT\n"
      "BEGIN:STANDARD\nDTSTART:20201025T030000\nRDATE:20251026T030000\n"
      "TZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nEND:STANDARD\n"
      "BEGIN:STANDARD\nTZOFFSETTO:+0500\nEND:STANDARD\n"  // no DTSTART: left out
      "END:VTIMEZONE\n";
  // Nothing readable: the zone database's Europe/Berlin is used.
  const std::string empty_berlin =
      "BEGIN:VTIMEZONE\nTZID:Europe/Berlin\nBEGIN:DAYLIGHT\nDTSTART:sometime\nTZOFFSETTO:+0900\nEND:DAYLIGHT\n"
      "END:VTIMEZONE\nBEGIN:VTIMEZONE\nX-NOTE:no TZID\nEND:VTIMEZONE\n";
  // The start goes from its zone to UTC and then to the machine's zone. 08:00 at +0300 is 05:00
  // UTC and 06:00 here, 360; 10:00 in Test/Summer is 540 in July at +0200 but 600 in January at
  // +0100. New York's 10:00 in July is 14:00 UTC, so 900. An unknown zone leaves the time as
  // written, 480, and a trailing Z outweighs any TZID.
  const struct {
    const char* name;
    const char* dtstart;
    int32_t day, start;
  } cases[] = {
      {"UTC", "DTSTART:20250310T080000Z", d(2025, 3, 10), 540},
      {"lower-case z", "DTSTART:20250310T080000z", d(2025, 3, 10), 540},
      {"UTC before midnight", "DTSTART:20250310T233000Z", d(2025, 3, 11), 30},
      {"unknown zone", "DTSTART;TZID=Nowhere/Unknown:20250310T080000", d(2025, 3, 10), 480},
      {"UTC with a zone", "DTSTART;TZID=Test/Three:20250310T080000Z", d(2025, 3, 10), 540},
      {"zone given after the event", "DTSTART;TZID=Test/Three:20250310T080000", d(2025, 3, 10), 360},
      {"quoted zone", "DTSTART;TZID=\"Test/Three\":20250310T080000", d(2025, 3, 10), 360},
      {"summer", "DTSTART;TZID=Test/Summer:20250710T100000", d(2025, 7, 10), 540},
      {"winter", "DTSTART;TZID=Test/Summer:20250110T100000", d(2025, 1, 10), 600},
      {"summer by RDATE", "DTSTART;TZID=Test/Rdates:20250710T100000", d(2025, 7, 10), 540},
      {"winter by RDATE", "DTSTART;TZID=Test/Rdates:20251110T100000", d(2025, 11, 10), 600},
      {"zone of the database", "DTSTART;TZID=America/New_York:20250710T100000", d(2025, 7, 10), 900},
      {"empty zone of the text", "DTSTART;TZID=Europe/Berlin:20250710T100000", d(2025, 7, 10), 540},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All the zones are present in each case, so picking the wrong definition would show as a
    // wrong time.
    const IcsEvent e = read_one(std::string("UID:x\n") + c.dtstart + "\n", plus_three + kSummerZone + by_rdates + empty_berlin);
    EXPECT_EQ(e.day, c.day);
    EXPECT_EQ(e.start, c.start);
  }

  // Each EXDATE and RECURRENCE-ID is read with its own parameters.
  const IcsEvent e = read_one(
      "UID:x\nDTSTART:20250301T080000\nRRULE:FREQ=DAILY\n"
      "EXDATE;TZID=Test/Three:20250310T010000,20250311T090000\nEXDATE;VALUE=DATE:20250315\n"
      "EXDATE:nonsense,20250316T120000Z\nRECURRENCE-ID;TZID=Test/Three:20250320T010000\n",
      plus_three);
  // 01:00 on 10 March at +0300 is 22:00 UTC and 23:00 here on the 9th, so the excluded day moves
  // back by one. 09:00 on the 11th stays on its day, and the unreadable entry is skipped without a
  // warning or losing the one after it.
  EXPECT_EQ(e.exdates, (Days{d(2025, 3, 9), d(2025, 3, 11), d(2025, 3, 15), d(2025, 3, 16)}));
  // Converted in the same way: 01:00 on the 20th falls on the 19th here.
  EXPECT_EQ(e.recurrence_day, d(2025, 3, 19));
}

TEST(IcsRead, TextFieldsAndMadeUpUids) {
  ScopedTz tz("UTC0");
  const IcsEvent e = read_one(
      "UID:  u-1@example  \nSUMMARY:Revision\\, part one\\nand two\nSUMMARY:second summary\n"
      "LOCATION:Room 4\\; north\nDESCRIPTION:Bring \\\\notes\nRRULE: FREQ=WEEKLY;BYDAY=MO \n"
      "X-VIZIVUDADER-KIND: Exam \nX-VIZIVUDADER-HASH: 0123abcd \nSTATUS:confirmed\n"
      "LAST-MODIFIED:20250102T030400Z\nDTSTART:20250310T090000\n");
  // Spaces around the uid, the rule, the kind and the hash are trimmed.
  EXPECT_EQ(e.uid, "u-1@example");
  // The first SUMMARY counts and a later one is ignored, unlike the calendar's name, where the
  // last wins.
  EXPECT_EQ(e.summary, "Revision, part one\nand two");
  EXPECT_EQ(e.location, "Room 4; north");
  EXPECT_EQ(e.description, "Bring \\notes");
  EXPECT_EQ(e.rrule, "FREQ=WEEKLY;BYDAY=MO");
  // Also turned to lower case, so later comparisons need only one spelling.
  EXPECT_EQ(e.kind, "exam");
  EXPECT_EQ(e.hash, "0123abcd");
  EXPECT_FALSE(e.cancelled);
  // Milliseconds since 1970 in UTC; 03:04 is minute 184 of the day.
  EXPECT_EQ(e.last_modified, (int64_t{d(2025, 1, 2)} * 1440 + 184) * 60000);
  EXPECT_EQ(e.recurrence_day, kNoDay);
  // A time that can't be read gives 0, without a warning.
  EXPECT_EQ(read_one("DTSTART:20250310T090000\nLAST-MODIFIED:yesterday\n").last_modified, 0);

  const int mar10 = d(2025, 3, 10);
  // An event without a uid gets one made from its day, start and summary, so reading the same
  // event again yields the same uid. An all-day start is -1, hence the double dash, and the empty
  // summary leaves a dash at the end.
  EXPECT_EQ(read_one("DTSTART;VALUE=DATE:20250310\n").uid, "nouid-" + std::to_string(mar10) + "--1-");
  EXPECT_EQ(read_one("SUMMARY:Lab\nDTSTART:20250310T090000\n").uid, "nouid-" + std::to_string(mar10) + "-540-Lab");
  EXPECT_EQ(read_one("DTSTART;VALUE=DATE:19691231\n").uid, "nouid--1--1-");
}

TEST(IcsRead, SeriesAndTheirChangedInstances) {
  ScopedTz tz("UTC0");
  const std::string series =
      vevent("UID:s\nSUMMARY:Lecture\nDTSTART:20250303T090000\nDTEND:20250303T100000\nRRULE:FREQ=WEEKLY\n"
             "EXDATE:20250310T090000,20250317T090000\n");
  const std::string moved =
      vevent("UID:s\nSUMMARY:Lecture (moved)\nRECURRENCE-ID:20250331T090000\nDTSTART:20250401T140000\n"
             "DTEND:20250401T150000\n");
  const std::string dropped = vevent("UID:s\nRECURRENCE-ID:20250324T090000\nDTSTART:20250324T090000\nSTATUS:CANCELLED\n");

  // Three events are read but two remain, because the cancelled instance survives only as an
  // excluded day of its series.
  IcsCalendar cal = ics_read(calendar(series + moved + dropped));
  ASSERT_EQ(cal.events.size(), 2u);
  // The series' own EXDATEs come first, then the days its instances override in the order of the
  // text. The list isn't sorted: the moved 31 March stands before the cancelled 24 March.
  EXPECT_EQ(cal.events[0].exdates, (Days{d(2025, 3, 10), d(2025, 3, 17), d(2025, 3, 31), d(2025, 3, 24)}));
  EXPECT_EQ(cal.events[1].summary, "Lecture (moved)");
  EXPECT_EQ(cal.events[1].recurrence_day, d(2025, 3, 31));
  EXPECT_EQ(cal.events[1].day, d(2025, 4, 1));
  EXPECT_EQ(cal.events[1].start, 840);
  EXPECT_TRUE(cal.events[1].exdates.empty());

  // A cancelled series goes with its exclusions; its instances stay alone.
  cal = ics_read(calendar(vevent("UID:s\nDTSTART:20250303T090000\nRRULE:FREQ=WEEKLY\nSTATUS:Cancelled\n") + moved));
  ASSERT_EQ(cal.events.size(), 1u);
  EXPECT_EQ(cal.events[0].recurrence_day, d(2025, 3, 31));

  // Two series of one uid both stay; instances go to the later one. An
  // instance of 1969-12-31 (day -1) overrides like any other.
  cal = ics_read(calendar(vevent("UID:s\nSUMMARY:first\nDTSTART;VALUE=DATE:19650412\nRRULE:FREQ=YEARLY\n") +
                          vevent("UID:s\nSUMMARY:second\nDTSTART;VALUE=DATE:19650412\nRRULE:FREQ=YEARLY\n") +
                          vevent("UID:s\nRECURRENCE-ID;VALUE=DATE:19691231\nDTSTART;VALUE=DATE:19691231\n") +
                          vevent("UID:other\nRECURRENCE-ID;VALUE=DATE:19700101\nDTSTART;VALUE=DATE:19700102\n")));
  ASSERT_EQ(cal.events.size(), 4u);
  EXPECT_TRUE(cal.events[0].exdates.empty());
  // Day -1 must not be taken for "no day", or the instance would pass for another series and
  // nothing would be excluded.
  EXPECT_EQ(cal.events[1].exdates, Days{-1});
  EXPECT_EQ(cal.events[2].recurrence_day, -1);
  // Day 0, 1 January 1970, is a real day too. This instance has no series in the text and is kept
  // all the same.
  EXPECT_EQ(cal.events[3].recurrence_day, 0);
  EXPECT_TRUE(cal.events[3].exdates.empty());
}

TEST(IcsRead, EventsLeftOutAndComponentsIgnored) {
  ScopedTz tz("UTC0");
  // The last lines follow END:VCALENDAR: a stray END:VEVENT and an event outside the calendar,
  // neither of which may have any effect.
  const IcsCalendar cal = ics_read(calendar(
      vevent("SUMMARY:X\n") + vevent("UID:nameless\n") + vevent("SUMMARY:Bad\nDTSTART:next week\n") +
      vevent("UID:kept\nDTSTART:20250310T090000\nBEGIN:VALARM\nDTSTART:20250101T000000\nSUMMARY:alarm\n"
             "END:VALARM\n") +
      "BEGIN:VTODO\nUID:todo\nDTSTART:20250310T090000\nBEGIN:VEVENT\nUID:nested\nDTSTART:20250310T090000\n"
      "END:VEVENT\nEND:VTODO\n") +
      "END:VEVENT\nBEGIN:VEVENT\nUID:outside\nDTSTART:20250310T090000\nEND:VEVENT\n");
  // A warning names an event by its summary only, so the one with just a uid gets the general
  // wording. A start that is present but unreadable is quoted back.
  EXPECT_EQ(cal.warnings, (std::vector<std::string>{"An event without a start (\"X\") was left out.",
                                                    "An event without a start was left out.",
                                                    "\"Bad\" has a start that couldn't be read: next week"}));
  // The event nested in the VTODO is not read, since it doesn't stand directly in the calendar.
  ASSERT_EQ(cal.events.size(), 1u);
  EXPECT_EQ(cal.events[0].uid, "kept");
  // The alarm's summary and start belong to the alarm and must not leak into the event around it.
  EXPECT_EQ(cal.events[0].summary, "");
  EXPECT_EQ(cal.events[0].day, d(2025, 3, 10));

  // Components left open at the end are closed; a stray END is ignored.
  const IcsCalendar open = ics_read("END:VEVENT\nBEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:a\nDTSTART:20250310\n");
  ASSERT_EQ(open.events.size(), 1u);
  EXPECT_EQ(open.events[0].uid, "a");
}

// Checks that nesting depth neither confuses the reader nor brings it down.
TEST(IcsRead, DeeplyNestedComponents) {
  ScopedTz tz("UTC0");
  std::string deep;
  // These 200 levels are closed properly, so the event after them stands directly in the calendar
  // again and has to be found.
  for (int i = 0; i < 200; ++i) deep += "BEGIN:X\nUID:hidden\n";
  for (int i = 0; i < 200; ++i) deep += "END:X\n";
  std::string text = calendar(deep + vevent("UID:after\nDTSTART:20250310\n"));
  // With so many open levels, code that calls itself once per level, while reading or while
  // freeing the components, could run out of stack.
  for (int i = 0; i < 300000; ++i) text += "BEGIN:X\n";  // never closed
  const IcsCalendar cal = ics_read(text);
  ASSERT_EQ(cal.events.size(), 1u);
  // The uids inside the nested components must not reach the event.
  EXPECT_EQ(cal.events[0].uid, "after");
}

}  // namespace
