// The Planner's task panes: "Due soon" (order, buckets, subtasks), the course
// list's lines, the task row's meta text and tag, folding, the depth cut,
// selecting, dragging a task onto a course, the narrow layout, and the
// Arabic texts. The rows the lists draw come from the task cache.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "plan/screens/calendar_screen.h"
#include "plan/screens/planner_task_rows.h"
#include "support/planner_tasks_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// Checks the lists at two levels: as rows computed from the task index, compared as plain strings,
// and as texts and colours drawn in a frame. Folding is kept in planner_collapsed_tasks(), outside
// st_, and both levels read it from there.
class PlannerTasks : public PlannerTasksFixture {
 protected:
  // Built anew from the store on each call, so a test must ask again after changing a record.
  PlannerTaskIndex index() { return planner_task_index(app_.store, app_.today); }
  // "[Bucket]" for a heading, else the title indented by its depth.
  static Strings row_texts(const PlannerTaskIndex& index, const std::vector<PlannerRow>& rows) {
    // A row names its task by position in the index, so the rows must come from the very index
    // passed here. The leading spaces show the depth: " child" is one level down.
    Strings out;
    for (const PlannerRow& r : rows) {
      if (r.kind == PlannerRowKind::heading)
        out.push_back(std::string("[") + r.heading + "]");
      else
        out.push_back(std::string(r.depth, ' ') + index.tasks[r.task].title);
    }
    return out;
  }
  Strings due_soon() {
    const PlannerTaskIndex i = index();
    return row_texts(i, planner_due_soon_rows(i, planner_collapsed_tasks()));
  }
  // The reference points into the index given, which has to outlive it. An unknown id throws and
  // so fails the test.
  const PlannerTaskLine& line(const PlannerTaskIndex& i, const char* id) { return i.tasks[i.by_id.at(id)]; }
  void lists() {
    planner_course_list(st_, app_);
    planner_due_soon(st_, app_);
  }
};

TEST_F(PlannerTasks, DueSoonOrdersByDayThenPriorityUnderBuckets) {
  // Today is Wednesday 4 March, as the "overdue Mon 2 Mar" text below shows. So t + 4 is Sunday,
  // the last day of "This week", and t + 5 is Monday, already "Later".
  const int t = kToday;
  task("a1", "undated", {{"priority", 1}});
  task("a2", "overdue", {{"due_day", t - 2}});
  task("a3", "low today", {{"due_day", t}, {"priority", 4}});
  task("a4", "urgent today", {{"due_day", t}, {"priority", 1}});
  task("a5", "normal today", {{"due_day", t}, {"priority", 3}});
  task("a6", "high today", {{"due_day", t}, {"priority", 2}});
  task("a7", "parent", {{"due_day", t + 1}});
  task("a8", "child", {{"parent_id", "a7"}});
  task("a9", "tomorrow", {{"due_day", t + 1}, {"priority", 2}});
  task("b1", "sunday", {{"due_day", t + 4}});
  // The parent of b2 doesn't exist, yet the task has a day of its own and is listed. b3 lacks both
  // parent and day, so it is left out, and b4 beneath it as well.
  task("b2", "orphan", {{"due_day", t + 4}, {"priority", 2}, {"parent_id", "gone"}});
  task("b3", "orphan with its own", {{"parent_id", "gone"}});
  task("b4", "its own", {{"parent_id", "b3"}});
  task("b5", "monday", {{"due_day", t + 5}});
  task("b6", "finished", {{"due_day", t - 1}, {"done", true}});
  put_record("projects", {{"id", "p1"}, {"title", "Poster"}, {"due_day", t + 5}});
  // The task has no date but takes the project's, t + 5. With priority 1 it comes before "monday",
  // which is due the same day.
  task("b7", "in a dated project", {{"project_id", "p1"}, {"priority", 1}});

  // Within a day the lower priority number goes first, and a task without one comes after priority
  // 2. A subtask follows its parent whatever its own date, and finished tasks are missing.
  EXPECT_EQ(due_soon(), (Strings{"[Overdue]", "overdue", "[Today]", "urgent today", "high today", "normal today",
                                 "low today", "[Tomorrow]", "tomorrow", "parent", " child", "[This week]", "orphan",
                                 "sunday", "[Later]", "in a dated project", "monday", "[Anytime]", "undated"}));

  show([&] { planner_due_soon(st_, app_); });
  EXPECT_EQ(drawn_colour("Overdue"), colour(ui_theme().danger));
  EXPECT_EQ(drawn_colour("Today"), colour(ui_theme().text_muted));
  // The overdue colour is used for the row's own date text as well as for the heading.
  EXPECT_EQ(drawn_colour("overdue Mon 2 Mar"), colour(ui_theme().danger));
}

