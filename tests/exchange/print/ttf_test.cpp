// The TrueType reader, the glyph subsetter and the font objects, on the
// pinned fonts and on small fonts built (and damaged) here.
#include <gtest/gtest.h>

#include <regex>

#include "core/text.h"

#include "exchange/print/ttf.h"
#include "pdf_test_util.h"

namespace {

// Glyphs: 0 .notdef, 1 'A', 2 'B', 3 simple, 4 composite of 2 and 5, 5
// composite of 3, 6 unused.
TestFont small_font() {
  TestFont f;
  // A glyph's index is its position in this list. Glyph 4 leads to 5 and then to 3, so a subset
  // has to follow components through more than one level.
  f.glyphs = {simple_glyph(1),         simple_glyph(2), simple_glyph(3), simple_glyph(4),
              composite_glyph({2, 5}), composite_glyph({3}), simple_glyph(7)};
  // Platform 3 with encoding 1 is the Windows Unicode map. Glyphs 3 and 5 have no character and
  // are reached only as components.
  f.cmap = {{3, 1, cmap_format4({{'A', 1}, {'B', 2}, {'C', 4}, {0x20AC, 6}})}};
  return f;
}

// Drops the reader's result; a caller that needs a working font checks usable itself.
TrueTypeFont load(const std::string& bytes) {
  TrueTypeFont font;
  ttf_load_bytes(font, bytes);
  return font;
}

TEST(TtfLoad, PinnedFontsReadTheirMetricsAndMap) {
  SKIP_WITHOUT_FONTS();
  TrueTypeFont plex;
  ASSERT_TRUE(ttf_load(plex, pinned_font(kPlexRegular)));
  EXPECT_EQ(plex.units_per_em, 1000);
  EXPECT_EQ(plex.glyph_count, 1685);
  // One width per glyph, so a glyph index can be used directly in this list.
  EXPECT_EQ(plex.advance_widths.size(), 1685u);
  EXPECT_GT(plex.ascender, 0);
  EXPECT_LT(plex.descender, 0);
  // A letter, a digit, an accented Latin letter and an Arabic letter. The explicit types keep the
  // list's elements the same type.
  for (const uint32_t cp : {uint32_t{'A'}, uint32_t{'7'}, uint32_t{0xE9}, uint32_t{0x0628}}) {
    EXPECT_TRUE(plex.cmap.count(cp)) << cp;
  }
  // Noto's cmap has format 12 subtables besides its format 4 ones.
  TrueTypeFont noto;
  ASSERT_TRUE(ttf_load(noto, pinned_font(kNotoArabic)));
  EXPECT_TRUE(noto.cmap.count(0x0628));
  TrueTypeFont none;
  EXPECT_FALSE(ttf_load(none, "/nonexistent/font.ttf"));
  EXPECT_FALSE(none.usable);
}

TEST(TtfLoad, DamagedAndOtherFilesAreNotUsableAndNeverStop) {
  const std::string good = small_font().bytes();
  ASSERT_TRUE(load(good).usable);
  TestFont no_glyf = small_font();
  no_glyf.leave_out = {"glyf"};
  TestFont zero_em = small_font();
  zero_em.units_per_em = 0;
  TestFont other_cmap = small_font();
  // Both subtables are well formed; what rules them out is the platform and encoding pair,
  // Macintosh for one and Windows symbol for the other.
  other_cmap.cmap = {{1, 0, cmap_format4({{'A', 1}})}, {3, 0, cmap_format12({{{'A', 'A', 1}}})}};
  TestFont no_records = small_font();
  no_records.cmap = {};
  TestFont maps_nothing = small_font();
  maps_nothing.cmap = {{3, 1, cmap_format4({})}};
  std::string otto = good;
  otto.replace(0, 4, "OTTO");
  std::string past_end = good;  // the cmap record's offset far beyond the file
  // The file header takes 12 bytes and a directory record holds a 4-byte tag, a 4-byte checksum
  // and then the offset. Byte 20 is thus the high byte of the first record's offset, and 0x7F
  // moves it past two thousand million.
  past_end[12 + 8] = 0x7F;
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Eleven bytes is one short of the file header. The last case keeps 12 + 16 * 9 = 156 bytes,
  // room for the header and nine directory records.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"eleven bytes", good.substr(0, 11)},
      {"OTTO", otto},
      {"no glyf", no_glyf.bytes()},
      {"units per em 0", zero_em.bytes()},
      {"no supported cmap record", other_cmap.bytes()},
      {"no cmap records", no_records.bytes()},
      {"cmap maps nothing", maps_nothing.bytes()},
      {"cmap table past the end", past_end},
      {"cut after the directory", good.substr(0, 12 + 16 * 9)},
  };
  for (const Case& c : cases) {
    // A new font for each case, so nothing read from an earlier file can make a later one look
    // usable.
    TrueTypeFont font;
    EXPECT_FALSE(ttf_load_bytes(font, c.bytes)) << c.name;
    EXPECT_FALSE(font.usable) << c.name;
  }
  // Every cut of the file reads without faults; the writer copes with what
  // comes out.
  for (size_t n = 0; n < good.size(); n += 7) {
    // The lengths go up in steps of 7, which shares no factor with 4, so the cuts fall at
    // different places within a four-byte word.
    TrueTypeFont font = load(good.substr(0, n));
    std::vector<std::string> objects;
    // Set by hand because a cut font may be unable to encode text. Glyph 4 is a composite, and 9
    // lies outside the seven glyphs of the uncut font.
    font.used_glyphs = {0, 1, 4, 9};
    font.glyph_unicode = {{1, 'A'}};
    // The result is an object number, counted from 1; a font that isn't usable still gets one, as
    // a Type1 dictionary.
    EXPECT_GE(pdfprint_write_font(objects, font, "Cut"), 1);
  }
}

