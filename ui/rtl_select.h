// On-screen text selection: what was drawn this frame, and selecting it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

// One text run drawn this frame: its draw list, its visible rectangle
// (left, top, right, bottom) in layout coordinates and its text (logical
// order, after translation, trimmed).
struct CapturedText {
  ImDrawList* draw_list = nullptr;
  ImVec4 rect;
  std::string text;
  // A drawn run is measured only when a selection needs its rectangle:
  // measuring every frame would load glyphs the frame never draws.
  bool measured = true;
  ImFont* font = nullptr;
  float font_size = 0;
  ImVec2 pos;
  float wrap_width = 0;
  ImVec4 clip_rect;
  std::string source;  // the text as drawn
};

void rtl_capture_frame_begin();
void rtl_capture_text(ImDrawList* draw_list, float font_size, const ImVec2& pos, float wrap_width,
                      const ImVec4& clip_rect, const char* begin, const char* end);
void rtl_capture_add(ImDrawList* draw_list, const ImVec4& rect, const std::string& text);
void rtl_capture_exclude(const ImVec2& min, const ImVec2& max);
void rtl_capture_suspend(int delta);
bool rtl_select_at(const ImVec2& point);
void rtl_text_selection(bool touch);

// The runs captured so far this frame.
const std::vector<CapturedText>& rtl_captured_texts();
// True while a selection is shown.
bool rtl_selection_active();
// The action of the "Read aloud" button; empty (no button) by default.
void rtl_set_read_aloud_action(std::function<void(const std::string&)> action);
