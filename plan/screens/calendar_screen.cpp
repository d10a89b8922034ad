// The Calendar screen's frame: toolbar, countdown strip, overload warning,
// panes and the tick's background duties.
#include "plan/screens/calendar_screen.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/json_util.h"
#include "core/timeid.h"
#include "plan/cal_blocks.h"
#include "plan/calexchange/tz.h"
#include "plan/day_text.h"
#include "plan/detached.h"
#include "plan/replan.h"
#include "ui/cards.h"
#include "ui/charts.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

// Draws one frame of the calendar and does its periodic work; the class only forwards to free
// functions that share one state record. A draw first settles the layout, week start and anchor
// day, because the toolbar, strip, warning and panes that follow read them. Controls mostly change
// that record, and the parts drawn later in the same frame pick up the new view, day or dialog
// flag. The tick writes finished sync results, replans missed work and starts silent syncs on
// timers. Derived lists and counts are cached under the Store's generation, with the day or minute
// where time matters.
void CalendarScreen::draw(App& app) { calendar_draw(state, app); }
void CalendarScreen::tick(App& app) { calendar_tick(state, app); }
int CalendarScreen::badge(App& app) { return calendar_badge(app); }
bool CalendarScreen::busy(App&) { return calendar_busy(state); }

int calendar_now_minute() { return time_minute_of_day(time_now_ms()); }

// Keeps its own copy of the item, so the selection does not depend on the list it was picked from,
// which may be rebuilt when the Store or the minute changes.
void calendar_select_item(CalendarScreenState& st, const AgendaItem& item) {
  st.selected = item;
  st.has_selected = true;
}

// A record without a kind reads as an empty string and so counts as not synced.
bool calendar_is_synced_calendar(const json& record) {
  const std::string kind = json_get_string(record, "kind", "");
  return kind == "caldav" || kind == "ics";
}

bool calendar_is_caldav_calendar(const json& record) { return json_get_string(record, "kind", "") == "caldav"; }

// ---- View state ----

CalendarRange calendar_shown_range(const CalendarScreenState& st, bool narrow) {
  // Both ends are inclusive day numbers, so a single day has first equal to last. An unknown view
  // value falls into the week case, as it does in calendar_step and main_view, which must agree
  // with this range.
  switch (st.view) {
    case 0:
      return {st.anchor, st.anchor};
    case 2: {
      const int first = ui_month_start(st.anchor);
      // The last day is found as the day before the next month begins, so month lengths and leap
      // years need no handling here.
      return {first, ui_add_months(first, 1) - 1};
    }
    case 3:
      return {st.anchor, st.anchor + 13};
    default:
      if (narrow) return {st.anchor, st.anchor + 2};
      const int first = ui_week_start(st.anchor, st.week_start);
      return {first, first + 6};
  }
}

CalendarRange calendar_month_grid_range(int anchor, int week_start) {
  const int first = ui_month_start(anchor);
  const int next = ui_add_months(first, 1);
  const int begin = ui_week_start(first, week_start);
  // Rounds up to whole weeks. A 30-day month starting two days into its week spans 32 days from
  // begin, and (32 + 6) / 7 gives 5 rows; a 28-day month starting on the first weekday gives 34 /
  // 7 = 4; a 31-day month starting six days in gives 43 / 7 = 6.
  const int weeks = (next - begin + 6) / 7;
  return {begin, begin + 7 * weeks - 1};
}

CalendarLayout calendar_layout(float width, bool narrow, float hours, float column, float side) {
  CalendarLayout layout;
  // With hours 50, column 60 and side 250 the week needs 470: below 470 the form is compact, from
  // 470 the full week shows alone, and from 720 the side panel joins it. A narrow window is
  // compact whatever its width, and a compact layout has no side panel.
  const float week = hours + 7 * column;
  layout.compact = narrow || width < week;
  layout.side = !layout.compact && width - side >= week;
  return layout;
}

float calendar_min_column() {
  // The narrowest header that still names the weekday ("W 28", or its Arabic
  // letter), and room for a few letters of a title.
  float widest = 0;
  // All seven initials are measured because their widths differ by letter and language; the widest
  // one sets the width for every column.
  for (int d = 0; d < 7; ++d) {
    const std::string text = std::string(ui_weekday_initial(d)) + " 28";
    widest = std::max(widest, ImGui::CalcTextSize(text.c_str()).x);
  }
  return std::max(widest + 14, ui_em(3.5f));
}

