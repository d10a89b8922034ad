// The Planner's Timetable tab: the grid's hours, blocks and colours, the
// narrow list, opening a class, the editor's fields and Save rules, saving
// an edit, a new class and a duplicate, deleting, and its Arabic texts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "plan/screens/planner_timetable.h"
#include "plan/timetable/words.h"
#include "support/planner_screen_fixture.h"
#include "ui/pickers.h"
#include "ui/theme.h"

namespace {

using Strings = std::vector<std::string>;

class TimetableTab : public PlannerScreenFixture {
 protected:
  void SetUp() override {
    PlannerScreenFixture::SetUp();
    ImGui::GetIO().DisplaySize = ImVec2(1100, 900);
    rtl_install_hooks();
    put_record("subjects", {{"id", "anat"}, {"name", "Anatomy"}, {"color", 2}});
  }
  auto body() {
    return [this] {
      rtl_capture_frame_begin();
      planner_timetable_tab(st_, app_);
    };
  }
  void show() { draw(body()); }
  void click(const std::string& text) { click_drawn_text(text, [&] { show(); }); }
  std::string add(const std::string& title, int weekday, int start, int end, const std::string& kind = "lecture",
                  const std::string& subject = "anat", const std::string& id = "") {
    json r = {{"title", title}, {"kind", kind}, {"start", start}, {"end", end}, {"location", "Hall A"},
              {"subject_id", subject}};
    if (!id.empty()) r["id"] = id;
    if (weekday >= 0) r["weekday"] = weekday;
    return json_get_string(put_record("classes", r), "id");
  }
  // The y of each hour line: the lines alone end at the content's edge
  // (half a pixel on, where a line's pixels are centred).
  static std::vector<float> hour_lines() {
    const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
    const float edge = ImGui::FindWindowByName("w")->WorkRect.Max.x;
    std::set<float> ys;
    for (const ImDrawVert& v : draw_list()->VtxBuffer)
      if (v.col == border && std::abs(v.pos.x - edge - 0.5f) < 0.1f) ys.insert(v.pos.y);
    return {ys.begin(), ys.end()};
  }
  static int live_classes(Store& s) { return static_cast<int>(store_list(s, "classes").size()); }
};

TEST_F(TimetableTab, NoClassesShowsTheMessageAndBothButtons) {
  show();
  EXPECT_TRUE(shown("No classes yet. Import your timetable or add classes - the planner keeps their time free and "
                    "plans study around them."));
  EXPECT_TRUE(shown("+ Add a class"));
  EXPECT_TRUE(shown("+ Busy time (work, sports...)"));
  EXPECT_TRUE(hour_lines().empty());
}

// The grid runs from the first start's hour to the last end's next whole
// hour, over every class (one without a weekday too), a line per hour.
TEST_F(TimetableTab, TheGridSpansWholeHours) {
  struct Case {
    std::vector<std::array<int, 3>> classes;  // weekday, start, end
    int lines;
  };
  const std::vector<Case> cases = {
      {{{0, 555, 630}}, 3},             // 09:15-10:30: 09, 10, 11
      {{{2, 540, 600}}, 2},             // 09:00-10:00: 09, 10
      {{{6, 1380, 1440}}, 2},           // 23:00-24:00
      {{{0, 480, 540}, {4, 810, 850}}, 8},  // 08 to 15
      {{{-1, 360, 420}, {1, 540, 600}}, 5},  // 06 to 10, the 06:00 class without a day
      {{{3, -30, 60}}, 3},              // a start before midnight: from an hour before
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    app_.store.collections.erase("classes");
    ++app_.store.generation;
    for (const auto& [weekday, start, end] : cases[i].classes) add("Class", weekday, start, end);
    show();
    const float k = ui_em(1.6f) / 30;
    const std::vector<float> ys = hour_lines();
    // Each 1-pixel line is a quad: two edges a pixel apart.
    ASSERT_EQ(ys.size(), static_cast<size_t>(2 * cases[i].lines)) << i;
    EXPECT_NEAR(ys.back() - ys.front() - 1, 60.0f * static_cast<float>(cases[i].lines - 1) * k, 0.01f) << i;
  }
}

TEST_F(TimetableTab, BlocksAreDrawnInTheirDayAndColourAndOnlyWithADay) {
  add("Anatomy", 0, 555, 630);
  add("Work", 3, 1020, 1200, "busy", "");
  add("Orphan", -1, 600, 660);
  show();
  const float k = ui_em(1.6f) / 30;
  const Extent course = extent_of(ui_color_u32(ui_subject_color(app_.store, "anat"), 0.3f));
  ASSERT_GT(course.count, 0);
  EXPECT_NEAR(course.height(), 75 * k - 2, 0.01f);
  const float cw = ImGui::FindWindowByName("w")->WorkRect.GetWidth() / 7;
  const Extent busy = extent_of(ui_color_u32(ui_muted_color(), 0.3f));
  ASSERT_GT(busy.count, 0);
  EXPECT_NEAR(busy.x0 - course.x0, 3 * cw, 0.5f);  // Thursday's column
  EXPECT_TRUE(shown("Anatomy"));
  EXPECT_TRUE(shown("09:15-10:30  Hall A"));
  EXPECT_TRUE(shown("17:00-20:00  Hall A"));
  EXPECT_FALSE(shown("Orphan"));
}

// Narrow: by weekday in id order, a record without one under Monday.
TEST_F(TimetableTab, TheNarrowListGoesByDay) {
  add("Zoology", 2, 600, 660, "lecture", "", "c1");
  add("Orphan", -1, 480, 540, "lecture", "", "c2");
  add("Anatomy", 0, 555, 630, "lecture", "anat", "c3");
  ui_set_narrow(true);
  show();
  // The list, then the add buttons; the import sections follow.
  const Strings drawn = texts();
  const Strings expected = {"Monday", "08:00-09:00  Orphan  Hall A", "09:15-10:30  Anatomy  Hall A", "Wednesday",
                            "10:00-11:00  Zoology  Hall A", "+ Add a class", "+ Busy time (work, sports...)",
                            "Import a timetable"};
  ASSERT_GE(drawn.size(), expected.size());
  EXPECT_EQ(Strings(drawn.begin(), drawn.begin() + expected.size()), expected);
}

TEST_F(TimetableTab, AClickedClassOpensInTheEditorWithItsCourseName) {
  const std::string id = add("anat 1", 1, 555, 630);
  (*get("classes", id))["teacher"] = "Dr Amal";
  click("Anatomy");
  EXPECT_EQ(st_.class_edit.id, id);
  EXPECT_EQ(st_.class_edit_title, "Anatomy");
  EXPECT_EQ(st_.class_edit.teacher, "Dr Amal");
  show();
  for (const char* text : {"Course", "Kind", "Day", "Where", "Teacher", "Term", "Save", "Cancel", "Delete"})
    EXPECT_TRUE(shown(text)) << text;
  EXPECT_TRUE(shown("Tuesday"));
}

TEST_F(TimetableTab, TheTooltipTellsTheClass) {
  const std::string id = add("Anatomy", 1, 555, 630);
  (*get("classes", id))["teacher"] = "Dr Amal";
  hover_drawn_text("Anatomy", [&] { show(); });
  EXPECT_TRUE(shown("Anatomy\nLecture 09:15-10:30\nHall A  Dr Amal\nClick to change it")) << testing::PrintToString(texts());
}

TEST_F(TimetableTab, ABusyTimeAsksWhatAndNotKindRoomOrTeacher) {
  show();
  click("+ Busy time (work, sports...)");
  show();
  EXPECT_EQ(st_.class_edit.kind, "busy");
  EXPECT_EQ(st_.class_edit.start, 1020);
  EXPECT_EQ(st_.class_edit.end, 1200);
  EXPECT_TRUE(shown("What"));
  for (const char* text : {"Course", "Kind", "Where", "Teacher", "Delete"}) EXPECT_FALSE(shown(text)) << text;
}

TEST_F(TimetableTab, SaveNeedsANameADayAndStartBeforeEnd) {
  struct Case {
    const char* title;
    int weekday, start, end;
    bool ok;
  };
  const Case cases[] = {
      {"Anatomy", 0, 480, 600, true}, {"", 0, 480, 600, false},   {"  \t", 0, 480, 600, false},
      {"Anatomy", 0, 600, 600, false}, {"Anatomy", 0, 660, 600, false}, {"Anatomy", 0, -1, 600, false},
      {"Anatomy", -1, 480, 600, false},
  };
  for (const Case& c : cases) {
    st_.class_edit = planner_new_class(false);
    st_.class_edit.weekday = c.weekday;
    st_.class_edit.start = c.start;
    st_.class_edit.end = c.end;
    st_.class_edit_title = c.title;
    EXPECT_EQ(planner_class_can_save(st_), c.ok) << c.title << " " << c.weekday << " " << c.start << "-" << c.end;
  }
}

// The disabled Save stores nothing; an enabled one stores the new class,
// linked to its course, and closes the editor.
TEST_F(TimetableTab, SavingANewClassThroughTheEditor) {
  show();
  click("+ Add a class");
  show();
  click("Save");
  EXPECT_EQ(live_classes(app_.store), 0);
  EXPECT_TRUE(shown("Save"));
  st_.class_edit_title = "  Anatomy ";
  click("Save");
  const std::vector<json*> classes = store_list(app_.store, "classes");
  ASSERT_EQ(classes.size(), 1u);
  EXPECT_EQ(json_get_string(*classes[0], "title"), "Anatomy");
  EXPECT_EQ(json_get_string(*classes[0], "subject_id"), "anat");
  EXPECT_EQ(json_get_int(*classes[0], "start", 0), 480);
  show();
  EXPECT_FALSE(shown("Save"));
}

// The timetable save skips a class that is there already.
TEST_F(TimetableTab, ANewClassLikeAStoredOneIsNotStoredTwice) {
  for (int i = 0; i < 2; ++i) {
    st_.class_edit = planner_new_class(false);
    st_.class_edit_title = "Anatomy";
    planner_class_save(st_, app_);
  }
  EXPECT_EQ(live_classes(app_.store), 1);
}

TEST_F(TimetableTab, AnEditSavedUnderAnotherNameLinksToThatCourse) {
  const std::string id = add("Anatomy", 0, 480, 600);
  st_.class_edit = class_from_json(*get("classes", id));
  st_.class_edit_title = "Histology";
  st_.class_edit.location = "Lab 3";
  planner_class_save(st_, app_);
  const json& r = *get("classes", id);
  EXPECT_EQ(json_get_string(r, "title"), "Histology");
  EXPECT_EQ(json_get_string(r, "location"), "Lab 3");
  const std::string course = json_get_string(r, "subject_id");
  ASSERT_NE(course, "anat");
  EXPECT_EQ(json_get_string(*get("subjects", course), "name"), "Histology");
  EXPECT_EQ(live_classes(app_.store), 1);
}

TEST_F(TimetableTab, ABusyTimeSavedKeepsItsCourseAndAGoneClassIsNotStoredAgain) {
  const std::string id = add("Shift", 5, 1020, 1200, "busy", "anat");
  st_.class_edit = class_from_json(*get("classes", id));
  st_.class_edit_title = "Night shift";
  planner_class_save(st_, app_);
  EXPECT_EQ(json_get_string(*get("classes", id), "subject_id"), "anat");
  EXPECT_EQ(json_get_string(*get("classes", id), "title"), "Night shift");
  EXPECT_EQ(store_list(app_.store, "subjects").size(), 1u);

  store_remove(app_.store, "classes", id);
  planner_class_save(st_, app_);
  EXPECT_EQ(live_classes(app_.store), 0);
  EXPECT_EQ(store_list(app_.store, "subjects").size(), 1u);
}

TEST_F(TimetableTab, DeleteRemovesTheClassAtOnceAndKeepsTheCourse) {
  add("Anatomy", 0, 480, 600);
  show();
  click("Anatomy");
  show();
  click("Delete");
  EXPECT_EQ(live_classes(app_.store), 0);
  EXPECT_NE(get("subjects", "anat"), nullptr);
  show();
  EXPECT_FALSE(shown("Delete"));
  EXPECT_TRUE(shown("+ Add a class"));
}

// The grid, the narrow list, a tooltip, both editors and the kind and day lists.
TEST_F(TimetableTab, EveryTextHasAnArabicEntry) {
  const std::string anatomy = add("Anatomy", 0, 480, 600);
  add("Shift", 4, 1020, 1200, "busy", "");
  tr_set_language("ar");
  tr_watch_misses(true);
  show();
  hover_drawn_text("Anatomy", [&] { show(); });
  ImGui::GetIO().AddMousePosEvent(-100, -100);
  st_.class_edit = class_from_json(*get("classes", anatomy));
  st_.class_editor_request = true;
  show();
  // Each list open: its last entry drawn.
  for (const auto& [preview, last] : {std::pair{"Lecture", "Other"}, std::pair{"Monday", "Sunday"}}) {
    click(preview);
    EXPECT_TRUE(shown(last) || shown(tr_string(last))) << preview;
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
    show();
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
    show();
  }
  st_.class_edit = planner_new_class(true);
  st_.class_editor_request = true;
  show();
  show();
  ui_set_narrow(true);
  show();
  // The student's texts (looked up when the test's search measures them).
  EXPECT_EQ(arabic_misses_except("Debug|Anatomy|Shift|.*Hall A|.*Anatomy.*|.*Shift.*"), Strings{});
}

}  // namespace
