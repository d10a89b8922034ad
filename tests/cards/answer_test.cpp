/*
 * Checks what answering a card, undoing that answer and changing its schedule by hand do to the
 * store: the card, its review log, the day counters and the note's tags. A test puts records
 * straight into the store, acts on them with a fixed clock and reads the result back. The outcome
 * of an answer carries the id of its log entry, which leads both to that entry and to the undo.
 * Undo also needs a copy of the card taken before the answer, because answering changes the stored
 * record in place. Calls expected to do nothing are checked through the store's generation, which
 * must stay the same.
 */
#include "cards/sched/answer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cards/notes/notes.h"
#include "cards/sched/presets.h"
#include "core/timeid.h"

#include "support/sched_clock.h"
#include "support/scoped_tz.h"

namespace {

// Leaves out the store's bookkeeping keys, so a test can compare the exact set of fields and fail
// on an extra one as well as on a missing one.
std::set<std::string> own_keys(const json& rec) {
  std::set<std::string> keys;
  for (auto it = rec.begin(); it != rec.end(); ++it) {
    if (!record_is_meta_key(it.key())) keys.insert(it.key());
  }
  return keys;
}

// The zone member is built before SetUp runs, so local midnight is worked out in Berlin time. Each
// test gets its own fixture, and so its own store holding just deck d1 and note n1.
class Answer : public ::testing::Test {
 protected:
  // A day whose midnight in this zone is the start of summer time.
  ScopedTz tz_{"Europe/Berlin"};
  Store s_;
  SchedClock k_;
  int32_t today_ = 0;

  void SetUp() override {
    today_ = day_from_civil(2025, 3, 30);
    k_.today = today_;
    k_.today_start_ms = sched_local_midnight_ms(today_);
    k_.now_ms = k_.today_start_ms + 10 * 3600000LL;  // 10:00 summer time
    put("decks", {{"id", "d1"}, {"name", "Bio"}});
    put("cardnotes", {{"id", "n1"}, {"tags", json::array({"cell"})}});
  }

  void put(const char* coll, json rec) { store_put(s_, coll, rec); }
  // Dereferences without a check, so the card must exist. The result refers to the stored record:
  // copy it into a json value to keep the state from before an answer.
  json& card(const std::string& id) { return *store_get(s_, "cards", id); }

  // Last reviewed ten days ago with an interval of ten, so it is due exactly today.
  json review_card(const std::string& id) {
    return {{"id", id},          {"deck_id", "d1"}, {"note_id", "n1"},         {"state", 2},
            {"interval", 10},    {"ease", 2.5},     {"due", today_},           {"stab", 10.0},
            {"diff", 5.0},       {"reps", 4},       {"lapses", 0},             {"first_day", today_ - 40},
            {"last_review", today_ - 10}};
  }
  // Has no "stab", "diff" or "last_review", which lets tests see what an answer adds and an undo
  // takes away.
  json new_card(const std::string& id) {
    return {{"id", id}, {"deck_id", "d1"}, {"note_id", "n1"}, {"state", 0}, {"due", today_}, {"first_day", -1}};
  }

  SchedOutcome answer(const std::string& id, int grade, const AnswerInfo& info = {}) {
    return sched_answer_card(s_, id, grade, k_, info);
  }
  const json& log_of(const SchedOutcome& o) { return *store_get(s_, "revlog", o.changes["revlog_id"].get<std::string>()); }
  // Returns -1 when there is no counter record, which keeps that case apart from a counter
  // standing at 0. The fallback of -99 shows up if the record has no "reviews".
  int64_t day_count(const std::string& id) {
    const json* r = store_get(s_, "daystats", id);
    return r ? json_get_int64(*r, "reviews", -99) : -1;
  }
};

}  // namespace

