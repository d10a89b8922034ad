// Touch drag scrolling and touch-safe sliders.
#pragma once

#include <imgui.h>

void ui_touch_scroll_frame();
// Counts for one run of ui_touch_scroll_frame, which clears it. It keeps a drag from starting but
// does not stop one already running.
void ui_block_touch_scroll();
bool ui_touch_scrolling();
bool ui_slider_int(const char* label, int* value, int min, int max, const char* format = "%d",
                   ImGuiSliderFlags flags = 0);
bool ui_slider_float(const char* label, float* value, float min, float max, const char* format = "%.3f",
                     ImGuiSliderFlags flags = 0);
void ui_keep_active_above(float screen_y);
