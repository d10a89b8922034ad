/*
 * Answers what offset a named zone has at an instant and when it changes, from TZif files parsed
 * once and kept. Such a question settles the UTC aliases without a file, then goes through
 * find_zone to tz_load_zone, which looks up or reads the zone under the cache's mutex and hands
 * out a pointer into the map. tz_parse_tzif checks the data before marking a zone valid, because
 * the later lookups index its parallel vectors unchecked. The functions for the machine's own
 * local time don't use the cache.
 */
#include "plan/calexchange/tz.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>

#include "core/files.h"
#include "core/timeid.h"

namespace {

// A zone name is a relative path below a zone folder; nothing else is let
// near the file system.
constexpr size_t kMaxZoneName = 64;
// Distinct names kept; past this a new name fails without being read.
constexpr size_t kMaxCachedZones = 1000;

// Names that failed to load stay in the map too, as zones that aren't valid. Map nodes don't move
// on later inserts and entries aren't removed, so a pointer to a loaded zone can be used after the
// mutex is released.
struct ZoneCache {
  std::mutex mutex;
  std::map<std::string, TzZone, std::less<>> zones;
  int file_reads = 0;
};

ZoneCache& zone_cache() {
  static ZoneCache cache;
  return cache;
}

bool zone_name_allowed(std::string_view name) {
  if (name.empty() || name.size() > kMaxZoneName || name.front() == '/') return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                    c == '_' || c == '+' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The longest alias has 7 characters, so longer names are turned away before being copied. Letter
// case doesn't matter, and these names work without a zone database.
bool is_utc_alias(std::string_view name) {
  if (name.size() > 7) return false;
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "z" || lower == "utc" || lower == "gmt" || lower == "zulu" || lower == "etc/utc" ||
         lower == "etc/gmt";
}

std::vector<std::string> zone_folders() {
  std::vector<std::string> folders;
  if (const char* dir = std::getenv("TZDIR")) folders.emplace_back(dir);
  if (const char* prefix = std::getenv("PREFIX")) folders.push_back(std::string(prefix) + "/share/zoneinfo");
  for (const char* dir : {"/usr/share/zoneinfo", "/usr/lib/zoneinfo", "/usr/share/lib/zoneinfo",
                          "/var/db/timezone/zoneinfo"})
    folders.emplace_back(dir);
  return folders;
}

// Big-endian, as TZif stores its numbers. The step through uint8_t stops a signed char of 0x80 or
// more from spreading ones into the upper bits. The caller must have checked that four bytes exist
// at this position.
uint32_t read_u32(std::string_view b, uint64_t at) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3]));
}

int64_t read_i64(std::string_view b, uint64_t at) {
  return static_cast<int64_t>((static_cast<uint64_t>(read_u32(b, at)) << 32) | read_u32(b, at + 4));
}

// The fields follow the header's order, which read_counts relies on. They are 64 bits wide so that
// sums and products of 32-bit counts can't overflow in the size checks.
struct TzifCounts {
  uint64_t isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt;
};

TzifCounts read_counts(std::string_view b, uint64_t header) {
  return {read_u32(b, header + 20), read_u32(b, header + 24), read_u32(b, header + 28),
          read_u32(b, header + 32), read_u32(b, header + 36), read_u32(b, header + 40)};
}

// The type in force at second t: that of the last transition at or before
// it, else the first standard-time type.
size_t zone_type_at(const TzZone& zone, int64_t t, size_t& next_transition) {
  // Gives the index of the first transition after t. With transitions at 100 and 200, t = 100
  // gives 1, so the transition at 100 is already in force; t = 99 gives 0 and falls to the first
  // standard-time type.
  next_transition = static_cast<size_t>(
      std::upper_bound(zone.transitions.begin(), zone.transitions.end(), t) - zone.transitions.begin());
  if (next_transition > 0) return zone.transition_types[next_transition - 1];
  for (size_t i = 0; i < zone.daylight.size(); ++i)
    if (!zone.daylight[i]) return i;
  return 0;
}

