// Helpers of the PDF writer's tests: the pinned fonts, a small TrueType file
// built by hand, the env/candidate guards that choose the font mode, and a
// reader of the objects, streams and glyph table of the files written.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/files.h"
#include "exchange/print/pdf.h"

#ifdef VD_TEST_FONTS
inline const std::string kFontsDir = VD_TEST_FONTS;
#else
inline const std::string kFontsDir;
#endif
inline std::string pinned_font(const char* name) { return kFontsDir + "/" + name; }
inline const char* kPlexRegular = "IBMPlexSansArabic-Medium.ttf";
inline const char* kPlexBold = "IBMPlexSansArabic-Bold.ttf";
inline const char* kNotoArabic = "NotoSansArabic-Medium.ttf";

#define SKIP_WITHOUT_FONTS() \
  if (kFontsDir.empty()) GTEST_SKIP() << "VD_FONTS_DIR is not configured"

// ---- big-endian bytes
inline void be16(std::string& out, uint32_t v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}
inline void be32(std::string& out, uint32_t v) {
  be16(out, v >> 16);
  be16(out, v & 0xFFFF);
}
inline uint32_t rd8(const std::string& d, size_t at) { return at < d.size() ? static_cast<unsigned char>(d[at]) : 0; }
inline uint32_t rd16(const std::string& d, size_t at) { return (rd8(d, at) << 8) | rd8(d, at + 1); }
inline uint32_t rd32(const std::string& d, size_t at) { return (rd16(d, at) << 16) | rd16(d, at + 2); }

// ---- a TrueType file from tables (tag -> bytes), directory in given order
inline std::string sfnt(const std::vector<std::pair<std::string, std::string>>& tables,
                        std::string signature = std::string("\0\1\0\0", 4)) {
  std::string out = signature;
  be16(out, static_cast<uint32_t>(tables.size()));
  be16(out, 0);
  be16(out, 0);
  be16(out, 0);
  size_t offset = 12 + 16 * tables.size();
  std::string body;
  for (const auto& [tag, bytes] : tables) {
    out += tag;
    be32(out, 0);
    be32(out, static_cast<uint32_t>(offset + body.size()));
    be32(out, static_cast<uint32_t>(bytes.size()));
    body += bytes;
    body.append((4 - body.size() % 4) % 4, '\0');
  }
  return out + body;
}

// A simple glyph (one contour, data filler) and a composite of the parts.
inline std::string simple_glyph(int filler) {
  std::string g;
  be16(g, 1);
  for (int i = 0; i < 4; ++i) be16(g, 0);
  g.append(10, static_cast<char>(filler));
  return g;
}
inline std::string composite_glyph(const std::vector<uint32_t>& parts) {
  std::string g;
  be16(g, 0xFFFF);
  for (int i = 0; i < 4; ++i) be16(g, 0);
  for (size_t i = 0; i < parts.size(); ++i) {
    be16(g, 0x0002 | (i + 1 < parts.size() ? 0x0020 : 0));  // byte arguments
    be16(g, parts[i]);
    be16(g, 0);
  }
  return g;
}

struct CmapSub {
  uint32_t platform, encoding;
  std::string bytes;
};
// Format 4 from (code, glyph) single-code segments, idDelta-coded.
inline std::string cmap_format4(const std::vector<std::pair<uint32_t, uint32_t>>& map) {
  const uint32_t segs = static_cast<uint32_t>(map.size()) + 1;
  std::string ends, starts, deltas, ranges;
  for (const auto& [c, g] : map) {
    be16(ends, c);
    be16(starts, c);
    be16(deltas, (g - c) & 0xFFFF);
    be16(ranges, 0);
  }
  be16(ends, 0xFFFF);
  be16(starts, 0xFFFF);
  be16(deltas, 1);
  be16(ranges, 0);
  std::string t;
  be16(t, 4);
  be16(t, 16 + 8 * segs);
  be16(t, 0);
  be16(t, 2 * segs);
  be16(t, 0);
  be16(t, 0);
  be16(t, 0);
  t += ends;
  be16(t, 0);
  return t + starts + deltas + ranges;
}
inline std::string cmap_format12(const std::vector<std::array<uint32_t, 3>>& groups) {
  std::string t;
  be16(t, 12);
  be16(t, 0);
  be32(t, 16 + 12 * static_cast<uint32_t>(groups.size()));
  be32(t, 0);
  be32(t, static_cast<uint32_t>(groups.size()));
  for (const auto& g : groups) {
    be32(t, g[0]);
    be32(t, g[1]);
    be32(t, g[2]);
  }
  return t;
}
inline std::string cmap_table(const std::vector<CmapSub>& subs) {
  std::string t, body;
  be16(t, 0);
  be16(t, static_cast<uint32_t>(subs.size()));
  const size_t base = 4 + 8 * subs.size();
  for (const auto& s : subs) {
    be16(t, s.platform);
    be16(t, s.encoding);
    be32(t, static_cast<uint32_t>(base + body.size()));
    body += s.bytes;
  }
  return t + body;
}

