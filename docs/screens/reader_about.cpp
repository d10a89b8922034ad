// The reader's "About this document" dialog: the document's name and path,
// its kind, counts and facts, how its pages are shown, and its notes.
#include <imgui.h>

#include <algorithm>
#include <string>

#include "docs/screens/reader.h"
#include "docs/screens/reader_panels_model.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// The file's own text, wrapped and never looked up for a translation.
void own_wrapped_text(const std::string& text) {
  tr_limit_to_labels(nullptr, nullptr);
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  tr_unlimit();
}

}  // namespace

void reader_about_dialog(DocsScreenState& s) {
  const char* const id = "About this document";
  if (s.about_requested) {
    s.about_requested = false;
    // Made once: the word count reads every page.
    s.about_rows = reader_about_rows(s);
    ImGui::OpenPopup(id);
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(std::min(ui_em(30), vp->WorkSize.x - ui_em(1)), 0));
  if (!ui_begin_modal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;

  ui_push_font(1, 1.12f);
  own_wrapped_text(s.doc.name);
  ui_pop_font();
  ImGui::PushStyleColor(ImGuiCol_Text, ui_muted_color());
  own_wrapped_text(s.entry.path);
  ImGui::PopStyleColor();

  if (ImGui::BeginTable("info", 2, ImGuiTableFlags_RowBg)) {
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, ui_em(8));
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    for (const AboutRow& row : s.about_rows) {
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
      ui_text(row.key.c_str());
      ImGui::PopStyleColor();
      ImGui::TableSetColumnIndex(1);
      if (row.own)
        own_wrapped_text(row.value);
      else
        ui_text_ex(row.value.c_str(), nullptr, true);
    }
    ImGui::EndTable();
  }

  for (const std::string& note : s.doc.notes) {
    const std::string line = std::string(icon(Icon::about_document)) + "  " + note;
    ui_text_wrapped_colored(ui_muted_color(), line.c_str());
  }

  ImGui::Dummy(ImVec2(0, ui_em(0.4f)));
  if (ui_button("Close", ImVec2(ui_em(7), 0))) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
