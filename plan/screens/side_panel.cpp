// The side panel (small month, tray, legend), the calendar settings and the
// workload dialog.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cmath>

#include <imgui.h>

#include "core/store.h"
#include "core/subjects.h"
#include "core/text.h"
#include "plan/day_text.h"
#include "plan/screens/calendar_screen.h"
#include "ui/charts.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

// Days in the workload chart, today included: today to today + 13.
constexpr int kWorkloadDays = 14;
// 26 weeks of 7 days, the same span as the widest heatmap in the workload dialog, so the total
// under it covers about what a full map shows.
constexpr int kHalfYearDays = 182;

// Levels 1 and 2 share a hue and differ in strength; 3 and 4 change the hue. Any other level gives
// 0, a fully transparent colour, so the day gets no fill.
ImU32 fill_of_level(int level) {
  switch (level) {
    case 1: return ui_color_u32(ui_with_alpha(ui_success_color(), 0.15f));
    case 2: return ui_color_u32(ui_with_alpha(ui_success_color(), 0.30f));
    case 3: return ui_color_u32(ui_with_alpha(ui_warning_color(), 0.30f));
    case 4: return ui_color_u32(ui_with_alpha(ui_danger_color(), 0.30f));
    default: return 0;
  }
}

// The load level of a day, kept until the Store changes.
int cached_load_level(CalendarSideState& side, App& app, const PlanPrefs& prefs, int day) {
  // Any change of the Store drops all the levels, as a day's load is worked out from it. The prefs
  // aren't part of the key: callers must pass those loaded from this same Store.
  if (side.load_generation != app.store.generation) {
    side.load_generation = app.store.generation;
    side.load_levels.clear();
  }
  auto it = side.load_levels.find(day);
  if (it == side.load_levels.end()) {
    // Worked out on first request, so only days the month grid asks about cost anything, and each
    // of them once per generation.
    it = side.load_levels.emplace(day, cal_load_level(cal_day_load(app.store, day, prefs))).first;
  }
  return it->second;
}

// Compares the settings the calendar dialog can edit. A new control there needs its field here
// too, or calendar_settings_store sees no difference and drops the edit.
bool settings_differ(const PlanPrefs& a, const PlanPrefs& b) {
  return a.peak != b.peak || a.load_max != b.load_max || a.ramp_days != b.ramp_days || a.ramp_pct != b.ramp_pct ||
         a.card_reviews != b.card_reviews || a.learn_topics != b.learn_topics ||
         a.learn_minutes != b.learn_minutes || a.auto_reschedule != b.auto_reschedule;
}

void draw_best_hours(PlanPrefs& edited) {
  ui_heading("Your best hours for hard work");
  ui_textf_disabled("The most pressing work is planned in them first (green marks on the grid).");
  for (size_t i = 0; i < edited.peak.size(); ++i) {
    // The row's index keeps the pickers and the button of different rows apart, since they all use
    // the same labels.
    ImGui::PushID(static_cast<int>(i));
    ui_time_picker("##a", &edited.peak[i].first, ui_em(5));
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ui_text("to");
    ImGui::SameLine();
    ui_time_picker("##b", &edited.peak[i].second, ui_em(5));
    ImGui::SameLine();
    const bool remove = ui_small_button("Remove");
    // Popped before the row is erased, so the ID stack is balanced on the way out through break as
    // well.
    ImGui::PopID();
    if (remove) {
      edited.peak.erase(edited.peak.begin() + static_cast<std::ptrdiff_t>(i));
      // Erasing shifts the later rows down, so the loop stops here; the remaining rows are drawn
      // again on the next frame.
      break;
    }
  }
  if (ui_small_button("+ Add hours")) calendar_peak_add(edited);
}

