// TrueType fonts for the quiz PDF: reading the metrics and the character map
// of a font file, cutting the file down to the glyphs a document uses, and
// writing the PDF objects of the embedded font (or of a standard Type1 face).
// Plain functions over a font the caller owns; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct TrueTypeFont {
  std::string data;  // the whole file as read
  int32_t units_per_em = 1000;
  int32_t ascender = 800;
  int32_t descender = -200;
  int32_t glyph_count = 0;
  std::vector<int32_t> advance_widths;  // glyph_count entries
  std::map<uint32_t, uint32_t> cmap;    // code point -> glyph id
  bool usable = false;                  // read, and cmap maps something
  // Filled while pages are written: every glyph put on a page, and the code
  // point last written with it.
  std::set<uint32_t> used_glyphs;
  std::map<uint32_t, uint32_t> glyph_unicode;
};

// Reads the file whole and fills the font; whether it is usable. A file that
// can't be read, another outline format ("OTTO"), a missing table, no
// supported cmap, 0 units per em or no glyphs give a font that is not usable.
bool ttf_load(TrueTypeFont& font, const std::string& path);
// The same from bytes already in memory.
bool ttf_load_bytes(TrueTypeFont& font, std::string bytes);

// The font file with outlines only for the used glyphs, glyph 0 and the
// components of composite glyphs among them (glyph ids unchanged); the whole
// file when it can't be cut (no loca, glyf or head).
std::string ttf_subset(const TrueTypeFont& font);

// Appends the font's objects to `objects` (object n is objects[n - 1]) and
// gives the number of the object pages name: the Type0 font of an embedded
// subset when the font is usable, else a Type1 dictionary "/<name>" with
// WinAnsi encoding.
int pdfprint_write_font(std::vector<std::string>& objects, const TrueTypeFont& font, const std::string& name);
// "/" and the name, a space written "#20".
std::string pdfprint_name(const std::string& name);
