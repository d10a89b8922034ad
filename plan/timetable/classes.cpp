/*
 * Converts classes between Store records and ClassEntry, finds the classes of a day, and saves a
 * batch of entries into the Store. A save first removes the old records of its source when asked,
 * then gathers the keys of the classes that remain, then gives each entry a course and stores it
 * if its key is new. Gathering keys before the removal would make a repeated import count its own
 * old classes as duplicates. Courses are matched by name or code and created on a miss, so a save
 * can change "subjects" as well as "classes".
 */
#include "plan/timetable/classes.h"

#include <algorithm>
#include <unordered_set>

#include "core/json_util.h"
#include "core/records.h"
#include "core/text.h"
#include "core/timeid.h"

namespace {

// Trimmed, ASCII digits, ASCII lower case: how names and codes are matched.
std::string match_form(std::string_view s) { return text_lower(text_ascii_digits(text_trim(s))); }

// A weekday, and a start before an end of at most 1440.
bool class_is_placeable(const ClassEntry& e) {
  return e.weekday >= 0 && e.weekday <= 6 && e.start >= 0 && e.start < e.end && e.end <= 1440;
}

}  // namespace

ClassEntry class_from_json(const json& record) {
  ClassEntry e;
  e.id = json_get_string(record, "id");
  e.subject_id = json_get_string(record, "subject_id");
  e.title = json_get_string(record, "title");
  e.code = json_get_string(record, "code");
  e.kind = json_get_string(record, "kind", "lecture");
  // -1 stands for a missing number: in the weekday or times it makes the entry unplaceable, in
  // from_day and to_day it means no limit.
  e.weekday = json_get_int(record, "weekday", -1);
  e.start = json_get_int(record, "start", -1);
  e.end = json_get_int(record, "end", -1);
  e.location = json_get_string(record, "location");
  e.teacher = json_get_string(record, "teacher");
  e.from_day = json_get_int(record, "from_day", -1);
  e.to_day = json_get_int(record, "to_day", -1);
  return e;
}

json class_to_json(const ClassEntry& e) {
  // The id is left out, so a class read and converted back does not carry its old record's
  // identity. The save adds the source itself.
  return json{{"subject_id", e.subject_id}, {"title", e.title},       {"code", e.code},
              {"kind", e.kind},             {"weekday", e.weekday},   {"start", e.start},
              {"end", e.end},               {"location", e.location}, {"teacher", e.teacher},
              {"from_day", e.from_day},     {"to_day", e.to_day}};
}

bool class_meets_on(const json& record, int day) {
  const int weekday = json_get_int(record, "weekday", -1);
  const int start = json_get_int(record, "start", -1);
  const int end = json_get_int(record, "end", -1);
  if (weekday < 0 || weekday > 6 || start < 0) return false;
  if (start >= end || end > 1440) return false;
  if (day_weekday(day) != weekday) return false;
  const int from_day = json_get_int(record, "from_day", -1);
  const int to_day = json_get_int(record, "to_day", -1);
  // Both limits are inclusive and a negative one is open: 100 to 114 gives days 100, 107 and 114
  // when day 100 has the class's weekday.
  if (from_day >= 0 && day < from_day) return false;
  return to_day < 0 || day <= to_day;
}

std::vector<json*> timetable_classes_on_day(Store& s, int day) {
  std::vector<json*> classes = store_list(s, "classes", [day](const json& c) { return class_meets_on(c, day); });
  std::sort(classes.begin(), classes.end(), [](const json* a, const json* b) {
    // The defaults do not matter here, since class_meets_on has already refused records without a
    // start or end.
    const int sa = json_get_int(*a, "start", 0), sb = json_get_int(*b, "start", 0);
    if (sa != sb) return sa < sb;
    return json_get_int(*a, "end", 0) < json_get_int(*b, "end", 0);
  });
  return classes;
}

std::string timetable_class_title(Store& s, const json& record) {
  std::string name = records_subject_name(s, json_get_string(record, "subject_id"));
  return name.empty() ? json_get_string(record, "title") : name;
}

