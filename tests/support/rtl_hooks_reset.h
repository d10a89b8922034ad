// Takes every text hook out of the UI library again, so that a test leaves
// the library as it found it.
#pragma once

#include <imgui.h>

#include "ui/rtl_hooks.h"

inline void rtl_test_remove_hooks() {
  rtl_hook_render_text = nullptr;
  rtl_hook_calc_text_size = nullptr;
  rtl_hook_field_begin = nullptr;
  rtl_hook_field_end = nullptr;
  rtl_hook_caret_x = nullptr;
  rtl_hook_index_at_x = nullptr;
  rtl_hook_draw_selection = nullptr;
  rtl_capture_hook = nullptr;
  rtl_field_text_width = 0;
}
