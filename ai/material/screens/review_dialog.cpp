// "Review AI suggestions": the generator's last items, to untick, correct
// and add to their deck or question bank.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>

#include "ai/material/generator.h"
#include "ai/material/screens/material_screens.h"
#include "app/app.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

constexpr const char* kTitle = "Review AI suggestions";

// The AI's own words: drawn as they are, never looked up.
void own_text(const std::string& text, const ImVec4& color) {
  TrOwnText own;
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  ui_text_ex(text.c_str(), text.c_str() + text.size(), true);
  ImGui::PopStyleColor();
}

// Options are lettered from their position: k = 0 gives "A) ", k = 25 gives "Z) ", and anything
// beyond that stays at "Z". An answer index outside the options marks none of them as right.
void draw_question(const QuestionDraft& q, const std::string& correct) {
  own_text(q.stem, ui_theme().text);
  std::string line;
  for (size_t k = 0; k < q.options.size(); ++k) {
    const bool right = static_cast<int32_t>(k) == q.answer;
    line.assign(1, static_cast<char>('A' + std::min<size_t>(k, 25)));
    line.append(") ").append(q.options[k]);
    if (right) line.append(correct);
    own_text(line, right ? ui_success_color() : ui_theme().text);
  }
  if (!q.explanation.empty()) own_text(q.explanation, ui_theme().text_muted);
}

void draw_card(CardPair& card) {
  const float width = ImGui::GetContentRegionAvail().x - ui_em(2.5f);
  const float line = ImGui::GetTextLineHeight();
  // The ids "##f" and "##b" are the same for every card; the PushID around each item in draw_items
  // keeps the boxes apart. Typing changes the card's own strings, so corrections are in place when
  // the kept items are added.
  ui_input_string_multiline("##f", card.first, ImVec2(width, line * 2.4f));
  ui_input_string_multiline("##b", card.second, ImVec2(width, line * 3.4f));
}

void draw_items(AigenState& st) {
  const bool questions = st.kind == kAigenQuestions;
  const size_t count = questions ? st.questions.size() : st.cards.size();
  // Keeps one flag per item: flags already set stay, and items without one start ticked.
  st.keep.resize(count, 1);
  const std::string correct = "  " + tr_string("(correct)");
  for (size_t i = 0; i < count; ++i) {
    ImGui::PushID(static_cast<int>(i));
    bool keep = st.keep[i] != 0;
    if (ui_checkbox("##keep", &keep)) st.keep[i] = keep ? 1 : 0;
    ImGui::SameLine();
    // The checkbox is drawn before this, so an unticked item is greyed and can't be edited but can
    // still be ticked again.
    ImGui::BeginDisabled(!keep);
    ImGui::BeginGroup();
    if (questions) {
      draw_question(st.questions[i], correct);
    } else {
      draw_card(st.cards[i]);
    }
    ImGui::EndGroup();
    ImGui::EndDisabled();
    ImGui::Separator();
    ImGui::PopID();
  }
}

}  // namespace

void aigen_review_dialog(AigenState& st, App& app) {
  // review_open stays set over many frames, so the popup is opened just when it isn't open yet.
  // The size goes to the next window begun, which is the dialog. On a 1280 x 800 display that
  // isn't narrow it is 640 high and at most 1024 wide.
  if (st.review_open && !ImGui::IsPopupOpen(kTitle)) {
    ImGui::OpenPopup(kTitle);
    const float s = ui_is_narrow() ? 0.96f : 0.8f;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowSize(ImVec2(std::min(ui_em(48), s * display.x), s * display.y));
  }
  if (!ui_begin_modal(kTitle, &st.review_open)) return;
  if (!st.review_open) {  // a new request was started meanwhile
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }

  const bool questions = st.kind == kAigenQuestions;
  const std::string target = aigen_target_label(st, app);
  int kept = 0;
  // Counted before the items are drawn, so a tick changed in this frame shows in the button's
  // number in the next one.
  for (uint8_t k : st.keep) kept += k != 0;

  ui_muted_textf("Untick anything you don't want and fix mistakes - AI can be wrong. Adding to: %s", target.c_str());
  ImGui::Separator();
  // Leaves 1.6 frame heights for the row of buttons. The list gets at least one frame height,
  // because ImGui reads a zero or negative child height as "fill the rest".
  const float height = ImGui::GetContentRegionAvail().y - 1.6f * ImGui::GetFrameHeight();
  // Flattened for the keyboard: Tab goes through the items to the buttons.
  if (ImGui::BeginChild("items", ImVec2(0, std::max(height, ImGui::GetFrameHeight())), ImGuiChildFlags_NavFlattened))
    draw_items(st);
  ImGui::EndChild();

  char label[64];
  std::snprintf(label, sizeof label, "Add %d %s", kept, questions ? "questions" : "cards");
  ImGui::BeginDisabled(kept == 0);
  const bool add = ui_primary_button(label);
  ImGui::EndDisabled();
  ImGui::SameLine();
  const bool discard = ui_button("Discard");
  if (add) {
    app_show_toast(app.toasts, aigen_add_kept(st, app), false, app.app_time);
  }
  if (add || discard) {
    st.review_open = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}
