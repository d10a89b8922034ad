/*
 * Works out how full days are, what is coming up and how long due reviews will take, from the
 * records in the Store. A day's load is its class minutes plus its block minutes, held in a
 * DayLoad with the limit from the preferences; the level, the text and the list of overloaded days
 * judge the same sum. Countdowns are gathered from four collections into one list, ordered by the
 * minutes left, which cal_countdown_text puts into words. Review counts become minutes through a
 * pace taken from the review log and kept per thread.
 */
#include "plan/day_load.h"

#include <algorithm>
#include <unordered_map>

#include "cards/sched/records.h"
#include "core/subjects.h"
#include "core/timeid.h"
#include "plan/blocks.h"
#include "plan/day_text.h"
#include "plan/events.h"
#include "plan/prefs.h"
#include "plan/tasks.h"
#include "plan/timetable/classes.h"

namespace {

// Entries of kind busy don't count as load. An end before the start counts as 0 minutes, and
// classes that overlap are both counted in full.
int class_load_minutes(Store& s, int day) {
  int total = 0;
  for (const json* cls : timetable_classes_on_day(s, day)) {
    if (json_get_string(*cls, "kind") == "busy") continue;
    total += std::max(json_get_int(*cls, "end", 0) - json_get_int(*cls, "start", 0), 0);
  }
  return total;
}

// What a block adds to its day's load: its length, or the minutes recorded
// when a done block ran longer; nothing when skipped.
int block_load_minutes(const json& block) {
  const std::string status = json_get_string(block, "status", "planned");
  if (status == "skipped") return 0;
  // A done block from 600 to 660 counts 90 when 90 minutes were recorded, but still 60 when 40
  // were.
  const int length = std::max(json_get_int(block, "end", 0) - json_get_int(block, "start", 0), 0);
  return status == "done" ? std::max(length, json_get_int(block, "minutes_done", 0)) : length;
}

int64_t total_minutes(const DayLoad& load) { return int64_t{load.class_minutes} + load.study_minutes; }

// Timed reviews below this many give the default pace.
constexpr int kMinTimedReviews = 20;
constexpr int kDefaultSecondsPerReview = 10;
constexpr size_t kRecentReviews = 300;
// A longer review counts as this much, so one card left open doesn't distort the average.
constexpr int64_t kLongestReviewMs = 60000;


}  // namespace

DayLoad cal_day_load(Store& s, int day, const PlanPrefs& prefs) {
  DayLoad load;
  load.class_minutes = class_load_minutes(s, day);
  for (const json* block : plan_blocks_on_day(s, day)) load.study_minutes += block_load_minutes(*block);
  load.limit = prefs.load_max;
  return load;
}

// With a limit of 240, no load is level 0, 1 to 119 minutes level 1, 120 to 204 level 2, 205 to
// 240 level 3 and more than that level 4.
int cal_load_level(const DayLoad& load) {
  const int64_t total = total_minutes(load);
  const int64_t limit = load.limit;
  if (total == 0) return 0;
  if (total > limit) return 4;
  if (total > limit * 85 / 100) return 3;
  if (total >= limit / 2) return 2;
  return 1;
}

std::string cal_load_text(const DayLoad& load) {
  const int total = static_cast<int>(total_minutes(load));
  if (total == 0) return "nothing planned (limit " + plan_format_minutes(load.limit) + ")";
  if (total > load.limit) {
    return plan_format_minutes(total) + " - over " + plan_format_minutes(load.limit) + " by " +
           plan_format_minutes(total - load.limit);
  }
  return plan_format_minutes(total) + " of " + plan_format_minutes(load.limit);
}

std::vector<int> cal_overloaded_days(Store& s, int first_day, int last_day, const PlanPrefs& prefs) {
  std::vector<int> days;
  if (last_day < first_day) return days;
  // The blocks are fetched once and walked alongside the days by one iterator. This needs them in
  // ascending order of day: a block out of order would hold the iterator and leave later blocks
  // uncounted.
  const std::vector<json*> blocks = plan_blocks_in_range(s, first_day, last_day);
  auto next_block = blocks.begin();
  for (int day = first_day; day <= last_day; ++day) {
    DayLoad load;
    load.limit = prefs.load_max;
    load.class_minutes = class_load_minutes(s, day);
    for (; next_block != blocks.end() && json_get_int(**next_block, "day", -1) == day; ++next_block) {
      load.study_minutes += block_load_minutes(**next_block);
    }
    // The test for 0 keeps empty days out even if the limit is negative.
    if (total_minutes(load) != 0 && total_minutes(load) > load.limit) days.push_back(day);
  }
  return days;
}

