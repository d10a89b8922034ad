// The quick-add box: the help line, how a line was understood, a missing
// course made or left out, a line the parser refuses, storing with Enter or
// "Add" and what the Tasks tab is then asked to show, and the Arabic texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/timeid.h"
#include "plan/screens/planner_screen.h"
#include "support/planner_screen_fixture.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/rtl_hooks.h"
#include "ui/rtl_select.h"

namespace {

using Strings = std::vector<std::string>;

// A fixed Wednesday, so that weekday words in the typed lines resolve to known days: "fri" is
// always two days on.
const int kWednesday = day_from_civil(2026, 3, 4);

// Draws the quick-add box on its own, with no tabs around it. Lines go straight into the state's
// text or are stored through "Add" or Enter, and the tests then look at the texts of the last
// frame, the store, and what st_ asks the planner to show.
class PlannerQuickAdd : public PlannerScreenFixture {
 protected:
  void SetUp() override {
    PlannerScreenFixture::SetUp();
    // Set after the base class's set-up, so that this day is the one in force during the test.
    app_.today = kWednesday;
    rtl_install_hooks();
  }
  void TearDown() override {
    // The narrow flag belongs to the whole interface and not to this fixture, so it would
    // otherwise carry over into later tests.
    ui_set_narrow(false);
    PlannerScreenFixture::TearDown();
  }
  // Starts a new capture in each frame, so shown() answers for the latest frame only and never for
  // a line drawn earlier.
  auto body() {
    return [this] {
      rtl_capture_frame_begin();
      planner_quick_add(st_, app_);
    };
  }
  void draw_box() { draw(body()); }
  void type(const std::string& line) {
    // Fills the state directly instead of sending keystrokes; the one frame that follows is what
    // parses and shows the line.
    st_.quick_add_text = line;
    draw_box();
  }
  void press_add() { press_in("w", "Add", body()); }
  // Enter in the field.
  void press_enter() {
    // The window must exist before its ID can be used below. The field sits directly in it, so its
    // ID is seeded with the window's alone.
    draw_box();
    ImGui::ActivateItemByID(ImHashStr("##quick", 0, ImGui::FindWindowByName("w")->ID));
    draw_box();
    ImGuiIO& io = ImGui::GetIO();
    // The key goes down and comes up in separate frames, so the field sees one complete press.
    io.AddKeyEvent(ImGuiKey_Enter, true);
    draw_box();
    io.AddKeyEvent(ImGuiKey_Enter, false);
    draw_box();
  }
  static bool shown(const std::string& text) {
    for (const CapturedText& t : rtl_captured_texts())
      if (t.text == text) return true;
    return false;
  }
  std::vector<json*> tasks() { return store_list(app_.store, "tasks"); }
  std::vector<json*> courses() { return store_list(app_.store, "subjects"); }
};

TEST_F(PlannerQuickAdd, AnEmptyBoxShowsTheHelpLine) {
  // A line of nothing but spaces counts as empty: it brings up the help and not the parser's
  // error.
  type("   ");
  EXPECT_TRUE(shown("Dates (tomorrow, fri, 12/11, in 3 days), times (5pm), estimates (2h), @course, +project, "
                    "!priority, #tag, \"title: step; step\""));
  press_add();
  EXPECT_TRUE(tasks().empty());
}

TEST_F(PlannerQuickAdd, LabReportLineMakesItsCourseAndFilesTheTask) {
  type("Lab report @Anatomy fri 5pm 2h");
  EXPECT_TRUE(shown("Lab report"));
  EXPECT_TRUE(shown("Make a course \"Anatomy\""));
  EXPECT_TRUE(shown("Course: Anatomy (new)"));  // not "left without one" while it is to be made
  EXPECT_TRUE(shown("Estimate: 2h"));
  // For an unknown course the choice starts switched on; the counts below depend on that.
  ASSERT_TRUE(st_.make_course);
  press_add();
  EXPECT_EQ(take_toasts(), Strings{"Added: Lab report"});
  ASSERT_EQ(courses().size(), 1u);
  EXPECT_EQ(json_get_string(*courses()[0], "name"), "Anatomy");
  ASSERT_EQ(tasks().size(), 1u);
  const json& task = *tasks()[0];
  EXPECT_EQ(json_get_string(task, "title"), "Lab report");
  // The course is created first and the task filed under its new id, both by the one press.
  EXPECT_EQ(json_get_string(task, "subject_id"), json_get_string(*courses()[0], "id"));
  // From Wednesday, "fri" is 2 days on; 5pm is 17 * 60 = 1020 and 2h is 120 minutes.
  EXPECT_EQ(json_get_int(task, "due_day", -1), kWednesday + 2);
  EXPECT_EQ(json_get_int(task, "due_minute", -1), 1020);
  EXPECT_EQ(json_get_int(task, "minutes", -1), 120);
  // The box empties and the Tasks tab is asked to show the new task.
  EXPECT_EQ(st_.quick_add_text, "");
  EXPECT_EQ(st_.selected_task, json_get_string(task, "id"));
  EXPECT_EQ(st_.requested_tab, kPlannerTasks);
  EXPECT_TRUE(st_.switch_pending);
}

TEST_F(PlannerQuickAdd, WithoutMakeACourseTheTaskIsStoredWithoutOne) {
  type("Essay @Ethics");
  // The choice is on by default, so pressing it once turns it off.
  press_in("w", "Make a course \"Ethics\"", body());
  EXPECT_FALSE(st_.make_course);
  // One more frame, so that the course line is drawn with the choice already off.
  draw(body());
  EXPECT_TRUE(shown("Course: no course called \"Ethics\" - left without one"));
  press_add();
  EXPECT_EQ(take_toasts(), Strings{"Added: Essay"});
  EXPECT_TRUE(courses().empty());
  ASSERT_EQ(tasks().size(), 1u);
  EXPECT_EQ(json_get_string(*tasks()[0], "subject_id"), "");
}

TEST_F(PlannerQuickAdd, AnExistingCourseIsUsedAndNoChoiceIsOffered) {
  put_record("subjects", {{"id", "anat"}, {"name", "Anatomy"}});
  type("Read ch 3 @Anatomy");
  EXPECT_TRUE(shown("Course: Anatomy"));
  EXPECT_FALSE(shown("Make a course \"Anatomy\""));
  press_enter();
  // Still one course: the name was matched to the stored record, whose id "anat" the task then
  // carries.
  EXPECT_EQ(courses().size(), 1u);
  ASSERT_EQ(tasks().size(), 1u);
  EXPECT_EQ(json_get_string(*tasks()[0], "subject_id"), "anat");
  EXPECT_EQ(st_.selected_task, json_get_string(*tasks()[0], "id"));
}

TEST_F(PlannerQuickAdd, ADateOnLyLineShowsTheParsersErrorAndStoresNothing) {
  type("fri 5pm");
  const std::string error =
      "What's the task? Type a few words about it (dates and times on their own aren't a task).";
  EXPECT_TRUE(shown(error));
  // Both ways of storing are tried, since each has to refuse the line. The text then stays in the
  // box and no tab switch is asked for.
  press_enter();
  press_add();
  EXPECT_TRUE(tasks().empty());
  EXPECT_EQ(take_toasts(), Strings{});
  EXPECT_EQ(st_.quick_add_text, "fri 5pm");
  EXPECT_FALSE(st_.switch_pending);
}

TEST_F(PlannerQuickAdd, EnterStoresTheLine) {
  type("Revise cells tomorrow");
  press_enter();
  EXPECT_EQ(take_toasts(), Strings{"Added: Revise cells"});
  ASSERT_EQ(tasks().size(), 1u);
  EXPECT_EQ(json_get_int(*tasks()[0], "due_day", -1), kWednesday + 1);
  EXPECT_EQ(st_.quick_add_text, "");
  // An active text field works on its own copy of the text, so emptying the string is only proven
  // to last by drawing once more.
  draw_box();
  EXPECT_EQ(st_.quick_add_text, "");  // the field doesn't hand its old text back
}

TEST_F(PlannerQuickAdd, EveryTextHasAnArabicEntry) {
  put_record("subjects", {{"id", "anat"}, {"name", "Anatomy"}});
  // With this record "+Practicals" is a known project, while "+Outreach" and "@Ethics" below match
  // nothing, so both the found and the not-found wordings are drawn.
  put_record("projects", {{"id", "p1"}, {"title", "Practicals"}, {"subject_id", "anat"}});
  tr_set_language("ar");
  tr_watch_misses(true);
  for (bool narrow : {false, true}) {
    ui_set_narrow(narrow);
    type("");
    type("");
  }
  ui_set_narrow(false);
  // Between them the lines cover known and unknown courses and projects, priorities, tags, steps,
  // a numeric date and a refused line.
  for (const char* line : {"Lab report @Anatomy +Practicals fri 5pm 2h !high #writing #lab",
                           "Poster @Ethics +Outreach tomorrow 45m !low", "Plan: outline; draft; edit",
                           "Essay @Ethics 5/4", "fri 5pm"}) {
    type(line);
    type(line);
  }
  EXPECT_EQ(arabic_misses_except(
                "Debug|Lab report|Anatomy|Practicals|Poster|Ethics|Outreach|Plan|Essay|#writing, #lab|writing|lab"),
            Strings{});
  // The parser's English parts are drawn translated.
  type("Lab report @Anatomy fri 5pm 2h !high");
  // Only the label is translated; the course's name is the student's own and stays as typed.
  EXPECT_FALSE(shown("Course: Anatomy"));
  EXPECT_TRUE(shown("\xD8\xA7\xD9\x84\xD9\x85\xD9\x82\xD8\xB1\xD8\xB1: Anatomy"));  // "المقرر: Anatomy"
}

}  // namespace
