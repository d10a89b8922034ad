/*
 * Draws the program's texts, buttons, input fields, choice boxes and combos on top of Dear ImGui,
 * adding theme colours, wrapping at the content edge and cutting with "…". Formatted texts pass
 * through ui_text_ex, which decides whether a text wraps, and the primary, ghost, danger and tool
 * buttons push their colours and end in ui_button, which shortens a label that is too wide.
 * Colours, fonts and style values pushed here are popped again before each function returns.
 * Several functions work on the library's last item, so a tooltip or ui_searching_mark must
 * directly follow the widget it belongs to.
 */
#include "ui/widgets.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include <imgui_internal.h>

#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/rtl_mirror.h"
#include "ui/theme.h"
#include "ui/translate.h"

namespace {

// Formats into the UI library's temporary buffer ("%s" passes through whole).
void text_v(const char* fmt, va_list args, bool wrap) {
  // For a plain "%s" these point straight at the argument, otherwise into the one buffer the
  // library shares between formatting calls, so the text has to be drawn before anything else is
  // formatted there.
  const char* start = nullptr;
  const char* end = nullptr;
  ImFormatStringToTempBufferV(&start, &end, fmt, args);
  ui_text_ex(start, end, wrap);
}

// The width the library gives a button of automatic size: the label without its "##" part, plus
// the frame padding on both sides.
float label_button_width(const char* label) {
  return ImGui::CalcTextSize(label, nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x;
}

// True for a label that starts with a three-byte private-use icon glyph.
bool starts_with_icon(const char* label) {
  // The bytes are compared unsigned because a plain char may be signed, and 0xEE would then never
  // match. The tests run left to right and stop at the terminator, so a short or empty label is
  // not read past its end, and after a true answer label + 3 still lies within the string.
  auto b = reinterpret_cast<const unsigned char*>(label);
  return (b[0] == 0xEE || b[0] == 0xEF) && b[1] != 0 && b[2] != 0;
}

// Holds a button's five colours for one scope. The count popped in the destructor must equal the
// pushes in the constructor, and copying is barred because a copy would pop the five a second
// time.
struct PushedColors {
  explicit PushedColors(ImVec4 button, ImVec4 hovered, ImVec4 held, ImVec4 text, ImVec4 border) {
    ImGui::PushStyleColor(ImGuiCol_Button, button);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hovered);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, held);
    ImGui::PushStyleColor(ImGuiCol_Text, text);
    ImGui::PushStyleColor(ImGuiCol_Border, border);
  }
  ~PushedColors() { ImGui::PopStyleColor(5); }
  PushedColors(const PushedColors&) = delete;
  PushedColors& operator=(const PushedColors&) = delete;
};

// Tells a keyboard hint from other bracketed text: "Ctrl+Z", "Esc" and "B" are hints, while "50%",
// "b" and an empty text are not.
bool is_key_hint(std::string_view hint) {
  if (hint.find("Ctrl") != std::string_view::npos) return true;
  if (hint == "PgUp" || hint == "PgDn" || hint == "Esc") return true;
  return hint.size() == 1 && hint[0] >= 'A' && hint[0] <= 'Z';
}

// Width of a text as the text hooks measure it (translated and shaped).
float drawn_width(ImFont* font, float size, const char* begin, const char* end) {
  // With no hook installed the font measures the bytes as they are. The width limit of FLT_MAX and
  // the wrap width of 0 keep the text from being wrapped while it is measured.
  if (rtl_hook_calc_text_size) return rtl_hook_calc_text_size(font, size, FLT_MAX, 0.0f, begin, end, nullptr).x;
  return font->CalcTextSizeA(size, FLT_MAX, 0.0f, begin, end).x;
}

// These flags apply to the items still to come, so this can be asked before the button is
// submitted, when its look has to be chosen.
bool drawing_disabled() { return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0; }