std::vector<CountdownItem> cal_countdowns(Store& s, int today, int minute, int days_ahead) {
  std::vector<CountdownItem> items;
  const int last = today + days_ahead;
  auto in_window = [today, last](int day) { return day >= today && day <= last; };
  // Minutes from now to a time on a day; without a time, to the midnight that begins the day. With
  // today 100 and minute 600, day 102 at 540 gives 2880 + 540 - 600 = 2820.
  auto until = [today, minute](int day, int at) -> int64_t {
    return int64_t{day - today} * 1440 + (at > 0 ? at : 0) - minute;
  };
  auto minute_of = [](const json& r, const char* key) {
    const int m = json_get_int(r, key, -1);
    return m >= 0 && m < 1440 ? m : -1;
  };

  for (const json* course : store_list(s, "subjects")) {
    const int day = json_get_int(*course, "exam_day", -1);
    if (!in_window(day)) continue;
    CountdownItem item{json_get_string(*course, "name") + " exam", "exam", json_get_string(*course, "id"), "subjects",
                       json_get_string(*course, "id"), day, minute_of(*course, "exam_minute")};
    // An exam today without a time would come out negative, since its day began at midnight, and
    // be dropped by the next test. It is set to 0 to stay listed; a timed exam already begun does
    // drop out.
    item.minutes_until = item.minute < 0 && day == today ? 0 : until(day, item.minute);
    if (item.minutes_until >= 0) items.push_back(std::move(item));
  }
  for (const json* project : store_list(s, "projects")) {
    const int day = json_get_int(*project, "due_day", -1);
    if (json_get_bool(*project, "done", false) || !in_window(day)) continue;
    CountdownItem item{json_get_string(*project, "title"), "milestone", json_get_string(*project, "subject_id"),
                       "projects", json_get_string(*project, "id"), day, -1};
    // No test for negative values is needed: a later day is at least 1440 minutes past today's
    // midnight.
    item.minutes_until = day == today ? 0 : until(day, -1);
    items.push_back(std::move(item));
  }
  for (const json* task : store_list(s, "tasks")) {
    const int day = json_get_int(*task, "due_day", -1);
    if (json_get_bool(*task, "done", false) || task_priority(*task) != 1 || !in_window(day)) continue;
    CountdownItem item{json_get_string(*task, "title"), "deadline", json_get_string(*task, "subject_id"),
                       "tasks", json_get_string(*task, "id"), day, minute_of(*task, "due_minute")};
    item.minutes_until = item.minute < 0 && day == today ? 0 : until(day, item.minute);
    if (item.minutes_until >= 0) items.push_back(std::move(item));
  }
  // A calendar deadline, milestone or exam counts once, on the start day of
  // its next occurrence that hasn't begun.
  for (const json* record : store_list(s, "events")) {
    const CalendarEvent ev = event_from_json(*record);
    if (ev.kind == "event") continue;
    for (const EventOccurrence& occ : event_occurrences(ev, today, last)) {
      // An occurrence that began on an earlier day, or earlier today, is passed over in favour of
      // the next one.
      if (occ.day < today || (occ.day == today && ev.start >= 0 && ev.start < minute)) continue;
      CountdownItem item{ev.title.empty() ? event_kind_label(ev.kind) : ev.title, ev.kind, ev.subject_id, "events",
                         json_get_string(*record, "id"), occ.day, ev.start >= 0 ? ev.start : -1};
      item.minutes_until = occ.day == today && ev.start < 0 ? 0 : until(occ.day, ev.start);
      items.push_back(std::move(item));
      break;
    }
  }

  std::unordered_map<std::string, int> colors;
  for (CountdownItem& item : items) {
    auto it = colors.find(item.subject_id);
    if (it == colors.end()) it = colors.emplace(item.subject_id, subject_pick_color(s, item.subject_id)).first;
    item.color = it->second;
  }
  // Stable, so items with equal time left keep the order gathered above: exams, projects, tasks,
  // events.
  std::stable_sort(items.begin(), items.end(),
                   [](const CountdownItem& a, const CountdownItem& b) { return a.minutes_until < b.minutes_until; });
  return items;
}

std::string cal_countdown_text(const CountdownItem& item) {
  const int64_t m = item.minutes_until;
  if (item.minute < 0) {
    if (m <= 0) return "today";
    // Rounds up, because the minutes run to the midnight that begins the day. At 10:00 tomorrow is
    // 840 minutes away and gives 1; the day after is 2280 away and gives 2.
    const int64_t days = (m + 1439) / 1440;
    return days == 1 ? "tomorrow" : "in " + std::to_string(days) + " days";
  }
  if (m <= 0) return "now";
  if (m <= 59) return "in " + std::to_string(m) + "m";
  if (m <= 1439) return "in " + plan_format_minutes(static_cast<int>(m));
  std::string text = "in " + std::to_string(m / 1440) + (m < 2880 ? " day" : " days");
  // Minutes beyond the last full hour are dropped: 1500 reads "in 1 day 1h", 2900 reads "in 2
  // days".
  if (m % 1440 >= 60) text += " " + std::to_string(m % 1440 / 60) + "h";
  return text;
}

