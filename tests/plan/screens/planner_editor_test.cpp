// The Planner's task editor: the fields written at once (estimate, due day
// and time), start-focusing minutes, course and project only on a top-level
// task (a new course taking the subtree along), attaching and opening links,
// subtasks and steps, deleting, and its Arabic texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plan/links.h"
#include "plan/prefs.h"
#include "plan/screens/planner_editor.h"
#include "plan/tasks.h"
#include "support/planner_screen_fixture.h"
#include "ui/charts.h"
#include "ui/rtl_hooks.h"
#include "ui/theme.h"

namespace {

using Strings = std::vector<std::string>;

// The texts one frame drew.
Strings g_drawn;
// A free function can't reach the fixture, so the texts collect in a global. It only appends and
// copies the bytes between begin and end; shown() does the clearing.
void note_drawn(ImDrawList*, float, const ImVec2&, float, const ImVec4&, const char* begin, const char* end) {
  g_drawn.emplace_back(begin, end);
}

// The editor is drawn alone in the window "w" over a small store: two courses, a project of one of
// them, and the selected task t1 of 120 minutes. Tests find a widget by hashing its label as ImGui
// does, or by its drawn text, and check the store, the toasts and the next frame's texts.
class TaskEditor : public PlannerScreenFixture {
 protected:
  Strings opened_;  // what the system was asked to open

  void SetUp() override {
    PlannerScreenFixture::SetUp();
    // Room for the whole editor: items outside the window aren't drawn.
    ImGui::GetIO().DisplaySize = ImVec2(1000, 2400);
    // The form lives outside the fixture and would carry typed text over from one test to the
    // next.
    planner_editor_form() = PlannerEditorForm{};
    rtl_install_hooks();
    rtl_capture_hook = note_drawn;
    app_.platform.open_external = [this](const std::string& text) {
      opened_.push_back(text);
      return true;
    };
    app_.handoffs.open_note = [this](App&, std::string_view note) { opened_.push_back("note " + std::string(note)); };
    put_record("subjects", {{"id", "bio"}, {"name", "Biology"}});
    put_record("subjects", {{"id", "chem"}, {"name", "Chemistry"}});
    put_record("projects", {{"id", "p1"}, {"title", "Thesis"}, {"subject_id", "bio"}});
    put_record("tasks", {{"id", "t1"}, {"title", "Essay"}, {"subject_id", "bio"}, {"minutes", 120}});
    st_.selected_task = "t1";
  }
  void TearDown() override {
    // Taken off before the base class tears down, so that frames drawn by later tests don't go on
    // filling g_drawn.
    rtl_capture_hook = nullptr;
    PlannerScreenFixture::TearDown();
  }
  void body() { planner_task_editor(st_, app_); }
  // One complete frame. The window covers the whole enlarged display, so nothing of the editor is
  // clipped and missing from the captured texts.
  void show() {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 2400));
    ImGui::Begin("w", nullptr, kFixed);
    body();
    ImGui::End();
    ImGui::Render();
  }
  // The texts a frame of the editor draws.
  Strings shown() {
    // Cleared before the frame and returned as a copy: the result holds one frame only and isn't
    // changed by the frames that later helpers draw.
    g_drawn.clear();
    show();
    return g_drawn;
  }
  // Matches a whole drawn text, not a part of one, and draws a new frame for each question.
  bool shows(const std::string& text) {
    const Strings all = shown();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  void press(const char* label) { press_id(in_window(label)); }
  void click(const std::string& text) { click_drawn_text(text, [&] { show(); }); }
  // Draws first, so that a popup opened by the last press has its window by now. Gives null when
  // none is open, which tests also use to check that one has closed.
  ImGuiWindow* top_popup() {
    show();
    return GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
  }
  // ImGui carries out ActivateItemByID in the frame after the call: the first frame makes sure the
  // item exists, the second presses it, and the third shows what the press changed.
  void press_id(ImGuiID id) {
    show();
    ImGui::ActivateItemByID(id);
    show();
    show();
  }
  // A failed ASSERT in a helper returns from the helper only; the test itself runs on.
  void press_in_popup(const char* label) {
    ImGuiWindow* popup = top_popup();
    ASSERT_NE(popup, nullptr) << label;
    // The popup's own id is the seed, so this reaches only items directly in the popup. Entries
    // under a pushed id, such as the courses in the combo, are hashed step by step in the tests.
    press_id(ImHashStr(label, 0, popup->ID));
  }
  void type(ImGuiID id, const char* text) {
    type_and_enter(id, text, [&] { show(); });
  }
  // Draws first because the lookup gives null until "w" has been drawn once. An empty label hashes
  // to the seed itself, so in_window("") is the window's own id.
  ImGuiID in_window(const char* label) {
    show();
    return ImHashStr(label, 0, ImGui::FindWindowByName("w")->ID);
  }
  // For ids known to exist: a missing record would be dereferenced as null. Tests of deleted tasks
  // use get() instead.
  const json& task(const std::string& id) { return *get("tasks", id); }
};