TEST(TtfLoad, Format12WinsOverFormat4InEitherOrder) {
  // The two subtables give A and B different glyphs, 1 and 2 here against 3 and 4 below, so the
  // result shows which was used. The characters from 0x1F600 don't fit the 16-bit codes of format
  // 4.
  const CmapSub f4{3, 1, cmap_format4({{'A', 1}, {'B', 2}})};
  const CmapSub f12{3, 10, cmap_format12({{{'A', 'B', 3}}, {{0x1F600, 0x1F601, 5}}})};
  for (const auto& order : {std::vector<CmapSub>{f4, f12}, std::vector<CmapSub>{f12, f4}}) {
    TestFont f = small_font();
    f.cmap = order;
    const TrueTypeFont font = load(f.bytes());
    ASSERT_TRUE(font.usable);
    const std::map<uint32_t, uint32_t> want = {{'A', 3}, {'B', 4}, {0x1F600, 5}, {0x1F601, 6}};
    EXPECT_EQ(font.cmap, want);
  }
  // Unicode-platform subtables count as well; a later record of a kind wins.
  TestFont f = small_font();
  // Both records are format 4 and both map A, so the 2 can only come from the second.
  f.cmap = {{0, 3, cmap_format4({{'A', 1}})}, {0, 4, cmap_format4({{'A', 2}})}};
  EXPECT_EQ(load(f.bytes()).cmap, (std::map<uint32_t, uint32_t>{{'A', 2}}));
}

