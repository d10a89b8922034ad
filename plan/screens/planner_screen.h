// The Planner screen ("planner"): its one state record, kept by every tab,
// and the tabs' drawing operations. Main thread, inside the screen's draw.
// Each tab keeps what it derives from the Store in a cache of its own,
// rebuilt on a new Store generation, day or minute.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/screen.h"
#include "ai/client.h"
#include "core/json_util.h"
#include "plan/calexchange/calai.h"
#include "plan/timetable/classes.h"

// The tabs by number; the numbers are not the order of display.
enum PlannerTab : int32_t {
  kPlannerTasks = 0,
  kPlannerTimetable = 1,
  kPlannerTopics = 2,
  kPlannerPlan = 3,
  kPlannerWeek = 4,
};

// What the tabs derive from the Store, each defined beside its tab.
struct PlannerTaskCache;   // the task lists and the course list (planner_tasks.cpp)
struct PlannerWeekCache;   // the week's agenda (planner_week.cpp)
struct PlannerPlanCache;   // the focus analytics (planner_plan.cpp)
struct PlannerTopicCache;  // the due topics and a course's topics (planner_topics.cpp)
struct PlannerEditorCache;  // the open task's focus minutes (planner_editor.cpp)
struct PlannerTimetableCache;  // the classes of the grid (planner_timetable.cpp)
struct PlannerImportRead;      // a file being read for an import section (timetable_import.cpp)

// Where a section was drawn this frame, in screen pixels; empty when not drawn.
struct PlannerDropArea {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct PlannerScreenState {
  int32_t current_tab = kPlannerWeek;
  int32_t shown_week_start = -1;
  int32_t requested_tab = kPlannerTasks;
  bool switch_pending = false;
  // "" the "Due soon" list, "-" the tasks without a course, else a course id.
  std::string selected_course;
  std::string selected_task;
  std::string open_project;  // opened once by the course page, then forgotten
  std::string quick_add_text;
  bool make_course = true;
  std::string new_course_name;
  std::string new_project_title;
  std::string project_add_text;  // shared by every project's field
  int32_t new_course_exam_day = -1;
  int32_t new_project_due_day = -1;
  std::string steps_text;
  bool steps_in_order = true;
  ClassEntry class_edit;         // the class open in the class editor
  std::string class_edit_title;  // its course or busy-time name as typed
  bool class_editor_request = false;
  // The import sections (timetable_import.cpp). A job is set while the AI
  // reads that section's file; the reads are set while the file itself is
  // read off the UI thread.
  std::string timetable_path;
  TimetableReadResult timetable_found;
  std::vector<bool> timetable_keep;  // one tick per found class
  int32_t term_from_day = -1;
  int32_t term_to_day = -1;
  std::string timetable_source;  // the file name of the last read
  std::string timetable_status;
  std::shared_future<AiReply> timetable_job;
  std::string yearcal_path;
  CalendarReadResult yearcal_found;
  std::vector<bool> yearcal_keep;
  std::string yearcal_source;
  std::string yearcal_status;
  std::shared_future<AiReply> yearcal_job;
  std::shared_ptr<PlannerImportRead> timetable_read;
  std::shared_ptr<PlannerImportRead> yearcal_read;
  PlannerDropArea yearcal_area;  // a file dropped here goes to the year calendar
  std::string topic_course;
  std::string new_topic_text;
  int32_t analytics_days = 7;

  std::shared_ptr<PlannerTaskCache> task_cache;
  std::shared_ptr<PlannerWeekCache> week_cache;
  std::shared_ptr<PlannerPlanCache> plan_cache;
  std::shared_ptr<PlannerTopicCache> topic_cache;
  std::shared_ptr<PlannerEditorCache> editor_cache;
  std::shared_ptr<PlannerTimetableCache> timetable_cache;
};

class PlannerScreen : public Screen {
 public:
  PlannerScreen(const char* id, const char* title, bool listed) : id_(id), title_(title), listed_(listed) {}
  const char* id() const override { return id_; }
  const char* title() const override { return title_; }
  bool listed() const override { return listed_; }
  void draw(App& app) override;
  int badge(App& app) override;
  bool badge_is_warning(App&) override { return true; }
  bool busy(App& app) override;  // while an import section reads a file
  PlannerScreenState state;

 private:
  const char* id_;
  const char* title_;
  bool listed_;
};

// Frame and tabs (planner_screen.cpp).
void planner_draw(PlannerScreenState& st, App& app);
// Other screens send the student here; none changes the current screen.
void planner_open_task(PlannerScreenState& st, std::string_view task_id);
void planner_open_project(PlannerScreenState& st, std::string_view project_id);
void planner_open_course(PlannerScreenState& st, std::string_view course_id);
// The topics and plan tabs' labels, with their fixed identities.
std::string planner_topics_tab_label(int due_topics, bool narrow);
const char* planner_plan_tab_label(bool narrow);
// The Planner of the App's screens; null when none was registered (tests).
PlannerScreenState* planner_state_of(App& app);
// Other screens' way in: the request above (or the Timetable tab), then the
// Planner becomes the current screen.
enum class PlannerTarget { task, project, course, timetable };
void planner_show(App& app, PlannerTarget target, std::string_view id);

// Task panes, course list and task rows (planner_tasks.cpp).
void planner_task_panes(PlannerScreenState& st, App& app);
void planner_course_list(PlannerScreenState& st, App& app);
void planner_due_soon(PlannerScreenState& st, App& app);
void planner_task_row(PlannerScreenState& st, App& app, const json& task, int depth);
void planner_task_tree_row(PlannerScreenState& st, App& app, std::string_view task_id, int depth);
// "" without a due day, else "due "/"overdue " and the day's label.
std::string planner_due_text(int due_day, int today);
// Task ids whose subtasks are folded away in every list, for the whole run.
std::set<std::string, std::less<>>& planner_collapsed_tasks();

// Task editor (planner_editor.cpp).
void planner_task_editor(PlannerScreenState& st, App& app);

// Course page and projects (planner_course.cpp).
void planner_course_page(PlannerScreenState& st, App& app, const std::string& course_id);
void planner_project_menu(json& project, App& app, const std::string& project_id, int due_day, int today);
void planner_progress_bar(float fraction, float width, uint32_t colour);

// Week view and quick-add box (planner_week.cpp, planner_quick_add.cpp).
void planner_week_tab(PlannerScreenState& st, App& app);
void planner_quick_add(PlannerScreenState& st, App& app);

// Plan my study time and focus analytics (planner_plan.cpp).
void planner_plan_tab(PlannerScreenState& st, App& app);
void planner_focus_analytics(PlannerScreenState& st, App& app);

// Revision topics (planner_topics.cpp).
void planner_topics_tab(PlannerScreenState& st, App& app);
void planner_topic_grade_row(App& app, const json& topic);
