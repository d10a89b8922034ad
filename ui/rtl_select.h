// On-screen text selection: what was drawn this frame, and selecting it.
#pragma once

#include <string>

#include <imgui.h>

void rtl_capture_frame_begin();
void rtl_capture_text(ImDrawList* draw_list, float font_size, const ImVec2& pos, float wrap_width,
                      const ImVec4& clip_rect, const char* begin, const char* end);
void rtl_capture_add(ImDrawList* draw_list, const ImVec4& rect, const std::string& text);
void rtl_capture_exclude(const ImVec2& min, const ImVec2& max);
void rtl_capture_suspend(int delta);
bool rtl_select_at(const ImVec2& point);
void rtl_text_selection(bool touch);
