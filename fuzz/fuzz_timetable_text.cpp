// Timetables as lines of text: every class read is placeable, dated lines
// give one-day classes, the warnings name their line, and a result without
// classes says why.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plan/timetable/text_reader.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TimetableReadResult r = timetable_read_text(text);
  check(r.layout == "text" && r.sheet.empty() && !r.needs_ai);
  check(r.classes.size() <= 606);
  check(r.classes.empty() == !r.message.empty());
  for (const ClassEntry& e : r.classes) {
    check(e.weekday >= 0 && e.weekday <= 6);
    check(e.start >= 0 && e.start < e.end && e.end <= 1440 && e.end - e.start <= 960);
    check(!e.title.empty() && !e.kind.empty());
    check(e.from_day == e.to_day);
  }
  for (const std::string& w : r.warnings) check(w.rfind("Line ", 0) == 0 && w.size() <= 100);
  return 0;
}
