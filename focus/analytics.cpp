// Focus figures: one walk over the sessions, the blocks, the finished tasks
// and the days of the range.
#include "focus/analytics.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>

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

// A text member without a copy; empty when missing or not a text.
std::string_view text_of(const json* member) {
  return member && member->is_string() ? std::string_view(member->get_ref<const std::string&>()) : std::string_view();
}

// Calls fn(key, value) for each member of an object record; our json keeps
// them in one vector, so one walk that picks the wanted fields by name costs
// less than a search per field.
template <class Fn>
void for_each_member(const json& record, Fn fn) {
  for (const auto& member : record.get_ref<const json::object_t&>()) fn(std::string_view(member.first), member.second);
}

// Calls fn(record, fields) for each live record of a collection, in the
// Store's order, with read(record) giving its fields and "deleted" among them,
// so that telling a live record costs no search of its own (live: an object
// whose "deleted" is not true, as store_for_each_live has it).
template <class Read, class Fn>
void for_each_live(const Store& store, std::string_view collection, Read read, Fn fn) {
  const StoreCollection* records = store_collection(store, collection);
  if (!records) return;
  for (const auto& [id, record] : *records) {
    if (!record.is_object()) continue;
    const auto fields = read(record);
    if (!json_value_bool(fields.deleted, false)) fn(static_cast<const json&>(record), fields);
  }
}

// The fields of a session that the figures read; null when missing.
struct SessionFields {
  const json* deleted = nullptr;
  const json* day = nullptr;
  const json* minutes = nullptr;
  const json* at = nullptr;
  const json* subject_id = nullptr;
  const json* mode = nullptr;
  const json* tags = nullptr;
  const json* completed = nullptr;
  const json* blocked = nullptr;
  const json* permits = nullptr;
  const json* score = nullptr;
};

SessionFields session_fields(const json& session) {
  SessionFields f;
  for_each_member(session, [&](std::string_view key, const json& value) {
    if (key.empty()) return;
    switch (key[0]) {
      case 'a':
        if (key == "at") f.at = &value;
        break;
      case 'b':
        if (key == "blocked") f.blocked = &value;
        break;
      case 'c':
        if (key == "completed") f.completed = &value;
        break;
      case 'd':
        if (key == "day")
          f.day = &value;
        else if (key == "deleted")
          f.deleted = &value;
        break;
      case 'm':
        if (key == "minutes")
          f.minutes = &value;
        else if (key == "mode")
          f.mode = &value;
        break;
      case 'p':
        if (key == "permits") f.permits = &value;
        break;
      case 's':
        if (key == "score")
          f.score = &value;
        else if (key == "subject_id")
          f.subject_id = &value;
        break;
      case 't':
        if (key == "tags") f.tags = &value;
        break;
      default:
        break;
    }
  });
  return f;
}

// Local day and minute of the day of saved times, as day_from_ms and
// time_minute_of_day give them. A UTC day keeps the local offset read at its
// first and last second when the two agree (a whole number of minutes that
// does not change that day), so most times need no conversion of their own.
class LocalClock {
 public:
  struct Parts {
    int day = 0;
    int minute = 0;
  };
  Parts of(int64_t ms) {  // ms above 0
    if (ms <= 0 || ms > kCachedUpToMs) return direct(ms);
    const int64_t secs = ms / 1000;
    const int64_t utc_day = secs / 86400;
    auto it = offset_of_day_.find(utc_day);
    if (it == offset_of_day_.end()) it = offset_of_day_.emplace(utc_day, offset_through(utc_day)).first;
    if (!it->second.known) return direct(ms);
    const int64_t local_minute = secs / 60 + it->second.minutes;
    const int64_t day = floor_div(local_minute, 1440);
    return {static_cast<int>(day), static_cast<int>(local_minute - day * 1440)};
  }

 private:
  struct Offset {
    bool known = false;
    int64_t minutes = 0;  // local minute count minus the UTC one
  };
  static constexpr int64_t kCachedUpToMs = int64_t{1} << 50;  // past year 37,000

