// A UI context without a window for widget tests: each frame draws into one
// fixed window, and the vertices drawn can be measured by colour.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/ui_headless.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"

// A UI context of the given display size with the built-in font (see
// ui_headless_context_create).
inline ImFont* ui_test_context_create(ImVec2 display, bool glyphs_on_demand = false) {
  return ui_headless_context_create(display, glyphs_on_demand);
}

// The texts drawn without an Arabic entry since the last call, less the
// student's own `kept` texts and their starts cut with "…".
inline std::vector<std::string> tr_misses_except(const std::vector<std::string>& kept) {
  static const std::string kEllipsis = "\xE2\x80\xA6";
  auto is_kept = [&](const std::string& m) {
    for (const std::string& k : kept) {
      if (m == k) return true;
      if (m.ends_with(kEllipsis) && k.starts_with(m.substr(0, m.size() - kEllipsis.size()))) return true;
    }
    return false;
  };
  std::vector<std::string> left;
  for (const std::string& m : tr_take_misses())
    if (!is_kept(m)) left.push_back(m);
  return left;
}

inline const ImGuiWindowFlags kFixed = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings;

class Gui : public ::testing::Test {
 protected:
  void SetUp() override {
    ImFont* font = ui_test_context_create(ImVec2(900, 700), true);
    ui_set_fonts(font, nullptr, nullptr);
    ui_apply_theme(true, 2);
    ImGui::GetStyle().FontSizeBase = 16;
    // Plain shapes, so vertex extents are the shapes' own.
    ImGui::GetStyle().AntiAliasedFill = false;
    ImGui::GetStyle().AntiAliasedLines = false;
    ui_set_narrow(false);
  }
  void TearDown() override {
    tr_set_language("en");
    ImGui::DestroyContext();
  }

  // Runs one frame with `body` drawn in the window "w" of the given width.
  template <class F>
  void frame(F&& body, float width = 600) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 680));
    ImGui::Begin("w", nullptr, kFixed);
    body();
    ImGui::End();
    ImGui::Render();
  }
  // Moves the mouse to p, presses and releases it: three frames.
  template <class F>
  void click(ImVec2 p, F&& body, float width = 600) {
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(p.x, p.y);
    frame(body, width);
    io.AddMouseButtonEvent(0, true);
    frame(body, width);
    io.AddMouseButtonEvent(0, false);
    frame(body, width);
  }
  static ImDrawList* draw_list() { return ImGui::FindWindowByName("w")->DrawList; }

  struct Extent {
    int count = 0;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
  };
  // Bounds of the vertices drawn in exactly this colour.
  static Extent extent_of(ImU32 col, ImDrawList* dl = nullptr) {
    if (!dl) dl = draw_list();
    Extent e;
    for (const ImDrawVert& v : dl->VtxBuffer) {
      if (v.col != col) continue;
      ++e.count;
      e.x0 = std::min(e.x0, v.pos.x);
      e.y0 = std::min(e.y0, v.pos.y);
      e.x1 = std::max(e.x1, v.pos.x);
      e.y1 = std::max(e.y1, v.pos.y);
    }
    return e;
  }
  static ImU32 u32(ImVec4 c) { return ImGui::GetColorU32(c); }
};
