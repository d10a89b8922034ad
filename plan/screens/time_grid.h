// The time grid of the Calendar's Day, three-day and Week views: its layout,
// kept per item list and range, and the plain steps of its drag and drop.
// Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/store.h"
#include "plan/agenda.h"
#include "plan/day_load.h"
#include "plan/prefs.h"

// One timed item of a column: its place in the item list and its lane among
// the items it overlaps.
struct CalendarGridChip {
  int32_t item = 0;
  int32_t end = 0;  // effective end: at least start + 15
  int32_t lane = 0;
  int32_t lanes = 1;
  bool draggable = false;
};

// What the grid works out once per item list, range and Store generation;
// the frames in between only draw it.
struct CalendarGridCache {
  int64_t generation = -1;
  int32_t first_day = 0;
  int32_t days = 0;
  const AgendaItem* items = nullptr;
  size_t count = 0;
  // Timed chips of column k: chips[column_begin[k] .. column_begin[k + 1]).
  std::vector<CalendarGridChip> chips;
  std::vector<int32_t> column_begin;
  // All-day items of each column, as places in the item list.
  std::vector<std::vector<int32_t>> all_day;
  size_t all_day_most = 0;  // the longest column
  int32_t earliest = 1440;  // the earliest start of a timed item
  std::vector<DayLoad> loads;

  // The range (first day * 10 + days) the scroll position was last set for.
  int64_t scroll_key = INT64_MIN;
  // The day of the chip being pressed or dragged (its id is `drag_id`).
  int32_t pressed_day = 0;

  // The last asked time conflicts, for the previews while dragging.
  int64_t conflicts_generation = -1;
  int32_t conflicts_day = 0, conflicts_start = 0, conflicts_end = 0;
  std::string conflicts_left_out;
  std::vector<std::string> conflicts;
  // The last dragged-in task's block length.
  int64_t task_generation = -1;
  std::string task_id;
  int32_t task_minutes = 60;

  // Where the last frame drew: the headers' top left corner and the hour
  // area's left edge and midnight line, in screen pixels.
  float origin_x = 0, origin_y = 0;
  float grid_left = 0, grid_top = 0, column_width = 0, hour_height = 0;
};

// The pointer's minute of the day, snapped to 15 minutes, 0..1440.
int calendar_grid_snap_minute(float y, float grid_top, float hour_height);
// The start of the event a double-click at that height adds: the snapped
// minute floored to 30, and no later than 23:30.
int calendar_grid_new_event_start(float y, float grid_top, float hour_height);

// Lanes of one column's timed items, given as (start, effective end) sorted
// by start and, for equal starts, longer first: for each item its lane and
// the number of lanes of its group of overlapping items.
struct CalendarGridLane {
  int32_t lane = 0;
  int32_t lanes = 1;
};
std::vector<CalendarGridLane> calendar_grid_lanes(const std::vector<std::pair<int32_t, int32_t>>& spans);

// Whether a timed item may be dragged: a block not done, or an event of the
// student's own calendar, a CalDAV calendar or a file (not a subscription).
bool calendar_grid_can_drag(Store& store, const AgendaItem& item);

// Applies a drop of the item at (day, start, end) (a resize keeps its day and
// start). Gives the toast to show; empty text when there is none.
struct CalendarGridDrop {
  std::string message;
  bool error = false;
};
CalendarGridDrop calendar_grid_apply_drop(Store& store, const AgendaItem& item, bool resize, int day, int start,
                                          int end);

// Length of the block a task dropped from the tray gets: its minutes left,
// at least 15 and otherwise at most `max_block`; 60 when the task is gone.
int calendar_grid_drop_minutes(Store& store, const std::string& task_id, const PlanPrefs& prefs);
