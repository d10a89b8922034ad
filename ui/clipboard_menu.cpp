// The clipboard menu of text fields: a one-line bar of Cut, Copy, Paste and
// Select all, opened by a right click or a long press. UI thread only.
#include "ui/clipboard_menu.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/touch.h"
#include "ui/translate.h"

namespace {

// Popup ids are hashed with the id stack of the current window, so OpenPopup and BeginPopup must
// run in the same scope. Fields in one window share this id; open_field tells which of them draws
// the menu.
constexpr const char* kPopup = "##clipmenu";
constexpr double kPressSpent = 1e30;  // this press moved and can no longer open the menu

// Shared by every field that calls ui_clipboard_menu, so one menu is open and one press is timed
// at a time. An open_field of 0 means no menu, and a negative press_start means no press is being
// timed.
struct ClipMenuState {
  ImGuiID open_field = 0;
  ImGuiID press_field = 0;
  double press_start = -1;
  ImVec2 press_pos;
  std::function<void(const std::string&)> notice;
};

ClipMenuState& state() {
  static ClipMenuState s;
  return s;
}

// The position applies to the next window begun. The caller goes on to BeginPopup in the same
// call, before another window can take it.
void open_menu(ClipMenuState& s, ImGuiID field, ImVec2 pos) {
  s.open_field = field;
  ImGui::SetNextWindowPos(pos);
  ImGui::OpenPopup(kPopup);
}

// The field is the one being edited by the UI library.
ImGuiInputTextState* edited_field(ImGuiID field) {
  // ImGui keeps the text state of the last edited field after it loses the focus, so the active id
  // is checked first.
  if (field == 0 || ImGui::GetActiveID() != field) return nullptr;
  return ImGui::GetInputTextState(field);
}

// Control characters become spaces; spaces are trimmed at both ends.
std::string single_line(const char* clip) {
  std::string out(clip);
  // The cast keeps UTF-8 bytes of 0x80 and above, which are negative where char is signed, from
  // counting as control characters. Inner runs aren't collapsed: "a\r\nb" becomes "a", two spaces,
  // "b".
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x21) c = ' ';
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// Swaps the theme's text and background colours so the bar stands out from the page. It must run
// before BeginPopup, which reads the padding, rounding and background as the window begins.
void push_look() {
  const ThemeColors& t = ui_theme();
  ImGui::PushStyleColor(ImGuiCol_PopupBg, t.text);
  ImGui::PushStyleColor(ImGuiCol_Text, t.background);
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui_mix(t.text, t.background, 0.2f));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ui_mix(t.text, t.background, 0.3f));
  ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, ui_em(0.6f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ui_em(0.3f), ui_em(0.3f)));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ui_em(0.1f), 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
}

void pop_look() {
  // The counts must match the pushes in push_look: four style variables and six colours.
  ImGui::PopStyleVar(4);
  ImGui::PopStyleColor(6);
}

}  // namespace

void ui_set_clipboard_notice_action(std::function<void(const std::string&)> action) {
  state().notice = std::move(action);
}

bool ui_menu_bar_button(bool first, const char* label) {
  if (!first) ImGui::SameLine();
  return ImGui::Button(tr_string(label).c_str());
}

