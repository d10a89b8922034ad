/*
 * Checks the theme's colour mixing, accent presets, palettes, ImGui style values and font choice
 * against written-out numbers. ui_apply_theme takes a light flag and an accent index and fills
 * both the colours behind ui_theme() and the style of the current ImGui context, so tests that
 * read either one apply a theme first. Tests that need a context use the fixture, which gives each
 * a new one; the plain colour functions are tested without it.
 */
#include "ui/theme.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>

#include "support/ui_fixture.h"

namespace {

// Turns 0xRRGGBB into an opaque colour with channels from 0 to 1. For example 0x2563EB gives
// 37/255, 99/255 and 235/255, about 0.145, 0.388 and 0.922.
ImVec4 rgb(uint32_t v) {
  return ImVec4(((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f, (v & 0xFF) / 255.0f, 1.0f);
}

// The tolerance absorbs float rounding, yet is far below one 8-bit colour step of 1/255, about
// 0.004. `what` names the colour in the failure message, since several checks share these lines.
void expect_color(const ImVec4& got, const ImVec4& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5) << what;
  EXPECT_NEAR(got.w, want.w, 1e-5) << what;
}

class ThemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_test_context_create(ImVec2(800, 600));
  }
  void TearDown() override { ImGui::DestroyContext(); }
};

TEST(ThemeColours, MixExtrapolatesAndMixesAlpha) {
  ImVec4 a(0.2f, 0.4f, 0.6f, 1.0f), b(0.4f, 0.0f, 1.0f, 0.0f);
  expect_color(ui_mix(a, b, 0.5f), ImVec4(0.3f, 0.2f, 0.8f, 0.5f), "half");
  // The factor is not clamped and alpha is mixed like the other channels: red is 0.2 + 0.2 * 2 =
  // 0.6, green 0.4 - 0.4 * 2 = -0.4 and alpha 1 - 1 * 2 = -1.
  expect_color(ui_mix(a, b, 2.0f), ImVec4(0.6f, -0.4f, 1.4f, -1.0f), "beyond 1");
  expect_color(ui_mix(a, b, -1.0f), ImVec4(0.0f, 0.8f, 0.2f, 2.0f), "below 0");
  expect_color(ui_with_alpha(a, 0.25f), ImVec4(0.2f, 0.4f, 0.6f, 0.25f), "alpha");
}

// Indexes below 0 take the first preset and indexes above 6 the last, so -3 gives Ink while 9 and
// 100 give Amber. The flag of ui_accent_preset_color is true for the light variant, which is the
// second colour column of the table.
TEST(ThemeColours, AccentPresetsClampTheirIndex) {
  struct Case {
    int index;
    const char* name;
    uint32_t dark, light;
  } cases[] = {
      {-3, "Ink", 0xECEDEF, 0x1A1D23}, {0, "Ink", 0xECEDEF, 0x1A1D23},
      {1, "Indigo", 0x818CF8, 0x4F46E5}, {2, "Blue", 0x60A5FA, 0x2563EB},
      {3, "Teal", 0x2DD4BF, 0x0D9488},   {4, "Green", 0x4ADE80, 0x16A34A},
      {5, "Rose", 0xFB7185, 0xE11D48},   {6, "Amber", 0xFBBF24, 0xB45309},
      {9, "Amber", 0xFBBF24, 0xB45309},  {100, "Amber", 0xFBBF24, 0xB45309},
  };
  EXPECT_EQ(ui_accent_count(), 7);
  for (const Case& c : cases) {
    EXPECT_STREQ(ui_accent_name(c.index), c.name) << c.index;
    expect_color(ui_accent_preset_color(c.index, false), rgb(c.dark), c.name);
    expect_color(ui_accent_preset_color(c.index, true), rgb(c.light), c.name);
  }
}

TEST_F(ThemeTest, PalettesOfBothThemes) {
  struct Case {
    bool light;
    uint32_t background, surface, surface_alt, border, text, text_faint, danger, flame;
  } cases[] = {
      {true, 0xF3F4F6, 0xFFFFFF, 0xEEF0F3, 0xDDE1E6, 0x1A1D23, 0x8A919C, 0xDC2626, 0xF2671F},
      {false, 0x000000, 0x121316, 0x1B1D21, 0x24262B, 0xECEDEF, 0x6B7079, 0xF87171, 0xFF7A2E},
  };
  for (const Case& c : cases) {
    ui_apply_theme(c.light, 2);
    const ThemeColors& t = ui_theme();
    EXPECT_EQ(t.light, c.light ? 1 : 0);
    expect_color(t.background, rgb(c.background), "background");
    expect_color(t.surface, rgb(c.surface), "surface");
    expect_color(t.surface_alt, rgb(c.surface_alt), "surface_alt");
    expect_color(t.border, rgb(c.border), "border");
    expect_color(t.text, rgb(c.text), "text");
    expect_color(t.text_faint, rgb(c.text_faint), "text_faint");
    expect_color(t.danger, rgb(c.danger), "danger");
    expect_color(t.flame, rgb(c.flame), "flame");
    // The one colour here that is the same in both themes, so it has no column in the table.
    expect_color(t.flame_core, rgb(0xFFD25A), "flame_core");
    // The getters must follow the theme applied last, so they are compared with ui_theme() inside
    // the loop, once for each theme.
    expect_color(ui_danger_color(), t.danger, "getter");
    expect_color(ui_muted_color(), t.text_muted, "getter");
  }
  ui_apply_theme(true, 0);
  // Shadows are translucent, which rgb() cannot express because it sets alpha to 1, so the
  // components are written out.
  expect_color(ui_theme().shadow, ImVec4(0.06f, 0.08f, 0.15f, 0.08f), "light shadow");
  ui_apply_theme(false, 0);
  expect_color(ui_theme().shadow, ImVec4(0, 0, 0, 0.35f), "dark shadow");
}