TEST_F(TaskEditor, TheEstimateIsKeptBetweenNothingAndAHundredHours) {
  struct Case {
    const char* typed;
    int stored;
  };
  // The upper limit is 100 * 60 = 6000 minutes. The task starts at 120, so the 0 stored for "-5"
  // comes from the limit and not from ignored input.
  for (const Case& c : {Case{"-5", 0}, {"7000", 6000}, {"45", 45}, {"0", 0}}) {
    type(in_window("##Estimate (min)"), c.typed);
    EXPECT_EQ(json_get_int(task("t1"), "minutes", -1), c.stored) << c.typed;
  }
  // The same limits straight on the function, with the values at both edges, 1 and 6000, which
  // must pass unchanged.
  for (const Case& c : {Case{"-5", 0}, {"0", 0}, {"1", 1}, {"6000", 6000}, {"7000", 6000}})
    EXPECT_EQ(planner_estimate_minutes(std::stoi(c.typed)), c.stored) << c.typed;
}

TEST_F(TaskEditor, StartFocusingMinutes) {
  struct Case {
    int left, max_block, minutes;
  };
  // The time left is cut to the longest block and raised to at least 10: 200 gives 90, 5 gives 10.
  // With nothing left it starts from 25, cut to 20 by a block of 20. The lower limit wins over the
  // block, so 0 left with a block of 5 still gives 10.
  for (const Case& c : {Case{200, 90, 90}, {5, 90, 10}, {0, 90, 25}, {0, 20, 20}, {0, 10, 10}, {60, 90, 60},
                        {10, 90, 10}, {9, 90, 10}, {0, 5, 10}})
    EXPECT_EQ(planner_focus_minutes(c.left, c.max_block), c.minutes) << c.left << " " << c.max_block;

  // The button starts a session for the task's course on the Focus screen;
  // nothing is logged yet.
  std::vector<std::string> started;
  // Stands in for the Focus screen, so the press can be counted without a session really starting.
  app_.handoffs.focus_start_for_block = [&](App&, const std::string& course, const std::string& task,
                                            const std::string& block, int minutes) {
    started.push_back(course + "/" + task + "/" + block + "/" + std::to_string(minutes));
  };
  press("Start focusing");
  EXPECT_TRUE(take_toasts().empty());
  EXPECT_EQ(started.size(), 1u);
  EXPECT_TRUE(store_list(app_.store, "sessions").empty());
}

// The time picker shows only beside a due day; clearing the day leaves the
// stored time alone.
TEST_F(TaskEditor, TheDueTimeNeedsADueDay) {
  (*get("tasks", "t1"))["due_minute"] = 1020;
  // The field was set through the json directly, so the store is told about the change. 1020
  // minutes are 17 * 60, the "17:00" looked for.
  store_touch(app_.store, "tasks", "t1");
  EXPECT_FALSE(shows("17:00"));
  (*get("tasks", "t1"))["due_day"] = app_.today + 2;
  store_touch(app_.store, "tasks", "t1");
  EXPECT_TRUE(shows("17:00"));

  // The button's label holds the day it shows, and the part before "##" is hashed too, so the id
  // has to be built from the same day text.
  const std::string day_button = ui_day_short_text(app_.today + 2) + "##btn";
  press_id(ImHashStr(day_button.c_str(), 0, in_window("due")));  // opens the day picker
  press_in_popup("No date");
  // "No date" stores -1. The fallback of 0 makes a missing field fail here rather than pass as
  // cleared.
  EXPECT_EQ(json_get_int(task("t1"), "due_day", 0), -1);
  EXPECT_EQ(json_get_int(task("t1"), "due_minute", 0), 1020);
  EXPECT_FALSE(shows("17:00"));
}

