// The agenda of a range of days: classes, study blocks, event occurrences,
// deadlines, milestones and exams as one sorted list, and two task measures
// shown beside it. Reads the Store, changes nothing; main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/store.h"

struct PlanPrefs;

// One dated entry; it points back to its record only by (collection, id).
struct AgendaItem {
  int32_t day = 0;
  int32_t start = -1;  // minute of day; -1 all day
  int32_t end = -1;
  std::string kind;        // "class", "busy", "study", "cards", "learn", "review", "event", "deadline", "milestone", "exam"
  std::string title;
  std::string detail;
  std::string subject_id;
  std::string collection;  // "classes", "blocks", "events", "tasks", "projects", "subjects"
  std::string id;          // for an exam, the course's id
  std::string status;      // blocks: "planned", "done", "skipped", "missed"; tasks: "open"
  std::string calendar;    // an event's calendar name
  int32_t priority = 3;
  int32_t color = -1;      // palette index
  char tone = 'n';         // 's' strong, 'n' normal, 'o' light
};

// Items of first..last (at most 401 days, else empty) in agenda order: day,
// all-day first, start, priority. Today and the minute decide "missed".
std::vector<AgendaItem> cal_agenda(Store& s, int first_day, int last_day, int today, int minute);
// Work still to plan on the task, from its estimate less logged and planned
// minutes as of now; never below 0.
int cal_task_minutes_left(Store& s, const json& task, const PlanPrefs& prefs);
// Length of the task's "planned" blocks ending after (day, minute).
int cal_task_block_minutes(Store& s, std::string_view task_id, int day, int minute);
// cal_task_block_minutes of every task at once, in one pass over "blocks";
// tasks without such blocks are absent.
std::unordered_map<std::string, int64_t> cal_block_minutes_by_task(Store& s, int day, int minute);