static int seconds_per_review_of_log(Store& s) {
  struct Timed {
    int64_t at;
    int64_t dur;
  };
  std::vector<Timed> timed;
  store_for_each_live(s, "revlog", [&timed](const json& r) {
    const int64_t dur = json_get_int64(r, "dur", 0);
    if (dur > 0) timed.push_back({json_get_int64(r, "at", 0), dur});
  });
  if (timed.size() < kMinTimedReviews) return kDefaultSecondsPerReview;
  const size_t n = std::min(timed.size(), kRecentReviews);
  // Brings the n newest reviews to the front without sorting the rest of the log, whose order
  // doesn't matter here.
  std::partial_sort(timed.begin(), timed.begin() + static_cast<std::ptrdiff_t>(n), timed.end(),
                    [](const Timed& a, const Timed& b) { return a.at > b.at; });
  int64_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += std::min(timed[i].dur, kLongestReviewMs);
  // Averages milliseconds, then cuts to whole seconds: 7900 ms gives 7. The lower bound of 3 keeps
  // very quick reviews from making the estimate vanish.
  const int64_t seconds = sum / static_cast<int64_t>(n) / 1000;
  return static_cast<int>(std::clamp<int64_t>(seconds, 3, 60));
}

int cal_seconds_per_review(Store& s) {
  // Reading the whole review log is costly and the planner asks once per day
  // of its horizon: the answer is kept until the log changes.
  thread_local struct {
    StoreCursor cursor;
    bool valid = false;
    int seconds = 0;
  } kept;
  bool log_changed = false;
  // Changes to other collections leave the kept pace in use. When store_follow returns false, what
  // changed isn't known and the log is read again.
  const bool followed = store_follow(s, kept.cursor, [&](const std::string& collection, std::string_view) {
    if (collection == "revlog") log_changed = true;
  });
  if (followed && kept.valid && !log_changed) return kept.seconds;
  kept.seconds = seconds_per_review_of_log(s);
  kept.valid = true;
  return kept.seconds;
}

std::vector<ReviewsDue> cal_reviews_due_in_range(Store& s, int first, int last, int today) {
  std::vector<ReviewsDue> out(last >= first ? static_cast<size_t>(last - first) + 1 : 0);
  if (out.empty()) return out;
  // One pass: counts by due day in the range, and everything due by today.
  auto tally = [&](int due, int32_t ReviewsDue::*field, int32_t& by_today) {
    if (due < 0) return;
    if (due <= today) ++by_today;
    // Today is left out because its entry is overwritten below with everything due by today. An
    // overdue item whose day lies in the range counts there and in today's total as well.
    if (due >= first && due <= last && due != today) ++(out[static_cast<size_t>(due - first)].*field);
  };
  int32_t cards_by_today = 0, questions_by_today = 0;
  store_for_each_live(s, "cards", [&](const json& card) {
    if (sched_card_is_suspended(card)) return;
    const int state = sched_card_state(card);
    if (state == kCardNew) return;
    int due_day = json_get_int(card, "due", -1);
    if (state == kCardLearning || state == kCardRelearning) {
      // Cards being learned or relearned go by an instant; when it is set, its day replaces the
      // stored due day.
      const int64_t due_at = json_get_int64(card, "due_at", 0);
      if (due_at > 0) due_day = day_from_ms(due_at);
    }
    tally(due_day, &ReviewsDue::cards, cards_by_today);
  });
  store_for_each_live(s, "qstate", [&](const json& q) {
    const int due_day = json_get_int(q, "due", -1);
    // Rows that would count nowhere are dropped before the lookup below, which makes sure the
    // question still exists.
    if (due_day < 0 || (due_day > today && (due_day < first || due_day > last))) return;
    if (store_get(s, "questions", json_get_string(q, "id"))) tally(due_day, &ReviewsDue::questions, questions_by_today);
  });
  if (today >= first && today <= last) {
    out[static_cast<size_t>(today - first)].cards = cards_by_today;
    out[static_cast<size_t>(today - first)].questions = questions_by_today;
  }
  const int seconds_each = cal_seconds_per_review(s);
  for (ReviewsDue& due : out) {
    const int64_t seconds = due.cards > 0 ? int64_t{due.cards} * seconds_each : 0;
    // A question is reckoned at 60 seconds, and the sum is rounded up to a minute: 7 cards at 10
    // seconds and 2 questions make 190 seconds, so 4 minutes.
    due.minutes = static_cast<int>((seconds + int64_t{due.questions} * 60 + 59) / 60);
  }
  return out;
}

// A range of one day has exactly one entry, so front() is valid. Each call goes through the cards
// and question states in full; for several days, one call for the range does that once.
ReviewsDue cal_reviews_due_on_day(Store& s, int day, int today) {
  return cal_reviews_due_in_range(s, day, day, today).front();
}
