// Data widgets: the activity heat map, bar and column charts, the date texts
// and month arithmetic of the calendar widgets, and the month calendar grid.
//
// Days are day numbers (days since 1970-01-01); weeks start on Monday.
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
  float value2 = -1;                   // bar behind the main one; negative for none
  ImVec4 color = ImVec4(0, 0, 0, 0);   // alpha 0 or less: the accent colour
  std::string text;                    // right of the bar area; empty for none
};

// Date texts. The short and long forms translate their names; the month-year
// text is English and is translated when drawn.
std::string ui_day_short_text(int day);  // "Mon 5 Jan"
std::string ui_day_long_text(int day);   // "Monday 5 January 2026"
std::string ui_month_year_text(int day); // "January 2026"

int ui_month_start(int day);        // first day of the day's month
int ui_add_months(int day, int n);  // first day of the month n months later
int ui_week_start(int day);         // the Monday of the day's week
// The month grid's column head: "M" ... "S" (0 = Monday), Arabic letters in Arabic.
const char* ui_weekday_initial(int weekday);

// 7 weekday rows by `weeks` columns ending with the week of `last`. Gives the
// day clicked this frame, or -1. A cell size of 0 means 0.85 em.
int ui_heatmap(const char* id, const std::map<int, int>& counts, int last, int weeks,
               const ImVec4& color, const char* unit, float cell = 0);

// Horizontal bars; a label width of 0 fits the widest label.
void ui_bar_chart(const char* id, const std::vector<ChartBar>& bars, float label_width = 0);

// Columns of minutes (or of the unit given, for the tooltip) sharing the
// available width; the highlighted column (or -1 for none) is drawn in the
// warning colour.
void ui_minutes_chart(const char* id, const std::vector<float>& values,
                      const std::vector<std::string>& labels, float height, const ImVec4& color,
                      int highlight = -1, const char* unit = "min");

// Day to packed colour of a mark; 0 for none.
using MonthGridMarks = std::function<ImU32(int day)>;

// A month of day cells with arrows to the previous and next month. `shown` is
// any day of the month shown; a click sets `selected` (and moves to the month
// of a day outside the shown one) and gives true.
bool ui_month_grid(const char* id, int* shown, int* selected, int today,
                   const MonthGridMarks& marks = {});