// A filled button (primary, danger) while disabled: no fill, an outline and
// faint text, drawn at full opacity so that the outline shows.
bool disabled_filled_button(const char* label, const ImVec2& size) {
  const ThemeColors& t = ui_theme();
  const ImVec4 clear(0, 0, 0, 0);
  PushedColors colors(clear, clear, clear, t.text_faint, t.border_strong);
  // BeginDisabled lowers the style's alpha and keeps the former value in DisabledAlphaBackup;
  // pushing that value undoes the dimming for this button alone. The item stays disabled, so it
  // still can't be clicked.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, GImGui->DisabledAlphaBackup);
  ui_push_font(1, 1.0f);
  const bool clicked = ui_button(label, size);
  ui_pop_font();
  ImGui::PopStyleVar();
  return clicked;
}

}  // namespace

// Draws a text and chooses where it wraps. With `wrap` it wraps at the content edge; without, it
// does so only when it is too wide and automatic wrapping is allowed. A wrap position the caller
// has already pushed wins in both cases, because `free` is then false and no other position is
// pushed over it.
void ui_text_ex(const char* text, const char* end, bool wrap) {
  if (!text) text = "";
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // Nothing shows in a collapsed or clipped window, so measuring and line flow are skipped.
  if (window->SkipItems) {
    ImGui::TextUnformatted(text, end);
    return;
  }
  const bool same_line = window->DC.IsSameLine;
  bool free = window->DC.TextWrapPos < 0.0f;
  if (!wrap && free) free = ui_auto_wrap_allowed();

  float w = 0;
  // Measuring costs time for each text drawn, so it is done only where the width is used: after
  // SameLine, or when an unwrapped text might have to wrap.
  if (same_line || (!wrap && free)) w = ImGui::CalcTextSize(text, end, false).x;
  // A paragraph can break inside its own lines, so it asks for at most 12 em of room on the
  // current line; an unwrapped text asks for its full width.
  if (same_line) ui_flow_wrap(wrap ? std::min(ui_em(12), w) : w);

  bool wrap_at_edge = false;
  if (wrap)
    wrap_at_edge = free;
  else if (free)
    wrap_at_edge = w > ImGui::GetContentRegionAvail().x + 1.0f;

  // The extra pixel in the test above keeps rounding from wrapping a text that just fits: with 200
  // pixels left, a text of 201 stays on one line and one of 202 wraps. A wrap position of 0 stands
  // for the content edge.
  if (wrap_at_edge) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text, end);
    ImGui::PopTextWrapPos();
  } else {
    ImGui::TextUnformatted(text, end);
  }
}

// Translates first and cuts afterwards, so that the cut falls in the text that is really shown; a
// cut English text would no longer match its entry. The result is the whole text when it fits, a
// shortened one with "…", or an empty string when not even the "…" fits.
std::string ui_ellipsize(ImFont* font, float size, const char* text, float max_width) {
  const char* end = text + std::strlen(text);
  if (const std::string* t = tr_lookup(text, end)) {
    text = t->data();
    end = text + t->size();
  }
  std::string out(text, end);
  if (drawn_width(font, size, out.data(), out.data() + out.size()) <= max_width) return out;
  static const char kEllipsis[] = "\xE2\x80\xA6";  // U+2026
  // The longest start, cut at a character boundary, that fits with the ellipsis.
  auto fits = [&](size_t n) {
    // Each try overwrites `out`, so after the search it holds the last length tried, not
    // necessarily the best one. Blanks before the cut are dropped so that the "…" follows a word
    // directly.
    out.assign(text, n);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += kEllipsis;
    return drawn_width(font, size, out.data(), out.data() + out.size()) <= max_width;
  };
  // UTF-8 continuation bytes have the form 10xxxxxx; stepping back over them leads to the first
  // byte of the character, so no letter is split.
  auto boundary = [&](size_t n) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
  };
  size_t lo = 0, hi = static_cast<size_t>(end - text);
  // A binary search over byte lengths. `hi` is always a length that is too long, at first the
  // whole text; `lo` is one that fits, or 0, which is not yet tested. Both stay on character
  // boundaries.
  while (lo + 1 < hi) {
    size_t mid = boundary((lo + hi) / 2);
    // Stepping back can land on `lo` again, which would loop for ever, so the next boundary after
    // `lo` is tried instead. With lo = 4, hi = 7 and one three-byte character between them, mid
    // goes from 5 back to 4, then forward to 7, and the search ends with 4.
    if (mid <= lo) {
      mid = lo + 1;
      while (mid < hi && (static_cast<unsigned char>(text[mid]) & 0xC0) == 0x80) ++mid;
      if (mid >= hi) break;
    }
    if (fits(mid)) lo = mid;
    else hi = mid;
  }
  // Zero was never tried in the loop, so the "…" alone is tested here.
  if (lo == 0 && !fits(0)) return std::string();
  // Called for its effect on `out`: it builds the text for the best length again.
  fits(lo);
  return out;
}

