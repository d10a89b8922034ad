// The Day, three-day and Week views: the time grid with drag and drop.
//
// [SECTION] Plain steps: snapping, lanes, what may be dragged, applying a drop
// [SECTION] Layout cache
// [SECTION] Chips
// [SECTION] The grid
#include "plan/screens/time_grid.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/json_util.h"
#include "core/timeid.h"
#include "plan/cal_blocks.h"
#include "plan/day_text.h"
#include "plan/events.h"
#include "plan/screens/calendar_screen.h"
#include "plan/timetable/times.h"
#include "ui/charts.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

// ---------------------------------------------------------------------------
// [SECTION] Plain steps: snapping, lanes, what may be dragged, applying a drop
// ---------------------------------------------------------------------------

namespace {

// Minutes in a day. As an end it stands for midnight at the day's close, so a span's end may equal
// it.
constexpr int kDay = 1440;
constexpr int kShortest = 15;  // a timed item is never drawn shorter
// Pixels the pointer must travel before a press counts as a drag; below that, the release selects
// the item.
constexpr float kDragThreshold = 4;
// A press within this many pixels of a chip's bottom edge resizes it instead of moving it.
constexpr float kResizeEdge = 6;

// Rounds down for a negative a as well, where plain division rounds towards zero: minute -1
// belongs to day -1, as -((1 + 1439) / 1440) gives. b must be positive.
int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Layout, drawing and dragging share this end, so short items are also placed in lanes by the size
// they are drawn at. An item from 600 to 600 ends at 615.
int effective_end(const AgendaItem& item) { return std::max(item.start + kShortest, item.end); }

// The occurrence of the event that the item shows on its day.
EventOccurrence occurrence_of(const CalendarEvent& ev, const AgendaItem& item) {
  const std::vector<EventOccurrence> occs = event_occurrences(ev, item.day, item.day);
  for (const EventOccurrence& occ : occs) {
    int from = 0, to = 0;
    // Compares the part of the occurrence that falls on this day, since several occurrences can
    // touch one day and a longer one shows only a part of itself there.
    if (event_occurrence_minutes_on(occ, item.day, from, to) && from == item.start && to == item.end) return occ;
  }
  if (!occs.empty()) return occs.front();
  // Falls back to the event's own days and times; an end day not after the first day counts as a
  // one-day event.
  return {ev.day, ev.end_day > ev.day ? ev.end_day : ev.day, ev.start, ev.end};
}

// Sets the event's days and times from minutes counted from day 0.
void set_span(CalendarEvent& ev, int64_t from, int64_t to) {
  ev.day = static_cast<int>(floor_div(from, kDay));
  ev.start = static_cast<int>(from - int64_t{ev.day} * kDay);
  // The end is exclusive, so the last day is found from the minute before it. An event from 23:00
  // to midnight on day 10 keeps day 10 and an end of 1440, rather than an end of 0 on day 11, and
  // needs no end_day.
  const int64_t last = floor_div(to - 1, kDay);
  ev.end = static_cast<int>(to - last * kDay);
  ev.end_day = last > ev.day ? static_cast<int>(last) : kNoDay;
}

// Moves go through cal_move_block, whose error text becomes the message. A resize is handled here:
// it keeps the start, checks the new span for conflicts before writing anything, and clears the
// block's "auto" mark. An empty result means the drop was carried out.
CalendarGridDrop drop_block(Store& store, const AgendaItem& item, bool resize, int day, int start, int end) {
  std::string error;
  if (!resize) {
    if (!cal_move_block(store, item.id, day, start, &error)) return {error, true};
    return {};
  }
  json* block = store_get(store, "blocks", item.id);
  if (!block) return {"That block isn't there any more.", true};
  end = std::min(end, kDay);
  // The block's own id is left out, or its present time would count as a conflict with itself.
  const std::vector<std::string> taken = cal_time_conflicts(store, day, start, end, item.id);
  if (!taken.empty()) return {"That time is taken: " + taken.front(), true};
  (*block)["end"] = end;
  (*block)["auto"] = false;
  // The fields were changed in place through the pointer, so the store has to be told about it.
  store_touch(store, "blocks", item.id);
  return {};
}

// A multi-day event moves by the dragged chip's offset and keeps its length;
// a resize keeps its days and sets the end on its last day.
CalendarGridDrop drop_event(Store& store, const AgendaItem& item, bool resize, int day, int start, int end) {
  json* record = store_get(store, "events", item.id);
  if (!record) return {};
  const CalendarEvent ev = event_from_json(*record);
  // A negative start marks an event without a time of day, which has no place to move to on the
  // hour grid.
  if (ev.start < 0) return {};
  const EventOccurrence occ = occurrence_of(ev, item);
  // Both ends become minutes counted from day 0, so one shift can carry an event across midnight
  // and over several days.
  int64_t from = int64_t{occ.day} * kDay + occ.start;
  int64_t to = int64_t{occ.end_day} * kDay + occ.end;
  if (resize) {
    // The end stays on the occurrence's last day, at 24:00 at the latest and one minute after the
    // start at the earliest.
    to = std::max(int64_t{occ.end_day} * kDay + std::min(end, kDay), from + 1);
  } else {
    // Measured from the chip, not from the event's start. A chip at 600 on day 20 dropped at 630
    // on day 21 shifts both ends by 1440 + 30 = 1470 minutes, even when the event began on an
    // earlier day.
    const int64_t shift = (int64_t{day} - item.day) * kDay + (start - item.start);
    from += shift;
    to += shift;
  }
  CalendarEvent moved = ev;
  set_span(moved, from, to);

  // An event that doesn't repeat is changed in its own record, with no copy. end_day is taken from
  // event_to_json so that a missing end day is written in the same form as elsewhere.
  if (ev.rrule.empty()) {
    (*record)["day"] = moved.day;
    (*record)["start"] = moved.start;
    (*record)["end"] = moved.end;
    (*record)["end_day"] = event_to_json(moved)["end_day"];
    store_touch(store, "events", item.id);
    return {};
  }
  // A repeating event is split: the dragged occurrence's day joins the series' excluded dates, and
  // a copy with the new times is saved as an event of its own. The series keeps its own day, times
  // and rule.
  CalendarEvent series = ev;
  if (std::find(series.exdates.begin(), series.exdates.end(), occ.day) == series.exdates.end()) {
    series.exdates.push_back(occ.day);
  }
  const json written = event_to_json(series);
  // Merged key by key instead of replacing the record, so fields that event_to_json doesn't write
  // stay in it.
  for (const auto& [key, value] : written.items()) (*record)[key] = value;
  store_touch(store, "events", item.id);
  // The copy started from the series, so it drops the id, rule, uid and exclusions. Left in, they
  // would tie it to the series or make it repeat too.
  moved.id.clear();
  moved.rrule.clear();
  moved.uid.clear();
  moved.exdates.clear();
  event_save(store, moved);
  return {"Moved this one only - the others stay where they are.", false};
}

}  // namespace