TEST(TtfLoad, Format4RangeOffsetsAndDeltas) {
  // One segment 'a'..'c' through the glyph array (with a delta of 1), one
  // "a".."b" by delta, and the final 0xFFFF segment.
  std::string t;
  be16(t, 4);
  // The length field is left at 0, and so are the search fields further down; the map still has to
  // come out right without them.
  be16(t, 0);
  be16(t, 0);
  // The field stores twice the segment count. The order after the search fields is fixed: end
  // codes, one padding word, start codes, deltas, range offsets and the glyph array.
  be16(t, 6);  // 3 segments
  be16(t, 0);
  be16(t, 0);
  be16(t, 0);
  be16(t, 'c');
  be16(t, 'z');
  be16(t, 0xFFFF);
  be16(t, 0);
  be16(t, 'a');
  be16(t, 'y');
  be16(t, 0xFFFF);
  be16(t, 1);
  // Deltas are added modulo 65536. Here 3 - 121 is -118, stored as 65418; adding 121 for 'y' gives
  // 65539, which wraps to 3, and 'z' gives 4.
  be16(t, (3 - 'y') & 0xFFFF);
  be16(t, 1);
  // The offset counts bytes from its own position. Six bytes skip the three 2-byte entries and
  // reach the start of the glyph array, where 'a' reads the first word and 'c' the third.
  be16(t, 6);  // range offset of segment 0: 3 entries of range offsets away
  be16(t, 0);
  be16(t, 0);
  be16(t, 2);  // glyph array: 'a' -> 2 + 1, 'b' -> 0 (stays missing), 'c' -> 4 + 1
  be16(t, 0);
  be16(t, 4);
  TestFont f = small_font();
  f.cmap = {{3, 1, t}};
  // The code 0xFFFF is missing as well: its delta of 1 wraps to glyph 0, which means no glyph.
  const std::map<uint32_t, uint32_t> want = {{'a', 3}, {'c', 5}, {'y', 3}, {'z', 4}};
  EXPECT_EQ(load(f.bytes()).cmap, want);
}

TEST(TtfSubset, KeepsUsedGlyphsGlyphZeroAndComponents) {
  TrueTypeFont font = load(small_font().bytes());
  ASSERT_TRUE(font.usable);
  font.used_glyphs = {1, 4};
  const SfntView sub(ttf_subset(font));
  const std::vector<uint32_t> lengths = sub.glyph_lengths();
  // The subset keeps one entry for each of the seven glyphs, so glyph numbers already written into
  // text stay valid. A dropped glyph has length 0.
  ASSERT_EQ(lengths.size(), 7u);
  // 4 pulls in 2 and 5, and 5 pulls in 3; 6 is dropped.
  const std::set<uint32_t> kept = {0, 1, 2, 3, 4, 5};
  for (uint32_t g = 0; g < 7; ++g) EXPECT_EQ(lengths[g] > 0, kept.count(g) > 0) << g;
  // Kept outlines are the font's own bytes.
  const SfntView whole(font.data);
  const std::string old_glyf = whole.table("glyf"), new_glyf = sub.table("glyf");
  // The new loca has 4-byte entries, so glyph 3 is found at byte 12. In the built font the simple
  // glyphs take 20 bytes each, which puts glyph 3 at byte 60.
  EXPECT_EQ(new_glyf.substr(rd32(sub.table("loca"), 4 * 3), 20), old_glyf.substr(3 * 20, 20));
  // Only the listed tables; head in long loca with no checksum adjustment;
  // post cut to version 3.
  std::vector<std::string> tags;
  for (const auto& [tag, at] : sub.tables) tags.push_back(tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "post"}));
  // Byte 50 of head is the loca format, with 1 for 4-byte offsets, and byte 8 is the checksum
  // adjustment.
  EXPECT_EQ(rd16(sub.table("head"), 50), 1u);
  EXPECT_EQ(rd32(sub.table("head"), 8), 0u);
  EXPECT_EQ(sub.table("post").size(), 32u);
  EXPECT_EQ(rd32(sub.table("post"), 0), 0x00030000u);
  // Directory: searchRange etc. for 8 tables, checksums of the padded tables.
  EXPECT_EQ(rd16(sub.data, 4), 8u);
  // With 8 tables of 16 bytes each, the search range is 128, its selector is 3 because 2 to the
  // power 3 is 8, and the remaining shift is 0.
  EXPECT_EQ(rd16(sub.data, 6), 128u);
  EXPECT_EQ(rd16(sub.data, 8), 3u);
  EXPECT_EQ(rd16(sub.data, 10), 0u);
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t off = rd32(sub.data, 12 + 16 * i + 8), len = rd32(sub.data, 12 + 16 * i + 12);
    uint32_t sum = 0;
    // The sum takes whole four-byte words and wraps at 32 bits. A table of 33 bytes counts as 9
    // words, so its padding is included.
    for (uint32_t k = 0; k < (len + 3) / 4; ++k) sum += rd32(sub.data, off + 4 * k);
    EXPECT_EQ(rd32(sub.data, 12 + 16 * i + 4), sum) << i;
    EXPECT_EQ(off % 4, 0u);
  }
}