void ui_text_ellipsis(ImDrawList* draw_list, ImFont* font, float size, const ImVec2& pos, float max_x, ImU32 color,
                      const char* text) {
  // Most labels fit: measured and drawn as they are, with no copy.
  const char* end = text + std::strlen(text);
  // `max_x` is a position on the screen, not a width: text starting at 100 with a `max_x` of 260
  // has 160 pixels.
  if (drawn_width(font, size, text, end) <= max_x - pos.x) {
    draw_list->AddText(font, size, pos, color, text, end);
    return;
  }
  const std::string cut = ui_ellipsize(font, size, text, max_x - pos.x);
  draw_list->AddText(font, size, pos, color, cut.data(), cut.data() + cut.size());
}

void ui_text(const char* text, const char* end) { ui_text_ex(text, end, false); }

void ui_heading(const char* text) {
  ui_push_font(1, 1.18f);
  ui_text_ex(text, nullptr, false);
  ui_pop_font();
}

void ui_section_label(const char* text) {
  std::string shown = text ? text : "";
  // Only English is put in capitals. With another language on, the text must reach the look-up as
  // it was written: "Settings" is a key, "SETTINGS" is not. The change touches ASCII letters
  // alone, so the bytes of longer characters stay intact.
  if (!tr_is_active()) {
    for (char& c : shown)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  ui_push_font(1, 0.82f);
  ImGui::PushStyleColor(ImGuiCol_Text, ui_theme().text_faint);
  // Wrapped at the content edge rather than cut (a long one at large text).
  ui_text_ex(shown.c_str(), nullptr, true);
  ImGui::PopStyleColor();
  ui_pop_font();
}

void ui_textf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  text_v(fmt, args, false);
  va_end(args);
}

void ui_textf_wrapped(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  text_v(fmt, args, true);
  va_end(args);
}

void ui_textf_colored(const ImVec4& color, const char* fmt, ...) {
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  va_list args;
  va_start(args, fmt);
  text_v(fmt, args, false);
  va_end(args);
  ImGui::PopStyleColor();
}

void ui_textf_disabled(const char* fmt, ...) {
  // Only the colour is that of disabled text; the item itself isn't disabled.
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
  va_list args;
  va_start(args, fmt);
  text_v(fmt, args, false);
  va_end(args);
  ImGui::PopStyleColor();
}

void ui_textf_disabled_wrapped(const char* fmt, ...) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
  va_list args;
  va_start(args, fmt);
  text_v(fmt, args, true);
  va_end(args);
  ImGui::PopStyleColor();
}

// Unlike the other formatted texts without "wrapped" in their name, this one always asks for
// wrapping.
void ui_muted_textf(const char* fmt, ...) {
  ImGui::PushStyleColor(ImGuiCol_Text, ui_theme().text_muted);
  va_list args;
  va_start(args, fmt);
  text_v(fmt, args, true);
  va_end(args);
  ImGui::PopStyleColor();
}