// Rounds to the nearest quarter hour and accepts a y outside the grid by clamping to 0..1440. With
// 40 pixels an hour, 50 pixels down is minute 75 and stays 75, while 55 pixels is 82.5 and becomes
// 90. hour_height must not be 0.
int calendar_grid_snap_minute(float y, float grid_top, float hour_height) {
  const float minute = (y - grid_top) / hour_height * 60;
  return std::clamp(static_cast<int>(std::lround(minute / 15)) * 15, 0, kDay);
}

// Snaps to a quarter first, then down to the half hour: 10:20 becomes 10:15 and then 10:00, while
// 10:25 becomes 10:30. The last start is 23:30, so half an hour still fits before midnight.
int calendar_grid_new_event_start(float y, float grid_top, float hour_height) {
  const int minute = calendar_grid_snap_minute(y, grid_top, hour_height) / 30 * 30;
  return std::min(minute, kDay - 30);
}

// Expects the spans sorted by start; the result has the same order. Each span takes the first lane
// that is free at its start, and spans linked by overlaps form a group sharing one lane count. For
// 540-600, 570-660 and 600-630 the lanes are 0, 1, 0 and each gets a count of 2: the third reuses
// lane 0 but still overlaps the second.
std::vector<CalendarGridLane> calendar_grid_lanes(const std::vector<std::pair<int32_t, int32_t>>& spans) {
  std::vector<CalendarGridLane> out(spans.size());
  std::vector<int32_t> lane_ends;  // effective end of each lane's last item
  size_t group_first = 0;
  int32_t group_end = -1;
  // The lane count is known only once the group is complete, so it is written back to its members
  // here.
  auto close_group = [&](size_t end) {
    const int32_t lanes = std::max<int32_t>(1, static_cast<int32_t>(lane_ends.size()));
    for (size_t i = group_first; i < end; ++i) out[i].lanes = lanes;
    lane_ends.clear();
    group_first = end;
  };
  for (size_t i = 0; i < spans.size(); ++i) {
    const auto [start, end] = spans[i];
    // A span starting exactly at the group's end doesn't overlap it and opens a new group. The
    // index check keeps the first span from closing an empty group.
    if (i > group_first && start >= group_end) close_group(i);
    size_t lane = 0;
    while (lane < lane_ends.size() && lane_ends[lane] > start) ++lane;
    if (lane == lane_ends.size()) lane_ends.push_back(end);
    lane_ends[lane] = end;
    out[i].lane = static_cast<int32_t>(lane);
    // The furthest end so far, not the last one, since a long early item can outlast later ones.
    // It needs no reset, as a new group starts at or after it.
    group_end = std::max(group_end, end);
  }
  // The last group has no following span to close it.
  close_group(spans.size());
  return out;
}

// Blocks can be dragged until they are done. Events need a record and a time of day, and must
// belong to no calendar, to one whose record is gone, or to one of kind "caldav" or "file".
// Anything else stays fixed but can still be selected.
bool calendar_grid_can_drag(Store& store, const AgendaItem& item) {
  if (item.collection == "blocks") return item.status != "done";
  if (item.collection != "events") return false;
  const json* record = store_get(store, "events", item.id);
  if (!record) return false;
  const CalendarEvent ev = event_from_json(*record);
  if (ev.start < 0) return false;
  if (ev.calendar_id.empty()) return true;
  const json* calendar = store_get(store, "calendars", ev.calendar_id);
  if (!calendar) return true;
  const std::string kind = json_get_string(*calendar, "kind");
  return kind == "caldav" || kind == "file";
}

// day, start and end are where the chip was released, in minutes of that day; item still holds the
// old place. Items of other collections are left alone and give an empty result.
CalendarGridDrop calendar_grid_apply_drop(Store& store, const AgendaItem& item, bool resize, int day, int start,
                                          int end) {
  if (item.collection == "blocks") return drop_block(store, item, resize, day, start, end);
  if (item.collection == "events") return drop_event(store, item, resize, day, start, end);
  return {};
}

// The time left on the task, limited to the longest block and then raised to 15 minutes: 200 left
// with a limit of 90 gives 90, and 10 left gives 15. A task that can't be found gets an hour.
int calendar_grid_drop_minutes(Store& store, const std::string& task_id, const PlanPrefs& prefs) {
  const json* task = store_get(store, "tasks", task_id);
  if (!task) return 60;
  return std::max(kShortest, std::min(cal_task_minutes_left(store, *task, prefs), prefs.max_block));
}

