/*
 * Checks the calendar text that ics_write and its smaller helpers produce, down to single lines
 * and folds. Most tests build events with timed and options with no_zone, write them, and pass the
 * text through lines_of, which unfolds it and checks line ends and lengths on the way; block then
 * cuts out one component whose lines are compared by position. Tests that name a zone first set up
 * a ZoneEnv, which must outlive the writing. The last test closes the circle by reading the
 * written text back with ics_read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/timeid.h"
#include "plan/calexchange/ics.h"
#include "plan/calexchange/tz.h"
#include "support/zone_env.h"

namespace {

const char* kZones = VD_TEST_DIR "/zones";

// The physical lines; fails on a line end that is not CRLF or a line
// longer than 75 octets.
std::vector<std::string> physical_lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      // A fatal ASSERT cannot be used in a function that returns a value, so the failure is
      // recorded and the lines found so far are returned.
      ADD_FAILURE() << "text does not end with CRLF";
      break;
    }
    out.push_back(text.substr(pos, end - pos));
    // The split was at CRLF pairs, so a CR or LF still inside a line is a lone one.
    EXPECT_EQ(out.back().find_first_of("\r\n"), std::string::npos) << out.back();
    EXPECT_LE(out.back().size(), 75u) << out.back();
    pos = end + 2;
  }
  return out;
}

// The content lines, unfolded.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& l : physical_lines(text)) {
    // Just one space is removed, as folding adds just one; further spaces belong to the value. A
    // first line that starts with a space has nothing to join and stays as it is.
    if (!l.empty() && l[0] == ' ' && !out.empty())
      out.back() += l.substr(1);
    else
      out.push_back(l);
  }
  return out;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

// The lines from BEGIN:name up to END:name.
std::vector<std::string> block(const std::vector<std::string>& lines, const std::string& name) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& l : lines) {
    if (l == "BEGIN:" + name) in = true;
    if (in) out.push_back(l);
    // Both marker lines are kept, so index 0 is BEGIN and the first property is at index 1. Only
    // the first block of that name is returned, and a name that is not there gives an empty list.
    if (l == "END:" + name && in) break;
  }
  return out;
}

// Start and end are minutes of the day, and -1 for both makes an all-day event. The end day keeps
// its default, so an event that ends on a later day has to set it afterwards.
IcsEvent timed(int day, int start, int end) {
  IcsEvent e;
  e.uid = "u1";
  e.summary = "s";
  e.day = day;
  e.start = start;
  e.end = end;
  return e;
}

// The zone id keeps its default, with which the header has no X-WR-TIMEZONE line. That fixes the
// positions the tests count on.
IcsExportOptions no_zone() {
  IcsExportOptions o;
  o.calendar_name = "";
  return o;
}

}  // namespace

TEST(IcsWrite, HeaderWithoutZoneAndEmptyName) {
  const std::vector<std::string> lines = lines_of(ics_write({}, no_zone()));
  // The comparison is of the whole list, so an added or moved header line fails here. An empty
  // calendar name still gets its line.
  const std::vector<std::string> want = {"BEGIN:VCALENDAR", "VERSION:2.0",
                                         "PRODID:-//Vardel Dedur//Vardel Dedur Calendar//EN",
                                         "CALSCALE:GREGORIAN", "X-WR-CALNAME:", "END:VCALENDAR"};
  EXPECT_EQ(lines, want);
}

TEST(IcsWrite, EventLinesInOrder) {
  IcsEvent e = timed(day_from_civil(2026, 3, 10), 540, 600);
  e.uid = "vd-task-1@vizivudader";
  e.summary = "a;b,c";
  e.location = "Room 1";
  e.description = "line one\r\nline\\two";
  e.rrule = "FREQ=WEEKLY;COUNT=3";
  e.exdates = {day_from_civil(2026, 3, 17), day_from_civil(2026, 3, 24)};
  e.busy = false;
  e.kind = "deadline";
  e.hash = "0123456789abcdef";
  // Milliseconds since 1970 in UTC, built from 08:05:07 so that the stamp below can be read off
  // directly.
  e.last_modified = int64_t(day_from_civil(2026, 3, 1)) * 86400000 + (8 * 3600 + 5 * 60 + 7) * 1000LL;
  const std::vector<std::string> ev = block(lines_of(ics_write({e}, no_zone())), "VEVENT");
  // Thirteen properties and the two marker lines. It is an ASSERT because the checks below index
  // up to 13.
  ASSERT_EQ(ev.size(), 15u);
  EXPECT_EQ(ev[1], "UID:vd-task-1@vizivudader");
  EXPECT_EQ(ev[2].substr(0, 8), "DTSTAMP:");
  // The event gives no value for DTSTAMP, so only its shape is checked: 8 digits, T, 6 digits and
  // Z make 16 characters.
  EXPECT_EQ(ev[2].size(), 8u + 16u);
  EXPECT_EQ(ev[3], "LAST-MODIFIED:20260301T080507Z");
  EXPECT_EQ(ev[4], "DTSTART:20260310T090000");
  EXPECT_EQ(ev[5], "DTEND:20260310T100000");
  EXPECT_EQ(ev[6], "RRULE:FREQ=WEEKLY;COUNT=3");
  // Exclusions are stored as days alone; the writer adds the event's start, 540 or 09:00, so that
  // each one names the exact start of the occurrence it removes.
  EXPECT_EQ(ev[7], "EXDATE:20260317T090000,20260324T090000");
  EXPECT_EQ(ev[8], "SUMMARY:a\\;b\\,c");
  EXPECT_EQ(ev[9], "LOCATION:Room 1");
  // A CRLF inside the text becomes a single \n escape, and a backslash in the text is doubled so
  // that it cannot be taken for the start of one.
  EXPECT_EQ(ev[10], "DESCRIPTION:line one\\nline\\\\two");
  EXPECT_EQ(ev[11], "TRANSP:TRANSPARENT");
  EXPECT_EQ(ev[12], "X-VIZIVUDADER-KIND:deadline");
  EXPECT_EQ(ev[13], "X-VIZIVUDADER-HASH:0123456789abcdef");

  // The bare minimum: no optional line.
  const std::vector<std::string> bare = block(lines_of(ics_write({timed(0, 60, 120)}, no_zone())), "VEVENT");
  // BEGIN, UID, DTSTAMP, DTSTART, DTEND, SUMMARY, TRANSP and END. Without LAST-MODIFIED the start
  // moves up from index 4 to 3, which other tests here rely on.
  EXPECT_EQ(bare.size(), 8u);
  EXPECT_EQ(bare[3], "DTSTART:19700101T010000");
  EXPECT_EQ(bare[5], "SUMMARY:s");
  EXPECT_EQ(bare[6], "TRANSP:OPAQUE");
}

// Synced or server values with line breaks must not start lines of their own.
TEST(IcsWrite, LineBreaksLeaveUnescapedValues) {
  IcsEvent e = timed(100, 60, 120);
  e.uid = "x\r\nBEGIN:VEVENT";
  e.rrule = "FREQ=DAILY\nCOUNT=2";
  e.kind = "class\r";
  e.hash = "ab\ncd";
  const std::string text = ics_write({e}, no_zone());
  const std::vector<std::string> lines = lines_of(text);
  // The breaks are removed, not escaped, so the pieces close up: what followed the break in the
  // uid stays part of the UID line.
  EXPECT_TRUE(has_line(lines, "UID:xBEGIN:VEVENT"));
  EXPECT_TRUE(has_line(lines, "RRULE:FREQ=DAILYCOUNT=2"));
  EXPECT_TRUE(has_line(lines, "X-VIZIVUDADER-KIND:class"));
  EXPECT_TRUE(has_line(lines, "X-VIZIVUDADER-HASH:abcd"));
  // The eight lines of a bare event plus RRULE, KIND and HASH; a value that broke out into its own
  // line would change the count.
  EXPECT_EQ(block(lines, "VEVENT").size(), 11u);
}

TEST(IcsWrite, TimeForms) {
  const int d = day_from_civil(2026, 5, 4);
  const int before_1970 = day_from_civil(1969, 12, 20);
  struct Case {
    const char* name;
    IcsEvent event;
    const char* zone;
    // An empty exdate means that line is not compared.
    std::string dtstart, dtend, exdate;
  };
  IcsEvent all_day = timed(d, -1, -1);
  all_day.exdates = {d + 7};
  IcsEvent all_day_span = all_day;
  all_day_span.end_day = d + 3;
  // 1380 is 23:00 and 1440 the midnight that ends the day, which has to be written as 00:00 of the
  // next date.
  IcsEvent midnight = timed(d, 1380, 1440);
  IcsEvent overnight = timed(d, 1320, 90);
  overnight.end_day = d + 1;
  IcsEvent zoned = timed(d, 540, 600);
  zoned.exdates = {d + 7, d + 14};
  // Days before 1970 are negative, this one -12, so a missing end day cannot be told by its sign.
  IcsEvent old = timed(before_1970, 540, 600);  // no end day: kNoDay
  IcsEvent old_all_day = timed(before_1970, -1, -1);
  // The end of an all-day event is exclusive: 4 May alone ends on 5 May, and with a last day of d
  // + 3, 7 May, on 8 May. Dates carry no TZID even when the options name a zone.
  const Case cases[] = {
      {"all day", all_day, "", "DTSTART;VALUE=DATE:20260504", "DTEND;VALUE=DATE:20260505",
       "EXDATE;VALUE=DATE:20260511"},
      {"all day, three more days", all_day_span, "Nowhere/Zone", "DTSTART;VALUE=DATE:20260504",
       "DTEND;VALUE=DATE:20260508", "EXDATE;VALUE=DATE:20260511"},
      {"ends at 1440", midnight, "", "DTSTART:20260504T230000", "DTEND:20260505T000000", ""},
      {"into the next day", overnight, "", "DTSTART:20260504T220000", "DTEND:20260505T013000", ""},
      {"with a zone", zoned, "Nowhere/Zone", "DTSTART;TZID=Nowhere/Zone:20260504T090000",
       "DTEND;TZID=Nowhere/Zone:20260504T100000",
       "EXDATE;TZID=Nowhere/Zone:20260511T090000,20260518T090000"},
      {"before 1970", old, "", "DTSTART:19691220T090000", "DTEND:19691220T100000", ""},
      {"before 1970, all day", old_all_day, "", "DTSTART;VALUE=DATE:19691220", "DTEND;VALUE=DATE:19691221", ""},
  };
  ZoneEnv env(kZones, "UTC0");
  for (const Case& c : cases) {
    IcsExportOptions o = no_zone();
    o.tzid = c.zone;
    const std::vector<std::string> ev = block(lines_of(ics_write({c.event}, o)), "VEVENT");
    // None of these events has a modification time or a rule, so DTSTART, DTEND and EXDATE stand
    // at 3, 4 and 5.
    ASSERT_GE(ev.size(), 6u) << c.name;
    EXPECT_EQ(ev[3], c.dtstart) << c.name;
    EXPECT_EQ(ev[4], c.dtend) << c.name;
    if (!c.exdate.empty()) EXPECT_EQ(ev[5], c.exdate) << c.name;
  }
}

TEST(IcsWrite, ZoneIdsAndFixedOffsetFallback) {
  ZoneEnv env(kZones, "UTC0");
  struct Case {
    const char* tzid;
    int offset;
    // Null stands for the long id cut to its first 64 characters, which a literal here could not
    // show as plainly; it is not the same as empty.
    const char* zone;   // cleaned, empty: none
    const char* offset_text;
  };
  const std::string seventy(70, 'a');
  // Spaces and brackets are dropped from an id. Offsets are held within 14 hours either way: 900
  // minutes would be 15:00 and is written +1400. Minus 330 is 5 * 60 + 30 with the sign in front,
  // -0530.
  const Case cases[] = {
      {"No where (zone)", 180, "Nowherezone", "+0300"},
      {"Nowhere/Zone", -330, "Nowhere/Zone", "-0530"},
      {"Nowhere/Zone", 900, "Nowhere/Zone", "+1400"},
      {"Nowhere/Zone", -840, "Nowhere/Zone", "-1400"},
      {"Nowhere/Zone", 0, "Nowhere/Zone", "+0000"},
      {seventy.c_str(), 60, nullptr, "+0100"},
      {" ()", 60, "", ""},
  };
  for (const Case& c : cases) {
    IcsExportOptions o = no_zone();
    o.tzid = c.tzid;
    o.utc_offset = c.offset;
    const std::vector<std::string> lines = lines_of(ics_write({timed(20000, 60, 120)}, o));
    const std::string zone = c.zone ? c.zone : seventy.substr(0, 64);
    // An id with nothing left after cleaning counts as no zone: no VTIMEZONE, and times without a
    // TZID. Day 20000 is 4 October 2024.
    if (zone.empty()) {
      EXPECT_TRUE(block(lines, "VTIMEZONE").empty()) << c.tzid;
      EXPECT_TRUE(has_line(lines, "DTSTART:20241004T010000")) << c.tzid;
      continue;
    }
    EXPECT_EQ(lines[5], "X-WR-TIMEZONE:" + zone) << c.tzid;
    // Equal offsets before and after, from 1970 on, describe a zone that never changes.
    const std::vector<std::string> want = {"BEGIN:VTIMEZONE",
                                           "TZID:" + zone,
                                           "BEGIN:STANDARD",
                                           "DTSTART:19700101T000000",
                                           std::string("TZOFFSETFROM:") + c.offset_text,
                                           std::string("TZOFFSETTO:") + c.offset_text,
                                           "END:STANDARD",
                                           "END:VTIMEZONE"};
    EXPECT_EQ(block(lines, "VTIMEZONE"), want) << c.tzid;
    EXPECT_TRUE(has_line(lines, "DTSTART;TZID=" + zone + ":20241004T010000")) << c.tzid;
  }
}

// The zone's own changes over the range, not one offset for every season.
TEST(IcsWrite, ZoneChangesFromTheDatabase) {
  ZoneEnv env(kZones, "UTC0");
  IcsExportOptions o = no_zone();
  o.tzid = "Europe/Berlin";
  o.utc_offset = 60;
  o.from_day = day_from_civil(2026, 1, 1);
  o.to_day = day_from_civil(2026, 12, 31);
  const std::vector<IcsEvent> one = {timed(day_from_civil(2026, 7, 1), 540, 600)};
  // Onsets are written in the wall time that is ending: 01:00 UTC is 02:00 at +0100 in March and
  // 03:00 at +0200 in October.
  std::vector<std::string> want = {"BEGIN:VTIMEZONE",         "TZID:Europe/Berlin",
                                   "BEGIN:DAYLIGHT",          "DTSTART:20260329T020000",
                                   "TZOFFSETFROM:+0100",      "TZOFFSETTO:+0200",
                                   "END:DAYLIGHT",            "BEGIN:STANDARD",
                                   "DTSTART:20261025T030000", "TZOFFSETFROM:+0200",
                                   "TZOFFSETTO:+0100",        "END:STANDARD",
                                   "END:VTIMEZONE"};
  EXPECT_EQ(block(lines_of(ics_write(one, o)), "VTIMEZONE"), want);

  // An item a year earlier widens the range: the earlier onsets come first,
  // the later ones of the same kind as RDATEs.
  std::vector<IcsEvent> two = one;
  // February 2025 is before from_day, so the options' range alone does not decide which changes
  // are written; the days of the events count too.
  two.push_back(timed(day_from_civil(2025, 2, 1), 540, 600));
  want = {"BEGIN:VTIMEZONE",         "TZID:Europe/Berlin",      "BEGIN:DAYLIGHT",
          "DTSTART:20250330T020000", "TZOFFSETFROM:+0100",      "TZOFFSETTO:+0200",
          "RDATE:20260329T020000",   "END:DAYLIGHT",            "BEGIN:STANDARD",
          "DTSTART:20251026T030000", "TZOFFSETFROM:+0200",      "TZOFFSETTO:+0100",
          "RDATE:20261025T030000",   "END:STANDARD",            "END:VTIMEZONE"};
  EXPECT_EQ(block(lines_of(ics_write(two, o)), "VTIMEZONE"), want);

  // No change in the range: one part with the zone's offset, not the options'.
  o.tzid = "Asia/Kolkata";
  // The options still say 60 minutes, so +0530 can only have come from the zone's own data.
  want = {"BEGIN:VTIMEZONE",         "TZID:Asia/Kolkata",  "BEGIN:STANDARD",   "DTSTART:19700101T000000",
          "TZOFFSETFROM:+0530",      "TZOFFSETTO:+0530",   "END:STANDARD",     "END:VTIMEZONE"};
  EXPECT_EQ(block(lines_of(ics_write(one, o)), "VTIMEZONE"), want);
}

TEST(IcsWrite, Folding) {
  EXPECT_EQ(ics_fold_line(std::string(75, 'x')), std::string(75, 'x') + "\r\n");
  EXPECT_EQ(ics_fold_line(std::string(76, 'x')), std::string(75, 'x') + "\r\n x\r\n");
  // The first line holds 75 octets, but a continuation only 74 of the text, as its leading space
  // counts too; 150 octets therefore split into 75, 74 and 1.
  EXPECT_EQ(ics_fold_line(std::string(75 + 74 + 1, 'x')),
            std::string(75, 'x') + "\r\n " + std::string(74, 'x') + "\r\n x\r\n");

  // 200 bytes of two-byte letters after "SUMMARY:".
  std::string arabic;
  for (int i = 0; i < 100; ++i) arabic += "\xd8\xb3";
  // The 8 octets of the name leave 67 on the first line, an odd number, so a plain cut at 75 would
  // split a two-byte letter; the fold has to come one octet earlier.
  const std::string line = "SUMMARY:" + arabic;
  const std::string folded = ics_fold_line(line);
  std::string unfolded;
  bool first = true;
  for (const std::string& l : physical_lines(folded)) {
    const std::string body = first ? l : l.substr(1);
    if (!first) EXPECT_EQ(l[0], ' ');
    ASSERT_FALSE(body.empty());
    // In UTF-8 the second and later bytes of a letter have 10 as their top bits, so a line must
    // not begin with one.
    EXPECT_NE(static_cast<unsigned char>(body[0]) & 0xC0, 0x80) << "split inside a letter";
    unfolded += body;
    first = false;
  }
  EXPECT_EQ(unfolded, line);
}

TEST(IcsWrite, TextForms) {
  EXPECT_EQ(ics_escape_text("a;b,c\\d:\"e\"\r\nf"), "a\\;b\\,c\\\\d:\"e\"\\nf");
  EXPECT_EQ(ics_date_text(day_from_civil(2026, 2, 3)), "20260203");
  EXPECT_EQ(ics_local_time_text(day_from_civil(2026, 2, 3), 605), "20260203T100500");
  EXPECT_EQ(ics_utc_stamp(0), "19700101T000000Z");
  // One second before 1970 belongs to the day before. Division that rounds toward zero would put
  // it on day 0 with a negative time.
  EXPECT_EQ(ics_utc_stamp(-1000), "19691231T235959Z");
  EXPECT_EQ(ics_time_property("DTEND", 0, 1440, ""), "DTEND:19700102T000000\r\n");
  // Day -1 is a real date, 31 December 1969; it is the minute of -1 that makes the value a date,
  // and the zone is then left out.
  EXPECT_EQ(ics_time_property("DTSTART", -1, -1, "Europe/Berlin"), "DTSTART;VALUE=DATE:19691231\r\n");
}

// Written in the machine's own zone and read back there: the same items,
// whatever the season of each, also on days before 1970.
TEST(IcsWrite, ReadsBackTheSame) {
  for (const char* tz : {"Europe/Berlin", "America/St_Johns"}) {
    ZoneEnv env(kZones, tz);
    IcsExportOptions o;
    o.calendar_name = "Vardel Dedur";
    // The name and offset are asked for after env is set, since both describe the zone in force at
    // that moment.
    o.tzid = tz_local_zone_name();
    o.utc_offset = tz_local_offset_now();
    ASSERT_EQ(o.tzid, tz);
    o.from_day = day_from_civil(2026, 1, 1);
    o.to_day = day_from_civil(2026, 9, 30);

    std::vector<IcsEvent> items;
    auto add = [&](IcsEvent e) {
      e.uid = "vd-event-" + std::to_string(items.size()) + "@vizivudader";
      // Hashed while the hash field is still empty. The last check below hashes the event read
      // back, with that field filled, and expects the same, so the field itself must not count.
      e.hash = ics_event_hash(e);
      items.push_back(e);
    };
    IcsEvent summer = timed(day_from_civil(2026, 7, 14), 600, 660);
    summer.summary = "Summer; a, b";
    summer.kind = "exam";
    add(summer);
    // Its end is written as 00:00 on 21 January and must come back as minute 1440 of the 20th with
    // no end day.
    IcsEvent winter = timed(day_from_civil(2026, 1, 20), 1410, 1440);
    winter.summary = "Winter";
    winter.busy = false;
    winter.kind = "deadline";
    add(winter);
    // A weekly series begun in winter, its exclusions late in summer evenings.
    IcsEvent series = timed(day_from_civil(2026, 2, 3), 1410, 30);
    series.end_day = series.day + 1;
    series.summary = "Night shift";
    series.rrule = "FREQ=WEEKLY;UNTIL=20260929";
    // Both are excluded at 23:30 in summer. Read with the winter offset of the series' start they
    // would become 00:30 on the following day, and the excluded days would be wrong.
    series.exdates = {day_from_civil(2026, 6, 30), day_from_civil(2026, 9, 1)};
    series.kind = "class";
    add(series);
    IcsEvent trip = timed(day_from_civil(2026, 8, 3), -1, -1);
    // Written with the exclusive end day + 5 and read back as day + 4.
    trip.end_day = trip.day + 4;
    trip.exdates = {day_from_civil(2026, 3, 30)};
    trip.busy = false;
    add(trip);
    // Day -184, half an hour after midnight: an offset wrong by an hour toward the past would move
    // it to another day.
    IcsEvent old = timed(day_from_civil(1969, 7, 1), 30, 90);
    old.summary = "Before 1970";
    add(old);

    const IcsCalendar read = ics_read(ics_write(items, o));
    EXPECT_EQ(read.name, "Vardel Dedur") << tz;
    EXPECT_TRUE(read.warnings.empty()) << tz;
    // The loop pairs items by index, so it needs equal counts and the order in which they were
    // written.
    ASSERT_EQ(read.events.size(), items.size()) << tz;
    for (size_t i = 0; i < items.size(); ++i) {
      const IcsEvent& w = items[i];
      const IcsEvent& r = read.events[i];
      const std::string what = std::string(tz) + " " + w.summary;
      EXPECT_EQ(r.uid, w.uid) << what;
      EXPECT_EQ(r.summary, w.summary) << what;
      EXPECT_EQ(r.day, w.day) << what;
      EXPECT_EQ(r.start, w.start) << what;
      EXPECT_EQ(r.end, w.end) << what;
      EXPECT_EQ(r.end_day, w.end_day) << what;
      EXPECT_EQ(r.rrule, w.rrule) << what;
      EXPECT_EQ(r.exdates, w.exdates) << what;
      EXPECT_EQ(r.busy, w.busy) << what;
      EXPECT_EQ(r.kind, w.kind) << what;
      EXPECT_EQ(r.hash, w.hash) << what;
      EXPECT_EQ(ics_event_hash(r), w.hash) << what;
    }
  }
}