TEST_F(Answer, WritesCardLogAndDayCounter) {
  put("cards", review_card("c1"));
  const Preset preset = sched_preset_of_deck(s_, "d1");
  // Has to run before answer(), which moves the stored card on to its next state.
  const SchedOutcome expect = sched_next_state(s_, card("c1"), 2, preset, k_, true);

  AnswerInfo info;
  info.answer_ms = 4200;
  info.confidence = 2;
  info.device_name = "laptop";
  const SchedOutcome o = answer("c1", 2, info);

  for (const char* key : kCardScheduleKeys) {
    if (expect.changes.contains(key)) {
      EXPECT_EQ(card("c1")[key], expect.changes[key]) << key;
    }
  }
  EXPECT_TRUE(s_.dirty.contains(store_record_key("cards", "c1")));

  const json& log = log_of(o);
  EXPECT_EQ(own_keys(log), (std::set<std::string>{"card", "deck", "note", "at", "day", "grade", "state", "ivl",
                                                  "lastivl", "dur", "kind", "conf", "stab", "diff", "r"}));
  EXPECT_EQ(log["card"], "c1");
  EXPECT_EQ(log["deck"], "d1");
  EXPECT_EQ(log["note"], "n1");
  EXPECT_EQ(log["at"], k_.now_ms);
  EXPECT_EQ(log["day"], today_);
  // Grades are passed counting from 0 but logged counting from 1, so the 2 given above becomes 3.
  EXPECT_EQ(log["grade"], 3);
  EXPECT_EQ(log["state"], 2);
  EXPECT_EQ(log["ivl"], expect.changes["interval"]);
  // The interval the card had before this answer, while "ivl" is the new one.
  EXPECT_EQ(log["lastivl"], 10);
  EXPECT_EQ(log["dur"], 4200);
  EXPECT_EQ(log["kind"], kRevlogReview);
  EXPECT_EQ(log["conf"], 2);
  EXPECT_EQ(log["stab"], expect.changes["stab"]);
  // Logged to three decimals: 0.9036 would be stored as 0.904.
  EXPECT_DOUBLE_EQ(log["r"].get<double>(), std::round(expect.retrievability * 1000) / 1000);

  EXPECT_EQ(day_count(std::to_string(today_) + "_laptop"), 1);
  EXPECT_EQ(json_get_int(*store_get(s_, "daystats", std::to_string(today_) + "_laptop"), "day", 0), today_);
}

TEST_F(Answer, LogKindsMemoryKeysAndClamps) {
  Preset sm2;
  sm2.id = "p-sm2";
  sm2.algorithm = "sm2";
  sched_save_preset(s_, sm2);
  put("decks", {{"id", "d2"}, {"name", "Chem"}, {"preset_id", "p-sm2"}});

  json relearn = review_card("c3");
  relearn["state"] = 3;
  relearn["step"] = 0;
  relearn["due_at"] = k_.now_ms - 1000;
  json sm2_review = review_card("c4");
  sm2_review["deck_id"] = "d2";
  sm2_review.erase("stab");
  sm2_review.erase("diff");

  // Time is held to between 0 and one hour, and confidence to 0 to 3: two hours logs as 3600000
  // and -5 as 0, confidence 7 as 3 and -1 as 0. "r" needs a memory state from before the answer,
  // so the new card logs "stab" and "diff" but no "r", and the sm2 card logs none of the three.
  struct Case {
    json card;
    int64_t ms;
    int conf;
    int kind;
    bool memory;  // "stab" and "diff" logged
    bool r;
    int64_t dur;
    int logged_conf;
  } cases[] = {
      {new_card("c1"), 2 * 3600000LL, 7, kRevlogLearn, true, false, 3600000, 3},
      {review_card("c2"), -5, -1, kRevlogReview, true, true, 0, 0},
      {relearn, 1000, 1, kRevlogRelearn, true, true, 1000, 1},
      {sm2_review, 1000, 1, kRevlogReview, false, false, 1000, 1},
  };
  for (const Case& c : cases) {
    const std::string id = c.card["id"];
    put("cards", c.card);
    AnswerInfo info;
    info.answer_ms = c.ms;
    info.confidence = c.conf;
    // The outcome is a temporary, but log_of refers into the store, so the reference outlives it.
    const json& log = log_of(answer(id, 2, info));
    EXPECT_EQ(log["kind"], c.kind) << id;
    EXPECT_EQ(log.contains("stab") && log.contains("diff"), c.memory) << id;
    EXPECT_EQ(log.contains("r"), c.r) << id;
    EXPECT_EQ(log["dur"], c.dur) << id;
    EXPECT_EQ(log["conf"], c.logged_conf) << id;
  }
  // All four answers came without a device name, so they share the "this" counter.
  EXPECT_EQ(day_count(std::to_string(today_) + "_this"), 4);
}

