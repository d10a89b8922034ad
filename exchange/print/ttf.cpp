/*
 * Reads TrueType files for the PDF writer and turns them into PDF font objects. Loading checks the
 * needed tables and extracts the metrics, the advance widths and one character map, keeping the
 * file's bytes in the font. The caller then records the glyphs it uses in that font, and
 * pdfprint_write_font embeds a subset made from the kept bytes and those records. Glyph numbers
 * stay the same throughout, so text encoded earlier still points at the right outlines.
 */
#include "exchange/print/ttf.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "core/files.h"

namespace {

// Big-endian reads; anything past the end of the bytes reads as 0.
struct Bytes {
  // A view, not a copy: the string behind it must outlive the reader and stay unchanged.
  std::string_view d;
  uint32_t u8(uint64_t at) const { return at < d.size() ? static_cast<unsigned char>(d[at]) : 0u; }
  uint32_t u16(uint64_t at) const { return (u8(at) << 8) | u8(at + 1); }
  // Going through 16 bits restores the sign: 0xFF38 reads as -200.
  int32_t i16(uint64_t at) const { return static_cast<int16_t>(static_cast<uint16_t>(u16(at))); }
  uint32_t u32(uint64_t at) const { return (u16(at) << 16) | u16(at + 2); }
};

// Offset and length as the file states them, unchecked. They are 64 bits wide so that adding to a
// 32-bit offset can't wrap around.
struct Table {
  uint64_t offset = 0;
  uint64_t length = 0;
};
using Directory = std::map<std::string, Table>;

// Records of 16 bytes follow a 12-byte header: tag, checksum (not read), offset, length. If a tag
// occurs twice, the later record wins.
Directory read_directory(const Bytes& b) {
  Directory dir;
  const uint32_t count = b.u16(4);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = 12 + 16 * uint64_t{i};
    std::string tag;
    for (int k = 0; k < 4; ++k) tag += static_cast<char>(b.u8(at + k));
    dir[tag] = {b.u32(at + 8), b.u32(at + 12)};
  }
  return dir;
}

// The table's bytes as far as the file reaches.
std::string table_bytes(std::string_view data, const Table& t) {
  // A table that claims too much is cut: offset 900 and length 200 in a file of 1000 bytes give
  // 100 bytes.
  if (t.offset >= data.size()) return {};
  return std::string(data.substr(t.offset, std::min<uint64_t>(t.length, data.size() - t.offset)));
}

constexpr uint32_t kLastCodePoint = 0x10FFFF;
// Marks a code that was never set. Zero can't serve, because a format 12 group may map a code to
// glyph 0.
constexpr uint32_t kUnset = 0xFFFFFFFFu;

// Code points beyond Unicode never come out of text, so the map is built in
// a table up to the highest code the subtable can give: a hostile subtable
// then costs writes into it, not map nodes.
struct CmapBuilder {
  std::vector<uint32_t> glyph;
  // The bounds start crossed, so fill does nothing when no code was set.
  uint32_t low = kLastCodePoint + 1, high = 0;
  explicit CmapBuilder(uint64_t highest) : glyph(std::min<uint64_t>(highest, kLastCodePoint) + 1, kUnset) {}
  void set(uint64_t code, uint32_t g) {
    // Codes beyond the table are dropped; a code set twice keeps the later glyph.
    if (code >= glyph.size()) return;
    glyph[code] = g;
    low = std::min(low, static_cast<uint32_t>(code));
    high = std::max(high, static_cast<uint32_t>(code));
  }
  void fill(std::map<uint32_t, uint32_t>& out) const {
    for (uint64_t c = low; c <= high; ++c) {
      // Codes come in rising order, so the hint at the end makes each insertion cheap.
      if (glyph[c] != kUnset) out.emplace_hint(out.end(), static_cast<uint32_t>(c), glyph[c]);
    }
  }
};

