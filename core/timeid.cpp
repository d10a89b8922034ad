/*
 * Turns instants into local days and clock minutes, converts between civil dates and day numbers
 * with integer arithmetic, and makes random hex ids. Instants pass through local_parts, which
 * applies the time zone; the date functions past it work on plain ints and know no zone.
 * day_from_civil and day_to_civil are inverses, and day_parse relies on that to refuse dates that
 * don't exist. Ids from id_new come from an engine per thread, seeded on first use, so they need
 * no lock, while random_hex reads the system device for each group.
 */
#include "core/timeid.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <random>

#include "core/text.h"

int64_t time_now_ms() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() / 1000;
}

// Civil date <-> day number, 400-year eras of 146097 days; exact for
// negative day numbers too.
int day_from_civil(int year, int month, int day) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day at
  // the end of the shifted year. 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306, doe
  // 135080, and the last line gives 0.
  int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;                                  // [0, 399]
  const int64_t mp = (month + 9) % 12;                                // March = 0
  // (153 * mp + 2) / 5 is the number of days before month mp: 0, 31, 61, 92 and so on from March.
  // The day isn't checked, so April 31 yields the number of May 1.
  const int64_t doy = (153 * mp + 2) / 5 + day - 1;                   // [0, 365]
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;          // [0, 146096]
  return static_cast<int>(era * 146097 + doe - 719468);
}

void day_to_civil(int day_number, int& year, int& month, int& day) {
  const int64_t z = static_cast<int64_t>(day_number) + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;                                   // [0, 146096]
  // Takes out the leap days so that each year divides as 365 days. For doe 1460, the leap day
  // ending the fourth year, 1459 / 365 gives 3; a plain 1460 / 365 would give 4.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);            // [0, 365]
  const int64_t mp = (5 * doy + 2) / 153;                                 // [0, 11]
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

namespace {

struct LocalParts {
  int day = 0;     // local day number
  int minute = 0;  // local minute of the day
};

// C++ division rounds toward zero, but the second before 1970 must fall on day -1, not day 0.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

LocalParts local_parts(time_t secs) {
  LocalParts p;
  std::tm tm{};
  if (localtime_r(&secs, &tm) != nullptr) {
    p.day = day_from_civil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    p.minute = tm.tm_hour * 60 + tm.tm_min;
  } else {
    // Out of the platform's range: fall back to UTC arithmetic.
    const int64_t s = static_cast<int64_t>(secs);
    p.day = static_cast<int>(floor_div(s, 86400));
    p.minute = static_cast<int>((s - floor_div(s, 86400) * 86400) / 60);
  }
  return p;
}

std::string format_hhmm(int minutes) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60, minutes % 60);
  return buf;
}

// Reads one number the way "%d" does: white space, optional sign, digits.
// Overlong values are clamped instead of overflowing.
bool scan_int(const std::string& s, size_t& i, int& out) {
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    neg = s[i] == '-';
    ++i;
  }
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  int64_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // Stops growing once v reaches 1000000000, so v stays below ten times that and fits. The
    // remaining digits are still consumed, leaving i just after the number.
    if (v < 1000000000) v = v * 10 + (s[i] - '0');
    ++i;
  }
  if (v > 1000000000) v = 1000000000;
  out = static_cast<int>(neg ? -v : v);
  return true;
}

}  // namespace

int day_today() { return local_parts(std::time(nullptr)).day; }

int day_from_ms(int64_t ms) { return local_parts(static_cast<time_t>(ms / 1000)).day; }

int time_minute_of_day(int64_t ms) { return local_parts(static_cast<time_t>(ms / 1000)).minute; }

std::string time_hhmm_from_ms(int64_t ms) { return format_hhmm(time_minute_of_day(ms)); }

std::string time_hhmm_from_minutes(int minutes) {
  // Wraps any count into one day: -30 becomes 1410, shown as 23:30, and 1440 becomes 00:00.
  int m = minutes % 1440;
  if (m < 0) m += 1440;
  return format_hhmm(m);
}

std::string day_to_text(int day_number) {
  int y = 0, m = 0, d = 0;
  day_to_civil(day_number, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

// Accepts year, month, day with "-", "." or "/" between them, and nothing after the day. A doubled
// separator reads as a sign: "2024--3-5" gives month -3, which the range test refuses.
bool day_parse(std::string_view text, int& out) {
  const std::string trimmed = text_trim(text);
  std::string s = text_ascii_digits(trimmed);
  for (char& c : s)
    if (c == '.' || c == '/') c = '-';

  size_t i = 0;
  int y = 0, m = 0, d = 0;
  if (!scan_int(s, i, y)) return false;
  if (i >= s.size() || s[i] != '-') return false;
  ++i;
  if (!scan_int(s, i, m)) return false;
  if (i >= s.size() || s[i] != '-') return false;
  ++i;
  if (!scan_int(s, i, d)) return false;
  if (i != s.size()) return false;

  // Must come before the conversion: a year clamped to 1000000000 would give a day number too
  // large for int.
  if (d < 1 || d > 31 || m < 1 || m > 12 || y < 1900 || y > 3000) return false;
  const int dn = day_from_civil(y, m, d);
  int y2 = 0, m2 = 0, d2 = 0;
  day_to_civil(dn, y2, m2, d2);
  // A day past the end of its month comes back as another date: 2023-02-30 returns as 2023-03-02
  // and is refused.
  if (y2 != y || m2 != m || d2 != d) return false;
  out = dn;
  return true;
}

int day_weekday(int day_number) {
  int r = day_number % 7;
  if (r < 0) r += 7;
  // Day 0 was a Thursday, hence the 3. Day -1 has r = 6 and gives 2, Wednesday.
  return (r + 3) % 7;
}

std::string day_weekday_name(int day_number) {
  static const char* const kNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  return kNames[day_weekday(day_number)];
}

namespace {
thread_local std::mt19937_64 t_engine;
thread_local bool t_seeded = false;
}  // namespace

void id_seed_thread_random() {
  std::random_device rd;
  // The clock still varies the seed on platforms where random_device is deterministic. If the
  // device throws, t_seeded stays false and the next id_new tries again.
  std::seed_seq seq{rd(), rd(), rd(), rd(), static_cast<unsigned>(time_now_ms() & 0xffffffffu)};
  t_engine.seed(seq);
  t_seeded = true;
}

std::string id_new() {
  if (!t_seeded) id_seed_thread_random();
  uint64_t x1 = t_engine();
  uint64_t x2 = t_engine();
  char buf[33];
  // Zero padding keeps the length at 32 digits even when a value is small; the 33rd byte holds the
  // terminator.
  std::snprintf(buf, sizeof buf, "%016" PRIx64 "%016" PRIx64, x1, x2);
  return buf;
}

namespace {

// `groups` values of the system random device, each as "%08x".
std::string random_hex(int groups) {
  std::random_device rd;
  std::string out;
  out.reserve(static_cast<size_t>(groups) * 8);
  char buf[16];
  for (int i = 0; i < groups; ++i) {
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(rd()));
    out += buf;
  }
  return out;
}

}  // namespace

std::string id_random_hex64() { return random_hex(8); }

std::string id_random_hex32() { return random_hex(4); }