void draw_load_and_exams(PlanPrefs& edited) {
  ImGui::Spacing();
  ui_heading("A sustainable day");
  float hours = static_cast<float>(edited.load_max) / 60.0f;
  // load_max is written only when the slider moves. Converting it back every frame would round a
  // stored value such as 470 minutes down to 465 just by opening the dialog.
  if (ImGui::SliderFloat(ui_field_label("hours of classes and study", 16), &hours, 2.0f, 14.0f, "%.1f h",
                         ImGuiSliderFlags_AlwaysClamp)) {
    edited.load_max = calendar_load_max_from_hours(hours);
  }
  ui_textf_disabled("Days above it are flagged, and the planner never fills a day past it.");

  ImGui::Spacing();
  ui_heading("Before exams");
  ImGui::SliderInt(ui_field_label("days before an exam", 16), &edited.ramp_days, 0, 30,
                   edited.ramp_days == 0 ? "never" : "from %d days", ImGuiSliderFlags_AlwaysClamp);
  ImGui::SliderInt(ui_field_label("more study a day, at most", 16), &edited.ramp_pct, 0, 150, "+%d%%",
                   ImGuiSliderFlags_AlwaysClamp);
}

void draw_plan_contents(PlanPrefs& edited) {
  ImGui::Spacing();
  ui_heading("What goes in the plan");
  ui_checkbox("A block for the flashcards and questions due each day", &edited.card_reviews);
  ui_checkbox("Syllabus topics not studied yet, before the exam", &edited.learn_topics);
  if (edited.learn_topics) {
    if (ImGui::InputInt(ui_field_label("min each", 8), &edited.learn_minutes, 5, 15)) {
      // Typed numbers can be anything, so they are held to 10 to 300 minutes after each edit. A
      // stored value outside that range stays as it is until someone edits it.
      edited.learn_minutes = std::clamp(edited.learn_minutes, 10, 300);
    }
  }
  ui_checkbox("Plan the rest again by itself after a missed, short or long session", &edited.auto_reschedule);
}

// Unlike the settings above it, a colour is set directly through subject_set_color on click and
// doesn't pass through PlanPrefs or calendar_settings_store.
void draw_course_colours(App& app) {
  ImGui::Spacing();
  ui_heading("Course colours");
  std::vector<json*> courses = store_list(app.store, "subjects");
  if (courses.empty()) {
    ui_textf_disabled("No courses yet.");
    return;
  }
  std::vector<std::pair<std::string, json*>> sorted;
  sorted.reserve(courses.size());
  for (json* c : courses) sorted.emplace_back(text_lower(json_get_string(*c, "name")), c);
  // Sorted by the lower-case name, so capitals don't matter. The stable sort keeps courses of the
  // same name in the Store's order, and their rows don't swap between frames.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::vector<PaletteEntry>& palette = subject_palette();
  const float side = ImGui::GetFrameHeight() * 0.8f;
  for (const auto& [key, course] : sorted) {
    const std::string id = json_get_string(*course, "id");
    const std::string name = json_get_string(*course, "name");
    const int current = subject_pick_color(app.store, id);
    // The course id and then the colour's index are pushed, because every swatch has the same
    // label "c".
    ImGui::PushID(id.c_str());
    for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
      if (i > 0) ImGui::SameLine(0, 3);
      ImGui::PushID(i);
      if (ui_color_swatch("c", ui_palette_color(i), side, i == current)) subject_set_color(app.store, id, i);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", palette[static_cast<size_t>(i)].name);
      ImGui::PopID();
    }
    ImGui::SameLine();
    ui_text(name.c_str());
    ImGui::PopID();
  }
}

void refresh_workload(CalendarSideState& side, App& app, const PlanPrefs& prefs) {
  // The day is part of the key as well: the list starts at today, so at midnight it must move on
  // even when the Store hasn't changed.
  if (side.workload_generation == app.store.generation && side.workload_today == app.today) return;
  side.workload_generation = app.store.generation;
  side.workload_today = app.today;
  side.workload_days.clear();
  for (int d = 0; d < kWorkloadDays; ++d) side.workload_days.push_back(cal_day_load(app.store, app.today + d, prefs));
  side.focus_minutes.clear();
  store_for_each_live(app.store, "sessions", [&](const json& s) {
    // A day not seen before starts at 0, so sessions of 25 and 50 minutes on one day add up to 75.
    // A session without a day is counted under day 0.
    side.focus_minutes[json_get_int(s, "day", 0)] += json_get_int(s, "minutes", 0);
  });
}

}  // namespace