// Format 4 keeps four parallel arrays with one 16-bit entry per segment: end code, start code,
// delta and range offset. With range offset 0 the glyph is code plus delta modulo 65536: code 65
// with delta 65508 gives glyph 37.
void read_format4(const Bytes& b, uint64_t at, CmapBuilder& map) {
  // The field stores twice the segment count.
  const uint64_t segs = b.u16(at + 6) / 2;
  // The extra 2 skips a padding word between the end codes and the start codes.
  const uint64_t ends = at + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
                 ranges = deltas + 2 * segs;
  for (uint64_t i = 0; i < segs; ++i) {
    const uint32_t end = b.u16(ends + 2 * i), start = b.u16(starts + 2 * i);
    const uint32_t delta = b.u16(deltas + 2 * i);
    const uint64_t range_at = ranges + 2 * i;
    const uint32_t range = b.u16(range_at);
    // Skips reversed segments and the closing segment at 0xFFFF, which maps no character.
    if (end < start || start == 0xFFFF) continue;
    for (uint32_t c = start; c <= end && c < 0xFFFF; ++c) {
      uint32_t g = 0;
      if (range == 0) {
        g = (c + delta) & 0xFFFF;
      } else {
        // The range offset counts from the position of its own entry: an entry at 500 holding 8
        // puts the fourth code of the segment at 500 + 8 + 6 = 514.
        const uint64_t addr = range_at + range + 2 * uint64_t{c - start};
        if (addr + 2 > b.d.size()) continue;
        g = b.u16(addr);
        // Zero means no glyph and must stay zero, so the delta is added to other values only.
        if (g != 0) g = (g + delta) & 0xFFFF;
      }
      if (g != 0) map.set(c, g);
    }
  }
}

// The cap bounds the work when a damaged file states a huge count. Both passes use it, so they see
// the same groups.
uint32_t format12_groups(const Bytes& b, uint64_t at) { return std::min<uint32_t>(b.u32(at + 12), 100000); }

// The highest code the groups reach.
uint64_t format12_highest(const Bytes& b, uint64_t at) {
  uint64_t highest = 0;
  const uint32_t groups = format12_groups(b, at);
  for (uint32_t i = 0; i < groups; ++i) {
    const uint64_t g = at + 16 + 12 * uint64_t{i};
    const uint64_t start = b.u32(g), end = b.u32(g + 4);
    // The limit of 70000 codes per group has to match the one in read_format12, or the table would
    // be sized for other codes than are written.
    if (end >= start) highest = std::max(highest, std::min(end, start + 69999));
  }
  return highest;
}

// Codes and glyphs rise together within a group: one starting at U+1F600 with glyph 900 maps
// U+1F603 to 903.
void read_format12(const Bytes& b, uint64_t at, CmapBuilder& map) {
  const uint32_t groups = format12_groups(b, at);
  for (uint32_t i = 0; i < groups; ++i) {
    const uint64_t g = at + 16 + 12 * uint64_t{i};
    const uint64_t start = b.u32(g), end = b.u32(g + 4);
    const uint32_t first = b.u32(g + 8);
    for (uint64_t c = start; c <= end && c - start < 70000 && c <= kLastCodePoint; ++c) {
      map.set(c, first + static_cast<uint32_t>(c - start));
    }
  }
}

}  // namespace

