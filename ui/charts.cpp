/*
 * Draws calendar and bar graphics with Dear ImGui and supplies the date helpers they share, with
 * integer day numbers as the common currency for counts, selections and labels. Each widget
 * measures first, paints most of its shapes straight into the window's draw list, then submits a
 * Dummy so that the layout learns how much room was used. Nothing about a widget is remembered
 * between frames: the month grid writes its results through the caller's pointers and the heatmap
 * returns the clicked day. The one piece of shared state is the first weekday, which steers the
 * month grid while heatmap columns stay Monday-based.
 */
#include "ui/charts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <imgui_internal.h>

#include "core/timeid.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// The English names also serve as translation keys, and their first three letters as the short
// form, so changing a spelling changes which translation is looked up.
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char* const kWeekdayNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                      "Friday", "Saturday", "Sunday"};

// C++ division truncates toward zero, so the quotient is lowered by one when there is a remainder
// and the signs differ: -1 / 12 gives 0 in C++ but -1 here. ui_add_months needs this for month
// counts below zero.
int floor_div(int a, int b) {
  int q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

ImU32 style_color(ImGuiCol idx, float alpha_factor = 1.0f) {
  return ui_color_u32(ImGui::GetStyle().Colors[idx], alpha_factor);
}

}  // namespace

// The abbreviated month is translated under its own three-letter English key, separately from the
// full name used by ui_day_long_text.
std::string ui_day_short_text(int day) {
  int y = 0, m = 1, d = 1;
  day_to_civil(day, y, m, d);
  std::string out = tr_string(day_weekday_name(day));
  out += ' ';
  out += std::to_string(d);
  out += ' ';
  out += tr_string(std::string(kMonthNames[m - 1], 3));
  return out;
}

std::string ui_day_long_text(int day) {
  int y = 0, m = 1, d = 1;
  day_to_civil(day, y, m, d);
  std::string out = tr_string(kWeekdayNames[day_weekday(day)]);
  out += ' ';
  out += std::to_string(d);
  out += ' ';
  out += tr_string(kMonthNames[m - 1]);
  out += ' ';
  out += std::to_string(y);
  return out;
}

// Stays in English, unlike the two day texts above. ui_heatmap cuts its column labels from the
// first three bytes of this result, which a translated multi-byte name would break.
std::string ui_month_year_text(int day) {
  int y = 0, m = 1, d = 1;
  day_to_civil(day, y, m, d);
  return std::string(kMonthNames[m - 1]) + " " + std::to_string(y);
}

int ui_month_start(int day) {
  int y = 0, m = 1, d = 1;
  day_to_civil(day, y, m, d);
  return day_from_civil(y, m, 1);
}

// Counts months on one continuous scale so that year ends need no special case, and returns the
// first day of the target month whatever day came in. December 2024 plus 1 gives k = 2024 * 12 +
// 11 + 1 = 24300, hence year 2025 and month 24300 - 24300 + 1 = 1.
int ui_add_months(int day, int n) {
  int y = 0, m = 1, d = 1;
  day_to_civil(day, y, m, d);
  int k = y * 12 + m - 1 + n;
  int year = floor_div(k, 12);
  return day_from_civil(year, k - year * 12 + 1, 1);
}

int ui_week_start(int day) { return day - day_weekday(day); }

// The + 7 keeps the left side of % from going negative. For a Wednesday (2) in weeks starting on
// Sunday (6), (2 - 6 + 7) % 7 = 3, so the week began three days earlier.
int ui_week_start(int day, int first_weekday) {
  return day - (day_weekday(day) - std::clamp(first_weekday, 0, 6) + 7) % 7;
}

namespace {
// Weekday index with 0 for Monday; the setter clamps it to 0..6.
int g_first_weekday = 0;
}  // namespace

void ui_set_first_weekday(int weekday) { g_first_weekday = std::clamp(weekday, 0, 6); }
int ui_first_weekday() { return g_first_weekday; }

// Returns pointers to static strings, so the caller frees nothing; an index outside 0..6 gives an
// empty string.
const char* ui_weekday_initial(int weekday) {
  // One letter cannot key a translation ("T" is two days), so Arabic has its
  // own row: the usual first letters that tell the days apart.
  static const char* const kEnglish[7] = {"M", "T", "W", "T", "F", "S", "S"};
  static const char* const kArabic[7] = {"ن", "ث", "ر", "خ", "ج", "س", "ح"};
  if (weekday < 0 || weekday > 6) return "";
  return tr_language() == "ar" ? kArabic[weekday] : kEnglish[weekday];
}

