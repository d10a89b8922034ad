// The Focus screen's "Analytics" tab: the period control, the four figure
// cards, minutes a day, by course, tag and mode, by hour and by weekday, and
// the lines on the guard and on planned blocks, drawn from the figures kept
// in the screen's state.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/timeid.h"
#include "focus/screens/focus_screen.h"
#include "ui/cards.h"
#include "ui/charts.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Draws the focus figures of a chosen period from a cached FocusAnalytics. On each draw the period
// control is handled first, then focus_stats_refresh recomputes the figures if the store, the day
// or the period changed, so a new choice shows in the same frame. The cards then read that one
// result and only format and draw it. The cache and the chosen period live in the screen's
// FocusStatsView, and a period without studied minutes gets a single empty card instead.
constexpr const char* kGlyphClock = "\xEE\x82\x8B";  // U+E08B
constexpr const char* kGlyphFlame = "\xEE\x83\x97";  // U+E0D7
// Indexed by segment: the order must match kLabels in focus_analytics_tab_draw and the cases in
// focus_stats_segment.
constexpr int32_t kPeriods[4] = {7, 30, 90, 365};
constexpr size_t kDailyColumns = 60;
constexpr size_t kTagBars = 8;

// Takes a fraction and rounds to the nearest whole percent: 0.667 gives 67.
int percent(double ratio) { return static_cast<int>(std::lround(ratio * 100)); }

// The mode table is tried first, then the two values that are not timer modes. Anything else is
// shown as it was stored, so its minutes still get a labelled bar.
std::string mode_label(const std::string& value) {
  for (const FocusMode& mode : focus_modes())
    if (mode.id == value) return mode.name;
  if (value == "manual") return "Logged by hand";
  if (value == "planned") return "Planned blocks";
  return value;
}

void figure_cards(const FocusAnalytics& a) {
  char focused[32], days[48], streak[64], longest[48], completed[16], stopped[48], score[24], rated[32];
  const std::string minutes = focus_minutes_text(a.studied_minutes);
  std::snprintf(focused, sizeof focused, "%s", minutes.c_str());
  std::snprintf(days, sizeof days, "%d days studied", static_cast<int>(a.active_days));
  std::snprintf(streak, sizeof streak, "%s", tr_count(a.streak_days, "%d day", "%d days").c_str());
  std::snprintf(longest, sizeof longest, "longest %d", static_cast<int>(a.longest_run));
  // With no sessions to count, a dash is shown, so that it isn't taken for a real 0%. The score
  // below does the same when nothing was rated.
  if (a.outcome_sessions == 0)
    std::snprintf(completed, sizeof completed, "-");
  else
    std::snprintf(completed, sizeof completed, "%d%%", percent(a.completed_ratio));
  std::snprintf(stopped, sizeof stopped, "%d stopped early", static_cast<int>(a.stopped_sessions));
  if (a.rated_sessions == 0)
    std::snprintf(score, sizeof score, "-");
  else
    std::snprintf(score, sizeof score, "%.1f / 5", a.average_score);
  std::snprintf(rated, sizeof rated, "%d rated", static_cast<int>(a.rated_sessions));
  // The cards take these colours by address, so the locals must live until the row is drawn.
  const ImVec4 accent = ui_accent_color(), warning = ui_warning_color(), success = ui_success_color(),
               muted = ui_muted_color();
  const UiStatCard cards[4] = {
      {"f1", "Focused", focused, days, kGlyphClock, &accent},
      {"f2", "Streak", streak, longest, kGlyphFlame, &warning},
      {"f3", "Completed", completed, stopped, icon(Icon::done), &success},
      {"f4", "Focus score", score, rated, icon(Icon::custom_study), &muted},
  };
  // One row of four; two by two in the narrow layout.
  ui_stat_card_row(cards, 4, ui_is_narrow() ? 2 : 4);
}

void daily_card(App& app, const FocusAnalytics& a) {
  ui_card_begin("daily");
  ui_section_label("Minutes a day");
  // Keeps only the newest days, which stand at the end of the list: 365 entries give from = 305
  // and 60 columns, while 30 entries give 0 and all are shown.
  const size_t from = a.day_minutes.size() > kDailyColumns ? a.day_minutes.size() - kDailyColumns : 0;
  std::vector<float> values(a.day_minutes.begin() + static_cast<std::ptrdiff_t>(from), a.day_minutes.end());
  std::vector<std::string> labels(values.size());
  // One label per column is needed, but only the last gets text. The test matters because back()
  // on an empty vector is undefined.
  if (!labels.empty()) labels.back() = "today";
  ui_minutes_chart("fd", values, labels, ui_em(7), ui_accent_color(), static_cast<int>(values.size()) - 1);
  // These figures come straight from the analytics and are not affected by the cut to 60 columns
  // above.
  ui_muted_textf("Goal %d min a day: met on %d days. %d min on an average study day; %d%% of days had some focus.",
                 static_cast<int>(app.settings.daily_goal), static_cast<int>(a.goal_days),
                 static_cast<int>(a.average_day_minutes), percent(a.active_ratio));
  ui_card_end();
}