TEST_F(Answer, PracticeKeepsTheCardButLogsAndCounts) {
  put("cards", review_card("c1"));
  const json before = card("c1");
  const SchedOutcome would = sched_next_state(s_, before, 3, sched_preset_of_deck(s_, "d1"), k_, true);
  AnswerInfo info;
  info.reschedule = false;
  const SchedOutcome o = answer("c1", 3, info);
  EXPECT_EQ(card("c1"), before);
  const json& log = log_of(o);
  EXPECT_EQ(log["kind"], kRevlogPractice);
  // The log holds the interval the answer would have given, although the card keeps its old one.
  EXPECT_EQ(log["ivl"], would.changes["interval"]);
  EXPECT_EQ(day_count(std::to_string(today_) + "_this"), 1);
}

TEST_F(Answer, DayCounterPerDevice) {
  // The counter id takes its day from here and not from now_ms, so changing this one field gives
  // the literal ids below.
  k_.today = 20480;
  put("cards", new_card("c1"));
  AnswerInfo laptop;
  laptop.device_name = "laptop";
  answer("c1", 0, laptop);
  answer("c1", 0, {});
  answer("c1", 0, laptop);
  EXPECT_EQ(day_count("20480_laptop"), 2);
  EXPECT_EQ(day_count("20480_this"), 1);
}

TEST_F(Answer, MissingCardWritesNothing) {
  const int64_t gen = s_.generation;
  const SchedOutcome o = answer("nope", 2);
  EXPECT_TRUE(o.changes.empty());
  EXPECT_EQ(o.interval, 0);
  EXPECT_EQ(o.retrievability, -1);
  EXPECT_EQ(s_.generation, gen);
}

TEST_F(Answer, LeechTagAndSuspension) {
  Preset suspend;
  suspend.id = "p-susp";
  suspend.leech_suspend = true;
  sched_save_preset(s_, suspend);
  put("decks", {{"id", "d2"}, {"name", "Chem"}, {"preset_id", "p-susp"}});
  put("cardnotes", {{"id", "n2"}, {"tags", json::array({"Leech"})}});

  struct Case {
    std::string deck;
    std::string note;
    bool suspended;
    std::vector<std::string> tags;  // of the note afterwards; empty: no note
  } cases[] = {
      {"d1", "n1", false, {"cell", "leech"}},
      {"d2", "n1", true, {"cell", "leech"}},
      {"d2", "n2", true, {"Leech"}},
      {"d2", "gone", true, {}},
  };
  int i = 0;
  for (const Case& c : cases) {
    const std::string id = "c" + std::to_string(++i);
    json rec = review_card(id);
    rec["deck_id"] = c.deck;
    rec["note_id"] = c.note;
    // One failing answer on top of seven lapses is enough to make the card a leech under both
    // presets.
    rec["lapses"] = 7;
    put("cards", rec);
    const json before = card(id);
    // Undo leaves the leech tag on the note, so n1 has to be reset or the next row would start
    // with it. n2 needs no reset: its "Leech" already counts as the tag, whatever the case, and no
    // second one is added.
    put("cardnotes", {{"id", "n1"}, {"tags", json::array({"cell"})}});

    const SchedOutcome o = answer(id, 0);
    EXPECT_TRUE(o.leech) << id;
    EXPECT_EQ(sched_card_is_suspended(card(id)), c.suspended) << id;
    // The "gone" note is skipped here; that row shows that a card is suspended even without a note
    // to tag.
    if (const json* note = store_get(s_, "cardnotes", c.note)) {
      EXPECT_EQ(note_tags(*note), c.tags) << id;
    }

    // Undoing lifts the suspension, but the tags are expected to be the same as after the answer.
    ASSERT_TRUE(sched_undo_answer(s_, o.changes["revlog_id"].get<std::string>(), before, ""));
    EXPECT_FALSE(sched_card_is_suspended(card(id))) << id;
    if (const json* note = store_get(s_, "cardnotes", c.note)) {
      EXPECT_EQ(note_tags(*note), c.tags) << id;
    }
  }
}

