/*
 * Applies an answer to a card, takes it back, and makes manual changes to a card's schedule.
 * sched_next_state works out an answer's changes; this code copies them into the card, writes a
 * review-log entry and raises the day's review count. Undo reverses those steps from the log
 * entry's id, which sched_answer_card returns as "revlog_id" in the changes, and the caller's copy
 * of the card from before the answer. Records edited in place are followed by store_touch.
 */
#include "cards/sched/answer.h"

#include <algorithm>
#include <vector>

#include "cards/notes/notes.h"
#include "cards/sched/card_fields.h"
#include "cards/sched/presets.h"
#include "core/json_util.h"
#include "core/timeid.h"

namespace {

// Practice is tested first, so an answer that doesn't reschedule is logged as practice whatever
// the card's state. States other than review and relearning, such as new, count as learning.
int revlog_kind(bool reschedule, int state) {
  if (!reschedule) return kRevlogPractice;
  if (state == kCardReview) return kRevlogReview;
  if (state == kCardRelearning) return kRevlogRelearn;
  return kRevlogLearn;
}

// Stops when the tag is already there, so a repeated leech neither doubles it nor touches the
// note.
void tag_leech(Store& s, std::string_view note_id) {
  json* note = store_get(s, "cardnotes", note_id);
  if (!note) return;
  std::vector<std::string> tags = note_tags(*note);
  if (std::find(tags.begin(), tags.end(), "leech") != tags.end()) return;
  tags.push_back("leech");
  note_set_tags(*note, tags);
  store_touch(s, "cardnotes", note_id);
}

void count_review(Store& s, int32_t day, std::string_view device_name) {
  const std::string id = sched_daystats_id(day, device_name);
  if (json* r = store_get(s, "daystats", id)) {
    (*r)["reviews"] = json_get_int64(*r, "reviews", 0) + 1;
    store_touch(s, "daystats", id);
    return;
  }
  json rec = {{"id", id}, {"day", day}, {"reviews", 1}};
  store_put(s, "daystats", rec);
}

// Takes from this device's record while it has a count left, otherwise from the first record of
// the same day that has one. Both paths ask for a count above 0, so none goes negative.
void uncount_review(Store& s, int32_t day, std::string_view device_name) {
  auto take_one = [&](json& r) {
    r["reviews"] = json_get_int64(r, "reviews", 0) - 1;
    store_touch(s, "daystats", json_get_string(r, "id"));
  };
  if (json* own = store_get(s, "daystats", sched_daystats_id(day, device_name))) {
    if (json_get_int64(*own, "reviews", 0) > 0) {
      take_one(*own);
      return;
    }
  }
  for (json* r : store_list(s, "daystats")) {
    if (json_get_int64(*r, "day", 0) == day && json_get_int64(*r, "reviews", 0) > 0) {
      take_one(*r);
      return;
    }
  }
}

}  // namespace

// Day 20000 without a device name gives "20000_this". Undo should be given the same name as the
// answer, so that it looks at the same record first.
std::string sched_daystats_id(int32_t day, std::string_view device_name) {
  return std::to_string(day) + "_" + (device_name.empty() ? std::string("this") : std::string(device_name));
}

// A practice answer leaves the card unchanged but is still logged and counted. A missing card
// gives a default outcome and writes nothing.
SchedOutcome sched_answer_card(Store& s, std::string_view card_id, int grade, const SchedClock& clock,
                               const AnswerInfo& info) {
  json* card = store_get(s, "cards", card_id);
  if (!card) return SchedOutcome{};
  const std::string id(card_id);
  const Preset preset = sched_preset_of_deck(s, json_get_string(*card, "deck_id"));
  const int state = sched_card_state(*card);
  const int g = std::clamp(grade, 0, 3);
  SchedOutcome out = sched_next_state(s, *card, g, preset, clock, true);

  // The log entry describes the card as it was before the answer.
  ReviewLogEntry e;
  e.card = id;
  e.deck = json_get_string(*card, "deck_id");
  e.note = json_get_string(*card, "note_id");
  e.at = clock.now_ms;
  e.day = clock.today;
  // Grades 0 to 3 are logged as 1 to 4; 0 is what sched_log_manual_change writes.
  e.grade = g + 1;
  e.state = state;
  // The new interval comes from the changes, while lastivl is read from the card, which still
  // holds the old one. The entry must therefore be filled before the card is written below.
  e.ivl = json_get_int(out.changes, "interval", 0);
  e.lastivl = json_get_int(*card, "interval", 0);
  e.dur = info.answer_ms;
  e.kind = revlog_kind(info.reschedule, state);
  e.conf = info.confidence;
  if (out.changes.contains("stab")) {
    e.has_stab = true;
    e.stab = json_get_double(out.changes, "stab", 0);
  }
  if (out.changes.contains("diff")) {
    e.has_diff = true;
    e.diff = json_get_double(out.changes, "diff", 0);
  }
  e.r = out.retrievability;

  if (info.reschedule) {
    // Only schedule keys are copied, so anything else in the changes stays out of the card, and a
    // key missing from the changes keeps its old value.
    for (const char* key : kCardScheduleKeys) {
      if (auto it = out.changes.find(key); it != out.changes.end()) (*card)[key] = *it;
    }
    store_touch(s, "cards", id);
    if (out.leech) {
      tag_leech(s, json_get_string(*card, "note_id"));
      if (preset.leech_suspend) {
        (*card)["suspended"] = true;
        store_touch(s, "cards", id);
      }
    }
  }

  json entry = sched_revlog_entry_to_json(e);
  const json& stored = store_put(s, "revlog", entry);
  out.changes["revlog_id"] = json_get_string(stored, "id");

  count_review(s, clock.today, info.device_name);
  return out;
}