bool calendar_text_fit(ImDrawList* draw_list, ImFont* font, const ImVec2& pos, float max_x, ImU32 color,
                       const char* text) {
  // A null font means the current one. The size is the current font size in both cases, so a
  // caller wanting another size has to push it first.
  if (!font) font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  // Measured as drawn: translated and shaped.
  const char* end = text + std::strlen(text);
  const float width = rtl_hook_calc_text_size ? rtl_hook_calc_text_size(font, size, FLT_MAX, 0, text, end, nullptr).x
                                              : font->CalcTextSizeA(size, FLT_MAX, 0, text, end).x;
  // Text exactly as wide as the room counts as fitting. The full width is measured without
  // wrapping, so the answer concerns a single line.
  const bool cut = width > max_x - pos.x;
  ui_text_ellipsis(draw_list, font, size, pos, max_x, color, text);
  return cut;
}

void calendar_step(CalendarScreenState& st, int direction, bool narrow) {
  // The month case uses only the sign of the direction, so it moves one month at a time and treats
  // 0 as forward. The other cases multiply, so a direction of 2 would move two pages. The step
  // lengths match the days calendar_shown_range gives, so pages neither overlap nor leave gaps.
  switch (st.view) {
    case 0:
      st.anchor += direction;
      break;
    case 2:
      st.anchor = ui_add_months(st.anchor, direction < 0 ? -1 : 1);
      break;
    case 3:
      st.anchor += 14 * direction;
      break;
    default:
      st.anchor += (narrow ? 3 : 7) * direction;
  }
}

std::string calendar_range_label(const CalendarScreenState& st, bool narrow) {
  switch (st.view) {
    case 0:
      return ui_day_long_text(st.anchor);
    case 2:
      return ui_month_year_text(st.anchor);
    case 3:
      return ui_day_short_text(st.anchor) + " - " + ui_day_short_text(st.anchor + 13);
    default:
      break;
  }
  if (narrow) return ui_day_short_text(st.anchor) + " - " + ui_day_short_text(st.anchor + 2);
  const int w = ui_week_start(st.anchor, st.week_start);
  int year = 0, month = 0, day = 0;
  // The year comes from the week's last day, so a week running from 29 December to 4 January is
  // labelled with the new year.
  day_to_civil(w + 6, year, month, day);
  return ui_day_short_text(w) + " - " + ui_day_short_text(w + 6) + " " + std::to_string(year);
}

int calendar_new_event_day(const CalendarScreenState& st, int today) {
  return st.view != 0 && st.anchor < today ? today : st.anchor;
}

std::string calendar_plan_summary(const PlanResult& result) {
  std::string text = "Planned " + std::to_string(result.blocks_placed) +
                     (result.blocks_placed == 1 ? " block" : " blocks") + " (" +
                     plan_format_minutes(result.minutes_placed) + ")";
  if (!result.unplaced.empty())
    text += " - " + std::to_string(result.unplaced.size()) + " won't fit before their deadlines";
  return text;
}

PlanResult calendar_plan_now(App& app) {
  return plan_run(app.store, app.today, calendar_now_minute(), plan_prefs_load(app.store));
}

void calendar_plan_study_time(App& app) {
  const PlanResult result = calendar_plan_now(app);
  app_show_toast(app.toasts, calendar_plan_summary(result), !result.unplaced.empty(), app.app_time);
}

std::vector<int> calendar_overload_days(CalendarScreenState& st, App& app, const PlanPrefs& prefs) {
  const CalendarRange range = calendar_shown_range(st, st.compact);
  // Days already past are left out, as their load can no longer be changed. This uses the compact
  // flag of the current draw, so the layout must be settled before the call.
  const int first = std::max(app.today, range.first);
  std::vector<int> days;
  // A range wholly in the past ends here, before loads are requested for a range whose end
  // precedes its start.
  if (range.last < first) return days;
  const DayLoad* loads = calendar_loads_cached(st, app, first, range.last, prefs);
  for (int d = first; d <= range.last && days.size() < 4; ++d)
    if (cal_load_level(loads[d - first]) == 4) days.push_back(d);
  return days;
}

std::string calendar_overload_days_text(const std::vector<int>& days) {
  std::string text;
  for (size_t i = 0; i < days.size() && i < 4; ++i) {
    if (i > 0) text += ", ";
    text += ui_day_short_text(days[i]);
  }
  return text;
}

