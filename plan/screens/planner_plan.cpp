// The Planner's plan tab: running the planner and editing its preferences on
// the left, the focus analytics of the last days on the right.
#include "plan/screens/planner_plan.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/subjects.h"
#include "plan/day_text.h"
#include "plan/prefs.h"
#include "plan/screens/calendar_screen.h"
#include "plan/urgency.h"
#include "ui/charts.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/touch.h"
#include "ui/translate.h"
#include "ui/widgets.h"

// What the right column shows, derived once per Store generation, day,
// minute, period and daily goal.
struct PlannerPlanCache {
  const Store* store = nullptr;
  // The null store and these -1 values differ from what cache_of compares them with, so a newly
  // made cache is filled before its first use.
  int64_t generation = -1;
  int today = 0;
  int minute = -1;
  int days = 0;
  int goal = 0;
  FocusAnalytics analytics;
  std::string studied_line;
  std::string blocks_line;
  std::string tasks_line;           // empty without estimates of finished tasks
  std::vector<int> course_palette;  // beside course_bars: palette index, -1 none
  std::vector<ChartBar> course_bars;
  std::vector<float> weekday_minutes;
  std::vector<float> hour_minutes;
  std::vector<ChartBar> tag_bars;
};

namespace {

constexpr float kLabelEm = 14;

// One slider of draw_prefs. The member pointer lets a single loop edit different preferences in
// place, so a row can only name an int32_t field of PlanPrefs. A field added to the table also has
// to be compared in prefs_edited, or moving its slider alone would not be saved.
struct SliderRow {
  const char* label;
  int32_t PlanPrefs::*field;
  int min, max;
  const char* format;
};

// "longest block" takes its lower end from the shortest block when drawn.
const SliderRow kSliders[] = {
    {"most study a day", &PlanPrefs::daily_max, 30, 720, "%d min"},
    {"shortest block", &PlanPrefs::min_block, 10, 120, "%d min"},
    {"longest block", &PlanPrefs::max_block, 15, 240, "%d min"},
    {"break between blocks", &PlanPrefs::gap, 0, 60, "%d min"},
    {"kept free around classes", &PlanPrefs::buffer, 0, 60, "%d min"},
    {"days ahead", &PlanPrefs::horizon, 1, 28, "%d"},
    {"a task with no estimate", &PlanPrefs::default_estimate, 15, 240, "%d min"},
    {"per topic in a review block", &PlanPrefs::review_minutes, 5, 30, "%d min"},
};

// Ordered by min_priority: entry i stands for the value i + 1, so 1 is "only urgent tasks" and 4
// is "every task".
const char* const kPriorityChoices[] = {"only urgent tasks", "urgent and high", "all but low", "every task"};
const char* const kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kPeriods[] = {"Last 7 days", "Last 30 days", "Last 90 days"};
// Runs parallel to kPeriods: the combo picks an index and stores the day count found here at the
// same index.
constexpr int kPeriodDays[] = {7, 30, 90};

// Compares the fields that the controls in draw_prefs can change. A control whose field is left
// out here would move on screen but go back to the stored value on the next frame, because the tab
// reloads the preferences each time it is drawn.
bool prefs_edited(const PlanPrefs& a, const PlanPrefs& b) {
  return a.day_start != b.day_start || a.day_end != b.day_end || a.study_days != b.study_days ||
         a.daily_max != b.daily_max || a.min_block != b.min_block || a.max_block != b.max_block || a.gap != b.gap ||
         a.buffer != b.buffer || a.horizon != b.horizon || a.default_estimate != b.default_estimate ||
         a.review_minutes != b.review_minutes || a.min_priority != b.min_priority || a.reviews != b.reviews;
}

// The values go on to a C variadic call, so pass numbers and c_str() pointers, not std::string
// objects. Pointers into temporaries are fine, as those live until the whole call expression ends.
// Text beyond 511 characters is cut.
std::string formatted(const char* fmt, auto... values) {
  char text[512];
  std::snprintf(text, sizeof text, fmt, values...);
  return text;
}

// "<title>: 2h still to fit in before <day>" as shown: the title is the
// student's own and stays as it is; the rest is translated on its own.
const std::vector<std::string>& unplaced_lines_shown(PlannerPlanReport& report) {
  // The translated lines are reused until the language changes, which saves translating them again
  // on each frame.
  if (report.language == tr_language()) return report.unplaced_shown;
  report.language = tr_language();
  report.unplaced_shown.clear();
  for (const std::string& line : report.result.unplaced) {
    // The last ": " is the cut, so a title with a colon of its own stays whole: "Essay: draft: 2h
    // still to fit in" is split after "draft: ", and just "2h still to fit in" is translated. A
    // line without the separator is translated as a whole.
    const size_t cut = line.rfind(": ");
    report.unplaced_shown.push_back(
        cut == std::string::npos ? tr_string(line) : line.substr(0, cut + 2) + tr_string(line.substr(cut + 2)));
  }
  return report.unplaced_shown;
}

void draw_report(App& app) {
  PlannerPlanReport& report = planner_plan_report();
  if (!report.shown) return;
  const PlanResult& r = report.result;
  char planned[160];
  std::snprintf(planned, sizeof planned, "Planned %d blocks (%s), %d of them reviews.", r.blocks_placed,
                plan_format_minutes(r.minutes_placed).c_str(), r.reviews_placed);
  ui_text_wrapped_colored(ui_success_color(), planned);
  const std::vector<std::string>& unplaced = unplaced_lines_shown(report);
  tr_limit_to_labels(nullptr, nullptr);  // translated already, titles kept
  for (const std::string& line : unplaced) ui_text_wrapped_colored(ui_warning_color(), line.c_str());
  tr_unlimit();
  for (const std::string& note : r.notes) ui_textf_disabled_wrapped("%s", note.c_str());
  if (ui_button("See it on the calendar")) app_open_screen(app, "calendar");
}

// A time picker that keeps the old time when its field is emptied.
void study_time_picker(const char* id, int32_t* minutes) {
  // The picker works on a copy, and a negative value, which stands for an emptied field, never
  // reaches the preference.
  int value = *minutes;
  if (ui_time_picker(id, &value, ui_em(5)) && value >= 0) *minutes = value;
}

void draw_prefs(PlanPrefs& p) {
  ImGui::Spacing();
  ui_heading("Dedur time");
  study_time_picker("##ds", &p.day_start);
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ui_text("to");
  ImGui::SameLine();
  study_time_picker("##de", &p.day_end);
  for (int d = 0; d < 7; ++d) {
    if (d > 0) ImGui::SameLine();
    ui_checkbox(kWeekdays[d], &p.study_days[static_cast<size_t>(d)]);
  }
  for (const SliderRow& row : kSliders) {
    // The shortest block's row comes earlier in kSliders, so this floor already follows a change
    // made to it in the same frame: a min_block of 50 gives 50, one of 10 gives 15.
    const int min = row.field == &PlanPrefs::max_block ? planner_longest_block_floor(p.min_block) : row.min;
    ui_slider_int(ui_field_label(row.label, kLabelEm), &(p.*row.field), min, row.max, row.format,
                  ImGuiSliderFlags_AlwaysClamp);
  }
  // The clamp keeps the array index within 0 to 3 whatever was stored: 0 shows as "only urgent
  // tasks" and 9 as "every task". The stored number itself changes only when an entry is picked.
  const int chosen = std::clamp(p.min_priority, 1, 4) - 1;
  if (ui_begin_combo(ui_field_label("plan", kLabelEm), kPriorityChoices[chosen])) {
    for (int i = 0; i < 4; ++i) {
      if (ImGui::Selectable(kPriorityChoices[i], i == chosen)) p.min_priority = i + 1;
    }
    ImGui::EndCombo();
  }
  ui_checkbox("Review blocks for revision topics that are due", &p.reviews);
  ui_textf_disabled_wrapped("%s", "Best hours, a sustainable day and the rest: Calendar > Settings.");
}

// Turns c.analytics into the texts and chart rows that are drawn, so the analytics must be
// computed before this runs. The lists are emptied first because the same cache object is filled
// again and again.
void rebuild(PlannerPlanCache& c, App& app) {
  const FocusAnalytics& a = c.analytics;
  c.studied_line = formatted("%s studied of %s planned", plan_format_minutes(a.studied_minutes).c_str(),
                             plan_format_minutes(a.planned_minutes).c_str());
  c.blocks_line = formatted("Blocks done %d of %d (%d missed)   -   %d active days, streak %d (longest %d)",
                            a.blocks_done, a.blocks, a.blocks_missed, a.active_days, a.streak_days, a.longest_run);
  c.tasks_line.clear();
  // Without estimates there is nothing to set the logged time against; the line stays empty and
  // planner_focus_analytics leaves it out.
  if (a.task_estimate_minutes > 0) {
    c.tasks_line = formatted(
        "Finished tasks took %s against estimates of %s (%s)", plan_format_minutes(a.task_logged_minutes).c_str(),
        plan_format_minutes(a.task_estimate_minutes).c_str(), planner_estimate_verdict(a.task_time_ratio).c_str());
  }
  c.course_palette.clear();
  c.course_bars.clear();
  for (const FocusCourseRow& row : a.courses) {
    ChartBar bar;
    bar.label = row.subject_id.empty() ? "No course" : records_subject_name(app.store, row.subject_id);
    bar.value = static_cast<float>(row.studied_minutes);
    bar.value2 = static_cast<float>(row.planned_minutes);
    bar.text = plan_format_minutes(row.studied_minutes) + " / " + plan_format_minutes(row.planned_minutes);
    // Pushed in the same pass as the bar, so both lists share one index. Just the palette index is
    // kept; the colour itself is looked up at drawing time, which lets a theme change show without
    // a rebuild.
    c.course_palette.push_back(subject_pick_color(app.store, row.subject_id));
    c.course_bars.push_back(std::move(bar));
  }
  c.weekday_minutes.assign(a.weekday_minutes.begin(), a.weekday_minutes.end());
  c.hour_minutes.assign(a.hour_minutes.begin(), a.hour_minutes.end());
  c.tag_bars.clear();
  for (const FocusMinutesRow& row : a.tag_minutes) {
    ChartBar bar;
    bar.label = "#" + row.name;
    bar.value = static_cast<float>(row.minutes);
    bar.text = plan_format_minutes(row.minutes);
    c.tag_bars.push_back(std::move(bar));
  }
}

PlannerPlanCache& cache_of(PlannerScreenState& st, App& app, int now_minute) {
  if (!st.plan_cache) st.plan_cache = std::make_shared<PlannerPlanCache>();
  PlannerPlanCache& c = *st.plan_cache;
  const int goal = app.settings.daily_goal;
  // The key covers what focus_analytics_compute is given, and the generation also stands for the
  // course names and colours that rebuild reads from the Store. Another input to either needs a
  // place here too, or old figures would stay on screen.
  if (c.store != &app.store || c.generation != app.store.generation || c.today != app.today || c.minute != now_minute ||
      c.days != st.analytics_days || c.goal != goal) {
    c.store = &app.store;
    c.generation = app.store.generation;
    c.today = app.today;
    c.minute = now_minute;
    c.days = st.analytics_days;
    c.goal = goal;
    c.analytics = focus_analytics_compute(app.store, app.today, st.analytics_days, goal, now_minute);
    rebuild(c, app);
  }
  // The reference points into the cache held by the screen state; a later call with a different
  // key overwrites its contents in place.
  return c;
}

const std::vector<std::string>& weekday_labels() {
  static const std::vector<std::string> labels(std::begin(kWeekdays), std::end(kWeekdays));
  return labels;
}

const std::vector<std::string>& hour_labels() {
  static const std::vector<std::string> labels = [] {
    std::vector<std::string> out;
    for (int h = 0; h < 24; ++h) out.push_back(std::to_string(h));
    return out;
  }();
  return labels;
}

}  // namespace