TEST_F(PlannerTasks, NothingOpenWhenEveryOpenTaskIsASubtask) {
  show([&] { planner_due_soon(st_, app_); });
  EXPECT_NE(drawn("Nothing open. Type a task in the quick add box above."), nullptr);

  task("p", "Thesis", {{"done", true}});
  // Due today, but it stays hidden because its parent exists and is finished. This differs from an
  // orphan, whose parent is missing from the store altogether.
  task("s1", "Outline", {{"parent_id", "p"}, {"due_day", kToday}});
  task("s2", "Draft", {{"parent_id", "p"}});
  // With no top-level row left there are no headings either, and the pane falls back to the same
  // line as for an empty store.
  EXPECT_EQ(due_soon(), Strings{});
  show([&] { planner_due_soon(st_, app_); });
  EXPECT_NE(drawn("Nothing open. Type a task in the quick add box above."), nullptr);
  EXPECT_EQ(drawn("Outline"), nullptr);
}

TEST_F(PlannerTasks, CourseLinesCountTasksAndTellTheExam) {
  struct Case {
    const char* id;
    const char* name;
    int exam_in;  // days from today
    int tasks, done;
    const char* detail;
    bool warning;
  };
  const Case cases[] = {{"c5", "b five", 5, 4, 3, "3/4 done, exam in 5d", true},
                        {"c8", "C eight", 8, 4, 3, "3/4 done, exam in 8d", false},
                        {"cp", "A past", -1, 4, 3, "3/4 done", false},
                        {"c0", "a empty", 0, 0, 0, "no tasks, exam today", true},
                        {"cn", "d none", -1000, 1, 1, "1/1 done", false}};
  int n = 0;
  for (const Case& c : cases) {
    // -1000 stands for no exam and is stored as -1. It can't be -1 in the table, since that means
    // an exam held yesterday.
    course(c.id, c.name, c.exam_in == -1000 ? -1 : kToday + c.exam_in);
    for (int i = 0; i < c.tasks; ++i) {
      // The counter runs on across the courses, so no task overwrites one from an earlier course.
      const std::string id = "t" + std::to_string(n++);
      // The first c.done tasks are finished: 3 of 4 gives "3/4 done".
      task(id.c_str(), "work", {{"subject_id", c.id}, {"done", i < c.done}});
    }
  }
  const PlannerTaskIndex i = index();
  Strings names;
  for (const PlannerCourseLine& l : i.courses) names.push_back(l.name);
  // Sorted without regard to case. By plain character codes "A past" and "C eight" would come
  // before "a empty".
  EXPECT_EQ(names, (Strings{"a empty", "A past", "b five", "C eight", "d none"}));
  for (const Case& c : cases) {
    const PlannerCourseLine& l = i.courses[i.course_by_id.at(c.id)];
    // A past exam is not mentioned at all. One today or in 5 days is a warning, one in 8 days is
    // not, and a course without tasks says so while still telling its exam.
    EXPECT_EQ(l.detail, c.detail) << c.id;
    EXPECT_EQ(l.detail_warning, c.warning) << c.id;
  }

  show([&] { planner_course_list(st_, app_); });
  EXPECT_EQ(drawn_colour("3/4 done, exam in 5d"), colour(ui_theme().warning));
  EXPECT_EQ(drawn_colour("3/4 done, exam in 8d"), colour(ui_theme().text_muted));
  EXPECT_NE(drawn("b five"), nullptr);
}

