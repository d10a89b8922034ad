// Fonts and OpenGL textures.
#pragma once

#include <string>

struct ImFont;

// program folder / "fonts" / file name
std::string app_font_path(const std::string& program_dir, const std::string& file);
// The main file at 16 px (glyphs 1.15 times larger), the fallback merged in,
// then the icon font merged in; none when the main file is missing.
ImFont* app_load_font(const std::string& program_dir, const std::string& main_file,
                      const std::string& fallback_file);

struct Texture {
  unsigned int id = 0;
  int width = 0;
  int height = 0;
};

Texture app_texture_create(const unsigned char* rgba, int width, int height, int stride);
void app_texture_release(Texture& texture);