std::string calendar_countdown_clock(const CountdownItem& item, int64_t now_ms, bool* ticking) {
  // A negative minute marks an item without a time of day; there is no instant to count down to,
  // so ticking stays untouched.
  if (item.minute < 0) return cal_countdown_text(item);
  const int64_t t = ics_local_to_ms(item.day, std::max(item.minute, 0));
  // Clamped at zero, so an item whose start has just passed shows 00:00:00 instead of negative
  // numbers until the list is rebuilt.
  const int64_t s = std::max<int64_t>(0, (t - now_ms) / 1000);
  char buf[64];
  // Exactly 24 hours still takes the days form, so the clock form tops out at 23:59:59. For
  // example, 90,061 seconds ahead gives "1d 1h 1m", while 86,399 seconds gives "23:59:59".
  if (t - now_ms > 86'399'999) {
    std::snprintf(buf, sizeof buf, "%" PRId64 "d %" PRId64 "h %" PRId64 "m", s / 86400, s / 3600 % 24, s / 60 % 60);
  } else {
    if (ticking) *ticking = true;
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                  static_cast<int>(s % 60));
  }
  return buf;
}

// ---- Toolbar ----

namespace {

// The tray's count, kept per Store generation and minute.
int tray_count(CalendarScreenState& st, App& app, const PlanPrefs& prefs) {
  const int minute = calendar_now_minute();
  // The minute is part of the key because the tray's items are worked out from the current time,
  // so the count can change while the Store does not.
  if (st.tray_count_generation != app.store.generation || st.tray_count_minute != minute) {
    st.tray_count = static_cast<int>(cal_tray_items(app.store, app.today, minute, prefs).size());
    st.tray_count_generation = app.store.generation;
    st.tray_count_minute = minute;
  }
  return st.tray_count;
}

void open_calendars(CalendarScreenState& st) {
  // Only a request is left here, because this also runs inside the "More" popup; the dialog itself
  // is drawn at the end of calendar_draw, outside any popup or child window.
  st.calendars.open_request = true;
  st.calendars.page = 0;
}

// "Tray (3)" / "Hide tray (3)": shows the tray above the view where there is
// no side panel to hold it.
void tray_toggle(CalendarScreenState& st, App& app) {
  const PlanPrefs prefs = plan_prefs_load(app.store);
  char tray[96];
  std::snprintf(tray, sizeof tray, "%s  %s (%d)", icon(Icon::tray), st.tray_open ? "Hide tray" : "Tray",
                tray_count(st, app, prefs));
  if (ui_button(tray)) st.tray_open = !st.tray_open;
}

}  // namespace

void calendar_toolbar(CalendarScreenState& st, App& app) {
  const bool narrow = st.compact;
  if (ui_button(icon_label(Icon::today, "Today").c_str())) st.anchor = app.today;
  ImGui::SameLine();
  if (ui_tool_button(icon(Icon::back), "Earlier")) calendar_step(st, -1, narrow);
  ImGui::SameLine(0, 2);
  if (ui_tool_button(icon(Icon::forward), "Later")) calendar_step(st, 1, narrow);
  ImGui::SameLine();
  const std::string label = calendar_range_label(st, narrow);
  ui_push_font(2, 1.18f);
  ImGui::AlignTextToFramePadding();
  ui_text(label.c_str());
  ui_pop_font();

  const char* const views[] = {"Day", narrow ? "3 days" : "Week", "Month", "Agenda"};
  if (narrow) {
    // No SameLine comes before this, so the compact form puts the view switch on a row of its own
    // below the date label.
    ui_segmented("views", views, 4, &st.view);
  } else {
    ImGui::SameLine();
    const float width = 4 * ui_em(4.8f) + 6;
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    // Right-aligns the switch, but never left of the cursor: with a long date label it starts
    // after the label instead of covering it.
    ImGui::SetCursorScreenPos(ImVec2(std::max(ImGui::GetCursorScreenPos().x, right - width),
                                     ImGui::GetCursorScreenPos().y));
    ui_segmented("views", views, 4, &st.view, ui_em(4.8f));
  }

  const bool syncing = calsync_running(st);
  if (!narrow) {
    if (ui_primary_button(icon_label(Icon::add, "Event").c_str()))
      cal_editor_new(st, app, calendar_new_event_day(st, app.today), -1, -1);
    ImGui::SameLine();
    if (ui_button(icon_label(Icon::plan_study, "Plan my study time").c_str())) calendar_plan_study_time(app);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", "Puts your open tasks, reviews and syllabus topics into the free time (Planner settings)");
    ImGui::SameLine();
    const std::string others = syncing ? icon_label(Icon::syncing, "Other calendars (syncing...)")
                                       : icon_label(Icon::calendars, "Other calendars");
    if (ui_button(others.c_str())) open_calendars(st);
    ImGui::SameLine();
    if (ui_button(icon_label(Icon::workload, "Workload").c_str())) st.workload_open = true;
    ImGui::SameLine();
    if (ui_button(icon_label(Icon::options, "Settings").c_str())) st.settings_open = true;
    if (!st.side_shown) {
      ImGui::SameLine();
      tray_toggle(st, app);
    }
    return;
  }

  const std::string event = std::string(icon(Icon::add)) + " Event";
  if (ui_primary_button(event.c_str())) cal_editor_new(st, app, calendar_new_event_day(st, app.today), -1, -1);
  ImGui::SameLine();
  tray_toggle(st, app);
  ImGui::SameLine();
  if (ui_button(icon_label(syncing ? Icon::syncing : Icon::more, "More").c_str())) ImGui::OpenPopup("cal_more");
  // BeginPopup is called every frame and is true only while the menu is open; EndPopup may be
  // called only in that case.
  if (ImGui::BeginPopup("cal_more")) {
    if (ImGui::MenuItem("Plan my study time")) calendar_plan_study_time(app);
    if (ImGui::MenuItem("Other calendars")) open_calendars(st);
    if (ImGui::MenuItem("Workload")) st.workload_open = true;
    if (ImGui::MenuItem("Settings")) st.settings_open = true;
    ImGui::EndPopup();
  }
}

