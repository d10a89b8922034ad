// The mirrored (right-to-left) layout of the whole window.
#pragma once

#include <imgui.h>

void rtl_set_direction(bool mirrored);
bool rtl_is_mirroring();
void rtl_keep_ltr_begin();
void rtl_keep_ltr_end(const ImVec2& min, const ImVec2& max);
void rtl_record_text_run(ImDrawList* draw_list, int first_vertex, int end_vertex, float clip_left, float clip_right);
// Keeps marks that must not be mirrored upright (a tick in its box): each
// shape drawn into the list since the given vertex count that lies
// wholly within [left, right] moves with that span as one block to its
// mirrored place instead of being flipped. Text keeps its own place as ever.
void rtl_keep_upright(ImDrawList* draw_list, int first_vertex, float left, float right);
void rtl_mirror_input();
void rtl_mirror_draw_data(ImDrawData* data);
