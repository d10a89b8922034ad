#include "cards/card_info_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/app.h"
#include "cards/sched/card_info.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

// The panel's texts, rebuilt only when the card, the Store or the day changes
// (a generation is never repeated, so it names the Store too).
struct PanelCache {
  std::string card_id;
  int64_t generation = -1;
  int32_t today = INT32_MIN;
  bool live = false;
  CardInfoTexts texts;
};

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
  // Derived data only; the panel is drawn on the UI thread, one at a time.
  static PanelCache cache;
  if (cache.card_id != card_id || cache.generation != app.store.generation || cache.today != app.today) {
    cache.card_id.assign(card_id);
    cache.generation = app.store.generation;
    cache.today = app.today;
    cache.live = store_get(app.store, "cards", card_id) != nullptr;
    if (cache.live) sched_card_info_texts(sched_card_info(app.store, card_id, sched_clock_now()), cache.texts);
  }
  if (!cache.live) return;
  const CardInfoTexts& t = cache.texts;

  ui_section_label("Card info");
  // Labels take 10 em, or half of a narrower panel (never less than the
  // widest label); when the widest label needs more than half, each label
  // goes above its value, so that no value wraps letter by letter.
  float label_w = 0;
  for (int i = 0; i < t.row_count; ++i) label_w = std::max(label_w, ImGui::CalcTextSize(t.rows[i].label).x);
  label_w += ui_em(1);
  const float avail = ImGui::GetContentRegionAvail().x;
  if (label_w > 0.5f * avail) {
    for (int i = 0; i < t.row_count; ++i) {
      ImGui::TextColored(ui_muted_color(), "%s", t.rows[i].label);
      ImGui::TextWrapped("%s", t.rows[i].value);
    }
  } else if (ImGui::BeginTable("ci", 2, ImGuiTableFlags_None)) {
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed,
                            std::max(label_w, std::min(ui_em(10), 0.5f * avail)));
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    for (int i = 0; i < t.row_count; ++i) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextColored(ui_muted_color(), "%s", t.rows[i].label);
      ImGui::TableNextColumn();
      ImGui::TextWrapped("%s", t.rows[i].value);
    }
    ImGui::EndTable();
  }

  if (t.history_count == 0) return;
  ImGui::Dummy(ImVec2(0, ui_em(0.4f)));
  ui_section_label("History");
  if (ImGui::BeginTable("hist", 4, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
    // Weights in proportion to the columns' usual content, so that even the
    // first frame (before anything is measured) has room for the headers.
    ImGui::TableSetupColumn("Day", ImGuiTableColumnFlags_WidthStretch, 10);
    ImGui::TableSetupColumn("Answer", ImGuiTableColumnFlags_WidthStretch, 6);
    ImGui::TableSetupColumn("Next in", ImGuiTableColumnFlags_WidthStretch, 7);
    ImGui::TableSetupColumn("Time", ImGuiTableColumnFlags_WidthStretch, 5);
    ImGui::TableHeadersRow();
    for (int i = 0; i < t.history_count; ++i) {
      const CardInfoHistoryRow& row = t.history[i];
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