// The zone of a TZID: as written, else by its last two components (a
// vendor prefix such as /vendor/version/America/New_York dropped).
const TzZone* find_zone(std::string_view name) {
  if (const TzZone* zone = tz_load_zone(name)) return zone;
  const size_t last = name.rfind('/');
  if (last == std::string_view::npos || last == 0) return nullptr;
  const size_t second = name.rfind('/', last - 1);
  if (second == std::string_view::npos) return nullptr;
  return tz_load_zone(name.substr(second + 1));
}

int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

int64_t ics_local_to_ms(int day, int minute) {
  int year = 1970, month = 1, mday = 1;
  day_to_civil(day, year, month, mday);
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = mday;
  tm.tm_hour = minute / 60;  // mktime carries minute 1440 into the next day
  tm.tm_min = minute % 60;
  // A negative value leaves it to mktime to work out whether daylight-saving time applies on that
  // date.
  tm.tm_isdst = -1;
  const time_t secs = std::mktime(&tm);
  if (secs == static_cast<time_t>(-1)) return -1000;
  return static_cast<int64_t>(secs) * 1000;
}

int tz_local_offset_now() {
  const int64_t now = time_now_ms();
  // Builds the local wall time as if it were UTC; its distance from now is the offset. 12:00:30 on
  // the wall at 10:00:30 UTC gives 7200000 ms, or 120 minutes.
  const int64_t wall = int64_t{day_from_ms(now)} * 86400000 + int64_t{time_minute_of_day(now)} * 60000 +
                       (now % 60000);
  return static_cast<int>((wall - now) / 60000);
}

std::string tz_local_zone_name() {
  const char* tz = std::getenv("TZ");
  if (tz == nullptr) return {};
  std::string name = tz;
  if (!name.empty() && name.front() == ':') name.erase(0, 1);
  if (!name.empty() && name.find('/') != std::string::npos && name.find("..") == std::string::npos &&
      name.size() <= 63 && name.front() != '/')
    return name;
  // Handles a full path: /usr/share/zoneinfo/Europe/Paris gives Europe/Paris. A name without a
  // slash, such as UTC, gives an empty result.
  const size_t at = name.find("zoneinfo/");
  if (at != std::string::npos) return name.substr(at + 9);
  return {};
}

bool tz_parse_tzif(std::string_view b, TzZone& out) {
  out = TzZone{};
  if (b.size() < 44 || b.substr(0, 4) != "TZif") return false;
  const bool v1 = static_cast<uint8_t>(b[4]) < '2';
  TzifCounts c = read_counts(b, 0);
  uint64_t data = 44;
  uint64_t time_size = 4;
  if (!v1) {
    // From version 2 on, a block with 32-bit times comes first and is skipped for the 64-bit one
    // behind it. With 2 transitions, 2 types, 8 name characters and the other counts 0, it takes
    // 10 + 12 + 8 = 30 bytes, so the second header is at 74 and its data at 118.
    const uint64_t v1_length =
        c.isutcnt + c.isstdcnt + c.charcnt + c.leapcnt * 8 + c.timecnt * 5 + c.typecnt * 6;
    const uint64_t header = 44 + v1_length;
    if (b.size() < 88 + v1_length || b.substr(header, 4) != "TZif") return false;
    c = read_counts(b, header);
    data = 88 + v1_length;
    time_size = 8;
  }
  if (c.typecnt < 1 || c.typecnt > 256) return false;
  // Checked before the vectors are sized, so a header with huge counts can't make them larger than
  // the file bears out.
  if (b.size() < data + c.typecnt * 6 + c.timecnt * (time_size + 1)) return false;

  out.transitions.resize(c.timecnt);
  for (uint64_t i = 0; i < c.timecnt; ++i) {
    const uint64_t at = data + i * time_size;
    out.transitions[i] = v1 ? static_cast<int64_t>(static_cast<int32_t>(read_u32(b, at))) : read_i64(b, at);
  }
  const uint64_t types_at = data + c.timecnt * time_size;
  out.transition_types.resize(c.timecnt);
  for (uint64_t i = 0; i < c.timecnt; ++i) out.transition_types[i] = static_cast<uint8_t>(b[types_at + i]);
  const uint64_t records_at = types_at + c.timecnt;
  out.utc_offsets.resize(c.typecnt);
  out.daylight.resize(c.typecnt);
  for (uint64_t i = 0; i < c.typecnt; ++i) {
    out.utc_offsets[i] = static_cast<int32_t>(read_u32(b, records_at + i * 6));
    out.daylight[i] = b[records_at + i * 6 + 4] != 0;
  }
  // zone_type_at searches the transitions by halving and uses the types as indexes, so an unsorted
  // list or a type out of range makes the zone unusable.
  out.valid = std::all_of(out.transition_types.begin(), out.transition_types.end(),
                          [&](uint8_t t) { return t < c.typecnt; }) &&
              std::is_sorted(out.transitions.begin(), out.transitions.end());
  return out.valid;
}