// Repeats the cell, gap and label-column sizes of ui_heatmap, so both must change together or the
// grid will no longer match the width it was fitted to. With a cell of 10 the gap is 2 and a week
// takes 12 pixels; 120 pixels beside the labels hold 10 weeks.
int ui_heatmap_weeks_that_fit(float width, float cell) {
  const float d = cell > 0 ? cell : ui_em(0.85f);
  const float h = d + std::max(0.18f * d, 2.0f);
  const float label_col = ImGui::CalcTextSize("Wed").x + 6;
  return std::max(0, static_cast<int>((width - label_col) / h));
}

// One column per week, ending with the week that contains `last`. Returns the day clicked in this
// frame, or -1 when there was no click on a cell.
int ui_heatmap(const char* id, const std::map<int, int>& counts, int last, int weeks,
               const ImVec4& color, const char* unit, float cell) {
  ImGui::PushID(id);
  const ThemeColors& theme = ui_theme();
  const float d = cell > 0 ? cell : ui_em(0.85f);
  const float h = d + std::max(0.18f * d, 2.0f);
  const float lh = ImGui::GetTextLineHeight();
  weeks = std::max(weeks, 0);

  // Starting at 1 keeps the later division defined when there are no counts. The scan starts no
  // later than the first Monday drawn, so every visible count is covered.
  int most = 1;
  for (auto it = counts.upper_bound(last - 7 * weeks); it != counts.end(); ++it)
    most = std::max(most, it->second);

  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float label_col = ImGui::CalcTextSize("Wed").x + 6;
  const ImU32 muted = ui_color_u32(theme.text_muted);
  // Days without a count: a faint shade of the text colour, seen on every
  // background (the frame colour is the popup's own in the dark theme).
  const ImU32 empty = ui_color_u32(ui_with_alpha(theme.text, 0.08f));

  const char* const kRowLabels[7] = {"Mon", nullptr, "Wed", nullptr, "Fri", nullptr, nullptr};
  for (int r = 0; r < 7; ++r) {
    if (!kRowLabels[r]) continue;
    dl->AddText(ImVec2(origin.x, origin.y + lh + r * h + (d - lh) / 2), muted, kRowLabels[r]);
  }

  // The cells are plain shapes, not ImGui items, so this check stops them from reacting when
  // another window or popup lies over the chart.
  const bool window_hovered = ImGui::IsWindowHovered();
  // The one-argument overload starts weeks on Monday whatever ui_set_first_weekday was given, in
  // line with the fixed Mon, Wed and Fri row labels.
  const int last_monday = ui_week_start(last);
  int labelled_month = -1;
  int result = -1;
  for (int u = 0; u < weeks; ++u) {
    // The last column (u = weeks - 1) lands on last_monday itself; with 10 weeks, the first lies
    // 63 days before it.
    const int monday = last_monday + 7 - 7 * (weeks - u);
    const float x = origin.x + label_col + u * h;

    int year = 0, month = 0, dom = 0;
    day_to_civil(monday, year, month, dom);
    const int month_key = year * 12 + month;
    // Only the first Monday of a month has a day of 1 to 7, so a leftmost column that starts
    // mid-month gets no name.
    if (month_key != labelled_month && dom <= 7) {
      labelled_month = month_key;
      std::string name = ui_month_year_text(monday).substr(0, 3);
      // A month starting in the last columns has no room for its name.
      if (x + ImGui::CalcTextSize(name.c_str()).x <= origin.x + label_col + weeks * h)
        dl->AddText(ImVec2(x, origin.y), muted, name.c_str());
    }

    for (int r = 0; r < 7; ++r) {
      const int day = monday + r;
      // The final week stops at `last`; later days get no cell, tooltip or click.
      if (day > last) break;
      const ImVec2 a(x, origin.y + lh + 2 + r * h);
      const ImVec2 b(a.x + d, a.y + d);
      auto found = counts.find(day);
      const int count = found != counts.end() ? found->second : 0;
      // Opacity runs from just above 0.25 up to 1, so even the smallest count stands apart from an
      // empty day. With most = 8, a count of 2 gives 0.25 * 0.75 + 0.25 = 0.4375.
      ImU32 fill = count > 0
          ? ui_color_u32(ui_with_alpha(color, std::min(float(count) / most, 1.0f) * 0.75f + 0.25f))
          : empty;
      dl->AddRectFilled(a, b, fill, 2);
      if (day == last) dl->AddRect(a, b, style_color(ImGuiCol_Text, 0.6f), 2, 0, 1);

      if (window_hovered && ImGui::IsMouseHoveringRect(a, b, true)) {
        ImGui::SetTooltip("%s: %d %s", ui_day_short_text(day).c_str(), count, unit ? unit : "");
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) result = day;
      }
    }
  }

  // Draw-list shapes do not move the cursor; without this item whatever follows would be drawn
  // over the chart.
  ImGui::Dummy(ImVec2(label_col + weeks * h, lh + 2 + 7 * h));
  ImGui::PopID();
  return result;
}

