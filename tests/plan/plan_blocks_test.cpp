/*
 * Checks study blocks and what is built around them: the free time left on a day, creating,
 * listing and updating blocks, their titles, when they are over, the due day of a task, and the
 * merged timeline of classes and blocks. Each test that needs records fills a new Store through
 * the put helpers and calls the plan functions on it. Times are minutes from midnight, and days
 * are whole numbers, so a test can move to another week by adding 7 or 14.
 */
#include "plan/blocks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/timeid.h"
#include "plan/prefs.h"
#include "support/store_fixture.h"

namespace {

using Spans = std::vector<std::pair<int, int>>;

const int kMonday = day_from_civil(2026, 3, 2);

// Weekday, start and end are written after the extras, so they win over keys of the same name in
// extra. The object is taken by value, so the caller's copy stays as it was.
void put_class(Store& s, const std::string& id, int weekday, int start, int end, json extra = json::object()) {
  extra["weekday"] = weekday;
  extra["start"] = start;
  extra["end"] = end;
  put(s, "classes", id, extra);
}

void put_block(Store& s, const std::string& id, int day, int start, int end, json extra = json::object()) {
  extra["day"] = day;
  extra["start"] = start;
  extra["end"] = end;
  put(s, "blocks", id, extra);
}

void put_event(Store& s, const std::string& id, int day, int start, int end, json extra = json::object()) {
  extra["day"] = day;
  extra["start"] = start;
  extra["end"] = end;
  put(s, "events", id, extra);
}

// Reduces the slots to start and end for comparing with a table row, and checks on the way that
// each slot carries the day asked for.
Spans free_spans(Store& s, const PlanPrefs& prefs, int day, int not_before) {
  Spans out;
  for (const FreeSlot& f : plan_free_slots(s, prefs, day, not_before)) {
    EXPECT_EQ(f.day, day);
    out.push_back({f.start, f.end});
  }
  return out;
}

// Keeps the order of the records, as the tests check the sorting too.
std::vector<std::string> ids_of(const std::vector<json*>& records) {
  std::vector<std::string> ids;
  for (const json* r : records) ids.push_back(json_get_string(*r, "id"));
  return ids;
}

}  // namespace

