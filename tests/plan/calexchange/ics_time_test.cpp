// iCalendar date-times, offsets and durations, and their move into local
// time through a VTIMEZONE of the text or the committed zone folder.
#include <gtest/gtest.h>

#include <string>

#include "core/timeid.h"
#include "plan/calexchange/ics.h"
#include "plan/calexchange/tz.h"
#include "support/zone_env.h"

namespace {

const char* const kZones = VD_TEST_DIR "/zones";

TEST(IcsDateTime, ParsesDatesAndTimes) {
  // With valid false the other four fields are placeholders, because the loop stops checking that
  // row after comparing valid.
  struct Case {
    const char* text;
    bool valid;
    bool date_only;
    bool utc;
    int day;
    int minute;
  };
  const int jan15 = day_from_civil(2025, 1, 15);
  // Minutes count from midnight, so 10:30 is 10 * 60 + 30 = 630, and the seconds have no field of
  // their own. A month 13 or a day 32 is refused, but 31 February is accepted and rolls on: 2025
  // has 28 days there, so it lands three days later on 3 March. 24:00 is kept as minute 1440 of
  // the written day and does not become minute 0 of the next.
  const Case cases[] = {
      {"20250115", true, true, false, jan15, 0},
      {"  20250115\r\n", true, true, false, jan15, 0},
      {"2025011", false, false, false, 0, 0},
      {"20251315", false, false, false, 0, 0},
      {"20250132", false, false, false, 0, 0},
      {"20250231", true, true, false, day_from_civil(2025, 3, 3), 0},
      {"20250115T103000", true, false, false, jan15, 630},
      {"20250115T1030", true, false, false, jan15, 630},
      {"20250115T10", false, false, false, 0, 0},
      {"20250115 103000", false, false, false, 0, 0},
      {"20250115T240000", true, false, false, jan15, 1440},
      {"20250115T103000Z", true, false, true, jan15, 630},
      {"20250115T103000z", true, false, true, jan15, 630},
      {"20250115T106000", false, false, false, 0, 0},
      {"20250115T250000", false, false, false, 0, 0},
      // Past the end of the day, or signed: not times.
      {"20250115T243000", false, false, false, 0, 0},
      {"20250115T-13000", false, false, false, 0, 0},
      {"19690720T201800Z", true, false, true, day_from_civil(1969, 7, 20), 20 * 60 + 18},
      {"", false, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    const IcsTime t = ics_parse_datetime(c.text);
    EXPECT_EQ(t.valid, c.valid) << c.text;
    // If a good text was refused, the line above has already failed; comparing the remaining
    // fields would only add noise.
    if (!c.valid || !t.valid) continue;
    EXPECT_EQ(t.date_only, c.date_only) << c.text;
    EXPECT_EQ(t.utc, c.utc) << c.text;
    EXPECT_EQ(t.day, c.day) << c.text;
    EXPECT_EQ(t.minute, c.minute) << c.text;
  }
}

TEST(IcsDateTime, UtcOffsetsAndDurations) {
  // Text that does not parse gives 0, the same result as a true zero offset, so a caller cannot
  // tell them apart by the value. The sign is required: "0100" gives 0. Seconds are dropped, and
  // the sign covers hours and minutes together: -0330 is -(3 * 60 + 30) = -210.
  const std::pair<const char*, int> offsets[] = {
      {"+0530", 330}, {"-0800", -480}, {"+05", 0}, {"+053045", 330}, {" -0330 ", -210},
      {"0100", 0},    {"+01x0", 0},     {"", 0},
  };
  for (const auto& [text, minutes] : offsets) EXPECT_EQ(ics_parse_utc_offset(text), minutes) << text;

  // Results are whole minutes: P1DT2H is 1440 + 120 = 1560, P1W is 7 * 1440 = 10080, and 45
  // seconds come to 0. A count too large for the type stops at 1000000000 instead of wrapping
  // round.
  const std::pair<const char*, int> durations[] = {
      {"PT1H30M", 90}, {"P1DT2H", 1560},       {"PT45S", 0}, {"-PT15M", -15}, {"+PT5M", 5},
      {"P1W", 10080},  {" P2D ", 2880},        {"", 0},      {"-", 0},        {"T1H", 0},
      {"PT0S", 0},     {"P99999999999999999999D", 1000000000},
  };
  for (const auto& [text, minutes] : durations) EXPECT_EQ(ics_duration_minutes(text), minutes) << text;
}

// Central European time as a calendar writes it: daylight saving from the
// last Sunday of March to the last Sunday of October.
std::vector<IcsObservance> berlin_observances() {
  IcsObservance standard;
  standard.day = day_from_civil(1970, 10, 25);
  // The onset is wall time in the offset that is ending: 180 - 120 = minute 60, or 01:00 UTC. The
  // daylight part below gives the same 120 - 60 = 60.
  standard.minute = 180;
  standard.offset_from = 120;
  standard.offset_to = 60;
  standard.rrule = "FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU";
  IcsObservance daylight;
  daylight.day = day_from_civil(1970, 3, 29);
  daylight.minute = 120;
  daylight.offset_from = 60;
  daylight.offset_to = 120;
  daylight.rrule = "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU";
  // Daylight starts earlier in 1970 but stands second, so a lookup that trusted the list order
  // would take the wrong part for times before the first onset.
  return {standard, daylight};
}

IcsProperty zoned(const std::string& value, const std::string& tzid) {
  IcsProperty p;
  p.name = "DTSTART";
  p.value = value;
  // An empty tzid leaves the parameter out altogether, which is how the tests below write a
  // floating time.
  if (!tzid.empty()) p.parameters["TZID"] = tzid;
  return p;
}

// The cast must come before the multiplications: day 20000 is already about 1.7e12 milliseconds,
// far beyond 32 bits.
int64_t utc_ms(int y, int m, int d, int minute) { return (int64_t{day_from_civil(y, m, d)} * 1440 + minute) * 60000; }

TEST(IcsZoneOffset, RulesOfAVtimezone) {
  const std::vector<IcsObservance> obs = berlin_observances();
  struct Case {
    int64_t at;
    int offset;
  };
  // An onset belongs to the new offset: minute 59 still has the old one, minute 60 the new. Before
  // both starts the answer is offset_from of the earlier part, here daylight's 60; taking it from
  // standard would give 120.
  const Case cases[] = {
      {utc_ms(2025, 1, 15, 600), 60},
      {utc_ms(2025, 7, 15, 600), 120},
      // The onsets themselves: 01:00 UTC both times.
      {utc_ms(2025, 3, 30, 59), 60},
      {utc_ms(2025, 3, 30, 60), 120},
      {utc_ms(2025, 10, 26, 59), 120},
      {utc_ms(2025, 10, 26, 60), 60},
      {utc_ms(1969, 6, 1, 0), 60},
      // Long before the rules start: the observance that starts first.
      {utc_ms(1950, 6, 1, 0), 60},
  };
  for (const Case& c : cases) EXPECT_EQ(ics_zone_offset_at(obs, c.at), c.offset) << c.at;
  EXPECT_EQ(ics_zone_offset_at({}, 0), 0);

  // An observance with no rule, only its start and one extra date. Before the start its
  // offset_from holds, and from there on offset_to, both between the two onsets and after the
  // last.
  IcsObservance fixed;
  fixed.day = day_from_civil(2000, 1, 1);
  fixed.offset_from = 330;
  fixed.offset_to = 345;
  fixed.rdates = {day_from_civil(2010, 1, 1)};
  EXPECT_EQ(ics_zone_offset_at({fixed}, utc_ms(1999, 1, 1, 0)), 330);
  EXPECT_EQ(ics_zone_offset_at({fixed}, utc_ms(2005, 1, 1, 0)), 345);
  EXPECT_EQ(ics_zone_offset_at({fixed}, utc_ms(2015, 1, 1, 0)), 345);
}

// Wall times of Berlin, by the text's VTIMEZONE and by the zone folder, land
// on the same instants whatever the machine's zone.
class IcsToLocal : public ::testing::TestWithParam<const char*> {};

TEST_P(IcsToLocal, ZonedTimesByBothPaths) {
  // The expected day and minute are worked out from the instant in this same zone, so env has to
  // stand before the conversions and live until the end of the test.
  ZoneEnv env(kZones, GetParam());
  IcsZones with_zone;
  with_zone["Europe/Berlin"] = berlin_observances();
  IcsZones empty_zone;
  empty_zone["Europe/Berlin"] = {};  // every observance unreadable
  struct Case {
    const char* value;
    int64_t instant;
  };
  // An instant is the wall minute less the offset: 10:00 in July is 600 - 120 = 480, or 08:00 UTC.
  // For 02:30 on both change days the winter offset gives 150 - 60 = 90. The 1965 row lies before
  // the observances start and so rests on their first offset_from.
  const Case cases[] = {
      {"20250715T100000", utc_ms(2025, 7, 15, 8 * 60)},
      {"20250115T100000", utc_ms(2025, 1, 15, 9 * 60)},
      // The hour skipped in spring and the one repeated in autumn both take
      // the winter offset.
      {"20250330T023000", utc_ms(2025, 3, 30, 90)},
      {"20251026T023000", utc_ms(2025, 10, 26, 90)},
      {"19650312T120000", utc_ms(1965, 3, 12, 11 * 60)},
  };
  for (const Case& c : cases) {
    const IcsZones none;
    // Three ways to the same answer: observances from the text, an entry without any, which must
    // fall back to the zone folder, and no entry at all. Pointers are kept so that the loop can
    // recognise none by its address.
    const IcsZones* const all[] = {&with_zone, &empty_zone, &none};
    for (const IcsZones* zones : all) {
      for (const char* tzid : {"Europe/Berlin", "/example.org/2025a/Europe/Berlin"}) {
        // The maps are keyed by the bare name, so the id with a prefix is tried only against the
        // zone folder.
        if (zones != &none && tzid[0] == '/') continue;
        const IcsLocalTime t = ics_to_local(zoned(c.value, tzid), *zones);
        ASSERT_TRUE(t.valid) << c.value;
        EXPECT_FALSE(t.all_day);
        EXPECT_EQ(t.day, day_from_ms(c.instant)) << c.value << " " << tzid;
        EXPECT_EQ(t.minute, time_minute_of_day(c.instant)) << c.value << " " << tzid;
      }
    }
  }
}

// West of UTC the skipped and repeated hours resolve as in Berlin: the
// offset before a skipped hour, the second of a repeated one.
TEST_P(IcsToLocal, StJohnsChangeHoursByBothPaths) {
  ZoneEnv env(kZones, GetParam());
  // Both parts have a single onset in 2025 and no rule, so the January row is covered by
  // daylight's offset_from.
  IcsObservance daylight;
  daylight.day = day_from_civil(2025, 3, 9);
  daylight.minute = 120;
  daylight.offset_from = -210;
  daylight.offset_to = -150;
  IcsObservance standard;
  standard.day = day_from_civil(2025, 11, 2);
  standard.minute = 120;
  standard.offset_from = -150;
  standard.offset_to = -210;
  IcsZones with_zone;
  with_zone["America/St_Johns"] = {daylight, standard};
  struct Case {
    const char* value;
    int64_t instant;
  };
  // West of UTC the offset is negative and subtracting it adds: 10:00 in January is 600 + 210 =
  // 810, or 13:30 UTC. The skipped 02:30 is 150 + 210 = 360. The repeated 01:30 is 90 + 210 = 300;
  // its first pass would have been 90 + 150 = 240.
  const Case cases[] = {
      {"20250115T100000", utc_ms(2025, 1, 15, 13 * 60 + 30)},
      {"20250715T100000", utc_ms(2025, 7, 15, 12 * 60 + 30)},
      {"20250309T023000", utc_ms(2025, 3, 9, 6 * 60)},
      {"20251102T013000", utc_ms(2025, 11, 2, 5 * 60)},
  };
  const IcsZones none;
  for (const Case& c : cases) {
    // The cast gives both list elements one type; without it the braced list mixes const and
    // non-const pointers and does not compile.
    for (const IcsZones* zones : {static_cast<const IcsZones*>(&with_zone), &none}) {
      const IcsLocalTime t = ics_to_local(zoned(c.value, "America/St_Johns"), *zones);
      ASSERT_TRUE(t.valid) << c.value;
      EXPECT_EQ(t.day, day_from_ms(c.instant)) << c.value << (zones == &none ? " by the zone folder" : "");
      EXPECT_EQ(t.minute, time_minute_of_day(c.instant)) << c.value << (zones == &none ? " by the zone folder" : "");
    }
  }
}

TEST_P(IcsToLocal, DatesUtcFloatingAndUnknownZones) {
  ZoneEnv env(kZones, GetParam());
  const IcsZones none;
  const int day = day_from_civil(2025, 7, 15);

  IcsLocalTime t = ics_to_local(zoned("20250715", ""), none);
  EXPECT_TRUE(t.valid && t.all_day);
  EXPECT_EQ(t.day, day);
  IcsProperty as_date = zoned("20250715T100000", "Europe/Berlin");
  // VALUE outranks the shape of the text and is matched without regard to case: the time of day is
  // dropped, and the zone must not move the date.
  as_date.parameters["VALUE"] = "Date";
  t = ics_to_local(as_date, none);
  EXPECT_TRUE(t.valid && t.all_day);
  EXPECT_EQ(t.day, day);
  EXPECT_EQ(t.minute, 0);

  const int64_t noon = utc_ms(2025, 7, 15, 720);
  // A trailing Z wins over TZID. Read as Berlin time the same text would mean 10:00 UTC, not noon.
  t = ics_to_local(zoned("20250715T120000Z", "Europe/Berlin"), none);
  EXPECT_TRUE(t.valid && !t.all_day);
  EXPECT_EQ(t.day, day_from_ms(noon));
  EXPECT_EQ(t.minute, time_minute_of_day(noon));

  // Floating, and zones nobody knows: the written wall time is local time.
  for (const char* tzid : {"", "Mars/Olympus_Mons", "../../etc/passwd"}) {
    t = ics_to_local(zoned("20250715T101500", tzid), none);
    EXPECT_TRUE(t.valid && !t.all_day) << tzid;
    EXPECT_EQ(t.day, day) << tzid;
    // 10 * 60 + 15 = 615 under each machine zone, because no shift is applied.
    EXPECT_EQ(t.minute, 615) << tzid;
  }
  EXPECT_FALSE(ics_to_local(zoned("2025071", ""), none).valid);
}

INSTANTIATE_TEST_SUITE_P(MachineZones, IcsToLocal,
                         ::testing::Values("Europe/Berlin", "Asia/Kolkata", "America/St_Johns", "UTC", nullptr),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // A null parameter stands for no zone set and needs its own name, since
                           // a std::string cannot be built from null. The slashes go because gtest
                           // takes only letters, digits and underscores in these names.
                           std::string name = info.param ? info.param : "Unset";
                           for (char& c : name)
                             if (c == '/') c = '_';
                           return name;
                         });

}  // namespace
