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

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool is_separator_byte(char c) {
  return static_cast<unsigned char>(c) < 0x80 && kTimetableSeparators.find(c) != std::string_view::npos;
}

void time_of_day(std::string_view text) {
  int minutes = -1;
  bool had_marker = false;
  if (timetable_parse_time(text, minutes, &had_marker)) check(minutes >= 0 && minutes <= 1440);
}

void range(std::string_view text) {
  int start = -7, end = -7;
  if (timetable_parse_range(text, start, end)) {
    check(start >= 0 && start < end && end <= 1440 && end - start <= 960);
    (void)timetable_range_text(start, end);
  } else {
    check(start == -7 && end == -7);
  }
}

void label_slots(std::string_view text) {
  std::vector<std::string> labels;
  size_t from = 0;
  for (size_t at; (at = text.find('\n', from)) != std::string_view::npos; from = at + 1)
    labels.emplace_back(text.substr(from, at - from));
  labels.emplace_back(text.substr(from));
  const std::vector<std::pair<int, int>> slots = timetable_label_slots(labels);
  check(slots.size() == labels.size());
  for (const auto& [start, end] : slots) {
    if (start == -1 && end == -1) continue;
    check(start >= 0 && start <= end && end <= 1440);
  }
}

void weekday(std::string_view text) {
  const int day = timetable_parse_weekday(text);
  check(day >= -1 && day <= 6);
  const int exact = timetable_weekday_from_name(text);
  check(exact >= -1 && exact <= 6);
}

void collapse(std::string_view text) {
  const std::string out = timetable_collapse_blanks(text);
  check(out.find_first_of("\t\r") == std::string::npos);
  check(out.find("  ") == std::string::npos && out.find(" \n") == std::string::npos &&
        out.find("\n ") == std::string::npos);
  check(out.empty() || (out.front() != ' ' && out.back() != ' '));
  check(timetable_collapse_blanks(out) == out);
}

void trim(std::string_view text) {
  for (std::string_view marks : {kTimetableSeparators, std::string_view(" ()[]"), std::string_view()}) {
    const std::string out = timetable_trim_marks(text, marks);
    check(text.find(out) != std::string_view::npos);
    check(timetable_trim_marks(out, marks) == out);
  }
  const std::string out = timetable_trim_marks(text, kTimetableSeparators);
  check(out.empty() || (!is_separator_byte(out.front()) && !is_separator_byte(out.back())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    bool ok = true;
    const std::vector<double> steps = sched_parse_steps_text(text, &ok);
    (void)sched_format_steps(steps);
    return 0;
  }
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