bool ui_clipboard_menu(std::string& text, ImGuiID field_id, bool replace) {
  ClipMenuState& s = state();
  ImGuiContext& g = *GImGui;
  const ImGuiIO& io = g.IO;
  const ImGuiViewport* vp = ImGui::GetMainViewport();

  bool hovered = false;
  float anchor_y = 0;
  // The rectangle is known only while the field is the last item. Otherwise the hovered id of this
  // or the previous frame stands in, and the menu is anchored 1.5 em below the pointer.
  if (field_id != 0 && field_id == g.LastItemData.ID) {
    hovered = ImGui::IsItemHovered();
    anchor_y = g.LastItemData.Rect.Max.y;
  } else {
    hovered = field_id != 0 && (field_id == g.HoveredId || field_id == g.HoveredIdPreviousFrame);
    anchor_y = io.MousePos.y + ui_em(1.5f);
  }

  if (ui_is_touch()) {
    const bool down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    if (down && (hovered || (field_id != 0 && g.ActiveId == field_id)) && s.open_field != field_id) {
      // A new press, or one that has passed to another field, starts the clock at the current
      // position.
      if (s.press_start < 0 || s.press_field != field_id) {
        s.press_field = field_id;
        s.press_start = ImGui::GetTime();
        s.press_pos = io.MousePos;
      } else if (s.press_start < kPressSpent / 2) {
        const float dx = io.MousePos.x - s.press_pos.x;
        const float dy = io.MousePos.y - s.press_pos.y;
        // A finger that strays more than 10 pixels is dragging: 6 across and 8 down is exactly 10
        // and still counts as resting. Going back to -1 here would start a new timing in the next
        // frame, with the finger still down.
        if (std::sqrt(dx * dx + dy * dy) > 10.0f) {
          s.press_start = kPressSpent;
        } else {
          ui_block_touch_scroll();
          if (ImGui::GetTime() - s.press_start > 0.45) {
            s.press_start = -1;
            open_menu(s, field_id,
                      ImVec2(std::min(vp->Size.x - ui_em(14), io.MousePos.x), anchor_y + ui_em(0.3f)));
          }
        }
      }
    }
    // Other fields' calls run in the same frame, so the field that owns the press is the one to
    // end it.
    if (s.press_field == field_id && !down) s.press_start = -1;
  } else if (hovered && s.open_field != field_id && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
    open_menu(s, field_id,
              ImVec2(std::min(vp->Size.x - ui_em(14), io.MousePos.x), std::min(vp->Size.y - ui_em(8), io.MousePos.y)));
  }

  if (s.open_field == 0 || s.open_field != field_id) return false;

  push_look();
  // False once the popup has closed, by a button here or a click elsewhere. EndPopup must not be
  // called then, but the pushed look still has to come off.
  if (!ImGui::BeginPopup(kPopup)) {
    s.open_field = 0;
    pop_look();
    return false;
  }
  bool changed = false;
  bool first = true;
  if (!text.empty()) {
    if (ui_menu_bar_button(first, "Cut")) {
      ImGui::SetClipboardText(text.c_str());
      text.clear();
      changed = true;
      ImGui::CloseCurrentPopup();
    }
    if (ui_menu_bar_button(false, "Copy")) {
      ImGui::SetClipboardText(text.c_str());
      ImGui::CloseCurrentPopup();
    }
    // Set from the text as it was before Cut, so Paste stays on the same line in the frame that
    // empties it.
    first = false;
  }
  if (ui_menu_bar_button(first, "Paste")) {
    const char* clip = ImGui::GetClipboardText();
    if (!clip || !*clip) {
      if (s.notice) s.notice("Nothing to paste: the clipboard is empty, or the phone didn't let Vardel Dedur read it.");
    } else {
      if (replace) text = single_line(clip);
      else text += clip;
      changed = true;
    }
    ImGui::CloseCurrentPopup();
  }
  if (!text.empty() && ui_menu_bar_button(false, "Select all")) {
    // A field being edited can select at once; another one has to be activated first.
    // ActivateItemByID resets the activation flags, so PreferInput is added after it.
    if (ImGuiInputTextState* edit = edited_field(field_id)) {
      edit->SelectAll();
    } else if (field_id != 0) {
      ImGui::ActivateItemByID(field_id);
      g.NavNextActivateFlags |= ImGuiActivateFlags_PreferInput;  // activate as a text field even for a pointer
    }
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
  pop_look();

  if (!changed) return false;
  // A field being edited works on its own copy of the text and would write that back over the
  // change, so it is told to reload.
  if (ImGuiInputTextState* edit = edited_field(field_id)) edit->ReloadUserBufAndMoveToEnd();
  return true;
}