// Goes over the bars twice: first to find the common scale and column widths, then to draw one row
// per bar.
void ui_bar_chart(const char* id, const std::vector<ChartBar>& bars, float label_width) {
  ImGui::PushID(id);
  const ThemeColors& theme = ui_theme();
  const float lh = ImGui::GetTextLineHeight();

  // One scale for both values keeps them comparable within and across rows; its floor of 1 avoids
  // dividing by zero when all values are 0.
  float scale = 1;
  float widest_label = 0;
  float text_col = 0;
  for (const ChartBar& bar : bars) {
    scale = std::max({scale, bar.value, bar.value2});
    widest_label = std::max(widest_label, ImGui::CalcTextSize(bar.label.c_str()).x);
    if (!bar.text.empty()) text_col = std::max(text_col, ImGui::CalcTextSize(bar.text.c_str()).x);
  }
  float label_col = label_width;
  if (label_col <= 0) label_col = bars.empty() ? 10.0f : std::min(widest_label + 10, ui_em(12));
  // The texts right of the bars take their width first; in a narrow region
  // the labels give way (and end with "…"), then the bars.
  const float avail = ImGui::GetContentRegionAvail().x;
  // Holds back a minimum bar width before the labels are sized. With 400 available, ui_em(4) at
  // 64, texts of 60 and labels wanting 200, the labels are cut to 0.4 * 400 = 160 and the bars get
  // 400 - 160 - 60 - 16 = 164.
  const float least_area = std::min(ui_em(4), std::max(0.25f * avail, 4.0f));
  label_col = std::min(label_col, std::max(0.4f * avail, 10.0f));
  label_col = std::max(std::min(label_col, avail - text_col - 16 - least_area), 10.0f);
  const float area = std::max(avail - label_col - text_col - 16, 4.0f);
  const bool window_hovered = ImGui::IsWindowHovered();

  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 text_color = style_color(ImGuiCol_Text);
  const ImU32 muted = ui_color_u32(theme.text_muted);
  const ImU32 track = ui_color_u32(ui_with_alpha(theme.text, 0.08f));
  for (const ChartBar& bar : bars) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ui_text_ellipsis(dl, ImGui::GetFont(), ImGui::GetFontSize(), p, p.x + label_col - 6, text_color, bar.label.c_str());
    // A cut label shows whole as a tooltip.
    if (window_hovered && ImGui::IsMouseHoveringRect(p, ImVec2(p.x + label_col - 6, p.y + lh), true) &&
        ImGui::CalcTextSize(bar.label.c_str()).x > label_col - 6)
      ImGui::SetTooltip("%s", bar.label.c_str());

    const float x0 = p.x + label_col;
    // A colour with zero alpha means "use the accent".
    const ImVec4 c = bar.color.w > 0 ? bar.color : theme.accent;
    // A negative value2 means there is no second value, while 0 still draws its marker. Track and
    // marker are painted first and are taller than the main bar, so they stay visible above and
    // below it.
    if (bar.value2 >= 0) {
      const float x2 = x0 + bar.value2 * area / scale;
      dl->AddRectFilled(ImVec2(x0, p.y + 1), ImVec2(x2, p.y + lh + 1), track, 3);
      dl->AddRectFilled(ImVec2(x2 - 2, p.y), ImVec2(x2, p.y + lh + 2), muted);
    }
    // At least 2 pixels wide, so a value of 0 still leaves a visible sliver.
    dl->AddRectFilled(ImVec2(x0, p.y + 3),
                      ImVec2(x0 + std::max(bar.value * area / scale, 2.0f), p.y + lh - 1),
                      ui_color_u32(c), 3);
    if (!bar.text.empty()) dl->AddText(ImVec2(x0 + area + 8, p.y), muted, bar.text.c_str());
    if (!bar.tooltip.empty() && window_hovered &&
        ImGui::IsMouseHoveringRect(ImVec2(x0, p.y), ImVec2(x0 + area, p.y + lh + 4), true))
      ImGui::SetTooltip("%s", bar.tooltip.c_str());
    ImGui::Dummy(ImVec2(label_col + area + text_col + 10, lh + 4));
  }
  ImGui::PopID();
}