TEST_F(PlannerTasks, RowMetaTextColourAndTag) {
  task("p", "Essay", {{"priority", 1}});
  // The rollup counts the task itself: 2 of 5 done, 30 + 60 minutes open.
  const int estimates[] = {30, 60, 45, 20};
  for (int i = 0; i < 4; ++i) {
    const std::string id = "s" + std::to_string(i);
    // s0 and s1 are open with 30 and 60 minutes; s2 and s3 are done, so their 45 and 20 don't
    // count as left.
    task(id.c_str(), "step", {{"parent_id", "p"}, {"minutes", estimates[i]}, {"done", i >= 2}});
  }
  task("m", "Read", {{"minutes", 45}, {"due_day", kToday}, {"priority", 2}});
  task("o", "Late", {{"due_day", kToday - 1}});
  // Finished tasks lose their date, danger colour and priority tag even with a past day and
  // priority 1; just the estimate remains.
  task("d", "Handed in", {{"due_day", kToday - 1}, {"done", true}, {"priority", 1}, {"minutes", 30}});
  // Two tasks that are each other's parent, and one that is its own. Walking up the parents or
  // down the subtasks must still come to an end for them.
  task("x", "Loop one", {{"parent_id", "y"}});
  task("y", "Loop two", {{"parent_id", "x"}, {"subject_id", "gone"}});
  task("z", "Own parent", {{"parent_id", "z"}});
  put_record("projects", {{"id", "pr"}, {"title", "Poster"}, {"due_day", kToday + 9}});
  task("q", "In order", {{"project_id", "pr"}, {"in_order", true}});
  task("q1", "second", {{"parent_id", "q"}, {"order", 2}, {"minutes", 15}});
  task("q2", "last", {{"parent_id", "q"}, {"project_id", "pr"}});
  task("q3", "first", {{"parent_id", "q"}, {"order", 1}, {"done", true}});

  const PlannerTaskIndex i = index();
  EXPECT_EQ(line(i, "p").meta, "2/5 - 1h 30m left");
  EXPECT_EQ(line(i, "p").tag, 1);
  EXPECT_EQ(line(i, "m").meta, "45m  due today");
  EXPECT_EQ(line(i, "m").tag, 2);
  EXPECT_EQ(line(i, "o").meta, "overdue yesterday");
  EXPECT_TRUE(line(i, "o").meta_danger);
  EXPECT_EQ(line(i, "d").meta, "30m");
  EXPECT_FALSE(line(i, "d").meta_danger);
  EXPECT_EQ(line(i, "d").tag, 0);
  std::vector<PlannerRow> rows;
  // Starts at depth 0 with nothing folded; the rows are appended to the vector passed in.
  planner_tree_rows(i, i.by_id.at("q"), 0, {}, rows);
  // Siblings go by their "order", so q3 with 1 precedes q1 with 2, and q2 without one comes last.
  // The finished q3 keeps its place.
  EXPECT_EQ(row_texts(i, rows), (Strings{"In order", " first", " second", " last"}));
  // q2 has no date of its own and takes the project's.
  EXPECT_EQ(line(i, "q2").due_day, kToday + 9);
  // The cached lines are what the task functions give one task at a time.
  for (const PlannerTaskLine& l : i.tasks) {
    // Works one line out straight from the store. The index gathers the same facts for all tasks
    // together, so a change to one way of computing them has to be made in the other; the parent
    // loops above are compared too.
    const PlannerTaskLine direct = planner_task_line(app_.store, *get("tasks", l.id), app_.today);
    EXPECT_EQ(l.meta, direct.meta) << l.id;
    EXPECT_EQ(l.has_subtasks, direct.has_subtasks) << l.id;
    EXPECT_EQ(l.top_level, direct.top_level) << l.id;
    EXPECT_EQ(l.due_day, direct.due_day) << l.id;
    EXPECT_EQ(l.color, direct.color) << l.id;
    EXPECT_EQ(l.tag, direct.tag) << l.id;
    EXPECT_EQ(l.meta_danger, direct.meta_danger) << l.id;
  }

  show([&] { planner_due_soon(st_, app_); });
  EXPECT_EQ(drawn_colour("2/5 - 1h 30m left"), colour(ui_theme().text_muted));
  // Tag 1 is drawn as "Urgent" and tag 2 as "High".
  EXPECT_NE(drawn("Urgent"), nullptr);
  EXPECT_NE(drawn("High"), nullptr);
}