// ---------------------------------------------------------------------------
// [SECTION] Layout cache
// ---------------------------------------------------------------------------

namespace {

// Rebuilds the columns, lanes, all-day lists and day loads, unless the store's generation, the
// days shown and the item list are unchanged. Chips hold indexes into items, not copies, so the
// list's address and size belong to the key and the same list must be used for drawing.
void grid_refresh(CalendarGridCache& g, Store& store, const std::vector<AgendaItem>& items, int first_day, int days,
                  const PlanPrefs& prefs) {
  if (g.generation == store.generation && g.first_day == first_day && g.days == days && g.items == items.data() &&
      g.count == items.size()) {
    return;
  }
  g.generation = store.generation;
  g.first_day = first_day;
  g.days = days;
  g.items = items.data();
  g.count = items.size();
  g.chips.clear();
  // One entry more than there are days: the chips of column k run from column_begin[k] up to
  // column_begin[k + 1].
  g.column_begin.assign(static_cast<size_t>(days) + 1, 0);
  g.all_day.assign(static_cast<size_t>(days), {});
  g.all_day_most = 0;
  // With no timed item this stays at the day's end, so the study day's start wins when the first
  // scroll position is chosen.
  g.earliest = kDay;

  std::vector<std::vector<int32_t>> timed(static_cast<size_t>(days));
  for (size_t i = 0; i < items.size(); ++i) {
    const AgendaItem& item = items[i];
    // Subtracted in 64 bits, so a far-off day can't overflow before the range check drops it.
    const int64_t k = int64_t{item.day} - first_day;
    if (k < 0 || k >= days) continue;
    // A negative start marks an all-day item, which goes to the row above the hours.
    if (item.start >= 0) {
      timed[static_cast<size_t>(k)].push_back(static_cast<int32_t>(i));
      g.earliest = std::min(g.earliest, item.start);
    } else {
      g.all_day[static_cast<size_t>(k)].push_back(static_cast<int32_t>(i));
    }
  }
  std::vector<std::pair<int32_t, int32_t>> spans;
  for (size_t k = 0; k < timed.size(); ++k) {
    std::vector<int32_t>& column = timed[k];
    // calendar_grid_lanes needs this order by start. On equal starts the longer item comes first
    // and so gets the lane further left; full ties keep the order of the list.
    std::stable_sort(column.begin(), column.end(), [&](int32_t a, int32_t b) {
      const AgendaItem &x = items[static_cast<size_t>(a)], &y = items[static_cast<size_t>(b)];
      if (x.start != y.start) return x.start < y.start;
      return effective_end(x) > effective_end(y);
    });
    spans.clear();
    for (int32_t i : column) {
      const AgendaItem& item = items[static_cast<size_t>(i)];
      spans.emplace_back(item.start, effective_end(item));
    }
    const std::vector<CalendarGridLane> lanes = calendar_grid_lanes(spans);
    g.column_begin[k] = static_cast<int32_t>(g.chips.size());
    for (size_t j = 0; j < column.size(); ++j) {
      const AgendaItem& item = items[static_cast<size_t>(column[j])];
      // Whether the item can be dragged is stored with the chip, as finding out may take two
      // record lookups that would otherwise repeat on each frame.
      g.chips.push_back({column[j], spans[j].second, lanes[j].lane, lanes[j].lanes, calendar_grid_can_drag(store, item)});
    }
    g.all_day_most = std::max(g.all_day_most, g.all_day[k].size());
  }
  // Closes the last column's range.
  g.column_begin[static_cast<size_t>(days)] = static_cast<int32_t>(g.chips.size());

  g.loads.clear();
  for (int k = 0; k < days; ++k) g.loads.push_back(cal_day_load(store, first_day + k, prefs));
}

// A drag asks about the same span on frame after frame, so the conflicts are looked up again only
// when the span, the item left out or the store changed. The cache holds one answer, and the next
// call with other arguments overwrites what the reference shows.
const std::vector<std::string>& conflicts_cached(CalendarGridCache& g, Store& store, int day, int start, int end,
                                                 const std::string& left_out) {
  if (g.conflicts_generation != store.generation || g.conflicts_day != day || g.conflicts_start != start ||
      g.conflicts_end != end || g.conflicts_left_out != left_out) {
    g.conflicts_generation = store.generation;
    g.conflicts_day = day;
    g.conflicts_start = start;
    g.conflicts_end = end;
    g.conflicts_left_out = left_out;
    g.conflicts = cal_time_conflicts(store, day, start, end, left_out);
  }
  return g.conflicts;
}

// Keeps the length of the one task being dragged in, so hovering doesn't recalculate its remaining
// time on each frame.
int task_minutes_cached(CalendarGridCache& g, Store& store, const std::string& task_id, const PlanPrefs& prefs) {
  if (g.task_generation != store.generation || g.task_id != task_id) {
    g.task_generation = store.generation;
    g.task_id = task_id;
    g.task_minutes = calendar_grid_drop_minutes(store, task_id, prefs);
  }
  return g.task_minutes;
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Chips
// ---------------------------------------------------------------------------

namespace {

// Dashes 5 pixels long every 9 pixels along each side, half a pixel inside.
void dashed_frame(ImDrawList* dl, ImVec2 a, ImVec2 b, ImU32 col, float thickness) {
  a = ImVec2(a.x + 0.5f, a.y + 0.5f);
  b = ImVec2(b.x - 0.5f, b.y - 0.5f);
  for (float x = a.x; x < b.x; x += 9) {
    // The last dash is cut at the corner, so the frame doesn't stick out of the box.
    const float x2 = std::min(x + 5, b.x);
    dl->AddLine(ImVec2(x, a.y), ImVec2(x2, a.y), col, thickness);
    dl->AddLine(ImVec2(x, b.y), ImVec2(x2, b.y), col, thickness);
  }
  for (float y = a.y; y < b.y; y += 9) {
    const float y2 = std::min(y + 5, b.y);
    dl->AddLine(ImVec2(a.x, y), ImVec2(a.x, y2), col, thickness);
    dl->AddLine(ImVec2(b.x, y), ImVec2(b.x, y2), col, thickness);
  }
}

// "08:00-09:30", or the one time of an item without length.
void time_text(char* out, size_t size, int start, int end) {
  // Passing the start twice gives the single time, which calendar_draw_chip uses for narrow chips.
  const std::string text = start < end ? timetable_range_text(start, end) : time_hhmm_from_minutes(start);
  std::snprintf(out, size, "%s", text.c_str());
}

}  // namespace

// Status comes before tone: done and skipped chips look faint whatever their tone. Otherwise 'o'
// is a dashed outline, 's' a solid fill with white text, and the rest a light tint with a bar at
// the left. The missed and selected frames go on top of any of these, and a scales the opacity of
// every part.
void calendar_draw_chip(ImDrawList* dl, const AgendaItem& item, const ImVec2& min, const ImVec2& max,
                        const ImVec4& c, bool selected, float a) {
  const ThemeColors& theme = ui_theme();
  const float radius = 5;
  const bool done = item.status == "done", skipped = item.status == "skipped";
  const bool missed = item.status == "missed";
  const bool strong = !done && !skipped && item.tone == 's';
  const ImVec4 white(1, 1, 1, 1);
  const char* prefix = "";
  ImU32 text_col = 0;
  float inset = 5;
  if (done || skipped) {
    dl->AddRectFilled(min, max, ui_color_u32(c, 0.12f * a), radius);
    dl->AddRect(min, max, ui_color_u32(c, 0.4f * a), radius, 0, 1);
    text_col = ui_color_u32(theme.text_muted, a);
    prefix = done ? "Done: " : "Skipped: ";
  } else if (item.tone == 'o') {
    dl->AddRectFilled(min, max, ui_color_u32(c, 0.05f * a), radius);
    dashed_frame(dl, min, max, ui_color_u32(c, a), 1.5f);
    text_col = ui_color_u32(c, a);
  } else if (strong) {
    dl->AddRectFilled(min, max, ui_color_u32(c, 0.92f * a), radius);
    text_col = ui_color_u32(white, a);
  } else {
    dl->AddRectFilled(min, max, ui_color_u32(c, 0.26f * a), radius);
    dl->AddRectFilled(min, ImVec2(std::min(min.x + 4, max.x), max.y), ui_color_u32(c, a), radius,
                      ImDrawFlags_RoundCornersLeft);
    text_col = ui_color_u32(theme.text, a);
    // Moves the text clear of the 4-pixel bar.
    inset = 8;
  }
  if (missed) dl->AddRect(min, max, ui_color_u32(theme.danger, a), radius, 0, 2);
  if (selected) {
    // Drawn one pixel outside the chip and before the clip rectangle is set, which would cut it
    // off.
    dl->AddRect(ImVec2(min.x - 1, min.y - 1), ImVec2(max.x + 1, max.y + 1), ui_color_u32(theme.text, a), radius, 0, 2);
  }

  const float t = ImGui::GetTextLineHeight();
  // Lines cut at the chip's right edge end with "…"; the chip's tooltip
  // holds the whole title.
  const float right = max.x - 3;
  dl->PushClipRect(min, max, true);
  char line[512];
  if (*prefix) {
    std::snprintf(line, sizeof line, "%s%s", prefix, item.title.c_str());
    calendar_text_fit(dl, nullptr, ImVec2(min.x + inset, min.y + 2), right, text_col, line);
  } else {
    calendar_text_fit(dl, nullptr, ImVec2(min.x + inset, min.y + 2), right, text_col, item.title.c_str());
  }
  // A second line needs nine tenths of a line height left: with 16-pixel lines the chip must be
  // over 32.4 pixels high. All-day chips are one line plus 4 pixels, so their negative start
  // doesn't reach time_text.
  if (max.y - (min.y + 2 + t) > 0.9f * t) {
    char time[24];
    time_text(time, sizeof time, item.start, item.end);
    // A chip too narrow for its range shows its start.
    if (ImGui::CalcTextSize(time).x > right - (min.x + inset)) time_text(time, sizeof time, item.start, item.start);
    // A detail that repeats the title is left out.
    const bool detail = !item.detail.empty() && item.detail != item.title;
    std::snprintf(line, sizeof line, "%s%s%s%s", time, detail ? "  " : "", detail ? item.detail.c_str() : "",
                  missed ? "  - missed" : "");
    const ImU32 second = strong ? ui_color_u32(white, a) : ui_color_u32(theme.text_muted, a);
    calendar_text_fit(dl, nullptr, ImVec2(min.x + inset, min.y + 2 + t), right, second, line);
    // The calendar's name needs room for a third line, over 48.4 pixels with 16-pixel lines.
    if (max.y - (min.y + 2 + 2 * t) > 0.9f * t && !item.calendar.empty()) {
      calendar_text_fit(dl, nullptr, ImVec2(min.x + inset, min.y + 2 + 2 * t), right,
                        ui_color_u32(theme.text_muted, a), item.calendar.c_str());
    }
  }
  dl->PopClipRect();
}

// ---------------------------------------------------------------------------
// [SECTION] The grid
// ---------------------------------------------------------------------------

float calendar_hour_column() { return std::max(ui_em(3.4f), ImGui::CalcTextSize("all day").x + 8); }

// Tries ever shorter forms and returns the first that fits: the long date if allowed, the short
// date, weekday and number, initial and number, then the number alone. If even that is too wide it
// is shortened with an ellipsis. Widths are measured in the current font, so call it with the font
// used for drawing.
std::string calendar_day_header(int day, bool long_form, float width) {
  auto fits = [&](const std::string& text) { return ImGui::CalcTextSize(text.c_str()).x <= width; };
  std::string text;
  if (long_form && fits(text = ui_day_long_text(day))) return text;
  if (fits(text = ui_day_short_text(day))) return text;
  int year = 0, month = 0, dom = 0;
  day_to_civil(day, year, month, dom);
  const std::string number = std::to_string(dom);
  if (fits(text = tr_string(day_weekday_name(day)) + " " + number)) return text;
  if (fits(text = std::string(ui_weekday_initial(day_weekday(day))) + " " + number)) return text;
  if (fits(text = number)) return text;
  return ui_ellipsize(ImGui::GetFont(), ImGui::GetFontSize(), text.c_str(), width);
}

namespace {

// The day is compared too, because the days of a repeating or multi-day event share one id.
bool is_selected(const CalendarScreenState& st, const AgendaItem& item) {
  return st.has_selected && st.selected.id == item.id && st.selected.day == item.day;
}

// The item's own colour wins, then the danger colour for exams, then the caller's choice: accent
// in the all-day row, muted among the hours.
ImVec4 item_colour(const AgendaItem& item, const ImVec4& otherwise) {
  if (item.color >= 0) return ui_palette_color(item.color);
  if (item.kind == "exam") return ui_danger_color();
  return otherwise;
}

// Pushes three ids, so the same record on two days, or equal ids in two collections, get separate
// buttons. Each call needs a matching pop_item_id.
void push_item_id(const AgendaItem& item) {
  ImGui::PushID(item.collection.c_str(), item.collection.c_str() + item.collection.size());
  ImGui::PushID(item.id.c_str(), item.id.c_str() + item.id.size());
  ImGui::PushID(item.day);
}

void pop_item_id() {
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
}

// An empty drag_id means nothing is pressed, while dragging tells a real drag from a press that
// hasn't moved far enough. The cache's pressed_day may stay, as it is read only together with a
// non-empty drag_id.
void clear_drag(CalendarScreenState& st) {
  st.drag_id.clear();
  st.drag_resize = false;
  st.drag_day = 0;
  st.drag_start = 0;
  st.drag_end = 0;
  st.drag_grab = 0;
  st.dragging = false;
}

void show_drop(App& app, const CalendarGridDrop& drop) {
  // An empty message means there is nothing to report, so a plain move passes silently.
  if (!drop.message.empty()) app_show_toast(app.toasts, drop.message, drop.error, app.app_time);
}

void day_header_tooltip(int day, const DayLoad& load) {
  ImGui::BeginTooltip();
  ui_text(ui_day_long_text(day).c_str());
  ui_textf("%s (classes %s, study %s)", cal_load_text(load).c_str(), plan_format_minutes(load.class_minutes).c_str(),
           plan_format_minutes(load.study_minutes).c_str());
  ui_text("Click to see the day");
  ImGui::EndTooltip();
}

void all_day_tooltip(const AgendaItem& item) {
  ImGui::BeginTooltip();
  ui_text(item.title.c_str());
  std::string kind = cal_item_kind_label(item.kind);
  if (!item.detail.empty()) kind += " - " + item.detail;
  ui_text(kind.c_str());
  ImGui::EndTooltip();
}

void timed_tooltip(const AgendaItem& item, bool draggable) {
  ImGui::BeginTooltip();
  ui_text(item.title.c_str());
  char time[24];
  // Gives the full range, which a narrow chip shortens to its start.
  time_text(time, sizeof time, item.start, item.end);
  ui_textf_disabled("%s", cal_item_kind_label(item.kind).c_str());
  ImGui::SameLine();
  if (item.status == "missed") {
    ui_textf_disabled("%s  - missed", time);
  } else {
    ui_textf_disabled("%s", time);
  }
  if (!item.detail.empty()) ui_text(item.detail.c_str());
  if (!item.calendar.empty()) ui_textf("From %s", item.calendar.c_str());
  if (draggable) ui_text("Drag to move it, or its bottom edge to change its length");
  ImGui::EndTooltip();
}

// A translucent box where a drag would land, with its times.
void landing_box(ImDrawList* dl, ImVec2 a, ImVec2 b, const ImVec4& col, bool taken, int start, int end,
                 bool framed) {
  dl->AddRectFilled(a, b, ui_color_u32(col, 0.3f), 5);
  // The frame marks a chip being moved or resized; work from the tray gets the plain fill.
  if (framed) dl->AddRect(a, b, ui_color_u32(col, 1), 5, 0, 2);
  char text[48];
  std::snprintf(text, sizeof text, "%s%s", timetable_range_text(start, end).c_str(), taken ? "  taken" : "");
  dl->AddText(ImVec2(a.x + 6, a.y + 2), ui_color_u32(ui_theme().text, 1), text);
}

}  // namespace

// Lays out and draws the whole view, and handles its input, once a frame. The headers and the
// all-day row stay in the outer window; the hours sit in a scrolling child below. Inside it the
// order matters: background, the button for free time, the chips over it, then the landing boxes
// on top. A drag lives in st between frames, and a drop changes the store at once, but the layout
// is rebuilt only by the next call.
void calendar_time_grid(CalendarScreenState& st, App& app, int first_day, int days) {
  days = std::max(days, 1);
  Store& store = app.store;
  const PlanPrefs prefs = plan_prefs_load(store);
  const std::vector<AgendaItem>& items = calendar_items_cached(st, app, first_day, first_day + days - 1);
  if (!st.grid) st.grid = std::make_shared<CalendarGridCache>();
  CalendarGridCache& g = *st.grid;
  grid_refresh(g, store, items, first_day, days, prefs);

  const ThemeColors& theme = ui_theme();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  g.origin_x = origin.x;
  g.origin_y = origin.y;
  const float L = calendar_hour_column();
  // The columns share the width (the screen's layout chose as many days as
  // fit); the hour area's scroll bar takes its room from all of them, not
  // from the last one.
  const float columns_w = ImGui::GetContentRegionAvail().x - L - ImGui::GetStyle().ScrollbarSize;
  // At least one pixel, since column_at divides by it. A width of 1000 with 60 for the hours and
  // 14 for the scroll bar leaves 926, about 132 a day for seven days.
  const float W = std::max(columns_w / static_cast<float>(days), 1.0f);
  const float T = ImGui::GetTextLineHeight();
  const float H = ui_em(2.6f);
  const float head_height = 2 * T + 10;
  const ImU32 muted = ui_color_u32(theme.text_muted, 1);
  // A pointer left or right of the grid counts as over the first or last day.
  auto column_at = [&](float x, float left) {
    return std::clamp(static_cast<int>(std::floor((x - left) / W)), 0, days - 1);
  };

  // Day headers with the day's load.
  for (int k = 0; k < days; ++k) {
    const int day = first_day + k;
    const float x = origin.x + L + static_cast<float>(k) * W;
    // The longest form of the date that fits the column: it never runs into the next one.
    const std::string label = calendar_day_header(day, days == 1, W - 12);
    dl->AddText(ImVec2(x + 6, origin.y), ui_color_u32(day == app.today ? theme.accent : theme.text, 1),
                label.c_str());
    const DayLoad& load = g.loads[static_cast<size_t>(k)];
    const ImVec2 a(x + 6, origin.y + T + 4), b(x + W - 8, origin.y + T + 9);
    dl->AddRectFilled(a, b, ImGui::GetColorU32(ImGuiCol_FrameBg), 3);
    const int total = load.class_minutes + load.study_minutes;
    if (total > 0) {
      // A limit below 2 is taken as 1 to avoid dividing by zero, and the share stops at a full
      // bar: 300 minutes against a limit of 240 still fill just the bar.
      const float share = std::min(static_cast<float>(total) / static_cast<float>(load.limit < 2 ? 1 : load.limit), 1.0f);
      const int level = cal_load_level(load);
      const ImVec4& fill = level == 4 ? theme.danger : level == 3 ? theme.warning : theme.success;
      dl->AddRectFilled(a, ImVec2(a.x + (b.x - a.x) * share, b.y), ui_color_u32(fill, 1), 3);
    }
    ImGui::SetCursorScreenPos(ImVec2(x, origin.y));
    ImGui::PushID(day);
    if (ImGui::InvisibleButton("head", ImVec2(W, head_height))) {
      // View 0 is the single day, so a click on the header opens that day.
      st.view = 0;
      st.anchor = day;
    }
    if (ImGui::IsItemHovered()) day_header_tooltip(day, load);
    ImGui::PopID();
  }
  ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + head_height));