// ---- Countdown strip ----

void calendar_countdown_strip(CalendarScreenState& st, App& app) {
  // Cleared on every draw, since calendar_countdown_clock only ever sets it. Without this,
  // calendar_busy would keep reporting a running clock after the last one had left the strip.
  st.clock_ticking = false;
  const int minute = calendar_now_minute();
  if (st.countdown_generation != app.store.generation || st.countdown_day != app.today ||
      st.countdown_minute != minute) {
    st.countdown_cache = cal_countdowns(app.store, app.today, minute, 120);
    st.countdown_generation = app.store.generation;
    st.countdown_day = app.today;
    st.countdown_minute = minute;
  }
  const std::vector<CountdownItem>& items = st.countdown_cache;
  if (items.empty()) return;
  // The app's own clock is used when one is set, otherwise the system time. One reading serves all
  // chips and the wake-up below, so they change second together.
  const int64_t now_ms = app.clock ? app.clock() : time_now_ms();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float frame_h = ImGui::GetFrameHeight();
  const ImVec4 text = ui_theme().text;
  const float line_w = ImGui::GetContentRegionAvail().x;
  float used = 0;
  for (size_t i = 0; i < items.size() && i < 5; ++i) {
    const CountdownItem& item = items[i];
    const std::string when = calendar_countdown_clock(item, now_ms, &st.clock_ticking);
    // The gap is drawn space, not blanks in the title: a right-to-left
    // title would carry its blanks to the other side.
    const std::string& title = item.title;
    const float gap = ui_em(0.6f);
    const float title_w = ImGui::CalcTextSize(title.c_str()).x + gap;
    const float w = title_w + ImGui::CalcTextSize(when.c_str()).x + ui_em(1.6f);
    if (i > 0) {
      // The first chip is drawn even when it is too wide; later ones need room. In a 500 pixel
      // line with chips of 200 and spacing 8, used is 416 after two, and the third would need 616,
      // so the strip stops. It stops rather than trying shorter items, which keeps the list's
      // order without gaps.
      if (line_w < used + w) break;
      ImGui::SameLine();
    }
    used += w + style.ItemSpacing.x;
    const ImVec4 c = item.color >= 0 ? ui_palette_color(item.color) : ui_accent_color();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p, ImVec2(p.x + w, p.y + frame_h), ui_color_u32(ui_with_alpha(c, 0.16f)), 6);
    dl->AddRectFilled(p, ImVec2(p.x + 4, p.y + frame_h), ui_color_u32(c), 2);
    // The chips' buttons share the label "cd", so the index is what gives each its own ImGui id.
    ImGui::PushID(static_cast<int>(i));
    // Draw list shapes take no layout space; this button reserves the chip's rectangle, makes it
    // clickable and gives the next SameLine something to follow.
    if (ImGui::InvisibleButton("cd", ImVec2(w, frame_h))) {
      st.view = 0;
      st.anchor = item.day;
    }
    if (ImGui::IsItemHovered()) {
      ImGui::SetTooltip("%s %s - %s", cal_item_kind_label(item.kind).c_str(), cal_countdown_text(item).c_str(),
                        ui_day_long_text(item.day).c_str());
    }
    ImGui::PopID();
    const float y = p.y + (frame_h - ImGui::GetTextLineHeight()) / 2;
    dl->AddText(ImVec2(p.x + ui_em(0.8f), y), ui_color_u32(text), title.c_str());
    dl->AddText(ImVec2(p.x + ui_em(0.8f) + title_w, y), ui_color_u32(c), when.c_str());
  }
  // At 250 ms into a second the next frame is due in 0.750 + 0.005 seconds; the extra 5 ms makes
  // it land after the change of second, not just before it.
  if (st.clock_ticking) {
    // Wake for the next second of the clocks.
    app_frame_due(app, app.app_time + static_cast<double>(1000 - now_ms % 1000) / 1000.0 + 0.005);
  }
}

