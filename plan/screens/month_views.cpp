// The Month, narrow month and two-week views, and the item and day-load
// caches every view of the screen draws from.
#include "plan/screens/calendar_screen.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/timeid.h"
#include "plan/cal_blocks.h"
#include "plan/day_text.h"
#include "plan/timetable/times.h"
#include "ui/cards.h"
#include "ui/charts.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/widgets.h"

// ---- Caches ----

namespace {

// One slot of the item cache and the keys it was built for.
struct CacheSlot {
  // The members refer to the screen state's own fields, so filling a slot updates the state, and
  // one loop can handle both slots.
  std::vector<AgendaItem>& items;
  // The store's generation when the slot was built; another value means the items may be out of
  // date.
  int64_t& generation;
  // First and last day are both included; one day is asked for with the two equal.
  int32_t& first;
  int32_t& last;
  // The agenda is built with the current minute, so a slot holds for that minute at most.
  int32_t& minute;
};

}  // namespace

// Two slots let a view's long range and the item panel's single day stay built side by side; with
// one slot they would replace each other on every frame. The returned reference points into the
// screen state, and its contents change when that slot is rebuilt.
const std::vector<AgendaItem>& calendar_items_cached(CalendarScreenState& st, App& app, int first_day,
                                                     int last_day) {
  const int minute = calendar_now_minute();
  const int64_t generation = app.store.generation;
  CacheSlot slots[2] = {
      {st.agenda_cache, st.cache_generation, st.cache_first, st.cache_last, st.cache_minute},
      {st.agenda_cache2, st.cache2_generation, st.cache2_first, st.cache2_last, st.cache2_minute},
  };
  for (int i = 0; i < 2; ++i) {
    const CacheSlot& slot = slots[i];
    // The range has to match exactly. A day inside a longer cached range still gets its own slot.
    if (slot.generation == generation && slot.first == first_day && slot.last == last_day && slot.minute == minute) {
      st.cache_recent = i;
      return slot.items;
    }
  }
  // Replace the slot not used last; the first slot while it was never built.
  const int i = st.cache_recent == 1 || st.cache_last < st.cache_first ? 0 : 1;
  // With a view in slot 0 and the panel's day in slot 1, the view's hit marks 0 as recent, so a
  // newly selected day replaces slot 1 and the view's list survives.
  CacheSlot& slot = slots[i];
  slot.items = cal_agenda(app.store, first_day, last_day, app.today, minute);
  slot.generation = generation;
  slot.first = first_day;
  slot.last = last_day;
  slot.minute = minute;
  st.cache_recent = i;
  return slot.items;
}

// Unlike the item cache, this one also serves any range inside the one it holds. Element 0 of the
// result is first_day: with days 100 to 141 cached, asking for 107 to 120 returns the data moved
// on by 7. The pointer holds until the next rebuild.
const DayLoad* calendar_loads_cached(CalendarScreenState& st, App& app, int first_day, int last_day,
                                     const PlanPrefs& prefs) {
  if (st.load_generation != app.store.generation || first_day < st.load_first || last_day > st.load_last ||
      st.load_cache.empty()) {
    st.load_cache.clear();
    // One entry per day without gaps, so a day's index is its distance from the first day.
    for (int d = first_day; d <= last_day; ++d) st.load_cache.push_back(cal_day_load(app.store, d, prefs));
    st.load_generation = app.store.generation;
    st.load_first = first_day;
    st.load_last = last_day;
  }
  return st.load_cache.data() + (first_day - st.load_first);
}

// Writes up to three different colours in item order and returns how many; the entries after that
// are left unset. Items without a colour share the value -1 and so one dot: colours 4, 4, -1, 2, 7
// give 4, -1, 2.
int calendar_day_dots(const std::vector<const AgendaItem*>& items, int out[3]) {
  int dots = 0;
  for (const AgendaItem* it : items) {
    const int colour = it->color >= 0 ? it->color : -1;
    if (dots == 3) break;
    if (std::find(out, out + dots, colour) != out + dots) continue;
    out[dots++] = colour;
  }
  return dots;
}