void course_card(App& app, const FocusAnalytics& a) {
  ui_card_begin("courses");
  ui_section_label("By course (planned / done)");
  std::vector<ChartBar> bars;
  bars.reserve(a.courses.size());
  for (const FocusCourseRow& row : a.courses) {
    ChartBar bar;
    if (row.subject_id.empty()) {
      bar.label = "No course";
    } else {
      bar.label = records_subject_name(app.store, row.subject_id);
      // An id for which the store gives no name still gets a visible label, and differs from time
      // logged without a course.
      if (bar.label.empty()) bar.label = "?";
    }
    bar.value = static_cast<float>(row.studied_minutes);
    // Without a plan value2 keeps its default. For 90 minutes done of 120 planned the tooltip
    // reads "1 h 30 min of 2 h 0 min".
    if (row.planned_minutes > 0) bar.value2 = static_cast<float>(row.planned_minutes);
    bar.tooltip = focus_minutes_text(row.studied_minutes);
    if (row.planned_minutes != 0) bar.tooltip += " of " + focus_minutes_text(row.planned_minutes);
    bars.push_back(std::move(bar));
  }
  ui_bar_chart("cb", bars, ui_em(8));
  ui_card_end();
}

void tag_card(const FocusAnalytics& a) {
  ui_card_begin("tags");
  ui_section_label("By #tag and by mode");
  if (a.tag_minutes.empty()) {
    ui_muted_textf("%s", "Add #tags to sessions to see them here.");
  } else {
    std::vector<ChartBar> bars;
    // Takes the first eight in the order the analytics list them; nothing is sorted here.
    const size_t n = std::min(a.tag_minutes.size(), kTagBars);
    bars.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      ChartBar bar;
      bar.label = "#" + a.tag_minutes[i].name;
      bar.value = static_cast<float>(a.tag_minutes[i].minutes);
      bar.color = ui_success_color();
      bar.tooltip = focus_minutes_text(a.tag_minutes[i].minutes);
      bars.push_back(std::move(bar));
    }
    ui_bar_chart("tb", bars, ui_em(8));
  }
  // Independent of the tags: the modes are drawn even when the hint about tags stands above them.
  if (!a.mode_minutes.empty()) {
    ImGui::Spacing();
    std::vector<ChartBar> bars;
    bars.reserve(a.mode_minutes.size());
    for (const FocusMinutesRow& row : a.mode_minutes) {
      ChartBar bar;
      bar.label = mode_label(row.name);
      bar.value = static_cast<float>(row.minutes);
      bar.color = ui_warning_color();
      bar.tooltip = focus_minutes_text(row.minutes);
      bars.push_back(std::move(bar));
    }
    ui_bar_chart("mb", bars, ui_em(8));
  }
  ui_card_end();
}

void hour_card(const FocusAnalytics& a) {
  // Built once, with an entry for each hour so that the index is the hour. Only four hold text,
  // which keeps the axis from crowding.
  static const std::vector<std::string> kHourLabels = [] {
    std::vector<std::string> labels(24);
    for (int h : {0, 6, 12, 18}) labels[h] = std::to_string(h);
    return labels;
  }();
  ui_card_begin("hours");
  ui_section_label("By hour of the day");
  const std::vector<float> values(a.hour_minutes.begin(), a.hour_minutes.end());
  ui_minutes_chart("fh", values, kHourLabels, ui_em(7), ui_accent_color(), a.best_hour);
  // A negative best_hour means there is none, and the line is left out.
  if (a.best_hour >= 0) ui_muted_textf("You focus best around %d:00.", static_cast<int>(a.best_hour));
  ui_card_end();
}

