/*
 * Checks the totals worked out over tasks: how many there are and are done, estimated and open
 * minutes, minutes logged in sessions, the earliest due day and how many are overdue. The tests
 * write tasks and sessions into a store, ask for totals by task, project, course or list of ids,
 * then change records and ask again, so an answer kept from before the change would show up.
 */
#include "plan/rollup.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/json_util.h"

namespace {

// The day passed as today. Only its distance from the due days matters.
constexpr int kDay = 100;

class RollupTest : public ::testing::Test {
 protected:
  Store s_;

  // The fields come by value, so the id is added to a copy. Putting the same id again replaces the
  // record, which the due day cases rely on.
  void put(const std::string& coll, const std::string& id, json fields) {
    fields["id"] = id;
    store_put(s_, coll, fields);
  }
  void session(const std::string& id, json fields) { put("sessions", id, std::move(fields)); }
};

void expect_rollup(const TaskRollup& r, const TaskRollup& want) {
  EXPECT_EQ(r.task_count, want.task_count);
  EXPECT_EQ(r.done_count, want.done_count);
  EXPECT_EQ(r.estimate_minutes, want.estimate_minutes);
  EXPECT_EQ(r.open_minutes, want.open_minutes);
  EXPECT_EQ(r.logged_minutes, want.logged_minutes);
  EXPECT_EQ(r.earliest_due_day, want.earliest_due_day);
  EXPECT_EQ(r.overdue, want.overdue);
}

TEST_F(RollupTest, ParentEstimateGivesWayToItsSubtasks) {
  put("tasks", "top", {{"minutes", 60}, {"due_day", kDay + 3}});
  put("tasks", "a", {{"minutes", 30}, {"parent_id", "top"}});
  put("tasks", "b", {{"minutes", 45}, {"parent_id", "top"}, {"due_day", kDay - 1}});
  session("s1", {{"task_id", "top"}, {"minutes", 20}});
  session("s2", {{"task_id", "b"}, {"minutes", 15}});

  // The parent's own 60 is left out because it has subtasks: 30 + 45 = 75. Logged time does
  // include the parent's: 20 + 15 = 35.
  expect_rollup(task_rollup(s_, "top", kDay), {3, 0, 75, 75, 35, kDay - 1, 1});

  // The record is edited through its pointer, not stored again, so store_touch has to follow to
  // mark the change. With b done, its 45 minutes leave the open total and its due day no longer
  // counts, but the estimate stays 75.
  store_get(s_, "tasks", "b")->operator[]("done") = true;
  store_touch(s_, "tasks", "b");
  expect_rollup(task_rollup(s_, "top", kDay), {3, 1, 75, 30, 35, kDay + 3, 0});

  // Its only subtasks gone, the parent counts its own estimate again.
  store_remove(s_, "tasks", "a");
  store_remove(s_, "tasks", "b");
  // The session of the removed b no longer counts, which leaves the parent's own 20 logged
  // minutes.
  expect_rollup(task_rollup(s_, "top", kDay), {1, 0, 60, 60, 20, kDay + 3, 0});

  expect_rollup(task_rollup(s_, "nope", kDay), {});
}

TEST_F(RollupTest, DueDayAgainstTheGivenDay) {
  struct Case {
    json task;
    int earliest, overdue;
  };
  // A task due today is not overdue yet. Done tasks give neither a due day nor an overdue count,
  // and a negative due day is treated like a missing one.
  const Case cases[] = {
      {{{"due_day", kDay}}, kDay, 0},
      {{{"due_day", kDay - 1}}, kDay - 1, 1},
      {{{"due_day", kDay - 1}, {"done", true}}, -1, 0},
      {{{"due_day", -4}}, -1, 0},
      {json::object(), -1, 0},
  };
  for (const Case& c : cases) {
    put("tasks", "t", c.task);
    const TaskRollup r = task_rollup(s_, "t", kDay);
    EXPECT_EQ(r.earliest_due_day, c.earliest) << c.task.dump();
    EXPECT_EQ(r.overdue, c.overdue) << c.task.dump();
  }
}

TEST_F(RollupTest, LoggedMinutesIgnoreOddSessionsAndFollowChanges) {
  session("zero", {{"task_id", "t"}, {"minutes", 0}});
  session("long", {{"task_id", "t"}, {"minutes", 1441}});
  session("none", {{"minutes", 30}});
  session("day", {{"task_id", "t"}, {"minutes", 1440}});
  session("text", {{"task_id", "t"}, {"minutes", "25"}});
  // Only "day" counts: 1441 is longer than a day, "none" names no task and "25" is text, not a
  // number.
  EXPECT_EQ(task_minutes_logged(s_, "t"), 1440);
  EXPECT_EQ(task_minutes_logged(s_, "other"), 0);

  session("more", {{"task_id", "t"}, {"minutes", 5}});
  // The limit of 1440 is for a single session and not for the sum, so 1440 + 5 gives 1445.
  EXPECT_EQ(task_minutes_logged(s_, "t"), 1445);
  store_remove(s_, "sessions", "day");
  EXPECT_EQ(task_minutes_logged(s_, "t"), 5);

  // Another Store is never answered from this one's cache.
  Store other;
  EXPECT_EQ(task_minutes_logged(other, "t"), 0);
  EXPECT_EQ(task_minutes_logged(s_, "t"), 5);

  // Each thread keeps its own cache.
  int seen = -1;
  // Joining before the check makes the write to seen visible here without a lock.
  std::thread([&] { seen = task_minutes_logged(s_, "t"); }).join();
  EXPECT_EQ(seen, 5);
}

TEST_F(RollupTest, ProjectAndCourseCountEveryLevel) {
  put("projects", "p", {{"subject_id", "c"}});
  put("tasks", "top", {{"subject_id", "c"}, {"project_id", "p"}, {"minutes", 50}});
  put("tasks", "sub", {{"subject_id", "c"}, {"project_id", "p"}, {"parent_id", "top"}, {"minutes", 20}});
  put("tasks", "loose", {{"subject_id", "c"}, {"minutes", -10}});
  put("tasks", "elsewhere", {{"subject_id", "d"}, {"minutes", 99}});

  // Only the subtask's 20 counts, as the parent gives way here too. The course adds "loose" as a
  // third task, but its estimate of -10 counts as 0.
  expect_rollup(task_rollup_project(s_, "p", kDay), {2, 0, 20, 20, 0, -1, 0});
  expect_rollup(task_rollup_course(s_, "c", kDay), {3, 0, 20, 20, 0, -1, 0});

  // A listed id counts again; one that names no live task adds nothing.
  TaskRollup r;
  task_rollup_ids(s_, r, {"elsewhere", "elsewhere", "gone"}, kDay);
  expect_rollup(r, {2, 0, 198, 198, 0, -1, 0});
}

TEST_F(RollupTest, HugeEstimatesDoNotWrap) {
  put("tasks", "a", {{"minutes", 2000000000}});
  put("tasks", "b", {{"minutes", 2000000000}});
  put("tasks", "c", {{"minutes", 2000000000}});
  TaskRollup r;
  task_rollup_ids(s_, r, {"a", "b", "c"}, kDay);
  // The sum would be 6000000000, past what 32 bits can hold, so it stops at the largest value
  // instead of turning negative.
  EXPECT_EQ(r.estimate_minutes, INT32_MAX);
}

}  // namespace