// The default window is 480 to 1320. A class is widened by 15 minutes on both sides, so 600-690
// takes 585-705, while blocks and events take just their own time. Slots shorter than ten minutes
// are dropped, and a not_before inside the window is rounded up to a multiple of five, 487 to 490.
// A day that isn't a study day has no slots.
TEST(PlanFreeSlots, AroundClassesBlocksAndBusyEvents) {
  // The class records below use weekday 0, so the expected slots hold only if this date is a
  // Monday.
  ASSERT_EQ(day_weekday(kMonday), 0);
  const int tuesday = kMonday + 1, wednesday = kMonday + 2;
  struct Case {
    const char* name;
    std::function<void(Store&, PlanPrefs&)> setup;
    int day;
    int not_before;
    Spans slots;
  };
  // Every case has a Monday class 600-690 and a planned block 720-780.
  const Case cases[] = {
      {"class with buffer and a planned block", {}, kMonday, -1, {{480, 585}, {705, 720}, {780, 1320}}},
      {"skipped block frees its time",
       [](Store& s, PlanPrefs&) { put_block(s, "b1", kMonday, 720, 780, {{"status", "skipped"}}); },
       kMonday, -1, {{480, 585}, {705, 1320}}},
      {"done block keeps its time",
       [](Store& s, PlanPrefs&) { put_block(s, "b1", kMonday, 720, 780, {{"status", "done"}}); },
       kMonday, -1, {{480, 585}, {705, 720}, {780, 1320}}},
      {"not a study day", [](Store&, PlanPrefs& p) { p.study_days[0] = false; }, kMonday, -1, {}},
      {"not_before rounds up to five", {}, kMonday, 487, {{490, 585}, {705, 720}, {780, 1320}}},
      {"not_before before the window", {}, kMonday, 300, {{480, 585}, {705, 720}, {780, 1320}}},
      {"not_before inside a busy time", {}, kMonday, 600, {{705, 720}, {780, 1320}}},
      {"not_before at the window's end", {}, kMonday, 1320, {}},
      {"touching intervals leave no gap",
       [](Store& s, PlanPrefs&) { put_block(s, "b2", kMonday, 780, 900); }, kMonday, -1,
       {{480, 585}, {705, 720}, {900, 1320}}},
      {"nine free minutes are dropped, ten kept",
       [](Store& s, PlanPrefs&) {
         // Block b1 ends at 780, which leaves nine minutes before this one; the next block starts
         // ten minutes after this one ends.
         put_block(s, "b2", kMonday, 789, 900);
         put_block(s, "b3", kMonday, 910, 1000);
       },
       kMonday, -1, {{480, 585}, {705, 720}, {900, 910}, {1000, 1320}}},
      {"busy time past the window's end is ignored",
       [](Store& s, PlanPrefs&) { put_block(s, "b2", kMonday, 1330, 1400); }, kMonday, -1,
       {{480, 585}, {705, 720}, {780, 1320}}},
      {"timed event blocks its time",
       [](Store& s, PlanPrefs&) { put_event(s, "e1", kMonday, 900, 960); }, kMonday, -1,
       {{480, 585}, {705, 720}, {780, 900}, {960, 1320}}},
      {"all-day event leaves the time free",
       [](Store& s, PlanPrefs&) { put_event(s, "e1", kMonday, -1, -1, {{"busy", true}}); }, kMonday, -1,
       {{480, 585}, {705, 720}, {780, 1320}}},
      {"event of a calendar that isn't busy leaves it free",
       [](Store& s, PlanPrefs&) {
         // The event has a time, but its calendar is marked as not busy, which is enough to keep
         // 900-960 free.
         put(s, "calendars", "c1", {{"kind", "ics"}, {"busy", false}});
         put_event(s, "e1", kMonday, 900, 960, {{"calendar_id", "c1"}});
       },
       kMonday, -1, {{480, 585}, {705, 720}, {780, 1320}}},
      {"multi-day event: from its start on the first day",
       [](Store& s, PlanPrefs&) { put_event(s, "e1", kMonday, 1200, 600, {{"end_day", kMonday + 2}}); }, kMonday, -1,
       {{480, 585}, {705, 720}, {780, 1200}}},
      {"multi-day event: whole middle day",
       [](Store& s, PlanPrefs&) { put_event(s, "e1", kMonday, 1200, 600, {{"end_day", kMonday + 2}}); }, tuesday, -1,
       {}},
      {"multi-day event: until its end on the last day",
       [](Store& s, PlanPrefs&) { put_event(s, "e1", kMonday, 1200, 600, {{"end_day", kMonday + 2}}); }, wednesday, -1,
       {{600, 1320}}},
      // A weekly Mon 20:00 -> Tue 10:00 keeps that span in every week.
      {"repeating multi-day event: later Monday from 20:00",
       [](Store& s, PlanPrefs&) {
         // Two weeks on, the occurrence starts at 1200 again. The block 720-780 belongs to the
         // first Monday alone, but the weekly class still cuts out 585-705.
         put_event(s, "e1", kMonday, 1200, 600, {{"end_day", kMonday + 1}, {"rrule", "FREQ=WEEKLY"}});
       },
       kMonday + 14, -1, {{480, 585}, {705, 1200}}},
      {"repeating multi-day event: later Tuesday until 10:00",
       [](Store& s, PlanPrefs&) {
         // The second day of the occurrence is busy from midnight to 600, so the free time starts
         // there instead of at 480.
         put_event(s, "e1", kMonday, 1200, 600, {{"end_day", kMonday + 1}, {"rrule", "FREQ=WEEKLY"}});
       },
       tuesday + 14, -1, {{600, 1320}}},
      {"repeating multi-day event: free on the days between",
       [](Store& s, PlanPrefs&) {
         // The span covers two days of each week; carrying it on to Wednesday would shorten this
         // full window.
         put_event(s, "e1", kMonday, 1200, 600, {{"end_day", kMonday + 1}, {"rrule", "FREQ=WEEKLY"}});
       },
       wednesday + 14, -1, {{480, 1320}}},
      // 22:00 -> 02:00 the next day stays timed: late evening and early morning.
      {"overnight event: its evening",
       [](Store& s, PlanPrefs& p) {
         // With the default end of 1320 the event would start just where the window closes, and
         // the case would pass without it. Up to 1440 the two evening hours have to be cut away.
         p.day_end = 1440;
         put_event(s, "e1", kMonday + 1, 1320, 120, {{"end_day", kMonday + 2}});
       },
       tuesday, -1, {{480, 1320}}},
      {"overnight event: the next morning",
       [](Store& s, PlanPrefs& p) {
         // The window must open at midnight for the busy time 0-120 to fall inside it.
         p.day_start = 0;
         put_event(s, "e1", kMonday + 1, 1320, 120, {{"end_day", kMonday + 2}});
       },
       wednesday, -1, {{120, 1320}}},
  };
  for (const Case& c : cases) {
    // A new store and default preferences for each case, so no record or setting carries over to
    // the next.
    Store s;
    PlanPrefs prefs;
    put_class(s, "c1", 0, 600, 690);
    put_block(s, "b1", kMonday, 720, 780);
    // Runs after the common records, so a case that puts b1 again replaces the planned block. Rows
    // with {} hold an empty function, and calling one would throw.
    if (c.setup) c.setup(s, prefs);
    EXPECT_EQ(free_spans(s, prefs, c.day, c.not_before), c.slots) << c.name;
  }
}

