#include "ui/focus.h"

#include <imgui_internal.h>

namespace {

bool g_pending = false;    // a request waits for the content region
bool g_by_key = false;     // raised by a key or while the student moved by keys: the cursor shows
bool g_serving = false;    // the content region is placing the focus in this frame
bool g_main_marked = false;
bool g_field_claimed = false;  // a text field took the focus being placed
ImGuiID g_page = 0;        // the page on show (with the screen's id scope)
ImGuiID g_placed = 0;      // the control a request put the focus on
ImGuiID g_fallback = 0;
ImGuiWindow* g_fallback_window = nullptr;
ImGuiWindow* g_content = nullptr;
bool g_popup_at_begin = false;  // a dialog was open as the content began

// The owner of a page's Space and Enter while the focus rests where it was placed.
ImGuiID page_key_owner() { return ImHashStr("##page_keys"); }

// A key other than a mouse button pressed in this frame, and no click.
bool raised_by_key() {
  if (ImGui::IsAnyMouseDown() || ImGui::IsMouseReleased(ImGuiMouseButton_Left)) return false;
  for (int k = ImGuiKey_NamedKey_BEGIN; k < ImGuiKey_NamedKey_END; ++k) {
    if (k >= ImGuiKey_MouseLeft && k <= ImGuiKey_MouseWheelY) continue;
    if (k >= ImGuiKey_ReservedForModCtrl && k <= ImGuiKey_ReservedForModSuper) continue;
    if (ImGui::IsKeyPressed(static_cast<ImGuiKey>(k), false)) return true;
  }
  return false;
}

// A window of the page itself (a popup opened from it is not).
bool inside_content(const ImGuiWindow* window) {
  for (; window && !(window->Flags & ImGuiWindowFlags_Popup); window = window->ParentWindow)
    if (window == g_content) return true;
  return false;
}

}  // namespace

void ui_focus_request() {
  g_pending = true;
  if (!GImGui) return;  // a screen opened with no UI context (a test)
  g_by_key = g_by_key || GImGui->NavCursorVisible || raised_by_key();
}

void ui_focus_page(int page) {
  const ImGuiID id = ImGui::GetID(page);
  if (id == g_page) return;
  g_page = id;
  ui_focus_request();
}

void ui_focus_main_action() {
  if (!g_serving || g_field_claimed) return;
  ImGuiContext& g = *GImGui;
  const ImGuiItemFlags flags = g.LastItemData.ItemFlags;
  if (g.LastItemData.ID == 0 || (flags & ImGuiItemFlags_Disabled) || (flags & ImGuiItemFlags_NoNav)) return;
  // A main action below the fold would scroll the page away from its start:
  // the first control takes the focus then.
  if (!g.CurrentWindow->ClipRect.Contains(g.LastItemData.NavRect)) return;
  g.NavInitRequest = false;
  g.NavInitResult.ID = 0;
  ImGui::FocusItem();
  g_placed = g.LastItemData.ID;
  g_main_marked = true;
}

void ui_focus_text_field(bool first) {
  if (g_serving) {
    g_field_claimed = true;
    g_main_marked = true;
    GImGui->NavInitRequest = false;
    GImGui->NavInitResult.ID = 0;
  } else if (!first) {
    return;
  }
  ImGui::SetKeyboardFocusHere();
}

void ui_focus_choice() {
  if (!g_main_marked) ui_focus_main_action();
}

void ui_focus_fallback() {
  ImGuiContext& g = *GImGui;
  g_fallback = g.LastItemData.ID;
  g_fallback_window = g.CurrentWindow;
}

void ui_focus_content_begin() {
  ImGuiContext& g = *GImGui;
  g_content = g.CurrentWindow;
  g_popup_at_begin = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup);
  // A dialog, a drag or a field being edited keeps the request for later.
  if (!g_pending || g.ActiveId != 0 || g.DragDropActive || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup)) return;
  g_pending = false;
  g_serving = true;
  g_main_marked = false;
  g_field_claimed = false;
  g_placed = 0;
  ImGui::SetNavWindow(g_content);
  ImGui::NavInitWindow(g_content, true);
}

void ui_focus_content_end() {
  ImGuiContext& g = *GImGui;
  if (g_serving) {
    g_serving = false;
    if (!g_main_marked) {
      if (g.NavInitResult.ID != 0) {
        g_placed = g.NavInitResult.ID;
      } else if (g_fallback != 0 && g_fallback_window) {
        g.NavInitRequest = false;
        ImGui::SetFocusID(g_fallback, g_fallback_window);
        g_placed = g_fallback;
      }
    }
    if (g_by_key && g_placed != 0) ImGui::SetNavCursorVisibleAfterMove();
    g_by_key = false;
  } else if (!g_pending && !g_popup_at_begin && g.NavCursorVisible && g.NavId != 0 && !g.NavIdIsAlive && g.ActiveId == 0 &&
             !g.NavInitRequest && !g.NavMoveSubmitted && inside_content(g.NavWindow) &&
             !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup)) {
    // The focused control is gone (a page's state changed under it).
    g_pending = true;
    g_by_key = true;
  }
  g_fallback = 0;
  g_fallback_window = nullptr;
}

bool ui_page_key_pressed(ImGuiKey key) {
  const bool pressed = ImGui::IsKeyPressed(key, false);
  if (key != ImGuiKey_Space && key != ImGuiKey_Enter && key != ImGuiKey_KeypadEnter) return pressed;
  ImGuiContext& g = *GImGui;
  if (g.NavCursorVisible && g.NavId != 0 && g.NavId != g_placed) return false;
  ImGui::SetKeyOwner(key, page_key_owner());
  return pressed;
}