TEST_F(TaskEditor, OnlyATopLevelTaskHasACourseAndProject) {
  // The parent_id alone makes this a subtask; its course is set, so the missing "Biology" below
  // isn't due to an empty field.
  put_record("tasks", {{"id", "t2"}, {"title", "Outline"}, {"subject_id", "bio"}, {"parent_id", "t1"}});
  EXPECT_TRUE(shows("Course"));
  EXPECT_TRUE(shows("Project"));
  EXPECT_TRUE(shows("(none)"));
  st_.selected_task = "t2";
  // One captured frame serves all four checks.
  const Strings sub = shown();
  for (const char* hidden : {"Course", "Project", "(none)", "Biology"})
    EXPECT_EQ(std::count(sub.begin(), sub.end(), hidden), 0) << hidden;
}

// Picking another course moves the task out of its project and takes its
// whole subtree along: a parent and its subtasks share one course.
TEST_F(TaskEditor, ANewCourseTakesTheSubtreeAlong) {
  ASSERT_TRUE(task_move(app_.store, "t1", "p1", ""));
  // t3 hangs under t2, not under t1, so the change has to go down two levels. "other" shares the
  // old course but not the parent, and must stay where it is.
  put_record("tasks", {{"id", "t2"}, {"title", "Outline"}, {"subject_id", "bio"}, {"project_id", "p1"}, {"parent_id", "t1"}});
  put_record("tasks", {{"id", "t3"}, {"title", "Sources"}, {"subject_id", "bio"}, {"project_id", "p1"}, {"parent_id", "t2"}});
  put_record("tasks", {{"id", "other"}, {"title", "Lab"}, {"subject_id", "bio"}});

  press("Course");
  ImGuiWindow* combo = top_popup();
  ASSERT_NE(combo, nullptr);
  // Each entry is drawn under its course's id, so the hash goes from the combo to "chem" and then
  // to the name.
  press_id(ImHashStr("Chemistry", 0, ImHashStr("chem", 0, combo->ID)));
  for (const char* id : {"t1", "t2", "t3"}) {
    EXPECT_EQ(json_get_string(task(id), "subject_id"), "chem") << id;
    // The project belongs to Biology, so keeping it would leave the tasks in a project of another
    // course.
    EXPECT_EQ(json_get_string(task(id), "project_id"), "") << id;
  }
  EXPECT_EQ(json_get_string(task("t2"), "parent_id"), "t1");
  EXPECT_EQ(json_get_string(task("other"), "subject_id"), "bio");

  // No course: the subtree follows too.
  planner_task_set_course(app_.store, "t1", "");
  // The fallback "x" tells a field stored as empty from one that is missing.
  for (const char* id : {"t1", "t2", "t3"}) EXPECT_EQ(json_get_string(task(id), "subject_id", "x"), "") << id;
  EXPECT_TRUE(take_toasts().empty());
}

TEST_F(TaskEditor, TheProjectComboMovesTheTask) {
  put_record("tasks", {{"id", "t2"}, {"title", "Outline"}, {"subject_id", "bio"}, {"parent_id", "t1"}});
  press("##Project");
  // Picking what is already set has to be harmless, so this comes before the real move.
  press_in_popup("(none)");  // already without a project
  EXPECT_EQ(json_get_string(task("t1"), "project_id"), "");
  press("##Project");
  ImGuiWindow* combo = top_popup();
  ASSERT_NE(combo, nullptr);
  press_id(ImHashStr("Thesis", 0, ImHashStr("p1", 0, combo->ID)));
  EXPECT_EQ(json_get_string(task("t1"), "project_id"), "p1");
  // A subtask follows its parent into the project, and out of it again below.
  EXPECT_EQ(json_get_string(task("t2"), "project_id"), "p1");
  EXPECT_TRUE(shows("Thesis"));
  press("##Project");
  press_in_popup("(none)");
  EXPECT_EQ(json_get_string(task("t1"), "project_id"), "");
  EXPECT_EQ(json_get_string(task("t2"), "project_id"), "");
}