// A new block starts as planned with no minutes done. Lists are sorted by day and start, include
// skipped blocks, and leave out blocks without a valid time span.
TEST(PlanBlocks, CreateListAndSetStatus) {
  Store s;
  json& made = plan_block_create(s, kMonday, 600, 660, "t1", "sub", true, "study", {});
  const std::string id = json_get_string(made, "id");
  const json* stored = store_get(s, "blocks", id);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(json_get_string(*stored, "status"), "planned");
  // The fallback of -1 differs from the expected 0, so a field that was never written fails here.
  EXPECT_EQ(json_get_int(*stored, "minutes_done", -1), 0);
  EXPECT_TRUE(json_get_bool(*stored, "auto", false));
  // An empty topic list is not stored at all, so readers must cope with the missing key.
  EXPECT_FALSE(stored->contains("topic_ids"));
  const json& review = plan_block_create(s, kMonday, 500, 520, "", "", false, "review", {"tp1", "tp2"});
  EXPECT_EQ(json_get_string_list(review, "topic_ids"), (std::vector<std::string>{"tp1", "tp2"}));

  put_block(s, "skipped", kMonday, 400, 450, {{"status", "skipped"}});
  put_block(s, "other-day", kMonday + 1, 400, 450);
  // A block needs an end after its start and no later than 1440. This one has no length, the next
  // ends a minute too late, and one has no times; whole-day, 0 to 1440, is the longest that
  // passes.
  put_block(s, "empty", kMonday, 700, 700);
  put_block(s, "past-midnight", kMonday, 1400, 1441);
  put(s, "blocks", "no-times", {{"day", kMonday}});
  put_block(s, "whole-day", kMonday, 0, 1440);
  std::vector<std::string> listed = ids_of(plan_blocks_on_day(s, kMonday));
  EXPECT_EQ(listed, (std::vector<std::string>{"whole-day", "skipped", json_get_string(review, "id"), id}));
  // The last day belongs to the range. Its block starts at 400, before some of Monday's, yet comes
  // last because the day is compared first.
  EXPECT_EQ(ids_of(plan_blocks_in_range(s, kMonday, kMonday + 1)).back(), "other-day");

  plan_block_set_status(s, id, "done", 45);
  EXPECT_EQ(json_get_string(*store_get(s, "blocks", id), "status"), "done");
  EXPECT_EQ(json_get_int(*store_get(s, "blocks", id), "minutes_done", 0), 45);
  const int64_t generation = s.generation;
  // Negative minutes change the status and keep the 45 already recorded. The store's generation
  // must move as well, as a sign that its content changed.
  plan_block_set_status(s, id, "skipped", -1);
  EXPECT_NE(s.generation, generation);
  EXPECT_EQ(json_get_int(*store_get(s, "blocks", id), "minutes_done", 0), 45);
  // An unknown id is ignored; no block is created for it.
  plan_block_set_status(s, "missing", "done", 10);
  EXPECT_EQ(store_get(s, "blocks", "missing"), nullptr);
}