// Lower ranks are listed first in a month cell, so they survive when rows run out. The priority
// test comes after the first three kinds: an exam stays 0 whatever its priority, while a class
// with priority 2 gets 3 instead of 6.
int cal_item_kind_rank(const AgendaItem& item) {
  if (item.kind == "exam") return 0;
  if (item.kind == "milestone") return 1;
  if (item.kind == "deadline") return 2;
  if (item.priority < 3) return 3;
  if (item.kind == "event") return 4;
  if (item.kind == "class") return 6;
  return 5;
}

// ---- Dropping tray work ----

void calendar_drop_task(App& app, const std::string& task_id, int day) {
  const PlanPrefs prefs = plan_prefs_load(app.store);
  // Stays at an hour only when the task record isn't found.
  int minutes = 60;
  if (const json* task = store_get(app.store, "tasks", task_id)) {
    const int left = cal_task_minutes_left(app.store, *task, prefs);
    // The block covers the work left within limits: with a max_block of 90, 200 minutes left gives
    // 90, 40 gives 40 and 5 gives 15.
    minutes = left < 15 ? 15 : std::min(left, prefs.max_block);
  }
  // Today's search starts from the current minute; other days have no such limit.
  const int not_before = day == app.today ? calendar_now_minute() : -1;
  const int start = cal_first_free_start(app.store, prefs, day, minutes, not_before);
  // A negative start means no gap was found; the task is then left unplaced and the toast tells
  // why.
  if (start < 0) {
    app_show_toast(app.toasts,
                   "No free " + plan_format_minutes(minutes) + " in your study hours on " + ui_day_short_text(day) + ".",
                   true, app.app_time);
    return;
  }
  calendar_place_task(app, task_id, day, start, minutes);
}

namespace {

// Index 0 is Monday, and the grids' week_start counts the same way.
constexpr const char* kWeekdays[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// A column head of the month grids: the weekday's short name where it fits
// the column, its initial where it doesn't.
const char* weekday_head(int weekday, float width) {
  const char* name = kWeekdays[weekday];
  return ImGui::CalcTextSize(name).x <= width ? name : ui_weekday_initial(weekday);
}

// A month cell takes tray work dropped on it.
void day_drop_target(App& app, int day) {
  // ImGui attaches the target to the item submitted last, so this must follow the cell's button.
  // EndDragDropTarget may be called only when this returned true.
  if (!ImGui::BeginDragDropTarget()) return;
  // By default the payload is returned only when the mouse is released, so hovering over cells
  // places nothing.
  if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("VD_TASK")) {
    const std::string task_id = calendar_task_from_payload(*payload);
    if (!task_id.empty()) calendar_drop_task(app, task_id, day);
  }
  ImGui::EndDragDropTarget();
}

// Without a colour of its own an exam still stands out in the danger colour; other items are
// muted.
ImVec4 item_color(const AgendaItem& item) {
  if (item.color >= 0) return ui_palette_color(item.color);
  return item.kind == "exam" ? ui_danger_color() : ui_muted_color();
}

int day_of_month(int day) {
  int y = 0, m = 0, d = 0;
  day_to_civil(day, y, m, d);
  return d;
}

// The items of `day` in an agenda-ordered list, from index *k on.
void items_of_day(const std::vector<AgendaItem>& items, size_t* k, int day, std::vector<const AgendaItem*>& out) {
  // The list must be ordered by day, and calls sharing one index must ask for days in rising
  // order, because *k never goes back. It stops at the day's first item, and the next call skips
  // the rest. The pointers in `out` refer into `items`.
  out.clear();
  while (*k < items.size() && items[*k].day < day) ++*k;
  for (size_t i = *k; i < items.size() && items[i].day == day; ++i) out.push_back(&items[i]);
}

const char* no_start_text(const AgendaItem& item) { return item.kind == "deadline" ? "due" : "all day"; }

// Draws the texts one after another from x, each looked up on its own, the
// last one drawn cut with "…" before max_x; true when something was cut or
// left out.
bool draw_texts(ImDrawList* dl, float x, float y, ImU32 col, std::initializer_list<const char*> texts,
                float max_x, float* end_x = nullptr) {
  bool cut = false;
  for (const char* t : texts) {
    // Empty parts are skipped before the cut test, so an optional part that is missing doesn't
    // count as left out.
    if (!t || !*t) continue;
    // After one text is cut the later ones are dropped; drawing them would put words after the
    // "…".
    if (cut || x >= max_x) {
      cut = true;
      continue;
    }
    const float w = ImGui::CalcTextSize(t).x;
    cut = calendar_text_fit(dl, nullptr, ImVec2(x, y), max_x, col, t);
    // Moves on by the full width but stops at max_x, so a following text finds no room and is
    // reported as cut.
    x = std::min(x + w, max_x);
  }
  if (end_x) *end_x = x;
  return cut;
}

}  // namespace

