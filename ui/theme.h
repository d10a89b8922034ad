// The program's look: light and dark palettes, accent presets, the UI
// library's style, the three UI font weights and the em size unit.
#pragma once

#include <cstdint>

#include <imgui.h>

// The live theme colours. Screens read these instead of hard-coding colours.
struct ThemeColors {
  uint8_t light = 0;  // 1 light theme, 0 dark theme
  ImVec4 background;
  ImVec4 surface;
  ImVec4 surface_alt;
  ImVec4 surface_raised;
  ImVec4 border;
  ImVec4 border_strong;
  ImVec4 text;
  ImVec4 text_muted;
  ImVec4 text_faint;
  ImVec4 accent;
  ImVec4 accent_hover;
  ImVec4 accent_tint;
  ImVec4 on_accent;
  ImVec4 success;
  ImVec4 warning;
  ImVec4 danger;
  ImVec4 info;
  ImVec4 shadow;
  ImVec4 flame;
  ImVec4 flame_core;
};

// One accent choice: colours as 0xRRGGBB for each theme.
struct AccentPreset {
  const char* name;
  uint32_t dark;
  uint32_t light;
};

// Colour helpers.
ImVec4 ui_mix(ImVec4 a, ImVec4 b, float t);  // a + (b - a) * t, alpha too, t not clamped
ImVec4 ui_with_alpha(ImVec4 c, float alpha);
ImU32 ui_color_u32(ImVec4 c, float factor = 1.0f);

// Accent presets (indexes are clamped to 0..6).
int ui_accent_count();
const char* ui_accent_name(int index);
ImVec4 ui_accent_preset_color(int index, bool light);

// Fills the theme colours and rewrites the UI library's style (unscaled).
void ui_apply_theme(bool light, int accent_index);
const ThemeColors& ui_theme();
ImVec4 ui_accent_color();
ImVec4 ui_muted_color();
ImVec4 ui_success_color();
ImVec4 ui_warning_color();
ImVec4 ui_danger_color();
// The edge of a choice box (checkbox, radio button): at least 3:1 against
// every surface it stands on, in both themes.
ImVec4 ui_control_border();

// Fonts: 0 regular, 1 semibold, 2 bold. Missing weights fall back to lighter ones.
void ui_set_fonts(ImFont* regular, ImFont* semibold, ImFont* bold);
ImFont* ui_font(int index);
void ui_push_font(int index, float scale = 1.0f);
void ui_pop_font();

// x times the current font size: the unit of every layout size.
float ui_em(float x = 1.0f);
