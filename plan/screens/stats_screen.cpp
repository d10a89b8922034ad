/*
 * Draws the statistics page as a header and four cards stacked from top to bottom. studystats_draw
 * brings the shared cache up to date first, then hands it to each card, which reads it without
 * changing it. The streak card also asks the store for today's minutes, and the subject card looks
 * up course names and colours there. The week card leaves its bars to week_chart, which takes
 * positions from the model and paints them straight into the window's draw list.
 */
#include "plan/screens/stats_screen.h"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "core/records.h"
#include "core/json_util.h"
#include "core/timeid.h"
#include "ui/cards.h"
#include "ui/charts.h"
#include "ui/icons.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

void card_title(const char* text) {
  ui_push_font(2, 1.18f);
  ImGui::TextUnformatted(text);
  ui_pop_font();
}

// For secondary text that may run over several lines, so a long translation wraps inside the card.
void muted_wrapped(const char* text) { ui_text_wrapped_colored(ui_theme().text_muted, text); }

void streak_card(const StudyStatsCache& c, App& app, int goal) {
  const ThemeColors& theme = ui_theme();
  // Read from the store on each draw; it decides both the flame's state and which of the two
  // closing sentences appears.
  const int64_t today_min = records_minutes_on_day(app.store, app.today);
  ui_card_begin("streak");
  ImGui::BeginGroup();
  ui_flame(ui_em(2.6f), today_min >= goal, theme.text_muted, false);
  ImGui::EndGroup();
  ImGui::SameLine();
  ImGui::BeginGroup();
  ui_push_font(2, 1.4f);
  ImGui::TextUnformatted(tr_count(c.streak, "%d-day streak", "%d-day streak").c_str());
  ui_pop_font();
  // The best streak is counted over a limited span of days while the current one comes from
  // another function, so the larger of the two is shown and the best is never below the current.
  std::string line = tr_count(std::max(c.streak, c.best_streak), "Your best is %d day.", "Your best is %d days.");
  line += ' ';
  line += today_min < goal ? tr_count(goal, "Reach %d minute today to keep it.", "Reach %d minutes today to keep it.")
                           : tr_string("Today's goal is done.");
  muted_wrapped(line.c_str());
  ImGui::EndGroup();
  ui_card_end();
}

// Columns in plain order: in a right-to-left language the mirrored window
// puts the week's first day at the right.
void week_chart(const StudyStatsCache& c, App& app, int goal) {
  const ThemeColors& theme = ui_theme();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float w = ImGui::GetContentRegionAvail().x;
  const float h = ui_em(7);
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const StudyStatsChart chart = studystats_chart(c.minutes, goal, o.x, o.y, w, h, ui_em(1.8f));
  // In the order of StudyStatsTone (none, some, goal met), because chart.tone indexes this array
  // directly.
  const ImU32 tones[3] = {ui_color_u32(theme.border), ui_color_u32(theme.text_faint), ui_color_u32(theme.accent)};
  const ImU32 muted = ui_color_u32(theme.text_muted);
  for (int i = 0; i < 7; ++i) {
    dl->AddRectFilled(ImVec2(chart.left[i], chart.top[i]), ImVec2(chart.right[i], chart.baseline),
                      tones[chart.tone[i]], ui_em(0.25f));
    const int day = c.week_first + i;
    // Today's label gets font 2 and the accent colour. The font is pushed before the name is
    // measured, so the width test uses the font that is drawn.
    const bool today = day == app.today;
    ImGui::PushFont(ui_font(today ? 2 : 0), 0.0f);
    // The weekday's initial where its name (long in Arabic) is wider than the column.
    const std::string name = day_weekday_name(day);
    const char* label = name.c_str();
    if (ImGui::CalcTextSize(label).x > w / 7 - 4) label = ui_weekday_initial(day_weekday(day));
    const float tw = ImGui::CalcTextSize(label).x;
    dl->AddText(ImVec2(chart.centre[i] - tw / 2, chart.baseline + 4), today ? tones[kStudyStatsGoalMet] : muted,
                label);
    ImGui::PopFont();
  }
  // Dashes of 4 pixels every 8; the last one is cut at the chart's right edge.
  for (float x = 0; x < w; x += 8)
    dl->AddLine(ImVec2(o.x + x, chart.goal_y), ImVec2(o.x + std::min(x + 4, w), chart.goal_y), muted, 1);
  // Draw-list calls don't move the cursor, so this reserves the bars' height plus one line for the
  // weekday labels under the baseline. Without it the next text would be drawn over the chart.
  ImGui::Dummy(ImVec2(w, h + ImGui::GetFontSize() + 8));
}

