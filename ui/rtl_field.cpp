// Line layout of text fields and the caret, hit-test and selection hooks.
#include "ui/rtl_field.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "ui/rtl_hooks.h"
#include "ui/rtl_shape.h"
#include "ui/translate.h"

namespace {

// Counts cached lines; going over it empties the whole cache.
constexpr size_t kCacheLimit = 2000;
// Counts bytes of a cache key, font size prefix included. Lines with longer keys are not cached.
constexpr size_t kKeyLimit = 1024;


// Lays out one line in two orders. The glyphs stay in logical (text) order with their byte ranges,
// while their x positions come from walking the reordered line from left to right. This lets
// callers go from byte to x and back. The line must not hold its line feed.
LineLayout build_layout(const char* begin, const char* end) {
  LineLayout layout;
  const size_t length = static_cast<size_t>(end - begin);

  std::vector<uint32_t> cps;
  std::vector<uint64_t> offsets;  // per code point, plus the line's length
  auto p = reinterpret_cast<const unsigned char*>(begin);
  auto e = reinterpret_cast<const unsigned char*>(end);
  while (p < e) {
    offsets.push_back(static_cast<uint64_t>(reinterpret_cast<const char*>(p) - begin));
    cps.push_back(rtl_decode_utf8(p, e));
  }
  offsets.push_back(length);

  std::vector<int> source;
  const std::vector<uint32_t> shaped = rtl_shape_arabic(cps, &source);
  layout.glyphs.resize(shaped.size());
  // A glyph's bytes run up to the start of the next glyph, so letters joined into one glyph are
  // covered together. With code points at bytes 0, 2 and 4, and sources 0 and 2, the first glyph
  // spans 0 to 4.
  for (size_t k = 0; k < shaped.size(); ++k) {
    layout.glyphs[k].start = offsets[static_cast<size_t>(source[k])];
    layout.glyphs[k].end = k + 1 < shaped.size() ? offsets[static_cast<size_t>(source[k + 1])] : length;
  }

  layout.direction = rtl_base_direction(begin, end);
  std::vector<int> index(shaped.size());
  // Starts as 0, 1, 2 and so on; reordering permutes it along with the text, so index[v] is the
  // logical glyph shown at visual place v.
  for (size_t k = 0; k < index.size(); ++k) index[k] = static_cast<int>(k);
  std::vector<uint8_t> flags;
  const std::vector<uint32_t> visual = rtl_reorder(shaped, layout.direction, &index, &flags);

  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  float x = 0.0f;
  std::string one;
  for (size_t v = 0; v < visual.size(); ++v) {
    one.clear();
    rtl_append_utf8(one, visual[v]);
    const float width = font->CalcTextSizeA(size, FLT_MAX, 0.0f, one.data(), one.data() + one.size()).x;
    LayoutGlyph& g = layout.glyphs[static_cast<size_t>(index[v])];
    // When several visual places map to one glyph, its box grows to cover them all.
    if (g.positioned) {
      g.left_x = std::min(g.left_x, x);
      g.right_x = std::max(g.right_x, x + width);
    } else {
      g.left_x = x;
      g.right_x = x + width;
    }
    g.rtl = flags[v];
    g.positioned = 1;
    x += width;
  }
  layout.width = x;

  // Code points left out by reordering sit on the trailing edge of the
  // positioned glyph before them.
  float trailing = 0.0f;
  for (LayoutGlyph& g : layout.glyphs) {
    if (g.positioned) {
      trailing = g.rtl ? g.left_x : g.right_x;
    } else {
      // Gets no width of its own. One that comes before the first positioned glyph sits at 0.
      g.left_x = g.right_x = trailing;
    }
  }
  return layout;
}

float alignment_offset(const LineLayout& layout) {
  return layout.direction == 1 ? std::max(0.0f, rtl_field_text_width - layout.width) : 0.0f;
}

const char* without_line_feed(const char* begin, const char* end) {
  return end > begin && end[-1] == '\n' ? end - 1 : end;
}

// True for an empty range too, which rtl_field_caret_x relies on for an empty field.
bool only_blanks(const char* begin, const char* end) {
  for (const char* s = begin; s < end; ++s)
    if (*s != ' ' && *s != '\t' && *s != '\n') return false;
  return true;
}

}  // namespace

// Use the returned reference before the next call, which may clear the cache or overwrite the
// spare layout.
const LineLayout& rtl_line_layout(const char* begin, const char* end) {
  static std::unordered_map<std::string, LineLayout> cache;
  static LineLayout spare;
  char head[32];
  // Widths depend on the font size, so the same text at another size needs its own entry.
  std::snprintf(head, sizeof head, "%.2f|", ImGui::GetFontSize());
  std::string key = head;
  key.append(begin, end);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  if (cache.size() > kCacheLimit) cache.clear();
  LineLayout layout = build_layout(begin, end);
  // A long line is built anew on each call and held only in the single spare slot, which keeps
  // large texts from filling the cache.
  if (key.size() > kKeyLimit) {
    spare = std::move(layout);
    return spare;
  }
  return cache.emplace(std::move(key), std::move(layout)).first->second;
}

