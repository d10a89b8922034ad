// An independent check of a planner run, written from the planning rules
// alone: it reads the records itself and never calls the planner's helpers.
// It knows the events the random fixtures make: timed or all-day, single
// days or "FREQ=DAILY" without an end.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/store.h"
#include "core/timeid.h"
#include "plan/day_text.h"
#include "plan/planner.h"
#include "plan/prefs.h"

namespace plan_check {

// A stretch of one day in minutes after midnight, with the end not included. The text completes
// the message "overlaps a ...". A class buffer can push start below 0 or end past 1440; the
// numbers are only compared, so they are not clipped.
struct Span {
  int start, end;
  std::string what;
};

// The later start must lie before the earlier end. 540-600 and 600-660 give 600 < 600, so spans
// that merely touch do not overlap, and an empty span overlaps nothing.
inline bool overlaps(int a0, int a1, int b0, int b1) { return std::max(a0, b0) < std::min(a1, b1); }

// The pointers lead to the store's own records and are used after the walk has ended, so the store
// must not change while a caller holds them.
inline std::vector<const json*> live(const Store& s, const char* coll) {
  std::vector<const json*> out;
  store_for_each_live(s, coll, [&](const json& r) { out.push_back(&r); });
  return out;
}

// A class without a weekday reads as -1 and matches no day. A negative from_day or to_day leaves
// that side open; otherwise both days are included, so a class with to_day 107 still meets on day
// 107.
inline bool class_meets(const json& c, int day) {
  const int start = json_get_int(c, "start", 0), end = json_get_int(c, "end", 0);
  if (json_get_int(c, "weekday", -1) != day_weekday(day) || start < 0 || start >= end || end > 1440) return false;
  const int from = json_get_int(c, "from_day", -1), to = json_get_int(c, "to_day", -1);
  return (from < 0 || day >= from) && (to < 0 || day <= to);
}

// The busy time of a day that study may not touch, besides blocks.
inline std::vector<Span> busy_spans(const Store& s, const PlanPrefs& p, int day) {
  std::vector<Span> out;
  for (const json* c : live(s, "classes")) {
    if (class_meets(*c, day)) {
      // The buffer widens both sides: a class at 600-660 with a buffer of 15 blocks 585-675.
      // Events below get no buffer.
      out.push_back({json_get_int(*c, "start", 0) - p.buffer, json_get_int(*c, "end", 0) + p.buffer, "class"});
    }
  }
  for (const json* e : live(s, "events")) {
    const int start = json_get_int(*e, "start", -1), end = json_get_int(*e, "end", -1);
    // An all-day event has no start, reads as -1 and blocks nothing. A timed event is busy unless
    // it says otherwise.
    if (start < 0 || !json_get_bool(*e, "busy", true)) continue;
    const int first = json_get_int(*e, "day", 0);
    // The rule is compared as a whole string, so an event with any other rule would count on its
    // first day only.
    const bool daily = json_get_string(*e, "rrule") == "FREQ=DAILY";
    if (day == first || (daily && day > first)) out.push_back({start, end, "event"});
  }
  return out;
}

// Rounds up to a multiple of five for m of 0 or more: 601 becomes 605 / 5 * 5 = 605, while 600
// becomes 604 / 5 * 5 = 600.
inline int ceil5(int m) { return (m + 4) / 5 * 5; }

// The minutes all blocks of a day may add up to: the smaller of the load left after classes and
// the daily maximum raised by the nearest exam. With daily_max 240, ramp_pct 50 and ramp_days 14,
// an exam 8 days off gives a ramp of 1 - 7/14 = 0.5 and a cap of 300; an exam tomorrow gives the
// full 360.
inline int budget(const Store& s, const PlanPrefs& p, int day) {
  double ramp = 0;
  for (const json* subject : live(s, "subjects")) {
    const int exam = json_get_int(*subject, "exam_day", -1);
    // The exam day itself gets no ramp, and neither does a subject without an exam, whose -1 is
    // never after the day.
    if (p.ramp_days <= 0 || p.ramp_pct <= 0 || exam <= day || exam > day + p.ramp_days) continue;
    const std::string id = json_get_string(*subject, "id");
    bool work = false;
    // An exam raises the cap only if its subject has something to study: an open task, or any
    // topic whatever its state.
    for (const json* t : live(s, "tasks")) work |= !json_get_bool(*t, "done", false) && json_get_string(*t, "subject_id") == id;
    for (const json* t : live(s, "topics")) work |= json_get_string(*t, "subject_id") == id;
    if (work) ramp = std::max(ramp, std::min(1.0, 1.0 - (exam - day - 1.0) / p.ramp_days));
  }
  const int cap = static_cast<int>(std::lround(p.daily_max * (1 + p.ramp_pct * ramp / 100)));
  int classes = 0;
  for (const json* c : live(s, "classes")) {
    // Classes of kind "busy" still block their time in busy_spans but take nothing from the load.
    // The length counted here is without the buffer.
    if (class_meets(*c, day) && json_get_string(*c, "kind") != "busy") {
      classes += json_get_int(*c, "end", 0) - json_get_int(*c, "start", 0);
    }
  }
  return std::max(0, std::min(p.load_max - classes, cap));
}

// Null when no live task has this id, which due_of uses to end its climb and check reports as "no
// such task".
inline const json* task_of(const Store& s, const std::string& id) {
  const json* found = nullptr;
  for (const json* t : live(s, "tasks")) {
    if (json_get_string(*t, "id") == id) found = t;
  }
  return found;
}

// The task's due day, else its nearest dated ancestor's, else its project's.
inline int due_of(const Store& s, const json& task) {
  std::set<std::string> seen;
  const json* at = &task;
  // Looks at the task and at most 11 ancestors. A parent id seen before ends the climb, so tasks
  // that are each other's parent cannot loop; a parent that is not live leaves a null pointer and
  // ends it too.
  for (int hops = 0; at; ++hops) {
    if (json_get_int(*at, "due_day", -1) >= 0) return json_get_int(*at, "due_day", -1);
    const std::string parent = json_get_string(*at, "parent_id");
    if (hops >= 11 || parent.empty() || !seen.insert(parent).second) break;
    at = task_of(s, parent);
  }
  return -1;  // the fixtures have no projects
}

// Gives -1 both for an unknown subject and for one without an exam day; callers treat the two
// alike.
inline int exam_of(const Store& s, const std::string& subject_id) {
  for (const json* c : live(s, "subjects")) {
    if (json_get_string(*c, "id") == subject_id) return json_get_int(*c, "exam_day", -1);
  }
  return -1;
}

inline int length(const json& b) { return json_get_int(b, "end", 0) - json_get_int(b, "start", 0); }

// Problems found, one line each; empty when the run keeps every rule.
// `before` holds the ids of the blocks that were live before the run.
inline std::vector<std::string> check(const Store& s, const PlanPrefs& p, int day, int minute,
                                      const std::set<std::string>& before, const std::set<std::string>& hand_before,
                                      const PlanResult& result) {
  std::vector<std::string> bad;
  // The first day no longer planned: day 100 with a horizon of 7 covers 100 to 106.
  const int horizon_end = day + p.horizon;
  std::vector<const json*> made;
  std::map<int, std::vector<const json*>> by_day;  // not skipped
  for (const json* b : live(s, "blocks")) {
    // A block is new if its id was not live before the run, so `before` must be collected before
    // the planner is called.
    if (!before.count(json_get_string(*b, "id"))) made.push_back(b);
    // Old and new blocks together, since new ones must avoid both and both use up the budget.
    if (json_get_string(*b, "status", "planned") != "skipped") by_day[json_get_int(*b, "day", 0)].push_back(b);
  }
  int minutes = 0;
  std::map<std::string, int> placed;  // task id or "topic:" id -> new minutes
  std::set<int> work_days;
  for (const json* b : made) {
    const std::string id = json_get_string(*b, "id");
    const int d = json_get_int(*b, "day", 0), start = json_get_int(*b, "start", 0), end = json_get_int(*b, "end", 0);
    const std::string kind = json_get_string(*b, "kind");
    const std::string where = id.substr(0, 6) + " " + std::to_string(d - day) + " " + std::to_string(start) + "-" +
                              std::to_string(end) + " " + kind + ": ";
    minutes += end - start;
    if (!json_get_bool(*b, "auto", false) || json_get_string(*b, "status") != "planned") bad.push_back(where + "not auto");
    if (d < day || d >= horizon_end) bad.push_back(where + "outside the planned days");
    if (!p.study_days[day_weekday(d)]) bad.push_back(where + "not a study day");
    // Today nothing may start before the current minute rounded up to five: at minute 601 the
    // earliest start is 605, or day_start if that is later.
    const int earliest = d == day ? std::max(p.day_start, ceil5(minute)) : p.day_start;
    if (start < earliest || end > p.day_end || end - start < 10) bad.push_back(where + "outside the study window");
    if (end - start > p.max_block) bad.push_back(where + "longer than max_block");
    for (const Span& busy : busy_spans(s, p, d)) {
      if (overlaps(start, end, busy.start, busy.end)) bad.push_back(where + "overlaps a " + busy.what);
    }
    // Both lists hold pointers from the same walk, so comparing pointers is enough to leave out
    // the block itself. Two new blocks that overlap are reported twice, once from each side.
    for (const json* other : by_day[d]) {
      if (other != b && overlaps(start, end, json_get_int(*other, "start", 0), json_get_int(*other, "end", 0))) {
        bad.push_back(where + "overlaps block " + json_get_string(*other, "id").substr(0, 6));
      }
    }
    // Only days that gained study or learn blocks are held to the budget. A day that older blocks
    // already overfill is no fault of the run unless it added work there.
    if (kind == "study" || kind == "learn") work_days.insert(d);
    if (kind == "study") {
      const std::string task_id = json_get_string(*b, "task_id");
      placed[task_id] += end - start;
      const json* task = task_of(s, task_id);
      const int due = task ? due_of(s, *task) : -1;
      if (!task) bad.push_back(where + "no such task");
      // The due day itself is still allowed. An overdue task may go on any day, because due is
      // then before today.
      if (due >= day && d > due) bad.push_back(where + "after its due day");
    } else if (kind == "learn") {
      const std::vector<std::string> topics = json_get_string_list(*b, "topic_ids");
      // Only a block with a single topic is credited to that topic; the minutes of a shared block
      // are not split.
      if (topics.size() == 1) placed["topic:" + topics[0]] += end - start;
      const std::string subject = json_get_string(*b, "subject_id");
      const int exam = exam_of(s, subject);
      // Learning must end the day before a coming exam, but may still happen today if the exam is
      // today. Without an exam the limit is -1, so every learn block is reported.
      if (d > (exam > day ? exam - 1 : exam)) bad.push_back(where + "on or after its exam");
    }
  }
  for (int d : work_days) {
    int total = 0;
    for (const json* b : by_day[d]) total += length(*b);
    const int limit = budget(s, p, d);
    if (total > limit) bad.push_back("day " + std::to_string(d - day) + ": " + std::to_string(total) + " > budget " + std::to_string(limit));
  }
  if (static_cast<int>(made.size()) != result.blocks_placed) bad.push_back("blocks_placed differs");
  if (minutes != result.minutes_placed) bad.push_back("minutes_placed differs");

  // What should be left over, from the rules for the work list.
  std::map<std::string, int> logged, held;
  std::map<std::string, int> topic_held;
  for (const json* x : live(s, "sessions")) logged[json_get_string(*x, "task_id")] += json_get_int(*x, "minutes", 0);
  for (const json* b : live(s, "blocks")) {
    const std::string id = json_get_string(*b, "id");
    if (!before.count(id) || json_get_string(*b, "status", "planned") != "planned") continue;
    const int d = json_get_int(*b, "day", 0);
    // A block that has ended no longer holds minutes: at minute 600 a block 540-600 drops out,
    // while 540-601 still counts with its full length.
    if (d < day || (d == day && json_get_int(*b, "end", 0) <= minute)) continue;
    // The student's blocks, and automatic ones that were running.
    if (!hand_before.count(id) && !(d == day && json_get_int(*b, "start", 0) < minute)) continue;
    held[json_get_string(*b, "task_id")] += length(*b);
    if (json_get_string(*b, "kind") == "learn") {
      // Each topic of a kept block is credited with the whole length, so 45 minutes on two topics
      // hold 45 for both.
      for (const std::string& t : json_get_string_list(*b, "topic_ids")) topic_held[t] += length(*b);
    }
  }
  std::set<std::string> parents;
  for (const json* t : live(s, "tasks")) {
    const std::string parent = json_get_string(*t, "parent_id");
    // A task with an open child gets no line of its own; the work is expected from the children.
    if (!json_get_bool(*t, "done", false) && task_of(s, parent)) parents.insert(parent);
  }
  std::vector<std::string> expected;
  auto expect_line = [&](const std::string& title, int left, int due) {
    // Work due after the planned days is not reported as left over. With day 100 and a horizon of
    // 7, a due day of 106 gives a line and 107 does not; an overdue one does.
    if (left <= 0 || due < 0 || due >= horizon_end) return;
    expected.push_back(title + ": " + plan_format_minutes(left) + " still to fit in before " +
                       (due < day ? std::string("- it's overdue") : plan_day_label(due, day)));
  };
  for (const json* t : live(s, "tasks")) {
    const std::string id = json_get_string(*t, "id");
    if (json_get_bool(*t, "done", false) || parents.count(id)) continue;
    if (std::clamp(json_get_int(*t, "priority", 3), 1, 4) > p.min_priority) continue;
    const int estimate = json_get_int(*t, "minutes", 0) > 0 ? json_get_int(*t, "minutes", 0) : p.default_estimate;
    // An estimate of 120 with 30 logged and 45 held leaves 45 to plan; if the run placed 25, the
    // line says 20.
    const int left = estimate - logged[id] - held[id];
    if (left > 0) expect_line(json_get_string(*t, "title"), left - placed[id], due_of(s, *t));
  }
  if (p.learn_topics) {
    for (const json* t : live(s, "topics")) {
      // A topic that was reviewed or has a review due is past its first learning.
      if (json_get_int(*t, "last_review", -1) >= 0 || json_get_int(*t, "due", -1) >= 0) continue;
      if (!json_get_string(*t, "task_id").empty()) continue;
      const int exam = exam_of(s, json_get_string(*t, "subject_id"));
      const std::string id = json_get_string(*t, "id");
      const int left = p.learn_minutes - topic_held[id];
      // Fewer than 10 minutes would be too short for a block, so they are not planned. The limit
      // applies before placing: 45 minutes with 40 placed still give a line for 5.
      if (exam < day || left < 10) continue;
      expect_line("Learn: " + json_get_string(*t, "title"), left - placed["topic:" + id], exam > day ? exam - 1 : exam);
    }
  }
  // The order counts as well: tasks in store order, then topics.
  if (expected != result.unplaced) {
    bad.push_back("unplaced differs: expected " + std::to_string(expected.size()) + " lines, got " +
                  std::to_string(result.unplaced.size()));
    for (const std::string& line : expected) bad.push_back("  expected: " + line);
    for (const std::string& line : result.unplaced) bad.push_back("  got:      " + line);
  }
  return bad;
}

}  // namespace plan_check
