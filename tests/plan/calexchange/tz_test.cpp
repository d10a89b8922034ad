// Local time and named zones read from the committed zone folder.
#include "plan/calexchange/tz.h"

#include <gtest/gtest.h>

#include <string>

#include "core/files.h"
#include "core/json_util.h"
#include "core/timeid.h"
#include "support/zone_env.h"

namespace {

const char* const kZones = VD_TEST_DIR "/zones";

int64_t utc_ms(int y, int m, int d, int minute) { return (int64_t{day_from_civil(y, m, d)} * 1440 + minute) * 60000; }

TEST(TzLocal, ZoneNameFromTz) {
  struct Case {
    const char* tz;  // null: unset
    const char* name;
  };
  const std::string long_name = "Area/" + std::string(59, 'x');  // 64 characters
  const std::string long_path = "/" + long_name;
  const Case cases[] = {
      {":Europe/Paris", "Europe/Paris"},
      {"Europe/Paris", "Europe/Paris"},
      {"UTC", ""},
      {"EST5EDT", ""},
      {"/usr/share/zoneinfo/Europe/Paris", "Europe/Paris"},
      {":/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
      {long_name.c_str(), ""},
      {long_path.c_str(), ""},
      {"", ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    ZoneEnv env(kZones, c.tz);
    EXPECT_EQ(tz_local_zone_name(), c.name) << (c.tz ? c.tz : "(unset)");
  }
  // 63 characters are still a name.
  ZoneEnv env(kZones, long_name.substr(0, 63).c_str());
  EXPECT_EQ(tz_local_zone_name(), long_name.substr(0, 63));
}

TEST(TzLocal, LocalTimesAndOffsetNow) {
  struct Case {
    const char* tz;
    int winter;  // offset in minutes on 15 January 2026
    int summer;  // on 15 July 2026
  };
  const Case cases[] = {{"Europe/Berlin", 60, 120}, {"Asia/Kolkata", 330, 330}, {"America/St_Johns", -210, -150},
                        {"UTC", 0, 0},              {"Etc/GMT+5", -300, -300}};
  const int jan = day_from_civil(2026, 1, 15), jul = day_from_civil(2026, 7, 15);
  for (const Case& c : cases) {
    ZoneEnv env(kZones, c.tz);
    EXPECT_EQ(ics_local_to_ms(jan, 600), utc_ms(2026, 1, 15, 600 - c.winter)) << c.tz;
    EXPECT_EQ(ics_local_to_ms(jul, 600), utc_ms(2026, 7, 15, 600 - c.summer)) << c.tz;
    EXPECT_EQ(ics_local_to_ms(jan, 1440), ics_local_to_ms(jan + 1, 0)) << c.tz;
    // Days before 1970 like any other.
    EXPECT_EQ(ics_local_to_ms(day_from_civil(1969, 1, 15), 600), utc_ms(1969, 1, 15, 600 - c.winter)) << c.tz;
    int now = 0;
    ASSERT_TRUE(tz_offset_at(c.tz, time_now_ms(), now));
    EXPECT_EQ(tz_local_offset_now(), now) << c.tz;
  }
  // Two hours east without daylight saving: minute 90 is 23:30 UTC the day before.
  ZoneEnv env(kZones, "<+02>-2");
  EXPECT_EQ(ics_local_to_ms(jan, 90), utc_ms(2026, 1, 14, 23 * 60 + 30));
  EXPECT_EQ(ics_local_to_ms(jan, 1440), utc_ms(2026, 1, 15, 22 * 60));
  EXPECT_EQ(tz_local_offset_now(), 120);
}

TEST(TzOffset, NamedZones) {
  ZoneEnv env(kZones, "UTC");
  struct Case {
    const char* zone;
    int64_t at;
    bool found;
    int offset;
  };
  const Case cases[] = {
      {"Europe/Berlin", utc_ms(2025, 7, 15, 0), true, 120},
      {"Europe/Berlin", utc_ms(2025, 1, 15, 0), true, 60},
      // The spring change at 01:00 UTC applies at its very second.
      {"Europe/Berlin", utc_ms(2025, 3, 30, 60), true, 120},
      {"Europe/Berlin", utc_ms(2025, 3, 30, 60) - 1000, true, 60},
      {"Asia/Kolkata", utc_ms(2025, 7, 15, 0), true, 330},
      {"America/St_Johns", utc_ms(2025, 1, 15, 0), true, -210},
      {"America/New_York", utc_ms(1969, 7, 20, 0), true, -240},
      {"Etc/GMT+5", utc_ms(2025, 7, 15, 0), true, -300},
      {"/example.org/2025a/America/New_York", utc_ms(2025, 1, 15, 0), true, -300},
      {"Mars/Olympus_Mons", 0, false, 0},
  };
  for (const Case& c : cases) {
    int offset = 12345;
    EXPECT_EQ(tz_offset_at(c.zone, c.at, offset), c.found) << c.zone;
    if (c.found) {
      EXPECT_EQ(offset, c.offset) << c.zone << " " << c.at;
    }
  }
}

TEST(TzOffset, AgreesWithPythonZoneinfo) {
  ZoneEnv env(kZones, "UTC");
  std::string text;
  ASSERT_TRUE(file_read_all(VD_TEST_DIR "/fixtures/zone_offsets.json", text));
  const json fixture = json_parse_safe(text);
  ASSERT_TRUE(fixture.contains("zones"));
  int zones = 0;
  for (const auto& [zone, rows] : fixture["zones"].items()) {
    ASSERT_EQ(rows.size(), 1000u) << zone;
    ++zones;
    for (const json& row : rows) {
      int offset = 12345;
      ASSERT_TRUE(tz_offset_at(zone, row[0].get<int64_t>(), offset)) << zone;
      EXPECT_EQ(offset, row[1].get<int>()) << zone << " at " << row[0];
    }
  }
  EXPECT_EQ(zones, 6);
}

TEST(TzOffset, EdgesOfTheTransitionList) {
  ZoneEnv env(kZones, "UTC");
  int offset = 0;
  // The footer rule is not read: after the last change of 2037 winter time stays.
  ASSERT_TRUE(tz_offset_at("Europe/Berlin", utc_ms(2040, 7, 1, 0), offset));
  EXPECT_EQ(offset, 60);
  // Before the first change: the first standard-time type (local mean time,
  // 53:28 east, cut to whole minutes).
  ASSERT_TRUE(tz_offset_at("Europe/Berlin", utc_ms(1850, 1, 1, 0), offset));
  EXPECT_EQ(offset, 53);

  // A version 1 file whose first change is at the 32-bit time 0x80000000.
  const int64_t first = -2147483648LL * 1000;
  struct Case {
    int64_t at;
    int offset;
  };
  for (const Case& c : {Case{first - 1000, 60}, Case{first, 120}, Case{-1000, 120}, Case{0, 60}}) {
    ASSERT_TRUE(tz_offset_at("broken/v1_min_time", c.at, offset));
    EXPECT_EQ(offset, c.offset) << c.at;
  }
  const TzZone* zone = tz_load_zone("broken/v1_min_time");
  ASSERT_NE(zone, nullptr);
  ASSERT_EQ(zone->transitions.size(), 2u);
  EXPECT_EQ(zone->transitions[0], -2147483648LL);
}

TEST(TzParse, BrokenFilesGiveNoZone) {
  ZoneEnv env(kZones, "UTC");
  for (const char* name : {"short", "wrong_magic", "bad_type", "no_second_header"}) {
    std::string bytes;
    ASSERT_TRUE(file_read_all(std::string(kZones) + "/broken/" + name, bytes)) << name;
    TzZone zone;
    EXPECT_FALSE(tz_parse_tzif(bytes, zone)) << name;
    EXPECT_FALSE(zone.valid) << name;
    int offset = 0;
    EXPECT_FALSE(tz_offset_at(std::string("broken/") + name, 0, offset)) << name;
  }
  std::string bytes;
  ASSERT_TRUE(file_read_all(std::string(kZones) + "/Asia/Kolkata", bytes));
  TzZone zone;
  ASSERT_TRUE(tz_parse_tzif(bytes, zone));
  // Every cut of a good file is refused or read without a fault.
  for (size_t n = 0; n < bytes.size(); ++n) {
    TzZone cut;
    if (tz_parse_tzif(std::string_view(bytes).substr(0, n), cut)) {
      EXPECT_FALSE(cut.utc_offsets.empty());
    }
  }
  // Counts that promise more than the file holds.
  std::string big = bytes;
  big[32 + 3] = static_cast<char>(0xff);
  big[32] = static_cast<char>(0xff);
  EXPECT_FALSE(tz_parse_tzif(big, zone));
  // No types at all.
  std::string none(44, '\0');
  none.replace(0, 4, "TZif");
  EXPECT_FALSE(tz_parse_tzif(none, zone));
}

TEST(TzChanges, RealChangesOfARange) {
  ZoneEnv env(kZones, "UTC");
  int before = 0;
  std::vector<TzChange> changes;
  const int64_t spring = utc_ms(2025, 3, 30, 60), autumn = utc_ms(2025, 10, 26, 60);
  ASSERT_TRUE(tz_changes_between("Europe/Berlin", utc_ms(2025, 1, 1, 0), utc_ms(2026, 1, 1, 0), before, changes));
  EXPECT_EQ(before, 60);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].at_ms, spring);
  EXPECT_EQ(changes[0].offset_from, 60);
  EXPECT_EQ(changes[0].offset_to, 120);
  EXPECT_TRUE(changes[0].daylight);
  EXPECT_EQ(changes[1].at_ms, autumn);
  EXPECT_EQ(changes[1].offset_from, 120);
  EXPECT_EQ(changes[1].offset_to, 60);
  EXPECT_FALSE(changes[1].daylight);

  // A change at the very start is already in force; one at the very end is listed.
  ASSERT_TRUE(tz_changes_between("Europe/Berlin", spring, autumn, before, changes));
  EXPECT_EQ(before, 120);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].at_ms, autumn);

  // New York, 1945: war time became peace time at the same offset, which is
  // no change; then winter time came.
  ASSERT_TRUE(tz_changes_between("America/New_York", utc_ms(1945, 7, 1, 0), utc_ms(1945, 12, 31, 0), before,
                                 changes));
  EXPECT_EQ(before, -240);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].at_ms, utc_ms(1945, 9, 30, 360));
  EXPECT_EQ(changes[0].offset_to, -300);

  // Many years: each change starts where the one before ended.
  ASSERT_TRUE(tz_changes_between("America/St_Johns", utc_ms(1960, 1, 1, 0), utc_ms(2030, 1, 1, 0), before, changes));
  ASSERT_GT(changes.size(), 100u);
  int offset = before;
  for (const TzChange& c : changes) {
    EXPECT_EQ(c.offset_from, offset);
    EXPECT_NE(c.offset_to, c.offset_from);
    int at = 0;
    ASSERT_TRUE(tz_offset_at("America/St_Johns", c.at_ms, at));
    EXPECT_EQ(at, c.offset_to);
    offset = c.offset_to;
  }

  ASSERT_TRUE(tz_changes_between("Asia/Kolkata", utc_ms(2025, 1, 1, 0), utc_ms(2026, 1, 1, 0), before, changes));
  EXPECT_EQ(before, 330);
  EXPECT_TRUE(changes.empty());
  changes.push_back({});
  ASSERT_TRUE(tz_changes_between("Etc/UTC", 0, utc_ms(2026, 1, 1, 0), before, changes));
  EXPECT_EQ(before, 0);
  EXPECT_TRUE(changes.empty());
  EXPECT_FALSE(tz_changes_between("Mars/Olympus_Mons", 0, 1, before, changes));
  EXPECT_FALSE(tz_changes_between("Europe/../Berlin", 0, 1, before, changes));
}

}  // namespace