// A font of `glyphs` (glyph g advances 100 * (g + 1) of 1000 units) with
// long loca; tables can be left out or replaced by tag.
struct TestFont {
  std::vector<std::string> glyphs;
  std::vector<CmapSub> cmap;
  uint32_t units_per_em = 1000;
  std::set<std::string> leave_out;
  std::map<std::string, std::string> replace;

  std::string bytes() const {
    std::string head(54, '\0');
    head[18] = static_cast<char>(units_per_em >> 8);
    head[19] = static_cast<char>(units_per_em & 0xFF);
    head[8] = head[9] = head[10] = head[11] = 0x55;  // checkSumAdjustment
    head[51] = 1;
    std::string hhea(36, '\0');
    hhea[4] = 0x03;  // ascender 800
    hhea[5] = 0x20;
    hhea[6] = static_cast<char>(0xFF);  // descender -200
    hhea[7] = 0x38;
    hhea[34] = static_cast<char>(glyphs.size() >> 8);
    hhea[35] = static_cast<char>(glyphs.size() & 0xFF);
    std::string maxp;
    be32(maxp, 0x00005000);
    be16(maxp, static_cast<uint32_t>(glyphs.size()));
    std::string hmtx, glyf, loca;
    for (size_t g = 0; g < glyphs.size(); ++g) {
      be16(hmtx, static_cast<uint32_t>(100 * (g + 1)));
      be16(hmtx, 0);
      be32(loca, static_cast<uint32_t>(glyf.size()));
      glyf += glyphs[g];
      glyf.append((4 - glyf.size() % 4) % 4, '\0');
    }
    be32(loca, static_cast<uint32_t>(glyf.size()));
    std::string post(32, '\0');
    post[1] = 2;  // version 2.0
    post += "glyph names";
    std::vector<std::pair<std::string, std::string>> tables = {
        {"cmap", cmap_table(cmap)}, {"glyf", glyf}, {"head", head}, {"hhea", hhea},
        {"hmtx", hmtx},             {"loca", loca}, {"maxp", maxp}, {"post", post},
        {"GSUB", "dropped"}};
    std::vector<std::pair<std::string, std::string>> kept;
    for (auto& [tag, b] : tables) {
      if (leave_out.count(tag)) continue;
      const auto r = replace.find(tag);
      kept.push_back({tag, r == replace.end() ? b : r->second});
    }
    return sfnt(kept);
  }
};

