/*
 * Builds one ImGui font from up to three files in the "fonts" folder. The main file is loaded
 * first, since the fallback and icon files are merged into the font it creates. Only the main file
 * goes through the scaled loader, which enlarges its glyphs while the line height stays at 16 px.
 * A missing main file ends the load with null; a missing merge file is skipped.
 */
#include "app/shell/fonts.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "core/files.h"

namespace {

constexpr float kMainFontScale = 1.15f;

// The stb_truetype loader with the glyphs of one source made larger than the
// nominal size: metrics and bitmaps are taken at the scaled size while the
// font's size (line height) stays nominal.
const ImFontLoader* scaled_loader() {
  static ImFontLoader loader = [] {
    const ImFontLoader* base = ImFontAtlasGetFontLoaderForStbTruetype();
    ImFontLoader l = *base;
    l.Name = "stb_truetype (scaled)";
    l.FontBakedInit = [](ImFontAtlas* atlas, ImFontConfig* src, ImFontBaked* baked, void* data) {
      const float size = baked->Size;
      // At 16 px the base loader works at 18.4 px. The nominal size is put back before returning,
      // because ImGui goes on using it as the line height.
      baked->Size = size * kMainFontScale;
      bool ok = ImFontAtlasGetFontLoaderForStbTruetype()->FontBakedInit(atlas, src, baked, data);
      baked->Size = size;
      return ok;
    };
    l.FontBakedLoadGlyph = [](ImFontAtlas* atlas, ImFontConfig* src, ImFontBaked* baked, void* data,
                              ImWchar codepoint, ImFontGlyph* glyph, float* advance) {
      const float size = baked->Size;
      baked->Size = size * kMainFontScale;
      bool ok = ImFontAtlasGetFontLoaderForStbTruetype()->FontBakedLoadGlyph(atlas, src, baked, data, codepoint,
                                                                               glyph, advance);
      baked->Size = size;
      return ok;
    };
    return l;
  }();
  // The font config keeps this pointer and the atlas uses it whenever it bakes glyphs, so the
  // loader is static.
  return &loader;
}

}  // namespace

std::string app_font_path(const std::string& program_dir, const std::string& file) {
  return file_join(file_join(program_dir, "fonts"), file);
}

ImFont* app_load_font(const std::string& program_dir, const std::string& main_file,
                      const std::string& fallback_file) {
  const std::string main_path = app_font_path(program_dir, main_file);
  if (!file_exists(main_path)) return nullptr;
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  ImFontConfig cfg;
  cfg.FontLoader = scaled_loader();
  ImFont* font = atlas->AddFontFromFileTTF(main_path.c_str(), 16.0f, &cfg);
  if (!font) return nullptr;

  const std::string fallback_path = app_font_path(program_dir, fallback_file);
  if (file_exists(fallback_path)) {
    ImFontConfig merge;
    merge.MergeMode = true;
    merge.DstFont = font;
    atlas->AddFontFromFileTTF(fallback_path.c_str(), 16.0f, &merge);
  }
  const std::string icons_path = app_font_path(program_dir, "Lucide.ttf");
  if (file_exists(icons_path)) {
    // ImGui keeps the pointer to the ranges, not a copy, so the array has to be static.
    static const ImWchar all_glyphs[] = {0x0001, 0xFFFF, 0};
    ImFontConfig icons;
    icons.MergeMode = true;
    icons.DstFont = font;
    icons.GlyphOffset = ImVec2(0, 2.5f);
    icons.GlyphMinAdvanceX = 17.0f;
    icons.GlyphRanges = all_glyphs;
    atlas->AddFontFromFileTTF(icons_path.c_str(), 15.0f, &icons);
  }
  return font;
}