// Lays a mark over the right end of the item drawn just before, normally a text field. It only
// adds to the draw list, so neither the layout nor the last item changes.
void ui_searching_mark() {
  const char* text = "Searching…";
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  const ImVec2 size = ImGui::CalcTextSize(text);
  const float pad = ImGui::GetStyle().FramePadding.x;
  // A field without room for the mark and its padding on both sides goes without it.
  if (max.x - min.x < size.x + 2 * pad) return;
  // In a field from x = 0 to 300, with a text 80 wide and a padding of 8, the mark starts at 300 -
  // 8 - 80 = 212 and its background at 204.
  const ImVec2 at(max.x - pad - size.x, min.y + (max.y - min.y - size.y) * 0.5f);
  // The patch takes the colour the field has in its present state, so it hides typed text beneath
  // the mark without standing out. It stops one pixel short of the edges to leave the border
  // visible.
  const ImGuiCol back = ImGui::IsItemActive()    ? ImGuiCol_FrameBgActive
                        : ImGui::IsItemHovered() ? ImGuiCol_FrameBgHovered
                                                 : ImGuiCol_FrameBg;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(at.x - pad, min.y + 1), ImVec2(max.x - 1, max.y - 1), ImGui::GetColorU32(back),
                    ImGui::GetStyle().FrameRounding);
  dl->AddText(at, ui_color_u32(ui_theme().text_faint), text);
}

void ui_text_wrapped_colored(const ImVec4& color, const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  ui_text_ex(text, nullptr, true);
  ImGui::PopStyleColor();
}

// A selectable row whose label may take several lines. The library's Selectable doesn't wrap, so
// an unlabelled one of the wrapped height is placed first and the text is drawn over it from the
// same start. Afterwards the last item is the text, not the row.
bool ui_wrapped_row(const char* label, bool selected) {
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float height = ImGui::CalcTextSize(label, nullptr, true, ImGui::GetContentRegionAvail().x).y;
  // Every row uses the name "##row", so the label has to tell them apart; two rows with equal
  // labels in one id scope would clash.
  ImGui::PushID(label);
  const bool clicked = ImGui::Selectable("##row", selected, 0, ImVec2(0, height));
  ImGui::PopID();
  ImGui::SetCursorScreenPos(start);
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(label);
  ImGui::PopTextWrapPos();
  return clicked;
}

void ui_text_right(const ImVec4& color, const char* text, bool semibold) {
  if (!text) text = "";
  // The font is pushed before measuring, so that the width matches the text as it is drawn.
  if (semibold) ui_push_font(1, 1.0f);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (!window->SkipItems) {
    float w = ImGui::CalcTextSize(text).x;
    float right = window->DC.CursorPos.x + ImGui::GetContentRegionAvail().x;
    ImGui::SameLine();
    // Never left of the previous item: a text too wide for the rest of the
    // line then moves to the next line instead of overlapping.
    window->DC.CursorPos.x = std::max(right - w, window->DC.CursorPos.x);
  }
  // Passing the text through "%s" keeps percent signs in it from being read as conversions.
  ui_textf_colored(color, "%s", text);
  if (semibold) ui_pop_font();
}

