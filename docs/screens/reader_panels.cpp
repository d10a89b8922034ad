// The reader's side panels drawn here: the search results.
#include <imgui.h>

#include <cstdio>
#include <string>

#include "docs/screens/reader.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

std::string reader_hit_title(const DocsScreenState& s, int32_t page) {
  if (page >= 0 && page < static_cast<int32_t>(s.doc.pages.size()))
    return s.doc.pages[static_cast<size_t>(page)].label;
  return "Page " + std::to_string(page + 1);
}

std::string reader_hit_snippet(std::string_view snippet) {
  std::string out;
  out.reserve(snippet.size());
  for (char c : snippet)
    if (c != '\x01' && c != '\x02') out += c;
  return out;
}

void reader_search_panel(DocsScreenState& s) {
  if (ui_is_narrow()) {
    if (s.focus_search) {
      ImGui::SetKeyboardFocusHere();
      s.focus_search = false;
    }
    ImGui::SetNextItemWidth(-1);
    char hint[64];
    if (ui_input_string("##findp", icon_text(hint, Icon::find_text, "Search this document"), s.search_input,
                        ImGuiInputTextFlags_EnterReturnsTrue))
      reader_search(s, s.search_input);
  }
  ui_section_label("Search results");
  if (!s.search_error.empty()) {
    ui_textf_colored(ui_danger_color(), "%s", s.search_error.c_str());
    return;
  }
  if (s.search_query.empty()) {
    ui_text_wrapped_colored(ui_muted_color(),
                            "Words, \"a phrase\", prefix*, ~typo or re:regex. Arabic spelling variants are found too.");
    return;
  }
  if (s.search_hits.empty()) {
    ui_text_wrapped_colored(ui_muted_color(), "No matches.");
    if (!s.search_suggestion.empty()) {
      ImGui::AlignTextToFramePadding();
      ui_text("Did you mean");
      ImGui::SameLine();
      const std::string suggestion = s.search_suggestion;
      if (ui_small_button(suggestion.c_str())) {
        s.search_input = suggestion;
        reader_search(s, s.search_input);
      }
    }
    return;
  }
  const float font = ImGui::GetFontSize();
  const float row_h = 2 * font + 8;
  const ThemeColors& theme = ui_theme();
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(s.search_hits.size()), row_h + ImGui::GetStyle().ItemSpacing.y);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const SearchHit& hit = s.search_hits[static_cast<size_t>(i)];
      ImGui::PushID(i);
      const ImVec2 top = ImGui::GetCursorScreenPos();
      const float w = ImGui::GetContentRegionAvail().x;
      if (ImGui::Selectable("##hit", i == s.search_current, ImGuiSelectableFlags_None, ImVec2(w, row_h))) {
        reader_select_hit(s, i);
        if (ui_is_narrow()) s.panel = 0;
      }
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const std::string title = reader_hit_title(s, hit.page);
      dl->AddText(ui_font(1), font, ImVec2(top.x + 4, top.y + 2), ui_color_u32(theme.text), title.c_str());
      const std::string snippet = reader_hit_snippet(hit.snippet);
      const ImVec4 clip(top.x, top.y, top.x + w, top.y + row_h);
      dl->AddText(ImGui::GetFont(), font, ImVec2(top.x + 4, top.y + font + 4), ui_color_u32(theme.text_muted),
                  snippet.c_str(), nullptr, 0.0f, &clip);
      ImGui::PopID();
    }
  }
}
