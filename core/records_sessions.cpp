/*
 * Writes study sessions and reads day totals and streaks back from the store. Both ways of logging
 * store a session and then credit the planned block it names, if any. Readers go through a
 * per-thread cache of sums by day, rebuilt after a change to sessions or day counters, so a newly
 * logged session shows at the next lookup.
 */
#include <algorithm>

#include "core/records.h"
#include "core/text.h"
#include "core/timeid.h"

namespace {

constexpr size_t kMaxNoteBytes = 2000;
constexpr int kMaxStreak = 3650;

int64_t lookup(const std::unordered_map<int, int64_t>& m, int day) {
  auto it = m.find(day);
  return it == m.end() ? 0 : it->second;
}

// Time logged against a planned block finishes it.
void credit_block(Store& s, const std::string& block_id, int minutes) {
  // Whatever the time logged, the status becomes done: 10 minutes are enough. Minutes add up over
  // sessions, 10 then 15 giving 25, and the sum is made in 64 bits because the earlier figure
  // alone may be 1,000,000,000.
  if (block_id.empty()) return;
  json* block = store_get(s, "blocks", block_id);
  if (!block) return;
  (*block)["status"] = "done";
  (*block)["minutes_done"] = static_cast<int64_t>(json_get_int(*block, "minutes_done", 0)) + minutes;
  store_touch(s, "blocks", block_id);
}

}  // namespace

const DayTotals& records_day_totals(const Store& s) {
  thread_local DayTotals totals;
  if (!store_changed_since(s, totals.cursor, {"sessions", "daystats"})) return totals;
  // Both maps are cleared even when only one collection changed, since both are summed again
  // below; old sums left in would count twice.
  totals.minutes.clear();
  totals.reviews.clear();
  store_for_each_live(s, "sessions", [](const json& r) {
    const int m = json_get_int(r, "minutes", 0);
    // A figure outside 1 to 1440 is left out whole, not cut down: 1500 adds nothing.
    if (m >= 1 && m <= 1440) totals.minutes[json_get_int(r, "day", 0)] += m;
  });
  store_for_each_live(s, "daystats", [](const json& r) {
    const int n = json_get_int(r, "reviews", 0);
    if (n >= 1 && n <= 100000) totals.reviews[json_get_int(r, "day", 0)] += n;
  });
  return totals;
}

int64_t records_minutes_on_day(const Store& s, int day) { return lookup(records_day_totals(s).minutes, day); }

int64_t records_reviews_on_day(const Store& s, int day) { return lookup(records_day_totals(s).reviews, day); }

bool records_studied_on_day(const Store& s, int day) {
  return records_minutes_on_day(s, day) > 0 || records_reviews_on_day(s, day) > 0;
}

int records_streak_days(const Store& s, int today) {
  // A today without study doesn't break the run: with study on days 98 and 99 only and today 100,
  // counting starts at 99 and gives 2.
  int day = records_studied_on_day(s, today) ? today : today - 1;
  if (!records_studied_on_day(s, day)) return 0;
  int count = 1;
  while (count < kMaxStreak && records_studied_on_day(s, day - 1)) {
    --day;
    ++count;
  }
  return count;
}

void records_log_minutes(Store& s, const std::string& subject_id, int minutes, int day,
                         const std::string& task_id, const std::string& block_id) {
  if (minutes <= 0) return;
  json session = {{"subject_id", subject_id}, {"minutes", minutes}, {"day", day}, {"at", time_now_ms()}};
  if (!task_id.empty()) session["task_id"] = task_id;
  if (!block_id.empty()) session["block_id"] = block_id;
  store_put(s, "sessions", session);
  credit_block(s, block_id, minutes);
}

std::string records_save_focus_session(Store& s, const FocusSessionLog& log, int day) {
  if (log.minutes <= 0) return {};
  json session = {{"subject_id", log.subject_id}, {"minutes", log.minutes}, {"day", day},
                  {"at", time_now_ms()},          {"planned", log.planned}, {"mode", log.mode},
                  {"completed", log.completed}};
  if (!log.task_id.empty()) session["task_id"] = log.task_id;
  if (!log.block_id.empty()) session["block_id"] = log.block_id;
  if (log.started_at > 0) session["started_at"] = log.started_at;
  if (!log.tags.empty()) session["tags"] = log.tags;
  if (log.blocked > 0) session["blocked"] = log.blocked;
  if (log.permits > 0) session["permits"] = log.permits;
  // The id is copied out before credit_block changes the store again.
  std::string id = json_get_string(store_put(s, "sessions", session), "id");
  credit_block(s, log.block_id, log.minutes);
  return id;
}

void records_set_session_notes(Store& s, std::string_view session_id, int score, const std::string& note,
                               const std::vector<std::string>& tags) {
  json* session = store_get(s, "sessions", session_id);
  if (!session) return;
  // A score outside 1 to 5 or a blank note leaves the stored one as it was.
  if (score >= 1 && score <= 5) (*session)["score"] = score;
  const std::string trimmed = text_trim(note);
  if (!trimmed.empty()) (*session)["note"] = utf8_truncate(trimmed, kMaxNoteBytes);
  if (!tags.empty()) {
    json merged = json::array();
    auto old = session->find("tags");
    if (old != session->end() && old->is_array()) merged = *old;
    for (const std::string& tag : tags) {
      // Old tags keep their place and only new ones are appended: a, b merged with b, c gives a,
      // b, c.
      if (std::find(merged.begin(), merged.end(), json(tag)) == merged.end()) merged.push_back(tag);
    }
    (*session)["tags"] = std::move(merged);
  }
  store_touch(s, "sessions", session_id);
}
