/*
 * Draws two Dear ImGui widgets: a combo box for picking a deck and a card text wrapped to a width.
 * The text is split at newlines; a line holding a 0x02 marker gets a word layout of its own that
 * switches font and colour, while other lines use ImGui's wrapping. The chosen deck id lives in
 * the caller's string.
 */
#include "cards/screens/card_widgets.h"

#include <imgui.h>

#include <string_view>
#include <vector>

#include "cards/decks.h"
#include "core/files.h"
#include "core/json_util.h"
#include "ui/rtl_mirror.h"
#include "ui/rtl_shape.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

bool is_word_end(char c) { return c == ' ' || c == '\x02' || c == '\x03'; }

// A line holding highlight markers, word by word. The mirrored layout moves
// each word to its mirrored place, which reads a right-to-left line in order;
// a left-to-right line is laid out from each row's far end instead, so that
// its words keep their order there too.
void draw_marked_line(std::string_view line, float wrap_width, ImU32 highlight) {
  ImFont* bold = ui_font(2) ? ui_font(2) : ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  const ImU32 plain = ImGui::GetColorU32(ImGuiCol_Text);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float line_h = ImGui::GetTextLineHeight();
  struct Word {
    size_t begin, end;
    bool on;
    float x, ink;  // ink: the width without the blanks after the word
    int row;
  };
  std::vector<Word> words;
  std::vector<float> row_width(1, 0.0f);
  float x = 0;
  bool on = false;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '\x02' || line[i] == '\x03') {
      on = line[i] == '\x02';
      ++i;
      continue;
    }
    size_t end = i;
    while (end < line.size() && !is_word_end(line[end])) ++end;
    // Blanks right after a marker form an entry without ink, so i moves on even where no word
    // follows.
    const size_t inked = end;
    while (end < line.size() && line[end] == ' ') ++end;
    ImFont* font = on ? bold : ImGui::GetFont();
    const float w = font->CalcTextSizeA(size, FLT_MAX, 0.0f, line.data() + i, line.data() + end).x;
    // The first word of a row stays there however wide it is. With a wrap width of 100, a word of
    // 60 and one of 50 make 110, so the second starts a new row.
    if (x > 0 && x + w > wrap_width) {
      x = 0;
      row_width.push_back(0.0f);
    }
    // The mirrored place of a word is that of its ink: blanks after it have none.
    const float ink = font->CalcTextSizeA(size, FLT_MAX, 0.0f, line.data() + i, line.data() + inked).x;
    words.push_back({i, end, on, x, ink, static_cast<int>(row_width.size()) - 1});
    row_width.back() = x + ink;  // to the last ink of the row
    x += w;
    i = end;
  }
  const bool from_end = rtl_is_mirroring() && !rtl_has_rtl_letters(line.data(), line.data() + line.size());
  for (const Word& w : words) {
    // In a row 100 wide, a word at 0 with ink 30 goes to 70, and one at 40 with ink 60 goes to 0.
    const float at = from_end ? row_width[static_cast<size_t>(w.row)] - w.x - w.ink : w.x;
    draw->AddText(w.on ? bold : ImGui::GetFont(), size, ImVec2(start.x + at, start.y + static_cast<float>(w.row) * line_h),
                  w.on ? highlight : plain, line.data() + w.begin, line.data() + w.end);
  }
  ImGui::Dummy(ImVec2(wrap_width, static_cast<float>(row_width.size()) * line_h));
}

}  // namespace

std::string cards_deck_chooser(Store& store, const char* label, std::string& chosen, bool allow_none,
                               const char* none_text) {
  const std::vector<json*> decks = deck_list(store);
  // The preview is settled before the list is drawn, so in the frame of a pick the returned text
  // still names the former choice.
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
      // ImGui hides what follows ## but counts it in the item's identity, so equal leaf names
      // under different parents stay separate rows.
      row += "##" + id;
      const bool selected = id == chosen;
      if (ImGui::Selectable(row.c_str(), selected)) chosen = id;
      // Only on the opening frame; repeating it would work against the user's own scrolling.
      if (selected && appearing) ImGui::SetScrollHereY(0.5f);
    }
    ImGui::EndCombo();
  }
  return preview;
}

void cards_draw_card_text(std::string_view text, float wrap_width, ImU32 highlight) {
  size_t pos = 0;
  // The bound is inclusive: "a\n" gives the line "a" and then an empty one, and an empty text
  // still draws one blank line.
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