// The title depends on the kind and falls back step by step when a record is missing or untitled.
// Card blocks name the counts above zero, with singular and plural. Learn blocks go from topic to
// subject to "a topic", and a topic id that isn't a string, such as 7, is passed over. Study
// blocks prefer the task, preceded by its parent's title if that parent exists, before the subject
// or the block's own title.
TEST(PlanBlocks, Titles) {
  Store s;
  put(s, "subjects", "bio", {{"name", "Biology"}});
  put(s, "subjects", "chem", {{"name", "Chemistry"}});
  put(s, "topics", "tp1", {{"title", "Enzyme kinetics"}});
  put(s, "topics", "tp-untitled", {{"title", ""}});
  put(s, "tasks", "essay", {{"title", "Essay"}});
  put(s, "tasks", "intro", {{"title", "Introduction"}, {"parent_id", "essay"}});
  put(s, "tasks", "orphan", {{"title", "Read"}, {"parent_id", "gone"}});
  struct Case {
    json block;
    const char* title;
  };
  const Case cases[] = {
      {{{"kind", "cards"}}, "Reviews due"},
      {{{"kind", "cards"}, {"cards", 0}, {"questions", 0}}, "Reviews due"},
      {{{"kind", "cards"}, {"cards", 1}, {"questions", 0}}, "Reviews due: 1 flashcard"},
      {{{"kind", "cards"}, {"cards", 12}, {"questions", 3}}, "Reviews due: 12 flashcards, 3 questions"},
      {{{"kind", "cards"}, {"questions", 2}}, "Reviews due: 2 questions"},
      {{{"kind", "cards"}, {"questions", 1}}, "Reviews due: 1 question"},
      {{{"kind", "learn"}, {"topic_ids", {"tp1"}}, {"subject_id", "bio"}}, "Learn: Enzyme kinetics"},
      {{{"kind", "learn"}, {"topic_ids", {"tp-untitled"}}, {"subject_id", "bio"}}, "Learn: Biology"},
      {{{"kind", "learn"}, {"topic_ids", {"missing"}}}, "Learn: a topic"},
      {{{"kind", "learn"}, {"topic_ids", {7}}, {"subject_id", "chem"}}, "Learn: Chemistry"},
      {{{"kind", "review"}, {"subject_id", "bio"}, {"topic_ids", {"a"}}}, "Revise Biology (1 topic)"},
      {{{"kind", "review"}, {"topic_ids", {"a", "b", "c"}}}, "Revise topics (3 topics)"},
      {{{"kind", "review"}}, "Revise topics"},
      {{{"kind", "study"}, {"task_id", "intro"}, {"subject_id", "bio"}}, "Essay: Introduction"},
      {{{"kind", "study"}, {"task_id", "essay"}}, "Essay"},
      {{{"kind", "study"}, {"task_id", "orphan"}}, "Read"},
      {{{"kind", "study"}, {"task_id", "deleted"}, {"subject_id", "chem"}}, "Dedur Chemistry"},
      {{{"kind", "study"}, {"task_id", "deleted"}, {"title", "Group meeting"}}, "Group meeting"},
      {{{"kind", "study"}, {"task_id", "deleted"}}, "Dedur"},
  };
  for (const Case& c : cases) EXPECT_EQ(plan_block_title(s, c.block), c.title) << c.block.dump();
}

