// A UI context without a window, for tests and benchmarks: the display size
// given and the built-in font. Main thread.
#pragma once

#include <imgui.h>

// Creates the context and gives the font. Its atlas is built at once, or,
// with glyphs_on_demand, the renderer is said to take new glyphs as they are
// drawn (then it must not be built first).
inline ImFont* ui_headless_context_create(ImVec2 display, bool glyphs_on_demand = false) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = display;
  io.DeltaTime = 1.0f / 60;
  ImFont* font = io.Fonts->AddFontDefault();
  if (glyphs_on_demand) {
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
  } else {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  return font;
}
