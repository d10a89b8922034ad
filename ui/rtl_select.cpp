// Placeholder bodies: the on-screen text selection is being built.
#include "ui/rtl_select.h"

void rtl_capture_frame_begin() {}
void rtl_capture_text(ImDrawList*, float, const ImVec2&, float, const ImVec4&, const char*, const char*) {}
void rtl_capture_add(ImDrawList*, const ImVec4&, const std::string&) {}
void rtl_capture_exclude(const ImVec2&, const ImVec2&) {}
void rtl_capture_suspend(int) {}
bool rtl_select_at(const ImVec2&) { return false; }
void rtl_text_selection(bool) {}