// The font is reset first, so nothing of an earlier one survives a failure; fields read before the
// failure may stay, but usable remains false.
bool ttf_load_bytes(TrueTypeFont& font, std::string bytes) {
  font = TrueTypeFont{};
  font.data = std::move(bytes);
  const Bytes b{font.data};
  if (font.data.size() < 12) return false;
  const std::string_view sig = std::string_view(font.data).substr(0, 4);
  // Other signatures, such as those of CFF outlines or font collections, are refused, because the
  // PDF embeds glyf outlines. The explicit length is needed as the signature contains zero bytes.
  if (sig != "true" && sig != std::string_view("\0\1\0\0", 4)) return false;
  const Directory dir = read_directory(b);
  // "loca" isn't required here; without it ttf_subset embeds the whole file.
  for (const char* tag : {"head", "hhea", "hmtx", "cmap", "maxp", "glyf"}) {
    if (!dir.count(tag)) return false;
  }
  const uint64_t head = dir.at("head").offset, hhea = dir.at("hhea").offset, hmtx = dir.at("hmtx").offset,
                 cmap = dir.at("cmap").offset, maxp = dir.at("maxp").offset;
  font.units_per_em = static_cast<int32_t>(b.u16(head + 18));
  font.ascender = b.i16(hhea + 4);
  font.descender = b.i16(hhea + 6);
  const uint32_t metrics = b.u16(hhea + 34);
  font.glyph_count = static_cast<int32_t>(b.u16(maxp + 4));
  font.advance_widths.resize(static_cast<size_t>(font.glyph_count));
  int32_t last = 0;
  for (uint32_t g = 0; g < static_cast<uint32_t>(font.glyph_count); ++g) {
    // Glyphs past the last full metric share its advance: 3 metrics of 600, 500 and 700 with 5
    // glyphs give 600, 500, 700, 700, 700.
    if (g < metrics) last = static_cast<int32_t>(b.u16(hmtx + 4 * uint64_t{g}));
    font.advance_widths[g] = last;
  }

  // The subtable: format 12 (3,10 or Unicode) wins over format 4 (3,1 or
  // Unicode) whatever their order; later records of a kind replace earlier.
  const uint32_t records = b.u16(cmap + 2);
  uint64_t chosen = 0;
  uint32_t chosen_format = 0;
  for (uint32_t i = 0; i < records; ++i) {
    const uint64_t rec = cmap + 4 + 8 * uint64_t{i};
    const uint32_t platform = b.u16(rec), encoding = b.u16(rec + 2);
    const uint64_t at = cmap + b.u32(rec + 4);
    const uint32_t format = b.u16(at);
    if (format == 12 && ((platform == 3 && encoding == 10) || platform == 0)) {
      chosen = at;
      chosen_format = 12;
    } else if (format == 4 && (platform == 0 || (platform == 3 && encoding == 1)) && chosen_format != 12) {
      chosen = at;
      chosen_format = 4;
    }
  }
  if (chosen_format == 0) return false;
  // Format 4 codes have 16 bits and 0xFFFF is skipped, so the table ends at 0xFFFE.
  CmapBuilder map(chosen_format == 12 ? format12_highest(b, chosen) : 0xFFFE);
  if (chosen_format == 12) {
    read_format12(b, chosen, map);
  } else {
    read_format4(b, chosen, map);
  }
  map.fill(font.cmap);
  // Widths are scaled by units per em and looked up by glyph, so a font
  // without either can't be measured.
  font.usable = !font.cmap.empty() && font.units_per_em > 0 && font.glyph_count > 0;
  return font.usable;
}

bool ttf_load(TrueTypeFont& font, const std::string& path) {
  std::string bytes;
  if (!file_read_all(path, bytes)) {
    // A failed read clears the font too, so the caller can't go on with the one loaded before.
    font = TrueTypeFont{};
    return false;
  }
  return ttf_load_bytes(font, std::move(bytes));
}

