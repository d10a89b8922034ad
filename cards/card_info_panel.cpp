#include "cards/card_info_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "cards/sched/card_fields.h"
#include "cards/sched/card_info.h"
#include "core/timeid.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

constexpr int kHistoryRows = 12;

const char* state_name(int state) {
  switch (state) {
    case 0: return "new";
    case 1: return "learning";
    case 3: return "relearning";
    default: return "review";
  }
}

long long round_half_away(double x) { return static_cast<long long>(std::llround(x)); }

struct InfoRow {
  const char* label;
  char value[160];
};

struct HistoryRow {
  char day[16];
  int grade;  // 0..4
  char next_in[24];
  char time[24];
};

// The record and its texts, rebuilt only when the card, the Store or the day
// changes (the generation is never repeated, so it names the Store too).
struct PanelCache {
  std::string card_id;
  int64_t generation = -1;
  int32_t today = INT32_MIN;
  bool live = false;
  InfoRow rows[12];
  int row_count = 0;
  HistoryRow history[kHistoryRows];
  int history_count = 0;
};

void copy_text(char* out, size_t size, const std::string& text) { std::snprintf(out, size, "%s", text.c_str()); }

InfoRow& add_row(PanelCache& c, const char* label) {
  InfoRow& row = c.rows[c.row_count++];
  row.label = label;
  row.value[0] = 0;
  return row;
}

void build(PanelCache& c, App& app, std::string_view card_id) {
  SchedClock clock = sched_clock_now();
  c.card_id.assign(card_id);
  c.generation = app.store.generation;
  c.row_count = 0;
  c.history_count = 0;
  c.live = store_get(app.store, "cards", card_id) != nullptr;
  if (!c.live) return;
  const CardInfo info = sched_card_info(app.store, card_id, clock);
  const bool seen = info.state != 0;

  copy_text(add_row(c, "Deck").value, sizeof InfoRow::value, info.deck_name);
  InfoRow& type = add_row(c, "Card type");
  std::snprintf(type.value, sizeof type.value, "%s - %s", info.note_type_name.c_str(), info.card_name.c_str());
  std::snprintf(add_row(c, "State").value, sizeof InfoRow::value, "%s", state_name(info.state));
  if (info.added_day >= 0) copy_text(add_row(c, "Added").value, sizeof InfoRow::value, day_to_text(info.added_day));
  if (seen && info.due_day >= 0) copy_text(add_row(c, "Due").value, sizeof InfoRow::value, day_to_text(info.due_day));
  if (seen) copy_text(add_row(c, "Interval").value, sizeof InfoRow::value, sched_interval_label(info.interval));
  if (seen && info.stab > 0) {
    std::snprintf(add_row(c, "Memory").value, sizeof InfoRow::value, "stability %lld days, difficulty %lld/10",
                  round_half_away(info.stab), round_half_away(info.diff));
  }
  if (seen && info.stab <= 0) {
    std::snprintf(add_row(c, "Ease").value, sizeof InfoRow::value, "%lld%%", round_half_away(info.ease * 100));
  }
  if (seen && info.recall_now >= 0) {
    std::snprintf(add_row(c, "Chance of recall now").value, sizeof InfoRow::value, "%lld%%",
                  round_half_away(info.recall_now * 100));
  }
  std::snprintf(add_row(c, "Reviews").value, sizeof InfoRow::value, "%d  (forgotten %dx)", info.reps, info.lapses);
  if (info.first_review_day >= 0) {
    std::snprintf(add_row(c, "First / last review").value, sizeof InfoRow::value, "%s  /  %s",
                  day_to_text(info.first_review_day).c_str(), day_to_text(info.last_review_day).c_str());
    std::snprintf(add_row(c, "Average time").value, sizeof InfoRow::value, "%lld s",
                  round_half_away(info.average_seconds));
  }

  // The newest records first.
  const int total = static_cast<int>(info.history.size());
  for (int i = total - 1; i >= 0 && c.history_count < kHistoryRows; --i) {
    const json& entry = info.history[i];
    HistoryRow& row = c.history[c.history_count++];
    copy_text(row.day, sizeof row.day, day_to_text(json_get_int(entry, "day", 0)));
    row.grade = std::clamp(json_get_int(entry, "grade", 0), 0, 4);
    copy_text(row.next_in, sizeof row.next_in, sched_interval_label(json_get_int(entry, "ivl", 0)));
    std::snprintf(row.time, sizeof row.time, "%lld s",
                  static_cast<long long>(json_get_int64(entry, "dur", 0) / 1000));
  }
}

void draw_grade(int grade) {
  static const char* const kWords[] = {"manual", "Again", "Hard", "Good", "Easy"};
  ImVec4 color;
  switch (grade) {
    case 1: color = ui_danger_color(); break;
    case 2: color = ui_warning_color(); break;
    case 3: color = ui_success_color(); break;
    case 4: color = ui_accent_color(); break;
    default: color = ui_muted_color(); break;
  }
  ImGui::TextColored(color, "%s", kWords[grade]);
}

}  // namespace

void cards_draw_card_info(App& app, std::string_view card_id) {
  // Derived from the Store; one panel is drawn at a time, on the UI thread.
  static PanelCache cache;
  if (cache.card_id != card_id || cache.generation != app.store.generation || cache.today != app.today) {
    build(cache, app, card_id);
    cache.today = app.today;
  }
  if (!cache.live) return;

  ui_section_label("Card info");
  if (ImGui::BeginTable("ci", 2, ImGuiTableFlags_None)) {
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, ui_em(10));
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    for (int i = 0; i < cache.row_count; ++i) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextColored(ui_muted_color(), "%s", cache.rows[i].label);
      ImGui::TableNextColumn();
      ImGui::TextWrapped("%s", cache.rows[i].value);
    }
    ImGui::EndTable();
  }

  if (cache.history_count == 0) return;
  ImGui::Dummy(ImVec2(0, ui_em(0.4f)));
  ui_section_label("History");
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp;
  if (ImGui::BeginTable("hist", 4, flags)) {
    ImGui::TableSetupColumn("Day");
    ImGui::TableSetupColumn("Answer");
    ImGui::TableSetupColumn("Next in");
    ImGui::TableSetupColumn("Time");
    ImGui::TableHeadersRow();
    for (int i = 0; i < cache.history_count; ++i) {
      const HistoryRow& row = cache.history[i];
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(row.day);
      ImGui::TableNextColumn();
      draw_grade(row.grade);
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(row.next_in);
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(row.time);
    }
    ImGui::EndTable();
  }
}