// ---- Draw ----

namespace {

void overload_warning(CalendarScreenState& st, App& app, const PlanPrefs& prefs) {
  const std::vector<int> days = calendar_overload_days(st, app, prefs);
  if (days.empty()) return;
  const std::string names = calendar_overload_days_text(days);
  ImGui::PushStyleColor(ImGuiCol_Text, ui_warning_color());
  ui_textf_wrapped("Too much on %s - more than a sustainable %s of classes and study. Drag something to a lighter day.",
                   names.c_str(), plan_format_minutes(prefs.load_max).c_str());
  ImGui::PopStyleColor();
}

// The first day and number of days passed to the grid must match calendar_shown_range, or the
// overload warning would speak of other days than those on screen. Three-day views start at the
// anchor itself, full weeks at the week's first day.
void main_view(CalendarScreenState& st, App& app, bool narrow) {
  switch (st.view) {
    case 0:
      calendar_time_grid(st, app, st.anchor, 1);
      break;
    case 2:
      if (narrow) {
        calendar_month_view_narrow(st, app);
      } else {
        calendar_month_view(st, app);
      }
      break;
    case 3:
      calendar_two_weeks_view(st, app);
      break;
    default:
      if (narrow) {
        calendar_time_grid(st, app, st.anchor, 3);
      } else {
        calendar_time_grid(st, app, ui_week_start(st.anchor, st.week_start), 7);
      }
  }
}

}  // namespace

void calendar_draw(CalendarScreenState& st, App& app) {
  // The layout follows the room and the measured text: seven day columns
  // where they fit, the side panel beside them where it fits too.
  const ImGuiStyle& style = ImGui::GetStyle();
  // The scrollbar counts as part of the hour column, so seven columns still fit once the grid
  // scrolls.
  const CalendarLayout layout =
      calendar_layout(ImGui::GetContentRegionAvail().x, ui_is_narrow(), calendar_hour_column() + style.ScrollbarSize,
                      calendar_min_column(), ui_em(17) + style.ItemSpacing.x);
  st.compact = layout.compact;
  st.side_shown = layout.side;
  // Clamped so that a setting outside the seven weekdays cannot upset the week arithmetic of the
  // views.
  st.week_start = std::clamp(app.settings.week_start, 0, 6);
  const bool narrow = st.compact;
  // A negative anchor means no day has been focused yet. The tick does the same, so it does not
  // matter which of the two runs first.
  if (st.anchor < 0) st.anchor = app.today;
  // Runs on the first draw only: a compact screen opens on the month, and later width changes
  // leave the chosen view alone.
  if (!st.initialised) {
    st.initialised = true;
    if (narrow) st.view = 2;
  }
  calendar_toolbar(st, app);
  calendar_countdown_strip(st, app);
  const PlanPrefs prefs = plan_prefs_load(app.store);
  overload_warning(st, app, prefs);
  // Read after the strip and the warning, because either may be absent and the warning may wrap
  // over several lines.
  st.content_top = ImGui::GetCursorScreenPos().y;

  // The same 17 em went into calendar_layout above; changing one without the other would break its
  // promise that seven columns fit beside the panel.
  const float side = st.side_shown ? ui_em(17) : 0.0f;
  if (!st.side_shown && st.tray_open) {
    // At most 35% of the height left, so the tray cannot crowd out the view: with 12 em at 192
    // pixels and 400 pixels free, it gets 140.
    const float h = std::min(ui_em(12), 0.35f * ImGui::GetContentRegionAvail().y);
    if (ImGui::BeginChild("tray", ImVec2(0, h), ImGuiChildFlags_Borders | ImGuiChildFlags_NavFlattened)) calendar_tray_panel(st, app);
    // ImGui needs EndChild after every BeginChild, even when that returned false, so it stays
    // outside the condition.
    ImGui::EndChild();
  }
  // A negative child width tells ImGui to stop that far from the right edge, which leaves room for
  // the panel and its spacing; 0 takes the whole width.
  const float main_w = side > 0 ? -(side + ImGui::GetStyle().ItemSpacing.x) : 0.0f;
  if (ImGui::BeginChild("main", ImVec2(main_w, 0), ImGuiChildFlags_NavFlattened)) main_view(st, app, narrow);
  ImGui::EndChild();
  if (side > 0) {
    ImGui::SameLine();
    if (ImGui::BeginChild("side", ImVec2(0, 0), ImGuiChildFlags_NavFlattened)) calendar_side_panel(st, app);
    ImGui::EndChild();
  }

  // The dialogs come after the toolbar and panes, so one asked for in this frame can already
  // appear in it.
  cal_item_panel(st, app);
  calendar_place_dialog(st, app);
  cal_event_editor(st, app);
  calsync_dialog_draw(st, app);
  calendar_settings_dialog(st, app);
  calendar_workload_dialog(st, app);
}

