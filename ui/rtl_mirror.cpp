// Placeholder bodies: the mirrored layout is being built.
#include "ui/rtl_mirror.h"

void rtl_set_direction(bool) {}
bool rtl_is_mirroring() { return false; }
void rtl_keep_ltr_begin() {}
void rtl_keep_ltr_end(const ImVec2&, const ImVec2&) {}
void rtl_record_text_run(ImDrawList*, int, int, float, float) {}
void rtl_mirror_input() {}
void rtl_mirror_draw_data(ImDrawData*) {}