// ---- a parsed sfnt: tables and per-glyph outline bytes
struct SfntView {
  std::map<std::string, std::pair<uint32_t, uint32_t>> tables;  // offset, length
  std::string data;
  explicit SfntView(std::string bytes) : data(std::move(bytes)) {
    const uint32_t n = rd16(data, 4);
    for (uint32_t i = 0; i < n; ++i) {
      tables[data.substr(12 + 16 * i, 4)] = {rd32(data, 12 + 16 * i + 8), rd32(data, 12 + 16 * i + 12)};
    }
  }
  std::string table(const std::string& tag) const {
    const auto it = tables.find(tag);
    return it == tables.end() ? std::string() : data.substr(it->second.first, it->second.second);
  }
  // Glyph id -> outline length, through the loca format head gives.
  std::vector<uint32_t> glyph_lengths() const {
    const std::string head = table("head"), loca = table("loca"), maxp = table("maxp");
    const bool long_loca = rd16(head, 50) == 1;
    const uint32_t count = rd16(maxp, 4);
    std::vector<uint32_t> out;
    for (uint32_t g = 0; g < count; ++g) {
      const uint32_t a = long_loca ? rd32(loca, 4 * g) : 2 * rd16(loca, 2 * g);
      const uint32_t b = long_loca ? rd32(loca, 4 * g + 4) : 2 * rd16(loca, 2 * g + 2);
      out.push_back(b > a ? b - a : 0);
    }
    return out;
  }
};

// ---- the objects of a written PDF (our writer's layout: "N 0 obj\n...\nendobj\n")
struct PdfView {
  std::string file;
  std::map<int, std::string> objects;
  explicit PdfView(std::string bytes) : file(std::move(bytes)) {
    size_t at = 0;
    while ((at = file.find(" 0 obj\n", at)) != std::string::npos) {
      size_t start = at;
      while (start > 0 && file[start - 1] >= '0' && file[start - 1] <= '9') --start;
      const int number = std::atoi(file.c_str() + start);
      const size_t body = at + 7;
      // A stream's bytes may hold anything: skip them by their length.
      size_t end = file.find("\nendobj\n", body);
      const size_t stream = file.find(">>\nstream\n", body);
      if (stream != std::string::npos && stream < end) {
        const size_t len_at = file.find("/Length ", body);
        const size_t data = stream + 10;
        end = file.find("\nendobj\n", data + std::strtoull(file.c_str() + len_at + 8, nullptr, 10));
      }
      objects[number] = file.substr(body, end - body);
      at = end;
    }
  }
  // The bytes of a stream object.
  std::string stream(int number) const {
    const std::string& o = objects.at(number);
    const size_t len = std::strtoull(o.c_str() + o.find("/Length ") + 8, nullptr, 10);
    return o.substr(o.find(">>\nstream\n") + 10, len);
  }
  // The first object whose body holds the text.
  int find(const std::string& text) const {
    for (const auto& [n, body] : objects) {
      if (body.find(text) != std::string::npos) return n;
    }
    return 0;
  }
  // The object number after `key` ("/FontFile2 ") in an object.
  int ref(int number, const std::string& key) const {
    const std::string& o = objects.at(number);
    const size_t at = o.find(key);
    return at == std::string::npos ? 0 : std::atoi(o.c_str() + at + key.size());
  }
  std::vector<int> pages() const {
    std::vector<int> out;
    for (const auto& [n, body] : objects) {
      if (body.rfind("<< /Type /Page ", 0) == 0) out.push_back(n);
    }
    return out;
  }
};

// ---- choosing the font mode
class EnvGuard {
 public:
  EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvGuard() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

enum class FontMode { both, regular_only, helvetica };
inline const char* font_mode_name(FontMode m) {
  return m == FontMode::both ? "both" : m == FontMode::regular_only ? "regular_only" : "helvetica";
}

// Puts the pinned fonts (or nothing) in the candidate table and sets the
// environment for the mode; restores both at the end.
class FontModeGuard {
 public:
  explicit FontModeGuard(FontMode mode)
      : saved_(quizprint_font_candidates()),
        env_("VIZIVUDADER_PDF_FONT", mode == FontMode::helvetica ? std::optional<std::string>("")
                                                                  : std::optional<std::string>(pinned_font(kPlexRegular))) {
    quizprint_font_candidates() = {
        {"/nonexistent/regular.ttf", mode == FontMode::both ? pinned_font(kPlexBold) : "/nonexistent/bold.ttf"}};
  }
  ~FontModeGuard() { quizprint_font_candidates() = saved_; }