// ---- Wide month ----

void calendar_month_view(CalendarScreenState& st, App& app) {
  const PlanPrefs prefs = plan_prefs_load(app.store);
  const int first = ui_month_start(st.anchor);
  // The month runs from `first` up to but not including `next`. The grid is wider, since it also
  // shows the neighbouring months' days that complete its weeks.
  const int next = ui_add_months(first, 1);
  const CalendarRange grid = calendar_month_grid_range(st.anchor, st.week_start);
  const int start = grid.first;
  const int last = grid.last;
  const int weeks = (last - start + 1) / 7;
  // Items and loads are fetched once for the whole grid, and each cell then takes its share by
  // day.
  const std::vector<AgendaItem>& items = calendar_items_cached(st, app, start, last);
  const DayLoad* loads = calendar_loads_cached(st, app, start, last, prefs);
  const ThemeColors& theme = ui_theme();
  const float em = ui_em(1);
  ImDrawList* dl = ImGui::GetWindowDrawList();

  const float avail_w = ImGui::GetContentRegionAvail().x;
  const float w = avail_w / 7;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  for (int i = 0; i < 7; ++i) {
    dl->AddText(ImVec2(top.x + i * w + 6, top.y), ui_color_u32(theme.text_muted),
                weekday_head((st.week_start + i) % 7, w - 8));
  }
  ImGui::Dummy(ImVec2(avail_w, em + 4));
  // The note under the grid wraps; the rows leave it its room.
  char note[256];
  std::snprintf(note, sizeof note,
                "Background: how full each day is (green light, amber heavy, red over %s). Drop work from the tray on "
                "a day.",
                plan_format_minutes(prefs.load_max).c_str());
  // Measured with the same wrap width as it is drawn with, so the room kept back is the room it
  // takes.
  const float note_h = ImGui::CalcTextSize(note, nullptr, false, avail_w).y;
  // The weeks share the height that is left, but a row is at least 5.2 em high, so in a low window
  // the grid runs past the visible space.
  const float h = std::max((ImGui::GetContentRegionAvail().y - note_h - em) / weeks, 5.2f * em);
  const ImVec2 g = ImGui::GetCursorScreenPos();
  const float line_h = em + 3;
  // Item rows that fit under the day number. With an em of 16 and a cell height of 105, line_h is
  // 19 and (105 - 16 - 8) / 19 gives 4.
  const int fit = static_cast<int>(std::floor((h - em - 8) / line_h));
  // In narrower columns the start time would take the room of the title.
  const bool with_times = w >= 7 * em;

  std::vector<const AgendaItem*> day_items;
  // Carried from cell to cell, so the whole grid walks the item list once.
  size_t k = 0;
  char buf[32];
  for (int r = 0; r < weeks; ++r) {
    for (int c = 0; c < 7; ++c) {
      const int day = start + r * 7 + c;
      // One pixel is left free on each side, which shows as the gap between cells.
      const float x0 = g.x + c * w + 1, y0 = g.y + r * h + 1, x1 = g.x + c * w + w - 1, y1 = g.y + r * h + h - 1;
      const bool in_month = day >= first && day < next;
      const bool today = day == app.today;
      const DayLoad& load = loads[day - start];
      const int level = cal_load_level(load);
      dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), ImGui::GetColorU32(in_month ? ImGuiCol_ChildBg : ImGuiCol_WindowBg),
                        6);
      // Background strength by load level. Levels 3 and 4 are equally strong and differ only in
      // colour.
      static const float kTint[5] = {0, 0.07f, 0.13f, 0.20f, 0.20f};
      if (level > 0) {
        const ImVec4 tint = level <= 2 ? theme.success : level == 3 ? theme.warning : theme.danger;
        dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), ui_color_u32(ui_with_alpha(tint, kTint[level])), 6);
      }
      if (today) dl->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), ui_color_u32(theme.accent), 6, 0, 2);

      std::snprintf(buf, sizeof buf, "%d", day_of_month(day));
      const ImVec4 number_col = today ? theme.accent : in_month ? theme.text : ui_with_alpha(theme.text_muted, 0.5f);
      dl->AddText(ImVec2(x0 + 6, y0 + 3), ui_color_u32(number_col), buf);

      const int total = load.class_minutes + load.study_minutes;
      if (total > 0) {
        const float number_w = ImGui::CalcTextSize(buf).x;
        std::string minutes = plan_format_minutes(total);
        // When the full text doesn't fit beside the day number, hours rounded to the nearest are
        // tried: 100 minutes gives (100 + 30) / 60, so "2h". If that is too wide as well, nothing
        // is drawn.
        if (number_w + ImGui::CalcTextSize(minutes.c_str()).x + 16 > x1 - x0)
          minutes = std::to_string((total + 30) / 60) + "h";
        const float minutes_w = ImGui::CalcTextSize(minutes.c_str()).x;
        if (x1 - x0 >= number_w + minutes_w + 16) {
          dl->AddText(ImVec2(x1 - minutes_w - 6, y0 + 3), ui_color_u32(level == 4 ? theme.danger : theme.text_muted),
                      minutes.c_str());
        }
      }

      items_of_day(items, &k, day, day_items);
      // Only the pointers are sorted, so the cached list keeps its day order. The stable sort
      // leaves items of equal rank in agenda order.
      std::stable_sort(day_items.begin(), day_items.end(), [](const AgendaItem* a, const AgendaItem* b) {
        return cal_item_kind_rank(*a) < cal_item_kind_rank(*b);
      });
      const int n = static_cast<int>(day_items.size());
      // True when some rows have no room; a text cut further down sets it too. The tooltip then
      // lists the titles in full.
      bool cut = n > 0 && (fit < 1 || n > fit);
      if (fit >= 1 && n > 0) {
        dl->PushClipRect(ImVec2(x0, y0), ImVec2(x1, y1), true);
        // When not all items fit, the last row is kept for the count. With room for 4 and 6 items,
        // 3 are shown and the row says "+3 more"; with room for 1, only the count is shown.
        const int shown = n <= fit ? n : fit - 1;
        for (int i = 0; i < shown; ++i) {
          const AgendaItem& item = *day_items[i];
          const float ty = y0 + em + 6 + i * line_h;
          const ImVec2 bmin(x0 + 4, ty - 1), bmax(x1 - 4, ty + em + 1);
          const ImVec4 col = item_color(item);
          float tx = x0 + 11;
          ImU32 text_col = ui_color_u32(item.status == "done" ? theme.text_muted : theme.text);
          // Tone 'o' is drawn as an outline and 's' as a filled bar with white text. Other tones,
          // and 's' items already done, get a thin stripe at the left.
          if (item.tone == 'o') {
            dl->AddRect(bmin, bmax, ui_color_u32(col), 3, 0, 1);
            tx = x0 + 8;
            text_col = ui_color_u32(col);
          } else if (item.tone == 's' && item.status != "done") {
            dl->AddRectFilled(bmin, bmax, ui_color_u32(ui_with_alpha(col, 0.9f)), 3);
            tx = x0 + 8;
            text_col = IM_COL32_WHITE;
          } else {
            dl->AddRectFilled(bmin, ImVec2(bmin.x + 3, bmax.y), ui_color_u32(col), 1);
          }
          // An item without a start gives an empty string here, which draw_texts skips.
          const std::string time = with_times && item.start >= 0 ? time_hhmm_from_minutes(item.start) + " " : "";
          if (draw_texts(dl, tx, ty, text_col, {time.c_str(), item.title.c_str()}, x1 - 6)) cut = true;
        }
        if (n > fit) {
          std::snprintf(buf, sizeof buf, "+%d more", n - (fit - 1));
          calendar_text_fit(dl, nullptr, ImVec2(x0 + 6, y0 + em + 6 + (fit - 1) * line_h), x1 - 4,
                            ui_color_u32(theme.text_muted), buf);
        }
        dl->PopClipRect();
      }

      // Draw list calls don't move the cursor, so the button is placed over the finished cell by
      // hand. It takes the click, the hover and the drop for the whole cell.
      ImGui::SetCursorScreenPos(ImVec2(x0, y0));
      // All cells use the label "day", so the day number makes their ids differ.
      ImGui::PushID(day);
      // ImGui doesn't accept a zero-sized invisible button, hence the minimum of one pixel.
      if (ImGui::InvisibleButton("day", ImVec2(std::max(x1 - x0, 1.0f), std::max(y1 - y0, 1.0f)))) {
        st.view = 0;
        st.anchor = day;
      }
      if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ui_textf("%s\n%s - click to see the day", ui_day_long_text(day).c_str(), cal_load_text(load).c_str());
        // Titles cut or left out of the cell, whole.
        if (cut) {
          ImGui::Separator();
          for (const AgendaItem* it : day_items) ui_text(it->title.c_str());
        }
        ImGui::EndTooltip();
      }
      day_drop_target(app, day);
      ImGui::PopID();
    }
  }
  // The cells left the cursor at the last button, so it is set below the grid for the note.
  ImGui::SetCursorScreenPos(ImVec2(g.x, g.y + weeks * h + 4));
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
  ui_text_ex(note, nullptr, true);
  ImGui::PopStyleColor();
}

