// A UI context without a window for the page benchmarks: the display size
// given, the built-in font and the light theme. Main thread.
#pragma once

#include <imgui.h>

#include "ui/theme.h"

inline void bench_ui_context_create(ImVec2 display) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = display;
  io.DeltaTime = 1.0f / 60;
  ImFont* font = io.Fonts->AddFontDefault();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  ui_set_fonts(font, nullptr, nullptr);
  ui_apply_theme(true, 2);
}
