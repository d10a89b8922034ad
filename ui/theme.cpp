/*
 * Turns a light or dark choice and an accent index into one palette, then writes that palette and
 * a fixed set of sizes into Dear ImGui's style. ui_apply_theme drives it: fill_palette writes
 * g_theme, then set_style_colors derives the library's colours from it, so the palette must come
 * first. The colour getters read the same g_theme and give transparent black until the first
 * apply. Fonts are kept apart from the palette, in slots that ui_push_font selects.
 */
#include "ui/theme.h"

#include <algorithm>

namespace {

ThemeColors g_theme;
ImFont* g_fonts[3] = {nullptr, nullptr, nullptr};

// The index is the accent choice, so the order matters to callers. A new preset needs the array
// size, the 6 in clamp_accent and the 7 in ui_accent_count raised together.
const AccentPreset kAccents[7] = {
    {"Ink", 0xECEDEF, 0x1A1D23},   {"Indigo", 0x818CF8, 0x4F46E5}, {"Blue", 0x60A5FA, 0x2563EB},
    {"Teal", 0x2DD4BF, 0x0D9488},  {"Green", 0x4ADE80, 0x16A34A},  {"Rose", 0xFB7185, 0xE11D48},
    {"Amber", 0xFBBF24, 0xB45309},
};

// Each byte is divided by 255 and alpha is fixed at 1: 0xFF7A2E gives about (1.0, 0.478, 0.180,
// 1.0).
ImVec4 hex(uint32_t rgb) {
  return ImVec4(((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f,
                1.0f);
}

int clamp_accent(int index) { return std::clamp(index, 0, 6); }

const ImVec4 kWhite(1, 1, 1, 1);
const ImVec4 kBlack(0, 0, 0, 1);
const ImVec4 kClear(0, 0, 0, 0);

// Mixes only red, green and blue; the result is opaque.
ImVec4 mix_rgb(ImVec4 a, ImVec4 b, float t) { return ui_with_alpha(ui_mix(a, b, t), 1.0f); }

void fill_palette(ThemeColors& c, bool light, int accent_index) {
  const AccentPreset& p = kAccents[clamp_accent(accent_index)];
  c.light = light ? 1 : 0;
  if (light) {
    c.background = hex(0xF3F4F6);
    c.surface = hex(0xFFFFFF);
    c.surface_alt = hex(0xEEF0F3);
    c.surface_raised = hex(0xFFFFFF);
    c.border = hex(0xDDE1E6);
    c.border_strong = hex(0xC5CBD3);
    c.text = hex(0x1A1D23);
    c.text_muted = hex(0x5B6270);
    c.text_faint = hex(0x8A919C);
    c.accent = hex(p.light);
    // Hover darkens the accent here and lightens it in the dark theme, so in both it moves away
    // from the page background.
    c.accent_hover = mix_rgb(c.accent, kBlack, 0.12f);
    c.accent_tint = mix_rgb(kWhite, c.accent, 0.12f);
    c.on_accent = kWhite;
    c.success = hex(0x15803D);
    c.warning = hex(0xB45309);
    c.danger = hex(0xDC2626);
    c.info = hex(0x2563EB);
    c.shadow = ImVec4(0.06f, 0.08f, 0.15f, 0.08f);
    c.flame = hex(0xF2671F);
    c.flame_core = hex(0xFFD25A);
  } else {
    c.background = hex(0x000000);
    c.surface = hex(0x121316);
    c.surface_alt = hex(0x1B1D21);
    c.surface_raised = hex(0x1B1D21);
    c.border = hex(0x24262B);
    c.border_strong = hex(0x34373D);
    c.text = hex(0xECEDEF);
    c.text_muted = hex(0xA1A6AF);
    c.text_faint = hex(0x6B7079);
    c.accent = hex(p.dark);
    c.accent_hover = mix_rgb(c.accent, kWhite, 0.12f);
    // The base repeats the dark surface value set above, so the two must change together for the
    // tint to keep matching it.
    c.accent_tint = mix_rgb(hex(0x121316), c.accent, 0.18f);
    // Weighted brightness from the stored channels. Blue gives 0.2126 * 0.376 + 0.7152 * 0.647 +
    // 0.0722 * 0.980, about 0.61, so its text is black; the lowest preset, Rose, still gives about
    // 0.56.
    float lum = 0.2126f * c.accent.x + 0.7152f * c.accent.y + 0.0722f * c.accent.z;
    c.on_accent = lum > 0.5f ? kBlack : kWhite;
    c.success = hex(0x4ADE80);
    c.warning = hex(0xFBBF24);
    c.danger = hex(0xF87171);
    c.info = hex(0x60A5FA);
    c.shadow = ImVec4(0, 0, 0, 0.35f);
    c.flame = hex(0xFF7A2E);
    c.flame_core = hex(0xFFD25A);
  }
}

void set_style_sizes(ImGuiStyle& s) {
  s.DisabledAlpha = 0.45f;
  s.WindowPadding = ImVec2(20, 18);
  s.WindowRounding = 12;
  s.WindowBorderSize = 1;
  s.WindowTitleAlign = ImVec2(0, 0.5f);
  s.ChildRounding = 12;
  s.ChildBorderSize = 1;
  s.PopupRounding = 10;
  s.PopupBorderSize = 1;
  s.FramePadding = ImVec2(12, 7);
  s.FrameRounding = 8;
  s.FrameBorderSize = 1;
  s.ItemSpacing = ImVec2(10, 10);
  s.ItemInnerSpacing = ImVec2(8, 6);
  s.CellPadding = ImVec2(10, 7);
  s.IndentSpacing = 18;
  s.ScrollbarSize = 10;
  s.ScrollbarRounding = 10;
  s.GrabMinSize = 12;
  s.GrabRounding = 8;
  s.TabRounding = 8;
  s.TabBorderSize = 0;
  s.ButtonTextAlign = ImVec2(0.5f, 0.5f);
  s.SelectableTextAlign = ImVec2(0, 0.5f);
  s.SeparatorTextBorderSize = 1;
  s.HoverDelayNormal = 0.35f;
}

void set_style_colors(ImGuiStyle& s, const ThemeColors& c) {
  const bool light = c.light != 0;
  // Picks a mix amount by theme: by(0.06f, 0.08f) is 0.06 in the light theme.
  auto by = [light](float l, float d) { return light ? l : d; };
  ImVec4* col = s.Colors;
  col[ImGuiCol_Text] = c.text;
  col[ImGuiCol_TextDisabled] = c.text_faint;
  col[ImGuiCol_WindowBg] = c.background;
  col[ImGuiCol_ChildBg] = c.surface;
  col[ImGuiCol_PopupBg] = c.surface_raised;
  col[ImGuiCol_Border] = c.border;
  col[ImGuiCol_BorderShadow] = kClear;
  col[ImGuiCol_FrameBg] = c.surface_alt;
  col[ImGuiCol_FrameBgHovered] = ui_mix(c.surface_alt, c.accent, by(0.06f, 0.08f));
  col[ImGuiCol_FrameBgActive] = ui_mix(c.surface_alt, c.accent, by(0.10f, 0.14f));
  col[ImGuiCol_TitleBg] = c.surface_raised;
  col[ImGuiCol_TitleBgActive] = c.surface_raised;
  col[ImGuiCol_TitleBgCollapsed] = c.surface_raised;
  col[ImGuiCol_MenuBarBg] = c.surface;
  col[ImGuiCol_ScrollbarBg] = kClear;
  col[ImGuiCol_ScrollbarGrab] = c.border_strong;
  col[ImGuiCol_ScrollbarGrabHovered] = ui_mix(c.border_strong, c.text_muted, 0.4f);
  col[ImGuiCol_ScrollbarGrabActive] = c.text_muted;
  col[ImGuiCol_CheckMark] = c.accent;
  col[ImGuiCol_SliderGrab] = c.accent;
  col[ImGuiCol_SliderGrabActive] = c.accent_hover;
  col[ImGuiCol_Button] = c.surface_alt;
  // Buttons move toward the text colour, which is dark on light and light on dark, so one formula
  // works in both themes.
  col[ImGuiCol_ButtonHovered] = ui_mix(c.surface_alt, c.text, by(0.06f, 0.07f));
  col[ImGuiCol_ButtonActive] = ui_mix(c.surface_alt, c.text, by(0.11f, 0.13f));
  col[ImGuiCol_Header] = c.accent_tint;
  col[ImGuiCol_HeaderHovered] = ui_mix(c.surface, c.text, by(0.05f, 0.06f));
  col[ImGuiCol_HeaderActive] = ui_mix(c.accent_tint, c.accent, 0.15f);
  col[ImGuiCol_Separator] = c.border;
  col[ImGuiCol_SeparatorHovered] = c.accent;
  col[ImGuiCol_SeparatorActive] = c.accent;
  col[ImGuiCol_ResizeGrip] = kClear;
  col[ImGuiCol_ResizeGripHovered] = ui_with_alpha(c.accent, 0.5f);
  col[ImGuiCol_ResizeGripActive] = c.accent;
  col[ImGuiCol_InputTextCursor] = c.text;
  col[ImGuiCol_TabHovered] = ui_mix(c.surface, c.text, 0.06f);
  col[ImGuiCol_Tab] = kClear;
  col[ImGuiCol_TabSelected] = c.accent_tint;
  col[ImGuiCol_TabSelectedOverline] = c.accent;
  col[ImGuiCol_TabDimmed] = kClear;
  col[ImGuiCol_TabDimmedSelected] = c.accent_tint;
  col[ImGuiCol_TabDimmedSelectedOverline] = kClear;
  col[ImGuiCol_PlotLines] = c.accent;
  col[ImGuiCol_PlotHistogram] = c.accent;
  col[ImGuiCol_PlotLinesHovered] = c.accent_hover;
  col[ImGuiCol_PlotHistogramHovered] = c.accent_hover;
  col[ImGuiCol_TableHeaderBg] = c.surface_alt;
  col[ImGuiCol_TableBorderStrong] = c.border;
  col[ImGuiCol_TableBorderLight] = c.border;
  col[ImGuiCol_TableRowBg] = kClear;
  col[ImGuiCol_TableRowBgAlt] = ui_with_alpha(c.surface_alt, by(0.6f, 0.45f));
  col[ImGuiCol_TextLink] = c.accent;
  col[ImGuiCol_TextSelectedBg] = ui_with_alpha(c.accent, 0.3f);
  col[ImGuiCol_DragDropTarget] = c.accent;
  col[ImGuiCol_NavCursor] = c.accent;
  col[ImGuiCol_NavWindowingHighlight] = c.accent;
  col[ImGuiCol_NavWindowingDimBg] = ImVec4(0, 0, 0, 0.4f);
  col[ImGuiCol_ModalWindowDimBg] =
      light ? ImVec4(0.06f, 0.08f, 0.14f, 0.32f) : ImVec4(0, 0, 0, 0.6f);
}

}  // namespace

ImVec4 ui_mix(ImVec4 a, ImVec4 b, float t) {
  return ImVec4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                a.w + (b.w - a.w) * t);
}

ImVec4 ui_with_alpha(ImVec4 c, float alpha) { return ImVec4(c.x, c.y, c.z, alpha); }

// The factor multiplies the colour's own alpha, and ImGui::GetColorU32 then applies the style's
// global alpha too. The dark shadow at factor 0.5 has alpha 0.35 * 0.5 = 0.175 when the style
// alpha is 1.
ImU32 ui_color_u32(ImVec4 c, float factor) {
  c.w *= factor;
  return ImGui::GetColorU32(c);
}

int ui_accent_count() { return 7; }

const char* ui_accent_name(int index) { return kAccents[clamp_accent(index)].name; }

ImVec4 ui_accent_preset_color(int index, bool light) {
  const AccentPreset& p = kAccents[clamp_accent(index)];
  return hex(light ? p.light : p.dark);
}

void ui_apply_theme(bool light, int accent_index) {
  fill_palette(g_theme, light, accent_index);
  ImGuiStyle& style = ImGui::GetStyle();
  // Starting from a default style keeps repeated calls from building on one another. It also
  // discards any scaling and font base size held in the style, so these must be set again after
  // each call.
  style = ImGuiStyle();
  set_style_sizes(style);
  set_style_colors(style, g_theme);
}

const ThemeColors& ui_theme() { return g_theme; }
ImVec4 ui_accent_color() { return g_theme.accent; }
ImVec4 ui_muted_color() { return g_theme.text_muted; }
ImVec4 ui_success_color() { return g_theme.success; }
ImVec4 ui_warning_color() { return g_theme.warning; }
ImVec4 ui_danger_color() { return g_theme.danger; }
// Two fifths of the way from faint to muted: the light theme's red goes from 138 toward 91 and
// lands near 119.
ImVec4 ui_control_border() { return ui_mix(g_theme.text_faint, g_theme.text_muted, 0.4f); }

void ui_set_fonts(ImFont* regular, ImFont* semibold, ImFont* bold) {
  // Semibold is settled first, so with only a regular font bold ends up regular too. A null
  // regular font leaves its slot null, which ui_font covers.
  if (!semibold) semibold = regular;
  if (!bold) bold = semibold;
  g_fonts[0] = regular;
  g_fonts[1] = semibold;
  g_fonts[2] = bold;
}

ImFont* ui_font(int index) {
  ImFont* font = g_fonts[std::clamp(index, 0, 2)];
  // Before any font was handed over, the UI library's current font serves.
  return font ? font : ImGui::GetFont();
}

void ui_push_font(int index, float scale) {
  // FontSizeBase is the size before the library's global font scaling, which PushFont applies
  // itself; passing the scaled GetFontSize would scale twice. Each push needs one ui_pop_font.
  ImGui::PushFont(ui_font(index), ImGui::GetStyle().FontSizeBase * scale);
}

void ui_pop_font() { ImGui::PopFont(); }

// Follows the font in use at the call: 1.5 em is 24 px at a 16 px font.
float ui_em(float x) { return ImGui::GetFontSize() * x; }
