// The Planner's topics tab: the due list with lateness and ratings, a
// course's table, adding topics by hand and from the syllabus, deleting,
// the tab's label, and its Arabic texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/sched/topics.h"
#include "core/files.h"
#include "plan/day_text.h"
#include "plan/links.h"
#include "plan/screens/planner_topics.h"
#include "support/planner_screen_fixture.h"
#include "ui/rtl_hooks.h"
#include "ui/theme.h"

namespace {

using Strings = std::vector<std::string>;

// The texts one frame drew, with where their first vertex went.
struct Drawn {
  std::string text;
  // The hook stores only where the text will go. The vertices appear during the frame, so colour()
  // is meaningful once show() has returned and until the next frame refills the list.
  ImDrawList* list = nullptr;
  int first = 0;
  // A text that added no vertex at the end of the buffer has nothing at its index, and 0 stands
  // for no colour.
  ImU32 colour() const { return first < list->VtxBuffer.Size ? list->VtxBuffer[first].col : 0; }
};
// Global because note_drawn is a free function and has no fixture to write to. show() empties it,
// so it holds the texts of one frame.
std::vector<Drawn> g_drawn;
// The buffer's size at the time of the call serves as the index of the text's first vertex, so the
// hook has to run before the glyphs are appended.
void note_drawn(ImDrawList* list, float, const ImVec2&, float, const ImVec4&, const char* begin, const char* end) {
  g_drawn.push_back({std::string(begin, end), list, list->VtxBuffer.Size});
}

class TopicsTab : public PlannerScreenFixture {
 protected:
  // Copied from app_.today in SetUp. Due days are written relative to it, so the tests hold on any
  // date.
  int today_ = 0;