TEST_F(TaskEditor, TheTitleIsKeptOnEnterWhenNotBlank) {
  type(in_window("##title"), "  Long essay ");
  EXPECT_EQ(json_get_string(task("t1"), "title"), "Long essay");
  // Blanks alone trim down to nothing, and the old title stays rather than being emptied.
  type(in_window("##title"), "   ");
  EXPECT_EQ(json_get_string(task("t1"), "title"), "Long essay");
}

TEST_F(TaskEditor, AttachingAWebPage) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  for (const Case& c : {Case{"example.org", "https://example.org"}, {"http://example.org/a", "http://example.org/a"},
                        {" ftp://x.org ", "ftp://x.org"}}) {
    press("+ Attach");
    // Kind 4 is the web page, stored as "url". It is set once the popup is open, in place of a
    // click on the kind.
    planner_editor_form().attach_kind = 4;
    ImGuiWindow* popup = top_popup();
    ASSERT_NE(popup, nullptr);
    type(ImHashStr("##ref", 0, popup->ID), c.typed);
    press_in_popup("Attach");
    const std::vector<Link> links = task_links_read(task("t1"));
    ASSERT_FALSE(links.empty()) << c.typed;
    EXPECT_EQ(links.back().kind, "url");
    EXPECT_EQ(links.back().ref, c.stored);
    EXPECT_EQ(planner_editor_form().attach_ref, "") << c.typed;
    EXPECT_EQ(top_popup(), nullptr) << c.typed;
  }

  // The same address again: refused, the popup stays with its text.
  press("+ Attach");
  planner_editor_form().attach_ref = "example.org";
  press_in_popup("Attach");
  EXPECT_EQ(task_links_read(task("t1")).size(), 3u);
  EXPECT_NE(top_popup(), nullptr);
  EXPECT_EQ(planner_editor_form().attach_ref, "example.org");
  EXPECT_TRUE(take_toasts().empty());
}

// Links open by the Calendar's rule; "remove" takes one away.
TEST_F(TaskEditor, OpeningAndRemovingLinks) {
  put_record("notes", {{"id", "n1"}, {"title", "Skull"}});
  // One link for each outcome: an address that opens, a note that exists, an address the rule
  // refuses, and a note that is gone and known only by its stored label.
  const std::vector<Link> links = {{"url", "https://example.org/a", ""},
                                   {"material", "n1", ""},
                                   {"url", "javascript:alert(1)", ""},
                                   {"material", "gone", "Old notes"}};
  for (const Link& l : links) ASSERT_TRUE(task_link_add(app_.store, "tasks", "t1", l));
  EXPECT_TRUE(shows("Note: Old notes  (missing)"));
  EXPECT_TRUE(shows("Note: Skull"));
  struct Case {
    int index;
    Strings toasts;
    Strings opened;
  };
  for (const Case& c : {Case{0, {}, {"https://example.org/a"}},
                        {1, {}, {"note n1"}},
                        {2, {"error: That link can't be opened."}, {}},
                        {3, {"error: That note was deleted."}, {}}}) {
    opened_.clear();
    // The visible text is part of the id, so the label has to be rebuilt exactly as drawn, with
    // the "(missing)" of the last link.
    const std::string label = task_link_label(app_.store, links[static_cast<size_t>(c.index)]) +
                              (c.index == 3 ? "  (missing)" : "") + "##l";
    // Every link is drawn under its index as a pushed integer, which ImGui hashes by its bytes;
    // hence ImHashData on the number and then the label on top.
    press_id(ImHashStr(label.c_str(), 0, ImHashData(&c.index, sizeof c.index, in_window(""))));
    EXPECT_EQ(take_toasts(), c.toasts) << c.index;
    EXPECT_EQ(opened_, c.opened) << c.index;
  }
  const int second = 1;
  press_id(ImHashStr("remove", 0, ImHashData(&second, sizeof second, in_window(""))));
  const std::vector<Link> left = task_links_read(task("t1"));
  ASSERT_EQ(left.size(), 3u);
  // With the note at index 1 gone, the refused address moves up from index 2 to take its place.
  EXPECT_EQ(left[1].ref, "javascript:alert(1)");
}

