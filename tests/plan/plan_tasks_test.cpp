/*
 * Checks the functions that create, list, move, finish and delete tasks and projects in a Store,
 * along with the labels and paths read from them. The fixture's helpers write records straight
 * into the Store, so a state that task_move would refuse, such as two tasks naming each other as
 * parent, can still be set up. Results are read both through the functions and from the stored
 * fields, because the two can differ once a link is broken.
 */
#include "plan/tasks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json_util.h"

namespace {

using Ids = std::vector<std::string>;

class TasksTest : public ::testing::Test {
 protected:
  Store s_;

  // A task with a fixed id and creation time, so list orders are known.
  void task(const std::string& id, json fields = json::object(), int64_t created = 0) {
    fields["id"] = id;
    if (!fields.contains("title")) fields["title"] = id;
    fields["created_at"] = created;
    store_put(s_, "tasks", fields);
  }
  void put(const std::string& coll, const std::string& id, json fields) {
    fields["id"] = id;
    store_put(s_, coll, fields);
  }
  // A chain of tasks: ids[0] top-level, each next one under the one before.
  void chain(const Ids& ids, json fields = json::object()) {
    for (size_t i = 0; i < ids.size(); ++i) {
      json f = fields;
      // The index doubles as the creation time, so chain({"top", "sub"}) stores them at 0 and 1. A
      // parent_id passed in fields survives only on the first task.
      if (i > 0) f["parent_id"] = ids[i - 1];
      task(ids[i], f, static_cast<int64_t>(i));
    }
  }
  // Gives the stored record itself, so a test can edit a field in place without store_put. The id
  // has to name a live task, as the pointer is dereferenced directly.
  json& rec(const std::string& id) { return *store_get(s_, "tasks", id); }
  std::string str(const std::string& id, const char* key) { return json_get_string(rec(id), key); }
  static Ids ids_of(const std::vector<json*>& records) {
    Ids out;
    for (const json* r : records) out.push_back(json_get_string(*r, "id"));
    return out;
  }
};

// The parent supplies the project and the project supplies the course. So course-p wins over the
// parent's own course-x and the draft's course-draft, and p wins over the draft's project.
TEST_F(TasksTest, CreateTakesCourseAndProjectFromParentThenProject) {
  put("projects", "p", {{"title", "Thesis"}, {"subject_id", "course-p"}});
  task("parent", {{"subject_id", "course-x"}, {"project_id", "p"}});

  TaskDraft d;
  d.title = "child";
  d.subject_id = "course-draft";
  d.project_id = "other";
  d.parent_id = "parent";
  const json& child = task_create(s_, d);
  EXPECT_EQ(json_get_string(child, "subject_id"), "course-p");
  EXPECT_EQ(json_get_string(child, "project_id"), "p");

  // A parent that was deleted: the draft's own course and project stay, and
  // the stored parent too, but the task lists as top-level.
  store_remove(s_, "tasks", "parent");
  d.project_id = "";
  const std::string orphan = json_get_string(task_create(s_, d), "id");
  EXPECT_EQ(str(orphan, "subject_id"), "course-draft");
  EXPECT_EQ(str(orphan, "parent_id"), "parent");
  EXPECT_EQ(task_parent_id(s_, rec(orphan)), "");
  EXPECT_EQ(ids_of(task_course_tasks(s_, "course-draft")), Ids{orphan});
}

TEST_F(TasksTest, CreateClampsAndLeavesOutEmptyFields) {
  struct Case {
    int minutes, priority, due_minute;
    std::vector<std::string> tags;
    std::string notes;
    int want_minutes, want_priority;
  };
  // Priority is held to 1..4 (0 becomes 1, 9 becomes 4) and minutes to at least 0 (-5 becomes 0).
  // A due_minute of 0 is a real time, midnight, so it has to be kept while -1 is left out.
  const Case cases[] = {
      {-5, 0, -1, {}, "", 0, 1},
      {30, 9, 0, {"exam"}, "read ch. 2", 30, 4},
      {90, 2, 600, {}, "", 90, 2},
  };
  for (const Case& c : cases) {
    TaskDraft d;
    d.minutes = c.minutes;
    d.priority = c.priority;
    d.due_minute = c.due_minute;
    d.tags = c.tags;
    d.notes = c.notes;
    const json& t = task_create(s_, d);
    SCOPED_TRACE(json_dump(t, -1));
    // The fallback of -9, like the 0 and true further down, is a value the check would reject, so
    // a field that was never written fails instead of passing by default.
    EXPECT_EQ(json_get_int(t, "minutes", -9), c.want_minutes);
    EXPECT_EQ(json_get_int(t, "priority", -9), c.want_priority);
    EXPECT_EQ(t.contains("due_minute"), c.due_minute >= 0);
    EXPECT_EQ(t.contains("tags"), !c.tags.empty());
    EXPECT_EQ(t.contains("notes"), !c.notes.empty());
    EXPECT_EQ(json_get_int(t, "due_day", 0), -1);
    EXPECT_FALSE(json_get_bool(t, "done", true));
  }
}

TEST_F(TasksTest, ListsGoByValidParentInCreationOrder) {
  put("projects", "p", {{"subject_id", "c"}});
  put("projects", "gone", {{"subject_id", "c"}});
  store_remove(s_, "projects", "gone");
  task("b", {{"subject_id", "c"}}, 5);
  task("a", {{"subject_id", "c"}}, 5);  // same time: by id
  task("old", {{"subject_id", "c"}}, 1);
  task("in-p", {{"subject_id", "c"}, {"project_id", "p"}}, 2);
  task("in-gone", {{"subject_id", "c"}, {"project_id", "gone"}}, 3);
  task("sub2", {{"parent_id", "a"}, {"subject_id", "c"}}, 9);
  task("sub1", {{"parent_id", "a"}, {"subject_id", "c"}}, 8);
  // Two tasks whose parent links point at each other.
  task("x", {{"parent_id", "y"}, {"subject_id", "c"}}, 20);
  // Neither link of the pair counts as valid, so x and y both list as top-level. task_has_subtasks
  // and task_subtree_ids go by the stored links instead, and the walk from x ends at y rather than
  // looping.
  task("y", {{"parent_id", "x"}, {"subject_id", "c"}}, 21);

  EXPECT_EQ(ids_of(task_course_tasks(s_, "c")), (Ids{"old", "in-gone", "a", "b", "x", "y"}));
  EXPECT_EQ(ids_of(task_project_tasks(s_, "p")), Ids{"in-p"});
  EXPECT_EQ(ids_of(task_subtasks(s_, "a")), (Ids{"sub1", "sub2"}));
  EXPECT_TRUE(ids_of(task_subtasks(s_, "x")).empty());
  EXPECT_TRUE(task_has_subtasks(s_, "x"));  // stored links count here
  EXPECT_FALSE(task_has_subtasks(s_, "b"));
  EXPECT_EQ(task_subtree_ids(s_, "x"), (Ids{"x", "y"}));
  EXPECT_EQ(task_subtree_ids(s_, "a"), (Ids{"a", "sub1", "sub2"}));
  EXPECT_TRUE(task_subtree_ids(s_, "nope").empty());
}

// A missing due_day and -1 both mean no due day and sort after the dated projects. Done outranks
// the date, so project 5 comes last in spite of its due day of 1.
TEST_F(TasksTest, ProjectsOpenFirstThenDueDayThenTitle) {
  put("projects", "1", {{"title", "zeta"}, {"subject_id", "c"}, {"due_day", -1}});
  put("projects", "2", {{"title", "Beta"}, {"subject_id", "c"}});
  put("projects", "3", {{"title", "alpha"}, {"subject_id", "c"}, {"due_day", 20}});
  put("projects", "4", {{"title", "early"}, {"subject_id", "c"}, {"due_day", 10}});
  put("projects", "5", {{"title", "done"}, {"subject_id", "c"}, {"due_day", 1}, {"done", true}});
  put("projects", "6", {{"title", "none"}, {"subject_id", ""}});
  EXPECT_EQ(ids_of(task_projects(s_, "c")), (Ids{"4", "3", "2", "1", "5"}));
  EXPECT_EQ(ids_of(task_projects(s_, "")), Ids{"6"});

  task_project_set_done(s_, "4", true, 30);
  EXPECT_EQ(json_get_int(*store_get(s_, "projects", "4"), "done_day", 0), 30);
  task_project_set_done(s_, "4", false, 31);
  EXPECT_EQ(json_get_int(*store_get(s_, "projects", "4"), "done_day", 0), -1);
}

// Depth counts the task itself, so a top-level task has depth 1 and 0 is left for an id that names
// no task. Height counts downward in the same way: t60 to t69 is 10.
TEST_F(TasksTest, ParentWalkAndDepth) {
  Ids ids;
  for (int i = 0; i < 70; ++i) ids.push_back("t" + std::to_string(i));
  chain(ids);
  EXPECT_EQ(task_parent_id(s_, rec("t69")), "t68");
  EXPECT_EQ(task_depth(s_, "t69"), 70);
  EXPECT_EQ(task_depth(s_, "t0"), 1);
  EXPECT_EQ(task_depth(s_, "nope"), 0);
  EXPECT_EQ(task_depth(s_, ""), 0);
  EXPECT_EQ(task_subtree_height(s_, "t60"), 10);
  // Past a nesting of 50 the height stops growing.
  EXPECT_EQ(task_subtree_height(s_, "t0"), 51);
}

// The level limit applies to the whole moved tree, not just the task. top has height 3, so under
// l3 at depth 3 its leaf would sit at level 6; under l2, in the next test, it sits at 5 and the
// move goes through.
TEST_F(TasksTest, MoveRefusals) {
  chain({"top", "mid", "leaf"});  // height 3
  chain({"l1", "l2", "l3"});
  put("projects", "gone", {{"title", "g"}});
  store_remove(s_, "projects", "gone");
  struct Case {
    const char* task;
    const char* project;
    const char* parent;
    const char* message;
  };
  // Rows naming a task, project or parent that can't be found are refused with an empty message,
  // so a caller has to go by the return value and not by the text.
  const Case cases[] = {
      {"top", "", "top", "A task can't be its own subtask."},
      {"top", "", "leaf", "That task is one of this task's own subtasks."},
      {"top", "", "l3", "That would nest subtasks more than 5 levels deep."},
      {"top", "", "missing", ""},
      {"top", "gone", "", ""},
      {"missing", "", "", ""},
  };
  for (const Case& c : cases) {
    const int64_t gen = s_.generation;
    std::string error;
    EXPECT_FALSE(task_move(s_, c.task, c.project, c.parent, &error)) << c.parent;
    EXPECT_EQ(error, c.message) << c.parent;
    EXPECT_EQ(s_.generation, gen) << "a refused move changed the store";
  }
  EXPECT_FALSE(task_move(s_, "top", "", "top"));  // no error text given
}

TEST_F(TasksTest, MoveRefilesTheWholeSubtree) {
  put("projects", "p", {{"subject_id", "bio"}});
  chain({"top", "mid", "leaf"}, {{"subject_id", "chem"}});
  chain({"l1", "l2"}, {{"subject_id", "bio"}, {"project_id", "p"}});

  // No project called ignored exists, yet the move succeeds: when a parent is given, the project
  // is taken from it, here p.
  ASSERT_TRUE(task_move(s_, "top", "ignored", "l2"));
  EXPECT_EQ(task_depth(s_, "leaf"), 5);
  EXPECT_EQ(str("top", "parent_id"), "l2");
  EXPECT_EQ(str("mid", "parent_id"), "top");
  for (const char* id : {"top", "mid", "leaf"}) {
    EXPECT_EQ(str(id, "subject_id"), "bio") << id;
    EXPECT_EQ(str(id, "project_id"), "p") << id;
  }

  // Back to top level with no project: the course stays.
  ASSERT_TRUE(task_move(s_, "top", "", ""));
  EXPECT_EQ(str("top", "parent_id"), "");
  EXPECT_EQ(str("leaf", "project_id"), "");
  EXPECT_EQ(str("leaf", "subject_id"), "bio");
}

// A block without a status counts as planned, so no-status is removed along with planned. Done and
// skipped blocks and logged sessions stay, even though their task_id no longer leads to a task.
TEST_F(TasksTest, DeleteKeepsPastStudyTime) {
  chain({"top", "sub"});
  task("other");
  put("blocks", "planned", {{"task_id", "top"}, {"status", "planned"}});
  put("blocks", "no-status", {{"task_id", "sub"}});
  put("blocks", "done", {{"task_id", "top"}, {"status", "done"}});
  put("blocks", "skipped", {{"task_id", "sub"}, {"status", "skipped"}});
  put("blocks", "other", {{"task_id", "other"}});
  put("sessions", "s", {{"task_id", "top"}, {"minutes", 30}});

  task_delete_subtree(s_, "top");
  EXPECT_EQ(store_get(s_, "tasks", "top"), nullptr);
  EXPECT_EQ(store_get(s_, "tasks", "sub"), nullptr);
  EXPECT_EQ(store_get(s_, "blocks", "planned"), nullptr);
  EXPECT_EQ(store_get(s_, "blocks", "no-status"), nullptr);
  for (const char* id : {"done", "skipped", "other"}) EXPECT_NE(store_get(s_, "blocks", id), nullptr) << id;
  EXPECT_NE(store_get(s_, "sessions", "s"), nullptr);
}

TEST_F(TasksTest, DeleteProjectWithOrWithoutItsTasks) {
  // Both passes run in one fixture object, so the Store is replaced first; otherwise the deletions
  // of one pass would carry into the next.
  for (bool with_tasks : {true, false}) {
    Store fresh;
    s_ = fresh;
    put("projects", "p", {{"subject_id", "c"}});
    chain({"top", "sub"}, {{"subject_id", "c"}, {"project_id", "p"}});
    task("outside", {{"subject_id", "c"}}, 5);
    task_project_delete(s_, "p", with_tasks);
    SCOPED_TRACE(with_tasks);
    EXPECT_EQ(store_get(s_, "projects", "p"), nullptr);
    EXPECT_NE(store_get(s_, "tasks", "outside"), nullptr);
    if (with_tasks) {
      EXPECT_EQ(store_get(s_, "tasks", "top"), nullptr);
      EXPECT_EQ(store_get(s_, "tasks", "sub"), nullptr);
    } else {
      EXPECT_EQ(str("top", "project_id"), "");
      EXPECT_EQ(str("sub", "parent_id"), "top");
      EXPECT_EQ(ids_of(task_course_tasks(s_, "c")), (Ids{"top", "outside"}));
    }
  }
}

TEST_F(TasksTest, DoneTreeKeepsDoneDayOfTasksAlreadyDone) {
  chain({"top", "sub", "leaf"});
  // leaf is finished on day 5, before its parents. Finishing the tree on day 9 stamps only the
  // tasks still open, so the earlier day survives.
  rec("leaf")["done"] = true;
  rec("leaf")["done_day"] = 5;
  task_set_done_tree(s_, "top", true, 9);
  EXPECT_EQ(json_get_int(rec("top"), "done_day", 0), 9);
  EXPECT_EQ(json_get_int(rec("sub"), "done_day", 0), 9);
  EXPECT_EQ(json_get_int(rec("leaf"), "done_day", 0), 5);
  task_set_done_tree(s_, "sub", false, 10);
  EXPECT_TRUE(json_get_bool(rec("top"), "done", false));
  EXPECT_FALSE(json_get_bool(rec("leaf"), "done", true));
  EXPECT_EQ(json_get_int(rec("leaf"), "done_day", 0), -1);
}

TEST_F(TasksTest, Breadcrumb) {
  put("subjects", "c", {{"name", "Course"}});
  put("projects", "p", {{"title", "Project"}, {"subject_id", "c"}});
  chain({"top", "mid", "leaf"}, {{"subject_id", "c"}, {"project_id", "p"}});
  rec("top")["title"] = "Top";
  rec("mid")["title"] = "Mid";
  rec("leaf")["title"] = "Leaf";
  chain({"a", "b"});
  EXPECT_EQ(task_breadcrumb(s_, "leaf"), "Course \u203A Project \u203A Top \u203A Mid \u203A Leaf");
  EXPECT_EQ(task_breadcrumb(s_, "b"), "a \u203A b");
  EXPECT_EQ(task_breadcrumb(s_, "nope"), "");
}

TEST(TaskPriority, ReadClampedAndLabelled) {
  struct Case {
    json task;
    int priority;
    const char* label;
  };
  // A missing or non-numeric priority reads as 3, while a number out of range moves to the nearest
  // end: 0 becomes 1 and 7 becomes 4. Unset must not turn into urgent.
  const Case cases[] = {
      {json::object(), 3, "Normal"},           {{{"priority", 0}}, 1, "Urgent"},
      {{{"priority", 2}}, 2, "High"},          {{{"priority", 7}}, 4, "Low"},
      {{{"priority", "high"}}, 3, "Normal"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(task_priority(c.task), c.priority) << c.task.dump();
    EXPECT_STREQ(task_priority_label(c.priority), c.label);
  }
  EXPECT_STREQ(task_priority_label(0), "Urgent");
  EXPECT_STREQ(task_priority_label(7), "Low");
}

}  // namespace