std::string timetable_subject_for_class(Store& s, std::string_view name, std::string_view code, bool* created) {
  if (created) *created = false;
  const std::string n = text_trim(name);
  const std::string c = text_trim(code);
  if (n.empty() && c.empty()) return {};
  const std::string kn = match_form(n);
  const std::string kc = match_form(c);

  for (json* course : store_list(s, "subjects")) {
    const std::string sn = match_form(json_get_string(*course, "name"));
    const std::string sc = match_form(json_get_string(*course, "code"));
    // Name and code are also compared crosswise, so a class titled "bio101" finds the course whose
    // code is "BIO101". Without the empty checks, an empty name would match any course that has no
    // code.
    const bool by_name = !kn.empty() && (sn == kn || sc == kn);
    const bool by_code = !kc.empty() && (sc == kc || sn == kc);
    if (!by_name && !by_code) continue;
    const std::string id = json_get_string(*course, "id");
    // A course without a code takes it from the class; one that has a code keeps it, even if it
    // differs.
    if (!kc.empty() && sc.empty()) {
      (*course)["code"] = c;
      store_touch(s, "subjects", id);
    }
    return id;
  }

  // With no name given, the code serves as the course's name too.
  json& course = records_add_subject(s, n.empty() ? c : n, -1);
  const std::string id = json_get_string(course, "id");
  if (!c.empty()) {
    course["code"] = c;
    store_touch(s, "subjects", id);
  }
  if (created) *created = true;
  return id;
}

std::string timetable_class_key(const ClassEntry& e) {
  std::string key = e.subject_id;
  key += '|';
  // The title counts only when there is no course to identify the class. A lecture of course "s1"
  // on weekday 1 from 480 to 570 without dates gives "s1||1|480|570|lecture|-1|-1". Room and
  // teacher are not in the key, so a change in those alone is still a duplicate.
  if (e.subject_id.empty()) key += text_lower(e.title);
  key += '|' + std::to_string(e.weekday) + '|' + std::to_string(e.start) + '|' + std::to_string(e.end);
  key += '|' + e.kind;
  key += '|' + std::to_string(e.from_day) + '|' + std::to_string(e.to_day);
  return key;
}

TimetableSaveResult timetable_save_classes(Store& s, const std::vector<ClassEntry>& classes,
                                           const TimetableSaveOptions& options) {
  TimetableSaveResult result;
  // An empty source never replaces, as it would match the classes stored without one.
  if (options.replace && !options.source.empty()) {
    // The ids are copied out first because removing a record changes the collection that the
    // listed pointers lead into.
    std::vector<std::string> ids;
    for (const json* c : store_list(s, "classes", [&](const json& r) {
           return json_get_string(r, "source") == options.source;
         }))
      ids.push_back(json_get_string(*c, "id"));
    for (const std::string& id : ids) store_remove(s, "classes", id);
    result.removed = static_cast<int32_t>(ids.size());
  }

  std::unordered_set<std::string> keys;
  for (const json* c : store_list(s, "classes")) keys.insert(timetable_class_key(class_from_json(*c)));

  // Taken by value: dates and course are filled in on the copy, and the caller's list stays as it
  // was.
  for (ClassEntry e : classes) {
    // An entry dropped here creates no course and is counted neither as added nor as a duplicate.
    if (!class_is_placeable(e)) continue;
    // The default dates apply only when both are missing; an entry with just a from_day keeps its
    // open end.
    if (e.from_day < 0 && e.to_day < 0) {
      e.from_day = options.from_day;
      e.to_day = options.to_day;
    }
    // Must come before the key is built, because the key holds the course id. Busy slots get no
    // course, so their title goes into the key.
    if (e.kind != "busy" && e.subject_id.empty()) {
      bool made = false;
      e.subject_id = timetable_subject_for_class(s, e.title, e.code, &made);
      if (made) ++result.courses_created;
    }
    // The insert both tests and records the key, so a repeat within this same batch is caught too.
    if (!keys.insert(timetable_class_key(e)).second) {
      ++result.duplicates;
      continue;
    }
    json record = class_to_json(e);
    // A later save with `replace` finds the records to remove by this value.
    record["source"] = options.source;
    store_put(s, "classes", record);
    ++result.added;
  }
  return result;
}