TEST_F(Answer, UndoRestoresCardLogAndCount) {
  put("cards", new_card("c1"));  // no "stab" before the answer
  const json before = card("c1");
  AnswerInfo info;
  info.device_name = "laptop";
  const SchedOutcome o = answer("c1", 2, info);
  ASSERT_TRUE(card("c1").contains("stab"));
  const std::string log_id = o.changes["revlog_id"];

  EXPECT_TRUE(sched_undo_answer(s_, log_id, before, "laptop"));
  EXPECT_EQ(schedule_of(card("c1")), schedule_of(before));
  EXPECT_FALSE(card("c1").contains("stab"));
  EXPECT_EQ(store_get(s_, "revlog", log_id), nullptr);
  EXPECT_TRUE(store_was_deleted(s_, "revlog", log_id));
  EXPECT_TRUE(s_.dirty.contains(store_record_key("revlog", log_id)));
  // Zero and not -1: the counter record stays, only its count goes down.
  EXPECT_EQ(day_count(std::to_string(today_) + "_laptop"), 0);

  const int64_t gen = s_.generation;
  // The log entry is gone after the first undo, so a second one is refused and cannot lower the
  // count twice.
  EXPECT_FALSE(sched_undo_answer(s_, log_id, before, "laptop"));
  EXPECT_FALSE(sched_undo_answer(s_, "missing", before, "laptop"));
  EXPECT_EQ(s_.generation, gen);
}

// The named device gives up the count if it has one; otherwise another device with a count above
// zero does. In the second row laptop stands at 0, so desk goes from 2 to 1 and phone keeps its 1.
// With nothing to take, as in the last row, the count stays at 0.
TEST_F(Answer, UndoTakesTheCountOffThisDeviceFirst) {
  const int32_t day = 20480;
  struct Case {
    std::string device;
    std::map<std::string, int> before;  // device -> reviews
    std::map<std::string, int> after;
  } cases[] = {
      {"laptop", {{"desk", 2}, {"laptop", 1}}, {{"desk", 2}, {"laptop", 0}}},
      {"laptop", {{"desk", 2}, {"laptop", 0}, {"phone", 1}}, {{"desk", 1}, {"laptop", 0}, {"phone", 1}}},
      {"laptop", {{"desk", 0}, {"phone", 3}}, {{"desk", 0}, {"phone", 2}}},
      {"", {{"desk", 1}, {"this", 1}}, {{"desk", 1}, {"this", 0}}},
      {"laptop", {{"desk", 0}}, {{"desk", 0}}},
  };
  for (const Case& c : cases) {
    Store fresh;
    s_ = fresh;
    for (const auto& [dev, n] : c.before) put("daystats", {{"id", sched_daystats_id(day, dev)}, {"day", day}, {"reviews", n}});
    // The next day's counter must keep its 5, since the day to count down comes from the log
    // record.
    put("daystats", {{"id", sched_daystats_id(day + 1, c.device)}, {"day", day + 1}, {"reviews", 5}});
    // The card is gone: the log record still goes and the day is counted down.
    json log = {{"id", "L1"}, {"card", "gone"}, {"day", day}, {"kind", 1}};
    store_put(s_, "revlog", log);
    ASSERT_TRUE(sched_undo_answer(s_, "L1", json::object(), c.device));
    EXPECT_EQ(store_get(s_, "revlog", "L1"), nullptr);
    for (const auto& [dev, n] : c.after) EXPECT_EQ(day_count(sched_daystats_id(day, dev)), n) << c.device << " " << dev;
    EXPECT_EQ(day_count(sched_daystats_id(day + 1, c.device)), 5);
  }
}

