// The Planner screen drawn headless, with helpers its tests share: the tabs'
// bodies drawn in the fixture's window "w", presses by label, and toasts.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "plan/screens/planner_screen.h"
#include "support/screen_fixture.h"
#include "ui/translate.h"

class PlannerScreenFixture : public ScreenFixture<PlannerScreenState> {
 protected:
  json& put_record(const char* collection, json record) { return store_put(app_.store, collection, record); }
  json* get(const char* collection, const std::string& id) { return store_get(app_.store, collection, id); }
  // One frame of `body` in the window "w", 1000 pixels wide unless told.
  template <class F>
  void draw(F&& body, float width = 1000) {
    frame([&] { body(); }, width);
  }
  // Presses the item of that label (its full id text, "##" part included)
  // in the window or popup named: a frame to settle, then two with the press.
  template <class F>
  void press_in(const char* window, const char* label, F&& body, float width = 1000) {
    draw(body, width);
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    ASSERT_NE(w, nullptr) << window;
    ImGui::ActivateItemByID(ImHashStr(label, 0, w->ID));
    draw(body, width);
    draw(body, width);
  }
  // Focuses the text field of that id (its text selected), types the text
  // over it, presses Enter and lets the field go, a frame of `show` between.
  template <class F>
  void type_and_enter(ImGuiID id, const char* text, F&& show) {
    show();
    ImGui::ActivateItemByID(id);
    GImGui->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
    show();
    ImGuiIO& io = ImGui::GetIO();
    io.AddInputCharactersUTF8(text);
    show();
    io.AddKeyEvent(ImGuiKey_Enter, true);
    show();
    io.AddKeyEvent(ImGuiKey_Enter, false);
    show();
    ImGui::ClearActiveID();
    show();
  }
};
