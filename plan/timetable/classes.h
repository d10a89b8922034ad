// Weekly class records (collection "classes"): the entry read from a
// timetable and its stored form, the day's classes, titles, finding a class's
// course and saving a read list. Main thread for a live Store; any thread for
// a Store of its own (the export builds titles over a copy).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

// One class that repeats every week on one weekday at one time.
struct ClassEntry {
  std::string title;          // the course name as written
  std::string code;           // the course code as written, "ANAT 101"
  std::string kind = "lecture";
  int32_t weekday = -1;       // 0 Monday .. 6 Sunday
  int32_t start = -1;         // minutes after midnight
  int32_t end = -1;           // at most 1440
  std::string location;
  std::string teacher;
  int32_t from_day = -1;      // first day it runs; -1 none
  int32_t to_day = -1;        // last day it runs; -1 none
  std::string subject_id;     // the linked course; empty for none
  std::string id;             // empty until stored
};

// What every timetable reader returns.
struct TimetableReadResult {
  std::vector<ClassEntry> classes;
  std::vector<std::string> warnings;  // "Row 3: ...", "Line 2: ...", "Entry 1: ..."
  std::string layout;                 // "list", "grid", "grid (days down)", "text", "json"
  std::string sheet;
  bool needs_ai = false;
  std::string message;  // why nothing was read; empty on success
};

struct TimetableSaveOptions {
  std::string source;
  bool replace = false;
  int32_t from_day = -1;  // given to classes that have neither day
  int32_t to_day = -1;
};

struct TimetableSaveResult {
  int32_t added = 0;
  int32_t duplicates = 0;
  int32_t removed = 0;
  int32_t courses_created = 0;
};

ClassEntry class_from_json(const json& record);
// The eleven stored fields (no "id", no "source").
json class_to_json(const ClassEntry& entry);
bool class_meets_on(const json& record, int day);

// Classes meeting on the day, sorted by start, then end.
std::vector<json*> timetable_classes_on_day(Store& s, int day);
// The course's name when it has one, else the class's own title.
std::string timetable_class_title(Store& s, const json& record);
// The id of the course with this name or code (blanks, ASCII case and
// Arabic-Indic digits aside), created when none matches; empty when both are
// blank. `created` tells whether a course was made.
std::string timetable_subject_for_class(Store& s, std::string_view name, std::string_view code,
                                        bool* created = nullptr);
// What makes two classes the same one for duplicate detection.
std::string timetable_class_key(const ClassEntry& entry);
// Stores the placeable entries that are not there yet, linking each class to
// its course; with `replace`, first removes the classes of the same source.
TimetableSaveResult timetable_save_classes(Store& s, const std::vector<ClassEntry>& classes,
                                           const TimetableSaveOptions& options);