// One column per value, scaled to the largest; `labels` may be shorter than `values`, and columns
// beyond its end get neither label nor tooltip. A `highlight` outside the index range marks no
// column.
void ui_minutes_chart(const char* id, const std::vector<float>& values,
                      const std::vector<std::string>& labels, float height, const ImVec4& color,
                      int highlight, const char* unit) {
  ImGui::PushID(id);
  const ThemeColors& theme = ui_theme();
  const float lh = ImGui::GetTextLineHeight();
  const float width = ImGui::GetContentRegionAvail().x;
  const int n = static_cast<int>(values.size());
  const float slot = width / std::max(n, 1);
  float scale = 1;
  for (float v : values) scale = std::max(scale, v);

  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImU32 fill = ui_color_u32(color);
  const ImU32 highlight_fill = ui_color_u32(theme.warning);
  const ImU32 muted = ui_color_u32(theme.text_muted);
  const bool window_hovered = ImGui::IsWindowHovered();
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  for (int j = 0; j < n; ++j) {
    // Trims 18% of the slot on each side: a slot of 50 gives a bar 32 wide, from 9 to 41.
    const float x0 = origin.x + j * slot + 0.18f * slot;
    const float x1 = origin.x + (j + 1) * slot - 0.18f * slot;
    const float bottom = origin.y + height;
    dl->AddRectFilled(ImVec2(x0, bottom - values[j] * height / scale), ImVec2(x1, bottom),
                      j == highlight ? highlight_fill : fill, 3);
    const bool has_label = j < static_cast<int>(labels.size());
    // Hovering is tested over the full chart height rather than the bar, so short or empty columns
    // can still be read.
    if (has_label && window_hovered && mouse.x >= x0 && mouse.x <= x1 && mouse.y >= origin.y &&
        mouse.y <= bottom) {
      if (labels[j].empty()) ImGui::SetTooltip("%.0f %s", values[j], unit);
      else ImGui::SetTooltip("%s: %.0f %s", labels[j].c_str(), values[j], unit);
    }
    // Many columns: every third is labelled, and the highlighted one always
    // (its neighbours then give way).
    const bool odd_highlight = highlight >= 0 && highlight % 3 != 0;
    // With 24 columns and highlight 7, label 6 is dropped and the row reads 0, 3, 7, 9 and so on.
    // A highlight that is a multiple of 3 has no labelled neighbours to drop.
    const bool labelled = n < 13 || j == highlight || (j % 3 == 0 && !(odd_highlight && std::abs(j - highlight) == 1));
    if (has_label && labelled) {
      const float w = ImGui::CalcTextSize(labels[j].c_str()).x;
      dl->AddText(ImVec2((x0 + x1) / 2 - w / 2, bottom + 2), muted, labels[j].c_str());
    }
  }
  ImGui::Dummy(ImVec2(width, height + lh + 4));
  ImGui::PopID();
}

