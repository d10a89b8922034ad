// Fonts.
#pragma once

#include <string>

#include "app/texture.h"

struct ImFont;

// program folder / "fonts" / file name
std::string app_font_path(const std::string& program_dir, const std::string& file);
// The main file at 16 px (glyphs 1.15 times larger), the fallback merged in,
// then the icon font merged in; none when the main file is missing.
ImFont* app_load_font(const std::string& program_dir, const std::string& main_file,
                      const std::string& fallback_file);