int calendar_load_max_from_hours(float hours) {
  // A hair over, so that hours a float holds a little short (7.9 h) still
  // give their whole minutes.
  const int minutes = static_cast<int>(std::floor(static_cast<double>(hours) * 60.0 + 1e-3));
  // Whole division rounds down to a quarter of an hour: 7.9 h is 474 minutes, 474 / 15 is 31, and
  // the result is 465. The limits, 1 to 24 hours, are wider than the slider's 2 to 14.
  return std::clamp(minutes / 15 * 15, 60, 1440);
}

// The first range is 9:00 to 12:00; when there is one already, the new one is 16:00 to 18:00. Both
// are in minutes of the day.
void calendar_peak_add(PlanPrefs& prefs) {
  if (prefs.peak.empty()) {
    prefs.peak.emplace_back(540, 720);
  } else {
    prefs.peak.emplace_back(960, 1080);
  }
}

// Called on every frame of the dialog, so it saves only on a real difference and returns whether
// it did. edited is passed by value: the ranges corrected below reach the Store but not the
// caller's copy.
bool calendar_settings_store(Store& store, const PlanPrefs& loaded, PlanPrefs edited) {
  if (!settings_differ(loaded, edited)) return false;
  for (auto& [start, end] : edited.peak) {
    // A range must end after it starts. One from 14:00 to 13:00 becomes 14:00 to 15:00; from 23:00
    // on, a full hour might not fit, so 23:30 gets midnight, 1440, as its end.
    if (start >= end) end = start >= 1380 ? 1440 : start + 60;
  }
  plan_prefs_save(store, edited);
  return true;
}

// The bar's length is classes plus study, and its second value is the day's limit: 240 and 180
// minutes give 420. Colour and the word "over" come from cal_load_level, not from comparing the
// two numbers here, so they agree with the shading of the month grid.
ChartBar calendar_workload_bar(int day, int today, const DayLoad& load) {
  ChartBar bar;
  bar.label = ui_day_short_text(day);
  if (day == today) bar.label += " (today)";
  const int planned = load.class_minutes + load.study_minutes;
  const int level = cal_load_level(load);
  bar.value = static_cast<float>(planned);
  bar.value2 = static_cast<float>(load.limit);
  bar.color = level == 4 ? ui_danger_color() : level == 3 ? ui_warning_color() : ui_success_color();
  bar.text = planned == 0 ? "-" : plan_format_minutes(planned);
  if (level == 4) bar.text += "  over";
  return bar;
}

std::pair<int, int> calendar_focus_recent(const std::map<int, int>& minutes_by_day, int today) {
  int minutes = 0, days = 0;
  // upper_bound leaves out the day exactly 182 days back. With today at 1000 the first day counted
  // is 819, which makes 182 days including today.
  for (auto it = minutes_by_day.upper_bound(today - kHalfYearDays); it != minutes_by_day.end(); ++it) {
    minutes += it->second;
    // A day recorded with 0 minutes doesn't count as a day of study.
    if (it->second > 0) ++days;
  }
  return {minutes, days};
}

// Works the load out anew on every call, without the cache that the side panel's own month uses. 0
// means no fill.
uint32_t calendar_day_load_fill(App& app, const PlanPrefs& prefs, int day) {
  return fill_of_level(cal_load_level(cal_day_load(app.store, day, prefs)));
}