TEST_F(TaskEditor, StepsBecomeOrderedSubtasks) {
  // A subtask that is there already, to show that the new steps are put after it.
  put_record("tasks", {{"id", "t0"}, {"title", "Earlier"}, {"parent_id", "t1"}});
  st_.steps_in_order = true;
  press("Break it into steps");
  // "->" parts the steps, and a time at the end becomes the estimate and leaves the title: "Read
  // 2h" is previewed as "Read  (2h)" and stored as "Read". "Check" has no time and so no brackets.
  st_.steps_text = "Read 2h -> Draft 3h -> Check";
  const Strings texts = shown();
  for (const char* text : {"Read  (2h)", "Draft  (3h)", "Check", "Add 3 steps"})
    EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 1) << text;
  // Clicked by its drawn text, since the label changes with the number of steps.
  click("Add 3 steps");
  EXPECT_EQ(st_.steps_text, "");
  EXPECT_TRUE(json_get_bool(task("t1"), "in_order", false));
  EXPECT_EQ(take_toasts(), Strings{"Added. Plan my study time puts them on the calendar in order."});
  const std::vector<json*> subs = task_subtasks(app_.store, "t1");
  Strings titles;
  for (const json* s : subs) titles.push_back(json_get_string(*s, "title"));
  EXPECT_EQ(titles, (Strings{"Earlier", "Read", "Draft", "Check"}));
  EXPECT_TRUE(shows("Subtasks (done one after another)"));

  st_.steps_text = "Only one 45m";
  EXPECT_TRUE(shows("Add 1 step"));
  st_.steps_text = "";
  EXPECT_TRUE(shows("Add 0 steps"));
  click("Add 0 steps");  // disabled
  // One earlier subtask and three steps make 4; the click on the disabled button added nothing.
  EXPECT_EQ(task_subtasks(app_.store, "t1").size(), 4u);
  EXPECT_TRUE(take_toasts().empty());
}

TEST_F(TaskEditor, APlusSubtaskLine) {
  type(in_window("##sub"), "  Find sources ");
  const std::vector<json*> subs = task_subtasks(app_.store, "t1");
  ASSERT_EQ(subs.size(), 1u);
  EXPECT_EQ(json_get_string(*subs[0], "title"), "Find sources");
  EXPECT_EQ(json_get_string(*subs[0], "subject_id"), "bio");
  // The typed line names no priority, so 3 is what a new subtask gets; the fallback of 0 would
  // show a field left out.
  EXPECT_EQ(json_get_int(*subs[0], "priority", 0), 3);
  EXPECT_EQ(planner_editor_form().subtask, "");

  // Five levels deep: nothing more below, and the text stays.
  std::string parent = "t1";
  // t1 is the first level and l2 to l5 hang below one another, so l5 is at depth 5, the deepest
  // allowed.
  for (int level = 2; level <= 5; ++level) {
    const std::string id = "l" + std::to_string(level);
    put_record("tasks", {{"id", id}, {"title", id}, {"parent_id", parent}});
    parent = id;
  }
  ASSERT_EQ(task_depth(app_.store, "l5"), 5);
  st_.selected_task = "l5";
  type(in_window("##sub"), "Too deep");
  EXPECT_TRUE(task_subtasks(app_.store, "l5").empty());
  // The refused text stays in the field, whereas an accepted one is cleared, so nothing typed is
  // lost.
  EXPECT_EQ(planner_editor_form().subtask, "Too deep");
}

TEST_F(TaskEditor, DeletingAsksFirstAndClosing) {
  put_record("tasks", {{"id", "t2"}, {"title", "Outline"}, {"parent_id", "t1"}});
  press("Delete the task");
  EXPECT_NE(get("tasks", "t1"), nullptr);
  EXPECT_EQ(st_.selected_task, "t1");
  // The press above only opened the confirmation "deltask"; its window id seeds the hash of the
  // button that really deletes.
  press_id(ImHashStr("Delete", 0, ImGui::FindWindowByName("deltask")->ID));
  EXPECT_EQ(get("tasks", "t1"), nullptr);
  // Deleting a task takes its subtasks along, so none is left with a parent that doesn't exist.
  EXPECT_EQ(get("tasks", "t2"), nullptr);
  EXPECT_EQ(st_.selected_task, "");

  put_record("tasks", {{"id", "t3"}, {"title", "Next"}});
  st_.selected_task = "t3";
  press("Close");
  EXPECT_EQ(st_.selected_task, "");
  EXPECT_NE(get("tasks", "t3"), nullptr);
  // A selection whose task is gone draws no editor, not even its Close button.
  st_.selected_task = "gone";
  EXPECT_FALSE(shows("Close"));
}