TEST(TtfSubset, WithoutLocaTheWholeFileIsEmbedded) {
  TestFont f = small_font();
  // The font can still be read without loca, but outlines can't be located, so the subsetter
  // returns the data unchanged.
  f.leave_out = {"loca"};
  TrueTypeFont font = load(f.bytes());
  ASSERT_TRUE(font.usable);
  font.used_glyphs = {1};
  EXPECT_EQ(ttf_subset(font), font.data);
  std::vector<std::string> objects;
  pdfprint_write_font(objects, font, "Whole");
  EXPECT_NE(objects[0].find("/Length1 " + std::to_string(font.data.size()) + " >>"), std::string::npos);
}

TEST(TtfSubset, PinnedCompositeGlyphsKeepTheirComponents) {
  SKIP_WITHOUT_FONTS();
  TrueTypeFont font;
  ASSERT_TRUE(ttf_load(font, pinned_font(kNotoArabic)));
  const SfntView whole(font.data);
  const std::vector<uint32_t> old_lengths = whole.glyph_lengths();
  // Every composite glyph of the font gets used, one at a time.
  const std::string glyf = whole.table("glyf");
  const std::string loca = whole.table("loca");
  int composites = 0;
  // Stops after twenty composites, since each one writes a new subset of the font.
  for (uint32_t g = 1; g < old_lengths.size() && composites < 20; ++g) {
    // Reads loca in its short form, where offsets are stored halved in 2-byte entries.
    const uint32_t at = 2 * rd16(loca, 2 * g);
    // The glyph header takes 10 bytes, and a first component's flags and index 4 more, hence 14. A
    // negative contour count marks a composite glyph.
    if (old_lengths[g] < 14 || static_cast<int16_t>(rd16(glyf, at)) >= 0) continue;
    ++composites;
    font.used_glyphs = {g};
    const std::vector<uint32_t> lengths = SfntView(ttf_subset(font)).glyph_lengths();
    ASSERT_EQ(lengths.size(), old_lengths.size());
    // Outlines are padded to four bytes, so a length of 21 becomes 24.
    EXPECT_EQ(lengths[g], (old_lengths[g] + 3) / 4 * 4);
    // The component's glyph index follows the 10-byte header and 2 bytes of flags.
    const uint32_t first_part = rd16(glyf, at + 12);
    EXPECT_GT(lengths[first_part], 0u) << g;
    size_t kept = 0;
    for (const uint32_t l : lengths) kept += l > 0;
    // An upper bound on what was kept, since a subset holding the whole font would pass the
    // component check above.
    EXPECT_LT(kept, 12u) << g;
  }
  EXPECT_GT(composites, 0);
}