// A planned block is over from its end minute on, or on a later day; 600 counts as over for an end
// of 600, 599 doesn't. The day decides before the minute, so 23:59 on the day before is not over.
// A missing status counts as planned, while done and skipped blocks are never over.
TEST(PlanBlocks, IsOver) {
  struct Case {
    json block;
    int day;
    int minute;
    bool over;
  };
  const Case cases[] = {
      {{{"day", 100}, {"end", 600}}, 100, 599, false},
      {{{"day", 100}, {"end", 600}}, 100, 600, true},
      {{{"day", 100}, {"end", 600}, {"status", "planned"}}, 101, 0, true},
      {{{"day", 100}, {"end", 600}}, 99, 1439, false},
      {{{"day", 100}, {"end", 600}, {"status", "done"}}, 101, 0, false},
      {{{"day", 100}, {"end", 600}, {"status", "skipped"}}, 101, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(plan_block_is_over(c.block, c.day, c.minute), c.over) << c.block.dump();
}

// The task's own due day comes first, then the nearest one among its parents, then that of its
// project, else -1. So child gets 20000 from two levels up and not 30000 from p1.
TEST(PlanBlocks, TaskDueDayClimbsParentsThenProject) {
  Store s;
  put(s, "projects", "p1", {{"due_day", 30000}});
  put(s, "tasks", "grand", {{"due_day", 20000}});
  put(s, "tasks", "parent", {{"parent_id", "grand"}});
  put(s, "tasks", "child", {{"parent_id", "parent"}, {"project_id", "p1"}});
  put(s, "tasks", "own", {{"due_day", 5}, {"parent_id", "grand"}});
  // These two are each other's parent, so the climb has to end by itself; loop-a then still gets
  // the due day of its own project.
  put(s, "tasks", "loop-a", {{"parent_id", "loop-b"}, {"project_id", "p1"}});
  put(s, "tasks", "loop-b", {{"parent_id", "loop-a"}});
  put(s, "tasks", "lost", {{"parent_id", "gone"}, {"project_id", "gone"}});
  for (int i = 0; i < 13; ++i) put(s, "tasks", "c" + std::to_string(i), {{"parent_id", "c" + std::to_string(i + 1)}});
  put(s, "tasks", "c13", {{"due_day", 77}});
  struct Case {
    const char* task;
    int due;
  };
  // c0 reaches c13 only after 13 parents: the climb stops at 11.
  const Case cases[] = {{"child", 20000}, {"own", 5}, {"loop-a", 30000}, {"lost", -1}, {"c2", 77}, {"c0", -1}};
  for (const Case& c : cases) EXPECT_EQ(task_due_day(s, *store_get(s, "tasks", c.task)), c.due) << c.task;
}

// Items are sorted by start, and at 540 the class precedes the block. Skipped and done blocks stay
// in the list.
TEST(PlanDayTimeline, ClassesBeforeBlocksAtEqualStarts) {
  Store s;
  put(s, "subjects", "bio", {{"name", "Biology"}});
  // Without a title of its own the class shows its subject's name, and the detail joins the kind
  // and the place. The busy entry shows just its place, and the class without a kind counts as a
  // lecture.
  put_class(s, "c1", 0, 540, 600, {{"subject_id", "bio"}, {"kind", "lab"}, {"location", "Room 4"}});
  put_class(s, "c2", 0, 800, 900, {{"kind", "busy"}, {"title", "Job"}, {"location", "Cafe"}});
  put_class(s, "c3", 0, 1000, 1060, {{"title", "Seminar"}});
  put_block(s, "b1", kMonday, 540, 590, {{"kind", "study"}, {"subject_id", "bio"}});
  put_block(s, "b2", kMonday, 300, 330, {{"kind", "review"}, {"subject_id", "bio"}, {"status", "skipped"}});
  put_block(s, "b3", kMonday, 700, 730, {{"kind", "cards"}, {"status", "done"}});
  struct Row {
    int start, end;
    std::string kind, title, detail, id, status, subject_id;
    // Compares the members one by one, so a difference in any field makes the rows unequal.
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> rows;
  for (const DayTimelineItem& i : plan_day_timeline(s, kMonday)) {
    rows.push_back({i.start, i.end, i.kind, i.title, i.detail, i.id, i.status, i.subject_id});
  }
  // A cards block appears with kind "study", a block stored without a status as "planned", and
  // classes have an empty status.
  const std::vector<Row> expected = {
      {300, 330, "review", "Revise Biology", "", "b2", "skipped", "bio"},
      {540, 600, "class", "Biology", "Lab / practical, Room 4", "c1", "", "bio"},
      {540, 590, "study", "Dedur Biology", "Biology", "b1", "planned", "bio"},
      {700, 730, "study", "Reviews due", "", "b3", "done", ""},
      {800, 900, "busy", "Job", "Cafe", "c2", "", ""},
      {1000, 1060, "class", "Seminar", "Lecture", "c3", "", ""},
  };
  // Stops on a different length, as the loop indexes both lists with the same number.
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(rows[i] == expected[i]) << i << " " << rows[i].title;
}