void ui_help_marker(const char* text) {
  ImGui::SameLine();
  ui_flow_wrap(ImGui::CalcTextSize(icon(Icon::info)).x);
  ImGui::PushStyleColor(ImGuiCol_Text, ui_theme().text_faint);
  ImGui::TextUnformatted(icon(Icon::info));
  ImGui::PopStyleColor();
  if (ImGui::BeginItemTooltip()) {
    // A tooltip window grows with its content, so a long help text needs a fixed wrap width.
    ImGui::PushTextWrapPos(ui_em(22));
    ImGui::TextUnformatted(text ? text : "");
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
}

// Draws a button, shortening the label when there is too little room. A fixed width too small for
// an icon label keeps just the icon; an automatic width larger than the rest of the line is cut
// with "…". In other cases the label goes to the library unchanged.
bool ui_button(const char* label, const ImVec2& size) {
  if (!label) label = "";
  if (size.x > 0 && starts_with_icon(label)) {
    // Two blanks part the icon from the words. The search starts after the icon's three bytes, and
    // a label without the two blanks is never reduced to its icon.
    const char* blanks = std::strstr(label + 3, "  ");
    if (blanks && size.x < label_button_width(label)) {
      // Icon only; "###" plus the whole label keeps the widget's identity
      // independent of the visible part.
      std::string shown(label, blanks);
      shown += "###";
      shown += label;
      ui_flow_wrap(size.x);
      return ImGui::Button(shown.c_str(), size);
    }
  }
  ui_flow_wrap(size.x > 0 ? size.x : label_button_width(label));
  // Read after ui_flow_wrap, since the room left depends on where that puts the button.
  const float avail = ImGui::GetContentRegionAvail().x;
  if (size.x <= 0 && avail > 0 && label_button_width(label) > avail) {
    // Wider than the room left: cut with "…" (after translation), the whole
    // label as the tooltip; "###" plus the label keeps the widget's identity.
    const char* end = ImGui::FindRenderedTextEnd(label);
    const std::string visible(label, end);
    // The text gets the room minus the padding on both sides: 200 pixels with a padding of 8 leave
    // 184.
    std::string shown = ui_ellipsize(ImGui::GetFont(), ImGui::GetFontSize(), visible.c_str(),
                                     avail - 2 * ImGui::GetStyle().FramePadding.x);
    shown += "###";
    shown += label;
    const bool clicked = ImGui::Button(shown.c_str(), ImVec2(avail, size.y));
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) ImGui::SetTooltip("%s", visible.c_str());
    return clicked;
  }
  return ImGui::Button(label, size);
}

bool ui_secondary_button(const char* label, const ImVec2& size) { return ui_button(label, size); }

bool ui_primary_button(const char* label, const ImVec2& size) {
  if (drawing_disabled()) return disabled_filled_button(label, size);
  const ThemeColors& t = ui_theme();
  PushedColors colors(t.accent, t.accent_hover, ui_mix(t.accent, t.text, 0.2f), t.on_accent, t.accent);
  // ui_button measures with the current font, so the semibold one must be pushed before the call.
  ui_push_font(1, 1.0f);
  bool clicked = ui_button(label, size);
  ui_pop_font();
  return clicked;
}

bool ui_ghost_button(const char* label, const ImVec2& size) {
  const ThemeColors& t = ui_theme();
  const ImVec4 clear(0, 0, 0, 0);
  PushedColors colors(clear, ui_with_alpha(t.text, 0.07f), ui_with_alpha(t.text, 0.12f), t.text_muted,
                      clear);
  return ui_button(label, size);
}

bool ui_back_button(const char* label) {
  if (!label) label = "";
  const char* shown = label;
  static constexpr std::string_view kGoBack = "Go back";
  // As a button the word is looked up under "Go back", because the English "Back" has other
  // meanings too. Without an entry, or while look-ups are limited to other texts, the label stays
  // "Back".
  if (tr_is_active() && std::strcmp(label, "Back") == 0) {
    if (const std::string* t = tr_lookup(kGoBack.data(), kGoBack.data() + kGoBack.size())) shown = t->c_str();
  }
  char text[128];
  // Icon, two blanks, words: the form ui_button expects of an icon label. A text too long for the
  // buffer is cut, but always terminated.
  std::snprintf(text, sizeof text, "%s  %s", icon(Icon::back_arrow), shown);
  return ui_ghost_button(text);
}

bool ui_danger_button(const char* label, const ImVec2& size) {
  if (drawing_disabled()) return disabled_filled_button(label, size);
  const ThemeColors& t = ui_theme();
  ImVec4 text = t.light ? ImVec4(1, 1, 1, 1) : ImVec4(0.06f, 0.06f, 0.08f, 1);
  PushedColors colors(t.danger, ui_mix(t.danger, t.text, 0.12f), ui_mix(t.danger, t.text, 0.22f), text,
                      t.danger);
  ui_push_font(1, 1.0f);
  bool clicked = ui_button(label, size);
  ui_pop_font();
  return clicked;
}

