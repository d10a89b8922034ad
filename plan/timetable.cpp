/*
 * Picks the stored classes that meet on a given day and turns class fields into display text. A
 * class must have valid times, fall on the day's weekday and lie within its optional date span;
 * the hits are then sorted for showing.
 */
#include "plan/timetable.h"

#include <algorithm>

#include "core/json_util.h"
#include "core/records.h"
#include "core/timeid.h"

namespace {

bool class_meets_on(const json& c, int day) {
  // A missing weekday reads as -1 and is refused. A missing start reads as midnight, but a missing
  // end reads as 0 and fails start < end.
  const int weekday = json_get_int(c, "weekday", -1);
  const int start = json_get_int(c, "start", 0);
  const int end = json_get_int(c, "end", 0);
  if (weekday < 0 || weekday > 6 || start < 0 || start >= end || end > 1440) return false;
  if (day_weekday(day) != weekday) return false;
  const int from_day = json_get_int(c, "from_day", -1);
  const int to_day = json_get_int(c, "to_day", -1);
  if (from_day >= 0 && day < from_day) return false;
  return to_day < 0 || day <= to_day;
}

}  // namespace

std::vector<json*> timetable_classes_on_day(Store& s, int day) {
  std::vector<json*> classes = store_list(s, "classes", [day](const json& c) { return class_meets_on(c, day); });
  // std::sort is not stable, so classes with equal start and equal end come in no fixed order.
  std::sort(classes.begin(), classes.end(), [](const json* a, const json* b) {
    const int sa = json_get_int(*a, "start", 0), sb = json_get_int(*b, "start", 0);
    if (sa != sb) return sa < sb;
    return json_get_int(*a, "end", 0) < json_get_int(*b, "end", 0);
  });
  return classes;
}

std::string timetable_class_title(Store& s, const json& cls) {
  std::string name = records_subject_name(s, json_get_string(cls, "subject_id"));
  return name.empty() ? json_get_string(cls, "title") : name;
}

std::string timetable_kind_label(std::string_view kind) {
  if (kind.empty()) return "Lecture";
  if (kind == "busy") return "Busy (not a class)";
  if (kind == "lab") return "Lab / practical";
  std::string label(kind);
  // Only an ASCII first letter is raised, so "seminar" becomes "Seminar" and Arabic text stays as
  // it is.
  if (label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
  return label;
}

std::string timetable_range_text(int start, int end) {
  return time_hhmm_from_minutes(start) + "-" + (end == 1440 ? std::string("24:00") : time_hhmm_from_minutes(end));
}
