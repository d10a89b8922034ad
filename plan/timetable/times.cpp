/*
 * Reads time ranges and turns a grid's time labels into slots, in minutes after midnight. A range
 * is split at the first separator that leaves a readable time on both sides, and then missing
 * halves of the day are worked out. Slots are built in three passes: read the labels, find the
 * typical step between single times, and give each single time an end.
 */
#include "plan/timetable/times.h"

#include <algorithm>

#include "core/text.h"
#include "core/timeid.h"
#include "plan/timetable/words.h"

namespace {

// Between the two times of a range, in the order tried.
constexpr std::string_view kRangeSeparators[] = {
    "\xE2\x80\x93",  // en dash
    "\xE2\x80\x94",  // em dash
    "\xE2\x88\x92",  // minus sign
    " to ",
    " till ",
    " until ",
    " TO ",
    " To ",
    "~",
    "\xE2\x86\x92",  // right arrow
    " إلى ",
    " الى ",
    " حتى ",
    "إلى",
    "الى",
    "-",
};

struct ReadTime {
  int minutes = 0;
  bool marked = false;
};

bool read_time(std::string_view text, ReadTime& t) { return timetable_parse_time(text, t.minutes, &t.marked); }

// The start read again with the end's half of the day, then with the other.
int start_in_end_half(const std::string& left, int start, int end) {
  // For "11-1pm" the end is 780: "11pm" gives 1380, which is not before it, so "11am" gives 660.
  // If neither half fits, the start stays as first read.
  const char* first = end < 720 ? "am" : "pm";
  const char* second = end < 720 ? "pm" : "am";
  for (const char* suffix : {first, second}) {
    int m = 0;
    if (timetable_parse_time(left + suffix, m) && m < end) return m;
  }
  return start;
}

}  // namespace

bool timetable_parse_range(std::string_view text, int& start, int& end) {
  const std::string s = timetable_collapse_blanks(text_ascii_digits(text_trim(text)));
  if (s.empty()) return false;
  for (std::string_view sep : kRangeSeparators) {
    // The search starts at byte 1, so the left side is never empty.
    const size_t p = s.find(sep, 1);
    if (p == std::string::npos) continue;
    const std::string left = text_trim(std::string_view(s).substr(0, p));
    const std::string right = text_trim(std::string_view(s).substr(p + sep.size()));
    ReadTime a, b;
    if (!read_time(right, b) || !read_time(left, a)) continue;

    int from = a.minutes, to = b.minutes;
    if (b.marked && !a.marked) {
      from = start_in_end_half(left, from, to);
    } else if (!a.marked) {
      // Unmarked ranges starting from 1:00 to 6:59 are moved to the afternoon: "2-4" becomes 840
      // to 960. A leading zero, as in "02:00-04:00", keeps them in the early morning.
      if (from >= 60 && from < 420 && to <= 720 && left[0] != '0') {
        from += 720;
        // The end has passed noon: "11-1" reads as 660 and 60, and the end becomes 780.
        to += 720;
      } else if (to <= from && to < 720 && to + 720 > from && right[0] != '0') {
        to += 720;
      }
    }
    if (to - from <= 0 || to - from > 960) return false;
    start = from;
    end = to;
    return true;
  }
  return false;
}

std::string timetable_range_text(int start, int end) {
  return time_hhmm_from_minutes(start) + "-" + (end == 1440 ? std::string("24:00") : time_hhmm_from_minutes(end));
}

std::vector<std::pair<int, int>> timetable_label_slots(const std::vector<std::string>& labels) {
  std::vector<std::pair<int, int>> slots(labels.size(), {-1, -1});
  std::vector<bool> single(labels.size(), false);
  int previous = -1;
  for (size_t i = 0; i < labels.size(); ++i) {
    int from = 0, to = 0;
    if (timetable_parse_range(labels[i], from, to)) {
      slots[i] = {from, to};
      previous = from;
      continue;
    }
    ReadTime t;
    if (!read_time(labels[i], t)) continue;
    int value = t.minutes;
    // Unmarked labels are made to rise down the list: "11", "12", "1" give 660, 720 and 780. With
    // no earlier time to compare, a first label from 1:00 to 6:59 is taken as afternoon.
    if (t.marked || previous < 0) {
      if (!t.marked && previous < 0 && value >= 60 && value < 420) value += 720;
    } else if (value <= previous && value < 720) {
      value += 720;
    }
    slots[i].first = value;
    single[i] = true;
    previous = value;
  }

  std::vector<int> steps;
  int last = -1;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (!single[i]) continue;
    if (last >= 0 && slots[i].first - last >= 10) steps.push_back(slots[i].first - last);
    last = slots[i].first;
  }
  int step = 60;
  if (!steps.empty()) {
    std::sort(steps.begin(), steps.end());
    // The median keeps one long gap from stretching the step. Starts at 8:00, 9:00, 10:00 and
    // 14:00 have gaps of 60, 60 and 240, so the step is 60.
    step = std::clamp(steps[steps.size() / 2], 15, 240);
  }

  for (size_t i = 0; i < labels.size(); ++i) {
    if (!single[i]) continue;
    const int from = slots[i].first;
    int to = from + step;
    for (size_t j = i + 1; j < labels.size(); ++j) {
      if (slots[j].first < 0) continue;
      // The next timed label ends this slot only if it is within two steps. With a step of 60, a
      // 10:00 label followed by 14:00 ends at 11:00.
      if (slots[j].first > from && slots[j].first - from <= 2 * step) to = slots[j].first;
      break;
    }
    slots[i].second = std::min(to, 1440);
  }
  return slots;
}