// A button filled with the caller's colour. The hovered and held shades are mixed with black in a
// light theme and with white in a dark one. It goes straight to the library, so neither line flow
// nor label cutting applies.
bool ui_color_button(const char* label, const ImVec4& color, const ImVec2& size) {
  const bool light = ui_theme().light != 0;
  ImVec4 toward = light ? ImVec4(0, 0, 0, 1) : ImVec4(1, 1, 1, 1);
  ImVec4 text = light ? ImVec4(1, 1, 1, 1) : ImVec4(0, 0, 0, 1);
  PushedColors colors(color, ui_mix(color, toward, 0.12f), ui_mix(color, toward, 0.2f), text, color);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, ui_em(0.75f));
  bool clicked = ImGui::Button(label ? label : "", size);
  ImGui::PopStyleVar();
  return clicked;
}

bool ui_small_button(const char* label) {
  if (!label) label = "";
  // SmallButton drops only the vertical padding, so the usual button width holds here as well.
  ui_flow_wrap(label_button_width(label));
  return ImGui::SmallButton(label);
}

std::string ui_tool_tooltip_text(const char* tooltip, bool touch) {
  std::string text = tooltip ? tooltip : "";
  if (!touch || text.size() < 2 || text.back() != ')') return text;
  // Looks from the end for the last " (" and judges that one group. In "Undo (Ctrl+Z)" the bracket
  // is at 5, the hint is the 6 characters from 6 on, and resizing to 4 leaves "Undo". "Zoom (50%)"
  // stays whole. `i` never falls below 1, so text[i - 1] is always valid.
  for (size_t i = text.size() - 1; i-- > 1;) {
    if (text[i] != '(' || text[i - 1] != ' ') continue;
    std::string_view hint(text.data() + i + 1, text.size() - i - 2);
    if (is_key_hint(hint)) text.resize(i - 1);
    break;
  }
  return text;
}

bool ui_tool_button(const char* icon_label, const char* tooltip, bool selected) {
  return ui_tool_button(icon_label, tooltip, selected, ui_theme().text_muted);
}

bool ui_tool_button(const char* icon_label, const char* tooltip, bool selected, const ImVec4& icon_color) {
  const ThemeColors& t = ui_theme();
  const float side = ImGui::GetFrameHeight();
  // Without side padding the icon has the whole width of the square; the vertical padding stays,
  // as the frame height is based on it.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, ImGui::GetStyle().FramePadding.y));
  bool clicked;
  {
    const ImVec4 clear(0, 0, 0, 0);
    // Just one of the two temporaries is built, directly as `colors`, so the colours are pushed
    // once and popped once although copying is deleted. The inner scope ends them before the
    // tooltip is drawn.
    PushedColors colors = selected
        ? PushedColors(t.accent_tint, t.accent_tint, ui_with_alpha(t.text, 0.12f), t.accent,
                       ui_with_alpha(t.accent, 0.4f))
        : PushedColors(clear, ui_with_alpha(t.text, 0.07f), ui_with_alpha(t.text, 0.12f),
                       icon_color, clear);
    clicked = ui_button(icon_label, ImVec2(side, side));
  }
  ImGui::PopStyleVar();
  if (tooltip && *tooltip) {
    std::string text = ui_tool_tooltip_text(tooltip, ui_is_touch());
    // On touch a tooltip made of nothing but a key hint becomes empty, and then none is shown.
    if (!text.empty()) ImGui::SetItemTooltip("%s", text.c_str());
  }
  return clicked;
}

namespace {

// Lets the library edit a std::string of any length. It is called with the new length; resizing
// can move the characters, so the new address has to be handed back, or the library would write to
// freed memory.
int resize_string(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}

}  // namespace

bool ui_input_string(const char* label, const char* hint, std::string& text, ImGuiInputTextFlags flags) {
  // A string's storage has room for its capacity plus the terminator, hence the + 1. The callback
  // slot and its user data are taken here, so a caller's other callback flags would only reach
  // resize_string, which ignores them.
  return ImGui::InputTextWithHint(label, hint, text.data(), text.capacity() + 1,
                                  flags | ImGuiInputTextFlags_CallbackResize, resize_string, &text);
}

