#include "ui/charts.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/timeid.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"

#include "support/ui_fixture.h"

namespace {

int D(int y, int m, int d) { return day_from_civil(y, m, d); }

TEST(DateTexts, MonthArithmetic) {
  EXPECT_EQ(ui_add_months(D(2026, 1, 31), 1), D(2026, 2, 1));
  EXPECT_EQ(ui_add_months(D(2026, 1, 31), -1), D(2025, 12, 1));
  EXPECT_EQ(ui_add_months(D(2026, 3, 15), -14), D(2025, 1, 1));
  EXPECT_EQ(ui_add_months(D(2026, 11, 2), 2), D(2027, 1, 1));
  EXPECT_EQ(ui_add_months(D(0, 1, 10), -1), D(-1, 12, 1));  // years before 1 too
  EXPECT_EQ(ui_month_start(D(2024, 2, 29)), D(2024, 2, 1));
  EXPECT_EQ(ui_month_start(D(1969, 12, 31)), D(1969, 12, 1));
  // 2026-01-05 is a Monday.
  EXPECT_EQ(ui_week_start(D(2026, 1, 11)), D(2026, 1, 5));  // Sunday
  EXPECT_EQ(ui_week_start(D(2026, 1, 5)), D(2026, 1, 5));
  EXPECT_EQ(ui_week_start(D(1969, 12, 31)), D(1969, 12, 29));
  // Weeks from another first weekday (Monday = 0): the day on or before.
  struct Case {
    int day, first_weekday, start;
  } cases[] = {
      {D(2026, 1, 11), 6, D(2026, 1, 11)},  // Sunday, weeks from Sunday: itself
      {D(2026, 1, 10), 6, D(2026, 1, 4)},   // Saturday: the Sunday before
      {D(2026, 1, 9), 5, D(2026, 1, 3)},    // Friday, weeks from Saturday
      {D(2026, 1, 5), 0, D(2026, 1, 5)},
      {D(2026, 1, 5), 9, D(2026, 1, 4)},    // above 6: Sunday
  };
  for (const Case& c : cases)
    EXPECT_EQ(ui_week_start(c.day, c.first_weekday), c.start) << day_to_text(c.day) << " " << c.first_weekday;
}

TEST(DateTexts, EnglishForms) {
  EXPECT_EQ(ui_day_short_text(D(2026, 1, 5)), "Mon 5 Jan");
  EXPECT_EQ(ui_day_short_text(D(2025, 9, 28)), "Sun 28 Sep");
  EXPECT_EQ(ui_day_long_text(D(2026, 1, 5)), "Monday 5 January 2026");
  EXPECT_EQ(ui_month_year_text(D(2026, 1, 20)), "January 2026");
}

TEST(DateTexts, NamesAreTranslatedExceptMonthYear) {
  tr_set_language("ar");
  EXPECT_EQ(ui_day_short_text(D(2026, 1, 5)), tr_string("Mon") + " 5 " + tr_string("Jan"));
  EXPECT_EQ(ui_day_long_text(D(2026, 1, 5)),
            tr_string("Monday") + " 5 " + tr_string("January") + " 2026");
  EXPECT_EQ(ui_month_year_text(D(2026, 1, 20)), "January 2026");  // translated when drawn
  tr_set_language("en");
}

// Heat map with 10 px cells (pitch 12): 4 weeks ending Wednesday 2026-01-07.
class Heatmap : public Gui {
 protected:
  const int last = D(2026, 1, 7);
  const ImVec4 red = ImVec4(1, 0, 0, 1);
  std::map<int, int> counts;
  ImVec2 origin;
  int clicked = -1;

