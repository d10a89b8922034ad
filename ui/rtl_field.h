// Line layout of text fields: where each typed character of a line ends up
// once the line is shaped, reordered and aligned, and the caret, hit-test and
// selection hooks of the UI library's text fields built on it. Lines without
// right-to-left letters are left to the library.
#pragma once

#include <cstdint>
#include <vector>

#include <imgui.h>

// One code point of a shaped line, in logical order.
struct LayoutGlyph {
  uint64_t start = 0;  // byte offsets into the line, half-open
  uint64_t end = 0;
  float left_x = 0.0f;  // on the drawn line, from 0 at its visual left end
  float right_x = 0.0f;
  uint8_t rtl = 0;         // 1 when in a right-to-left run
  uint8_t positioned = 0;  // 0 when reordering left the code point out
};

struct LineLayout {
  std::vector<LayoutGlyph> glyphs;
  float width = 0.0f;
  uint8_t direction = 0;  // base direction, 1 = right-to-left
};

// The layout of [begin, end) at the library's current font and size. The
// reference stays valid until the next call.
const LineLayout& rtl_line_layout(const char* begin, const char* end);

// Caret x offset of the caret's line (without its line feed); library_x is
// what the library computed.
float rtl_field_caret_x(const char* line_begin, const char* line_end, const char* caret, float library_x);
// Byte offset within the row under x (from the field text's left edge), or
// -1 to let the library decide.
int rtl_field_index_at_x(const char* row_begin, const char* row_end, float x, const char* text_begin);
// Paints the selection of one line; false leaves it to the library.
bool rtl_field_draw_selection(ImDrawList* draw_list, const char* line_begin, const char* line_end,
                              const char* sel_begin, const char* sel_end, const ImVec2& line_pos, float line_height,
                              ImU32 col, const ImVec4& clip_rect);

// Installs the three hooks above into the UI library.
void rtl_install_caret_hooks();