TEST_F(TaskEditor, TheDoneBoxClosesTheSubtree) {
  put_record("tasks", {{"id", "t2"}, {"title", "Outline"}, {"parent_id", "t1"}});
  press("Done");
  EXPECT_TRUE(json_get_bool(task("t1"), "done", false));
  EXPECT_TRUE(json_get_bool(task("t2"), "done", false));
  // The subtask gets today's date as well, not just the flag.
  EXPECT_EQ(json_get_int(task("t2"), "done_day", 0), app_.today);
}

// Every text the editor draws has its Arabic entry: a task in a project
// with a due day and time, logged minutes, links of every kind (one
// missing), subtasks in order, the steps tool, the attach popup of each kind
// and the delete confirmation.
TEST_F(TaskEditor, EveryTextHasAnArabicEntry) {
  put_record("decks", {{"id", "d1"}, {"name", "Bones"}});
  put_record("banks", {{"id", "q1"}, {"name", "Bones quiz"}});
  put_record("notes", {{"id", "n1"}, {"title", "Skull"}});
  ASSERT_TRUE(task_move(app_.store, "t1", "p1", ""));
  json& t = *get("tasks", "t1");
  t["due_day"] = app_.today + 1;
  t["due_minute"] = 600;
  t["notes"] = "Ask about sources";
  t["in_order"] = true;
  store_touch(app_.store, "tasks", "t1");
  put_record("tasks", {{"id", "t2"}, {"title", "Outline"}, {"parent_id", "t1"}});
  // 50 of the 120 estimated minutes are logged, so the editor has both minutes done and minutes
  // left to word.
  put_record("sessions", {{"task_id", "t1"}, {"subject_id", "bio"}, {"minutes", 50}, {"day", app_.today}});
  // One link of each of the five kinds, and a last one to a deck that doesn't exist, for the text
  // of a missing link.
  for (const Link& l : {Link{"url", "https://example.org", "Slides"}, Link{"file", "/nowhere/a.pdf", ""},
                        Link{"material", "n1", ""}, Link{"deck", "d1", ""}, Link{"bank", "q1", ""},
                        Link{"deck", "gone", ""}})
    task_link_add(app_.store, "tasks", "t1", l);
  st_.steps_text = "Read 2h -> Draft";
  tr_set_language("ar");
  tr_watch_misses(true);
  // The press helpers go on hashing English labels in Arabic, so they rely on widget ids not
  // changing with the language.
  press("Break it into steps");
  // Each kind of attachment draws its own fields, so the popup is drawn once for each of the
  // values 0 to 4.
  for (int kind = 0; kind < 5; ++kind) {
    press("+ Attach");
    planner_editor_form().attach_kind = kind;
    show();
    show();
  }
  // Key down and key up go into separate frames, so that ImGui sees a full press. It closes the
  // attach popup, which would otherwise lie over the combos opened next.
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
  show();
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
  show();
  press("##Priority");
  press("##Project");
  show();
  // Nothing left to plan, and the delete confirmation.
  json& again = *get("tasks", "t1");
  // The estimate now equals the 50 logged minutes, which brings out the text for a task with no
  // time left.
  again["minutes"] = 50;
  store_touch(app_.store, "tasks", "t1");
  press("Delete the task");
  show();
  // Only the student's own titles, names and notes may lack an entry. The patterns with ": " take
  // a link's kind together with its label.
  EXPECT_EQ(arabic_misses_except("Debug|.*Essay|Outline|Thesis|Biology|Chemistry|Slides|a\\.pdf|Skull|Bones|Bones quiz|Read|"
                                 "Draft|Ask about sources|.*: Slides|.*: a\\.pdf"),
            Strings{});
}

}  // namespace