  void draw() {
    origin = ImGui::GetCursorScreenPos();
    int r = ui_heatmap("hm", counts, last, 4, red, "reviews", 10);
    if (r >= 0) clicked = r;
  }
  ImVec2 cell_centre(int column, int row) {
    float label = ImGui::CalcTextSize("Wed").x + 6;
    float lh = ImGui::GetTextLineHeight();
    return ImVec2(origin.x + label + column * 12 + 5, origin.y + lh + 2 + row * 12 + 5);
  }
};

TEST_F(Heatmap, EmptyCountsDrawFaintCells) {
  frame([&] { draw(); });
  for (const ImDrawVert& v : draw_list()->VtxBuffer)
    EXPECT_NE(v.col & 0x00FFFFFF, u32(red) & 0x00FFFFFF);
  // A shade of the text colour, not the frame colour (the same as a popup's
  // background in the dark theme, where the cells would not show).
  EXPECT_GT(extent_of(u32(ui_with_alpha(ui_theme().text, 0.08f))).count, 0);
}

TEST_F(Heatmap, ScaleIgnoresDaysBeforeTheShownWeeks) {
  counts = {{D(2025, 12, 1), 100}, {D(2025, 12, 15), 2}, {D(2025, 12, 16), 1}};
  frame([&] { draw(); });
  EXPECT_GT(extent_of(u32(ui_with_alpha(red, 1.0f))).count, 0);     // 2 of 2
  EXPECT_GT(extent_of(u32(ui_with_alpha(red, 0.625f))).count, 0);   // 1 of 2
}

TEST_F(Heatmap, ClickGivesTheDayUnderTheMouse) {
  frame([&] { draw(); });
  struct Case {
    int column, row, day;
  } cases[] = {
      {0, 0, D(2025, 12, 15)},  // first column is three weeks before the last one
      {3, 0, D(2026, 1, 5)},
      {3, 2, D(2026, 1, 7)},    // the last day
      {3, 3, -1},               // after the last day: no cell
      {1, 6, D(2025, 12, 28)},
  };
  for (const Case& c : cases) {
    clicked = -1;
    click(cell_centre(c.column, c.row), [&] { draw(); });
    EXPECT_EQ(clicked, c.day) << c.column << "," << c.row;
  }
}

TEST_F(Heatmap, ReservesTheGridSize) {
  frame([&] {
    draw();
    ImVec2 size = ImGui::GetItemRectSize();
    EXPECT_FLOAT_EQ(size.x, ImGui::CalcTextSize("Wed").x + 6 + 4 * 12);
    EXPECT_FLOAT_EQ(size.y, ImGui::GetTextLineHeight() + 2 + 7 * 12);
  });
}

TEST_F(Gui, BarChartScalesBarsToTheLargestValue) {
  const ImVec4 red(1, 0, 0, 1);
  const ImVec4 blue(0, 0, 1, 1);
  std::vector<ChartBar> bars(2);
  bars[0].label = "A";
  bars[0].value = 10;
  bars[0].value2 = 5;
  bars[0].color = red;
  bars[1].label = "B";
  bars[1].value = 0;  // still a 2 px bar
  bars[1].color = blue;
  float area = 0;
  frame([&] {
    area = ImGui::GetContentRegionAvail().x - 50 - 16;
    ui_bar_chart("bars", bars, 50);
  });
  Extent main = extent_of(u32(red));
  Extent track = extent_of(u32(ui_with_alpha(ui_theme().text, 0.08f)));
  Extent mark = extent_of(u32(ui_theme().text_muted));
  Extent zero = extent_of(u32(blue));
  EXPECT_NEAR(main.width(), area, 0.01);
  // The second value: a neutral track up to it (not tinted in the bar's
  // colour) and a mark at its end; only the first bar has one.
  EXPECT_NEAR(track.width(), area / 2, 0.01);
  EXPECT_NEAR(track.y1 - track.y0, ImGui::GetTextLineHeight(), 0.01);
  EXPECT_EQ(extent_of(u32(ui_with_alpha(red, 0.25f))).count, 0);
  EXPECT_NEAR(mark.x1, main.x0 + area / 2, 0.01);
  EXPECT_NEAR(zero.width(), 2, 0.01);
  EXPECT_FLOAT_EQ(main.x0, zero.x0);
}

TEST_F(Gui, BarChartDefaultColourIsAccentAndScaleIsAtLeastOne) {
  std::vector<ChartBar> bars(1);
  bars[0].value = 0.5f;
  float area = 0;
  frame([&] {
    area = ImGui::GetContentRegionAvail().x - 10 - 16;  // no labels: 10 px column
    ui_bar_chart("bars", bars);
  });
  Extent e = extent_of(u32(ui_theme().accent));
  EXPECT_NEAR(e.width(), area / 2, 0.01);
}

TEST_F(Gui, MinutesChartLabelsEveryThirdColumnFromThirteen) {
  const ImVec4 red(1, 0, 0, 1);
  const ImU32 muted = u32(ui_theme().text_muted);
  auto labelled = [&](int n, int highlight) {
    std::vector<float> values(n, 10.0f);
    std::vector<std::string> labels(n, "x");
    frame([&] { ui_minutes_chart("m", values, labels, 80, red, highlight); });
    return extent_of(muted).count / 4;  // one quad per "x"
  };
  EXPECT_EQ(labelled(12, -1), 12);
  EXPECT_EQ(labelled(13, -1), 5);  // 0, 3, 6, 9, 12
  EXPECT_EQ(labelled(24, -1), 8);
  // The highlighted column is always labelled, and a neighbour at a multiple
  // of three gives way: 0, 3, ..., 27 and 29; 0, 3, ..., 24 and 28; on a
  // multiple of three, as before.
  EXPECT_EQ(labelled(30, 29), 11);
  EXPECT_EQ(labelled(30, 28), 10);
  EXPECT_EQ(labelled(30, 27), 10);
}

TEST_F(Gui, MinutesChartColumnHeightsAndHighlight) {
  const ImVec4 red(1, 0, 0, 1);
  std::vector<float> values = {30, 60, 15};
  float width = 0;
  ImVec2 origin;
  frame([&] {
    width = ImGui::GetContentRegionAvail().x;
    origin = ImGui::GetCursorScreenPos();
    ui_minutes_chart("m", values, {}, 100, red, 1);
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 100 + ImGui::GetTextLineHeight() + 4);
  });
  Extent warn = extent_of(u32(ui_theme().warning));
  EXPECT_NEAR(warn.height(), 100, 0.01);  // the largest value fills the height
  float slot = width / 3;
  EXPECT_NEAR(warn.x0, origin.x + slot + 0.18f * slot, 0.01);
  EXPECT_NEAR(warn.width(), slot * (1 - 0.36f), 0.01);
  Extent rest = extent_of(u32(red));
  EXPECT_NEAR(rest.y0, origin.y + 100 - 50, 0.01);  // 30 of 60
  EXPECT_NEAR(rest.y1, origin.y + 100, 0.01);
}

