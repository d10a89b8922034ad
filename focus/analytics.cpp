// Focus figures: one walk over the sessions, the blocks, the finished tasks
// and the days of the range.
#include "focus/analytics.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string_view>

#include "core/records.h"
#include "core/timeid.h"
#include "plan/blocks.h"
#include "plan/rollup.h"

namespace {

constexpr int kMaxDays = 3650;
constexpr int kMaxSessionMinutes = 1440;

// Sums stay 32-bit; a malformed record can't wrap them around.
void add(int32_t& sum, int64_t value) {
  const int64_t total = static_cast<int64_t>(sum) + value;
  sum = static_cast<int32_t>(
      std::clamp<int64_t>(total, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

double ratio(int64_t part, int64_t whole) { return whole == 0 ? 0.0 : static_cast<double>(part) / whole; }

// A text field read without a copy; empty when missing or not a text.
std::string_view text_of(const json& record, std::string_view key) {
  const json* v = json_find_member(record, key);
  return v && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : std::string_view();
}

// The per-course rows, keyed by a live course's id or "" for none.
class Buckets {
 public:
  explicit Buckets(Store& store) : store_(store) {}
  FocusCourseRow& of(const json& record) {
    const std::string_view id = text_of(record, "subject_id");
    auto known = key_of_.find(id);
    if (known == key_of_.end()) {
      const bool live = !id.empty() && store_get(store_, "subjects", id) != nullptr;
      known = key_of_.emplace(std::string(id), live ? std::string(id) : std::string()).first;
    }
    auto row = rows_.find(known->second);
    if (row == rows_.end()) row = rows_.emplace(known->second, FocusCourseRow{known->second, 0, 0}).first;
    return row->second;
  }
  std::vector<FocusCourseRow> sorted() const {
    std::vector<FocusCourseRow> out;
    out.reserve(rows_.size());
    for (const auto& [key, row] : rows_) out.push_back(row);
    std::stable_sort(out.begin(), out.end(), [](const FocusCourseRow& a, const FocusCourseRow& b) {
      if (a.studied_minutes != b.studied_minutes) return a.studied_minutes > b.studied_minutes;
      return a.planned_minutes > b.planned_minutes;
    });
    return out;
  }

 private:
  Store& store_;
  std::map<std::string, std::string, std::less<>> key_of_;  // stored id -> bucket key
  std::map<std::string, FocusCourseRow, std::less<>> rows_;
};

// Largest first; equal minutes stay in the map's byte order of names.
std::vector<FocusMinutesRow> sorted_rows(const std::map<std::string, int32_t, std::less<>>& minutes) {
  std::vector<FocusMinutesRow> out;
  out.reserve(minutes.size());
  for (const auto& [name, m] : minutes) out.push_back({name, m});
  std::stable_sort(out.begin(), out.end(),
                   [](const FocusMinutesRow& a, const FocusMinutesRow& b) { return a.minutes > b.minutes; });
  return out;
}

struct SessionTotals {
  std::map<std::string, int32_t, std::less<>> tags;
  std::map<std::string, int32_t, std::less<>> modes;
  std::array<int64_t, 24> hour_score_sum{};
  std::array<int32_t, 24> hour_score_count{};
  int64_t score_sum = 0;
};

void count_session(FocusAnalytics& a, Buckets& buckets, SessionTotals& totals, const json& session, int day,
                   int minutes) {
  add(buckets.of(session).studied_minutes, minutes);
  add(a.studied_minutes, minutes);
  add(a.day_minutes[static_cast<size_t>(day - a.first_day)], minutes);

  // Its minutes by hour, ending at the time it was saved, on its own day.
  const int64_t at = json_get_int64(session, "at", 0);
  const int end_minute = at > 0 ? time_minute_of_day(at) : 0;
  if (at > 0 && day_from_ms(at) == day) {
    for (int i = std::max(end_minute - minutes, 0); i < end_minute; ++i) ++a.hour_minutes[static_cast<size_t>(i / 60)];
  }

  const std::string mode = json_get_string(session, "mode");
  if (!mode.empty()) add(totals.modes[mode], minutes);
  auto tags = session.find("tags");
  if (tags != session.end() && tags->is_array()) {
    for (const json& tag : *tags) {
      if (!tag.is_string()) continue;
      const std::string& name = tag.get_ref<const std::string&>();
      auto it = totals.tags.find(name);
      if (it == totals.tags.end()) it = totals.tags.emplace(name, 0).first;
      add(it->second, minutes);
    }
  }
  add(a.guard_closed, std::max(json_get_int(session, "blocked", 0), 0));
  add(a.guard_permits, std::max(json_get_int(session, "permits", 0), 0));

  auto completed = session.find("completed");
  if (completed != session.end() && mode != "manual") {
    ++a.outcome_sessions;
    if (completed->is_boolean() && completed->get<bool>())
      ++a.completed_sessions;
    else
      ++a.stopped_sessions;
  }
  const int score = json_get_int(session, "score", 0);
  if (score >= 1 && score <= 5) {
    ++a.rated_sessions;
    totals.score_sum += score;
    if (at > 0) {
      const size_t h = static_cast<size_t>(end_minute / 60);
      totals.hour_score_sum[h] += score;
      ++totals.hour_score_count[h];
    }
  }
}

void count_sessions(FocusAnalytics& a, Store& store, Buckets& buckets) {
  SessionTotals totals;
  store_for_each_live(store, "sessions", [&](const json& session) {
    const int day = json_get_int(session, "day", 0);
    const int minutes = json_get_int(session, "minutes", 0);
    if (day < a.first_day || day > a.last_day || minutes < 1 || minutes > kMaxSessionMinutes) return;
    count_session(a, buckets, totals, session, day, minutes);
  });
  a.completed_ratio = ratio(a.completed_sessions, a.outcome_sessions);
  a.average_score = ratio(totals.score_sum, a.rated_sessions);
  // The earliest hour of the best mean over at least two ratings.
  double best = 0.0;
  for (int h = 0; h < 24; ++h) {
    const int32_t count = totals.hour_score_count[static_cast<size_t>(h)];
    if (count < 2) continue;
    const double mean = static_cast<double>(totals.hour_score_sum[static_cast<size_t>(h)]) / count;
    if (mean > best) {
      best = mean;
      a.best_hour = h;
    }
  }
  a.tag_minutes = sorted_rows(totals.tags);
  a.mode_minutes = sorted_rows(totals.modes);
}

void count_blocks(FocusAnalytics& a, Store& store, Buckets& buckets, int now_minute) {
  store_for_each_live(store, "blocks", [&](const json& block) {
    const int day = json_get_int(block, "day", 0);
    const int start = json_get_int(block, "start", 0);
    const int end = json_get_int(block, "end", 0);
    if (day < a.first_day || day > a.last_day || end <= start || start < 0) return;
    const std::string status = json_get_string(block, "status", "planned");
    if (status == "skipped") {
      buckets.of(block);
      ++a.blocks;
      ++a.blocks_missed;
      return;
    }
    // Not due yet: later today and not done.
    if (day == a.last_day && end > now_minute && status != "done") return;
    const int length = end - start;
    add(buckets.of(block).planned_minutes, length);
    add(a.planned_minutes, length);
    ++a.blocks;
    if (status == "done")
      ++a.blocks_done;
    else if (plan_block_is_over(block, a.last_day, now_minute))
      ++a.blocks_missed;
  });
  a.blocks_kept_ratio = ratio(a.blocks_done, a.blocks);
}

void count_finished_tasks(FocusAnalytics& a, Store& store, Buckets& buckets) {
  // Ids that some live task names as its parent (as task_has_subtasks asks,
  // in one walk rather than one per task).
  std::set<std::string, std::less<>> parents;
  std::vector<const json*> finished;
  store_for_each_live(store, "tasks", [&](const json& task) {
    std::string parent = json_get_string(task, "parent_id");
    if (!parent.empty()) parents.insert(std::move(parent));
    const int done_day = json_get_int(task, "done_day", -1);
    if (json_get_bool(task, "done", false) && done_day >= a.first_day && done_day <= a.last_day)
      finished.push_back(&task);
  });
  for (const json* task : finished) {
    buckets.of(*task);
    const int estimate = json_get_int(*task, "minutes", 0);
    const std::string id = json_get_string(*task, "id");
    if (estimate <= 0 || parents.contains(id)) continue;
    add(a.task_estimate_minutes, estimate);
    add(a.task_logged_minutes, task_minutes_logged(store, id));
  }
  a.task_time_ratio = ratio(a.task_logged_minutes, a.task_estimate_minutes);
}

void count_days(FocusAnalytics& a, Store& store, int goal_minutes) {
  std::array<int64_t, 7> weekday_sum{};
  std::array<int32_t, 7> weekday_count{};
  int64_t active_sum = 0;
  int32_t run = 0;
  for (int k = 0; k < a.days; ++k) {
    const int32_t m = a.day_minutes[static_cast<size_t>(k)];
    const size_t w = static_cast<size_t>(day_weekday(a.first_day + k));
    weekday_sum[w] += m;
    ++weekday_count[w];
    if (m > 0) {
      ++a.active_days;
      ++run;
      a.longest_run = std::max(a.longest_run, run);
      active_sum += m;
    } else {
      run = 0;
    }
    if (goal_minutes > 0 && m >= goal_minutes) ++a.goal_days;
  }
  for (size_t w = 0; w < 7; ++w)
    a.weekday_minutes[w] = weekday_count[w] == 0 ? 0 : static_cast<int32_t>(weekday_sum[w] / weekday_count[w]);
  a.active_ratio = ratio(a.active_days, a.days);
  // Halves away from zero; the sum is never negative.
  if (a.active_days > 0)
    a.average_day_minutes = static_cast<int32_t>((2 * active_sum + a.active_days) / (2 * a.active_days));
  a.streak_days = records_streak_days(store, a.last_day);
}

}  // namespace

FocusAnalytics focus_analytics_compute(Store& store, int last_day, int days, int goal_minutes, int now_minute) {
  FocusAnalytics a;
  a.days = std::clamp(days, 1, kMaxDays);
  a.last_day = last_day;
  a.first_day = last_day - a.days + 1;
  a.day_minutes.assign(static_cast<size_t>(a.days), 0);
  Buckets buckets(store);
  count_sessions(a, store, buckets);
  count_blocks(a, store, buckets, now_minute);
  count_finished_tasks(a, store, buckets);
  a.courses = buckets.sorted();
  count_days(a, store, goal_minutes);
  for (int h = 0; h < 24; ++h) {
    const int32_t m = a.hour_minutes[static_cast<size_t>(h)];
    if (m > 0 && (a.busiest_hour < 0 || m > a.hour_minutes[static_cast<size_t>(a.busiest_hour)])) a.busiest_hour = h;
  }
  if (a.best_hour < 0) a.best_hour = a.busiest_hour;
  return a;
}
