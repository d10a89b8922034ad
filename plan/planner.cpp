/*
 * Rebuilds the automatic part of a study timetable, starting at a given day and minute. plan_run
 * first clears the old automatic blocks, then gathers the work still open, less what is logged or
 * planned by hand, and only then walks the days in ascending order. On a given day flashcards go
 * in first, then topic reviews, then tasks and topics to learn. The placing functions share the
 * day's slots and its running total: a placed block moves its slot's start and raises the total,
 * so the next one sees less room. Work items keep their remaining minutes and latest end from day
 * to day.
 */
#include "plan/planner.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "cards/sched/topics.h"
#include "plan/blocks.h"
#include "plan/day_load.h"
#include "plan/day_text.h"
#include "plan/rollup.h"
#include "plan/tasks.h"
#include "plan/urgency.h"

namespace {

// The order given to subtasks without one: after every numbered step.
constexpr int kNoOrder = 1048576;

// Expects a count that isn't negative: 41 gives 45, while 40 stays 40.
int round_up_5(int minutes) { return (minutes + 4) / 5 * 5; }

// A block without a status counts as planned.
bool is_planned(const json& block) { return json_get_string(block, "status", "planned") == "planned"; }

// Gives -1 for an unknown course as well as for one without an exam, so callers can drop both by
// comparing with the current day.
int exam_day_of(Store& s, std::string_view subject_id) {
  const json* subject = store_get(s, "subjects", subject_id);
  return subject ? json_get_int(*subject, "exam_day", -1) : -1;
}

// Planned time not to place again, gathered before any block is placed.
struct HandPlanned {
  std::unordered_map<std::string, int> minutes;   // task id or "topic:" + topic id
  std::unordered_map<std::string, int> last_end;  // task id -> day * 1440 + end
};

// Blocks still "planned" that end after the start of the run. After the
// clearing, the automatic ones left are those running now: their minutes are
// taken, so they count like the student's own.
HandPlanned gather_hand_planned(Store& s, int day, int minute) {
  HandPlanned hand;
  store_for_each_live(s, "blocks", [&](const json& block) {
    if (!is_planned(block)) return;
    const int bday = json_get_int(block, "day", 0);
    const int end = json_get_int(block, "end", 0);
    if (bday < day || (bday == day && end <= minute)) return;
    // The full length counts even when the block has begun: for a run at minute 600, a block from
    // 570 to 630 takes 60 minutes off its task, not 30.
    const int length = end - json_get_int(block, "start", 0);
    const std::string task_id = json_get_string(block, "task_id");
    hand.minutes[task_id] += length;
    int& last = hand.last_end.try_emplace(task_id, 0).first->second;
    // The maximum makes the result independent of the order in which the store hands out the
    // blocks.
    last = std::max(last, bday * 1440 + end);
    if (json_get_string(block, "kind") == "learn") {
      // Each topic of the block is credited with the whole length, not a share: 45 minutes on two
      // topics count as 45 for both.
      for (const std::string& topic : json_get_string_list(block, "topic_ids")) hand.minutes["topic:" + topic] += length;
    }
  });
  return hand;
}

// items and exam_day run in parallel, so whatever adds to one must add to the other. Items refer
// to each other by index, which stays valid while the vector grows.
struct WorkList {
  std::vector<PlanItem> items;
  std::vector<int> exam_day;  // of the item's course, for topics to learn; -1 otherwise
  std::unordered_map<std::string, int> task_index;
};

// Makes one item for each open task that has time left, then links the steps of ordered tasks. An
// open task with open subtasks gets no item, because its subtasks stand for the work; once they
// are all done it can be planned itself.
void gather_tasks(Store& s, const PlanPrefs& prefs, const HandPlanned& hand, WorkList& work, PlanResult& result) {
  const std::vector<json*> open = store_list(s, "tasks", [](const json& t) { return !json_get_bool(t, "done", false); });
  std::unordered_set<std::string> has_open_subtask;
  for (const json* task : open) {
    std::string parent = task_parent_id(s, *task);
    if (!parent.empty()) has_open_subtask.insert(std::move(parent));
  }
  for (const json* task : open) {
    const std::string id = json_get_string(*task, "id");
    // A larger number is a lower priority: with min_priority 2, tasks of priority 1 and 2 are
    // planned, 3 and 4 left out.
    if (has_open_subtask.count(id) || task_priority(*task) > prefs.min_priority) continue;
    const int minutes = json_get_int(*task, "minutes", 0);
    const int estimate = minutes > 0 ? minutes : prefs.default_estimate;
    const int logged = task_minutes_logged(s, id);
    const auto planned = hand.minutes.find(id);
    // With an estimate of 120, 30 minutes logged and a 45 minute block planned by hand, 45 remain
    // to be placed.
    const int remaining = estimate - logged - (planned == hand.minutes.end() ? 0 : planned->second);
    if (remaining > 0) {
      PlanItem item;
      item.id = id;
      item.subject_id = json_get_string(*task, "subject_id");
      item.title = json_get_string(*task, "title");
      item.kind = "study";
      item.remaining = remaining;
      item.due_day = task_due_day(s, *task);
      // Borrowed from the store, not copied: place_work scores from this record on each day, so it
      // has to stay put for the whole run.
      item.task = task;
      const auto last = hand.last_end.find(id);
      // Starting from the end of blocks planned by hand makes a following step wait for those too.
      item.last_end = last == hand.last_end.end() ? -1 : last->second;
      work.task_index[id] = static_cast<int>(work.items.size());
      work.items.push_back(std::move(item));
      work.exam_day.push_back(-1);
    } else if (minutes > 0 && logged >= minutes) {
      // The note appears only when logged time alone uses up the task's own estimate. A task
      // covered by planned blocks, or one on the default estimate, is passed over silently.
      result.notes.push_back(json_get_string(*task, "title") + ": already " + plan_format_minutes(logged) +
                             " against an estimate of " + plan_format_minutes(minutes) +
                             " - give it a new estimate to plan more.");
    }
  }
  // Steps done one after another: each waits for the one before it.
  for (const json* task : open) {
    if (!json_get_bool(*task, "in_order", false)) continue;
    std::vector<json*> steps = task_subtasks(s, json_get_string(*task, "id"));
    // A stable sort keeps steps with equal or missing order numbers in the sequence task_subtasks
    // gave them.
    std::stable_sort(steps.begin(), steps.end(), [](const json* a, const json* b) {
      return json_get_int(*a, "order", kNoOrder) < json_get_int(*b, "order", kNoOrder);
    });
    int previous = -1;
    for (const json* step : steps) {
      if (json_get_bool(*step, "done", false)) continue;
      const auto at = work.task_index.find(json_get_string(*step, "id"));
      // Steps without an item are left out of the chain: if the middle one of A, B, C has none, C
      // waits for A.
      if (at == work.task_index.end()) continue;
      work.items[at->second].after = previous;
      previous = at->second;
    }
  }
}

// Adds the topics that were not yet reviewed, have no task of their own and belong to a course
// whose exam is still to come. Minutes of finished and of planned learn blocks are taken off
// learn_minutes first.
void gather_topics_to_learn(Store& s, int day, const PlanPrefs& prefs, const HandPlanned& hand, WorkList& work) {
  std::unordered_map<std::string, int> learned;
  store_for_each_live(s, "blocks", [&](const json& block) {
    if (json_get_string(block, "kind") != "learn" || json_get_string(block, "status") != "done") return;
    // The longer of the timetable slot and the minutes reported counts: a 45 minute block with 60
    // minutes done gives 60.
    const int length = std::max(json_get_int(block, "end", 0) - json_get_int(block, "start", 0),
                                json_get_int(block, "minutes_done", 0));
    for (const std::string& topic : json_get_string_list(block, "topic_ids")) learned[topic] += length;
  });
  store_for_each_live(s, "topics", [&](const json& topic) {
    if (topic_has_been_reviewed(topic) || !json_get_string(topic, "task_id").empty()) return;
    const std::string subject_id = json_get_string(topic, "subject_id");
    const int exam = exam_day_of(s, subject_id);
    // This also drops courses without an exam, whose day is -1. An exam on the day of the run
    // still passes.
    if (exam < day) return;
    const std::string id = json_get_string(topic, "id");
    // The same prefix as in gather_hand_planned, so the lookup below finds the minutes stored
    // there.
    const std::string key = "topic:" + id;
    const auto done = learned.find(id);
    const auto planned = hand.minutes.find(key);
    const int remaining = prefs.learn_minutes - (done == learned.end() ? 0 : done->second) -
                          (planned == hand.minutes.end() ? 0 : planned->second);
    // place_work makes no block under 10 minutes, so a smaller rest could not be placed.
    if (remaining < 10) return;
    PlanItem item;
    item.id = key;
    item.subject_id = subject_id;
    item.title = "Learn: " + json_get_string(topic, "title");
    item.kind = "learn";
    item.topic_ids = {id};
    item.remaining = remaining;
    // Learning should end the day before the exam: an exam on day 20 gives 19, but one on the
    // run's first day keeps that day.
    item.due_day = exam > day ? exam - 1 : exam;
    work.items.push_back(std::move(item));
    work.exam_day.push_back(exam);
  });
}

// Day -> course id (byte order) -> topics due.
using ReviewSchedule = std::map<int, std::map<std::string, std::vector<std::string>>>;

// Sorts the topics due before the end of the horizon by day and course, leaving out those that
// already have a block to keep.
ReviewSchedule gather_reviews(Store& s, int day, int minute, const PlanPrefs& prefs) {
  // Topics the student's own planned blocks name, and those of an automatic
  // block running now (the clearing keeps it), are not given another block.
  std::unordered_set<std::string> own;
  store_for_each_live(s, "blocks", [&](const json& block) {
    if (!is_planned(block)) return;
    if (json_get_bool(block, "auto", false) &&
        (json_get_int(block, "day", 0) != day || json_get_int(block, "end", 0) <= minute)) {
      return;
    }
    for (std::string& topic : json_get_string_list(block, "topic_ids")) own.insert(std::move(topic));
  });
  ReviewSchedule schedule;
  const int horizon_end = day + prefs.horizon;
  store_for_each_live(s, "topics", [&](const json& topic) {
    const int due = json_get_int(topic, "due", -1);
    if (due < 0 || due >= horizon_end) return;
    std::string id = json_get_string(topic, "id");
    if (own.count(id)) return;
    // Overdue topics move to the first day: in a run from day 10, one due on day 7 is reviewed on
    // day 10.
    schedule[std::max(due, day)][json_get_string(topic, "subject_id")].push_back(std::move(id));
  });
  return schedule;
}

// One day's free time while blocks go into it.
struct DaySlots {
  std::vector<FreeSlot> best;
  std::vector<FreeSlot> rest;
};

// The first slot, outside the best hours first, with room for the length.
FreeSlot* slot_with_room(DaySlots& slots, int length) {
  // Reviews use up the other hours first, whereas place_work begins with the best ones, so those
  // stay free for it as long as possible. The pointer returned leads into slots, and the caller
  // moves that slot's start.
  for (std::vector<FreeSlot>* list : {&slots.rest, &slots.best}) {
    for (FreeSlot& slot : *list) {
      if (slot.end - slot.start >= length) return &slot;
    }
  }
  return nullptr;
}

struct DayPlan {
  int d = 0;
  int planned = 0;  // minutes of the day's blocks, skipped ones left out
  // Checked by place_cards and place_work; place_reviews adds its minutes without asking.
  int budget = 0;
};

void count_block(PlanResult& result, int length, bool review) {
  result.blocks_placed += 1;
  result.minutes_placed += length;
  if (review) result.reviews_placed += 1;
}

void place_cards(Store& s, const ReviewsDue& due, const PlanPrefs& prefs, DaySlots& slots, DayPlan& dp,
                 PlanResult& result) {
  if (due.minutes < 5 || dp.planned + std::min(prefs.max_block, due.minutes) > dp.budget) return;
  // 12 minutes due give a block of 15, 6 give 10, and 130 are cut to max_block, 90 by default.
  const int length = std::min(std::max(round_up_5(due.minutes), 10), prefs.max_block);
  FreeSlot* slot = slot_with_room(slots, length);
  if (!slot) return;
  json& block = plan_block_create(s, dp.d, slot->start, slot->start + length, "", "", true, "cards", {});
  // The counts are written straight into the new record, so store_touch has to follow them.
  block["cards"] = due.cards;
  block["questions"] = due.questions;
  store_touch(s, "blocks", json_get_string(block, "id"));
  // The gap may carry the start past the slot's end; the length is then negative and fails all
  // later room checks.
  slot->start += length + prefs.gap;
  dp.planned += length;
  count_block(result, length, true);
}

void place_reviews(Store& s, const PlanPrefs& prefs, const std::map<std::string, std::vector<std::string>>& courses,
                   DaySlots& slots, DayPlan& dp, PlanResult& result) {
  for (const auto& [course, topics] : courses) {
    // At 10 minutes a topic, three topics take 30 minutes and twelve are cut to a max_block of 90.
    const int length = std::min(std::max(static_cast<int>(topics.size()) * prefs.review_minutes, 10), prefs.max_block);
    FreeSlot* slot = slot_with_room(slots, length);
    // A later course may have a shorter block that still fits. The one passed over isn't tried
    // again on another day of this run.
    if (!slot) continue;
    plan_block_create(s, dp.d, slot->start, slot->start + length, "", course, true, "review", topics);
    slot->start += length + prefs.gap;
    dp.planned += length;
    count_block(result, length, true);
  }
}

// Splits the remaining minutes r into even pieces rather than one full block and a scrap: with a
// max_block of 90, 100 minutes become 50 and 50, not 90 and 10. r must be above zero, or pieces is
// zero and the next division fails; choose only offers items with time left.
int block_length(const PlanPrefs& prefs, int room, int r) {
  const int pieces = (r + prefs.max_block - 1) / prefs.max_block;
  const int even = round_up_5((r + pieces - 1) / pieces);
  // min_block lifts a small share, but never beyond r: with min_block 60 and max_block 90, 100
  // minutes start with a block of 60.
  return std::min({room, prefs.max_block, r, std::max(even, std::min(r, prefs.min_block))});
}

// Fills the day's slots, best hours first, asking choose for the top item again after each block,
// since time left, the day's cap and the slot's start have changed by then.
void place_work(Store& s, int day, const PlanPrefs& prefs, WorkList& work, DaySlots& slots, DayPlan& dp,
                PlanResult& result) {
  std::vector<PlanItem>& items = work.items;
  const int d = dp.d;
  // Scores hold for the whole day.
  std::vector<double> score(items.size(), 0.0);
  for (size_t i = 0; i < items.size(); ++i) {
    const PlanItem& it = items[i];
    if (it.remaining <= 0) continue;
    if (it.task) {
      score[i] = plan_task_score(s, *it.task, d, day);
    } else {
      // The urgency of a topic to learn grows as its due day nears: about 27 three days ahead and
      // 52 on the day itself.
      score[i] = it.due_day < 0 ? 12.0 : 12.0 + 40.0 * std::exp((d - it.due_day) / 3.0);
      // The exam adds up to 15 on its own day, and about 5.5 a week before.
      if (work.exam_day[i] >= d) score[i] += 15.0 * std::exp((d - work.exam_day[i]) / 7.0);
    }
  }
  std::vector<int> today(items.size(), 0);
  // Keeps one item from filling a day: 180 minutes with a max_block of 90. It is tested before a
  // block is placed, so the last block may go past it.
  const int cap = 2 * prefs.max_block;

  auto choose = [&](const FreeSlot& slot) {
    int best = -1;
    for (size_t i = 0; i < items.size(); ++i) {
      const PlanItem& it = items[i];
      if (it.remaining <= 0) continue;
      // In a run from day 10, an item due on day 12 is no longer placed on day 13 and is reported
      // at the end, while one already overdue on day 10 may go on any day.
      if (!(it.due_day >= d || it.due_day < 0 || it.due_day < day)) continue;
      if (it.after >= 0) {
        const PlanItem& first = items[it.after];
        // Slots are not visited in time order, since the best hours come first. Checking the
        // earlier step's end as well as its remaining minutes keeps a step from landing before the
        // one it waits for.
        if (first.remaining > 0 || first.last_end > d * 1440 + slot.start) continue;
      }
      // The cap is lifted for work that is overdue or due by tomorrow.
      if (!(it.due_day >= 0 && it.due_day <= d + 1) && today[i] >= cap) continue;
      if (best < 0 || score[i] > score[best]) {
        // On equal scores the earlier due day wins, and having one beats having none; after that
        // the item first in the list stays.
        best = static_cast<int>(i);
      } else if (score[i] == score[best] && it.due_day >= 0 &&
                 (items[best].due_day < 0 || items[best].due_day > it.due_day)) {
        best = static_cast<int>(i);
      }
    }
    return best;
  };

  for (std::vector<FreeSlot>* list : {&slots.best, &slots.rest}) {
    for (FreeSlot& slot : *list) {
      while (slot.end - slot.start >= 10 && dp.planned < dp.budget) {
        const int i = choose(slot);
        if (i < 0) break;
        PlanItem& it = items[i];
        const int length = block_length(prefs, std::min(dp.budget - dp.planned, slot.end - slot.start), it.remaining);
        // A block shorter than min_block is accepted only if it finishes the item: with min_block
        // 25 and 20 minutes of room, 20 remaining minutes are placed, but 60 end the work on this
        // slot.
        if (length < 10 || (length < prefs.min_block && length < it.remaining)) break;
        const int end = slot.start + length;
        // Learn blocks name their topic and carry no task id, as the item's id is only a prefixed
        // key.
        if (it.kind == "learn") {
          plan_block_create(s, d, slot.start, end, "", it.subject_id, true, "learn", it.topic_ids);
        } else {
          plan_block_create(s, d, slot.start, end, it.id, it.subject_id, true, "study", {});
        }
        it.remaining -= length;
        // A block placed later in the run can lie earlier in the day, or before one planned by
        // hand, so the end must not move back.
        it.last_end = std::max(it.last_end, d * 1440 + end);
        today[i] += length;
        slot.start = end + prefs.gap;
        dp.planned += length;
        count_block(result, length, false);
      }
    }
  }
}

}  // namespace

