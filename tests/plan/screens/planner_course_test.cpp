// The Planner's course page: the exam's text and colour, the progress line,
// the syllabus popup, deleting a course (its tasks and projects then listed
// under "Without a course"), a project's quick-add field, "+ New task" under
// "-" and under a course, a project opened once, the project menu, links
// opened only by the Calendar's rule, and the Arabic texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "plan/links.h"
#include "plan/screens/planner_task_rows.h"
#include "support/planner_tasks_fixture.h"
#include "ui/icons.h"

namespace {

using Strings = std::vector<std::string>;

// Each test builds a few records, draws the course page into the window "w", acts on it through
// widget ids or drawn texts, then reads the result back from the store, from st_ or from what was
// drawn. Whatever the page would hand to the system or to the Notes screen ends in opened_
// instead.
class PlannerCourse : public PlannerTasksFixture {
 protected:
  Strings opened_;  // what the system was asked to open

  void SetUp() override {
    PlannerTasksFixture::SetUp();
    // Returning true reports a successful open, so an error toast in the link test can only come
    // from the page turning the link down.
    app_.platform.open_external = [this](const std::string& text) {
      opened_.push_back(text);
      return true;
    };
    // The "note " prefix keeps note ids apart from addresses and paths in the one list, so a test
    // also sees which of the two routes was taken.
    app_.handoffs.open_note = [this](App&, std::string_view note) { opened_.push_back("note " + std::string(note)); };
  }
  // The page is given st_.selected_course rather than the argument, so a test can see the page
  // clear the selection itself.
  void page(const char* course) {
    st_.selected_course = course;
    show([&] { planner_course_page(st_, app_, st_.selected_course); });
  }
  // Reads the selection anew on each call, so one draw_page serves a whole test even when the
  // selected course changes between presses. It doesn't select anything: set st_.selected_course
  // first.
  auto body() {
    return [this] { planner_course_page(st_, app_, st_.selected_course); };
  }
  // The window name of a popup opened under this id path of "w" (once "w"
  // was drawn).
  static std::string popup_of(std::initializer_list<const char*> path) {
    char name[32];
    // ImGui names a popup's window after its id in just this format. The prefix and eight hex
    // digits take 16 characters, well within the buffer.
    std::snprintf(name, sizeof name, "##Popup_%08x", id_in("w", path));
    return name;
  }
  int count(const char* collection) { return static_cast<int>(store_list(app_.store, collection).size()); }
  // Compares ids, not positions, so the order of the store's list doesn't matter. Gives "" when
  // nothing was added, which is why callers assert on it before using the id.
  std::string only_new_task(const Strings& before) {
    for (json* t : store_list(app_.store, "tasks")) {
      const std::string id = json_get_string(*t, "id");
      if (std::find(before.begin(), before.end(), id) == before.end()) return id;
    }
    return "";
  }
  // A snapshot for only_new_task(); take it before typing the line that adds a task.
  Strings task_ids() {
    Strings out;
    for (json* t : store_list(app_.store, "tasks")) out.push_back(json_get_string(*t, "id"));
    return out;
  }
};

// An exam warns from today up to seven days ahead and is muted from the eighth day; a past exam or
// none draws no text.
TEST_F(PlannerCourse, ExamTextAndColour) {
  struct Case {
    int exam_in;  // days from today; -1000 none
    const char* text;  // "" none
    bool warning;
  };
  for (const Case& c : {Case{0, "today", true}, {7, "in 7 days", true}, {8, "in 8 days", false},
                        {-2, "", false}, {-1000, "", false}}) {
    // The table counts days from today while the course stores an absolute day, with -1 for none.
    // The marker -1000 is therefore turned into -1 and not added to kToday.
    json& bio = course("bio", "Biology", c.exam_in == -1000 ? -1 : kToday + c.exam_in);
    // Minutes from midnight: 570 = 9 * 60 + 30, the "09:30" looked for below.
    bio["exam_minute"] = 570;
    page("bio");
    // The two other texts must be absent as well: the row for 7 days fails if "in 8 days" or
    // "today" is drawn beside the right one.
    for (const char* t : {"today", "in 7 days", "in 8 days"})
      if (std::string(t) != c.text) EXPECT_EQ(drawn(t), nullptr) << c.exam_in << " " << t;
    if (*c.text) {
      EXPECT_EQ(drawn_colour(c.text), colour(c.warning ? ui_theme().warning : ui_theme().text_muted)) << c.exam_in;
    }
    // The time picker only once an exam day is set.
    EXPECT_EQ(drawn("09:30") != nullptr, c.exam_in != -1000) << c.exam_in;
  }
}

TEST_F(PlannerCourse, ACourseWithoutTasksShowsZeros) {
  course("bio", "Biology");
  page("bio");
  EXPECT_NE(drawn("0 of 0 tasks done - 0m left of 0m - 0m of focus so far"), nullptr);
  EXPECT_NE(drawn("Set the syllabus"), nullptr);

  // Both tasks count in the total, 90 + 30 = 120 minutes or 2h, but only the open one in what is
  // left, 1h 30m. No session is logged, so the focus stays at 0m.
  task("t1", "Essay", {{"subject_id", "bio"}, {"minutes", 90}});
  task("t2", "Quiz prep", {{"subject_id", "bio"}, {"minutes", 30}, {"done", true}});
  page("bio");
  EXPECT_NE(drawn("1 of 2 tasks done - 1h 30m left of 2h - 0m of focus so far"), nullptr);
}

TEST_F(PlannerCourse, SyllabusPopupSetsANoteOrAFileOrNothing) {
  course("bio", "Biology");
  auto draw_page = body();
  st_.selected_course = "bio";
  press_at("w", {"Set the syllabus"}, draw_page);
  // The popup's name is hashed from the id of "w", so it can be worked out only after the press
  // above has drawn that window.
  const std::string popup = popup_of({"syl"});
  press_at(popup.c_str(), {"Set it"}, draw_page);
  // "Set it" with nothing chosen closes the popup and writes no key at all, not even an empty
  // link.
  EXPECT_FALSE(get("subjects", "bio")->contains("syllabus"));
  // ImGui keeps a window's record after it closes, so the lookup still finds it; Active tells
  // whether it is being drawn.
  EXPECT_EQ(ImGui::FindWindowByName(popup.c_str())->Active, false);

  press_at("w", {"Set the syllabus"}, draw_page);
  // The blanks around the path are there to be trimmed: the stored ref below has none. The page
  // then labels the link with the file's name alone.
  type_at(popup.c_str(), {"##or a file"}, "  /home/me/syllabus.pdf ", draw_page);
  press_at(popup.c_str(), {"Set it"}, draw_page);
  const Link s = task_syllabus_read(*get("subjects", "bio"));
  EXPECT_EQ(s.kind, "file");
  EXPECT_EQ(s.ref, "/home/me/syllabus.pdf");
  page("bio");
  EXPECT_NE(drawn("Syllabus:"), nullptr);
  EXPECT_NE(drawn("File: syllabus.pdf"), nullptr);
  EXPECT_NE(drawn("Change the syllabus"), nullptr);
}

// Deleting a course keeps its tasks' and projects' "subject_id"; "Without a
// course" lists them, as it lists what names no course at all.
TEST_F(PlannerCourse, DeletedCourseLeavesItsWorkWithoutACourse) {
  course("bio", "Biology");
  put_record("projects", {{"id", "pr"}, {"title", "Poster"}, {"subject_id", "bio"}});
  task("t1", "Lab report", {{"subject_id", "bio"}});
  task("t2", "Print it", {{"subject_id", "bio"}, {"project_id", "pr"}});
  task("t3", "Loose end");
  // The counterexample: "chem" is created on the next line, before anything is drawn, so t4 has a
  // living course and must not show up as loose work.
  task("t4", "Elsewhere", {{"subject_id", "chem"}});
  course("chem", "Chemistry");
  auto draw_page = body();
  st_.selected_course = "bio";
  press_at("w", {"Delete the course"}, draw_page);
  // The first press only opens the "delcourse" confirmation; the record goes with this second one.
  press_at("delcourse", {"Delete"}, draw_page);
  EXPECT_EQ(get("subjects", "bio"), nullptr);
  EXPECT_EQ(st_.selected_course, "");
  // The old id stays in the task and the project. It is the missing course record, not an emptied
  // field, that puts them under "Without a course".
  EXPECT_EQ(field("t1", "subject_id"), "bio");
  EXPECT_EQ(json_get_string(*get("projects", "pr"), "subject_id", ""), "bio");

  // Built after the deletion, so it sees the course gone. Rows hold positions in i.tasks, not ids,
  // so they can be read only against this same index.
  const PlannerTaskIndex i = planner_task_index(app_.store, app_.today);
  // An empty course id asks for the work without a course; on the page the same list is selected
  // with "-", because an empty selection there means no course page.
  const PlannerCourseRows rows = planner_course_rows(app_.store, i, "", {});
  ASSERT_EQ(rows.projects.size(), 1u);
  EXPECT_EQ(rows.projects[0].title, "Poster");
  ASSERT_EQ(rows.projects[0].rows.size(), 1u);
  EXPECT_EQ(i.tasks[rows.projects[0].rows[0].task].id, "t2");
  Strings loose;
  for (const PlannerRow& r : rows.tasks) loose.push_back(i.tasks[r.task].id);
  // t1 names the deleted course and t3 names none. t2 is left out because it already sits under
  // its project, so no task is listed twice.
  EXPECT_EQ(loose, (Strings{"t1", "t3"}));

  page("-");
  EXPECT_NE(drawn("Without a course"), nullptr);
  EXPECT_NE(drawn("Lab report"), nullptr);
  EXPECT_NE(drawn("Print it"), nullptr);
  EXPECT_NE(drawn("Poster   0/1", true), nullptr);
  EXPECT_EQ(drawn("Elsewhere"), nullptr);
  EXPECT_EQ(drawn("Delete the course"), nullptr);

  // A selected course that no longer exists falls back to "Due soon".
  page("bio");
  EXPECT_EQ(st_.selected_course, "");
}

TEST_F(PlannerCourse, AProjectsFieldKeepsItsLinesInThatProject) {
  course("bio", "Biology");
  course("chem", "Chemistry");
  put_record("projects", {{"id", "pa"}, {"title", "Essay"}, {"subject_id", "bio"}, {"done", false}});
  put_record("projects", {{"id", "pb"}, {"title", "Other"}, {"subject_id", "chem"}, {"done", false}});
  auto draw_page = body();
  st_.selected_course = "bio";
  // One line names a project of another course, the other a project that doesn't exist. Neither
  // may win over the project whose field was used: both tasks land in "pa", and the project count
  // stays at 2 because "Brand new" isn't created.
  for (const char* line : {"Read chapter +Other", "Draft intro +Brand new"}) {
    const Strings before = task_ids();
    // Every project has its own "##add" field, told apart by the project id pushed before it.
    type_at("w", {"pa", "##add"}, line, draw_page);
    const std::string id = only_new_task(before);
    ASSERT_FALSE(id.empty()) << line;
    EXPECT_EQ(field(id.c_str(), "project_id"), "pa") << line;
    EXPECT_EQ(field(id.c_str(), "subject_id"), "bio") << line;
    EXPECT_EQ(st_.selected_task, id);
    EXPECT_EQ(st_.project_add_text, "");
    EXPECT_EQ(count("projects"), 2) << line;
  }
  show(draw_page);
  EXPECT_NE(drawn("Read chapter"), nullptr);
}

TEST_F(PlannerCourse, NewTaskKeepsItsOwnCourseOnlyWithoutOne) {
  course("bio", "Biology");
  course("chem", "Chemistry");
  auto draw_page = body();
  struct Case {
    const char* page;
    const char* line;
    const char* subject;
  };
  // "@Biology" counts only under "-", where the page has no course to give. Under "chem" the
  // page's course wins, so "Lab @Biology" is stored with "chem".
  for (const Case& c : {Case{"-", "Essay @Biology", "bio"}, {"-", "Shopping list", ""},
                        {"chem", "Lab @Biology", "chem"}, {"chem", "Titration", "chem"}}) {
    st_.selected_course = c.page;
    const Strings before = task_ids();
    // This field lies directly in the window, not under a project id as "##add" does.
    type_at("w", {"##newtask"}, c.line, draw_page);
    const std::string id = only_new_task(before);
    ASSERT_FALSE(id.empty()) << c.line;
    EXPECT_EQ(field(id.c_str(), "subject_id"), c.subject) << c.line;
    EXPECT_EQ(st_.selected_task, id) << c.line;
  }
}

TEST_F(PlannerCourse, OpenProjectOpensItsHeaderOnce) {
  course("bio", "Biology");
  put_record("projects", {{"id", "pa"}, {"title", "Essay"}, {"subject_id", "bio"}});
  task("t1", "Outline", {{"subject_id", "bio"}, {"project_id", "pa"}});
  page("bio");
  // ImGui keeps the open state of a header in its window's storage, under the header's id, with 0
  // for folded. The window exists only once drawn, hence the page() above.
  ImGuiStorage& storage = ImGui::FindWindowByName("w")->StateStorage;
  // After "###" only that part of a label is hashed, so the header keeps its id, and its folding,
  // when the title or the counts before it change.
  const ImGuiID header = id_in("w", {"pa", "###proj"});
  storage.SetInt(header, 0);
  page("bio");
  EXPECT_EQ(drawn("Outline"), nullptr);

  planner_open_project(st_, "pa");
  page("bio");
  // Drawing the page uses the request up. Were it kept, each frame would open the header again and
  // the student could never fold it.
  EXPECT_EQ(st_.open_project, "");
  EXPECT_NE(storage.GetInt(header, -1), 0);
  page("bio");
  EXPECT_NE(drawn("Outline"), nullptr);
  storage.SetInt(header, 0);  // folded again by the student
  // Two frames, so that a request left over from before would have had time to unfold the header.
  page("bio");
  page("bio");
  EXPECT_EQ(drawn("Outline"), nullptr);
}

TEST_F(PlannerCourse, ProjectMenuRenamesMarksAndDeletes) {
  course("bio", "Biology");
  put_record("projects", {{"id", "pa"}, {"title", "Essay"}, {"subject_id", "bio"}, {"done", false}});
  task("t1", "Outline", {{"subject_id", "bio"}, {"project_id", "pa"}});
  auto draw_page = body();
  st_.selected_course = "bio";
  // Unlike "###", "##" only hides what follows it: the icon before it is hashed too and has to be
  // part of the label given to press_at.
  const std::string more = std::string(icon(Icon::more_vertical)) + "##projmore";

  press_at("w", {"pa", more.c_str()}, draw_page);
  // The path holds the project's id and not its title, so the same name still finds the menu after
  // the rename.
  const std::string menu = popup_of({"pa", "pctx2"});
  type_at(menu.c_str(), {"##Name"}, "Term paper", draw_page);
  EXPECT_EQ(json_get_string(*get("projects", "pa"), "title", ""), "Term paper");
  // The menu isn't opened again for this press: renaming has to leave it open.
  press_at(menu.c_str(), {"Mark it done"}, draw_page);
  EXPECT_TRUE(json_get_bool(*get("projects", "pa"), "done", false));
  show(draw_page);
  // Marking a project done leaves its tasks alone, so the count in the header is still 0 of 1.
  EXPECT_NE(drawn("Term paper   0/1   done", true), nullptr);

  press_at("w", {"pa", more.c_str()}, draw_page);
  press_at(menu.c_str(), {"Delete the project (keep its tasks)"}, draw_page);
  EXPECT_EQ(get("projects", "pa"), nullptr);
  // The task loses its project but not its course, which keeps it on this page.
  EXPECT_EQ(field("t1", "project_id"), "");
  show(draw_page);
  EXPECT_NE(drawn("Outline"), nullptr);  // now among the course's tasks
}

// Links open by the Calendar's rule: only http and https addresses and files
// reach the system; a note opens in the Notes screen.
TEST_F(PlannerCourse, LinksOpenOnlyByTheCalendarsRule) {
  json& bio = course("bio", "Biology");
  // The scheme decides, not the kind: a "file:" address stored as a web link is refused, while a
  // plain path stored as a file is opened. Two links point at nothing in the store, the note
  // "gone" and the deck "d1".
  bio["links"] = json::array({{{"kind", "url"}, {"ref", "file:///etc/passwd"}},
                              {{"kind", "url"}, {"ref", "javascript:alert(1)"}},
                              {{"kind", "url"}, {"ref", "https://example.org/s"}},
                              {{"kind", "file"}, {"ref", "/home/me/notes.pdf"}},
                              {{"kind", "material"}, {"ref", "n1"}},
                              {{"kind", "material"}, {"ref", "gone"}, {"label", "Old note"}},
                              {{"kind", "deck"}, {"ref", "d1"}, {"label", "Bones"}}});
  bio["syllabus"] = {{"kind", "url"}, {"ref", "javascript:void(0)"}, {"label", "Outline"}};
  put_record("notes", {{"id", "n1"}, {"title", "Skull"}});
  struct Case {
    const char* label;
    const char* toast;   // "" none
    const char* opened;  // "" none
  };
  // A label is the kind followed by the stored label, or without one by the address, the file's
  // name or the note's title. The missing note and the deck do nothing when clicked: no toast,
  // nothing opened.
  for (const Case& c : {Case{"Web: file:///etc/passwd", "error: That link can't be opened.", ""},
                        {"Web: javascript:alert(1)", "error: That link can't be opened.", ""},
                        {"Web: https://example.org/s", "", "https://example.org/s"},
                        {"File: notes.pdf", "", "/home/me/notes.pdf"},
                        {"Note: Skull", "", "note n1"},
                        {"Note: Old note", "", ""},
                        {"Flashcards: Bones", "", ""},
                        {"Web: Outline", "error: That link can't be opened.", ""}}) {
    page("bio");
    const DrawnText* button = drawn(c.label);
    ASSERT_NE(button, nullptr) << c.label;
    // Both lists are emptied before the click, so each row sees only its own effects.
    opened_.clear();
    take_toasts();
    click(inside(*button), body(), 1000);
    EXPECT_EQ(take_toasts(), *c.toast ? Strings{c.toast} : Strings{}) << c.label;
    EXPECT_EQ(opened_, *c.opened ? Strings{c.opened} : Strings{}) << c.label;
  }
  // A note as the syllabus.
  get("subjects", "bio")->operator[]("syllabus") = {{"kind", "material"}, {"ref", "n1"}};
  // The record was written through its json directly, so the store has to be told that it changed.
  store_touch(app_.store, "subjects", "bio");
  page("bio");
  const DrawnText* syllabus = nullptr;
  // "Note: Skull" is now drawn twice, as the syllabus and as one of the links, so the first match
  // in drawing order is taken.
  for (const DrawnText& t : planner_drawn_texts())
    if (t.text == "Note: Skull" && !syllabus) syllabus = &t;  // the syllabus comes first
  ASSERT_NE(syllabus, nullptr);
  take_toasts();
  click(inside(*syllabus), body(), 1000);
  EXPECT_EQ(take_toasts(), Strings{});
  // opened_ isn't cleared before this click. That works because the last row of the table opens
  // nothing; a new last row that opens something would need a clear here.
  EXPECT_EQ(opened_, Strings{"note n1"});
}

TEST_F(PlannerCourse, EveryTextHasAnArabicEntry) {
  tr_set_language("ar");
  tr_watch_misses(true);
  json& bio = course("bio", "Biology", kToday + 3);
  bio["exam_minute"] = 600;
  bio["syllabus"] = {{"kind", "file"}, {"ref", "/home/me/syllabus.pdf"}};
  bio["links"] = json::array({{{"kind", "url"}, {"ref", "https://example.org"}, {"label", "Site"}}});
  // Three kinds of project bring out different texts: one due tomorrow, one done, and one overdue
  // without a course, which the "-" page at the end lists.
  put_record("projects", {{"id", "pa"}, {"title", "Essay"}, {"subject_id", "bio"}, {"due_day", kToday + 1}});
  put_record("projects", {{"id", "pb"}, {"title", "Poster"}, {"subject_id", "bio"}, {"done", true}});
  put_record("projects", {{"id", "pc"}, {"title", "Loose"}, {"due_day", kToday - 2}});
  task("t1", "Outline", {{"subject_id", "bio"}, {"project_id", "pa"}, {"minutes", 60}});
  task("t2", "Sources", {{"subject_id", "bio"}, {"due_day", kToday + 12}});
  task("t3", "Stray", {});
  auto draw_page = body();
  st_.selected_course = "bio";
  st_.new_project_title = "Model";
  show(draw_page);
  show(draw_page);
  // Popups draw their texts only while open, so the syllabus popup, the project menu and the
  // delete confirmation are each opened once.
  press_at("w", {"Change the syllabus"}, draw_page);
  press_at("w", {"pa", (std::string(icon(Icon::more_vertical)) + "##projmore").c_str()}, draw_page);
  press_at("w", {"Delete the course"}, draw_page);
  press_at("delcourse", {"Cancel"}, draw_page);
  page("-");
  page("-");
  // The names listed are the student's own data, which has no translation. The ".*" takes in what
  // a header adds after a project's title.
  EXPECT_EQ(arabic_misses_except("Debug|Biology|Essay.*|Poster.*|Loose.*|Outline|Sources|Stray|Model"), Strings{});
}

}  // namespace
