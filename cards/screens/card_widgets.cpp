#include "cards/screens/card_widgets.h"

#include <imgui.h>

#include <string_view>

#include "cards/decks.h"
#include "core/files.h"
#include "core/json_util.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

bool is_word_end(char c) { return c == ' ' || c == '\x02' || c == '\x03'; }

// A line holding highlight markers, word by word.
void draw_marked_line(std::string_view line, float wrap_width, ImU32 highlight) {
  ImFont* bold = ui_font(2) ? ui_font(2) : ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  const ImU32 plain = ImGui::GetColorU32(ImGuiCol_Text);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float line_h = ImGui::GetTextLineHeight();
  float x = 0, y = 0;
  bool on = false, drew = false;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '\x02' || line[i] == '\x03') {
      on = line[i] == '\x02';
      ++i;
      continue;
    }
    size_t end = i;
    while (end < line.size() && !is_word_end(line[end])) ++end;
    while (end < line.size() && line[end] == ' ') ++end;
    const char* b = line.data() + i;
    const char* e = line.data() + end;
    ImFont* font = on ? bold : ImGui::GetFont();
    const float w = font->CalcTextSizeA(size, FLT_MAX, 0.0f, b, e).x;
    if (x > 0 && x + w > wrap_width) {
      x = 0;
      y += line_h;
    }
    draw->AddText(font, size, ImVec2(start.x + x, start.y + y), on ? highlight : plain, b, e);
    x += w;
    drew = true;
    i = end;
  }
  (void)drew;
  ImGui::Dummy(ImVec2(wrap_width, y + line_h));
}

}  // namespace

std::string cards_deck_chooser(Store& store, const char* label, std::string& chosen, bool allow_none,
                               const char* none_text) {
  const std::vector<json*> decks = deck_list(store);
  std::string preview = allow_none ? none_text : "Choose a deck";
  for (json* d : decks)
    if (json_get_string(*d, "id") == chosen) preview = json_get_string(*d, "name");
  if (ui_begin_combo(label, preview.c_str(), ImGuiComboFlags_HeightLarge)) {
    const bool appearing = ImGui::IsWindowAppearing();
    if (allow_none && ImGui::Selectable(none_text, chosen.empty())) chosen.clear();
    for (json* d : decks) {
      const std::string id = json_get_string(*d, "id");
      const std::string name = json_get_string(*d, "name");
      std::string row(static_cast<size_t>(text_path_depth(name)) * 3, ' ');
      row += text_path_leaf(name);
      row += "##" + id;
      const bool selected = id == chosen;
      if (ImGui::Selectable(row.c_str(), selected)) chosen = id;
      if (selected && appearing) ImGui::SetScrollHereY(0.5f);
    }
    ImGui::EndCombo();
  }
  return preview;
}

void cards_draw_card_text(std::string_view text, float wrap_width, ImU32 highlight) {
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = text.substr(pos, nl - pos);
    if (line.find('\x02') != std::string_view::npos) {
      draw_marked_line(line, wrap_width, highlight);
    } else if (line.empty()) {
      ImGui::TextUnformatted(" ");
    } else {
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap_width);
      ImGui::TextUnformatted(line.data(), line.data() + line.size());
      ImGui::PopTextWrapPos();
    }
    pos = nl + 1;
  }
}