TEST_F(PlannerTasks, FoldingHidesSubtasksInEveryList) {
  course("bio", "Biology");
  task("p", "Lab report", {{"subject_id", "bio"}});
  task("c", "Collect data", {{"parent_id", "p"}, {"subject_id", "bio"}});
  auto body = [&] { planner_due_soon(st_, app_); };
  show(body);
  EXPECT_NE(drawn("Collect data"), nullptr);

  // The fold button's ID hangs on the task's id, so each row has its own although the label is the
  // same.
  press_at("w", {"p", "##fold"}, body);
  EXPECT_TRUE(planner_collapsed_tasks().contains("p"));
  EXPECT_EQ(drawn("Collect data"), nullptr);
  // The computed rows follow the same set of folded tasks as the drawn ones, and so do the
  // course's rows and the single tree below.
  EXPECT_EQ(due_soon(), (Strings{"[Anytime]", "Lab report"}));
  const PlannerTaskIndex i = index();
  EXPECT_EQ(row_texts(i, planner_course_rows(app_.store, i, "bio", planner_collapsed_tasks()).tasks),
            Strings{"Lab report"});
  show([&] { planner_task_tree_row(st_, app_, "p", 0); });
  EXPECT_NE(drawn("Lab report"), nullptr);
  EXPECT_EQ(drawn("Collect data"), nullptr);

  // The same button unfolds: the id leaves the set and the subtask is back.
  press_at("w", {"p", "##fold"}, body);
  EXPECT_FALSE(planner_collapsed_tasks().contains("p"));
  EXPECT_NE(drawn("Collect data"), nullptr);
}

TEST_F(PlannerTasks, TreesAreCutAtDepthSix) {
  task("t0", "level 0");
  // A chain of eight tasks, each the subtask of the one before, which is two levels more than are
  // shown.
  for (int i = 1; i < 8; ++i) {
    const std::string id = "t" + std::to_string(i), parent = "t" + std::to_string(i - 1);
    task(id.c_str(), ("level " + std::to_string(i)).c_str(), {{"parent_id", parent}});
  }
  const PlannerTaskIndex i = index();
  std::vector<PlannerRow> rows;
  planner_tree_rows(i, i.by_id.at("t0"), 0, {}, rows);
  // Depths 0 to 5 are kept, six levels in all; "level 6" and "level 7" are dropped.
  EXPECT_EQ(row_texts(i, rows), (Strings{"level 0", " level 1", "  level 2", "   level 3", "    level 4",
                                         "     level 5"}));
  // The limit counts the depth passed in and not the place in the chain. Starting t2 at 4 puts
  // "level 3" at 5 and "level 4" at 6, where it is cut.
  show([&] { planner_task_tree_row(st_, app_, "t2", 4); });
  EXPECT_NE(drawn("level 3"), nullptr);
  EXPECT_EQ(drawn("level 4"), nullptr);
  // A tree that starts at the limit draws nothing, not even its root.
  show([&] { planner_task_tree_row(st_, app_, "t0", 6); });
  EXPECT_EQ(drawn("level 0"), nullptr);
}