TEST_F(ThemeTest, DerivedAccentShades) {
  // Blue, light theme: hover is 88% of each channel; tint is white 12% toward it.
  ui_apply_theme(true, 2);
  const ImVec4 blue = rgb(0x2563EB);
  expect_color(ui_theme().accent, blue, "accent");
  expect_color(ui_accent_color(), blue, "getter");
  // In the light theme hovering darkens the accent: red goes from 37/255 to 88% of that, about
  // 0.128. Alpha stays 1 and is not scaled.
  expect_color(ui_theme().accent_hover, ImVec4(blue.x * 0.88f, blue.y * 0.88f, blue.z * 0.88f, 1),
               "light hover");
  // This is white + (accent - white) * 0.12; for red, 1 + (0.145 - 1) * 0.12 is about 0.897.
  expect_color(ui_theme().accent_tint,
               ImVec4(1 + (blue.x - 1) * 0.12f, 1 + (blue.y - 1) * 0.12f, 1 + (blue.z - 1) * 0.12f, 1),
               "light tint");

  // Blue, dark theme: hover moves 12% toward white; tint is #121316 18% toward it.
  ui_apply_theme(false, 2);
  const ImVec4 dblue = rgb(0x60A5FA);
  const ImVec4 base = rgb(0x121316);
  // In the dark theme hovering lightens instead: red 96/255, about 0.376, gains 12% of its
  // distance to 1 and becomes about 0.451.
  expect_color(ui_theme().accent_hover,
               ImVec4(dblue.x + (1 - dblue.x) * 0.12f, dblue.y + (1 - dblue.y) * 0.12f,
                      dblue.z + (1 - dblue.z) * 0.12f, 1),
               "dark hover");
  // The base is the dark theme's surface colour, where the light tint starts from white, the light
  // theme's surface.
  expect_color(ui_theme().accent_tint, ui_mix(base, dblue, 0.18f), "dark tint");
}

TEST_F(ThemeTest, TextOnAccentIsBlackOnEveryDarkPresetAndWhiteInLight) {
  for (int i = 0; i < ui_accent_count(); i++) {
    // Dark and light alternate with the same accent, so a text colour kept from the previous call
    // would fail at once.
    ui_apply_theme(false, i);
    expect_color(ui_theme().on_accent, ImVec4(0, 0, 0, 1), ui_accent_name(i));
    ui_apply_theme(true, i);
    expect_color(ui_theme().on_accent, ImVec4(1, 1, 1, 1), ui_accent_name(i));
  }
}

// The clamping has to hold when a theme is applied too, not just in the preset functions tested
// above.
TEST_F(ThemeTest, OutOfRangeAccentIndexUsesNearestPreset) {
  ui_apply_theme(false, -3);
  expect_color(ui_theme().accent, rgb(0xECEDEF), "Ink");
  ui_apply_theme(true, 9);
  expect_color(ui_theme().accent, rgb(0xB45309), "Amber");
}

