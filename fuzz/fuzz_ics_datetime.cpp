// iCalendar DATE and DATE-TIME values, UTC offsets and durations: a valid
// time lies within its day (24:00 at most), an offset is at most 99 hours
// and 99 minutes and a duration stays within the cap, whatever the text.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_util.h"
#include "plan/calexchange/ics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const IcsTime t = ics_parse_datetime(text);
  if (t.valid) {
    fuzz_check(t.minute >= 0 && t.minute <= 1440);
    fuzz_check(!t.date_only || (t.minute == 0 && !t.utc));
  }
  const int32_t offset = ics_parse_utc_offset(text);
  fuzz_check(offset >= -6039 && offset <= 6039);
  const int32_t minutes = ics_duration_minutes(text);
  fuzz_check(minutes >= -1000000000 && minutes <= 1000000000);
  return 0;
}
