// A UI context without a window for the page benchmarks: the display size
// given, the built-in font and the light theme. Main thread.
#pragma once

#include <imgui.h>

#include "tests/support/ui_headless.h"
#include "ui/theme.h"

// With a font size, the font is drawn at that size (its glyphs made as they
// are drawn), as the program's 16 pixels.
inline void bench_ui_context_create(ImVec2 display, float font_size = 0) {
  ImFont* font = ui_headless_context_create(display, font_size > 0);
  ui_set_fonts(font, nullptr, nullptr);
  ui_apply_theme(true, 2);
  if (font_size > 0) ImGui::GetStyle().FontSizeBase = font_size;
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
