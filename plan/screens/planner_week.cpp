// The Planner's Week tab: one week of the agenda as a read-only grid of day
// columns and hours, with the all-day strip, the now line, an item's details
// on click, and the ways to plan the week with the AI or add a task.
#include "plan/screens/planner_week.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/text.h"
#include "core/timeid.h"
#include "plan/screens/planner_screen.h"
#include "plan/timetable/times.h"
#include "ui/charts.h"
#include "ui/icons.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

// ---------------------------------------------------------------------------
// Plain rules

int planner_week_first_day(int today, int week_start) { return ui_week_start(today, std::clamp(week_start, 0, 6)); }

// All-day items carry a negative start and don't count. The result only ever widens from 8 to 18,
// so a week of midday items keeps the same grid as an empty one.
PlannerWeekHours planner_week_hours(const std::vector<AgendaItem>& items) {
  PlannerWeekHours h;
  if (items.empty()) return h;
  for (const AgendaItem& item : items) {
    if (item.start < 0) continue;
    h.first = std::min(h.first, item.start / 60);
    // Rounds up to a whole hour, with at least 30 minutes assumed. An end at 1200 (20:00) gives
    // (1200 + 59) / 60 = 20, no extra row; an item from 1180 to 1190 counts as ending at 1210 and
    // gives 21.
    h.last = std::max(h.last, (std::max(item.end, item.start + 30) + 59) / 60);
  }
  // An item that runs past midnight would ask for an hour above 24, so both ends are held to one
  // day after the loop.
  h.first = std::max(h.first, 0);
  h.last = std::min(h.last, 24);
  return h;
}

// The last minute counts as inside: with hours 8 to 18, minute 1080 still draws on the bottom line
// and 1081 gives -1. With first_day 100, a today of 103 gives column 3.
int planner_week_now_column(int today, int first_day, int minute, PlannerWeekHours hours) {
  if (today < first_day || today > first_day + 6) return -1;
  if (minute < hours.first * 60 || minute > hours.last * 60) return -1;
  return today - first_day;
}

// Keeps a very short item tall enough to read and click: one from 600 to 605 is drawn to 620. A
// longer item keeps its own end.
int planner_week_drawn_end(const AgendaItem& item) { return std::max(item.end, item.start + 20); }

// Walks the title one UTF-8 character at a time and returns a view into it, so the title must
// outlive the result. "Math" gives "Ma"; "a" followed by a two-byte letter gives "a", since 1 + 2
// is over 2; a title starting with a three-byte character gives that whole character. An empty
// title gives an empty view.
std::string_view planner_week_title_label(std::string_view title) {
  size_t taken = 0;
  while (taken < title.size()) {
    uint32_t cp = 0;
    // The minimum of 1 also makes the loop advance on bytes that don't decode; a length of 0 would
    // spin forever.
    const size_t len = std::max<size_t>(utf8_decode_at(title, taken, cp), 1);  // a stray byte on its own
    // The first character is let through whatever its length, which is why the limit applies only
    // once something is taken.
    if (taken > 0 && taken + len > 2) break;
    taken += len;
    if (taken >= 2) break;
  }
  return title.substr(0, taken);
}

// ---------------------------------------------------------------------------
// What the tab derives from the Store

struct PlannerWeekCache {
  // The four fields from here to first_day are the key the derived data was built for. The -1 in
  // minute matches no minute of a day, so a new cache is filled on its first use.
  int64_t generation = -1;
  int32_t today = -1;
  int32_t minute = -1;
  int32_t first_day = 0;
  std::vector<AgendaItem> items;
  PlannerWeekHours hours;
  // Runs parallel to items, as strip_row does: index i means the same item in all three, so they
  // must be refilled together.
  std::vector<std::string> labels;  // per item: the course's short label, else the title's start
  std::vector<int32_t> strip_row;   // per all-day item its row in the strip, -1 for a timed one
  int32_t strip_rows = 0;
};