TEST_F(ThemeTest, StyleIsResetThenThemed) {
  ImGuiStyle& style = ImGui::GetStyle();
  // These three values are ones the theme leaves at ImGui's defaults. Odd values put in beforehand
  // show whether ui_apply_theme resets the whole style before it sets its own.
  style.TabBarBorderSize = 7;
  style.WindowMinSize = ImVec2(99, 99);
  style.Colors[ImGuiCol_TreeLines] = ImVec4(1, 0, 1, 1);
  ui_apply_theme(true, 2);

  // A newly constructed ImGuiStyle carries ImGui's dark colours, so TreeLines is expected to have
  // its dark default even though the light theme was applied.
  const ImGuiStyle fresh;
  EXPECT_EQ(style.TabBarBorderSize, fresh.TabBarBorderSize);
  EXPECT_EQ(style.WindowMinSize.x, fresh.WindowMinSize.x);
  expect_color(style.Colors[ImGuiCol_TreeLines], fresh.Colors[ImGuiCol_TreeLines], "TreeLines");

  EXPECT_EQ(style.FramePadding.x, 12);
  EXPECT_EQ(style.FramePadding.y, 7);
  EXPECT_EQ(style.ItemSpacing.x, 10);
  EXPECT_FLOAT_EQ(style.DisabledAlpha, 0.45f);
  EXPECT_FLOAT_EQ(style.SelectableTextAlign.y, 0.5f);
  EXPECT_FLOAT_EQ(style.HoverDelayNormal, 0.35f);
  EXPECT_EQ(style.SeparatorTextBorderSize, 1);

  const ThemeColors& t = ui_theme();
  expect_color(style.Colors[ImGuiCol_WindowBg], t.background, "WindowBg");
  expect_color(style.Colors[ImGuiCol_FrameBgHovered], ui_mix(t.surface_alt, t.accent, 0.06f),
               "FrameBgHovered light");
  // Alternate table rows are translucent, with 0.6 of alpha in the light theme and 0.45 in the
  // dark one, so both themes need a check.
  expect_color(style.Colors[ImGuiCol_TableRowBgAlt], ui_with_alpha(t.surface_alt, 0.6f),
               "TableRowBgAlt light");
  expect_color(style.Colors[ImGuiCol_ModalWindowDimBg], ImVec4(0.06f, 0.08f, 0.14f, 0.32f),
               "ModalWindowDimBg light");

  // `style` refers to the context's own style, which this call rewrites in place, so the checks
  // below see the dark values without fetching it again.
  ui_apply_theme(false, 2);
  const ThemeColors& d = ui_theme();
  expect_color(style.Colors[ImGuiCol_FrameBgActive], ui_mix(d.surface_alt, d.accent, 0.14f),
               "FrameBgActive dark");
  expect_color(style.Colors[ImGuiCol_ButtonActive], ui_mix(d.surface_alt, d.text, 0.13f),
               "ButtonActive dark");
  expect_color(style.Colors[ImGuiCol_TableRowBgAlt], ui_with_alpha(d.surface_alt, 0.45f),
               "TableRowBgAlt dark");
  expect_color(style.Colors[ImGuiCol_ModalWindowDimBg], ImVec4(0, 0, 0, 0.6f), "ModalWindowDimBg dark");
  expect_color(style.Colors[ImGuiCol_TextSelectedBg], ui_with_alpha(d.accent, 0.3f), "TextSelectedBg");
}

TEST_F(ThemeTest, ColorU32MultipliesAlpha) {
  ImU32 c = ui_color_u32(ImVec4(1, 0, 0, 1), 0.5f);
  // Half of 255 is 127.5, which rounds up to 128. The shift macros keep the check independent of
  // ImGui's channel order.
  EXPECT_EQ((c >> IM_COL32_A_SHIFT) & 0xFF, 128u);
  EXPECT_EQ((c >> IM_COL32_R_SHIFT) & 0xFF, 255u);
  // The factor passed next is 1, so the halved alpha can come only from the style's global Alpha.
  ImGui::GetStyle().Alpha = 0.5f;
  c = ui_color_u32(ImVec4(0, 1, 0, 1), 1.0f);
  EXPECT_EQ((c >> IM_COL32_A_SHIFT) & 0xFF, 128u);
}

TEST_F(ThemeTest, MissingFontWeightsFallBack) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  ImFont* regular = atlas->Fonts[0];
  // A second font object in the same atlas, so that comparing pointers tells the two weights
  // apart.
  ImFont* semibold = atlas->AddFontDefault();

  ui_set_fonts(regular, nullptr, nullptr);
  EXPECT_EQ(ui_font(0), regular);
  EXPECT_EQ(ui_font(1), regular);
  EXPECT_EQ(ui_font(2), regular);

  // A missing weight takes the nearest lighter one that is set: 2 now falls back to 1, while
  // above, with 1 missing as well, it went down to 0.
  ui_set_fonts(regular, semibold, nullptr);
  EXPECT_EQ(ui_font(1), semibold);
  EXPECT_EQ(ui_font(2), semibold);
}

TEST_F(ThemeTest, EmFollowsThePushedFont) {
  ImFont* regular = ImGui::GetIO().Fonts->Fonts[0];
  ui_set_fonts(regular, nullptr, nullptr);
  ui_apply_theme(true, 0);
  // Has to come after ui_apply_theme, which resets the style, and before NewFrame, which takes the
  // font size from it.
  ImGui::GetStyle().FontSizeBase = 16;
  ImGui::NewFrame();
  ImGui::Begin("w");
  EXPECT_FLOAT_EQ(ui_em(1), 16);
  EXPECT_FLOAT_EQ(ui_em(6), 96);
  // The second argument scales the current size: 16 * 1.5 = 24, so 2 em become 48. Weight 2 was
  // not supplied, so the font itself stays the regular one.
  ui_push_font(2, 1.5f);
  EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 24);
  EXPECT_FLOAT_EQ(ui_em(2), 48);
  EXPECT_EQ(ImGui::GetFont(), regular);
  ui_pop_font();
  EXPECT_FLOAT_EQ(ui_em(1), 16);
  ImGui::End();
  // Closes the frame without rendering it, since the test reads sizes and needs no draw data.
  ImGui::EndFrame();
}

}  // namespace