PlannerPlanReport& planner_plan_report() {
  static PlannerPlanReport report;
  return report;
}

// Adding 0.5 before the cast rounds to the nearest whole percent: a ratio of 1.256 gives 25.6,
// then 26.1, and reads "+26% longer". Exactly 0.95 and 1.05 still count as about right.
std::string planner_estimate_verdict(double ratio) {
  if (ratio > 1.05) return "+" + std::to_string(static_cast<int>((ratio - 1) * 100 + 0.5)) + "% longer";
  if (ratio < 0.95) return "-" + std::to_string(static_cast<int>((1 - ratio) * 100 + 0.5)) + "% quicker";
  return "about right";
}

// Times are minutes since midnight. A start of 600 with an end of 540 gives 660; a start of 1410
// with an end of 1400 gives 1440, since from 1380 (23:00) on a full hour would reach or pass
// midnight.
int planner_day_end_rule(int day_start, int day_end) {
  if (day_start < day_end) return day_end;
  return day_start < 1380 ? day_start + 60 : 1440;
}

int planner_longest_block_floor(int min_block) { return min_block >= 16 ? min_block : 15; }

bool planner_plan_prefs_store(Store& store, const PlanPrefs& loaded, PlanPrefs edited) {
  // The comparison comes before the end of the day is corrected, so a stored end that breaks the
  // rule does not cause a save by itself; it is put right with the next real edit. Returning early
  // also avoids a write on every frame.
  if (!prefs_edited(edited, loaded)) return false;
  edited.day_end = planner_day_end_rule(edited.day_start, edited.day_end);
  plan_prefs_save(store, edited);
  return true;
}