const TzZone* tz_load_zone(std::string_view name) {
  if (!zone_name_allowed(name)) return nullptr;
  ZoneCache& cache = zone_cache();
  // Held while the files are read as well, so two threads asking for the same new name cause one
  // load.
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (const auto it = cache.zones.find(name); it != cache.zones.end()) return it->second.valid ? &it->second : nullptr;
  if (cache.zones.size() >= kMaxCachedZones) return nullptr;
  // The entry is made before reading, so a name that fails is remembered and isn't looked for on
  // disk again.
  TzZone& zone = cache.zones.emplace(std::string(name), TzZone{}).first->second;
  for (const std::string& folder : zone_folders()) {
    std::string bytes;
    ++cache.file_reads;
    if (!file_read_all(folder + "/" + std::string(name), bytes)) continue;
    if (tz_parse_tzif(bytes, zone)) return &zone;
  }
  // A failed parse may have left some vectors filled; the entry is kept empty instead.
  zone = TzZone{};
  return nullptr;
}

bool tz_offset_at(std::string_view name, int64_t ms, int& offset_minutes) {
  if (is_utc_alias(name)) {
    offset_minutes = 0;
    return true;
  }
  const TzZone* zone = find_zone(name);
  if (zone == nullptr) return false;
  size_t next = 0;
  // Offsets are cut to whole minutes: -17762 seconds gives -296.
  offset_minutes = zone->utc_offsets[zone_type_at(*zone, ms / 1000, next)] / 60;
  return true;
}

bool tz_changes_between(std::string_view name, int64_t from_ms, int64_t to_ms, int& offset_before,
                        std::vector<TzChange>& changes) {
  changes.clear();
  if (is_utc_alias(name)) {
    offset_before = 0;
    return true;
  }
  const TzZone* zone = find_zone(name);
  if (zone == nullptr) return false;
  size_t i = 0;
  // This also sets i to the first transition after from_ms, where the loop begins. A transition at
  // from_ms itself is therefore part of offset_before and not of the list.
  int offset = zone->utc_offsets[zone_type_at(*zone, from_ms / 1000, i)] / 60;
  offset_before = offset;
  const int64_t last = floor_div(to_ms, 1000);
  for (; i < zone->transitions.size() && zone->transitions[i] <= last; ++i) {
    const uint8_t type = zone->transition_types[i];
    const int to = zone->utc_offsets[type] / 60;
    // Some transitions change the abbreviation or the daylight flag but not the offset in minutes;
    // they are no change here.
    if (to == offset) continue;
    changes.push_back({zone->transitions[i] * 1000, offset, to, zone->daylight[type]});
    offset = to;
  }
  return true;
}

TzCacheStats tz_cache_stats() {
  ZoneCache& cache = zone_cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  return {cache.file_reads, static_cast<int>(cache.zones.size())};
}