  // The all-day row: at most four rows, the last one "+N more" when they don't fit.
  if (g.all_day_most > 0) {
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const float R = T + 6;
    const size_t rows = std::min<size_t>(g.all_day_most, 4);
    calendar_text_fit(dl, nullptr, ImVec2(a.x, a.y + 2), a.x + L - 2, muted, "all day");
    for (int k = 0; k < days; ++k) {
      const std::vector<int32_t>& column = g.all_day[static_cast<size_t>(k)];
      for (size_t r = 0; r < column.size() && r < rows; ++r) {
        const ImVec2 smin(a.x + L + static_cast<float>(k) * W + 2, a.y + static_cast<float>(r) * R);
        const ImVec2 smax(smin.x + W - 4, smin.y + R - 2);
        ImGui::SetCursorScreenPos(smin);
        // The last row gives way to the counter only in a column with more items than rows. Six
        // items in four rows show three chips and "+3 more", as the item whose place it takes is
        // counted too: 6 - 4 + 1.
        if (r == rows - 1 && column.size() > rows) {
          char more[32];
          std::snprintf(more, sizeof more, "+%d more", static_cast<int>(column.size() - rows + 1));
          calendar_text_fit(dl, nullptr, ImVec2(smin.x + 4, smin.y + 2), smax.x - 2, muted, more);
          ImGui::PushID(first_day + k);
          if (ImGui::InvisibleButton("more", ImVec2(smax.x - smin.x, smax.y - smin.y))) {
            st.view = 0;
            st.anchor = first_day + k;
          }
          ImGui::PopID();
          break;
        }
        const AgendaItem& item = items[static_cast<size_t>(column[r])];
        calendar_draw_chip(dl, item, smin, smax, item_colour(item, theme.accent), is_selected(st, item), 1);
        push_item_id(item);
        if (ImGui::InvisibleButton("ad", ImVec2(smax.x - smin.x, smax.y - smin.y))) calendar_select_item(st, item);
        if (ImGui::IsItemHovered()) all_day_tooltip(item);
        pop_item_id();
      }
    }
    ImGui::SetCursorScreenPos(ImVec2(a.x, a.y + static_cast<float>(rows) * R + 2));
  }