bool ui_input_string_multiline(const char* label, std::string& text, const ImVec2& size, ImGuiInputTextFlags flags) {
  return ImGui::InputTextMultiline(label, text.data(), text.capacity() + 1, size,
                                   flags | ImGuiInputTextFlags_CallbackResize, resize_string, &text);
}

namespace {

// A choice box drawn by `box` (given the id to use) and the label's visible
// part after it as wrapped text. Gives whether the box was pressed and
// whether the label was clicked.
template <class Box>
std::pair<bool, bool> choice(const char* label, Box&& box) {
  // The label is drawn apart from the box so that it can wrap, which the library's own widgets
  // don't do. The caller must act on a label click itself, as the box knows nothing of it.
  if (!label) label = "";
  const char* end = ImGui::FindRenderedTextEnd(label);
  ui_flow_wrap(ImGui::GetFrameHeight() + ui_label_extra_width(label));
  ImGui::PushStyleColor(ImGuiCol_Border, ui_control_border());
  // With no visible text, as in "##name", the box alone is drawn under its full label and there is
  // nothing else to click.
  if (end == label) {
    const bool pressed = box(label);
    ImGui::PopStyleColor();
    return {pressed, false};
  }
  // The box takes the label's id (an empty text hashes to its seed), as the
  // library's own widget with the label would.
  ImGui::PushOverrideID(ImGui::GetID(label));
  const bool pressed = box("");
  ImGui::PopID();
  ImGui::PopStyleColor();
  // Copied now, because drawing the label replaces the last item's data.
  const ImGuiLastItemData box_item = GImGui->LastItemData;
  ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(label, end);
  ImGui::PopTextWrapPos();
  // Neither test is true for a disabled item, so a click on a disabled choice's label does
  // nothing.
  const bool label_clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  const bool label_hovered = ImGui::IsItemHovered();
  // The box and its label are one item to the caller (its id, rectangle,
  // hover and tooltip).
  ImRect whole = box_item.Rect;
  whole.Add(GImGui->LastItemData.Rect);
  ImGuiItemStatusFlags status = box_item.StatusFlags;
  if (label_hovered) status |= ImGuiItemStatusFlags_HoveredRect;
  ImGui::SetLastItemData(box_item.ID, box_item.ItemFlags, status, whole);
  return {pressed, label_clicked};
}

}  // namespace

bool ui_checkbox(const char* label, bool* value) {
  const auto [pressed, label_clicked] = choice(label, [&](const char* id) { return ui_cell_checkbox(id, value); });
  // A press on the box has already changed the value through the pointer, so only a click on the
  // label flips it here.
  if (label_clicked) *value = !*value;
  return pressed || label_clicked;
}

bool ui_cell_checkbox(const char* label, bool* value) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Counted before drawing, so that rtl_keep_upright is given only the vertices added from here
  // on. The range of x limits it further to the square box, without the label.
  const int vertices = dl->VtxBuffer.Size;
  ImGui::PushStyleColor(ImGuiCol_Border, ui_control_border());
  const bool changed = ImGui::Checkbox(label, value);
  ImGui::PopStyleColor();
  const float left = ImGui::GetItemRectMin().x;
  rtl_keep_upright(dl, vertices, left, left + ImGui::GetFrameHeight());
  return changed;
}

bool ui_menu_check_item(const char* label, bool checked) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const int vertices = dl->VtxBuffer.Size;
  const bool chosen = ImGui::MenuItem(label, nullptr, checked);
  // The tick sits at the item's end, within about one and a half font sizes.
  const float right = ImGui::GetItemRectMax().x;
  // Two font sizes leave some margin: at size 16 the tick lies within the last 24 pixels and the
  // range covers 32.
  rtl_keep_upright(dl, vertices, right - 2 * ImGui::GetFontSize(), right);
  return chosen;
}

