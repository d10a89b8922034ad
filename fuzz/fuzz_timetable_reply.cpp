// The AI's timetable reply: every class kept has a weekday, a sensible time
// and a known kind; a one-off class has its date's weekday; never more than
// 600 classes, and a message exactly when none is kept.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/timeid.h"
#include "plan/timetable/reply.h"
#include "plan/timetable/words.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TimetableReadResult r = timetable_parse_reply(text);
  fuzz_check(r.layout == "json" && !r.needs_ai && r.sheet.empty());
  fuzz_check(r.classes.size() <= 600);
  fuzz_check(r.classes.empty() != r.message.empty());
  const std::vector<std::string>& kinds = timetable_kinds();
  for (const ClassEntry& c : r.classes) {
    fuzz_check(c.weekday >= 0 && c.weekday <= 6);
    fuzz_check(c.start >= 0 && c.start < c.end && c.end <= 1440 && c.end - c.start <= 840);
    fuzz_check(std::find(kinds.begin(), kinds.end(), c.kind) != kinds.end());
    fuzz_check(!c.title.empty() && c.title.size() <= 300);
    fuzz_check(c.from_day == c.to_day);
    if (c.from_day >= 0) fuzz_check(day_weekday(c.from_day) == c.weekday);
  }
  const std::string j = reply_json_text(text);
  if (!j.empty()) fuzz_check(text.find(j) != std::string_view::npos);
  return 0;
}