const FocusAnalytics& planner_plan_analytics(PlannerScreenState& st, App& app, int now_minute) {
  return cache_of(st, app, now_minute).analytics;
}

void planner_plan_tab(PlannerScreenState& st, App& app) {
  const int now = calendar_now_minute();
  // Kept untouched beside the copy the controls edit, so that the two can be compared once all
  // controls have been drawn.
  const PlanPrefs loaded = plan_prefs_load(app.store);
  PlanPrefs p = loaded;
  ui_columns_begin("plan", 0.46f);

  ui_heading("Plan my study time");
  ui_textf_wrapped("%s",
                   "Fills the free time around your classes and other commitments with study blocks for the most "
                   "pressing work - due dates, exams, priorities, your best hours - plus reviews and syllabus "
                   "topics. Your own blocks and finished ones stay.");
  PlannerPlanReport& report = planner_plan_report();
  if (ui_primary_button("Plan the next days")) {
    // Replaces the whole report, so the language and translated lines of the previous run go with
    // it and cannot appear under the new result.
    report = PlannerPlanReport{true, calendar_plan_now(app), {}, {}};
  }
  ImGui::SameLine();
  if (ui_button("Clear the planned blocks")) {
    const int removed = plan_remove_auto_blocks(app.store, app.today, now);
    app_show_toast(app.toasts, "Removed " + std::to_string(removed) + " planned blocks.", false, app.app_time);
    // Only the flag is reset; drawing the report sits in the else branch, so it vanishes in the
    // same frame in which its blocks are removed. After a planning run the else branch is taken
    // and the new report appears at once.
    report.shown = false;
  } else {
    draw_report(app);
  }

  draw_prefs(p);
  planner_plan_prefs_store(app.store, loaded, p);

  ui_columns_next();
  planner_focus_analytics(st, app);
  ui_columns_end();
}