// ---- Narrow month ----

void calendar_month_view_narrow(CalendarScreenState& st, App& app) {
  const int first = ui_month_start(st.anchor);
  const int next = ui_add_months(first, 1);
  // Clamped because it is used to index the weekday names.
  const int week_start = std::clamp(app.settings.week_start, 0, 6);
  const CalendarRange grid = calendar_month_grid_range(st.anchor, week_start);
  const int begin = grid.first;
  const int weeks = (grid.last - begin + 1) / 7;
  const std::vector<AgendaItem>& items = calendar_items_cached(st, app, begin, begin + 7 * weeks - 1);
  // Keeps the picked day inside the shown month. After a change of month it falls back to today if
  // that is in the month, otherwise to the first.
  if (st.picked_day < first || st.picked_day >= next)
    st.picked_day = app.today >= first && app.today < next ? app.today : first;
  const ThemeColors& theme = ui_theme();
  const float em = ui_em(1);
  ImDrawList* dl = ImGui::GetWindowDrawList();

  const float avail_w = ImGui::GetContentRegionAvail().x;
  const float d = avail_w / 7;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  for (int i = 0; i < 7; ++i) {
    const char* name = weekday_head((week_start + i) % 7, d - 4);
    const float tw = ImGui::CalcTextSize(name).x;
    dl->AddText(ImVec2(top.x + i * d + (d - tw) / 2, top.y), ui_color_u32(theme.text_muted), name);
  }
  ImGui::Dummy(ImVec2(avail_w, em + 6));
  // Rows are never higher than a column is wide, so cells don't become tall strips on a narrow
  // screen.
  const float m = std::min(3.4f * em, d);
  const ImVec2 g = ImGui::GetCursorScreenPos();
  const float radius = 0.6f * em;
  const float dot_r = 0.18f * em;

  std::vector<const AgendaItem*> day_items;
  size_t k = 0;
  char buf[16];
  // A click changes st.picked_day in the middle of the loop. Drawing from this copy keeps two
  // cells from being highlighted in the same frame.
  const int picked_before = st.picked_day;
  for (int r = 0; r < weeks; ++r) {
    for (int c = 0; c < 7; ++c) {
      const int day = begin + r * 7 + c;
      const ImVec2 a(g.x + c * d + 2, g.y + r * m + 2);
      const ImVec2 b(a.x + d - 4, a.y + m - 4);
      const bool in_month = day >= first && day < next;
      const bool picked = day == picked_before;
      const bool today = day == app.today;
      if (picked) {
        dl->AddRectFilled(a, b, ui_color_u32(theme.accent), radius);
      } else if (in_month) {
        dl->AddRectFilled(a, b, ui_color_u32(theme.surface), radius);
      }
      items_of_day(items, &k, day, day_items);
      const AgendaItem* exam = nullptr;
      // With several exams on a day, the last one gives the outline its colour.
      for (const AgendaItem* it : day_items)
        if (it->kind == "exam") exam = it;
      if (exam) {
        const ImVec4 col = exam->color >= 0 ? ui_palette_color(exam->color) : theme.danger;
        dl->AddRect(a, b, ui_color_u32(col), radius, 0, 2);
      }

      std::snprintf(buf, sizeof buf, "%d", day_of_month(day));
      ImFont* font = ui_font(today || picked ? 2 : 0);
      const float size = ImGui::GetFontSize();
      // Measured with the font it is drawn in, since that font isn't pushed and
      // ImGui::CalcTextSize would use the current one.
      const ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0, buf);
      const float nx = a.x + (b.x - a.x - ts.x) / 2;
      const float ny = a.y + 0.3f * (b.y - a.y) - ts.y / 2;
      const ImVec4 number_col = picked ? theme.on_accent : in_month ? theme.text : theme.text_faint;
      dl->AddText(font, size, ImVec2(nx, ny), ui_color_u32(number_col), buf);
      if (today && !picked) dl->AddLine(ImVec2(nx, ny + ts.y), ImVec2(nx + ts.x, ny + ts.y), ui_color_u32(theme.accent), 1.5f);

      int colors[3];
      const int dots = calendar_day_dots(day_items, colors);
      // Dots are 3 radii apart and centred as a group. For three dots the first sits 3 radii left
      // of the middle, so the second is exactly on it; a single dot isn't shifted.
      const float cx = (a.x + b.x) / 2 - (dots - 1) * 1.5f * dot_r;
      const float cy = a.y + 0.72f * (b.y - a.y);
      const ImVec4 neutral = picked ? theme.on_accent : theme.text_muted;
      for (int i = 0; i < dots; ++i) {
        const ImVec4 col = colors[i] >= 0 ? ui_palette_color(colors[i]) : neutral;
        dl->AddCircleFilled(ImVec2(cx + i * 3 * dot_r, cy), dot_r, ui_color_u32(col), 12);
      }

      ImGui::SetCursorScreenPos(a);
      ImGui::PushID(day);
      if (ImGui::InvisibleButton("day", ImVec2(std::max(b.x - a.x, 1.0f), std::max(b.y - a.y, 1.0f)))) {
        // A click on the day already picked opens it, while a first click only picks it. The test
        // must come before the assignment below, or each click would open the day.
        if (day == st.picked_day) {
          st.view = 0;
          st.anchor = day;
        }
        st.picked_day = day;
        // Moves the view to the clicked day's month; otherwise the check at the top would reset
        // the pick on the next frame.
        if (!in_month) st.anchor = day;
      }
      day_drop_target(app, day);
      ImGui::PopID();
    }
  }

  ImGui::SetCursorScreenPos(ImVec2(g.x, g.y + weeks * m + 0.6f * em));
  // Read again after the grid, so the card already shows a day clicked in this frame.
  const int picked = st.picked_day;
  if (ui_card_begin("dayitems")) {
    // The button's width is worked out before it is drawn, because the date in front of it must
    // know how much room it has.
    const float button_w = ImGui::CalcTextSize("Open day").x + 2 * ImGui::GetStyle().FramePadding.x;
    const float date_room = ImGui::GetContentRegionAvail().x - button_w - ImGui::GetStyle().ItemSpacing.x;
    ui_push_font(2, 1.18f);
    // The long date, or a shorter form where it doesn't fit beside "Open day".
    const std::string date = calendar_day_header(picked, true, date_room);
    ImGui::AlignTextToFramePadding();
    ui_text(date.c_str());
    ui_pop_font();
    ImGui::SameLine();
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    // Aligns the button to the right edge, but not further left than the end of the date, so the
    // two don't overlap.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - button_w));
    if (ui_ghost_button("Open day")) {
      st.view = 0;
      st.anchor = picked;
    }
    // A new index, because the grid's own has already moved past the picked day.
    size_t pk = 0;
    items_of_day(items, &pk, picked, day_items);
    if (day_items.empty()) ui_muted_textf("Nothing on this day.");
    for (const AgendaItem* it : day_items) {
      const AgendaItem& item = *it;
      // Both collection and id go into the widget id, so records of different collections with
      // equal ids don't clash.
      ImGui::PushID(item.collection.c_str());
      ImGui::PushID(item.id.c_str());
      ImGui::Separator();
      if (ImGui::InvisibleButton("##it", ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), 2.3f * em)))
        calendar_select_item(st, item);
      const bool hovered = ImGui::IsItemHovered();
      const ImVec2 p = ImGui::GetItemRectMin();
      const float row_right = ImGui::GetItemRectMax().x - 4;
      const std::string time = item.start < 0 ? no_start_text(item) : time_hhmm_from_minutes(item.start);
      // Inside the card the current window may be another one than the grid's, so its draw list is
      // fetched here.
      dl = ImGui::GetWindowDrawList();
      dl->AddText(ImVec2(p.x, p.y + 2), ui_color_u32(theme.text_muted), time.c_str());
      dl->AddRectFilled(ImVec2(p.x + 3.6f * em, p.y + 2), ImVec2(p.x + 3.6f * em + 4, p.y + 2.3f * em - 2),
                        ui_color_u32(item_color(item)), 2);
      const bool done = item.status == "done";
      const ImU32 title_col = ui_color_u32(done ? theme.text_muted : theme.text);
      // Searching for "xam" matches both "Exam" and "exam". "Algebra" becomes "Algebra exam",
      // while "Exam 2" stays as it is.
      const std::string title =
          item.kind == "exam" && item.title.find("xam") == std::string::npos ? item.title + " exam" : item.title;
      bool cut = calendar_text_fit(dl, ui_font(1), ImVec2(p.x + 4.4f * em, p.y + 2), row_right, title_col, title.c_str());
      const std::string first_part =
          !item.detail.empty() && item.detail != item.title ? item.detail : cal_item_kind_label(item.kind);
      // Only a real span is added to the second line; a lone start is already shown at the left.
      const std::string range = item.start >= 0 && item.end > item.start ? timetable_range_text(item.start, item.end) : "";
      if (draw_texts(dl, p.x + 4.4f * em, p.y + em + 4, ui_color_u32(theme.text_muted),
                     {first_part.c_str(), range.empty() ? "" : ", ", range.c_str()}, row_right))
        cut = true;
      // Either line being cut brings up the tooltip, which gives the title and the first part in
      // full.
      if (cut && hovered) ImGui::SetTooltip("%s\n%s", title.c_str(), first_part.c_str());
      ImGui::PopID();
      ImGui::PopID();
    }
  }
  // Called whether or not ui_card_begin returned true, so it must stay outside the block above.
  ui_card_end();
}

