/*
 * The tests drive the topic scheduler through an in-memory Store: records go in through topic_add
 * or the put helper, a scheduling or listing call runs, and the stored JSON is read back. Grading
 * is checked from three sides that must agree: the returned result, the updated topic and the
 * entry appended to "topiclog". The preview is then held against real grading. Days are plain
 * integers with -1 for "not scheduled", so "today" is passed in and no result depends on the clock
 * except the log's "at" stamp. The list tests share one fixture of topics and check filtering and
 * order together.
 */
#include "cards/sched/topics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/timeid.h"

namespace {

using Ids = std::vector<std::string>;

// An arbitrary "today". It is large enough that the earlier days used here, down to kDay - 401,
// stay above 0 and can't be mistaken for the -1 that means no day.
constexpr int32_t kDay = 20000;

// Keeps the order of the list, so a comparison with an Ids literal checks the sorting as well as
// the selection.
Ids ids_of(const std::vector<json*>& list) {
  Ids out;
  for (const json* t : list) out.push_back(json_get_string(*t, "id"));
  return out;
}

// Takes the fields by value, so writing "id" into them leaves the caller's JSON alone.
// GradingCases and the preview test rely on that when they store a case's const topic and still
// use the case afterwards.
json& put(Store& s, const std::string& id, json fields) {
  fields["id"] = id;
  return store_put(s, "topics", fields);
}

// Matches on "topic_id", since a log entry is a record of its own. The pointers lead to the
// store's records, and sorting the returned vector moves only the pointers.
std::vector<json*> log_of(Store& s, const std::string& topic_id) {
  return store_list(s, "topiclog", [&](const json& e) { return json_get_string(e, "topic_id") == topic_id; });
}

}  // namespace