 private:
  PdfFontCandidates saved_;
  EnvGuard env_;
};

inline size_t count_of(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// ---- what the pages write: per font resource, the glyph ids of its runs
inline std::map<std::string, std::set<uint32_t>> written_glyphs(const PdfView& pdf) {
  std::map<std::string, std::set<uint32_t>> out;
  for (const int page : pdf.pages()) {
    const std::string content = pdf.stream(pdf.ref(page, "/Contents "));
    size_t at = 0;
    while ((at = content.find("BT /F", at)) != std::string::npos) {
      const std::string font = content.substr(at + 3, 3);
      const size_t hex = content.find(" Td <", at);
      const size_t end = content.find("> Tj ET\n", hex);
      if (hex == std::string::npos || end == std::string::npos) break;
      for (size_t k = hex + 5; k + 4 <= end; k += 4) {
        out[font].insert(static_cast<uint32_t>(std::stoul(content.substr(k, 4), nullptr, 16)));
      }
      at = end;
    }
  }
  return out;
}

// The glyph ids of a W array "[g [w] g [w] ]" and of a ToUnicode map.
inline std::set<uint32_t> w_glyphs(const std::string& cid_font) {
  std::set<uint32_t> out;
  const size_t start = cid_font.find("/W [") + 4;
  const size_t end = cid_font.find("] /CIDToGIDMap");
  std::string w = cid_font.substr(start, end - start);
  size_t at = 0;
  while (at < w.size()) {
    while (at < w.size() && w[at] == ' ') ++at;
    if (at >= w.size()) break;
    out.insert(static_cast<uint32_t>(std::stoul(w.substr(at))));
    at = w.find(']', at) + 1;
  }
  return out;
}
inline std::set<uint32_t> tounicode_glyphs(const std::string& map) {
  std::set<uint32_t> out;
  for (size_t at = map.find("beginbfchar\n"); at != std::string::npos; at = map.find("beginbfchar\n", at + 1)) {
    size_t line = at + 12;
    while (map.compare(line, 9, "endbfchar") != 0) {
      out.insert(static_cast<uint32_t>(std::stoul(map.substr(line + 1, 4), nullptr, 16)));
      line = map.find('\n', line) + 1;
    }
  }
  return out;
}

// The glyphs to keep for `used` in a font file: glyph 0 and the components
// of composite glyphs, followed through the original's loca and glyf.
inline std::set<uint32_t> glyph_closure(const SfntView& font, std::set<uint32_t> used) {
  const std::string head = font.table("head"), loca = font.table("loca"), glyf = font.table("glyf");
  const bool long_loca = rd16(head, 50) == 1;
  const auto off = [&](uint32_t g) { return long_loca ? rd32(loca, 4 * g) : 2 * rd16(loca, 2 * g); };
  used.insert(0);
  std::vector<uint32_t> work(used.begin(), used.end());
  while (!work.empty()) {
    const uint32_t g = work.back();
    work.pop_back();
    const uint32_t a = off(g), b = off(g + 1);
    if (b <= a || b - a < 14 || static_cast<int16_t>(rd16(glyf, a)) >= 0) continue;
    uint32_t at = a + 10;
    while (at + 4 <= b) {
      const uint32_t flags = rd16(glyf, at);
      if (used.insert(rd16(glyf, at + 2)).second) work.push_back(rd16(glyf, at + 2));
      at += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
      if (!(flags & 0x20)) break;
    }
  }
  return used;
}

// For each embedded font of the file: W and ToUnicode list exactly the
// glyphs its runs write, and the program holds outlines for exactly those
// (with glyph 0 and components) that the original font has outlines for.
// `originals` maps the BaseFont name ("/Vardel#20DedurSans") to the file.
inline void expect_fonts_hold_written_glyphs(const PdfView& pdf, const std::map<std::string, std::string>& originals) {
  const auto written = written_glyphs(pdf);
  const int page = pdf.pages().at(0);
  int checked = 0;
  for (const char* resource : {"/F1", "/F2"}) {
    const int type0 = pdf.ref(page, std::string(resource) + " ");
    const std::string& dict = pdf.objects.at(type0);
    if (dict.find("/Subtype /Type0") == std::string::npos) continue;
    // In the regular-only mode /F2 is /F1: its runs write /F1's glyphs.
    std::set<uint32_t> used;
    for (const char* r : {"/F1", "/F2"}) {
      if (pdf.ref(page, std::string(r) + " ") == type0 && written.count(r)) {
        used.insert(written.at(r).begin(), written.at(r).end());
      }
    }
    const int cid = pdf.ref(type0, "/DescendantFonts [");
    EXPECT_EQ(w_glyphs(pdf.objects.at(cid)), used) << resource;
    EXPECT_EQ(tounicode_glyphs(pdf.stream(pdf.ref(type0, "/ToUnicode "))), used) << resource;
    const int program = pdf.ref(pdf.ref(cid, "/FontDescriptor "), "/FontFile2 ");
    const SfntView subset(pdf.stream(program));
    const size_t name_at = dict.find("/BaseFont ") + 10;
    const std::string name = dict.substr(name_at, dict.find(' ', name_at) - name_at);
    std::string original_bytes;
    ASSERT_TRUE(file_read_all(originals.at(name), original_bytes)) << name;
    const SfntView original(original_bytes);
    const std::set<uint32_t> kept = glyph_closure(original, used);
    const std::vector<uint32_t> before = original.glyph_lengths(), after = subset.glyph_lengths();
    ASSERT_EQ(before.size(), after.size());
    for (uint32_t g = 0; g < after.size(); ++g) {
      EXPECT_EQ(after[g] > 0, kept.count(g) && before[g] > 0) << name << " glyph " << g;
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// ---- quizzes to print
struct PrintedQuestion {
  std::string stem;
  std::vector<std::string> options;
};
inline const std::vector<PrintedQuestion>& english_questions() {
  static const std::vector<PrintedQuestion> q = {
      {"Which drug is a loop diuretic used in acute heart failure?", {"Furosemide", "Spironolactone", "Digoxin"}},
      {"What is the capital of Australia?", {"Sydney", "Canberra", "Melbourne", "Perth"}},
      {"Which organ makes insulin (beta cells)?", {"Liver", "Pancreas", "Spleen"}},
  };
  return q;
}
inline const std::vector<PrintedQuestion>& arabic_questions() {
  static const std::vector<PrintedQuestion> q = {
      {"\xd9\x85\xd8\xa7 \xd8\xb9\xd8\xa7\xd8\xb5\xd9\x85\xd8\xa9 \xd9\x85\xd8\xb5\xd8\xb1\xd8\x9f",  // ما عاصمة مصر؟
       {"\xd8\xa7\xd9\x84\xd9\x82\xd8\xa7\xd9\x87\xd8\xb1\xd8\xa9",                                   // القاهرة
        "\xd8\xaf\xd9\x85\xd8\xb4\xd9\x82"}},                                                          // دمشق
      {"\xd9\x83\xd9\x85 \xd8\xb9\xd8\xaf\xd8\xaf \xd8\xa7\xd9\x84\xd9\x83\xd9\x88\xd8\xa7\xd9\x83\xd8\xa8\xd8\x9f",  // كم عدد الكواكب؟
       {"\xd8\xab\xd9\x85\xd8\xa7\xd9\x86\xd9\x8a\xd8\xa9", "\xd8\xaa\xd8\xb3\xd8\xb9\xd8\xa9"}},                       // ثمانية تسعة
  };
  return q;
}
// Stores the questions as multiple-choice questions, `copies` times over,
// and gives their ids in order.
inline std::vector<std::string> store_questions(Store& s, const std::vector<PrintedQuestion>& questions,
                                                int copies = 1) {
  std::vector<std::string> ids;
  for (int c = 0; c < copies; ++c) {
    for (size_t i = 0; i < questions.size(); ++i) {
      json r = {{"id", "q" + std::to_string(c) + "-" + std::to_string(i)},
                {"bank_id", "b1"},
                {"type", "mcq"},
                {"stem", questions[i].stem},
                {"options", questions[i].options},
                {"answer", 0},
                {"explanation", "See the notes (chapter " + std::to_string(i + 1) + ")."}};
      ids.push_back(store_put(s, "questions", r)["id"].get<std::string>());
    }
  }
  return ids;
}
