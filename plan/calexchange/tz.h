// Local time and named time zones. Zones are read from TZif files of the
// zone database folders ($TZDIR, $PREFIX/share/zoneinfo, the system's), each
// once per run; the cache serialises itself, so any thread may ask.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One loaded zone.
struct TzZone {
  std::vector<int64_t> transitions;       // seconds since 1970, ascending
  std::vector<uint8_t> transition_types;  // one per transition
  std::vector<int32_t> utc_offsets;       // seconds, one per local-time type
  std::vector<bool> daylight;             // one per local-time type
  bool valid = false;
};

// The local date and time as milliseconds since 1970 (mktime); -1000 when
// the library can't represent it. A minute of 1440 or more rolls over.
int64_t ics_local_to_ms(int day, int minute);
// The machine's current offset from UTC in minutes, east positive.
int tz_local_offset_now();
// The machine's zone name from TZ ("Europe/London"), or empty.
std::string tz_local_zone_name();
// The UTC offset in minutes of a named zone at an instant; false when the
// zone can't be found.
bool tz_offset_at(std::string_view name, int64_t ms, int& offset_minutes);
// The cached zone of that name when it loads and is valid, else null. The
// zone lives until the program ends. A name is refused unread unless it is
// 1 to 64 bytes of ASCII letters, digits, '/', '_', '+' and '-', without ".."
// and not beginning with '/'; past 1,000 names kept, a new one fails unread.
const TzZone* tz_load_zone(std::string_view name);
// Parses one TZif file; false when it gives no valid zone.
bool tz_parse_tzif(std::string_view bytes, TzZone& out);

// One change of a zone's offset: from `offset_from` to `offset_to` minutes
// at the instant `at_ms`.
struct TzChange {
  int64_t at_ms = 0;
  int offset_from = 0;
  int offset_to = 0;
  bool daylight = false;  // the new offset is daylight-saving time
};
// The changes of a named zone within [from_ms, to_ms], ascending, and the
// offset in force at from_ms (through `offset_before`). False when the zone
// can't be found.
bool tz_changes_between(std::string_view name, int64_t from_ms, int64_t to_ms,
                        int& offset_before, std::vector<TzChange>& changes);

// For tests: zone files opened (or tried) so far and names in the zone cache.
struct TzCacheStats {
  int file_reads = 0;
  int names = 0;
};
TzCacheStats tz_cache_stats();