// Either field at 0 or above is enough, and day 0 counts as a real day. A number held as text
// doesn't count, nor does a value that isn't an object, so damaged records read as never graded.
TEST(Topics, HasBeenReviewed) {
  struct Case {
    json topic;
    bool reviewed;
  };
  const Case cases[] = {
      {json::object(), false},
      {{{"last_review", -1}, {"due", -1}}, false},
      {{{"last_review", 0}}, true},
      {{{"due", 0}}, true},
      {{{"last_review", -1}, {"due", 20000}}, true},
      {{{"last_review", "20000"}, {"due", "x"}}, false},
      {json::array(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(topic_has_been_reviewed(c.topic), c.reviewed) << c.topic.dump();
}

// Grades outside 0 to 5 take the text of the nearest end: -1 gives the text for 0 and 9 the text
// for 5.
TEST(Topics, GradeTextsClampTheGrade) {
  EXPECT_STREQ(topic_grade_label(-1), "Blank - nothing came back");
  EXPECT_STREQ(topic_grade_short_label(-1), "Blank");
  EXPECT_STREQ(topic_grade_label(2), "Wrong - but it felt familiar when I checked");
  EXPECT_STREQ(topic_grade_short_label(2), "Wrong (familiar)");
  EXPECT_STREQ(topic_grade_label(9), "Perfect - came back straight away");
  EXPECT_STREQ(topic_grade_short_label(9), "Perfect");
}

TEST(Topics, AddStoresAnUnscheduledTopic) {
  Store s;
  const json& t = topic_add(s, "s1", "Cell membranes", "");
  // The id is copied out, so the lookup below goes through the store by key and doesn't lean on
  // the returned reference.
  const std::string id = json_get_string(t, "id");
  ASSERT_EQ(id.size(), 32u);
  const json* stored = store_get(s, "topics", id);
  ASSERT_NE(stored, nullptr);
  for (const auto& [key, value] :
       std::vector<std::pair<const char*, json>>{{"subject_id", "s1"}, {"title", "Cell membranes"},
                                                  {"task_id", ""},      {"ease", 2.5},
                                                  {"interval", 0},      {"reps", 0},
                                                  {"lapses", 0},        {"due", -1},
                                                  {"last_review", -1}}) {
    // An absent key reads as null here, which equals none of the expected values, so a missing
    // field fails under its own name.
    EXPECT_EQ(stored->value(key, json()), value) << key;
  }
  EXPECT_FALSE(stored->contains("last_q"));
  // Being in the dirty set is what marks the new record as changed.
  EXPECT_TRUE(s.dirty.count(store_record_key("topics", id)));
}

// 4 -> 1 day, 5 -> 6 days, 3 -> round(6 x 2.6) = 16, then 2 fails with a lapse.
TEST(Topics, GradingSequenceAndLog) {
  Store s;
  const std::string id = json_get_string(topic_add(s, "s1", "Kidney", "task1"), "id");
  struct Step {
    int grade;
    int32_t day;
    int32_t interval;
    int32_t reps;
    double ease;
    int lapses;
  };
  // The interval comes from the ease before the grade, and the ease moves afterwards: grade 3 on
  // day kDay + 7 gives 6 x 2.6 = 15.6, so 16, and only then does the ease drop by 0.14 to 2.46. A
  // step's day is the previous day plus the previous interval, so a topic is graded exactly when
  // due.
  const Step steps[] = {
      {4, kDay, 1, 1, 2.5, 0},
      {5, kDay + 1, 6, 2, 2.6, 0},
      {3, kDay + 7, 16, 3, 2.46, 0},
      {2, kDay + 23, 1, 0, 2.14, 1},
  };
  // Taken around the whole loop, so the "at" stamps can be checked against a range without knowing
  // the exact time.
  const int64_t before = time_now_ms();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.grade);
    const TopicGradeResult r = topic_grade(s, id, step.grade, step.day);
    EXPECT_EQ(r.interval, step.interval);
    EXPECT_EQ(r.reps, step.reps);
    // The returned ease may carry binary rounding error, hence the tolerance. The stored one is
    // compared exactly further down.
    EXPECT_NEAR(r.ease, step.ease, 1e-9);
    const json& t = *store_get(s, "topics", id);
    EXPECT_EQ(t["ease"].get<double>(), step.ease);  // three decimals, no binary tail
    // The fallback of -9 is a value no step expects, so a missing key can't pass as a correct
    // number.
    EXPECT_EQ(json_get_int(t, "interval", -9), step.interval);
    EXPECT_EQ(json_get_int(t, "reps", -9), step.reps);
    EXPECT_EQ(json_get_int(t, "lapses", -9), step.lapses);
    EXPECT_EQ(json_get_int(t, "due", -9), step.day + step.interval);
    EXPECT_EQ(json_get_int(t, "last_review", -9), step.day);
    EXPECT_EQ(json_get_int(t, "last_q", -9), step.grade);
  }
  const int64_t after = time_now_ms();

  std::vector<json*> log = log_of(s, id);
  ASSERT_EQ(log.size(), 4u);
  // Puts the entries in the order of the steps without relying on the order store_list gives. The
  // day works as the key because it rises with every step.
  std::sort(log.begin(), log.end(),
            [](const json* a, const json* b) { return json_get_int(*a, "day", 0) < json_get_int(*b, "day", 0); });
  for (size_t i = 0; i < log.size(); ++i) {
    const json& e = *log[i];
    EXPECT_EQ(json_get_string(e, "subject_id"), "s1");
    EXPECT_EQ(json_get_int(e, "day", -9), steps[i].day);
    EXPECT_EQ(json_get_int(e, "q", -9), steps[i].grade);
    EXPECT_EQ(json_get_int(e, "interval", -9), steps[i].interval);
    EXPECT_EQ(e["ease"].get<double>(), steps[i].ease);
    EXPECT_EQ(json_get_int(e, "reps", -9), steps[i].reps);
    const int64_t at = json_get_int64(e, "at", 0);
    EXPECT_TRUE(at >= before && at <= after) << at;
  }
}

// One grading of a stored topic: the new interval, reps, stored ease, lapses
// and "last_q".
TEST(Topics, GradingCases) {
  struct Case {
    const char* name;
    json topic;
    int grade;
    int32_t interval;
    int32_t reps;
    double ease;
    int lapses;
    int last_q;
  };
  const json fresh = {{"ease", 2.5}, {"interval", 0}, {"reps", 0}, {"lapses", 0}, {"due", -1}, {"last_review", -1}};
  // A topic with a grading behind it. It starts with 2 lapses, so a failed grade shows as 3 and a
  // passed one leaves 2.
  auto revised = [](double ease, int interval, int reps) {
    return json{{"ease", ease}, {"interval", interval}, {"reps", reps}, {"lapses", 2}, {"due", kDay},
                {"last_review", kDay - interval}};
  };
  // Passing grades are 3 and up. With reps at 0 the interval is 1, with 1 it is 6, and from 2 on
  // it is interval x old ease, rounded half up and held at 36500. "2.5 rounds up" also proves the
  // old ease is used, as 1 x 2.36 would give 2. In "decimal half rounds up", 25 x 2.3 is 57.5 on
  // paper, but the double nearest to 2.3 lies slightly below it, so a plain product could round to
  // 57.
  const Case cases[] = {
      {"new, blank: no lapse", fresh, 0, 1, 0, 1.7, 0, 0},
      {"new, perfect", fresh, 5, 1, 1, 2.6, 0, 5},
      {"no keys at all", json::object(), 4, 1, 1, 2.5, 0, 4},
      {"scheduled but never graded fails: a lapse", {{"due", kDay}}, 1, 1, 0, 1.96, 1, 1},
      {"ease held at 1.3", revised(1.35, 10, 3), 0, 1, 0, 1.3, 3, 0},
      {"2.5 rounds up", revised(2.5, 1, 2), 3, 3, 3, 2.36, 2, 3},
      {"decimal half rounds up", revised(2.3, 25, 2), 4, 58, 3, 2.3, 2, 4},
      {"interval held at 36500", revised(2.5, 20000, 9), 4, 36500, 10, 2.5, 2, 4},
      {"ease 7 read as 2.5", revised(7, 10, 2), 4, 25, 3, 2.5, 2, 4},
      {"ease 0.4 read as 2.5", revised(0.4, 10, 2), 4, 25, 3, 2.5, 2, 4},
      {"ease as text read as 2.5", {{"ease", "2.0"}, {"reps", 2}, {"interval", 10}}, 4, 25, 3, 2.5, 0, 4},
      {"interval 0 counts as 1", revised(2.5, 0, 3), 4, 3, 4, 2.5, 2, 4},
      {"reps 1 gives 6", revised(2.5, 1, 1), 3, 6, 2, 2.36, 2, 3},
      {"negative reps count as 0", revised(2.5, 40, -3), 4, 1, 1, 2.5, 2, 4},
      {"grade 9 is a 5", revised(2.5, 10, 2), 9, 25, 3, 2.6, 2, 5},
      {"grade -1 fails as a 0", revised(2.5, 10, 2), -1, 1, 0, 1.7, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh store for each case keeps the log at exactly one entry and the dirty set free of
    // other cases.
    Store s;
    put(s, "t1", c.topic);
    const TopicGradeResult r = topic_grade(s, "t1", c.grade, kDay);
    EXPECT_EQ(r.interval, c.interval);
    EXPECT_EQ(r.reps, c.reps);
    const json& t = *store_get(s, "topics", "t1");
    EXPECT_EQ(t["ease"].get<double>(), c.ease);
    EXPECT_EQ(json_get_int(t, "interval", -9), c.interval);
    EXPECT_EQ(json_get_int(t, "reps", -9), c.reps);
    EXPECT_EQ(json_get_int(t, "lapses", 0), c.lapses);  // absent reads as 0
    EXPECT_EQ(json_get_int(t, "due", -9), kDay + c.interval);
    EXPECT_EQ(json_get_int(t, "last_q", -9), c.last_q);
    const std::vector<json*> log = log_of(s, "t1");
    ASSERT_EQ(log.size(), 1u);
    // The log holds the clamped grade, not the one passed in: grade 9 is logged as 5 and -1 as 0.
    EXPECT_EQ(json_get_int(*log[0], "q", -9), c.last_q);
    // Topic and log must carry the same rounded ease, not one rounded and one raw value.
    EXPECT_EQ((*log[0])["ease"], t["ease"]);
    EXPECT_TRUE(s.dirty.count(store_record_key("topics", "t1")));
  }
}

TEST(Topics, GradingAMissingTopicWritesNothing) {
  Store s;
  put(s, "gone", {{"reps", 3}});
  store_remove(s, "topics", "gone");
  // Read after the removal, which is a change itself, so that only the grading calls are measured.
  const int64_t generation = s.generation;
  // A deleted id, an unknown one and an empty one are treated alike: the result holds the defaults
  // of a new topic and no log entry is left behind.
  for (const char* id : {"gone", "never", ""}) {
    const TopicGradeResult r = topic_grade(s, id, 4, kDay);
    EXPECT_EQ(r.ease, 2.5);
    EXPECT_EQ(r.interval, 0);
    EXPECT_EQ(r.reps, 0);
  }
  EXPECT_EQ(s.generation, generation);
  EXPECT_EQ(store_count(s, "topiclog"), 0);
}

TEST(Topics, PreviewMatchesGradingAndChangesNothing) {
  using Six = std::array<int32_t, 6>;
  struct Case {
    json topic;
    Six intervals;
  };
  // The six numbers are the intervals for grades 0 to 5. Failing grades give 1 whatever the
  // history. An ease of 9.0 is out of range and counts as 2.5, so 10 becomes 25, and 30000 x 1.3 =
  // 39000 is held at 36500.
  const Case cases[] = {
      {{{"reps", 1}, {"interval", 1}, {"ease", 2.5}}, {1, 1, 1, 6, 6, 6}},
      {json::object(), {1, 1, 1, 1, 1, 1}},
      {{{"reps", -2}, {"interval", 30}}, {1, 1, 1, 1, 1, 1}},
      {{{"reps", 4}, {"interval", 10}, {"ease", 2.5}}, {1, 1, 1, 25, 25, 25}},
      {{{"reps", 4}, {"interval", 10}, {"ease", 9.0}}, {1, 1, 1, 25, 25, 25}},
      {{{"reps", 4}, {"interval", 30000}, {"ease", 1.3}}, {1, 1, 1, 36500, 36500, 36500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic.dump());
    const json before = c.topic;
    EXPECT_EQ(topic_preview_intervals(c.topic), c.intervals);
    EXPECT_EQ(c.topic, before);
    // Each grade gets its own store, because grading changes the topic and the next grade would
    // start from the wrong state.
    for (int grade = 0; grade < 6; ++grade) {
      Store s;
      put(s, "t", c.topic);
      EXPECT_EQ(topic_grade(s, "t", grade, kDay).interval, c.intervals[grade]) << grade;
    }
  }
}

// Seven topics over two courses, one deleted; created in id order.
class TopicLists : public ::testing::Test {
 protected:
  Store s;

  // The creation times run against the id order on purpose: "i" is stored last but is the oldest,
  // so a list that merely kept the storing order would fail. "g" would be due today with the
  // lowest ease, so it would show up at once if deleted topics weren't skipped.
  void SetUp() override {
    add("a", "s1", kDay, 2.3, 500);
    add("b", "s1", -1, 2.5, 100);
    add("c", "s1", kDay + 1, 2.5, 200);
    add("d", "s1", kDay, 1.9, 300);
    add("e", "s1", kDay - 400, 2.8, 400);
    add("f", "s2", kDay - 1, 2.5, 600);
    add("g", "s1", kDay, 1.5, 700);
    store_remove(s, "topics", "g");
    add("h", "", -1, 2.5, 800);
    add("i", "s1", -1, 2.5, 50);
  }
  void add(const char* id, const char* subject, int32_t due, double ease, int64_t created) {
    put(s, id, {{"subject_id", subject}, {"due", due}, {"ease", ease}, {"created_at", created}, {"title", id}});
  }
};

// The order is by due day, then by lower ease: "d" (1.9) comes before "a" (2.3) on the same day.
// Unscheduled topics are left out, and an overdue one stays in however old it is. An empty course
// means every course here, and the course id is matched with regard to case.
TEST_F(TopicLists, DueByDayAndCourse) {
  EXPECT_EQ(ids_of(topic_list_due(s, kDay, "s1")), (Ids{"e", "d", "a"}));
  EXPECT_EQ(ids_of(topic_list_due(s, kDay, "")), (Ids{"e", "f", "d", "a"}));
  EXPECT_EQ(ids_of(topic_list_due(s, kDay, "S1")), Ids{});
  EXPECT_EQ(ids_of(topic_list_due(s, kDay + 1, "s1")), (Ids{"e", "d", "a", "c"}));
  EXPECT_EQ(topic_count_due(s, kDay), 4);
  EXPECT_EQ(topic_count_due(s, kDay - 401), 0);
}

// Scheduled topics come by due day and ease, then the unscheduled ones by creation time, so "i"
// (50) precedes "b" (100). Here an empty course selects the topics that have none, unlike in
// topic_list_due.
TEST_F(TopicLists, OfSubjectScheduledFirst) {
  EXPECT_EQ(ids_of(topic_list_of_subject(s, "s1")), (Ids{"e", "d", "a", "c", "i", "b"}));
  EXPECT_EQ(ids_of(topic_list_of_subject(s, "")), Ids{"h"});
  EXPECT_EQ(ids_of(topic_list_of_subject(s, "s3")), Ids{});
}

TEST_F(TopicLists, PickForFocus) {
  // "t1" isn't due for 30 days and sits in another course, so only its task can bring it in.
  put(s, "t1", {{"subject_id", "s2"}, {"task_id", "task"}, {"due", kDay + 30}});
  // Gives "d" a task under its existing id. It now qualifies both by task and by being due, and
  // must still be listed once.
  put(s, "d", {{"subject_id", "s1"}, {"task_id", "task"}, {"due", kDay}, {"ease", 1.9}, {"created_at", 300}});
  put(s, "x", {{"subject_id", "s1"}, {"due", kDay - 2}, {"ease", 2.5}});
  put(s, "y", {{"subject_id", "s1"}, {"due", kDay - 2}, {"ease", 2.6}});
  put(s, "z", {{"subject_id", "s1"}, {"due", kDay - 1}, {"ease", 2.5}});
  struct Case {
    const char* subject;
    const char* task;
    int limit;
    Ids ids;
  };
  // The task's topics come first, then the course's due ones, then its unscheduled ones, until the
  // limit is reached. "c" is due tomorrow and is missing even with a limit of 10. An empty course
  // adds nothing here, and an empty task doesn't match the topics without one.
  const Case cases[] = {
      // the task's two topics (one of another course, one also due), then the first due one
      {"s1", "task", 3, {"d", "t1", "e"}},
      {"s1", "task", 10, {"d", "t1", "e", "x", "y", "z", "a", "i", "b"}},
      {"s1", "", 2, {"e", "x"}},
      {"", "task", 3, {"d", "t1"}},
      {"", "", 3, {}},
      {"s1", "task", 0, {}},
      {"s1", "task", -1, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids_of(topic_pick_for_focus(s, c.subject, c.task, kDay, c.limit)), c.ids)
        << c.subject << "/" << c.task << "/" << c.limit;
  }
}
