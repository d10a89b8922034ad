#include "cards/card_info_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/app.h"
#include "cards/sched/card_info.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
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
  // The rows whose words the table can't give by a plain look-up: the state
  // as a noun, the stability as a counted number of days.
  std::string language;
  std::string state;
  std::string memory;
};

void translate_rows(PanelCache& cache) {
  const CardInfoTexts& t = cache.texts;
  cache.language = tr_language();
  cache.state.clear();
  cache.memory.clear();
  if (!tr_is_active()) return;
  for (int i = 0; i < t.row_count; ++i) {
    const std::string_view label = t.rows[i].label;
    if (label == "State") cache.state = tr_in_context("state", t.rows[i].value);
  }
  if (t.stability_days > 0) {
    const std::string days = tr_count(t.stability_days, "%d day", "%d days");
    char buf[160];
    std::snprintf(buf, sizeof buf, "stability %s, difficulty %d/10", days.c_str(), t.difficulty);
    cache.memory = tr_string(buf);
  }
}

// The value drawn for a row: the translated one where the cache has it.
const char* row_value(const PanelCache& cache, const CardInfoRow& row) {
  const std::string_view label = row.label;
  if (label == "State" && !cache.state.empty()) return cache.state.c_str();
  if (label == "Memory" && !cache.memory.empty()) return cache.memory.c_str();
  return row.value;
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
  // Derived data only; the panel is drawn on the UI thread, one at a time.
  static PanelCache cache;
  if (cache.card_id != card_id || cache.generation != app.store.generation || cache.today != app.today ||
      cache.language != tr_language()) {
    cache.card_id.assign(card_id);
    cache.generation = app.store.generation;
    cache.today = app.today;
    cache.live = store_get(app.store, "cards", card_id) != nullptr;
    if (cache.live) sched_card_info_texts(sched_card_info(app.store, card_id, sched_clock_now()), cache.texts);
    translate_rows(cache);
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
      ImGui::TextWrapped("%s", row_value(cache, t.rows[i]));
    }
    ImGui::EndTable();
  }

  if (t.history_count == 0) return;
  ImGui::Dummy(ImVec2(0, ui_em(0.4f)));
  ui_section_label("History");
  // The columns that fit the panel, from the left: Time, then "Next in" give
  // way in a narrow one, so that no day or answer is cut.
  static const char* const kHeads[] = {"Day", "Answer", "Next in", "Time"};
  float need[4];
  for (int c = 0; c < 4; ++c) need[c] = ImGui::CalcTextSize(kHeads[c]).x;
  for (const char* word : {"manual", "Again", "Hard", "Good", "Easy"})
    need[1] = std::max(need[1], ImGui::CalcTextSize(word).x);
  for (int i = 0; i < t.history_count; ++i) {
    need[0] = std::max(need[0], ImGui::CalcTextSize(t.history[i].day).x);
    need[2] = std::max(need[2], ImGui::CalcTextSize(t.history[i].next_in).x);
    need[3] = std::max(need[3], ImGui::CalcTextSize(t.history[i].time).x);
  }
  const float cell = 2 * ImGui::GetStyle().CellPadding.x + ImGui::GetStyle().ItemSpacing.x;
  const float room = ImGui::GetContentRegionAvail().x;
  int columns = 4;
  auto width_of = [&](int n) {
    float w = 0;
    for (int c = 0; c < n; ++c) w += need[c] + cell;
    return w;
  };
  while (columns > 2 && width_of(columns) > room) --columns;
  if (ImGui::BeginTable("hist", columns, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
    // Weights in proportion to the measured content: each column has room
    // for its widest text whenever the columns kept fit.
    for (int c = 0; c < columns; ++c)
      ImGui::TableSetupColumn(kHeads[c], ImGuiTableColumnFlags_WidthStretch, std::max(need[c] + cell, 1.0f));
    ImGui::TableHeadersRow();
    for (int i = 0; i < t.history_count; ++i) {
      const CardInfoHistoryRow& row = t.history[i];
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(row.day);
      ImGui::TableNextColumn();
      draw_grade(row.grade);
      if (columns > 2) {
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(row.next_in);
      }
      if (columns > 3) {
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(row.time);
      }
    }
    ImGui::EndTable();
  }
}
