// The AI's year-calendar reply: every date kept has a title, a day, an end
// after it or none, and an event kind; never more than 1000 dates, and a
// message exactly when none is kept.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plan/calexchange/calai.h"
#include "plan/events.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const CalendarReadResult r = calai_check_reply(text);
  fuzz_check(!r.send_to_ai && r.text.empty());
  fuzz_check(r.dates.size() <= 1000);
  fuzz_check(r.dates.empty() != r.message.empty());
  const std::vector<std::string>& kinds = event_kinds();
  for (const FoundDate& d : r.dates) {
    fuzz_check(!d.title.empty() && d.title.size() <= 300);
    fuzz_check(d.end_day == -1 || d.end_day > d.day);
    fuzz_check(std::find(kinds.begin(), kinds.end(), d.kind) != kinds.end());
  }
  return 0;
}