  // Submits an empty item after the cursor was set by hand, which ImGui expects before the
  // window's bounds may grow.
  ImGui::Dummy(ImVec2(0, 0));
  ImGui::BeginChild("hours", ImVec2(0, 0), ImGuiChildFlags_NavFlattened);
  // Combines the first day and the number of days into one number, distinct for up to nine days.
  // Scrolling is set only when it changes, so the user's own position survives the following
  // frames.
  const int64_t range_key = int64_t{first_day} * 10 + days;
  if (g.scroll_key != range_key) {
    const int first_minute = std::min(prefs.day_start, g.earliest);
    // Starts half an hour above the first minute of interest: with 8:00 the top is at 7.5 hour
    // heights. A start before 0:30 would go negative and is held at 0.
    ImGui::SetScrollY(std::max(0.0f, (static_cast<float>(first_minute) / 60 - 0.5f) * H));
    g.scroll_key = range_key;
  }
  // The child window has a draw list of its own; the outer one would ignore the child's scrolling
  // clip.
  dl = ImGui::GetWindowDrawList();
  // This position already includes the scroll offset, so everything measured from V moves with the
  // hours, and the pointer can be compared with it directly.
  const ImVec2 c0 = ImGui::GetCursorScreenPos();
  const float gx = c0.x + L, V = c0.y, gr = gx + static_cast<float>(days) * W, B = V + 24 * H;
  // The reverse of calendar_grid_snap_minute without the snapping: minute 90 lies 1.5 hour heights
  // below V.
  auto y_of = [&](int minute) { return V + static_cast<float>(minute) * H / 60; };
  g.grid_left = gx;
  g.grid_top = V;
  g.column_width = W;
  g.hour_height = H;

