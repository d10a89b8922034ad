// Short typed texts: the first byte chooses learning steps ("1m 10m 1d") or a
// time of day ("8:30", "2 pm"); the rest is the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cards/sched/presets.h"
#include "core/timetable_time.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    bool ok = true;
    const std::vector<double> steps = sched_parse_steps_text(text, &ok);
    (void)sched_format_steps(steps);
  } else {
    int minutes = -1;
    bool had_marker = false;
    if (timetable_parse_time(text, minutes, &had_marker) && (minutes < 0 || minutes > 1440)) std::abort();
  }
  return 0;
}