// Schedule keys that card_before lacks are erased, so values the answer added don't linger. When
// the card itself is gone, the log entry and the count are still taken back; when the log entry is
// missing, nothing changes.
bool sched_undo_answer(Store& s, std::string_view revlog_id, const json& card_before,
                       std::string_view device_name) {
  const json* log = store_get(s, "revlog", revlog_id);
  if (!log) return false;
  // The card id and day are copied out here because the log entry is removed before the day is
  // used.
  const std::string card_id = json_get_string(*log, "card");
  const int32_t day = json_get_int(*log, "day", 0);

  if (json* card = store_get(s, "cards", card_id)) {
    for (const char* key : kCardScheduleKeys) {
      const auto it = card_before.find(key);  // end() when not an object
      if (it != card_before.end()) (*card)[key] = *it;
      else card->erase(key);
    }
    (*card)["suspended"] = json_get_bool(card_before, "suspended", false);
    store_touch(s, "cards", card_id);
  }
  store_remove(s, "revlog", revlog_id);
  uncount_review(s, day, device_name);
  return true;
}

void sched_set_suspended(Store& s, std::string_view card_id, bool suspended) {
  json* card = store_get(s, "cards", card_id);
  if (!card) return;
  (*card)["suspended"] = suspended;
  store_touch(s, "cards", card_id);
}

void sched_set_buried(Store& s, std::string_view card_id, int32_t day) {
  json* card = store_get(s, "cards", card_id);
  if (!card) return;
  (*card)["buried"] = day;
  store_touch(s, "cards", card_id);
}

// The log entry comes last, so it records the state and interval as they stand after the reset.
void sched_forget_card(Store& s, std::string_view card_id, int32_t day) {
  json* card = store_get(s, "cards", card_id);
  if (!card) return;
  for (const char* key : {"stab", "diff", "step", "due_at", "last_review"}) card->erase(key);
  sched_card_reset_to_new(*card, day);
  store_touch(s, "cards", card_id);
  sched_log_manual_change(s, *card, day);
}

void sched_set_due_date(Store& s, std::string_view card_id, int32_t due_day, int32_t today) {
  json* card = store_get(s, "cards", card_id);
  if (!card) return;
  json& c = *card;
  // Must come before the state is set below, or the card would no longer count as new and would
  // miss its first day and starting ease.
  if (sched_card_state(c) == kCardNew) {
    c["first_day"] = today;
    c["ease"] = 2.5;
  }
  // The days until the due day, but never less than the present interval or 1. With today 100, due
  // day 110 and interval 4 this gives 10; interval 30 stays 30; due day 95 with interval 0 gives
  // 1.
  const int64_t interval = std::max<int64_t>(
      1, std::max<int64_t>(static_cast<int64_t>(due_day) - today, json_get_int(c, "interval", 0)));
  c["state"] = kCardReview;
  c["due"] = due_day;
  c["due_at"] = 0;
  c["interval"] = interval;
  if (!c.contains("last_review")) c["last_review"] = today;
  store_touch(s, "cards", card_id);
  sched_log_manual_change(s, c, today);
}

// Logs the card as passed in, so callers change it first. The time comes from the clock but the
// day from the caller, and the day's review count isn't raised.
void sched_log_manual_change(Store& s, const json& card, int32_t day) {
  ReviewLogEntry e;
  e.card = json_get_string(card, "id");
  e.deck = json_get_string(card, "deck_id");
  e.note = json_get_string(card, "note_id");
  e.at = time_now_ms();
  e.day = day;
  e.grade = 0;
  e.state = sched_card_state(card);
  e.ivl = json_get_int(card, "interval", 0);
  e.kind = kRevlogManual;
  json entry = sched_revlog_entry_to_json(e);
  store_put(s, "revlog", entry);
}