PlanResult plan_run(Store& s, int day, int minute, const PlanPrefs& prefs) {
  PlanResult result;
  // Has to come before the gathering: automatic blocks still in the store would be counted as time
  // already planned.
  plan_remove_auto_blocks(s, day, minute);
  const HandPlanned hand = gather_hand_planned(s, day, minute);
  WorkList work;
  gather_tasks(s, prefs, hand, work, result);
  if (prefs.learn_topics) gather_topics_to_learn(s, day, prefs, hand, work);
  const ReviewSchedule schedule = prefs.reviews ? gather_reviews(s, day, minute, prefs) : ReviewSchedule();

  const int horizon_end = day + prefs.horizon;
  // Cards and questions don't change while blocks are placed: counted once.
  const std::vector<ReviewsDue> reviews_due =
      prefs.card_reviews ? cal_reviews_due_in_range(s, day, horizon_end - 1, day) : std::vector<ReviewsDue>();
  for (int d = day; d < horizon_end; ++d) {
    // Only the first day is cut off at the current minute; the others pass -1.
    const std::vector<FreeSlot> free = plan_free_slots(s, prefs, d, d == day ? minute : -1);
    DaySlots slots{plan_split_peak(free, prefs, true), plan_split_peak(free, prefs, false)};
    DayPlan dp;
    dp.d = d;
    bool has_cards = false;
    for (const json* block : plan_blocks_on_day(s, d)) {
      // Looked at before the skipped test, so a cards block the student skipped still prevents a
      // second one that day.
      if (json_get_string(*block, "kind") == "cards") has_cards = true;
      if (json_get_string(*block, "status", "planned") == "skipped") continue;
      dp.planned += json_get_int(*block, "end", 0) - json_get_int(*block, "start", 0);
    }
    dp.budget = plan_day_budget(s, prefs, d);
    // reviews_due has one entry per day from the start of the run, hence the index.
    if (prefs.card_reviews && !has_cards) place_cards(s, reviews_due[static_cast<size_t>(d - day)], prefs, slots, dp, result);
    const auto reviews = schedule.find(d);
    if (reviews != schedule.end()) place_reviews(s, prefs, reviews->second, slots, dp, result);
    place_work(s, day, prefs, work, slots, dp, result);
  }

  for (const PlanItem& it : work.items) {
    // Work without a due day or due after the horizon isn't reported, as it still has time beyond
    // this run.
    if (it.remaining <= 0 || it.due_day < 0 || it.due_day >= horizon_end) continue;
    result.unplaced.push_back(it.title + ": " + plan_format_minutes(it.remaining) + " still to fit in before " +
                              (it.due_day < day ? std::string("- it's overdue") : plan_day_label(it.due_day, day)));
  }
  if (work.items.empty() && schedule.empty() && result.blocks_placed == 0) {
    result.notes.push_back("No open tasks with time left to plan, and no topics due.");
  }
  return result;
}