// Month grid: the cells start below the header row and the initials.
class MonthGrid : public Gui {
 protected:
  int shown = D(2026, 2, 14);
  int selected = -1;
  int today = D(2026, 2, 10);
  ImVec2 origin;
  bool clicked = false;
  float after_y = 0;

  void draw() {
    origin = ImGui::GetCursorScreenPos();
    if (ui_month_grid("g", &shown, &selected, today)) clicked = true;
    after_y = ImGui::GetCursorScreenPos().y;
  }
  float pitch() { return ui_em(1.9f); }
  float grid_top() {
    return origin.y + ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y +
           ImGui::GetTextLineHeight() + 4;
  }
  ImVec2 cell(int row, int column) {
    return ImVec2(origin.x + column * pitch() + pitch() / 2 - 1, grid_top() + row * pitch() + pitch() / 2 - 1);
  }
  int rows() {
    return static_cast<int>(std::lround((after_y - ImGui::GetStyle().ItemSpacing.y - 2 - grid_top()) / pitch()));
  }
};

TEST_F(MonthGrid, WeeksStartOnMondayAndCoverTheMonth) {
  struct Case {
    int month_day;
    int rows;
  } cases[] = {
      {D(2026, 2, 14), 5},  // starts on a Sunday: Monday 26 Jan .. Sunday 1 Mar
      {D(2021, 2, 3), 4},   // 28 days starting on a Monday
      {D(2026, 3, 31), 6},  // starts on a Sunday, 31 days
      {D(2026, 6, 1), 5},
  };
  for (const Case& c : cases) {
    shown = c.month_day;
    frame([&] { draw(); });
    EXPECT_EQ(rows(), c.rows) << day_to_text(c.month_day);
  }
}