// Long lists are clipped by line: scrolled to the end, only the last rows are
// drawn, each where the unclipped list would have it.
TEST_F(PlannerTasks, LongListsDrawOnlyTheRowsOnShow) {
  for (int i = 0; i < 80; ++i) {
    char id[8], title[16];
    std::snprintf(id, sizeof id, "a%02d", i);
    std::snprintf(title, sizeof title, "task %02d", i);
    // The first 40 tasks are due today and the other 40 tomorrow, so one heading falls in the
    // middle of the list.
    task(id, title, {{"due_day", i < 40 ? kToday : kToday + 1}, {"minutes", 30}});
  }
  for (bool narrow : {false, true}) {
    ui_set_narrow(narrow);
    float line = 0;
    bool to_end = false;
    auto body = [&] {
      // A scroll position set during a frame applies from the next one, which is why each position
      // below is drawn twice before anything is read.
      ImGui::SetScrollY(to_end ? ImGui::GetScrollMaxY() : 0);
      // Measured inside the frame, since the line height depends on the style and font in use
      // there.
      line = ImGui::GetFrameHeightWithSpacing();
      planner_due_soon(st_, app_);
    };
    show(body);
    show(body);
    EXPECT_NE(drawn("task 00"), nullptr);
    EXPECT_EQ(drawn("task 79"), nullptr);
    // Taken unscrolled, so it is the base from which the last row's place is worked out.
    const float top = drawn("task 00")->pos.y;
    to_end = true;
    show(body);
    show(body);
    EXPECT_EQ(drawn("task 00"), nullptr) << narrow;
    ASSERT_NE(drawn("task 79"), nullptr) << narrow;
    const float scroll = ImGui::FindWindowByName("w")->Scroll.y;
    // 40 tasks, the "Tomorrow" heading, then 39 more before the last one.
    const float lines = narrow ? 2 * 79 + 1 : 79 + 1;
    // A wide list has one line for each of the 79 tasks before the last plus the heading, 80 in
    // all. A narrow one has two lines a task, so 2 * 79 + 1 = 159. The "Today" heading lies above
    // the first task and is already part of top.
    EXPECT_FLOAT_EQ(drawn("task 79")->pos.y, top + lines * line - scroll) << narrow;
    EXPECT_EQ(drawn("Tomorrow"), nullptr);
    to_end = false;
  }
}

TEST_F(PlannerTasks, ClickingARowOpensOrClosesTheTask) {
  task("a", "Anatomy notes");
  task("b", "Biochem sheet");
  auto body = [&] { planner_due_soon(st_, app_); };
  show(body);
  // The positions are read once and used for every click, which works because selecting a task
  // doesn't move the rows of this list.
  const ImVec2 a = inside(*drawn("Anatomy notes"));
  const ImVec2 b = inside(*drawn("Biochem sheet"));
  click(a, body, 1000);
  EXPECT_EQ(st_.selected_task, "a");
  click(a, body, 1000);
  EXPECT_EQ(st_.selected_task, "");
  // With one task open, a click on another goes straight to it; there is no need to close the
  // first.
  click(a, body, 1000);
  click(b, body, 1000);
  EXPECT_EQ(st_.selected_task, "b");
}

