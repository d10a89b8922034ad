// The Planner's Week tab: its plain rules (the week shown, the hours of the
// grid, the now line, the items' short labels), apart from the drawing in
// planner_week.cpp. Pure functions; any thread.
#pragma once

#include <string_view>
#include <vector>

#include "plan/agenda.h"

// The first day of the week holding `today` when weeks start on
// `week_start` (0 Monday .. 6 Sunday, clamped).
int planner_week_first_day(int today, int week_start);

// The hours the grid shows: 8 to 18, widened to every timed item's start
// and end (at least 30 minutes long), within 0..24.
struct PlannerWeekHours {
  int first = 8;
  int last = 18;
};
PlannerWeekHours planner_week_hours(const std::vector<AgendaItem>& items);

// The column (0..6) the now line crosses: today's, while today lies in the
// week from `first_day` and the minute lies inside the hours; else -1.
int planner_week_now_column(int today, int first_day, int minute, PlannerWeekHours hours);

// The end a timed item is drawn to: at least 20 minutes after its start.
int planner_week_drawn_end(const AgendaItem& item);

// The label of an item without a course: the whole characters of the title
// that fit in its first two bytes, or its first character when that alone
// is longer; a character is never cut.
std::string_view planner_week_title_label(std::string_view title);
