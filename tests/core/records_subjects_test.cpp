/*
 * Covers subjects with their estimated exam days, and tasks from being due to being ticked off.
 * Estimates are turned into a day number or -1, with unusable parts of the input either pulled
 * into range or rejected. Task tests mix records made by records_add_task with raw ones that lack
 * fields or hold the wrong type. They then compare the count and the list of due tasks, which have
 * to agree on what is open and due.
 */
#include <gtest/gtest.h>

#include "core/records.h"
#include "core/timeid.h"

namespace {

// Wraps an estimate of any JSON type, since the code under test must also cope with arrays and
// plain strings.
json subject_with(json estimate) { return {{"name", "Bio"}, {"exam_estimate", std::move(estimate)}}; }

// Stores the fields as they are, which allows tasks that records_add_task would not produce, such
// as one with no due day.
std::string add_task(Store& s, json fields) { return json_get_string(store_put(s, "tasks", fields), "id"); }

}  // namespace

TEST(RecordsSubjects, ExamEstimateDay) {
  struct Case {
    json estimate;
    int expected;
  };
  // Parts 0, 1 and 2 stand for day 5, 15 and 25 of the month, and others go to the nearest: 7
  // gives 25 and -3 gives 5. Months are limited to 1 to 12, so 13 gives December; one that is not
  // a number gives January. The year has no fallback: when it is 0, missing or text, the result is
  // -1.
  const Case cases[] = {
      {{{"year", 2025}, {"month", 6}, {"part", 1}}, day_from_civil(2025, 6, 15)},
      {{{"year", 2025}, {"month", 6}, {"part", 0}}, day_from_civil(2025, 6, 5)},
      {{{"year", 2025}, {"month", 6}, {"part", 7}}, day_from_civil(2025, 6, 25)},
      {{{"year", 2025}, {"month", 6}, {"part", -3}}, day_from_civil(2025, 6, 5)},
      {{{"year", 2025}, {"month", 0}, {"part", 2}}, day_from_civil(2025, 1, 25)},
      {{{"year", 2025}, {"month", 13}}, day_from_civil(2025, 12, 5)},
      {{{"year", 2025}, {"month", "June"}}, day_from_civil(2025, 1, 5)},
      {{{"year", 0}, {"month", 6}}, -1},
      {{{"month", 6}}, -1},
      {{{"year", "2025"}, {"month", 6}}, -1},
      {json::array({2025, 6, 1}), -1},
      {"2025-06", -1},
  };
  for (const Case& c : cases) {
    const json subject = subject_with(c.estimate);
    EXPECT_EQ(records_exam_estimate_day(subject), c.expected) << c.estimate.dump();
    // Both functions must agree for each case, so that a subject said to have an estimate also
    // yields a day.
    EXPECT_EQ(records_has_exam_estimate(subject), c.expected != -1) << c.estimate.dump();
  }
  EXPECT_EQ(records_exam_estimate_day(json::object()), -1);
  EXPECT_EQ(records_exam_estimate_day(json::array()), -1);
  EXPECT_FALSE(records_has_exam_estimate(json("text")));
}

TEST(RecordsSubjects, SubjectNames) {
  Store s;
  json& added = records_add_subject(s, "  Organic chemistry ", -1);
  const std::string id = json_get_string(added, "id");
  EXPECT_EQ(json_get_int(added, "exam_day", 0), -1);
  // The name is kept exactly as given, spaces included.
  EXPECT_EQ(records_subject_name(s, id), "  Organic chemistry ");
  EXPECT_TRUE(s.dirty.contains("subjects/" + id));

  EXPECT_EQ(records_subject_name(s, ""), "");
  EXPECT_EQ(records_subject_name(s, "nope"), "");
  // A name of the wrong type reads as empty and must not throw.
  json odd = {{"id", "odd"}, {"name", 5}};
  store_put(s, "subjects", odd);
  EXPECT_EQ(records_subject_name(s, "odd"), "");
  store_remove(s, "subjects", id);
  EXPECT_EQ(records_subject_name(s, id), "");
}

TEST(RecordsSubjects, DueTasks) {
  Store s;
  const int today = 20000;
  // -1 means no due day. It is smaller than any real day number here, so a plain "due_day <=
  // today" would wrongly take it in.
  records_add_task(s, "no due day", "", -1, 30);
  add_task(s, {{"title", "missing due day"}});
  const std::string overdue = json_get_string(records_add_task(s, "overdue", "sub", today - 1, 30), "id");
  const std::string due = json_get_string(records_add_task(s, "today", "", today, 30), "id");
  records_add_task(s, "tomorrow", "", today + 1, 30);
  add_task(s, {{"title", "done"}, {"due_day", today - 3}, {"done", true}});
  add_task(s, {{"title", "done as text"}, {"due_day", today - 5}, {"done", "true"}});  // only JSON true counts
  const std::string gone = add_task(s, {{"title", "deleted"}, {"due_day", today}});
  store_remove(s, "tasks", gone);

  EXPECT_EQ(records_count_due_tasks(s, today), 3);
  // Sorted by due day, earliest first: 19995, 19999, 20000.
  std::vector<json*> list = records_due_tasks(s, today);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(json_get_string(*list[0], "title"), "done as text");
  EXPECT_EQ(json_get_string(*list[1], "id"), overdue);
  EXPECT_EQ(json_get_string(*list[2], "id"), due);
  EXPECT_EQ(json_get_string(*list[1], "subject_id"), "sub");
  EXPECT_FALSE(json_get_bool(*list[1], "done", true));
  EXPECT_EQ(json_get_int(*list[1], "minutes", 0), 30);
}

TEST(RecordsSubjects, TickingTasks) {
  Store s;
  const std::string id = json_get_string(records_add_task(s, "Read", "", 20005, 45), "id");
  s.dirty.clear();
  const int64_t before = json_get_int64(*store_get(s, "tasks", id), "updated_at", 0);

  records_set_task_done(s, id, true, 20000);
  const json* t = store_get(s, "tasks", id);
  EXPECT_TRUE(json_get_bool(*t, "done", false));
  EXPECT_EQ(json_get_int(*t, "done_day", 0), 20000);
  // The comparison is strict, so the stamp has to move forward even if both writes fall in the
  // same clock tick.
  EXPECT_GT(json_get_int64(*t, "updated_at", 0), before);
  EXPECT_TRUE(s.dirty.contains("tasks/" + id));
  // Day 20010 is past the due day 20005, so the done flag alone keeps the task out of the count.
  EXPECT_EQ(records_count_due_tasks(s, 20010), 0);

  // Unticking puts done_day back to -1 as well, so no old finishing day stays behind on an open
  // task.
  records_set_task_done(s, id, false, 20001);
  EXPECT_FALSE(json_get_bool(*t, "done", true));
  EXPECT_EQ(json_get_int(*t, "done_day", 0), -1);
  EXPECT_EQ(records_count_due_tasks(s, 20010), 1);

  // A tombstone is left alone.
  store_remove(s, "tasks", id);
  // Compares the whole stored text, so a change to any field of the tombstone would show, its time
  // stamp included.
  const std::string tomb = json_dump(s.collections["tasks"][id], -1);
  records_set_task_done(s, id, true, 20002);
  EXPECT_EQ(json_dump(s.collections["tasks"][id], -1), tomb);
  records_set_task_done(s, "nope", true, 20002);
  EXPECT_EQ(s.collections["tasks"].count("nope"), 0u);
}
