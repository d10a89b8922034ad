// The Planner's tabs on a heavy student's plan (60 courses, 1,000 tasks in
// 100 projects, 3,000 blocks, 2,000 sessions, 2,000 events, 60 classes, 400
// topics): a frame of each tab under 4 ms, and the first frame after a Store
// change under 16 ms. The Week tab is topped up to 500 items, beside the
// Calendar's week benchmark (calendar_grid_bench).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "bench/heavy/heavy_plan.h"
#include "core/timeid.h"
#include "plan/agenda.h"
#include "plan/blocks.h"
#include "plan/screens/planner_screen.h"
#include "plan/tasks.h"
#include "ui/charts.h"

namespace {

constexpr int kWeekItems = 500;

struct Fixture {
  App app;
  PlannerScreenState st;
  std::string a_task;
  std::string a_course;
  int week_items = 0;

  Fixture() {
    bench_ui_context_create(ImVec2(1280, 820));
    app.read_only = true;
    app.today = day_today();
    heavy_plan_build(app.store, HeavyPlan{}, app.today);
    const int first = ui_week_start(app.today);
    const int minute = 10 * 60;
    // More study blocks in the shown week until it holds 500 items.
    for (int i = 0; static_cast<int>(cal_agenda(app.store, first, first + 6, app.today, minute).size()) < kWeekItems;
         ++i) {
      for (int k = 0; k < 20; ++k, ++i) {
        const int start = 7 * 60 + (i % 28) * 30;
        plan_block_create(app.store, first + i % 7, start, start + 45, "", "", true, "study", {});
      }
    }
    week_items = static_cast<int>(cal_agenda(app.store, first, first + 6, app.today, minute).size());
    for (json* t : store_list(app.store, "tasks")) {
      if (json_get_string(*t, "parent_id").empty() && !json_get_string(*t, "subject_id").empty() &&
          task_has_subtasks(app.store, json_get_string(*t, "id"))) {
        a_task = json_get_string(*t, "id");
        a_course = json_get_string(*t, "subject_id");
        break;
      }
    }
  }
  ~Fixture() { ImGui::DestroyContext(); }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  void frame() {
    bench_ui_frame(ImVec2(1280, 820), [&] { planner_draw(st, app); });
  }
  // Shows the tab, its caches built.
  void show(int32_t tab) {
    st.requested_tab = tab;
    st.switch_pending = true;
    for (int i = 0; i < 3; ++i) frame();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

struct TabCase {
  int32_t tab;
  const char* course;  // "" the "Due soon" list, "course" the fixture's course
  bool editor;         // the fixture's task open in the editor
  int32_t analytics_days;
};

void run(benchmark::State& state, const TabCase& c, bool change) {
  Fixture& f = fixture();
  f.st.selected_course = std::string(c.course) == "course" ? f.a_course : c.course;
  f.st.selected_task = c.editor ? f.a_task : "";
  f.st.analytics_days = c.analytics_days;
  f.show(c.tab);
  for (auto _ : state) {
    if (change) store_touch(f.app.store, "tasks", f.a_task);
    f.frame();
  }
  state.counters["week_items"] = f.week_items;
}

void BM_Week(benchmark::State& s) { run(s, {kPlannerWeek, "", false, 7}, false); }
void BM_TasksDueSoon(benchmark::State& s) { run(s, {kPlannerTasks, "", false, 7}, false); }
void BM_TasksCourseAndEditor(benchmark::State& s) { run(s, {kPlannerTasks, "course", true, 7}, false); }
void BM_TasksWithoutCourse(benchmark::State& s) { run(s, {kPlannerTasks, "-", false, 7}, false); }
void BM_Topics(benchmark::State& s) { run(s, {kPlannerTopics, "", false, 7}, false); }
void BM_Plan90Days(benchmark::State& s) { run(s, {kPlannerPlan, "", false, 90}, false); }
BENCHMARK(BM_Week)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TasksDueSoon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TasksCourseAndEditor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TasksWithoutCourse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Topics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plan90Days)->Unit(benchmark::kMillisecond);

// A task touched before each frame: the tab's caches built again.
void BM_WeekAfterChange(benchmark::State& s) { run(s, {kPlannerWeek, "", false, 7}, true); }
void BM_TasksDueSoonAfterChange(benchmark::State& s) { run(s, {kPlannerTasks, "", false, 7}, true); }
void BM_TasksCourseAndEditorAfterChange(benchmark::State& s) { run(s, {kPlannerTasks, "course", true, 7}, true); }
void BM_TopicsAfterChange(benchmark::State& s) { run(s, {kPlannerTopics, "", false, 7}, true); }
void BM_Plan90DaysAfterChange(benchmark::State& s) { run(s, {kPlannerPlan, "", false, 90}, true); }
BENCHMARK(BM_WeekAfterChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TasksDueSoonAfterChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TasksCourseAndEditorAfterChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopicsAfterChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plan90DaysAfterChange)->Unit(benchmark::kMillisecond);

}  // namespace