namespace {

// Rebuilds everything when any part of the key differs, and otherwise returns last frame's data.
// As the minute is part of the key, an open tab rebuilds about once a minute even if the Store is
// unchanged. The reference points into st, and the next call may overwrite what it holds.
const PlannerWeekCache& week_cached(PlannerScreenState& st, App& app, int first_day, int minute) {
  if (!st.week_cache) st.week_cache = std::make_shared<PlannerWeekCache>();
  PlannerWeekCache& c = *st.week_cache;
  if (c.generation == app.store.generation && c.today == app.today && c.minute == minute &&
      c.first_day == first_day) {
    return c;
  }
  c.generation = app.store.generation;
  c.today = app.today;
  c.minute = minute;
  c.first_day = first_day;
  c.items = cal_agenda(app.store, first_day, first_day + 6, app.today, minute);
  c.hours = planner_week_hours(c.items);
  c.labels.clear();
  c.strip_row.assign(c.items.size(), -1);
  c.strip_rows = 0;
  // Counts the all-day items placed in each column so far. The next one takes that count as its
  // row, so three on one day get rows 0, 1 and 2, and strip_rows ends as the fullest day's count,
  // here 3.
  int counts[7] = {};
  for (size_t i = 0; i < c.items.size(); ++i) {
    const AgendaItem& item = c.items[i];
    std::string label = item.subject_id.empty() ? std::string() : ui_subject_short_label(app.store, item.subject_id);
    if (label.empty()) label = planner_week_title_label(item.title);
    c.labels.push_back(std::move(label));
    const int column = item.day - first_day;
    // The column is checked before it indexes counts, which has room for seven days only. Timed
    // items and items outside the week keep the -1 set by assign.
    if (item.start >= 0 || column < 0 || column > 6) continue;
    c.strip_row[i] = counts[column]++;
    c.strip_rows = std::max(c.strip_rows, counts[column]);
  }
  return c;
}

// The item whose details the "blockinfo" popup shows, until another is clicked.
AgendaItem& info_item() {
  // Holds a copy, not a pointer into the cache: the popup stays open over many frames, and the
  // cache may be rebuilt under it.
  static AgendaItem item;
  return item;
}

// A colour of the item's own comes first, even for an exam; the danger colour is only for an exam
// without one.
ImVec4 item_colour(const AgendaItem& item) {
  if (item.color >= 0) return ui_palette_color(item.color);
  if (item.kind == "exam") return ui_danger_color();
  return ui_theme().text_muted;
}

// The label as the student wrote it: never looked up for a translation.
void draw_label(ImDrawList* dl, const ImVec2& pos, ImU32 colour, const std::string& label) {
  tr_limit_to_labels(nullptr, nullptr);
  dl->AddText(pos, colour, label.c_str(), label.c_str() + label.size());
  tr_unlimit();
}

void toolbar(PlannerScreenState& st, int this_week) {
  if (ui_tool_button(icon(Icon::back), "Earlier")) st.shown_week_start -= 7;
  ImGui::SameLine(0, 2);
  if (ui_tool_button(icon(Icon::forward), "Later")) st.shown_week_start += 7;
  // Read after the arrows, so a click on them already shows in the heading drawn this frame.
  const int s = st.shown_week_start;
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ui_push_font(2);
  if (s == this_week) {
    ui_text("This week");
  } else {
    ui_textf("%s - %s", ui_day_short_text(s).c_str(), ui_day_short_text(s + 6).c_str());
  }
  ui_pop_font();
  if (s != this_week) {
    ImGui::SameLine();
    // Runs after the heading is drawn, so the heading changes on the next frame, while the grid
    // below, which reads shown_week_start later, changes at once.
    if (ui_ghost_button("This week")) st.shown_week_start = this_week;
  }
}

void day_headers(int first_day, int today, float x, float y, float g, float cw) {
  const ThemeColors& theme = ui_theme();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float f = ImGui::GetFontSize();
  for (int i = 0; i < 7; ++i) {
    const int day = first_day + i;
    const bool is_today = day == today;
    // The font is pushed before CalcTextSize because the widths that centre the two texts must
    // come from the font they are drawn in.
    ui_push_font(is_today ? 2 : 0);
    const ImU32 colour = ui_color_u32(is_today ? theme.accent : theme.text_muted);
    const float mid = x + g + static_cast<float>(i) * cw + cw / 2;
    const std::string name = day_weekday_name(day);
    const float name_w = ImGui::CalcTextSize(name.c_str()).x;
    dl->AddText(ImVec2(mid - name_w / 2, y), colour, name.c_str());
    int year = 0, month = 0, dom = 0;
    day_to_civil(day, year, month, dom);
    char number[8];
    std::snprintf(number, sizeof number, "%d", dom);
    dl->AddText(ImVec2(mid - ImGui::CalcTextSize(number).x / 2, y + f), colour, number);
    ui_pop_font();
  }
}

void all_day_strip(const PlannerWeekCache& c, float g, float cw, float wa) {
  const ThemeColors& theme = ui_theme();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float f = ImGui::GetFontSize();
  for (size_t i = 0; i < c.items.size(); ++i) {
    const int row = c.strip_row[i];
    // Timed items have row -1 and are left to grid().
    if (row < 0) continue;
    const AgendaItem& item = c.items[i];
    const float cx = origin.x + g + static_cast<float>(item.day - c.first_day) * cw;
    // Rows are f + 4 apart and boxes f + 2 high, which leaves a gap of 2 pixels between stacked
    // items.
    const float top = origin.y + static_cast<float>(row) * (f + 4);
    const ImVec2 a(cx + 1, top), b(cx + cw - 2, top + f + 2);
    const ImVec4 col = item_colour(item);
    const bool exam = item.kind == "exam";
    if (exam) {
      dl->AddRect(a, b, ui_color_u32(col), 4, 0, 1.5f);
    } else {
      dl->AddRectFilled(a, b, ui_color_u32(ui_mix(theme.surface, col, 0.18f)), 4);
    }
    // A label may be wider than its day column; the clip keeps it out of the next day.
    dl->PushClipRect(a, b, true);
    draw_label(dl, ImVec2(a.x + 3, a.y + 1), ui_color_u32(exam ? col : theme.text), c.labels[i]);
    dl->PopClipRect();
  }
  // Drawing through the draw list doesn't move the layout cursor, so the strip's height is
  // reserved here. Without it the grid would start on top of the strip.
  ImGui::Dummy(ImVec2(wa, (f + 4) * static_cast<float>(c.strip_rows)));
}

// Called each frame from inside the grid's child window, and draws only while the popup is open.
// Only timed items get here, because grid() is what fills info_item().
void info_popup(App& app) {
  if (!ImGui::BeginPopup("blockinfo")) return;
  const AgendaItem& item = info_item();
  ui_push_font(2);
  ui_text(item.title.c_str());
  ui_pop_font();
  // "%s, %s" of the day and the times, from texts already translated.
  const std::string when = ui_day_long_text(item.day) + tr_in_context("separator", ", ") +
                           timetable_range_text(item.start, planner_week_drawn_end(item));
  ui_muted_textf("%s", when.c_str());
  // A detail that only repeats the title is left out.
  if (!item.detail.empty() && item.detail != item.title) ui_muted_textf("%s", item.detail.c_str());
  if (ui_button(icon_label(Icon::calendars, "Open in Calendar").c_str())) {
    ImGui::CloseCurrentPopup();
    app_open_screen(app, "calendar");
  }
  ImGui::EndPopup();
}

// Draws hour lines, now line and items by hand at computed positions, then lays an invisible
// button over each item for clicks and tooltips. Vertical positions start from c.hours.first, so
// the same hours must serve the lines, the items and the reserved height.
void grid(const PlannerWeekCache& c, App& app, int now, float g, float cw, float wa) {
  const ThemeColors& theme = ui_theme();
  const float f = ImGui::GetFontSize();
  const float u = ui_em(2.6f);
  // The negative height fills the window down to a margin that leaves room for the row of buttons
  // planner_week_tab draws under the grid.
  ImGui::BeginChild("weekgrid", ImVec2(0, -(ImGui::GetFrameHeight() + ui_em(1.6f))));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float x = origin.x, y = origin.y;
  const int h0 = c.hours.first, h1 = c.hours.last;
  // Turns a minute of the day into a screen height, with u for each hour. When the grid starts at
  // 8, minute 570 is 9.5 - 8 = 1.5 rows below the top.
  auto y_of = [&](int minute) { return y + (static_cast<float>(minute) / 60 - static_cast<float>(h0)) * u; };

  const ImU32 border = ui_color_u32(theme.border);
  const ImU32 faint = ui_color_u32(theme.text_faint);
  for (int h = h0; h <= h1; ++h) {
    const float yh = y + static_cast<float>(h - h0) * u;
    dl->AddLine(ImVec2(x + g, yh), ImVec2(x + wa, yh), border, 1);
    // The last line only closes the grid: with hours 8 to 18 there are eleven lines but ten
    // labels, 08 to 17.
    if (h == h1) continue;
    char label[8];
    std::snprintf(label, sizeof label, "%02d", h);
    // Labels are centred on their line; the first one is pushed down to y, or its upper half would
    // be cut off at the child's top edge.
    dl->AddText(ImVec2(x, std::max(y, yh - f / 2)), faint, label);
  }

  const int now_column = planner_week_now_column(app.today, c.first_day, now, c.hours);
  if (now_column >= 0) {
    const float left = x + g + static_cast<float>(now_column) * cw;
    const float yn = y_of(now);
    const ImU32 danger = ui_color_u32(theme.danger);
    dl->AddLine(ImVec2(left, yn), ImVec2(left + cw, yn), danger, 2);
    dl->AddCircleFilled(ImVec2(left, yn), 3.5f, danger);
  }

  const float mix = theme.light ? 0.16f : 0.28f;
  bool clicked_any = false;
  for (size_t i = 0; i < c.items.size(); ++i) {
    const AgendaItem& item = c.items[i];
    const int column = item.day - c.first_day;
    if (item.start < 0 || column < 0 || column > 6) continue;
    const int e = planner_week_drawn_end(item);
    const float cx = x + g + static_cast<float>(column) * cw;
    const ImVec2 a(cx + 1.5f, y_of(item.start) + 1), b(cx + cw - 1.5f, y_of(e) - 1);
    const ImVec4 col = item_colour(item);
    const bool exam = item.kind == "exam";
    // Only the drawing is skipped for items scrolled out of view. Their buttons are still
    // submitted below.
    if (ImGui::IsRectVisible(a, b)) {
      if (exam) {
        dl->AddRectFilled(a, b, ui_color_u32(theme.surface), 4);
        dl->AddRect(a, b, ui_color_u32(col), 4, 0, 2);
      } else {
        dl->AddRectFilled(a, b, ui_color_u32(ui_mix(theme.surface, col, mix)), 4);
        // The coloured edge is 3 pixels wide, but never wider than the block itself.
        dl->AddRectFilled(a, ImVec2(std::min(a.x + 3, b.x), b.y), ui_color_u32(col), 4, ImDrawFlags_RoundCornersLeft);
      }
      dl->PushClipRect(a, b, true);
      ui_push_font(1);
      draw_label(dl, ImVec2(a.x + 4, a.y + 4), ui_color_u32(exam ? col : theme.text), c.labels[i]);
      ui_pop_font();
      // The second line is added only when the block is taller than 2.2 lines, enough for the
      // label and this text.
      if (exam && b.y - a.y > 2.2f * f) dl->AddText(ImVec2(a.x + 4, a.y + 4 + f), ui_color_u32(col), "Exam");
      dl->PopClipRect();
    }

    // Collection, id and day together name the button. The same id in two collections, or one item
    // shown on two days, would otherwise share an ImGui ID and react together.
    ImGui::PushID(item.collection.c_str(), item.collection.c_str() + item.collection.size());
    ImGui::PushID(item.id.c_str(), item.id.c_str() + item.id.size());
    ImGui::PushID(item.day);
    ImGui::SetCursorScreenPos(a);
    // ImGui doesn't accept an invisible button of zero size, so each side is at least 4 pixels
    // however narrow the window gets.
    if (ImGui::InvisibleButton("##b", ImVec2(std::max(b.x - a.x, 4.0f), std::max(b.y - a.y, 4.0f)))) {
      info_item() = item;
      clicked_any = true;
    }
    if (ImGui::IsItemHovered()) {
      ImGui::SetTooltip("%s\n%s", item.title.c_str(), timetable_range_text(item.start, e).c_str());
    }
    ImGui::PopID();
    ImGui::PopID();
    ImGui::PopID();
  }
  // Opened after the three PopID calls because ImGui derives a popup's ID from the ID stack;
  // opened inside the loop, it wouldn't match the BeginPopup in info_popup.
  if (clicked_any) ImGui::OpenPopup("blockinfo");
  info_popup(app);

  // The item buttons left the cursor at the last item. Going back to the origin and reserving the
  // full height gives the child its scroll range and puts the text for an empty week below the
  // grid.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(wa, static_cast<float>(h1 - h0) * u + 4));
  if (c.items.empty()) ui_muted_textf("%s", "Nothing planned this week yet.");
  ImGui::EndChild();
}

}  // namespace