TEST_F(MonthGrid, WeeksStartOnTheFirstWeekday) {
  // February 2026 from Sunday: its first row starts on Sunday 1 February,
  // under the Sunday initial.
  ui_set_first_weekday(6);
  frame([&] { draw(); });
  click(cell(0, 0), [&] { draw(); });
  EXPECT_EQ(selected, D(2026, 2, 1));
  EXPECT_EQ(rows(), 4);
  ui_set_first_weekday(5);  // Saturday: Saturday 31 January first
  click(cell(0, 0), [&] { draw(); });
  EXPECT_EQ(selected, D(2026, 1, 31));
  EXPECT_EQ(rows(), 5);
  ui_set_first_weekday(0);
}

TEST_F(MonthGrid, ClicksSelectDaysAndFollowOtherMonths) {
  frame([&] { draw(); });
  struct Case {
    int row, column, day, shown_month;
  } cases[] = {
      {0, 6, D(2026, 2, 1), D(2026, 2, 1)},
      {2, 2, D(2026, 2, 11), D(2026, 2, 1)},
      {4, 6, D(2026, 3, 1), D(2026, 3, 1)},    // trailing day: the grid moves on
      {0, 0, D(2026, 1, 26), D(2026, 1, 1)},   // leading day
  };
  for (const Case& c : cases) {
    shown = D(2026, 2, 14);
    clicked = false;
    click(cell(c.row, c.column), [&] { draw(); });
    EXPECT_TRUE(clicked);
    EXPECT_EQ(selected, c.day) << day_to_text(c.day);
    EXPECT_EQ(ui_month_start(shown), c.shown_month) << day_to_text(c.day);
  }
}

TEST_F(MonthGrid, ArrowsMoveByOneMonth) {
  frame([&] { draw(); });
  float fh = ImGui::GetFrameHeight();
  click(ImVec2(origin.x + fh / 2, origin.y + fh / 2), [&] { draw(); });
  EXPECT_EQ(shown, D(2026, 1, 1));
  EXPECT_FALSE(clicked);
  click(ImVec2(origin.x + 7 * pitch() - fh / 2, origin.y + fh / 2), [&] { draw(); });
  EXPECT_EQ(shown, D(2026, 2, 1));
  click(ImVec2(origin.x + 7 * pitch() - fh / 2, origin.y + fh / 2), [&] { draw(); });
  EXPECT_EQ(shown, D(2026, 3, 1));
}

TEST_F(MonthGrid, MarksFillTheirDays) {
  const ImU32 mark = IM_COL32(255, 0, 0, 255);
  frame([&] {
    origin = ImGui::GetCursorScreenPos();
    ui_month_grid("g", &shown, &selected, today, [&](int day) { return day == D(2026, 2, 11) ? mark : 0u; });
  });
  Extent e = extent_of(mark);
  ImVec2 c = cell(2, 2);
  EXPECT_GT(e.count, 0);
  EXPECT_LT(e.x0, c.x);
  EXPECT_GT(e.x1, c.x);
  EXPECT_NEAR(e.width(), pitch() - 2, 0.01);
}

}  // namespace