  // Background: time outside the study window, best hours, lines, hours, now.
  const ImU32 shade = ImGui::GetColorU32(ImVec4(0, 0, 0, 0.12f));
  const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
  const ImU32 half_hour = ImGui::GetColorU32(ImGuiCol_Border, 0.4f);
  const ImU32 best = ui_color_u32(theme.success, 0.5f);
  for (int k = 0; k < days; ++k) {
    const float x = gx + static_cast<float>(k) * W;
    // On a study day just the hours before and after the study window are shaded; other days are
    // shaded from top to bottom.
    if (prefs.study_days[static_cast<size_t>(day_weekday(first_day + k))]) {
      dl->AddRectFilled(ImVec2(x, V), ImVec2(x + W, y_of(prefs.day_start)), shade);
      dl->AddRectFilled(ImVec2(x, y_of(prefs.day_end)), ImVec2(x + W, B), shade);
    } else {
      dl->AddRectFilled(ImVec2(x, V), ImVec2(x + W, B), shade);
    }
    for (const auto& [from, to] : prefs.peak) dl->AddRectFilled(ImVec2(x, y_of(from)), ImVec2(x + 3, y_of(to)), best);
    if (k > 0) dl->AddLine(ImVec2(x, V), ImVec2(x, B), border, 1);
  }
  for (int h = 0; h < 24; ++h) {
    dl->AddLine(ImVec2(gx, y_of(60 * h)), ImVec2(gr, y_of(60 * h)), border, 1);
    dl->AddLine(ImVec2(gx, y_of(60 * h + 30)), ImVec2(gr, y_of(60 * h + 30)), half_hour, 1);
    if (h > 0) dl->AddText(ImVec2(c0.x + 4, y_of(60 * h) - T / 2), muted, time_hhmm_from_minutes(60 * h).c_str());
  }
  if (app.today >= first_day && app.today < first_day + days) {
    const float x = gx + static_cast<float>(app.today - first_day) * W;
    const float y = y_of(calendar_now_minute());
    const ImU32 danger = ui_color_u32(theme.danger, 1);
    dl->AddLine(ImVec2(x, y), ImVec2(x + W, y), danger, 2);
    dl->AddCircleFilled(ImVec2(x, y), 4, danger);
  }