// Unused glyphs become empty instead of being removed, which keeps the numbers valid in page text,
// width lists and composite glyphs. If the tables needed can't be found, the bytes are returned
// whole.
std::string ttf_subset(const TrueTypeFont& font) {
  const std::string_view data = font.data;
  const Bytes b{data};
  if (data.size() < 6 || b.u16(4) == 0) return font.data;
  const Directory dir = read_directory(b);
  if (!dir.count("loca") || !dir.count("glyf") || !dir.count("head")) return font.data;
  const uint64_t loca = dir.at("loca").offset, glyf = dir.at("glyf").offset;
  const bool long_loca = b.u16(dir.at("head").offset + 50) == 1;
  const auto offset_of = [&](uint64_t g) -> uint64_t {
    // The short format stores offsets halved: a value of 150 means byte 300.
    return long_loca ? b.u32(loca + 4 * g) : 2 * uint64_t{b.u16(loca + 2 * g)};
  };
  const uint32_t count = static_cast<uint32_t>(std::max(font.glyph_count, 0));

  // Kept glyphs: the used ones, glyph 0 and every component reached.
  std::set<uint32_t> kept(font.used_glyphs.begin(), font.used_glyphs.end());
  kept.insert(0);
  std::vector<uint32_t> work(kept.begin(), kept.end());
  while (!work.empty()) {
    const uint32_t g = work.back();
    work.pop_back();
    if (g >= count) continue;
    const uint64_t start = offset_of(g), end = offset_of(g + 1);
    // A negative contour count marks a composite glyph, the only kind that refers to others. It
    // needs 14 bytes at least: a 10-byte header and the two words that open a component.
    if (end <= start || end - start < 14 || b.i16(glyf + start) >= 0) continue;
    uint64_t at = start + 10;
    for (int n = 0; n < 64 && at + 4 <= end; ++n) {
      const uint32_t flags = b.u16(glyf + at), part = b.u16(glyf + at + 2);
      // A part is queued only when first seen, so glyphs that refer to each other can't loop
      // forever.
      if (kept.insert(part).second) work.push_back(part);
      // The record's size depends on its flags: wide arguments take 4 bytes instead of 2, and a
      // scale adds 2, 4 or 8. Flags 0x0029 give 4 + 4 + 2 = 10 bytes with another component after
      // it.
      at += 4 + ((flags & 0x0001) ? 4 : 2);
      at += (flags & 0x0008) ? 2 : (flags & 0x0040) ? 4 : (flags & 0x0080) ? 8 : 0;
      if (!(flags & 0x0020)) break;
    }
  }

  std::string new_glyf, new_loca;
  const auto put32 = [](std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
  };
  for (uint32_t g = 0; g < count; ++g) {
    // The offset is written for dropped glyphs as well; two equal offsets in a row are how a glyph
    // is marked empty.
    put32(new_loca, static_cast<uint32_t>(new_glyf.size()));
    if (!kept.count(g)) continue;
    const uint64_t start = glyf + offset_of(g), end = glyf + offset_of(g + 1);
    if (end > start && end <= data.size()) {
      new_glyf.append(data.substr(start, end - start));
      new_glyf.append((4 - new_glyf.size() % 4) % 4, '\0');
    }
  }
  // One entry more than there are glyphs, since a glyph's end is the next one's start.
  put32(new_loca, static_cast<uint32_t>(new_glyf.size()));

  // The map sorts by tag, the order a font directory must have. Tables not listed here are left
  // out of the subset.
  std::map<std::string, std::string> tables;
  for (const char* tag : {"head", "hhea", "hmtx", "maxp", "cmap", "cvt ", "fpgm", "prep", "name", "OS/2", "post"}) {
    const auto it = dir.find(tag);
    if (it != dir.end()) tables[tag] = table_bytes(data, it->second);
  }
  tables["glyf"] = std::move(new_glyf);
  tables["loca"] = std::move(new_loca);
  std::string& head = tables["head"];
  if (head.size() >= 54) {
    // The new offsets are 32 bits wide, so head must say long format whatever the source used.
    // Bytes 8 to 11 hold a checksum of the source file, which no longer applies.
    head[50] = 0;
    head[51] = 1;
    for (int k = 8; k < 12; ++k) head[k] = 0;
  }
  if (const auto post = tables.find("post"); post != tables.end() && post->second.size() >= 32) {
    // Version 3 of this table is the bare 32-byte header without glyph names, so the names can be
    // cut off.
    post->second.resize(32);
    post->second.replace(0, 4, std::string("\0\3\0\0", 4));
  }

  const uint32_t n = static_cast<uint32_t>(tables.size());
  // Ends as the largest power of two within the table count. For 13 tables it is 3, so the search
  // range is 128 and the remainder 208 - 128 = 80.
  uint32_t e = 0;
  while ((2u << e) <= n) ++e;
  const uint32_t search = 16u << e;
  std::string out;
  const auto put16 = [&](uint32_t v) {
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
  };
  put32(out, 0x00010000);
  put16(n);
  put16(search);
  put16(e);
  put16(16 * n - search);
  uint64_t offset = 12 + 16 * uint64_t{n};
  for (auto& [tag, bytes] : tables) {
    // The directory takes the length before padding, while the checksum and the next offset
    // include the padding to 4 bytes.
    const size_t length = bytes.size();
    bytes.append((4 - length % 4) % 4, '\0');
    uint32_t sum = 0;
    const Bytes t{bytes};
    for (size_t k = 0; k < bytes.size(); k += 4) sum += t.u32(k);
    out += tag;
    put32(out, sum);
    put32(out, static_cast<uint32_t>(offset));
    put32(out, static_cast<uint32_t>(length));
    offset += bytes.size();
  }
  // Same order as the directory loop, which the offsets written there depend on.
  for (const auto& [tag, bytes] : tables) out += bytes;
  return out;
}

