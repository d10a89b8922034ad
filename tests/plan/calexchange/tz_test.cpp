// Local time and named zones read from the committed zone folder.
#include "plan/calexchange/tz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/files.h"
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
  const Case cases[] = {
      {":Europe/Paris", "Europe/Paris"},
      {"Europe/Paris", "Europe/Paris"},
      {"UTC", ""},
      {"EST5EDT", ""},
      {"/usr/share/zoneinfo/Europe/Paris", "Europe/Paris"},
      {":/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
      {long_name.c_str(), ""},
      {long_name.substr(1).c_str(), ""},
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

}  // namespace