  // Free time: a double-click adds an event there.
  ImGui::SetCursorScreenPos(ImVec2(gx, V));
  // This button covers the whole grid and is submitted first. Without allowing overlap it would
  // keep the hover and the clicks from the chips laid over it.
  ImGui::SetNextItemAllowOverlap();
  ImGui::InvisibleButton("##empty", ImVec2(gr - gx, B - V));
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    const int start = calendar_grid_new_event_start(mouse.y, V, H);
    // An hour long, but cut at midnight: a start at 23:30 gives 30 minutes.
    cal_editor_new(st, app, first_day + column_at(mouse.x, gx), start, std::min(start + 60, kDay));
  }

  // Timed items, in lanes where they overlap.
  const int pointer_minute = calendar_grid_snap_minute(mouse.y, V, H);
  for (int k = 0; k < days; ++k) {
    const float left = gx + static_cast<float>(k) * W + 2;
    const size_t begin = static_cast<size_t>(g.column_begin[static_cast<size_t>(k)]);
    const size_t end = static_cast<size_t>(g.column_begin[static_cast<size_t>(k) + 1]);
    for (size_t i = begin; i < end; ++i) {
      const CalendarGridChip& chip = g.chips[i];
      const AgendaItem& item = items[static_cast<size_t>(chip.item)];
      // Overlapping items split the column evenly: a width of 132 with two lanes gives 63 each,
      // less a gap of 2 on the right.
      const float lane_width = (W - 6) / static_cast<float>(chip.lanes);
      const ImVec2 cmin(left + static_cast<float>(chip.lane) * lane_width, y_of(item.start) + 1);
      const ImVec2 cmax(left + static_cast<float>(chip.lane + 1) * lane_width - 2, y_of(chip.end) - 1);
      // The day is checked as well, so pressing one day of a repeating event doesn't mark its
      // other days.
      const bool pressed = !st.drag_id.empty() && st.drag_id == item.id && g.pressed_day == item.day;
      // Chips scrolled out of view are skipped, except the pressed one: ImGui reports the release
      // only for an item that is still submitted.
      if (!pressed && !ImGui::IsRectVisible(cmin, cmax)) continue;
      calendar_draw_chip(dl, item, cmin, cmax, item_colour(item, theme.text_muted), is_selected(st, item),
                         st.dragging && pressed ? 0.35f : 1.0f);

      push_item_id(item);
      ImGui::SetCursorScreenPos(cmin);
      ImGui::SetNextItemAllowOverlap();
      // ImGui doesn't accept a button of zero size, so very narrow chips get at least 4 pixels
      // each way.
      const bool clicked =
          ImGui::InvisibleButton("it", ImVec2(std::max(cmax.x - cmin.x, 4.0f), std::max(cmax.y - cmin.y, 4.0f)));
      const bool hovered = ImGui::IsItemHovered();
      const bool on_edge = chip.draggable && hovered && mouse.y > cmax.y - kResizeEdge;
      if (on_edge || (pressed && st.drag_resize)) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
      // The press records the item and its present span, but changes nothing yet. Whether it
      // becomes a resize is settled here by the edge under the pointer and holds until the
      // release.
      if (chip.draggable && ImGui::IsItemActivated()) {
        st.drag_id = item.id;
        st.drag_resize = on_edge;
        st.drag_day = item.day;
        st.drag_start = item.start;
        st.drag_end = chip.end;
        // How far into the item the pointer took hold, in minutes. Taken off again while dragging,
        // it keeps the chip from jumping its start to the pointer.
        st.drag_grab = static_cast<float>(pointer_minute - item.start);
        st.dragging = false;
        g.pressed_day = item.day;
      } else if (chip.draggable && pressed && ImGui::IsItemActive() &&
                 ImGui::IsMouseDragging(ImGuiMouseButton_Left, kDragThreshold)) {
        st.dragging = true;
        if (st.drag_resize) {
          // The end follows the pointer but stays at least 15 minutes after the start and no later
          // than midnight.
          st.drag_end = std::min(std::max(pointer_minute, item.start + kShortest), kDay);
        } else {
          const int length = chip.end - item.start;
          st.drag_day = first_day + column_at(mouse.x, gx);
          // Clamped so that the whole length stays within one day: a 60-minute item can start at
          // 23:00 at the latest.
          const float wanted = std::clamp(static_cast<float>(pointer_minute) - st.drag_grab, 0.0f,
                                          static_cast<float>(kDay - length));
          // Rounds down to a quarter hour, also for an item that began off the grid. One at 605
          // held at 630 has a grab of 25; with the pointer at 690 the wanted 665 becomes 660.
          st.drag_start = static_cast<int>(std::floor(wanted / 15)) * 15;
          st.drag_end = st.drag_start + length;
        }
      }
      // The release ends the press in one of two ways: a drag is applied and its message shown, a
      // press without movement selects the item. clear_drag comes last, because the drop reads the
      // drag fields.
      if (pressed && ImGui::IsItemDeactivated()) {
        if (st.dragging) {
          show_drop(app, calendar_grid_apply_drop(store, item, st.drag_resize, st.drag_day, st.drag_start,
                                                  st.drag_end));
        } else {
          calendar_select_item(st, item);
        }
        clear_drag(st);
      } else if (clicked && !chip.draggable) {
        calendar_select_item(st, item);
      }
      // Hidden while something is pressed, so that it doesn't cover the landing box.
      if (hovered && st.drag_id.empty()) timed_tooltip(item, chip.draggable);
      pop_item_id();
    }
  }
  // A pressed chip that went away (its record deleted meanwhile) has no release.
  if (!st.drag_id.empty() && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) clear_drag(st);

  // Where the dragged chip would land.
  if (st.dragging && st.drag_day >= first_day && st.drag_day < first_day + days) {
    const float x = gx + static_cast<float>(st.drag_day - first_day) * W + 2;
    // The dragged item is left out of the check. The answer here just colours and labels the box;
    // what the release does is up to calendar_grid_apply_drop.
    const bool taken = !conflicts_cached(g, store, st.drag_day, st.drag_start, st.drag_end, st.drag_id).empty();
    landing_box(dl, ImVec2(x, y_of(st.drag_start)), ImVec2(x + W - 6, y_of(st.drag_end)),
                taken ? theme.danger : theme.accent, taken, st.drag_start, st.drag_end, true);
  }

  // Work dragged in from the tray is planned where it is dropped.
  if (ImGui::BeginDragDropTargetCustom(ImRect(gx, V, gr, B), ImGui::GetID("##drop"))) {
    // With AcceptBeforeDelivery the payload arrives while it still hovers, which lets the box be
    // drawn ahead of the drop. IsDelivery below holds back the planning until the button is
    // released.
    if (const ImGuiPayload* payload =
            ImGui::AcceptDragDropPayload("VD_TASK", ImGuiDragDropFlags_AcceptBeforeDelivery)) {
      const std::string task_id = calendar_task_from_payload(*payload);
      const int column = column_at(mouse.x, gx);
      const int day = first_day + column;
      // Tray work has no grab offset: its start is the snapped minute right under the pointer.
      const int start = pointer_minute;
      const int minutes = task_minutes_cached(g, store, task_id, prefs);
      const bool taken = !conflicts_cached(g, store, day, start, start + minutes, {}).empty();
      const float x = gx + static_cast<float>(column) * W + 2;
      landing_box(dl, ImVec2(x, y_of(start)), ImVec2(x + W - 6, y_of(start + minutes)),
                  taken ? theme.danger : theme.success, taken, start, start + minutes, false);
      if (payload->IsDelivery()) calendar_place_task(app, task_id, day, start, minutes);
    }
    ImGui::EndDragDropTarget();
  }

  // The chips left the cursor wherever the last one was drawn, so it is set to the end of the 24
  // hours. The item placed there gives the child its full scroll height.
  ImGui::SetCursorScreenPos(ImVec2(c0.x, B));
  ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 4));
  ImGui::EndChild();
}
