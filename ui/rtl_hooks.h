// The text hooks inside the UI library: shaping, translation and right-to-left
// placement of every text it measures or draws, and the text-field hooks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

// One line of a text to draw or measure.
struct TextLine {
  const char* begin = nullptr;
  const char* end = nullptr;
  uint8_t direction = 0;  // 1 = right-to-left
};

// Flags of rtl_split_lines: the library's fine clipping (passed through to
// its text drawing), and keeping the blanks after a wrap point.
enum : int {
  kRtlTextCpuFineClip = 1 << 0,
  kRtlTextWrapKeepBlanks = 1 << 1,
};

// Called by the text draw hook with every text it draws (after translation)
// while set; the text selection sets it at the start of every frame.
using RtlCaptureHook = void (*)(ImDrawList* draw_list, float font_size, const ImVec2& pos, float wrap_width,
                                const ImVec4& clip_rect, const char* begin, const char* end);
extern RtlCaptureHook rtl_capture_hook;


// Finding a drawn text for scripts: while a target is set, every text drawn
// on show whose own (untranslated) or drawn form holds it is noted; the last
// one drawn wins (popups come last). A target "=TEXT" matches only the whole
// text (besides an icon glyph). The centre is in layout coordinates.
void rtl_find_text(const std::string& target);
bool rtl_found_text(ImVec2* centre);

// Watching for cut texts: while on, every text drawn across the left or right
// edge of its clip rectangle (so cut off by it) is noted once; for layout
// checks. Text fields are left out (they scroll their text).
void rtl_watch_cut_texts(bool on);
// The texts noted since the last call, in the order first drawn; clears them.
std::vector<std::string> rtl_take_cut_texts();

// Installs the hooks into the UI library; once, right after the UI context
// is created.
void rtl_install_hooks();

// Draws a text in place of the library's ImFont::RenderText.
void rtl_render_text_hook(ImFont* font, ImDrawList* draw_list, float size, const ImVec2& pos, ImU32 col,
                          const ImVec4& clip_rect, const char* text_begin, const char* text_end, float wrap_width,
                          bool cpu_fine_clip);
// Measures a text in place of the library's ImFont::CalcTextSizeA.
ImVec2 rtl_calc_text_size_hook(ImFont* font, float size, float max_width, float wrap_width, const char* text_begin,
                               const char* text_end, const char** remaining);
// Cuts a text at its line feeds and, with a wrap width above 0, at the
// library's wrap points. An empty text, or a final line feed, gives an
// empty line.
std::vector<TextLine> rtl_split_lines(ImFont* font, float size, const char* begin, const char* end,
                                      float wrap_width, int flags);

// Field hooks: around every text field of the library.
void rtl_text_field_begin(const char* label, const char* hint);
void rtl_text_field_end(const ImVec2& frame_min, const ImVec2& frame_max);
// True while a text field of the library is being drawn.
bool rtl_in_text_field();