// ---- Tick, badge, busy ----

void calendar_tick(CalendarScreenState& st, App& app) {
  if (st.anchor < 0) st.anchor = app.today;
  // Called again on each tick while records remain to be written, not only when the worker's
  // result arrives.
  if (st.sync.applying || plan_is_ready(st.sync.task)) calsync_apply_results(st, app);
  // The initial value of -1e9 makes the first tick check at once. The time is stored before the
  // preference is read, so with rescheduling off the preferences are still loaded just once a
  // minute.
  if (app.app_time - st.last_replan_check > 60) {
    st.last_replan_check = app.app_time;
    const PlanPrefs prefs = plan_prefs_load(app.store);
    if (prefs.auto_reschedule) {
      const ReplanResult result = plan_replan_after_misses(app.store, app.today, calendar_now_minute(), prefs);
      if (result.ran) app_show_toast(app.toasts, plan_replan_summary(result), false, app.app_time);
    }
  }
  // Every 30 minutes the CalDAV calendars and subscriptions, reporting only
  // errors; the time is taken even when there is none.
  if (app.app_time - st.sync.last_auto_sync > 1800 && !calsync_running(st)) {
    // Reached only when no sync is running, so an automatic sync that falls due during another run
    // is not lost; it starts on a tick after that run ends.
    st.sync.last_auto_sync = app.app_time;
    std::vector<std::string> ids;
    for (const json* c : store_list(app.store, "calendars", calendar_is_synced_calendar))
      ids.push_back(json_get_string(*c, "id"));
    if (!ids.empty()) calsync_start(st, app, ids, true);
  }
}

int calendar_badge(App& app) {
  // One count per (Store generation, day, first weekday) for the whole process; generations
  // are unique across Stores.
  static int64_t generation = -1;
  static int day = -1;
  static int week_start = -1;
  static int count = 0;
  if (generation != app.store.generation || day != app.today || week_start != app.settings.week_start) {
    const int w = ui_week_start(app.today, app.settings.week_start);
    const PlanPrefs prefs = plan_prefs_load(app.store);
    // Counts from today to the week's end. With weeks starting on Monday and today a Wednesday,
    // the five days up to Sunday are examined, so overloaded days already past do not keep the
    // badge up.
    count = static_cast<int>(cal_overloaded_days(app.store, std::max(app.today, w), w + 6, prefs).size());
    generation = app.store.generation;
    day = app.today;
    week_start = app.settings.week_start;
  }
  return count;
}

bool calendar_busy(const CalendarScreenState& st) {
  // A future stays valid from the start of its work until its result is taken, so a finished file
  // job counts as busy until it is collected. The clock flag is the one left by the last draw.
  return calsync_running(st) || st.calendars.import_read.valid() || st.calendars.export_write.valid() ||
         st.clock_ticking;
}
