// The right-to-left text layer: Arabic shaping, mirrored layout, text hooks
// and on-screen selection. Only the entry points the rest of the program calls
// are declared here; they do nothing until that layer is built.
#pragma once

#include <functional>
#include <string>

struct ImDrawData;

void rtl_install_hooks();
void rtl_mirror_input();
void rtl_mirror_draw_data(ImDrawData* data);
void rtl_capture_frame_begin();
void rtl_text_selection(bool touch);
void rtl_set_direction(bool right_to_left);