void week_card(const FocusAnalytics& a) {
  // Monday is index 0, and the initials below are asked for with the same 0 to 6, so
  // weekday_minutes has to run in this order too.
  static const std::vector<std::string> kWeekdays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  ui_card_begin("week");
  ui_section_label("By weekday (average)");
  const std::vector<float> values(a.weekday_minutes.begin(), a.weekday_minutes.end());
  // Names wider than their column (Arabic has no short forms) give way to
  // the days' initials, all of them, so that they don't run into each other.
  const float slot = ImGui::GetContentRegionAvail().x / 7 - 4;
  // With 350 pixels available a slot is 350 / 7 - 4 = 46, so a single name 47 pixels wide switches
  // the whole row to initials.
  bool fit = true;
  for (const std::string& name : kWeekdays) fit = fit && ImGui::CalcTextSize(name.c_str()).x <= slot;
  std::vector<std::string> initials;
  if (!fit)
    for (int d = 0; d < 7; ++d) initials.emplace_back(ui_weekday_initial(d));
  ui_minutes_chart("fw", values, fit ? kWeekdays : initials, ui_em(7), ui_success_color(), -1);
  if (a.guard_closed != 0 || a.guard_permits != 0)
    ui_muted_textf("The guard closed %d app%s; %d opened anyway after the pause.", static_cast<int>(a.guard_closed),
                   a.guard_closed == 1 ? "" : "s", static_cast<int>(a.guard_permits));
  // Without planned blocks the line is dropped, as a share kept would mean nothing.
  if (a.blocks != 0)
    ui_muted_textf("Planned blocks: %d done, %d missed (%d%% kept).", static_cast<int>(a.blocks_done),
                   static_cast<int>(a.blocks_missed), percent(a.blocks_kept_ratio));
  ui_card_end();
}

}  // namespace

// Hours appear from 60 minutes on, and the minutes are then written even when zero: 59 gives "59
// min", 60 gives "1 h 0 min", 135 gives "2 h 15 min".
std::string focus_minutes_text(int32_t minutes) {
  char text[48];
  if (minutes < 60)
    std::snprintf(text, sizeof text, "%d min", static_cast<int>(minutes));
  else
    std::snprintf(text, sizeof text, "%d h %d min", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
  return text;
}

// The inverse of focus_stats_period for the four listed periods: 90 gives 2, and 2 gives 90 again.
// The default covers 30 and any unlisted period.
int focus_stats_segment(int32_t period) {
  switch (period) {
    case 7: return 0;
    case 90: return 2;
    case 365: return 3;
    default: return 1;
  }
}

// The clamp keeps the index inside the table: -1 gives 7 and 4 gives 365.
int32_t focus_stats_period(int segment) { return kPeriods[std::clamp(segment, 0, 3)]; }

bool focus_stats_refresh(FocusStatsView& view, Store& store, int32_t today, int32_t goal_minutes, int now_minute) {
  // Packs period and day into one number, distinct as long as today stays within 0 to 99999:
  // period 30 on day 20000 gives 3020000. Even 365 leaves ample room in 32 bits.
  const int32_t key = view.period * 100000 + today;
  if (store.generation == view.generation && key == view.key) return false;
  view.analytics = focus_analytics_compute(store, today, view.period, goal_minutes, now_minute);
  // Generation and key are stored together after computing; if either were left stale, every draw
  // would compute again.
  view.generation = store.generation;
  view.key = key;
  ++view.computed;
  return true;
}

void focus_analytics_tab_draw(App& app) {
  FocusStatsView& view = focus_screen(app).ui.statistics;
  static const char* const kLabels[4] = {"7 days", "30 days", "90 days", "A year"};
  int segment = focus_stats_segment(view.period);
  if (ui_segmented("fper", kLabels, 4, &segment)) view.period = focus_stats_period(segment);

  // A clock set on the app takes precedence over the system time.
  const int64_t now = app.clock ? app.clock() : time_now_ms();
  focus_stats_refresh(view, app.store, app.today, app.settings.daily_goal, time_minute_of_day(now));
  ImGui::Spacing();

  const FocusAnalytics& a = view.analytics;
  // Only studied minutes count here, so the guard and planned-block lines are left out too when
  // there are none. Returning before any columns are opened leaves no layout call unpaired.
  if (a.studied_minutes == 0) {
    ui_card_begin("none");
    ui_empty_state(icon(Icon::stats), "No focus time yet", "Finished focus blocks and time you log by hand show up here.",
                   nullptr);
    ui_card_end();
    return;
  }
  figure_cards(a);
  ImGui::Spacing();
  daily_card(app, a);

  ui_columns_begin("fs1", 0.5f);
  course_card(app, a);
  ui_columns_next();
  tag_card(a);
  ui_columns_end();

  ui_columns_begin("fs2", 0.5f);
  hour_card(a);
  ui_columns_next();
  week_card(a);
  ui_columns_end();
}
