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

// One frame: `draw` inside a window of that size at the origin.
template <class F>
void bench_ui_frame(ImVec2 size, F&& draw) {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(size);
  ImGui::Begin("cards", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
  draw();
  ImGui::End();
  ImGui::Render();
}