float rtl_field_caret_x(const char* line_begin, const char* line_end, const char* caret, float library_x) {
  if (!line_begin || !line_end || !caret || line_end < caret || line_end < line_begin || caret < line_begin)
    return library_x;
  // Has to come before the next test, which would return library_x for an empty line.
  if (only_blanks(line_begin, line_end) && tr_language() == "ar")
    return std::max(0.0f, rtl_field_text_width - 1.0f);  // an empty field's caret sits at its right edge
  if (line_begin == line_end || !rtl_has_rtl_letters(line_begin, line_end)) return library_x;

  line_end = without_line_feed(line_begin, line_end);
  const LineLayout& layout = rtl_line_layout(line_begin, line_end);
  const float offset = alignment_offset(layout);
  if (layout.glyphs.empty()) return offset;

  // A caret after the line feed is pulled back to the end of the visible text.
  const uint64_t at = static_cast<uint64_t>(std::min(line_end, caret) - line_begin);
  // No glyph precedes the caret here, so it takes the leading edge of the first one: the right
  // side if that runs right to left.
  if (at == 0) {
    const LayoutGlyph& first = layout.glyphs.front();
    return offset + (first.rtl ? first.right_x : first.left_x);
  }
  const LayoutGlyph* before = &layout.glyphs.back();
  for (const LayoutGlyph& g : layout.glyphs) {
    // The caret belongs to the glyph before it: with ranges 0 to 2 and 2 to 4, byte 2 picks the
    // first. Inside a joined glyph it goes to that glyph's trailing edge. If nothing matches, the
    // last glyph is used.
    if (g.start < at && at <= g.end) {
      before = &g;
      break;
    }
  }
  return offset + (before->rtl ? before->left_x : before->right_x);
}

// Gives a byte offset from row_begin, or -1 for an empty row or one without right-to-left letters.
int rtl_field_index_at_x(const char* row_begin, const char* row_end, float x, const char* /*text_begin*/) {
  if (!row_begin || !row_end || row_end <= row_begin || !rtl_has_rtl_letters(row_begin, row_end)) return -1;
  row_end = without_line_feed(row_begin, row_end);
  const LineLayout& layout = rtl_line_layout(row_begin, row_end);
  x -= alignment_offset(layout);
  if (layout.glyphs.empty()) return 0;

  const LayoutGlyph* leftmost = nullptr;
  const LayoutGlyph* rightmost = nullptr;
  for (const LayoutGlyph& g : layout.glyphs) {
    if (!g.positioned) continue;
    if (g.left_x <= x && x < g.right_x) {
      const bool left_half = x < (g.left_x + g.right_x) * 0.5f;
      // The left half of a left-to-right glyph is its start, but of a right-to-left glyph its end.
      // For a right-to-left glyph from 10 to 20, x = 12 gives the end and x = 17 the start.
      return static_cast<int>(left_half == (g.rtl != 0) ? g.end : g.start);
    }
    // Glyphs are in logical order, so the outermost ones on screen have to be searched for; they
    // answer clicks beyond either end of the line.
    if (!leftmost || g.left_x < leftmost->left_x) leftmost = &g;
    if (!rightmost || g.right_x > rightmost->right_x) rightmost = &g;
  }
  if (!leftmost) return 0;
  if (x < leftmost->left_x) return static_cast<int>(leftmost->rtl ? leftmost->end : leftmost->start);
  return static_cast<int>(rightmost->rtl ? rightmost->start : rightmost->end);
}

// Returns false, having drawn nothing, for lines without right-to-left letters.
bool rtl_field_draw_selection(ImDrawList* draw_list, const char* line_begin, const char* line_end,
                              const char* sel_begin, const char* sel_end, const ImVec2& line_pos, float line_height,
                              ImU32 col, const ImVec4& clip_rect) {
  if (!line_begin || !line_end || line_end <= line_begin || !rtl_has_rtl_letters(line_begin, line_end)) return false;
  line_end = without_line_feed(line_begin, line_end);
  const LineLayout& layout = rtl_line_layout(line_begin, line_end);
  if (layout.glyphs.empty()) return true;

  const float x0 = line_pos.x + alignment_offset(layout);
  for (const LayoutGlyph& g : layout.glyphs) {
    // Selects by bytes but draws a box per glyph, since in mixed text one selected range can lie
    // in separate pieces on screen. Touching ends don't count as overlap, so an empty selection at
    // a glyph's edge marks nothing.
    if (!g.positioned || !(sel_begin < line_begin + g.end && line_begin + g.start < sel_end)) continue;
    const ImVec2 min(std::max(x0 + g.left_x, clip_rect.x), std::max(line_pos.y, clip_rect.y));
    const ImVec2 max(std::min(x0 + g.right_x, clip_rect.z), std::min(line_pos.y + line_height, clip_rect.w));
    if (max.x > min.x && max.y > min.y) draw_list->AddRectFilled(min, max, col);
  }
  return true;
}

// Once set, these hooks are also reached for plain left-to-right lines, where they give library_x,
// -1 and false; the one exception is the caret of a blank line when the language is Arabic.
void rtl_install_caret_hooks() {
  rtl_hook_caret_x = rtl_field_caret_x;
  rtl_hook_index_at_x = rtl_field_index_at_x;
  rtl_hook_draw_selection = rtl_field_draw_selection;
}