  // Leaves one topic in each state the tab tells apart: three days late, due today, never rated
  // (due -1) and due in four days. The first three belong to bio, the last to chem, and the tests'
  // counts rest on that.
  void SetUp() override {
    PlannerScreenFixture::SetUp();
    ImGui::GetIO().DisplaySize = ImVec2(1000, 2400);
    // The list of syllabus lines lives outside the fixture, so lines read by an earlier test would
    // otherwise still be there.
    planner_syllabus_lines().clear();
    rtl_install_hooks();
    rtl_capture_hook = note_drawn;
    today_ = app_.today;
    put_record("subjects", {{"id", "bio"}, {"name", "Biology"}});
    put_record("subjects", {{"id", "chem"}, {"name", "Chemistry"}});
    topic("late", "bio", "Cell cycle", today_ - 3, 2.3);
    topic("now", "bio", "Enzymes", today_, 2.5);
    topic("new", "bio", "Membranes", -1, 2.5);
    topic("later", "chem", "Acids", today_ + 4, 2.6);
  }
  void TearDown() override {
    // Unhooked before the base class tears down, so that frames drawn by other fixtures no longer
    // reach g_drawn.
    rtl_capture_hook = nullptr;
    PlannerScreenFixture::TearDown();
  }
  // A negative due day marks a topic as never rated and gets interval 0. The others get 3, which
  // is the "3 d" the table shows for Acids.
  void topic(const char* id, const char* course, const char* title, int due, double ease) {
    put_record("topics", {{"id", id}, {"subject_id", course}, {"title", title}, {"due", due}, {"ease", ease},
                          {"interval", due < 0 ? 0 : 3}});
  }
  // Draws one whole frame into a window named "w", the name in_window() looks up. The window is
  // tall enough for the due list and a course's table together.
  void show() {
    g_drawn.clear();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 2400));
    ImGui::Begin("w", nullptr, kFixed);
    planner_topics_tab(st_, app_);
    ImGui::End();
    ImGui::Render();
  }
  // Draws a fresh frame before counting, so a check sees a change to st_ or the store made just
  // before it.
  int count_drawn(const std::string& text) {
    show();
    return static_cast<int>(std::count_if(g_drawn.begin(), g_drawn.end(), [&](const Drawn& d) { return d.text == text; }));
  }
  bool shows(const std::string& text) { return count_drawn(text) > 0; }
  void hover(const std::string& text) { hover_drawn_text(text, [&] { show(); }); }
  void click(const std::string& text) { click_drawn_text(text, [&] { show(); }); }
  // Takes the first drawn text that matches exactly. 0 means it was not drawn, which no expected
  // colour equals.
  ImU32 colour_of(const std::string& text) {
    show();
    for (const Drawn& d : g_drawn)
      if (d.text == text) return d.colour();
    return 0;
  }
  // ActivateItemByID only queues the press for the next frame. The second show() delivers it, and
  // the third draws what it changed, such as a popup it opened.
  void press_id(ImGuiID id) {
    show();
    ImGui::ActivateItemByID(id);
    show();
    show();
  }
  // ImGui hashes an item's label with the ID of the scope around it, here the window itself. The
  // frame drawn first makes sure the window can be found.
  ImGuiID in_window(const char* label) {
    show();
    return ImHashStr(label, 0, ImGui::FindWindowByName("w")->ID);
  }
  // The stack's entry gets its window once the popup has begun, so a frame is drawn before reading
  // it. The last entry is the innermost popup.
  ImGuiWindow* top_popup() {
    show();
    return GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
  }
  // The assertion leaves only this helper when no popup is open. It keeps popup->ID from being
  // read through null, and the calling test goes on.
  void press_in_popup(const char* label) {
    ImGuiWindow* popup = top_popup();
    ASSERT_NE(popup, nullptr) << label;
    press_id(ImHashStr(label, 0, popup->ID));
  }
  // A rating button of a topic in the due list.
  ImGuiID grade_button(const char* topic_id, int grade) {
    // The ID is built from the outside in: the window, the topic's id, the bytes of the int grade,
    // then the label. It has to follow the nesting in which the tab pushes its IDs.
    const std::string label = std::to_string(grade) + " " + topic_grade_short_label(grade);
    return ImHashStr(label.c_str(), 0, ImHashData(&grade, sizeof grade, ImHashStr(topic_id, 0, in_window(""))));
  }
  // A button of a topic's row in the course's table.
  ImGuiID row_button(const char* topic_id, const char* label) {
    // Rows sit one level deeper than the due list: the "topics" scope, then the topic's id, then
    // the button's label.
    return ImHashStr(label, 0, ImHashStr(topic_id, 0, in_window("topics")));
  }
  void type(ImGuiID id, const char* text) {
    type_and_enter(id, text, [&] { show(); });
  }
  // Sorted by byte value, so expectations don't depend on the store's order. Capitals come first,
  // which puts "tissues" after "Unit one".
  Strings titles_of(const char* course) {
    Strings out;
    for (const json* t : topic_list_of_subject(app_.store, course)) out.push_back(json_get_string(*t, "title"));
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Due today or earlier, over every course: lateness in the warning colour;
// a topic never rated waits in its course's table.
TEST_F(TopicsTab, TheDueListAndTheTable) {
  EXPECT_TRUE(shows("To revise today (2)"));
  EXPECT_EQ(count_drawn("(3 days late)"), 1);
  EXPECT_EQ(colour_of("(3 days late)"), ImGui::ColorConvertFloat4ToU32(ui_warning_color()));
  // Once only, since no course is picked yet and the table isn't drawn.
  EXPECT_EQ(count_drawn("Enzymes"), 1);
  EXPECT_EQ(count_drawn("(0 days late)"), 0);  // due today
  EXPECT_EQ(count_drawn("Acids"), 0);
  // Its due day of -1 lies before today as a number, yet it must not count as late.
  EXPECT_EQ(count_drawn("Membranes"), 0);
  EXPECT_TRUE(shows("Pick a course to see its topics."));
  EXPECT_FALSE(shows("From the syllabus"));

  st_.topic_course = "bio";
  EXPECT_EQ(count_drawn("Membranes"), 1);
  EXPECT_EQ(count_drawn("not studied yet"), 1);
  EXPECT_EQ(count_drawn("Cell cycle"), 2);  // due and in the table
  EXPECT_EQ(colour_of("today"), ImGui::ColorConvertFloat4ToU32(ui_warning_color()));
  EXPECT_TRUE(shows("From the syllabus"));
  EXPECT_FALSE(shows("Pick a course to see its topics."));

  st_.topic_course = "chem";
  // Acids, due in four days, keeps the ordinary text colour. The warning colour is for topics due
  // today or earlier.
  const std::string in_four = plan_day_label(today_ + 4, today_);
  EXPECT_EQ(colour_of(in_four), ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_Text]));
  EXPECT_TRUE(shows("3 d"));
  EXPECT_TRUE(shows("2.60"));

  put_record("subjects", {{"id", "empty"}, {"name", "Art"}});
  st_.topic_course = "empty";
  EXPECT_TRUE(shows("No topics yet for this course."));

  // With these two gone, Membranes was never rated and Acids is not due yet, so neither keeps the
  // due list open.
  store_remove(app_.store, "topics", "late");
  store_remove(app_.store, "topics", "now");
  EXPECT_TRUE(shows("Nothing to revise today"));
}