void week_card(const StudyStatsCache& c, App& app, int goal) {
  ui_card_begin("week");
  card_title("This week");
  int64_t total = 0;
  for (int32_t m : c.minutes) total += m;
  std::string line = tr_string(studystats_minutes_text(total));
  line += tr_in_context("separator", ", ");
  line += tr_count(studystats_days_meeting_goal(c.minutes, goal), "goal met on %d day", "goal met on %d days");
  ui_text_right(ui_theme().text_muted, line.c_str());
  week_chart(c, app, goal);
  muted_wrapped(tr_count(goal, "The dashed line is your %d-minute daily goal.",
                         "The dashed line is your %d-minute daily goal.")
                    .c_str());
  ui_card_end();
}

void subject_card(const StudyStatsCache& c, App& app) {
  const ThemeColors& theme = ui_theme();
  ui_card_begin("bysub");
  card_title("By subject");
  if (c.rows.empty()) muted_wrapped("No focus time this week yet.");
  // The rows come sorted with the largest first, so the front one sets the scale. The minimum of 1
  // keeps the division below valid when its minutes are 0.
  const int top = c.rows.empty() ? 1 : std::max(c.rows.front().minutes, 1);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (const StudyStatsRow& row : c.rows) {
    ImGui::PushID(row.subject_id.c_str());
    // An empty id and an id whose record is gone both end as null and share the "No course" label,
    // in the muted colour.
    const json* course = row.subject_id.empty() ? nullptr : store_get(app.store, "subjects", row.subject_id);
    ImVec4 color = theme.text_muted;
    if (course) {
      color = ui_subject_color(app.store, row.subject_id);
      ImGui::AlignTextToFramePadding();
      ui_color_tag(ui_subject_short_label(app.store, row.subject_id).c_str(), color, true);
      ImGui::SameLine();
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(json_get_string(*course, "name").c_str());
    } else {
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted("No course");
    }
    ui_text_right(theme.text_muted, tr_count(row.minutes, "%d min", "%d min").c_str());
    const float w = ImGui::GetContentRegionAvail().x;
    const float h = ui_em(0.35f);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    dl->AddRectFilled(p, ImVec2(p.x + w, p.y + h), ui_color_u32(ui_mix(theme.surface, color, 0.15f)), h / 2);
    // At least as wide as it is high, so a tiny share still shows as a round dot. With w 300 and
    // top 120, 30 minutes fill 75 pixels.
    const float fill = std::max(w * static_cast<float>(row.minutes) / static_cast<float>(top), h);
    dl->AddRectFilled(p, ImVec2(p.x + fill, p.y + h), ui_color_u32(color), h / 2);
    ImGui::Dummy(ImVec2(w, h + 4));
    ImGui::PopID();
  }
  ui_card_end();
}

void remember_card(const StudyStatsCache& c) {
  ui_card_begin("remember");
  ImGui::TextUnformatted("You remember");
  // The value is also -1 until the first calculation has finished, so the hint below stands in for
  // it during those frames.
  if (c.retention_pct >= 0) {
    // Semibold would set the size back to the body's: the figure keeps the
    // large bold font.
    ui_push_font(2, 1.4f);
    ui_text_right(ui_theme().text, studystats_percent_text(c.retention_pct).c_str());
    ui_pop_font();
    muted_wrapped("of the cards you reviewed in the last 30 days.");
  } else {
    muted_wrapped("Review some cards to see this.");
  }
  ui_card_end();
}

}  // namespace

void studystats_draw(StudyStatsCache& c, App& app, int64_t budget_ms) {
  // Must come before the cards, which draw whatever the cache holds. While it returns true,
  // another frame is requested so that the retention work goes on without user input.
  if (studystats_refresh(c, app.store, app.today, app.settings.week_start, budget_ms))
    app_frame_due(app, app.app_time);
  const int goal = studystats_goal(app.settings.daily_goal);
  ui_page_header(icon(Icon::stats), "Stats", nullptr);
  streak_card(c, app, goal);
  week_card(c, app, goal);
  subject_card(c, app);
  remember_card(c);
}

// Leaves the budget at its default, so one frame's slice of the retention work is
// kStudyStatsFrameBudgetMs.
void StatsScreen::draw(App& app) { studystats_draw(cache, app); }