// `*shown` may be any day of the month to display, as it is reduced to the first on entry. Returns
// true whenever a day is clicked, even the one already selected.
bool ui_month_grid(const char* id, int* shown, int* selected, int today, const MonthGridMarks& marks) {
  ImGui::PushID(id);
  const ThemeColors& theme = ui_theme();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float h = ui_em(1.9f);
  const float fh = ImGui::GetFrameHeight();
  const int first = ui_month_start(*shown);
  const int next = ui_add_months(first, 1);
  bool clicked = false;

  // Header: previous arrow, centred title, next arrow.
  const float row_x = ImGui::GetCursorScreenPos().x;
  char arrow[16];
  std::snprintf(arrow, sizeof arrow, "%s##prev", icon(Icon::back));
  // The grid below still uses `first`, so the new month appears at the next call.
  if (ui_tool_button(arrow)) *shown = ui_add_months(first, -1);
  ImGui::SameLine();
  const std::string title = ui_month_year_text(first);
  const float title_w = ImGui::CalcTextSize(title.c_str()).x;
  // Centres the title over the seven columns, less the space already taken by the back arrow; a
  // title too wide for that simply follows the arrow.
  const float shift = std::max(0.0f, (7 * h - title_w) / 2 - fh - style.ItemSpacing.x);
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x + shift, ImGui::GetCursorScreenPos().y));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(title.c_str());
  ImGui::SameLine();
  ImGui::SetCursorScreenPos(ImVec2(row_x + 7 * h - fh, ImGui::GetCursorScreenPos().y));
  std::snprintf(arrow, sizeof arrow, "%s##next", icon(Icon::forward));
  if (ui_tool_button(arrow)) *shown = next;

  // Weekday initials.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float lh = ImGui::GetTextLineHeight();
  const ImVec2 initials = ImGui::GetCursorScreenPos();
  const ImU32 muted = ui_color_u32(theme.text_muted);
  const int first_weekday = ui_first_weekday();
  for (int c = 0; c < 7; ++c) {
    const char* initial = ui_weekday_initial((first_weekday + c) % 7);
    const float w = ImGui::CalcTextSize(initial).x;
    dl->AddText(ImVec2(initials.x + c * h + (h - w) / 2, initials.y), muted, initial);
  }

  // Day cells.
  const int begin = ui_week_start(first, first_weekday);
  // Rounds up to whole weeks, so the grid's height varies by month. With Monday first, a 31-day
  // month starting on a Saturday spans 5 + 31 = 36 days, and (36 + 6) / 7 = 6 rows.
  const int rows = (next - begin + 6) / 7;
  const float top = initials.y + lh + 4;
  const float side = h - 2;
  const ImU32 text_color = style_color(ImGuiCol_Text);
  const ImU32 outside_color = ui_color_u32(ui_with_alpha(theme.text_muted, theme.text_muted.w * 0.6f));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 7; ++c) {
      const int day = begin + 7 * r + c;
      const ImVec2 a(initials.x + c * h, top + r * h);
      const ImVec2 b(a.x + side, a.y + side);
      ImGui::SetCursorScreenPos(a);
      // All buttons share the label "d", so the day number is what gives each its own ImGui id.
      ImGui::PushID(day);
      const bool pressed = ImGui::InvisibleButton("d", ImVec2(side, side));
      const bool hovered = ImGui::IsItemHovered();
      ImGui::PopID();

      // Paint order matters from here: the mark lies lowest, then selection or hover, the outline
      // for today, and the number on top. A mark of 0 means none.
      if (marks) {
        ImU32 mark = marks(day);
        if (mark != 0) dl->AddRectFilled(a, b, mark, 4);
      }
      const bool is_selected = day == *selected;
      if (is_selected)
        dl->AddRectFilled(a, b, ui_color_u32(ui_with_alpha(theme.accent, 0.85f)), 4);
      else if (hovered)
        dl->AddRectFilled(a, b, ui_color_u32(ui_with_alpha(theme.accent, 0.25f)), 4);
      if (day == today) dl->AddRect(a, b, ui_color_u32(theme.accent), 4, 0, 1.5f);

      char number[16];
      int y = 0, m = 0, dom = 0;
      day_to_civil(day, y, m, dom);
      std::snprintf(number, sizeof number, "%d", dom);
      const ImVec2 size = ImGui::CalcTextSize(number);
      const bool inside = day >= first && day < next;
      ImU32 col = is_selected ? IM_COL32_WHITE : inside ? text_color : outside_color;
      dl->AddText(ImVec2(a.x + (side - size.x) / 2, a.y + (side - size.y) / 2), col, number);

      if (pressed) {
        *selected = day;
        clicked = true;
        // Clicking a leading or trailing day of a neighbouring month also turns the grid to that
        // month.
        if (!inside) *shown = day;
      }
    }
  }

  // The last day button left the cursor inside the grid; this moves it below the final row, and
  // the empty item makes the window count the grid's full width.
  ImGui::SetCursorScreenPos(ImVec2(initials.x, top + rows * h + 2));
  ImGui::Dummy(ImVec2(7 * h, 0));
  ImGui::PopID();
  return clicked;
}