TEST(TtfWriteFont, WidthsAndUnicodeMapListExactlyTheWrittenGlyphs) {
  TestFont f = small_font();
  f.cmap = {{3, 10, cmap_format12({{{'A', 'C', 1}}, {{0x1F600, 0x1F600, 6}}})}};
  TrueTypeFont font = load(f.bytes());
  ASSERT_TRUE(font.usable);
  int64_t missing = 0;
  // "€" has no glyph: glyph 0, counted; a space on glyph 0 is not counted.
  EXPECT_EQ(pdfprint_encode_text(font, "AC \xE2\x82\xAC\xF0\x9F\x98\x80", &missing), "<00010003000000000006>");
  // Each character becomes four hex digits: A is 0001, C is 0003, the space and the euro sign are
  // both 0000, and the last character is 0006.
  EXPECT_EQ(missing, 1);
  // An object's number is its index plus one. The entry already in the list takes number 1, which
  // puts the font program at 2, the descriptor at 3, the width dictionary at 4, the Unicode map at
  // 5 and the Type0 font at 6.
  std::vector<std::string> objects = {"catalog"};
  const int type0 = pdfprint_write_font(objects, font, "Vardel DedurSans");
  ASSERT_EQ(type0, 6);
  EXPECT_EQ(objects[5],
            "<< /Type /Font /Subtype /Type0 /BaseFont /Vardel#20DedurSans /Encoding /Identity-H /DescendantFonts [4 "
            "0 R] /ToUnicode 5 0 R >>");
  EXPECT_EQ(objects[2],
            "<< /Type /FontDescriptor /FontName /Vardel#20DedurSans /Flags 32 /FontBBox [-1000 -400 2000 1200] "
            "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 2 0 R >>");
  // Glyph 2 has no width entry although the font maps B to it, because B was not written.
  EXPECT_NE(objects[3].find("/W [0 [100] 1 [200] 3 [400] 6 [700] ] /CIDToGIDMap /Identity >>"), std::string::npos)
      << objects[3];
  // Glyph 0 maps to the last character written with it (the euro sign after
  // the space).
  EXPECT_NE(objects[4].find("4 beginbfchar\n<0000> <20AC>\n<0001> <0041>\n<0003> <0043>\n<0006> <D83DDE00>\n"
                            "endbfchar\nendcmap"),
            std::string::npos)
      << objects[4];
  const std::string& program = objects[1];
  EXPECT_EQ(program.rfind("<< /Length ", 0), 0u);
  EXPECT_NE(program.find("\nendstream"), std::string::npos);
}

TEST(TtfWriteFont, UnicodeMapComesInBlocksOfAHundred) {
  TestFont f;
  for (int g = 0; g < 260; ++g) f.glyphs.push_back(simple_glyph(g));
  f.cmap = {{3, 10, cmap_format12({{{0x4E00, 0x4E00 + 258, 1}}})}};
  TrueTypeFont font = load(f.bytes());
  ASSERT_TRUE(font.usable);
  std::string text;
  // 250 characters map to glyphs 1 to 250, so the map needs blocks of 100, 100 and 50. None falls
  // back to glyph 0, which would have added an entry.
  for (uint32_t c = 0x4E00; c < 0x4E00 + 250; ++c) utf8_append_codepoint(text, c);
  // The counter for missing glyphs is optional, and a null pointer is accepted.
  pdfprint_encode_text(font, text, nullptr);
  std::vector<std::string> objects;
  pdfprint_write_font(objects, font, "Cjk");
  // The list started empty, so the Unicode map is object 4 at index 3, one lower than in the test
  // above.
  const std::string& map = objects[3];
  EXPECT_EQ(count_of(map, "100 beginbfchar\n"), 2u);
  EXPECT_EQ(count_of(map, "50 beginbfchar\n"), 1u);
  EXPECT_EQ(count_of(map, "endbfchar\n"), 3u);
  const std::regex entry("<[0-9A-F]{4}> <[0-9A-F]{4}>\n");
  EXPECT_EQ(std::distance(std::sregex_iterator(map.begin(), map.end(), entry), std::sregex_iterator()), 250);
}

TEST(TtfWriteFont, NotUsableFontIsAType1Dictionary) {
  std::vector<std::string> objects;
  // An unusable font takes a single object, with no program, descriptor or map.
  EXPECT_EQ(pdfprint_write_font(objects, TrueTypeFont{}, "Helvetica"), 1);
  EXPECT_EQ(objects[0], "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
}

}  // namespace
