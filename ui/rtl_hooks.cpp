// The text hooks: every text the UI library measures or draws passes here.
// Text without right-to-left letters goes to the library's own routines with
// the caller's arguments unchanged.
#include "ui/rtl_hooks.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include <imgui_internal.h>

#include "ui/layout.h"
#include "ui/rtl_field.h"
#include "ui/rtl_mirror.h"
#include "ui/rtl_shape.h"
#include "ui/translate.h"

// Both main hooks first swap the text for its translation. They then hand it to the font as it is
// or, when it holds right-to-left letters, cut it into lines that are shaped and handled one by
// one. Measuring and drawing share the splitting and shaping, so for the same wrap width they
// agree on breaks and widths. Whatever is drawn goes through draw_run, which records its vertices
// for the mirror pass. Field begin and end must come in pairs, because the depth they keep changes
// how lines are placed and mutes the cut-text watch. The find and cut-text results wait in
// file-level state until a caller takes them.
RtlCaptureHook rtl_capture_hook = nullptr;


namespace {

int g_field_depth = 0;  // library text fields being drawn right now
bool g_watch_cut = false;
std::vector<std::string> g_cut_texts;
std::string g_find_target;
std::string g_find_drawn_target;  // the target's translation
bool g_find_exact = false;        // the whole text, not a part of it
bool g_found = false;
// Meaningful only while g_found is true.
ImVec2 g_found_centre;

// A label's text without an icon glyph (private use area) and its blanks,
// before or after the words.
bool icon_lead(std::string_view text) {
  // 0xEE and 0xEF lead the three-byte UTF-8 forms of U+E000 to U+FFFF, the range that holds the
  // private use area.
  const unsigned char c = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
  return text.size() >= 3 && (c == 0xEE || c == 0xEF);
}
std::string_view without_icon(std::string_view text) {
  if (icon_lead(text)) {
    text.remove_prefix(3);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  // Neither lead byte can occur inside another UTF-8 sequence, so a hit here is a whole final
  // character.
  if (text.size() >= 3 && icon_lead(text.substr(text.size() - 3))) {
    text.remove_suffix(3);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  }
  return text;
}

void note_if_found(ImFont* font, float size, const ImVec2& pos, const ImVec4& clip, std::string_view own,
                   const char* begin, const char* end, float wrap_width) {
  const std::string_view drawn(begin, static_cast<size_t>(end - begin));
  // The translated target is tested for emptiness first, since searching for an empty string would
  // match every text.
  const bool match = g_find_exact ? without_icon(own) == g_find_target ||
                                        (!g_find_drawn_target.empty() && without_icon(drawn) == g_find_drawn_target)
                                  : own.find(g_find_target) != std::string_view::npos ||
                                        (!g_find_drawn_target.empty() &&
                                         drawn.find(g_find_drawn_target) != std::string_view::npos);
  if (!match || pos.y >= clip.w || pos.y + size <= clip.y || pos.x >= clip.z) return;
  if (const ImGuiWindow* window = ImGui::GetCurrentWindowRead(); window && window->Hidden) return;
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, wrap_width, begin, end);
  g_found = true;
  // The width is trimmed at the clip's right edge and the height to one line, so the point falls
  // on the first line's visible part. With pos.x 100, a width of 300 and the clip ending at 200, x
  // is 100 + 100 / 2 = 150.
  g_found_centre = ImVec2(pos.x + std::min(extent.x, clip.z - pos.x) / 2, pos.y + std::min(extent.y, size) / 2);
}

void note_if_cut(ImFont* font, float size, const ImVec2& pos, const ImVec4& clip, const char* begin,
                 const char* end, float wrap_width) {
  if (g_field_depth > 0 || begin == end || pos.y >= clip.w || pos.y + size <= clip.y) return;
  // A window's hidden frames (a tooltip's first one is laid out before it
  // knows its size) are never shown.
  if (const ImGuiWindow* window = ImGui::GetCurrentWindowRead(); window && window->Hidden) return;
  const float right = pos.x + font->CalcTextSizeA(size, FLT_MAX, wrap_width, begin, end).x;
  // The text must straddle an edge by more than one unit; one lying wholly outside is not cut.
  // With a clip of 0 to 200, a text from 150 to 200.8 passes and one from 150 to 202 is noted.
  const bool cut = (pos.x < clip.z && right > clip.z + 1.0f) || (right > clip.x && pos.x < clip.x - 1.0f);
  if (!cut) return;
  std::string text(begin, end);
  if (std::find(g_cut_texts.begin(), g_cut_texts.end(), text) == g_cut_texts.end())
    g_cut_texts.push_back(std::move(text));
}

// The library's start of the next line after a wrap point: blanks skipped.
const char* next_line_start(const char* s, const char* end, int flags) {
  if (flags & kRtlTextWrapKeepBlanks) return s;
  while (s < end && (*s == ' ' || *s == '\t')) ++s;
  return s;
}

// The text of a line as drawn: shaped and in visual order when it holds
// right-to-left letters.
std::string visible_text(const TextLine& line) {
  if (rtl_has_rtl_letters(line.begin, line.end)) return rtl_shape_line(line.begin, line.end);
  return std::string(line.begin, line.end);
}

// No maximum and no wrap width, so a shaped line is measured whole.
float text_width(ImFont* font, float size, const std::string& text) {
  return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

// Draws with the library and records the new vertices for mirroring.
void draw_run(ImFont* font, ImDrawList* draw_list, float size, const ImVec2& pos, ImU32 col, const ImVec4& clip,
              const char* begin, const char* end, float wrap_width, bool cpu_fine_clip) {
  if (g_watch_cut) note_if_cut(font, size, pos, clip, begin, end, wrap_width);
  // The vertex counts before and after the call bracket this run. A text clipped away entirely
  // adds none, and the recorder ignores an empty range.
  const int before = draw_list->VtxBuffer.Size;
  font->RenderText(draw_list, size, pos, col, clip, begin, end, wrap_width, cpu_fine_clip);
  rtl_record_text_run(draw_list, before, draw_list->VtxBuffer.Size, clip.x, clip.z);
}

}  // namespace

void rtl_watch_cut_texts(bool on) {
  // Switching off drops what was noted, so take the texts first.
  g_watch_cut = on;
  if (!on) g_cut_texts.clear();
}

std::vector<std::string> rtl_take_cut_texts() { return std::exchange(g_cut_texts, {}); }

void rtl_find_text(const std::string& target) {
  // "=OK" looks for the whole text "OK"; a lone "=" is searched for as itself.
  g_find_exact = target.size() > 1 && target[0] == '=';
  g_find_target = g_find_exact ? target.substr(1) : target;
  // Translated once, here; a later change of language is not picked up until the next call.
  const std::string drawn = tr_string(g_find_target);
  g_find_drawn_target = drawn == g_find_target ? std::string() : drawn;
  g_found = false;
}

bool rtl_found_text(ImVec2* centre) {
  const bool found = g_found;
  if (found && centre) *centre = g_found_centre;
  // Asking ends the search, found or not: an empty target stops the check in the draw hook.
  g_find_target.clear();
  g_find_drawn_target.clear();
  g_found = false;
  return found;
}

void rtl_install_hooks() {
  rtl_hook_render_text = rtl_render_text_hook;
  rtl_hook_calc_text_size = rtl_calc_text_size_hook;
  rtl_hook_field_begin = rtl_text_field_begin;
  rtl_hook_field_end = rtl_text_field_end;
  rtl_install_caret_hooks();
}

void rtl_render_text_hook(ImFont* font, ImDrawList* draw_list, float size, const ImVec2& pos, ImU32 col,
                          const ImVec4& clip_rect, const char* text_begin, const char* text_end, float wrap_width,
                          bool cpu_fine_clip) {
  if (!text_end) text_end = text_begin + std::strlen(text_begin);
  // Taken before the translation replaces the pointers, so that a search can still match the
  // caller's wording.
  const std::string_view own(text_begin, static_cast<size_t>(text_end - text_begin));
  if (const std::string* t = tr_lookup(text_begin, text_end)) {
    text_begin = t->data();
    text_end = t->data() + t->size();
  }
  if (!g_find_target.empty()) note_if_found(font, size, pos, clip_rect, own, text_begin, text_end, wrap_width);
  if (rtl_capture_hook) rtl_capture_hook(draw_list, size, pos, wrap_width, clip_rect, text_begin, text_end);

  if (text_begin == text_end || !rtl_has_rtl_letters(text_begin, text_end)) {
    draw_run(font, draw_list, size, pos, col, clip_rect, text_begin, text_end, wrap_width, cpu_fine_clip);
    return;
  }

  const std::vector<TextLine> lines =
      rtl_split_lines(font, size, text_begin, text_end, wrap_width, cpu_fine_clip ? kRtlTextCpuFineClip : 0);
  float top = pos.y;
  if (top > clip_rect.w) return;
  // Never true inside a field, because the field's begin hook opens a keep-left-to-right region.
  const bool mirroring = rtl_is_mirroring();
  const bool in_field = rtl_in_text_field();
  for (size_t i = 0; i < lines.size(); ++i) {
    const TextLine& line = lines[i];
    // Blank lines and lines above the clip are not drawn but still move top down below.
    if (top + size >= clip_rect.y && line.begin != line.end) {
      const std::string text = visible_text(line);
      const float width = text_width(font, size, text);
      const bool rtl = line.direction == 1;
      // Unmirrored, a wrapped right-to-left line moves to the right of its box: wrap width 300 and
      // line width 120 add 180. Mirrored, it stays at the left, since the flip of the whole run
      // brings it to the right. An unwrapped line too long for its clip is moved so its right end,
      // where reading starts, meets the clip's right edge: clip 0 to 200 and width 260 give x =
      // -60.
      float x = pos.x;
      if (wrap_width > 0 && rtl && !mirroring && !in_field) {
        x += std::max(0.0f, wrap_width - width);  // right-aligned in the wrap box
      } else if (in_field) {
        if (rtl) x += std::max(0.0f, rtl_field_text_width - width);
      } else if (wrap_width <= 0 && rtl && mirroring && x <= clip_rect.x + size) {
        // Keep the start of the line visible once mirrored.
        if (x + width > clip_rect.z) x = clip_rect.z - width;
      }
      // The line is already cut and in visual order; wrapping it again would break it in the wrong
      // places, hence 0.
      draw_run(font, draw_list, size, ImVec2(x, top), col, clip_rect, text.data(), text.data() + text.size(), 0.0f,
               cpu_fine_clip);
    }
    if (i + 1 == lines.size() || top + size > clip_rect.w) break;
    top += size;
  }
}

ImVec2 rtl_calc_text_size_hook(ImFont* font, float size, float max_width, float wrap_width, const char* text_begin,
                               const char* text_end, const char** remaining) {
  if (!text_end) text_end = text_begin + std::strlen(text_begin);
  // The caller wants a position in its own text, so this path neither translates nor shapes.
  if (remaining) return font->CalcTextSizeA(size, max_width, wrap_width, text_begin, text_end, remaining);
  if (const std::string* t = tr_lookup(text_begin, text_end)) {
    text_begin = t->data();
    text_end = t->data() + t->size();
  }
  if (!rtl_has_rtl_letters(text_begin, text_end))
    return font->CalcTextSizeA(size, max_width, wrap_width, text_begin, text_end, nullptr);

  const std::vector<TextLine> lines = rtl_split_lines(font, size, text_begin, text_end, wrap_width, 0);
  float width = 0.0f;
  for (const TextLine& line : lines)
    if (line.begin != line.end) width = std::max(width, text_width(font, size, visible_text(line)));
  // Blank lines add height but no width, matching how the draw hook advances.
  return ImVec2(width, size * static_cast<float>(lines.size()));
}

std::vector<TextLine> rtl_split_lines(ImFont* font, float size, const char* begin, const char* end,
                                      float wrap_width, int flags) {
  std::vector<TextLine> lines;
  const char* piece = begin;
  while (true) {
    const char* feed = static_cast<const char*>(std::memchr(piece, '\n', static_cast<size_t>(end - piece)));
    const char* piece_end = feed ? feed : end;
    // Taken from the whole paragraph, so a wrapped line holding only Latin words still aligns with
    // its neighbours.
    const uint8_t direction = rtl_base_direction(piece, piece_end);
    if (wrap_width > 0 && piece < piece_end) {
      const char* s = piece;
      while (s < piece_end) {
        const char* wrap = font->CalcWordWrapPosition(size, s, piece_end, wrap_width);
        // At least one byte is consumed per line; a wrap position equal to s would otherwise loop
        // forever.
        const char* line_end = std::clamp(wrap, s + 1, piece_end);
        lines.push_back({s, line_end, direction});
        s = next_line_start(line_end, piece_end, flags);
      }
    } else {
      // Also taken for an empty piece, for which the wrapping loop would add no line: "a\n\nb"
      // keeps its middle line.
      lines.push_back({piece, piece_end, direction});
    }
    if (!feed) break;
    piece = feed + 1;
  }
  return lines;
}

void rtl_text_field_begin(const char* label, const char* hint) {
  ++g_field_depth;
  rtl_keep_ltr_begin();  // also suspends text capture
  tr_limit_to_labels(label, hint);
}

void rtl_text_field_end(const ImVec2& frame_min, const ImVec2& frame_max) {
  rtl_note_text_field(frame_min, frame_max);
  tr_unlimit();
  // Closes the region opened at begin: everything drawn since then moves as one block with the
  // frame's horizontal span, so the field's contents are not flipped.
  rtl_keep_ltr_end(frame_min, frame_max);
  // A stray end cannot push the depth below zero.
  if (g_field_depth > 0) --g_field_depth;
}

bool rtl_in_text_field() { return g_field_depth > 0; }
