// The mirrored (right-to-left) layout of the whole window.
#pragma once

#include <imgui.h>

void rtl_set_direction(bool mirrored);
bool rtl_is_mirroring();
void rtl_keep_ltr_begin();
void rtl_keep_ltr_end(const ImVec2& min, const ImVec2& max);
void rtl_record_text_run(ImDrawList* draw_list, int first_vertex, int end_vertex, float clip_left, float clip_right);
void rtl_mirror_input();
void rtl_mirror_draw_data(ImDrawData* data);
