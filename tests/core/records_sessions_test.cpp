/*
 * Checks how study time is logged and added up: sessions and daily review counts are summed per
 * day, and those sums decide which days count towards a streak. The first tests write raw records
 * to probe the limits and to see that totals keep up with later changes. The rest go through the
 * logging calls, which store a session and also update the study block it belongs to. Tests that
 * look at the dirty set clear it after their setup, so that what remains was marked by the call
 * being tested.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/records.h"

namespace {

// The minutes are passed as JSON, not int, so a test can store a value of the wrong type.
void session(Store& s, int day, json minutes) {
  json r = {{"day", day}, {"minutes", std::move(minutes)}};
  store_put(s, "sessions", r);
}

void daystats(Store& s, int day, json reviews) {
  json r = {{"day", day}, {"reviews", std::move(reviews)}};
  store_put(s, "daystats", r);
}

// Returns the id store_put gave the block, which the logging calls need to find it again.
std::string put_block(Store& s, json fields) { return json_get_string(store_put(s, "blocks", fields), "id"); }

}  // namespace

TEST(RecordsSessions, DayTotalsCountOnlyValidValues) {
  Store s;
  // One session counts with 1 to 1440 minutes, a full day at most. The four on day 12 are each
  // just outside that or not a number, so the day stays at 0.
  session(s, 10, 30);
  session(s, 10, 45);
  session(s, 11, 1440);
  session(s, 12, 0);
  session(s, 12, 1441);
  session(s, 12, -5);
  session(s, 12, "60");
  // The limit of 100000 reviews holds for each record, not for the day: 100000 + 2 gives 100002,
  // while a single 100001 is dropped whole and not cut to the limit.
  daystats(s, 13, 100000);
  daystats(s, 13, 2);
  daystats(s, 14, 100001);
  daystats(s, 14, 0);
  // Were deleted sessions still counted, day 10 would read 175 in place of 30 + 45 = 75.
  json gone = {{"id", "gone"}, {"day", 10}, {"minutes", 100}};
  store_put(s, "sessions", gone);
  store_remove(s, "sessions", "gone");

  EXPECT_EQ(records_minutes_on_day(s, 10), 75);
  EXPECT_EQ(records_minutes_on_day(s, 11), 1440);
  EXPECT_EQ(records_minutes_on_day(s, 12), 0);
  EXPECT_EQ(records_reviews_on_day(s, 13), 100002);
  EXPECT_EQ(records_reviews_on_day(s, 14), 0);
  EXPECT_TRUE(records_studied_on_day(s, 13));  // reviews alone count
  EXPECT_FALSE(records_studied_on_day(s, 12));
  EXPECT_FALSE(records_studied_on_day(s, 14));
}

TEST(RecordsSessions, TotalsFollowEveryChangeAndEveryStore) {
  Store a;
  session(a, 5, 20);
  // Reading the total before the next change matters: a sum remembered from here would still say
  // 20 after the second session.
  EXPECT_EQ(records_minutes_on_day(a, 5), 20);
  session(a, 5, 10);  // no explicit refresh
  EXPECT_EQ(records_minutes_on_day(a, 5), 30);

  Store b(a);  // a copy has a generation of its own
  session(b, 5, 1);
  // The two stores are asked in turn for the same day, so figures kept for one must not answer for
  // the other: 30 + 1 = 31 in the copy, still 30 in the first.
  EXPECT_EQ(records_minutes_on_day(b, 5), 31);
  EXPECT_EQ(records_minutes_on_day(a, 5), 30);
}

TEST(RecordsSessions, Streaks) {
  const int today = 20000;
  struct Case {
    const char* name;
    std::vector<int> days;  // offsets from today with study time
    int expected;
  };
  // Counting runs back from today, or from yesterday if today has no study yet, and stops at the
  // first empty day. With offsets 0, -1, -3, -4 the missing -2 ends it at 2.
  const Case cases[] = {
      {"today and two days before", {0, -1, -2}, 3},
      {"not yet today", {-1, -2}, 2},
      {"gap breaks it", {0, -1, -3, -4}, 2},
      {"neither today nor yesterday", {-2, -3}, 0},
      {"nothing", {}, 0},
      {"tomorrow doesn't count", {1}, 0},
  };
  for (const Case& c : cases) {
    Store s;
    for (int d : c.days) session(s, today + d, 25);
    EXPECT_EQ(records_streak_days(s, today), c.expected) << c.name;
  }

  Store reviews_only;
  daystats(reviews_only, today, 3);
  EXPECT_EQ(records_streak_days(reviews_only, today), 1);

  Store years;
  // Twenty years of days are 7300 in a row, but the streak stops at 3650.
  for (int d = 0; d < 365 * 20; ++d) session(years, today - d, 10);
  EXPECT_EQ(records_streak_days(years, today), 3650);
}

TEST(RecordsSessions, LoggingMinutesFinishesTheBlock) {
  Store s;
  const std::string block = put_block(s, {{"status", "planned"}, {"minutes_done", 20}});
  s.dirty.clear();

  // Zero minutes must leave no trace at all: no session, and no change to the block either.
  records_log_minutes(s, "sub", 0, 100, "task", block);
  EXPECT_EQ(store_count(s, "sessions"), 0);
  EXPECT_TRUE(s.dirty.empty());

  // The session is stored and the block is updated in the same call: its 20 minutes become 45 and
  // its status goes from planned to done.
  records_log_minutes(s, "sub", 25, 100, "task", block);
  std::vector<json*> sessions = store_list(s, "sessions");
  ASSERT_EQ(sessions.size(), 1u);
  const json& r = *sessions[0];
  EXPECT_EQ(json_get_string(r, "subject_id"), "sub");
  EXPECT_EQ(json_get_int(r, "minutes", 0), 25);
  EXPECT_EQ(json_get_int(r, "day", 0), 100);
  EXPECT_GT(json_get_int64(r, "at", 0), 0);
  EXPECT_EQ(json_get_string(r, "task_id"), "task");
  EXPECT_EQ(json_get_string(r, "block_id"), block);
  const json* b = store_get(s, "blocks", block);
  EXPECT_EQ(json_get_string(*b, "status"), "done");
  EXPECT_EQ(json_get_int(*b, "minutes_done", 0), 45);
  EXPECT_TRUE(s.dirty.contains("blocks/" + block));

  // Without ids the keys are left out; a deleted block gets nothing.
  store_remove(s, "blocks", block);
  records_log_minutes(s, "", 10, 101, "", "");
  // The time is still logged when its block was deleted, which makes three sessions for days 100,
  // 101 and 102. The block must stay a tombstone and not come back through the update.
  records_log_minutes(s, "", 10, 102, "", block);
  sessions = store_list(s, "sessions", [](const json& x) { return json_get_int(x, "day", 0) == 101; });
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_FALSE(sessions[0]->contains("task_id"));
  EXPECT_FALSE(sessions[0]->contains("block_id"));
  EXPECT_EQ(store_count(s, "sessions"), 3);
  EXPECT_TRUE(store_was_deleted(s, "blocks", block));
}

TEST(RecordsSessions, FocusSessions) {
  Store s;
  FocusSessionLog bare;
  bare.minutes = 25;
  bare.planned = 25;
  bare.mode = "pomodoro";
  bare.completed = true;
  const std::string id = records_save_focus_session(s, bare, 300);
  const json* r = store_get(s, "sessions", id);
  ASSERT_NE(r, nullptr);
  // Optional fields left at their defaults are not written at all, so readers must cope with
  // missing keys.
  for (const char* key : {"task_id", "block_id", "started_at", "tags", "blocked", "permits"}) {
    EXPECT_FALSE(r->contains(key)) << key;
  }
  EXPECT_EQ(json_get_string(*r, "mode"), "pomodoro");
  EXPECT_TRUE(json_get_bool(*r, "completed", false));
  EXPECT_EQ(json_get_int(*r, "planned", 0), 25);
  EXPECT_EQ(json_get_int(*r, "day", 0), 300);

  const std::string block = put_block(s, {{"status", "planned"}});
  FocusSessionLog full = bare;
  full.task_id = "t";
  full.block_id = block;
  // Too large for a 32-bit int, so it has to be stored and read as 64 bits.
  full.started_at = 1700000000000;
  full.tags = {"deep", "math"};
  full.blocked = 3;
  full.permits = 1;
  const json* f = store_get(s, "sessions", records_save_focus_session(s, full, 301));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ((*f)["tags"], json::array({"deep", "math"}));
  EXPECT_EQ(json_get_int64(*f, "started_at", 0), 1700000000000);
  EXPECT_EQ(json_get_int(*f, "blocked", 0), 3);
  EXPECT_EQ(json_get_int(*f, "permits", 0), 1);
  // The block started without minutes_done, which counts as 0, so it now holds just the 25 of this
  // session.
  EXPECT_EQ(json_get_int(*store_get(s, "blocks", block), "minutes_done", 0), 25);

  FocusSessionLog none = bare;
  none.minutes = 0;
  // Nothing is saved for zero minutes, and the empty id tells the caller so.
  EXPECT_EQ(records_save_focus_session(s, none, 302), "");
  EXPECT_EQ(store_count(s, "sessions"), 2);
}

TEST(RecordsSessions, SessionNotes) {
  Store s;
  json r = {{"id", "s1"}, {"minutes", 30}, {"day", 1}, {"tags", {"b", "c"}}, {"score", 3}, {"note", "old"}};
  store_put(s, "sessions", r);
  s.dirty.clear();

  // A score of 0, a blank note and an empty tag list each mean "leave as it is".
  records_set_session_notes(s, "s1", 0, "   ", {});
  // This pointer is read again after later calls, which works because the notes are changed inside
  // the stored record.
  const json* x = store_get(s, "sessions", "s1");
  EXPECT_EQ(json_get_int(*x, "score", 0), 3);
  EXPECT_EQ(json_get_string(*x, "note"), "old");
  EXPECT_TRUE(s.dirty.contains("sessions/s1"));  // touched all the same

  // Scores run from 1 to 5, so 6 is ignored and 3 stays. New tags are added after the old ones
  // without repeats: b, c and then a.
  records_set_session_notes(s, "s1", 6, " Good focus \n", {"a", "b", "a"});
  EXPECT_EQ(json_get_int(*x, "score", 0), 3);
  EXPECT_EQ(json_get_string(*x, "note"), "Good focus");
  EXPECT_EQ((*x)["tags"], json::array({"b", "c", "a"}));

  records_set_session_notes(s, "s1", 5, std::string(3000, 'n'), {});
  EXPECT_EQ(json_get_int(*x, "score", 0), 5);
  EXPECT_EQ(json_get_string(*x, "note"), std::string(2000, 'n'));

  // The cut never splits a character: 1999 bytes, then a 2-byte letter.
  const std::string arabic = std::string(1999, 'x') + "\xD8\xB3" + "tail";
  records_set_session_notes(s, "s1", 1, arabic, {});
  // The limit is 2000 bytes, which falls between the two bytes of the letter, so the whole letter
  // goes and 1999 bytes remain.
  EXPECT_EQ(json_get_string(*x, "note"), std::string(1999, 'x'));

  json t = {{"id", "s2"}, {"minutes", 5}, {"tags", "not an array"}};
  store_put(s, "sessions", t);
  // Tags that are not an array cannot be added to, so a new array takes their place.
  records_set_session_notes(s, "s2", 0, "", {"x"});
  EXPECT_EQ((*store_get(s, "sessions", "s2"))["tags"], json::array({"x"}));

  records_set_session_notes(s, "missing", 4, "note", {"x"});
  // Looks in the raw collection, since store_get would not tell a missing record from a tombstone.
  EXPECT_EQ(s.collections["sessions"].count("missing"), 0u);
}