// Only reports the choice; the caller has to store it.
bool ui_radio(const char* label, bool active) {
  const auto [pressed, label_clicked] = choice(label, [&](const char* id) { return ImGui::RadioButton(id, active); });
  return pressed || label_clicked;
}

bool ui_radio_int(const char* label, int* value, int choice_value) {
  const auto [pressed, label_clicked] =
      choice(label, [&](const char* id) { return ImGui::RadioButton(id, value, choice_value); });
  // The library sets the value when the button itself is pressed; a click on the label has to do
  // the same. The result is true even when this choice was already the current one.
  if (label_clicked) *value = choice_value;
  return pressed || label_clicked;
}

namespace {

// What a combo's frame takes beside its preview: the padding before it, the
// chevron and half a padding after that (the glyph has blank sides of its
// own).
float combo_frame_extra() {
  return 1.5f * ImGui::GetStyle().FramePadding.x + ImGui::CalcTextSize(icon(Icon::unfolded)).x;
}

}  // namespace

// The width at which ui_begin_combo shows this text uncut. The extra pixel absorbs rounding: a
// text of 80 with 26 for the frame gives 107, which leaves a room of 81.
float ui_combo_width(const char* text) {
  const char* begin = text ? text : "";
  return drawn_width(ImGui::GetFont(), ImGui::GetFontSize(), begin, ImGui::FindRenderedTextEnd(begin)) +
         combo_frame_extra() + 1.0f;
}

bool ui_begin_combo(const char* label, const char* preview, ImGuiComboFlags flags) {
  if (!label) label = "";
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  flags &= ~ImGuiComboFlags_WidthFitPreview;  // the width is the form's
  // Nothing to fit or draw here, so the library handles these cases alone.
  if (window->SkipItems || (flags & ImGuiComboFlags_NoPreview)) return ImGui::BeginCombo(label, preview, flags);
  const ImGuiStyle& style = ImGui::GetStyle();
  ui_flow_wrap(ImGui::CalcItemWidth() + ui_label_extra_width(label));
  // Position, width and font are taken before BeginCombo, which moves the cursor, uses up a width
  // set for the next item and, when the list opens, makes the list the current window.
  const ImVec2 pos = window->DC.CursorPos;
  const float w = ImGui::CalcItemWidth();
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  const char* chevron = icon(Icon::unfolded);
  const float chevron_w = ImGui::CalcTextSize(chevron).x;

  // The preview ends before the chevron, cut with "…" when it is longer.
  std::string cut;
  if (preview) {
    const char* end = ImGui::FindRenderedTextEnd(preview);
    const float room = w - combo_frame_extra();
    if (drawn_width(font, size, preview, end) > room) {
      cut = ui_ellipsize(font, size, std::string(preview, end).c_str(), std::max(room, 0.0f));
      // `cut` is declared outside this block because the preview must stay valid until BeginCombo
      // has drawn it.
      preview = cut.c_str();
    }
  }
  // The list's own top and bottom margins are half a row gap, as between
  // its rows, so that it does not open with what looks like a blank row.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(style.FramePadding.x, style.ItemSpacing.y * 0.5f));
  const bool open = ImGui::BeginCombo(label, preview, flags | ImGuiComboFlags_NoArrowButton);
  ImGui::PopStyleVar();
  if (w >= chevron_w + style.FramePadding.x) {
    // In a frame from 100 to 300, with a padding of 8 and a chevron 14 wide, this gives 300 - 4 -
    // 14 = 282. The preview starts at 108 with a room of 200 - 26 = 174, so it ends exactly there.
    const ImVec2 at(pos.x + w - 0.5f * style.FramePadding.x - chevron_w, pos.y + style.FramePadding.y);
    // Drawn through the saved window: with the list open, the current draw list would be the
    // list's own.
    window->DrawList->AddText(font, size, at, ui_color_u32(ui_theme().text_muted), chevron);
  }
  return open;
}
