// Measures shown beside the agenda: a day's load against the sustainable day,
// the countdown to coming exams, milestones, urgent deadlines and dated
// events, and the flashcards and questions due on a day. Reads the Store,
// changes nothing; main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/store.h"

struct PlanPrefs;

struct DayLoad {
  int32_t class_minutes = 0;  // "busy" timetable entries left out
  int32_t study_minutes = 0;  // skipped blocks left out
  int32_t limit = 480;        // load_max
};

struct CountdownItem {
  std::string title;
  std::string kind;        // "exam", "milestone", "deadline"
  std::string subject_id;
  std::string collection;  // "subjects", "projects", "tasks", "events"
  std::string id;
  int32_t day = 0;
  int32_t minute = -1;         // -1 without a time
  int64_t minutes_until = 0;   // 0 for an all-day item of today
  int32_t color = -1;
};

struct ReviewsDue {
  int32_t cards = 0;
  int32_t questions = 0;
  int32_t minutes = 0;
};

DayLoad cal_day_load(Store& s, int day, const PlanPrefs& prefs);
// 0 nothing, 1 light, 2 moderate, 3 heavy, 4 over the limit.
int cal_load_level(const DayLoad& load);
// "nothing planned (limit 8h)", "6h 48m of 8h", "8h 1m - over 8h by 1m".
std::string cal_load_text(const DayLoad& load);
// Days of first..last whose load is over the limit, ascending.
std::vector<int> cal_overloaded_days(Store& s, int first_day, int last_day, const PlanPrefs& prefs);
// Coming items of today..today + days_ahead, soonest first.
std::vector<CountdownItem> cal_countdowns(Store& s, int today, int minute, int days_ahead);
// "today", "tomorrow", "in 3 days", "now", "in 20m", "in 3h 20m", "in 2 days 2h".
std::string cal_countdown_text(const CountdownItem& item);
// Typical seconds per flashcard review from the newest timed reviews, 3..60.
int cal_seconds_per_review(Store& s);
// Cards and questions due on the day (on today: also those overdue) and the
// minutes they may take.
ReviewsDue cal_reviews_due_on_day(Store& s, int day, int today);
// The same for every day of first..last, in one pass over the cards.
std::vector<ReviewsDue> cal_reviews_due_in_range(Store& s, int first, int last, int today);
