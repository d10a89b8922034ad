#include "ui/icons.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "ui/rtl_mirror.h"

namespace {

// The pinned icon font's name list: Lucide name -> code point.
struct FontNames {
  std::map<std::string, uint32_t> code_of;
  std::map<uint32_t, std::string> name_of;
};

// Empty when the build has no font folder; a failure when it has one but the
// list can't be read.
FontNames load_font_names() {
  FontNames out;
#ifdef VD_LUCIDE_INFO
  std::ifstream in(VD_LUCIDE_INFO);
  EXPECT_TRUE(in) << "can't read " << VD_LUCIDE_INFO;
  if (!in) return out;
  const nlohmann::json info = nlohmann::json::parse(in, nullptr, false);
  EXPECT_TRUE(info.is_object()) << VD_LUCIDE_INFO << " is not a JSON object";
  if (!info.is_object()) return out;
  for (const auto& [name, entry] : info.items()) {
    // "encodedCode" is a CSS escape: a backslash and the hex code point.
    const std::string code = entry.value("encodedCode", "");
    unsigned value = 0;
    if (code.size() > 1 && code[0] == '\\' && std::sscanf(code.c_str() + 1, "%x", &value) == 1) {
      out.code_of[name] = value;
      out.name_of[value] = name;
    }
  }
  EXPECT_GT(out.code_of.size(), 1000u) << "the name list looks cut short";
#endif
  return out;
}

const FontNames& font_names() {
  static const FontNames names = load_font_names();
  return names;
}

uint32_t decode_utf8(const char* s) {
  const auto* u = reinterpret_cast<const unsigned char*>(s);
  if ((u[0] & 0xF0) != 0xE0 || (u[1] & 0xC0) != 0x80 || (u[2] & 0xC0) != 0x80 || u[3] != 0) return 0;
  return ((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F);
}

#define SKIP_WITHOUT_FONT()                                                               \
  if (font_names().code_of.empty()) GTEST_SKIP() << "no icon font name list in this build"

// Every meaning's glyph is the package's glyph of the name beside it, in both
// directions, and the UTF-8 the screens draw encodes that code point.
TEST(Icons, EachNameHasTheFontsCodePoint) {
  SKIP_WITHOUT_FONT();
  const FontNames& font = font_names();
  for (int n = 0; n < kIconCount; ++n) {
    const Icon i = static_cast<Icon>(n);
    const IconGlyphs g = icon_glyphs(i);
    SCOPED_TRACE(std::string("icon #") + std::to_string(n) + " " + (g.ltr.name ? g.ltr.name : "(no name)"));
    ASSERT_NE(g.ltr.name, nullptr);
    for (const auto& [side, glyph] : {std::pair{false, g.ltr}, std::pair{true, g.rtl.name ? g.rtl : g.ltr}}) {
      const auto found = font.code_of.find(glyph.name);
      ASSERT_NE(found, font.code_of.end()) << glyph.name << " is not in the font";
      EXPECT_EQ(glyph.code_point, found->second) << glyph.name;
      EXPECT_EQ(decode_utf8(icon_in(i, side)), found->second) << glyph.name << (side ? " mirrored" : "");
    }
  }
}

// Back and forward point the reading direction; pictures without a direction
// stay the same when the layout is mirrored.
TEST(Icons, DirectionFollowsTheLayout) {
  SKIP_WITHOUT_FONT();
  struct Case {
    Icon icon;
    bool mirrored;
    const char* drawn;
  };
  const Case cases[] = {
      {Icon::back, false, "chevron-left"},
      {Icon::back, true, "chevron-right"},
      {Icon::forward, false, "chevron-right"},
      {Icon::forward, true, "chevron-left"},
      {Icon::fold_sidebar, false, "panel-left-close"},
      {Icon::fold_sidebar, true, "panel-right-close"},
      {Icon::unfold_sidebar, true, "panel-right-open"},
      {Icon::cards, true, "layers"},
      {Icon::settings, true, "settings"},
  };
  for (const Case& c : cases) {
    rtl_set_direction(c.mirrored);  // no UI context: takes effect at once
    const uint32_t drawn = decode_utf8(icon(c.icon));
    const auto name = font_names().name_of.find(drawn);
    EXPECT_TRUE(name != font_names().name_of.end() && name->second == c.drawn)
        << "icon #" << int(c.icon) << (c.mirrored ? " mirrored" : "") << " draws U+" << std::hex << drawn
        << ", expected " << c.drawn;
  }
  rtl_set_direction(false);
}

TEST(Icons, LabelIsGlyphTwoBlanksText) {
  EXPECT_EQ(icon_label(Icon::back, "Settings", true), std::string(icon_in(Icon::forward, false)) + "  Settings");
  EXPECT_EQ(icon_label(Icon::copy, ""), std::string(icon_in(Icon::copy, false)) + "  ");
}

}  // namespace