TEST_F(TopicsTab, RatingATopic) {
  // Grade 2 brings the interval from 3 days down to 1, so the topic moves to tomorrow and the due
  // count falls from 2 to 1.
  press_id(grade_button("late", 2));
  EXPECT_EQ(take_toasts(), Strings{"Cell cycle: next review in 1 day"});
  const json& t = *get("topics", "late");
  EXPECT_EQ(json_get_int(t, "interval", 0), 1);
  EXPECT_EQ(json_get_int(t, "due", 0), today_ + 1);
  EXPECT_TRUE(shows("To revise today (1)"));
  EXPECT_EQ(planner_topic_rated_text("Acids", 6), "Acids: next review in 6 days");

  // From the table's popup, which stays open.
  st_.topic_course = "chem";
  press_id(row_button("later", "Rate"));
  ImGuiWindow* popup = top_popup();
  ASSERT_NE(popup, nullptr);
  // A named int because its bytes are hashed into the button's ID. The popup's own ID is the seed
  // here, with no topic id in between.
  const int good = 4;
  const std::string label = "4 " + std::string(topic_grade_short_label(good));
  press_id(ImHashStr(label.c_str(), 0, ImHashData(&good, sizeof good, popup->ID)));
  // Even with a good grade the next step is 1 day, so Acids moves from today_ + 4 back to today_ +
  // 1.
  EXPECT_EQ(take_toasts(), Strings{"Acids: next review in 1 day"});
  EXPECT_EQ(json_get_int(*get("topics", "later"), "due", 0), today_ + 1);
  EXPECT_NE(top_popup(), nullptr);
}

TEST_F(TopicsTab, AddingAndDeletingTopics) {
  st_.topic_course = "chem";
  type(in_window("##new"), "  Bases ");
  EXPECT_EQ(titles_of("chem"), (Strings{"Acids", "Bases"}));
  EXPECT_EQ(st_.new_topic_text, "");
  EXPECT_TRUE(shows("Bases"));
  // Spaces alone are trimmed to nothing and add no topic.
  type(in_window("##new"), "   ");
  EXPECT_EQ(titles_of("chem").size(), 2u);

  press_id(row_button("later", "Delete"));
  EXPECT_EQ(get("topics", "later"), nullptr);
  EXPECT_EQ(titles_of("chem"), Strings{"Bases"});
  EXPECT_FALSE(shows("Acids"));
}

// The syllabus popup lists the note's headings and bullets, a course's
// topic in other letter case unticked; "Add" stores the ticked ones.
TEST_F(TopicsTab, TopicsFromASyllabusNote) {
  // One heading and two bullets give three lines. Membranes is in bio from SetUp and TISSUES
  // matches the topic added next, so only "Unit one" starts ticked.
  put_record("notes", {{"id", "n1"}, {"title", "Syllabus"}, {"body", "# Unit one\n- Membranes\n- TISSUES\n"}});
  topic("t2", "bio", "tissues", -1, 2.5);
  task_syllabus_set(app_.store, "bio", {"material", "n1", ""});
  st_.topic_course = "bio";
  click("From the syllabus");
  const std::vector<PlannerSyllabusLine>& lines = planner_syllabus_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "Unit one");
  EXPECT_TRUE(lines[0].checked);
  EXPECT_EQ(lines[1].text, "Membranes");
  EXPECT_FALSE(lines[1].checked);
  EXPECT_EQ(lines[2].text, "TISSUES");
  EXPECT_FALSE(lines[2].checked);
  EXPECT_TRUE(shows("Add 1 topics"));
  press_in_popup("Add 1 topics");
  // Three topics from SetUp, "tissues" and the one ticked line. The unticked lines add no second
  // copy.
  EXPECT_EQ(titles_of("bio"), (Strings{"Cell cycle", "Enzymes", "Membranes", "Unit one", "tissues"}));
  EXPECT_EQ(top_popup(), nullptr);
}