void calendar_settings_dialog(CalendarScreenState& st, App& app) {
  if (st.settings_open) {
    ImGui::OpenPopup("Calendar settings");
    // The flag is a request to open, not the popup's state. Left set, it would open the popup
    // again on every frame, and Close would have no effect.
    st.settings_open = false;
  }
  if (!ui_begin_modal("Calendar settings", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  // The prefs are read again each frame and edits are stored in the same frame, so the dialog
  // holds no state of its own and has nothing to save on closing.
  const PlanPrefs loaded = plan_prefs_load(app.store);
  PlanPrefs edited = loaded;
  draw_best_hours(edited);
  draw_load_and_exams(edited);
  draw_plan_contents(edited);
  // loaded must stay untouched until here, as it is what the edits are compared with.
  calendar_settings_store(app.store, loaded, edited);
  draw_course_colours(app);
  ImGui::Separator();
  ui_textf_disabled("Dedur hours, study days and block lengths: Planner > Plan.");
  if (ui_button("Close")) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void calendar_workload_dialog(CalendarScreenState& st, App& app) {
  if (st.workload_open) {
    ImGui::OpenPopup("Workload");
    st.workload_open = false;
  }
  ImGui::SetNextWindowSize(ImVec2(ui_em(40), 0), ImGuiCond_Appearing);
  if (!ui_begin_modal("Workload", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  CalendarSideState& side = st.side;
  const PlanPrefs prefs = plan_prefs_load(app.store);
  // Must run before the chart and the heatmap, which only read what it leaves in side.
  refresh_workload(side, app, prefs);

  ui_heading("The next two weeks");
  ui_textf_disabled("Classes and study planned each day, against a sustainable %s.",
                    plan_format_minutes(prefs.load_max).c_str());
  std::vector<ChartBar> bars;
  bars.reserve(side.workload_days.size());
  for (size_t d = 0; d < side.workload_days.size(); ++d) {
    bars.push_back(calendar_workload_bar(app.today + static_cast<int>(d), app.today, side.workload_days[d]));
  }
  ui_bar_chart("load", bars, ui_em(9));

  ImGui::Spacing();
  ui_heading("Dedur done");
  // Half a year of weeks, fewer where they don't fit the dialog.
  const int weeks = std::clamp(ui_heatmap_weeks_that_fit(ImGui::GetContentRegionAvail().x), 4, 26);
  const int clicked = ui_heatmap("done", side.focus_minutes, app.today, weeks, ui_success_color(), "min");
  const auto [minutes, days] = calendar_focus_recent(side.focus_minutes, app.today);
  ui_textf_disabled("%s over %d days in the last half year. Click a day to see it.",
                    plan_format_minutes(minutes).c_str(), days);
  // A negative result means no day was clicked. Otherwise the calendar moves to that day, and the
  // side panel's month follows, because the anchor no longer equals seen_anchor.
  if (clicked >= 0) {
    st.view = 0;
    st.anchor = clicked;
    ImGui::CloseCurrentPopup();
  }
  if (ui_button("Close")) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Tone 'o' is an outline and 's' a solid box; any other letter gives the tinted box with a strong
// left edge.
void calendar_legend_swatch(const char* label, char tone) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 a = ImGui::GetCursorScreenPos();
  const ImVec2 b(a.x + ui_em(2), a.y + ui_em(1));
  const ImVec4 accent = ui_accent_color();
  if (tone == 'o') {
    dl->AddRect(a, b, ui_color_u32(accent), 3, 0, 1.5f);
  } else if (tone == 's') {
    dl->AddRectFilled(a, b, ui_color_u32(accent), 3);
  } else {
    dl->AddRectFilled(a, b, ui_color_u32(ui_with_alpha(accent, 0.26f)), 3);
    dl->AddRectFilled(a, ImVec2(a.x + 4, b.y), ui_color_u32(accent), 3);
  }
  ImGui::Dummy(ImVec2(ui_em(2.3f), ui_em(1)));
  ImGui::SameLine();
  ui_text(label);
}

void calendar_side_panel(CalendarScreenState& st, App& app) {
  CalendarSideState& side = st.side;
  // The small month jumps to the anchor on first use, when the window appears, or when the anchor
  // was moved elsewhere. In all other frames it stays where the user has paged to.
  if (side.month_shown < 0 || ImGui::IsWindowAppearing() || st.anchor != side.seen_anchor) {
    side.month_shown = st.anchor;
  }
  side.seen_anchor = st.anchor;
  const PlanPrefs prefs = plan_prefs_load(app.store);
  int picked = st.anchor;
  const bool clicked = ui_month_grid("nav", &side.month_shown, &picked, app.today, [&](int day) {
    return fill_of_level(cached_load_level(side, app, prefs, day));
  });
  if (clicked) {
    st.anchor = picked;
    // Marks the panel's own pick as seen. Otherwise the next frame would take it for a move from
    // outside and reset the month being shown.
    side.seen_anchor = picked;
  }

  ImGui::Spacing();
  calendar_tray_panel(st, app);
  ImGui::Spacing();

  ui_heading("Legend");
  calendar_legend_swatch("Exams, urgent and high priority", 's');
  calendar_legend_swatch("Normal", 'n');
  calendar_legend_swatch("Optional or low priority", 'o');
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
  ui_textf_wrapped("Each course has its own colour (Settings).");
  ImGui::PopStyleColor();
}