// A space would end a PDF name, so it is written as #20. Other characters pass unchanged, so names
// must not contain PDF delimiters.
std::string pdfprint_name(const std::string& name) {
  std::string out = "/";
  for (const char c : name) {
    if (c == ' ') {
      out += "#20";
    } else {
      out += c;
    }
  }
  return out;
}

// Returns the number of the font object that pages refer to. Numbers come from the vector's size
// after each append, so its order must not change later. A usable font takes five objects, another
// just one.
int pdfprint_write_font(std::vector<std::string>& objects, const TrueTypeFont& font, const std::string& name) {
  const std::string pdf_name = pdfprint_name(name);
  const auto add = [&](std::string body) {
    objects.push_back(std::move(body));
    return static_cast<int>(objects.size());
  };
  if (!font.usable) return add("<< /Type /Font /Subtype /Type1 /BaseFont " + pdf_name + " /Encoding /WinAnsiEncoding >>");
  const int32_t em = font.units_per_em > 0 ? font.units_per_em : 1000;

  // Reads the recorded glyphs, so the text of all pages must have been encoded by now.
  const std::string subset = ttf_subset(font);
  const std::string n = std::to_string(subset.size());
  const int program = add("<< /Length " + n + " /Length1 " + n + " >>\nstream\n" + subset + "\nendstream");

  char buf[512];
  // PDF wants font metrics in thousandths of an em: an ascender of 1901 at 2048 units becomes 928.
  std::snprintf(buf, sizeof buf,
                "<< /Type /FontDescriptor /FontName %s /Flags 32 /FontBBox [-1000 -400 2000 1200] /ItalicAngle 0 "
                "/Ascent %d /Descent %d /CapHeight 700 /StemV 80 /FontFile2 %d 0 R >>",
                pdf_name.c_str(), static_cast<int>(int64_t{font.ascender} * 1000 / em),
                static_cast<int>(int64_t{font.descender} * 1000 / em), program);
  const int descriptor = add(buf);

  std::string widths = "[";
  for (const uint32_t g : font.used_glyphs) {
    int64_t advance = 0;
    if (!font.advance_widths.empty()) {
      advance = font.advance_widths[std::min<size_t>(g, font.advance_widths.size() - 1)];
    }
    // One "glyph [width]" pair per used glyph: glyph 36 with advance 1251 at 2048 units gives "36
    // [610]".
    widths += std::to_string(g) + " [" + std::to_string(advance * 1000 / em) + "] ";
  }
  widths += "]";
  // The identity map takes character ids as glyph numbers, which holds because the subset keeps
  // the numbering.
  const int cid = add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + pdf_name +
                      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                      std::to_string(descriptor) + " 0 R /W " + widths + " /CIDToGIDMap /Identity >>");

  // Page text holds glyph numbers, so viewers need this map to copy or search it as characters.
  std::string map =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def 1 begincodespacerange <0000> "
      "<FFFF> endcodespacerange\n";
  auto it = font.glyph_unicode.begin();
  while (it != font.glyph_unicode.end()) {
    std::string block;
    int lines = 0;
    // A bfchar block may hold 100 entries at most, so 250 glyphs are split into 100, 100 and 50.
    // The count precedes the entries, hence the separate block string.
    for (; it != font.glyph_unicode.end() && lines < 100; ++it, ++lines) {
      const uint32_t cp = it->second;
      if (cp < 0x10000) {
        std::snprintf(buf, sizeof buf, "<%04X> <%04X>\n", it->first, cp);
      } else {
        // Characters above 0xFFFF are written as UTF-16 pairs: for U+1F600, v is 0xF600, giving
        // D83D and DE00.
        const uint32_t v = cp - 0x10000;
        std::snprintf(buf, sizeof buf, "<%04X> <%04X%04X>\n", it->first, 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
      }
      block += buf;
    }
    map += std::to_string(lines) + " beginbfchar\n" + block + "endbfchar\n";
  }
  map += "endcmap CMapName currentdict /CMap defineresource pop end end";
  const int unicode = add("<< /Length " + std::to_string(map.size()) + " >>\nstream\n" + map + "\nendstream");

  return add("<< /Type /Font /Subtype /Type0 /BaseFont " + pdf_name + " /Encoding /Identity-H /DescendantFonts [" +
             std::to_string(cid) + " 0 R] /ToUnicode " + std::to_string(unicode) + " 0 R >>");
}