  static Parts direct(int64_t ms) { return {day_from_ms(ms), time_minute_of_day(ms)}; }
  static int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
  static int64_t offset_at(int64_t secs) {
    const Parts p = direct(secs * 1000);
    return static_cast<int64_t>(p.day) * 1440 + p.minute - secs / 60;
  }
  static Offset offset_through(int64_t utc_day) {
    const int64_t first = utc_day * 86400;
    const int64_t at_first = offset_at(first);
    if (offset_at(first + 86399) != at_first) return {};
    return {true, at_first};
  }

  std::unordered_map<int64_t, Offset> offset_of_day_;
};

// Hashes texts and their views alike, for look-ups by view.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

// The per-course rows, keyed by a live course's id or "" for none.
class Buckets {
 public:
  explicit Buckets(Store& store) : store_(store) {}
  FocusCourseRow& of(std::string_view id) {
    auto known = row_of_.find(id);
    if (known == row_of_.end()) {
      const bool live = !id.empty() && store_get(store_, "subjects", id) != nullptr;
      const std::string key = live ? std::string(id) : std::string();
      auto row = rows_.find(key);
      if (row == rows_.end()) row = rows_.emplace(key, FocusCourseRow{key, 0, 0}).first;
      known = row_of_.emplace(std::string(id), &row->second).first;
    }
    return *known->second;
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
  TextMap<FocusCourseRow*> row_of_;  // stored id -> its bucket's row
  std::map<std::string, FocusCourseRow, std::less<>> rows_;
};

using MinutesMap = TextMap<int32_t>;

void add_to(MinutesMap& map, std::string_view name, int minutes) {
  auto it = map.find(name);
  if (it == map.end()) it = map.emplace(std::string(name), 0).first;
  add(it->second, minutes);
}

// Largest first, equal minutes by the byte order of names.
std::vector<FocusMinutesRow> sorted_rows(const MinutesMap& minutes) {
  std::vector<FocusMinutesRow> out;
  out.reserve(minutes.size());
  for (const auto& [name, m] : minutes) out.push_back({name, m});
  std::sort(out.begin(), out.end(), [](const FocusMinutesRow& a, const FocusMinutesRow& b) {
    if (a.minutes != b.minutes) return a.minutes > b.minutes;
    return a.name < b.name;
  });
  return out;
}

struct SessionTotals {
  MinutesMap tags;
  MinutesMap modes;
  std::array<int64_t, 24> hour_score_sum{};
  std::array<int32_t, 24> hour_score_count{};
  int64_t score_sum = 0;
};

void count_session(FocusAnalytics& a, Buckets& buckets, SessionTotals& totals, LocalClock& clock,
                   const SessionFields& f, int day, int minutes) {
  add(buckets.of(text_of(f.subject_id)).studied_minutes, minutes);
  add(a.studied_minutes, minutes);
  add(a.day_minutes[static_cast<size_t>(day - a.first_day)], minutes);

  // Its minutes by hour, ending at the time it was saved, on its own day.
  const int64_t at = json_value_int64(f.at, 0);
  const LocalClock::Parts local = at > 0 ? clock.of(at) : LocalClock::Parts{};
  const int end_minute = local.minute;
  if (at > 0 && local.day == day) {
    for (int i = std::max(end_minute - minutes, 0); i < end_minute; ++i) ++a.hour_minutes[static_cast<size_t>(i / 60)];
  }

  const std::string_view mode = text_of(f.mode);
  if (!mode.empty()) add_to(totals.modes, mode, minutes);
  if (f.tags && f.tags->is_array()) {
    for (const json& tag : *f.tags) {
      if (tag.is_string()) add_to(totals.tags, tag.get_ref<const std::string&>(), minutes);
    }
  }
  add(a.guard_closed, std::max(json_value_int(f.blocked, 0), 0));
  add(a.guard_permits, std::max(json_value_int(f.permits, 0), 0));

  if (f.completed && mode != "manual") {
    ++a.outcome_sessions;
    if (json_value_bool(f.completed, false))
      ++a.completed_sessions;
    else
      ++a.stopped_sessions;
  }
  const int score = json_value_int(f.score, 0);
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
  LocalClock clock;
  for_each_live(store, "sessions", session_fields, [&](const json&, const SessionFields& f) {
    const int day = json_value_int(f.day, 0);
    const int minutes = json_value_int(f.minutes, 0);
    if (day < a.first_day || day > a.last_day || minutes < 1 || minutes > kMaxSessionMinutes) return;
    count_session(a, buckets, totals, clock, f, day, minutes);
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

// The fields of a block that the figures read; null when missing.
struct BlockFields {
  const json* deleted = nullptr;
  const json* day = nullptr;
  const json* start = nullptr;
  const json* end = nullptr;
  const json* status = nullptr;
  const json* subject_id = nullptr;
};

BlockFields block_fields(const json& block) {
  BlockFields f;
  for_each_member(block, [&](std::string_view key, const json& value) {
    if (key == "day")
      f.day = &value;
    else if (key == "deleted")
      f.deleted = &value;
    else if (key == "end")
      f.end = &value;
    else if (key == "start")
      f.start = &value;
    else if (key == "status")
      f.status = &value;
    else if (key == "subject_id")
      f.subject_id = &value;
  });
  return f;
}

void count_blocks(FocusAnalytics& a, Store& store, Buckets& buckets, int now_minute) {
  for_each_live(store, "blocks", block_fields, [&](const json& block, const BlockFields& f) {
    const int day = json_value_int(f.day, 0);
    const int start = json_value_int(f.start, 0);
    const int end = json_value_int(f.end, 0);
    if (day < a.first_day || day > a.last_day || end <= start || start < 0) return;
    // A missing or non-text status is "planned", which is neither of these.
    const std::string_view status = text_of(f.status);
    const std::string_view course = text_of(f.subject_id);
    if (status == "skipped") {
      buckets.of(course);
      ++a.blocks;
      ++a.blocks_missed;
      return;
    }
    // Not due yet: later today and not done.
    if (day == a.last_day && end > now_minute && status != "done") return;
    const int length = end - start;
    add(buckets.of(course).planned_minutes, length);
    add(a.planned_minutes, length);
    ++a.blocks;
    if (status == "done")
      ++a.blocks_done;
    else if (plan_block_is_over(block, a.last_day, now_minute))
      ++a.blocks_missed;
  });
  a.blocks_kept_ratio = ratio(a.blocks_done, a.blocks);
}

// The fields of a task that the figures read; null when missing.
struct TaskFields {
  const json* deleted = nullptr;
  const json* done = nullptr;
  const json* done_day = nullptr;
  const json* id = nullptr;
  const json* minutes = nullptr;
  const json* parent_id = nullptr;
  const json* subject_id = nullptr;
};

TaskFields task_fields(const json& task) {
  TaskFields f;
  for_each_member(task, [&](std::string_view key, const json& value) {
    if (key == "deleted")
      f.deleted = &value;
    else if (key == "done")
      f.done = &value;
    else if (key == "done_day")
      f.done_day = &value;
    else if (key == "id")
      f.id = &value;
    else if (key == "minutes")
      f.minutes = &value;
    else if (key == "parent_id")
      f.parent_id = &value;
    else if (key == "subject_id")
      f.subject_id = &value;
  });
  return f;
}

void count_finished_tasks(FocusAnalytics& a, Store& store, Buckets& buckets) {
  // Ids that some live task names as its parent (as task_has_subtasks asks,
  // in one walk rather than one per task).
  std::vector<std::string_view> parents;
  std::vector<TaskFields> finished;
  for_each_live(store, "tasks", task_fields, [&](const json&, const TaskFields& f) {
    const std::string_view parent = text_of(f.parent_id);
    if (!parent.empty()) parents.push_back(parent);
    const int done_day = json_value_int(f.done_day, -1);
    if (json_value_bool(f.done, false) && done_day >= a.first_day && done_day <= a.last_day) finished.push_back(f);
  });
  std::sort(parents.begin(), parents.end());
  for (const TaskFields& f : finished) {
    buckets.of(text_of(f.subject_id));
    const int estimate = json_value_int(f.minutes, 0);
    const std::string_view id = text_of(f.id);
    if (estimate <= 0 || std::binary_search(parents.begin(), parents.end(), id)) continue;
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
