// Placeholder bodies until the right-to-left layer is built: English text
// needs none of them.
#include "ui/rtl.h"

void rtl_install_hooks() {}
void rtl_mirror_input() {}
void rtl_mirror_draw_data(ImDrawData*) {}
void rtl_capture_frame_begin() {}
void rtl_text_selection(bool) {}
void rtl_set_direction(bool) {}