TEST_F(Answer, ManualChanges) {
  json long_ivl = review_card("c1");
  long_ivl["interval"] = 30;
  put("cards", long_ivl);
  put("cards", new_card("c2"));
  put("cards", review_card("c3"));
  put("cards", new_card("c4"));

  // A card already in review only gets a new due day; its interval of 30 and its last review stay.
  sched_set_due_date(s_, "c1", today_ + 5, today_);
  EXPECT_EQ(card("c1")["interval"], 30);
  EXPECT_EQ(card("c1")["due"], today_ + 5);
  EXPECT_EQ(card("c1")["last_review"], today_ - 10);

  // A new card becomes a review card first studied today, with an interval of 1, the days from
  // today to its due day.
  sched_set_due_date(s_, "c2", today_ + 1, today_);
  const json& c2 = card("c2");
  EXPECT_EQ(sched_card_state(c2), kCardReview);
  EXPECT_EQ(c2["interval"], 1);
  EXPECT_EQ(c2["ease"], 2.5);
  EXPECT_EQ(c2["first_day"], today_);
  EXPECT_EQ(c2["last_review"], today_);
  EXPECT_EQ(c2["due_at"], 0);

  sched_forget_card(s_, "c3", today_ + 2);
  const json& c3 = card("c3");
  EXPECT_EQ(c3["state"], 0);
  EXPECT_EQ(c3["due"], today_ + 2);
  EXPECT_EQ(c3["first_day"], -1);
  // Forgetting removes these keys rather than setting them to zero, as on a card never studied.
  for (const char* key : {"stab", "diff", "step", "due_at", "last_review"}) EXPECT_FALSE(c3.contains(key)) << key;

  sched_set_suspended(s_, "c4", true);
  sched_set_buried(s_, "c4", today_);
  EXPECT_TRUE(sched_card_is_suspended(card("c4")));
  EXPECT_TRUE(sched_card_is_buried(card("c4"), today_));
  // A day of -1 lifts the burial.
  sched_set_buried(s_, "c4", -1);
  EXPECT_FALSE(sched_card_is_buried(card("c4"), today_));

  // One kind-4 entry per due date and forget; none for suspend and bury.
  struct Want {
    std::string card;
    // Setting a due date logs today, not the new due day, while forgetting logs the day it was
    // given, hence today_ + 2 for c3.
    int day;
    int state;
    int ivl;
  } wants[] = {{"c1", today_, 2, 30}, {"c2", today_, 2, 1}, {"c3", today_ + 2, 0, 0}, {"c4", 0, 0, 0}};
  for (const Want& w : wants) {
    const std::vector<json*> logs = sched_card_revlog(s_, w.card);
    if (w.card == "c4") {
      EXPECT_TRUE(logs.empty());
      continue;
    }
    ASSERT_EQ(logs.size(), 1u) << w.card;
    const json& log = *logs[0];
    // Manual entries have no "lastivl", "dur" or "conf", since no answer was given.
    EXPECT_EQ(own_keys(log),
              (std::set<std::string>{"card", "deck", "note", "at", "day", "grade", "state", "ivl", "kind"}));
    EXPECT_EQ(log["kind"], kRevlogManual) << w.card;
    EXPECT_EQ(log["grade"], 0) << w.card;
    EXPECT_EQ(log["day"], w.day) << w.card;
    EXPECT_EQ(log["state"], w.state) << w.card;
    EXPECT_EQ(log["ivl"], w.ivl) << w.card;
  }

  // Each of the four calls must leave the store untouched when the card does not exist.
  const int64_t gen = s_.generation;
  sched_set_due_date(s_, "gone", today_, today_);
  sched_forget_card(s_, "gone", today_);
  sched_set_suspended(s_, "gone", true);
  sched_set_buried(s_, "gone", today_);
  EXPECT_EQ(s_.generation, gen);
}