void planner_focus_analytics(PlannerScreenState& st, App& app) {
  ui_heading("Focus analytics");
  // Any day count other than 7 or 30 is shown as the last entry.
  const int period = st.analytics_days == 7 ? 0 : st.analytics_days == 30 ? 1 : 2;
  ImGui::SetNextItemWidth(ui_em(10));
  if (ui_begin_combo("##period", kPeriods[period])) {
    for (int i = 0; i < 3; ++i) {
      if (ImGui::Selectable(kPeriods[i], i == period)) st.analytics_days = kPeriodDays[i];
    }
    ImGui::EndCombo();
  }
  // Fetched after the period combo, so a newly chosen period is already computed and drawn in this
  // frame.
  PlannerPlanCache& c = cache_of(st, app, calendar_now_minute());
  const FocusAnalytics& a = c.analytics;
  ui_text(c.studied_line.c_str());
  ui_textf_disabled_wrapped("%s", c.blocks_line.c_str());
  if (!c.tasks_line.empty()) ui_textf_disabled_wrapped("%s", c.tasks_line.c_str());

  ImGui::Spacing();
  ui_text("Per course: done (planned behind it)");
  if (c.course_bars.empty()) {
    ui_textf_disabled("No focus time in this period yet.");
  } else {
    // The palette's colours follow the theme (ui_subject_color of each course).
    for (size_t i = 0; i < c.course_bars.size(); ++i) c.course_bars[i].color = ui_palette_color(c.course_palette[i]);
    ui_bar_chart("courses", c.course_bars, 0);
  }

  ImGui::Spacing();
  ui_text("Average by weekday");
  ui_minutes_chart("wd", c.weekday_minutes, weekday_labels(), ui_em(4), ui_accent_color(), -1);
  ui_text("By hour of the day");
  ui_minutes_chart("hr", c.hour_minutes, hour_labels(), ui_em(4), ui_success_color(), a.best_hour);
  // A negative best_hour means no hour stands out, and the hint is left out.
  if (a.best_hour >= 0) {
    ui_textf_disabled_wrapped(
        "Most focus around %02d:00 - a good time for your hardest work (Calendar > Settings > best hours).",
        a.best_hour);
  }
  if (!c.tag_bars.empty()) {
    ui_text("By tag");
    ui_bar_chart("tags", c.tag_bars, 0);
  }
}
