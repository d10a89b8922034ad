// What the Today screen shows, worked out from the Store, the settings and
// the clock: greeting, the now-or-next item, the rest of the day, the counts
// waiting, exams and the week's minutes. English texts, translated when
// drawn. Pure reads of the Store; main thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"
#include "plan/blocks.h"

// The daily goal in minutes; below 1 counts as 1.
int today_goal(int daily_goal);

// "Good morning" before 12:00, "Good afternoon" to 17:59, then "Good evening".
const char* today_greeting_word(int minute_of_day);
// What follows the greeting: "" without a name, else ", " (Arabic "، " when
// not English) and the name with a leading ASCII letter made upper case.
std::string today_greeting_name(std::string_view name, bool english);

// Leaves out "busy" items and "done" or "skipped" ones.
bool today_item_shown(const DayTimelineItem& item);
// The card's item: the first shown item running at `now`, else the first
// shown one starting after it; -1 for none. *is_now tells which.
int today_pick_item(const std::vector<DayTimelineItem>& items, int now, bool* is_now);

// One row of "Later today": a free gap until `item`'s start, or the item.
struct TodayLaterRow {
  bool free = false;
  int time = 0;   // the row's time, minutes of the day
  int item = 0;   // index into the timeline
};
// The rows for the items not over by `now`, without the card's item and the
// done or skipped ones; a free row before an item that starts 60 minutes or
// more after the running time, from 07:00 on.
std::vector<TodayLaterRow> today_later_rows(const std::vector<DayTimelineItem>& items, int now,
                                            std::string_view card_item_id);

// A course's exam to show: the day set, else its estimate, when today or
// later.
struct TodayExam {
  bool shown = false;
  int day = -1;
  std::string name;
  int estimate_part = -1;  // -1: an exact day; 0 early, 1 mid, 2 late
  int month = 1;           // 1..12
  int weekday = 0;         // of an exact day, Monday = 0
  int month_day = 1;
};
TodayExam today_exam_of(const json& subject, int today);
// Among all courses, the one with the nearest exam (the first by id on a tie).
TodayExam today_nearest_exam(Store& s, int today);
// "Friday 12 June" or "about mid March".
std::string today_exam_date_text(const TodayExam& exam);
// "<name> exam: <date text>".
std::string today_exam_text(const TodayExam& exam);
// "today", "tomorrow", "in %d days".
std::string today_days_until_text(int days);
const char* today_month_name(int month);      // 1..12, "January" ..
const char* today_weekday_name(int weekday);  // Monday = 0, "Monday" ..

// "45 min", "2 h", "3 h 20 min".
std::string today_minutes_text(int64_t minutes);

// The week holding today, from the first day by `week_start` (0 Monday ..
// 6 Sunday).
struct TodayWeekDay {
  int day = 0;
  bool future = false;
  int64_t minutes = 0;  // 0 for a future day
  bool lit = false;
};
struct TodayWeek {
  std::array<TodayWeekDay, 7> days;
  int64_t total = 0;
  int goal = 1;
  int today_index = 0;
};
TodayWeek today_week(const Store& s, int today, int week_start, int daily_goal);
// The footer's last sentence: "Today's goal is done." or the minutes to go.
std::string today_goal_text(int64_t minutes_today, int daily_goal);

// Quiz questions due, questions last answered wrong, revision topics due
// (the quiz counts are kept by the screen, quiz/counts.h).
struct TodayWaiting {
  int32_t quiz_due = 0;
  int32_t mistakes = 0;
  int64_t topics = 0;
};

// A task's line after its title: the course name, ", overdue" after it when
// it was due before today ("overdue" alone without a course).
std::string today_task_detail(Store& s, const json& task, int today, bool* overdue);
// The item's detail, or "" when the title already holds it.
std::string_view today_item_detail(const DayTimelineItem& item);