// ---- Two weeks ----

void calendar_two_weeks_view(CalendarScreenState& st, App& app) {
  // The list covers 14 days from the anchor, both ends included, and the loads below use the same
  // range so that they can be indexed by day.
  const std::vector<AgendaItem>& items = calendar_items_cached(st, app, st.anchor, st.anchor + 13);
  if (items.empty()) {
    ui_textf_disabled("Nothing in these two weeks.");
    return;
  }
  const PlanPrefs prefs = plan_prefs_load(app.store);
  const DayLoad* loads = calendar_loads_cached(st, app, st.anchor, st.anchor + 13, prefs);
  const ThemeColors& theme = ui_theme();
  const float em = ui_em(1);
  const float row_h = em + 4;
  int day = -1;
  for (size_t i = 0; i < items.size(); ++i) {
    const AgendaItem& item = items[i];
    // A change of day starts a new heading, which relies on the list being ordered by day. Days
    // without items get no heading. The test for the first item makes sure the list opens with
    // one, whatever its day.
    if (i == 0 || item.day != day) {
      if (i > 0) ImGui::Spacing();
      day = item.day;
      const bool today = day == app.today;
      const std::string date = ui_day_long_text(day);
      ImGui::PushStyleColor(ImGuiCol_Text, today ? theme.accent : theme.text);
      ui_text(date.c_str());
      if (today) {
        // No spacing is added, because the text brings its own leading blanks.
        ImGui::SameLine(0, 0);
        ui_text("  (today)");
      }
      ImGui::PopStyleColor();
      const DayLoad& load = loads[day - st.anchor];
      ImGui::SameLine(0, 0);
      ui_textf_colored(cal_load_level(load) == 4 ? theme.danger : theme.text_muted, "  %s", cal_load_text(load).c_str());
      ImGui::Separator();
    }
    // Rows out of sight only take their room.
    if (!ImGui::IsRectVisible(ImVec2(ImGui::GetContentRegionAvail().x, row_h))) {
      ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, row_h));
      continue;
    }
    ImGui::PushID(item.collection.c_str());
    ImGui::PushID(item.id.c_str());
    // The day is part of the id as well, so one record shown on two days gets two separate rows.
    ImGui::PushID(item.day);
    // Compares the day too, so only the clicked row of such a record is highlighted.
    const bool selected = st.has_selected && st.selected.id == item.id && st.selected.day == item.day;
    if (ImGui::Selectable("##row", selected, 0, ImVec2(0, row_h))) calendar_select_item(st, item);
    ImGui::PopID();
    ImGui::PopID();
    ImGui::PopID();
    // PopID adds no item, so the rectangle here and the hover test below still belong to the row's
    // Selectable.
    const ImVec2 p = ImGui::GetItemRectMin();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 col = ui_color_u32(item_color(item));
    if (item.tone == 'o') {
      dl->AddRect(ImVec2(p.x, p.y + 1), ImVec2(p.x + 10, p.y + em + 3), col, 3, 0, 1);
    } else if (item.tone == 's') {
      dl->AddRectFilled(ImVec2(p.x, p.y + 1), ImVec2(p.x + 10, p.y + em + 3), col, 3);
    } else {
      dl->AddRectFilled(ImVec2(p.x + 3, p.y + 1), ImVec2(p.x + 7, p.y + em + 3), col, 2);
    }
    // No start gives "due" or "all day", a real span gives the range, and anything else just the
    // start.
    const std::string time = item.start < 0                ? std::string(no_start_text(item))
                             : item.end > item.start ? timetable_range_text(item.start, item.end)
                                                     : time_hhmm_from_minutes(item.start);
    const ImU32 muted = ui_color_u32(theme.text_muted);
    dl->AddText(ImVec2(p.x + 18, p.y + 2), muted, time.c_str());
    // A fixed offset from the row's left edge, so titles line up whatever the length of the time
    // text.
    const float title_x = p.x + 18 + 6.5f * em;
    const float row_right = ImGui::GetItemRectMax().x - 4;
    // draw_texts sets this to where the title ends, and the details continue from there.
    float after = title_x;
    const bool title_cut = draw_texts(dl, title_x, p.y + 2,
                                      ui_color_u32(item.status == "done" ? theme.text_muted : theme.text),
                                      {item.title.c_str()}, row_right, &after);
    if (title_cut && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", item.title.c_str());
    const std::string label = cal_item_kind_label(item.kind);
    const bool with_detail = !item.detail.empty() && item.detail != item.title;
    const std::string calendar = item.calendar.empty() ? "" : " (" + item.calendar + ")";
    const bool with_status = item.status == "done" || item.status == "skipped" || item.status == "missed";
    // A cut title has used up the row, so the details are drawn only when it fitted whole.
    if (!title_cut) {
      // The parts are passed singly so that each is looked up on its own. Separators are empty
      // when the part after them is missing, which leaves no stray dash.
      draw_texts(dl, after + em, p.y + 2, item.status == "missed" ? ui_color_u32(theme.danger) : muted,
                 {label.c_str(), with_detail ? " - " : "", with_detail ? item.detail.c_str() : "", calendar.c_str(),
                  with_status ? " - " : "", with_status ? item.status.c_str() : ""},
                 row_right);
    }
  }
}