// A subtask with its own subtask dragged from "Due soon" onto another course
// becomes a top-level task there without a project, and its subtask follows.
TEST_F(PlannerTasks, DroppingASubtaskOnACourseMovesItsSubtreeThere) {
  course("bio", "Biology");
  course("chem", "Chemistry");
  put_record("projects", {{"id", "proj"}, {"title", "Poster"}, {"subject_id", "bio"}});
  task("p", "Poster plan", {{"subject_id", "bio"}, {"project_id", "proj"}});
  task("c", "Find sources", {{"subject_id", "bio"}, {"project_id", "proj"}, {"parent_id", "p"}});
  task("g", "Library visit", {{"subject_id", "bio"}, {"project_id", "proj"}, {"parent_id", "c"}});
  // The row dragged and the course it lands on are in different lists, so both have to be drawn in
  // each frame.
  auto body = [&] { lists(); };
  show(body);
  ASSERT_NE(drawn("Find sources"), nullptr);
  const ImVec2 from = inside(*drawn("Find sources"));
  const ImVec2 to = inside(*drawn("Chemistry"));

  ImGuiIO& io = ImGui::GetIO();
  // Each mouse step gets a frame of its own. The press must land on the row while the pointer is
  // still there, because only an item held down can become the source of a drag.
  io.AddMousePosEvent(from.x, from.y);
  show(body);
  io.AddMouseButtonEvent(0, true);
  show(body);
  io.AddMousePosEvent(to.x, to.y);
  // Two frames over the target: the drag has to be under way before the course can take it.
  show(body);
  show(body);
  const ImGuiPayload* payload = ImGui::GetDragDropPayload();
  ASSERT_NE(payload, nullptr);
  EXPECT_TRUE(payload->IsDataType("VD_TASK"));
  // The payload has a fixed size whatever the id's length. The id is read back with the Calendar's
  // own function, so both drop targets agree on the layout.
  EXPECT_EQ(payload->DataSize, 96);
  EXPECT_EQ(calendar_task_from_payload(*payload), "c");
  EXPECT_NE(drawn("Drop it on a course, or on the Calendar's time grid"), nullptr);
  // The drop happens on release; until then the store is unchanged.
  io.AddMouseButtonEvent(0, false);
  show(body);

  EXPECT_EQ(field("c", "subject_id"), "chem");
  EXPECT_EQ(field("c", "parent_id"), "");
  EXPECT_EQ(field("c", "project_id"), "");
  // The subtask's subtask changes course and loses its project too, but keeps its parent, so the
  // subtree stays in one piece. The old parent p is left as it was.
  EXPECT_EQ(field("g", "subject_id"), "chem");
  EXPECT_EQ(field("g", "parent_id"), "c");
  EXPECT_EQ(field("g", "project_id"), "");
  EXPECT_EQ(field("p", "subject_id"), "bio");
  EXPECT_EQ(field("p", "project_id"), "proj");

  // An id that names no task changes nothing.
  const int64_t generation = app_.store.generation;
  // An unchanged generation shows that the store wasn't even marked as modified.
  planner_move_task_to_course(app_.store, "gone", "bio");
  EXPECT_EQ(app_.store.generation, generation);
}

TEST_F(PlannerTasks, NewCourseFieldAddsAndSelectsTheCourse) {
  auto body = [&] { planner_course_list(st_, app_); };
  // The spaces around the name are trimmed before the course is stored.
  type_at("w", {"##newcourse"}, "  Anatomy ", body);
  const std::vector<json*> courses = store_list(app_.store, "subjects");
  ASSERT_EQ(courses.size(), 1u);
  EXPECT_EQ(json_get_string(*courses[0], "name"), "Anatomy");
  // -1 means that no exam is set; 0 would be read as a day.
  EXPECT_EQ(json_get_int(*courses[0], "exam_day", 0), -1);
  EXPECT_EQ(st_.selected_course, json_get_string(*courses[0], "id"));
  EXPECT_EQ(st_.new_course_name, "");
  show(body);
  EXPECT_NE(drawn("Anatomy"), nullptr);

  press_at("w", {"Without a course"}, body);
  // "-" selects the tasks without a course and the empty string "Due soon", so neither can be
  // mistaken for a course's id.
  EXPECT_EQ(st_.selected_course, "-");
  // With "###" only the part from there on makes the ID, so the entry is found whatever its
  // visible label says at the moment.
  press_at("w", {"###due"}, body);
  EXPECT_EQ(st_.selected_course, "");
}

// Narrow: the course list folds into a combo, and an open task replaces the lists.
TEST_F(PlannerTasks, NarrowLayoutComboAndEditor) {
  ui_set_narrow(true);
  course("bio", "Biology");
  task("a", "Anatomy notes", {{"due_day", kToday}});
  auto body = [&] { planner_task_panes(st_, app_); };
  struct Case {
    const char* selected;
    const char* label;
  };
  // The last case selects a course that doesn't exist, and the combo falls back to "Due soon". The
  // number in brackets is the one open task.
  for (const Case& c : {Case{"", "\xEE\x8A\x90  Due soon (1)"}, {"-", "\xEE\x83\x9C  Without a course"},
                        {"bio", "\xEE\x84\x9C  Biology"}, {"deleted", "\xEE\x8A\x90  Due soon (1)"}}) {
    st_.selected_course = c.selected;
    show(body, 400);
    EXPECT_NE(drawn(c.label), nullptr) << c.selected;
  }

  st_.selected_course.clear();
  st_.selected_task = "gone";  // names no task: the lists stay
  show(body, 400);
  EXPECT_NE(drawn("Anatomy notes"), nullptr);
  st_.selected_task = "a";
  show(body, 400);
  EXPECT_NE(drawn("Close"), nullptr);  // the editor, in place of the lists
  EXPECT_EQ(drawn("Due soon", true), nullptr);
  ASSERT_NE(drawn("Back to the list", true), nullptr);
  // Going back only clears the selected task, and the next frame then draws the lists again.
  click(inside(*drawn("Back to the list", true)), body, 400);
  EXPECT_EQ(st_.selected_task, "");
  show(body, 400);
  EXPECT_NE(drawn("Anatomy notes"), nullptr);
}

