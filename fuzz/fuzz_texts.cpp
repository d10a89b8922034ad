// Short typed texts: an odd first byte chooses learning steps ("1m 10m 1d");
// an even one, by its upper bits, a timetable text: a time of day ("8:30",
// "2 pm"), a time range ("9-11am"), a column of time labels (one a line), a
// weekday word, blank tidying or separator trimming. The rest is the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cards/sched/presets.h"
#include "core/timetable_time.h"
#include "plan/timetable/times.h"
#include "plan/timetable/words.h"
#include "fuzz/fuzz_util.h"

namespace {

// Bytes from 0x80 up are parts of multi-byte UTF-8 characters, and one alone could match a piece
// of a separator without being one, so only ASCII bytes count.
bool is_separator_byte(char c) {
  return static_cast<unsigned char>(c) < 0x80 && kTimetableSeparators.find(c) != std::string_view::npos;
}

void time_of_day(std::string_view text) {
  // Starts out of range, so a parser that reports success without writing the minutes fails the
  // check. 1440, the end of the day, is allowed.
  int minutes = -1;
  bool had_marker = false;
  if (timetable_parse_time(text, minutes, &had_marker)) fuzz_check(minutes >= 0 && minutes <= 1440);
}

void range(std::string_view text) {
  // Both start at a value outside the day: a failed parse has to leave them untouched, which the
  // else branch tests.
  int start = -7, end = -7;
  if (timetable_parse_range(text, start, end)) {
    fuzz_check(start >= 0 && start < end && end <= 1440 && end - start <= 960);
    (void)timetable_range_text(start, end);
  } else {
    fuzz_check(start == -7 && end == -7);
  }
}

void label_slots(std::string_view text) {
  std::vector<std::string> labels;
  size_t from = 0;
  // Empty labels are kept: "a\n" gives "a" and "", and empty text gives one empty label.
  for (size_t at; (at = text.find('\n', from)) != std::string_view::npos; from = at + 1)
    labels.emplace_back(text.substr(from, at - from));
  labels.emplace_back(text.substr(from));
  const std::vector<std::pair<int, int>> slots = timetable_label_slots(labels);
  fuzz_check(slots.size() == labels.size());
  for (const auto& [start, end] : slots) {
    // A pair of -1 stands for a label without a slot; a lone -1 still fails the check below.
    if (start == -1 && end == -1) continue;
    fuzz_check(start >= 0 && start <= end && end <= 1440);
  }
}

void weekday(std::string_view text) {
  const int day = timetable_parse_weekday(text);
  fuzz_check(day >= -1 && day <= 6);
  const int exact = timetable_weekday_from_name(text);
  fuzz_check(exact >= -1 && exact <= 6);
}

void collapse(std::string_view text) {
  const std::string out = timetable_collapse_blanks(text);
  fuzz_check(out.find_first_of("\t\r") == std::string::npos);
  fuzz_check(out.find("  ") == std::string::npos && out.find(" \n") == std::string::npos &&
        out.find("\n ") == std::string::npos);
  fuzz_check(out.empty() || (out.front() != ' ' && out.back() != ' '));
  // Tidying text that is already tidy must change nothing.
  fuzz_check(timetable_collapse_blanks(out) == out);
}

void trim(std::string_view text) {
  for (std::string_view marks : {kTimetableSeparators, std::string_view(" ()[]"), std::string_view()}) {
    const std::string out = timetable_trim_marks(text, marks);
    // Trimming may only cut at the ends, so the result has to be one unbroken piece of the input.
    fuzz_check(text.find(out) != std::string_view::npos);
    fuzz_check(timetable_trim_marks(out, marks) == out);
  }
  const std::string out = timetable_trim_marks(text, kTimetableSeparators);
  fuzz_check(out.empty() || (!is_separator_byte(out.front()) && !is_separator_byte(out.back())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without this, data[0] would be read out of bounds and size - 1 would wrap around.
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    bool ok = true;
    const std::vector<double> steps = sched_parse_steps_text(text, &ok);
    (void)sched_format_steps(steps);
    return 0;
  }
  // Bit 0 is already used, so it is shifted out: byte 6 gives 3, a weekday, and byte 10 gives 5,
  // trimming.
  switch ((data[0] >> 1) % 6) {
    case 0: time_of_day(text); break;
    case 1: range(text); break;
    case 2: label_slots(text); break;
    case 3: weekday(text); break;
    case 4: collapse(text); break;
    default: trim(text); break;
  }
  return 0;
}
