// Repeat rule text as calendar files and servers send it: the first 6 bytes
// place the start day and the range (at most 1024 days, near the start), the
// rest is the rule. Parsed fields stay in their ranges, expanded days ascend
// within the range and skip excluded days, the description is empty exactly
// for an invalid rule, and the days of a multi-day event ascend in the range.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "plan/events.h"

namespace {

void check_days(const std::vector<int>& days, int first, int last, const std::vector<int>& excluded) {
  for (size_t i = 0; i < days.size(); ++i) {
    if (days[i] < first || days[i] > last) std::abort();
    if (i > 0 && days[i] <= days[i - 1]) std::abort();
    if (std::find(excluded.begin(), excluded.end(), days[i]) != excluded.end()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const int start = 20000 + static_cast<int16_t>(data[0] | data[1] << 8);
  const int first = start + static_cast<int8_t>(data[2]) * 16;
  const int last = first + (data[3] | (data[4] & 3) << 8) - 8;  // sometimes before first
  const std::vector<int> exdates = {start + data[5] % 64, start + data[5] / 4};
  const std::string_view rule(reinterpret_cast<const char*>(data + 6), size - 6);

  const RepeatRule r = event_parse_rrule(rule);
  if (r.interval < 1 || r.interval > 1000 || r.count < 0) std::abort();
  for (const RepeatRuleDay& d : r.byday)
    if (d.weekday < 0 || d.weekday > 6) std::abort();
  for (int v : r.bymonthday)
    if (v == 0 || v < -31 || v > 31) std::abort();
  for (int v : r.bymonth)
    if (v < 1 || v > 12) std::abort();
  if (event_repeat_text(rule).empty() == r.valid) std::abort();

  const std::vector<int> days = event_expand_days(rule, start, first, last, exdates);
  check_days(days, first, last, exdates);
  if (!days.empty() && days.front() < start) std::abort();

  const json record = {{"day", start}, {"end_day", start + data[5] % 4}, {"start", 1200}, {"end", 600},
                       {"rrule", rule}};
  check_days(event_days_in_range(record, first, last), first, last, {});
  return 0;
}