void planner_week_tab(PlannerScreenState& st, App& app) {
  const int this_week = planner_week_first_day(app.today, app.settings.week_start);
  // A negative start means no week has been chosen yet. It is settled before the toolbar, which
  // adds and subtracts 7 from it.
  if (st.shown_week_start < 0) st.shown_week_start = this_week;
  toolbar(st, this_week);
  // Taken after the toolbar, so headers, strip and grid all show the week just chosen there.
  const int first_day = st.shown_week_start;
  // The app's own clock wins when it is set. The same minute goes to the cache and to the now
  // line, so both agree within a frame.
  const int now = time_minute_of_day(app.clock ? app.clock() : time_now_ms());
  const PlannerWeekCache& c = week_cached(st, app, first_day, now);

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float wa = ImGui::GetContentRegionAvail().x;
  const float g = ui_em(2.2f);
  // The seven columns share what is left beside the hour labels. Headers, strip and grid all get
  // this g and cw, which is what keeps their columns in line.
  const float cw = (wa - g) / 7;
  const float f = ImGui::GetFontSize();
  day_headers(first_day, app.today, origin.x, origin.y, g, cw);
  // Makes room for the two header lines, weekday and date, which were painted without moving the
  // cursor.
  ImGui::Dummy(ImVec2(wa, 2 * f + 4));
  if (c.strip_rows > 0) all_day_strip(c, g, cw, wa);
  grid(c, app, now, g, cw, wa);

  ImGui::Spacing();
  const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2;
  if (ui_secondary_button(icon_label(Icon::assistant, "Plan with AI").c_str(), ImVec2(half, 0))) {
    assistant_ask_and_show(app,
                           "Plan my study for this week around my classes, tasks and exams. Show me the blocks "
                           "you'd add before adding them.");
  }
  ImGui::SameLine();
  if (ui_primary_button(icon_label(Icon::add, "Add").c_str(), ImVec2(half, 0))) {
    // Adds nothing itself: it asks for the Tasks tab and marks the switch as pending.
    st.requested_tab = kPlannerTasks;
    st.switch_pending = true;
  }
}