TEST_F(PlannerTasks, EveryTextHasAnArabicEntry) {
  tr_set_language("ar");
  tr_watch_misses(true);
  // An exam in 3 days and one in 20, so that the course lines appear both with and without the
  // warning.
  course("bio", "Biology", kToday + 3);
  course("chem", "Chemistry", kToday + 20);
  // The tasks are spread over the buckets from overdue to undated, with subtasks, estimates and
  // tags, so that the wording of each kind of row gets looked up.
  task("p", "Essay", {{"subject_id", "bio"}, {"priority", 1}, {"due_day", kToday + 2}});
  task("s1", "Outline", {{"parent_id", "p"}, {"minutes", 90}});
  task("s2", "Sources", {{"parent_id", "p"}, {"done", true}});
  task("m", "Read", {{"minutes", 45}, {"due_day", kToday}, {"priority", 2}});
  task("o", "Late", {{"due_day", kToday - 3}, {"subject_id", "chem"}});
  task("y", "Tomorrow's", {{"due_day", kToday + 1}, {"minutes", 150}});
  task("l", "Later one", {{"due_day", kToday + 30}});
  task("n", "Someday");
  for (bool narrow : {false, true}) {
    ui_set_narrow(narrow);
    for (const char* selected : {"", "-"}) {
      st_.selected_course = selected;
      show([&] { planner_task_panes(st_, app_); });
      show([&] { planner_task_panes(st_, app_); });
    }
  }
  ui_set_narrow(false);
  // A name waiting in the field is drawn as well, in case the list shows more once there is
  // something to add.
  st_.new_course_name = "Anatomy";
  show([&] { planner_course_list(st_, app_); });
  show([&] { planner_course_list(st_, app_); });
  EXPECT_EQ(arabic_misses_except("Debug|Biology|Chemistry|Essay|Outline|Sources|Read|Late|Tomorrow's|Later one|"
                                 "Someday"),
            Strings{});
}

}  // namespace

// Where the three panes don't fit beside each other (large text), the open
// editor takes the lists' place, as in the narrow layout.
TEST_F(PlannerTasks, EditorTakesTheListsPlaceWithoutRoom) {
  task("a", "Anatomy notes", {{"due_day", kToday}});
  float margin = 0;  // the window's width less the room the panes get
  auto body = [&] {
    // Measured inside the window, since padding takes part of the width asked for and the panes
    // can use only the rest.
    margin = 1000 - ImGui::GetContentRegionAvail().x;
    planner_task_panes(st_, app_);
  };
  show(body, 1000);
  st_.selected_task = "a";
  // The width the three panes need, in multiples of the text size, plus the two gaps between them,
  // the margin and 10 pixels to spare.
  const float wide = ui_em(15 + 22 + 12) + 2 * ImGui::GetStyle().ItemSpacing.x + margin + 10;
  show(body, wide);
  EXPECT_NE(drawn("Due soon", true), nullptr);
  EXPECT_EQ(drawn("Back to the list", true), nullptr);
  // 20 pixels less leaves the panes 10 short of that sum. The narrow flag is not set here, so it
  // is the lack of room alone that puts the editor in the lists' place.
  show(body, wide - 20);
  EXPECT_EQ(drawn("Due soon", true), nullptr);
  ASSERT_NE(drawn("Back to the list", true), nullptr);
  EXPECT_NE(drawn("Close"), nullptr);
}