TEST_F(TopicsTab, ASyllabusWithoutTopicLines) {
  st_.topic_course = "bio";
  // No syllabus: the button is disabled and says why.
  hover("From the syllabus");
  EXPECT_TRUE(shows("Set the course's syllabus first (Tasks > the course)"));
  // The click lands on the disabled button and must not open the popup.
  click("From the syllabus");
  EXPECT_EQ(top_popup(), nullptr);

  // A file that isn't there and a note id that isn't in the store both still enable the button.
  // The popup then opens with a message instead of lines.
  for (const Link& syllabus : {Link{"file", "/nowhere/syllabus.pdf", ""}, Link{"material", "gone", ""}}) {
    task_syllabus_set(app_.store, "bio", syllabus);
    press_id(in_window("From the syllabus"));
    EXPECT_TRUE(planner_syllabus_lines().empty()) << syllabus.ref;
    EXPECT_TRUE(shows("No headings or bullet points found in the syllabus.")) << syllabus.ref;
    // Pressing it with nothing ticked leaves the three topics from SetUp as they were.
    press_in_popup("Add 0 topics");
    EXPECT_EQ(titles_of("bio").size(), 3u) << syllabus.ref;
  }
  // A file that reads: its bullets are offered.
  const std::string path = testing::TempDir() + "syllabus.txt";
  ASSERT_TRUE(file_write_atomic(path, "## Week 1\n* Osmosis\n"));
  task_syllabus_set(app_.store, "bio", {"file", path, ""});
  press_id(in_window("From the syllabus"));
  ASSERT_EQ(planner_syllabus_lines().size(), 2u);
  EXPECT_EQ(planner_syllabus_lines()[1].text, "Osmosis");
}

// ImGui takes the ID from the part after "###", so the tab stays the same tab while its count or
// wording changes. A count of 0 is left out.
TEST_F(TopicsTab, TheTabLabelCountsDueTopics) {
  EXPECT_EQ(planner_topics_tab_label(0, false), "Revision topics###topics");
  EXPECT_EQ(planner_topics_tab_label(3, false), "Revision topics (3)###topics");
  EXPECT_EQ(planner_topics_tab_label(3, true), "Topics (3)###topics");
  EXPECT_EQ(planner_topics_tab_label(0, true), "Topics###topics");
}

// Every text the tab draws has its Arabic entry: the due list with a late
// topic and a rating tooltip, a course's table with both due colours, the
// syllabus popup with lines and without, and the rate popup.
TEST_F(TopicsTab, EveryTextHasAnArabicEntry) {
  put_record("notes", {{"id", "n1"}, {"title", "Syllabus"}, {"body", "# Unit one\n- Osmosis\n"}});
  task_syllabus_set(app_.store, "bio", {"material", "n1", ""});
  tr_set_language("ar");
  tr_watch_misses(true);
  // The button is drawn in Arabic by now, so the search text needs the translated word after the
  // grade.
  hover("5 " + tr_string("Perfect"));
  show();
  // Moves the pointer off the button so that its tooltip doesn't stay over the frames that follow.
  ImGui::GetIO().AddMousePosEvent(-100, -100);
  st_.topic_course = "bio";
  press_id(in_window("From the syllabus"));
  show();
  // The key goes down and up in separate frames, as ImGui reads it, and closes the popup before
  // the next button is pressed.
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
  show();
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
  show();
  press_id(row_button("late", "Rate"));
  show();
  st_.topic_course = "chem";
  show();
  task_syllabus_set(app_.store, "chem", {"material", "gone", ""});
  press_id(in_window("From the syllabus"));
  show();
  st_.topic_course = "";
  show();
  // A course without topics and an empty due list bring up the last two messages.
  put_record("subjects", {{"id", "art"}, {"name", "Art"}});
  st_.topic_course = "art";
  store_remove(app_.store, "topics", "late");
  store_remove(app_.store, "topics", "now");
  show();
  EXPECT_EQ(arabic_misses_except("Debug|Biology|Chemistry|Art|Cell cycle|Enzymes|Membranes|Acids|Unit one|Osmosis"),
            Strings{});
}

// Hovering a rating button tells the grade and the days it gives.
TEST_F(TopicsTab, TheRatingTooltip) {
  // The intervals are indexed by grade, so [5] is the one for "Perfect". Reading it here keeps the
  // expected text in step with the scheduler.
  const int days = topic_preview_intervals(*get("topics", "late"))[5];
  hover("5 Perfect");
  const std::string want = std::string(topic_grade_label(5)) + "\nBack in " + std::to_string(days) + " day(s)";
  EXPECT_EQ(count_drawn(want), 1) << want;
}


}  // namespace
