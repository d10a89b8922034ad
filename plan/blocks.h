// Study blocks ("blocks"), the free time of a day around classes, blocks and
// busy events, and the day's merged timeline. Main thread: reads the Store
// afresh on every call; only plan_block_create and plan_block_set_status write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

struct PlanPrefs;

// A record of "blocks": "day", "start", "end" (0 <= start < end <= 1440),
// "task_id", "subject_id", "auto", "kind" ("study", "review", "learn",
// "cards"), "status" ("planned" when missing, "done", "skipped"),
// "minutes_done", "topic_ids" (only when not empty), "cards" and "questions"
// (cards blocks), "title" (optional), "settled" (set by replanning).
using StudyBlock = json;

// One free interval of a day, start < end.
struct FreeSlot {
  int32_t day = 0;
  int32_t start = 0;
  int32_t end = 0;
};

// One entry of a day's timeline: kind "class", "busy", "study" or "review";
// status empty for classes.
struct DayTimelineItem {
  int32_t start = 0;
  int32_t end = 0;
  std::string kind;
  std::string title;
  std::string detail;
  std::string id;
  std::string status;
  std::string subject_id;
};

// Free slots of the day inside the study window, ascending, none shorter than
// 10 minutes. not_before < 0: from the start of the window.
std::vector<FreeSlot> plan_free_slots(Store& s, const PlanPrefs& prefs, int day, int not_before);

// Stores a "planned" block with "minutes_done" 0 exactly as given; checks
// nothing.
json& plan_block_create(Store& s, int day, int start, int end, const std::string& task_id,
                        const std::string& subject_id, bool auto_placed, const std::string& kind,
                        const std::vector<std::string>& topic_ids);
// The day's well-formed blocks of every status, ascending by start.
std::vector<json*> plan_blocks_on_day(Store& s, int day);
// plan_blocks_on_day of every day of first..last in one pass over "blocks",
// ascending by day, then start.
std::vector<json*> plan_blocks_in_range(Store& s, int first_day, int last_day);
// Sets "status", and "minutes_done" when minutes >= 0; a missing block is
// ignored.
void plan_block_set_status(Store& s, std::string_view block_id, const std::string& status, int minutes);
// "Reviews due: 12 flashcards, 3 questions", "Learn: ...", "Revise Biology (1
// topic)", the task's title (under its parent's), or "Dedur <course>".
std::string plan_block_title(Store& s, const json& block);
// A "planned" block on an earlier day, or on `day` ending at or before `minute`.
bool plan_block_is_over(const json& block, int day, int minute);
// The task's own due day, else the nearest ancestor's, else its project's; -1.
int task_due_day(Store& s, const json& task);
// A class's second line: its kind's label (none for "busy"), then its
// location.
std::string plan_class_detail(const json& cls);
// Classes, then blocks of every status, stable-sorted by start.
std::vector<DayTimelineItem> plan_day_timeline(Store& s, int day);
