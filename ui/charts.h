// Data widgets: the activity heat map, bar and column charts, the date texts
// and month arithmetic of the calendar widgets, and the month calendar grid.
//
// Days are day numbers (days since 1970-01-01). The month grid's weeks start
// on the student's first weekday (ui_set_first_weekday); the heat map's rows
// run Monday to Sunday.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <imgui.h>

// One row of ui_bar_chart.
struct ChartBar {
  std::string label;                   // left of the bars
  float value = 0;                     // length of the main bar
  float value2 = -1;                   // a track up to it with a mark at its end; negative for none
  ImVec4 color = ImVec4(0, 0, 0, 0);   // alpha 0 or less: the accent colour
  std::string text;                    // right of the bar area; empty for none
  std::string tooltip;                 // shown while the bar area is hovered; empty for none
};

// Date texts. The short and long forms translate their names; the month-year
// text is English and is translated when drawn.
std::string ui_day_short_text(int day);  // "Mon 5 Jan"
std::string ui_day_long_text(int day);   // "Monday 5 January 2026"
std::string ui_month_year_text(int day); // "January 2026"

int ui_month_start(int day);        // first day of the day's month
int ui_add_months(int day, int n);  // first day of the month n months later
int ui_week_start(int day);         // the Monday of the day's week
// The day on or before `day` that falls on `first_weekday` (0 = Monday ..
// 6 = Sunday, clamped): the first day of its week when weeks start there.
int ui_week_start(int day, int first_weekday);
// The first weekday of the month grids (Settings' "week_start"); set by the
// shell every frame, Monday until then. Main thread.
void ui_set_first_weekday(int weekday);
int ui_first_weekday();
// The month grid's column head: "M" ... "S" (0 = Monday), Arabic letters in Arabic.
const char* ui_weekday_initial(int weekday);

// 7 weekday rows by `weeks` columns ending with the week of `last`. Gives the
// day clicked this frame, or -1. A cell size of 0 means 0.85 em.
int ui_heatmap(const char* id, const std::map<int, int>& counts, int last, int weeks,
               const ImVec4& color, const char* unit, float cell = 0);

// How many week columns of ui_heatmap fit in `width` (cell as there).
int ui_heatmap_weeks_that_fit(float width, float cell = 0);

// Horizontal bars; a label width of 0 fits the widest label, a label wider
// than its column ends with "…". A second value is drawn as a neutral track
// up to it, closed by a mark (a limit or a goal), not as a filled bar.
void ui_bar_chart(const char* id, const std::vector<ChartBar>& bars, float label_width = 0);

// Columns of minutes (or of the unit given, for the tooltip) sharing the
// available width; the highlighted column (or -1 for none) is drawn in the
// warning colour.
void ui_minutes_chart(const char* id, const std::vector<float>& values,
                      const std::vector<std::string>& labels, float height, const ImVec4& color,
                      int highlight = -1, const char* unit = "min");

// Day to packed colour of a mark; 0 for none.
using MonthGridMarks = std::function<ImU32(int day)>;

// A month of day cells with arrows to the previous and next month, its weeks
// starting on ui_first_weekday(). `shown` is
// any day of the month shown; a click sets `selected` (and moves to the month
// of a day outside the shown one) and gives true.
bool ui_month_grid(const char* id, int* shown, int* selected, int today,
                   const MonthGridMarks& marks = {});
