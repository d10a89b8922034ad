/*
 * Checks what one graded answer does to a question's schedule and counters. Each test calls
 * quiz_update_qstate on its own Store, then reads the "qstate" record back as JSON through
 * state(). The day is passed in as a plain integer, so due days are exact sums. The cases run from
 * a first answer, through several answers on one record, to a record that has counters but no
 * stability.
 */
#include "quiz/qstate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kToday = 20000;

// A missing record fails the test and yields an empty object, so later reads fall to their
// defaults instead of dereferencing null. The object is static because a reference to it is
// returned.
const json& state(Store& s, const std::string& id = "q1") {
  const json* st = store_get(s, "qstate", id);
  EXPECT_NE(st, nullptr) << id;
  static const json kNone = json::object();
  return st ? *st : kNone;
}

}  // namespace

TEST(QuizQstate, FirstAnswerByGrade) {
  struct Case {
    const char* what;
    double fraction;
    int conf;
    double stab, diff;
    int interval, right, lapses;
    bool last_ok;
  };
  // Confidence 3 lifts the result only for a right answer: "just short" at 0.9989 gets the same
  // numbers as "half". Below half counts as a lapse.
  for (Case c : {Case{"right", 1.0, 2, 3.173, 5.2824, 3, 1, 0, true},
                 {"right, unsure", 1.0, 0, 3.173, 5.2824, 3, 1, 0, true},
                 {"right, sure", 1.0, 3, 15.6911, 3.2245, 16, 1, 0, true},
                 {"just right", 0.9995, 1, 3.173, 5.2824, 3, 1, 0, true},
                 {"just short", 0.9989, 3, 1.1839, 6.4883, 1, 0, 0, false},
                 {"half", 0.5, 3, 1.1839, 6.4883, 1, 0, 0, false},
                 {"wrong", 0.49, 3, 0.4026, 7.1949, 1, 0, 1, false}}) {
    Store s;
    quiz_update_qstate(s, "q1", c.fraction, c.conf, kToday);
    const json& st = state(s);
    EXPECT_EQ(json_get_string(st, "id"), "q1") << c.what;
    EXPECT_DOUBLE_EQ(json_get_double(st, "stab", -1), c.stab) << c.what;
    EXPECT_DOUBLE_EQ(json_get_double(st, "diff", -1), c.diff) << c.what;
    // The interval is the stability rounded to whole days, at least one: 15.6911 gives 16 and
    // 0.4026 gives 1.
    EXPECT_EQ(json_get_int(st, "interval", -1), c.interval) << c.what;
    EXPECT_EQ(json_get_int(st, "due", -1), kToday + c.interval) << c.what;
    EXPECT_EQ(json_get_int(st, "last_review", -1), kToday) << c.what;
    EXPECT_EQ(json_get_int(st, "state", -1), 2) << c.what;
    EXPECT_EQ(json_get_int(st, "reps", -1), 1) << c.what;
    EXPECT_EQ(json_get_int(st, "seen", -1), 1) << c.what;
    EXPECT_EQ(json_get_int(st, "right", -1), c.right) << c.what;
    EXPECT_EQ(json_get_int(st, "lapses", -1), c.lapses) << c.what;
    // The default is the opposite of the expected value, so a missing key fails too.
    EXPECT_EQ(json_get_bool(st, "last_ok", !c.last_ok), c.last_ok) << c.what;
  }
}

TEST(QuizQstate, LaterAnswersUseTheElapsedDays) {
  Store s;
  quiz_update_qstate(s, "q1", 1, 0, kToday);
  const int64_t created = json_get_int64(state(s), "created_at", 0);
  quiz_update_qstate(s, "q1", 1, 0, kToday + 3);
  const json& st = state(s);
  EXPECT_NEAR(json_get_double(st, "stab", 0), 10.739, 0.0001);
  EXPECT_DOUBLE_EQ(json_get_double(st, "diff", 0), 5.2729);
  EXPECT_EQ(json_get_int(st, "interval", 0), 11);
  // Counted from the second answer: 3 + 11 days.
  EXPECT_EQ(json_get_int(st, "due", 0), kToday + 14);
  EXPECT_EQ(json_get_int(st, "reps", 0), 2);
  EXPECT_EQ(json_get_int(st, "right", 0), 2);
  EXPECT_EQ(json_get_int64(st, "created_at", 0), created);
  EXPECT_EQ(store_count(s, "qstate"), 1);

  // The same day (and a clock gone back): the same-day stability rule.
  for (int day : {kToday, kToday - 2}) {
    // A day before the last review gives the same numbers as no elapsed days.
    Store t;
    quiz_update_qstate(t, "q1", 1, 0, kToday);
    quiz_update_qstate(t, "q1", 1, 0, day);
    EXPECT_DOUBLE_EQ(json_get_double(state(t), "stab", 0), 4.4669) << day;
    EXPECT_EQ(json_get_int(state(t), "interval", 0), 4) << day;
  }

  // Wrong after right: a lapse, due tomorrow, the last answer no longer right.
  quiz_update_qstate(s, "q1", 0, 3, kToday + 20);
  EXPECT_EQ(json_get_int(state(s), "interval", 0), 1);
  EXPECT_EQ(json_get_int(state(s), "lapses", 0), 1);
  EXPECT_EQ(json_get_int(state(s), "seen", 0), 3);
  EXPECT_EQ(json_get_int(state(s), "right", 0), 2);
  EXPECT_FALSE(json_get_bool(state(s), "last_ok", true));
}

TEST(QuizQstate, RecordWithoutStabilityCountsAsFirstAnswer) {
  Store s;
  json old = {{"id", "q1"}, {"diff", 9}, {"reps", 4}, {"seen", 4}, {"right", 2}, {"lapses", 1},
              {"last_review", kToday - 10}, {"note", "kept"}};
  store_put(s, "qstate", old);
  quiz_update_qstate(s, "q1", 1, 0, kToday);
  const json& st = state(s);
  // The stored diff of 9 and the ten days since last_review play no part here, while the counters
  // below carry on from their old values.
  EXPECT_DOUBLE_EQ(json_get_double(st, "stab", 0), 3.173);
  EXPECT_DOUBLE_EQ(json_get_double(st, "diff", 0), 5.2824);
  EXPECT_EQ(json_get_int(st, "reps", 0), 5);
  EXPECT_EQ(json_get_int(st, "seen", 0), 5);
  EXPECT_EQ(json_get_int(st, "right", 0), 3);
  EXPECT_EQ(json_get_int(st, "lapses", 0), 1);
  EXPECT_EQ(json_get_string(st, "note"), "kept");
}
