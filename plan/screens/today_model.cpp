/*
 * Works out the picks, rows, counts and English sentences that the Today screen shows, without
 * drawing and without keeping anything between calls. today_pick_item chooses the card's entry as
 * an index into the timeline, and today_later_rows takes that entry's id so the list under the
 * card leaves it out. today_exam_of reads one course, and today_nearest_exam runs it over the
 * whole list. today_week and today_goal_text both pass the goal through today_goal, so they agree
 * on when a day's goal is met.
 */
#include "plan/screens/today_model.h"

#include <algorithm>

#include "core/json_util.h"
#include "core/records.h"
#include "core/timeid.h"

namespace {

const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
const char* const kWeekdays[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

}  // namespace

// The floor of 1 also keeps the week's bar from dividing by zero, since today_week hands this
// value on as its goal.
int today_goal(int daily_goal) { return std::max(1, daily_goal); }

const char* today_greeting_word(int minute_of_day) {
  if (minute_of_day < 12 * 60) return "Good morning";
  if (minute_of_day < 18 * 60) return "Good afternoon";
  return "Good evening";
}

std::string today_greeting_name(std::string_view name, bool english) {
  if (name.empty()) return {};
  std::string out = english ? ", " : "\xD8\x8C ";
  // The name's first byte sits here, and it exists because an empty name has already returned. A
  // name that starts with a non-ASCII letter falls outside a..z and stays as it is.
  const size_t at = out.size();
  out.append(name);
  if (out[at] >= 'a' && out[at] <= 'z') out[at] = static_cast<char>(out[at] - 'a' + 'A');
  return out;
}

bool today_item_shown(const DayTimelineItem& item) {
  return item.kind != "busy" && item.status != "done" && item.status != "skipped";
}

int today_pick_item(const std::vector<DayTimelineItem>& items, int now, bool* is_now) {
  int next = -1;
  for (size_t i = 0; i < items.size(); ++i) {
    const DayTimelineItem& it = items[i];
    if (!today_item_shown(it)) continue;
    // The end is exclusive: an item from 540 to 600 runs at 599 but not at 600, so of two
    // back-to-back items the second wins on the minute they share.
    if (it.start <= now && now < it.end) {
      if (is_now) *is_now = true;
      return static_cast<int>(i);
    }
    // Only a candidate: the loop goes on, because a running item further down still beats it.
    if (next < 0 && it.start > now) next = static_cast<int>(i);
  }
  if (is_now) *is_now = false;
  return next;
}

std::vector<TodayLaterRow> today_later_rows(const std::vector<DayTimelineItem>& items, int now,
                                            std::string_view card_item_id) {
  std::vector<TodayLaterRow> rows;
  // The time up to which the day is accounted for. With now = 480, an item from 570 to 630 gets a
  // free row at 480, since 570 >= 540. A next item at 660 gets none, since 660 < 690.
  int t = now;
  for (size_t i = 0; i < items.size(); ++i) {
    const DayTimelineItem& it = items[i];
    if (it.end <= now || (!card_item_id.empty() && it.id == card_item_id)) continue;
    if (it.status == "done" || it.status == "skipped") continue;
    if (t >= 7 * 60 && it.start >= t + 60) rows.push_back({true, t, static_cast<int>(i)});
    rows.push_back({false, it.start, static_cast<int>(i)});
    // The max keeps a short item inside a longer one from moving the time back and opening a false
    // gap.
    t = std::max(t, it.end);
  }
  return rows;
}

std::string_view today_item_detail(const DayTimelineItem& item) {
  // The result views the item's own string, so it must not outlive the item.
  if (item.detail.empty() || item.title.find(item.detail) != std::string::npos) return {};
  return item.detail;
}

TodayExam today_exam_of(const json& subject, int today) {
  TodayExam exam;
  exam.name = json_get_string(subject, "name");
  int y = 0, m = 1, d = 1;
  const int exam_day = json_get_int(subject, "exam_day", -1);
  // An exact day that has passed does not end the search; the estimate below may still give an
  // exam to show.
  if (exam_day >= today && exam_day >= 0) {
    exam.shown = true;
    exam.day = exam_day;
    day_to_civil(exam_day, y, m, d);
    exam.month = m;
    exam.month_day = d;
    exam.weekday = day_weekday(exam_day);
    return exam;
  }
  const int estimate = records_exam_estimate_day(subject);
  if (estimate < 0 || estimate < today) return exam;
  const json& e = subject["exam_estimate"];
  exam.shown = true;
  exam.day = estimate;
  // The clamp keeps a stored value usable as an index into the three part names.
  exam.estimate_part = std::clamp(json_get_int(e, "part", 0), 0, 2);
  exam.month = std::clamp(json_get_int(e, "month", 1), 1, 12);
  return exam;
}

TodayExam today_nearest_exam(Store& s, int today) {
  std::vector<json*> subjects = store_list(s, "subjects");
  // Sorting by id makes ties come out the same on each call, because the strict < below keeps the
  // first course found.
  std::sort(subjects.begin(), subjects.end(),
            [](const json* a, const json* b) { return json_get_string(*a, "id") < json_get_string(*b, "id"); });
  TodayExam best;
  for (const json* subject : subjects) {
    TodayExam exam = today_exam_of(*subject, today);
    if (exam.shown && (!best.shown || exam.day < best.day)) best = std::move(exam);
  }
  return best;
}

const char* today_month_name(int month) { return kMonths[std::clamp(month, 1, 12) - 1]; }
const char* today_weekday_name(int weekday) { return kWeekdays[std::clamp(weekday, 0, 6)]; }

std::string today_exam_date_text(const TodayExam& exam) {
  if (exam.estimate_part >= 0) {
    static const char* const kParts[3] = {"early", "mid", "late"};
    return std::string("about ") + kParts[exam.estimate_part] + " " + today_month_name(exam.month);
  }
  return std::string(today_weekday_name(exam.weekday)) + " " + std::to_string(exam.month_day) + " " +
         today_month_name(exam.month);
}

std::string today_exam_text(const TodayExam& exam) { return exam.name + " exam: " + today_exam_date_text(exam); }

std::string today_days_until_text(int days) {
  if (days <= 0) return "today";
  if (days == 1) return "tomorrow";
  return "in " + std::to_string(days) + " days";
}

std::string today_minutes_text(int64_t minutes) {
  if (minutes < 60) return std::to_string(minutes) + " min";
  if (minutes % 60 == 0) return std::to_string(minutes / 60) + " h";
  return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

TodayWeek today_week(const Store& s, int today, int week_start, int daily_goal) {
  TodayWeek week;
  week.goal = today_goal(daily_goal);
  // Steps back to the week's first day; the + 7 keeps the remainder from going negative. On a
  // Wednesday (2) with a Sunday start (6), (2 - 6 + 7) % 7 = 3, so the week began three days ago
  // and today_index is 3.
  const int first = today - ((day_weekday(today) - std::clamp(week_start, 0, 6) + 7) % 7);
  week.today_index = today - first;
  for (int i = 0; i < 7; ++i) {
    TodayWeekDay& d = week.days[i];
    d.day = first + i;
    d.future = d.day > today;
    d.minutes = d.future ? 0 : records_minutes_on_day(s, d.day);
    d.lit = !d.future && d.minutes >= week.goal;
    week.total += d.minutes;
  }
  return week;
}

std::string today_goal_text(int64_t minutes_today, int daily_goal) {
  const int goal = today_goal(daily_goal);
  if (minutes_today >= goal) return "Today's goal is done.";
  const int64_t left = goal - minutes_today;
  return "Today: " + std::to_string(left) + (left == 1 ? " minute to go." : " minutes to go.");
}

std::string today_task_detail(Store& s, const json& task, int today, bool* overdue) {
  std::string name = records_subject_name(s, json_get_string(task, "subject_id"));
  const bool late = json_get_int(task, "due_day", -1) < today;
  if (overdue) *overdue = late;
  if (!late) return name;
  return name.empty() ? "overdue" : name + ", overdue";
}
