// Sections: code pages (iconv, font charsets); the reader's state (groups,
// paragraph properties, tables); text, paragraphs, list labels and notes;
// control words and symbols; groups; rtf_read, the byte loop.
#include "docs/rtf.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/text.h"
#include "docs/markup.h"
#include "docs/package.h"

namespace {

constexpr size_t kGroupCap = 256;
constexpr size_t kInfoCap = 1000;  // bytes kept of the title and author
constexpr size_t kLabelCap = 64;   // bytes kept of a list item's label

// Where a group's text goes. `info` is the \info group, read only for its
// \title and \author; `list_label` a {\listtext} or {\pntext} group, the
// label an item shows; `note` a {\footnote} group.
enum class Sink { body, skip, info, title, author, style, fonts, list_label, note };

// Paragraph properties; like all properties they end with their group.
struct Para {
  int outline = -1;  // \outlinelevel, -1 when none
  int style = 0;     // \s
  int list = 0;      // \ls, 0 when not a list item
  int level = 0;     // \ilvl
  bool page_before = false;
  bool in_table = false;
};

struct Group {
  Sink sink = Sink::body;
  int uc = 1;  // characters that stand in for each \u
  int font = -1;      // \f, -1 for the default font
  int alt_font = -1;  // \af, the font of right-to-left text
  bool rtl = false;   // \rtlch: the text is right to left
  bool upr = false;   // \upr: an ANSI copy, then a {\*\ud} copy in Unicode
  bool note = false;  // the {\footnote} group itself
  Para para;
};

// Bytes of code pages turned into UTF-8: ASCII as is, the rest through
// iconv; what can't be converted becomes '?'. A few converters are kept open.
struct CodePages {
  int document = 1252;  // \ansicpg
  std::vector<std::pair<int, iconv_t>> open;
};

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

void codepages_close(CodePages& cp) {
  for (const auto& [number, cd] : cp.open) {
    if (cd != kNoIconv) iconv_close(cd);
  }
  cp.open.clear();
}

std::string iconv_name(int number) {
  switch (number) {
    case 10000: return "MACINTOSH";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 65001: return "UTF-8";
    default: break;
  }
  if (number >= 28591 && number <= 28606) return "ISO-8859-" + std::to_string(number - 28590);
  return "CP" + std::to_string(number);
}

iconv_t codepages_get(CodePages& cp, int number) {
  for (const auto& [n, cd] : cp.open) {
    if (n == number) return cd;
  }
  if (cp.open.size() >= 8) codepages_close(cp);
  const iconv_t cd = iconv_open("UTF-8", iconv_name(number).c_str());
  cp.open.emplace_back(number, cd);
  return cd;
}

void codepages_convert(CodePages& cp, int number, std::string_view in, std::string& out) {
  if (std::all_of(in.begin(), in.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out += in;
    return;
  }
  const iconv_t cd = codepages_get(cp, number);
  if (cd == kNoIconv) {
    for (const char c : in) out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    return;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string src(in);
  char* from = src.data();
  size_t left = src.size();
  char buf[1024];
  while (left > 0) {
    char* to = buf;
    size_t room = sizeof buf;
    const size_t r = iconv(cd, &from, &left, &to, &room);
    out.append(buf, static_cast<size_t>(to - buf));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // A byte the code page doesn't have, or a character cut short.
      out += '?';
      ++from;
      --left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
}

// The code page of a font's \fcharset; 0 for the document's.
int charset_page(int charset) {
  static constexpr std::pair<int, int> pages[] = {
      {77, 10000}, {128, 932}, {129, 949}, {130, 1361}, {134, 936}, {136, 950}, {161, 1253}, {162, 1254},
      {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874}, {238, 1250}, {254, 437}, {255, 850}};
  for (const auto& [set, page] : pages) {
    if (set == charset) return page;
  }
  return 0;
}

struct Reader {
  explicit Reader(Document& d) : doc(d) {}
  Document& doc;
  MarkupWriter w;
  CodePages cp;
  std::unordered_map<int, int> font_pages;  // font number -> code page
  int default_font = -1;                    // \deff
  int font_number = -1, font_page = 0;      // the font table entry being read
  std::vector<Group> groups{Group{}};
  size_t lost_depth = 0;  // open groups past kGroupCap
  std::string bytes;      // code page bytes not yet converted
  int skip = 0;           // characters still to drop after a \u
  uint32_t high = 0;      // a high surrogate waiting for its low half
  std::string title, author;
  // The paragraph being written.
  bool started = false;  // its first text was written
  bool heading = false;
  bool item = false;
  // Table state.
  bool table = false, row = false, cell = false;
  size_t cells = 0;
  bool stop = false;  // the page cap was reached
  // The style sheet: outline level of each paragraph style.
  std::unordered_map<int, int> style_levels;
  int style_number = 0, style_outline = -1;
  // \* was just read: the group is skipped unless a destination this reader
  // knows follows; `star_sink` is where its text went before.
  bool star = false;
  Sink star_sink = Sink::body;
  std::string list_label;  // of the paragraph being written
  // Notes: the one being read, and how many of each kind came before.
  std::string note;
  bool endnote = false;  // \ftnalt
  unsigned footnotes = 0, endnotes = 0;
  char footnote_style = '1', endnote_style = 'i';  // \ftnnar..., \aftnnrlc...
};

Group& top(Reader& r) { return r.groups.back(); }

bool dropping(const Reader& r) { return r.lost_depth > 0 || r.groups.back().sink == Sink::skip; }

// A page break while the pages stay within kDocPageCap; past it the reading
// stops with a note.
void page_break(Reader& r) {
  if (r.w.out.breaks.size() + 2 > kDocPageCap) {
    doc_note_pages_cut(r.doc);
    r.stop = true;
    return;
  }
  markup_page_break(r.w);
}

void end_table(Reader& r) {
  if (!r.table) return;
  if (r.cell) markup_cell_end(r.w);
  markup_table_end(r.w);
  r.table = r.row = r.cell = false;
}

// The label of a list item's text: "1.", "a)", "iv."; empty (a "- " item)
// for a bullet: a label without an ASCII letter or digit, or a letter of
// another script, is one.
std::string item_label(std::string_view text) {
  const std::string label = doc_one_line(text);
  uint32_t cp = 0;
  for (size_t i = 0; i < label.size();) {
    const size_t n = utf8_decode_at(label, i, cp);
    if (n == 0) break;
    i += n;
    const bool ascii = (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    // Past Latin-1 but not punctuation, shapes or dingbats, nor the private
    // characters of symbol fonts.
    const bool script = cp >= 0x370 && !(cp >= 0x2000 && cp <= 0x2BFF) && !(cp >= 0xE000 && cp <= 0xF8FF);
    if (ascii || script) return label;
  }
  return {};
}

// Starts what the paragraph's first text needs: the page break, the heading,
// the table and cell it belongs to.
void start_paragraph(Reader& r) {
  MarkupWriter& w = r.w;
  const Para& p = top(r).para;
  if (p.in_table) {
    if (!r.table) {
      markup_table_begin(w);
      r.table = true;
    }
    if (!r.row) {
      markup_row_begin(w);
      r.row = true;
    }
    if (!r.cell) {
      if (++r.cells > kDocCellCap) {
        doc_note_cells_cut(r.doc);
        return;
      }
      markup_cell_begin(w);
      r.cell = true;
    }
    return;
  }
  end_table(r);
  if (r.started) return;
  r.started = true;
  if (p.page_before) page_break(r);
  int outline = p.outline;
  if (outline < 0) {
    const auto it = r.style_levels.find(p.style);
    if (it != r.style_levels.end()) outline = it->second;
  }
  if (outline >= 0 && outline <= 8) {
    markup_heading_begin(w, outline + 1);
    r.heading = true;
  } else if (p.list > 0 || !r.list_label.empty()) {
    w.numbers.assign(static_cast<size_t>(std::clamp(p.level, 0, 8)) + 1, 0);
    markup_item_label(w, item_label(r.list_label));
    r.item = true;
  } else if (!w.numbers.empty()) {
    // A blank line after a list.
    w.numbers.clear();
    markup_break(w, 2);
  }
}

void put(Reader& r, std::string_view utf8) {
  const Sink sink = top(r).sink;
  if (sink == Sink::title || sink == Sink::author) {
    std::string& s = sink == Sink::title ? r.title : r.author;
    if (s.size() < kInfoCap) s += utf8;
    return;
  }
  if (sink == Sink::list_label) {
    if (r.list_label.size() < kLabelCap) r.list_label += utf8;
    return;
  }
  if (sink == Sink::note) {
    r.note += utf8;
    return;
  }
  if (sink != Sink::body || utf8.empty()) return;
  start_paragraph(r);
  if (top(r).para.in_table && !r.cell) return;  // past the cell cap
  markup_text(r.w, utf8, false);
}

// The code page bytes gathered so far, converted and written.
void flush(Reader& r) {
  if (r.bytes.empty()) return;
  std::string utf8;
  const Group& g = top(r);
  const int font = g.rtl && g.alt_font >= 0 ? g.alt_font : g.font >= 0 ? g.font : r.default_font;
  const auto it = r.font_pages.find(font);
  codepages_convert(r.cp, it != r.font_pages.end() ? it->second : r.cp.document, r.bytes, utf8);
  r.bytes.clear();
  put(r, utf8);
}

void put_codepoint(Reader& r, uint32_t c) {
  flush(r);
  if (c >= 0xD800 && c <= 0xDBFF) {
    r.high = c;
    return;
  }
  if (c >= 0xDC00 && c <= 0xDFFF) {
    c = r.high ? 0x10000 + ((r.high - 0xD800) << 10) + (c - 0xDC00) : 0xFFFD;
  } else if (r.high) {
    put(r, "\xEF\xBF\xBD");
  }
  r.high = 0;
  if (c < 0x20 && c != '\t') return;
  std::string s;
  utf8_append_codepoint(s, c);
  put(r, s);
}

// One byte of text (a literal one or \'hh); dropped while a \u's
// replacement is being skipped.
void text_byte(Reader& r, char c) {
  if (dropping(r)) return;
  if (r.skip > 0) {
    --r.skip;
    return;
  }
  if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return;
  if (top(r).sink == Sink::style || top(r).sink == Sink::fonts) return;
  if (r.high) {
    r.high = 0;
    put(r, "\xEF\xBF\xBD");
  }
  r.bytes += c;
}

void end_paragraph(Reader& r, int lines) {
  flush(r);
  if (top(r).para.in_table) {
    if (r.cell) markup_text(r.w, " ", false);
    return;
  }
  if (r.heading) {
    markup_heading_end(r.w);
    r.heading = false;
  }
  markup_break(r.w, r.item ? 1 : lines);
  r.started = r.item = false;
  r.list_label.clear();
}

// A {\footnote} group starts; its text is gathered until it ends.
void note_begin(Reader& r) {
  flush(r);
  top(r).sink = Sink::note;
  top(r).note = true;
  r.note.clear();
  r.endnote = false;
}

// The note's group has ended: its mark where it was referred to, in the
// paragraph around it, and its text at the end of the page. Foot- and
// endnotes are numbered apart, in the order they are referred to.
void note_end(Reader& r) {
  const bool endnote = r.endnote;
  unsigned& count = endnote ? r.endnotes : r.footnotes;
  if (count < 1000000) ++count;
  const std::string text = std::move(r.note);
  r.note.clear();
  if (top(r).sink != Sink::body) return;
  start_paragraph(r);
  if (top(r).para.in_table && !r.cell) return;  // past the cell cap
  markup_note(r.w, markup_counter(count, endnote ? r.endnote_style : r.footnote_style), text);
}

// \ftnnar, \aftnnrlc and their section forms (\sftnn..., \saftnn...): how
// foot- and endnotes are numbered. False for other words.
bool note_numbering(Reader& r, std::string_view word) {
  if (word.starts_with("s")) word.remove_prefix(1);
  const bool endnote = word.starts_with("aftnn");
  if (!endnote && !word.starts_with("ftnn")) return false;
  word.remove_prefix(endnote ? 5 : 4);
  static constexpr std::pair<std::string_view, char> styles[] = {
      {"ar", '1'}, {"alc", 'a'}, {"auc", 'A'}, {"rlc", 'i'}, {"ruc", 'I'}};
  for (const auto& [suffix, style] : styles) {
    if (word == suffix) (endnote ? r.endnote_style : r.footnote_style) = style;
  }
  return true;
}

// One entry of the font table ends.
void font_entry_end(Reader& r) {
  if (r.font_number >= 0 && r.font_page > 0 && r.font_pages.size() < 4096) r.font_pages[r.font_number] = r.font_page;
  r.font_number = -1;
  r.font_page = 0;
}

// Destinations whose text is not part of the body.
bool skipped_destination(std::string_view word) {
  static constexpr std::string_view words[] = {
      "colortbl",  "pict",       "header",  "headerl",     "headerr", "headerf",  "footer",
      "footerl",  "footerr",   "footerf",    "annotation", "xe",      "tc",       "tcn",
      "fldinst",  "object",    "listtable",  "listoverridetable",      "revtbl",  "rsidtbl",  "themedata",
      "colorschememapping", "latentstyles", "datastore", "xmlnstbl",  "nonshppict", "private", "filetbl",
      "objdata",  "txe",       "bkmkstart",  "bkmkend", "atnid",       "atnauthor", "pn",
      "pgdsctbl", "generator", "userprops",  "docvar",  "shpinst",     "sp",      "sn",       "sv"};
  return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

void control_word(Reader& r, std::string_view word, bool has_arg, int arg) {
  Group& g = top(r);
  // Sinks first: they decide where the text goes.
  if (r.lost_depth > 0 || g.sink == Sink::skip) return;
  if (skipped_destination(word)) {
    flush(r);
    g.sink = Sink::skip;
    return;
  }
  if (word == "stylesheet" || word == "fonttbl") {
    flush(r);
    g.sink = word == "fonttbl" ? Sink::fonts : Sink::style;
    return;
  }
  if (g.sink == Sink::fonts) {
    if (word == "f") {
      font_entry_end(r);
      r.font_number = arg;
    } else if (word == "fcharset" && r.font_page == 0) {
      r.font_page = charset_page(arg);
    } else if (word == "cpg") {
      r.font_page = arg;
    }
    return;
  }
  // Fonts, and with them the code page of the text.
  if (word == "f" || word == "af" || word == "plain" || word == "rtlch" || word == "ltrch") {
    flush(r);
    if (word == "f") g.font = arg;
    if (word == "af") g.alt_font = arg;
    if (word == "plain") g.font = g.alt_font = -1;
    if (word == "rtlch" || word == "ltrch") g.rtl = word == "rtlch";
    return;
  }
  if (word == "deff") {
    r.default_font = arg;
    return;
  }
  if (word == "uc") {
    g.uc = std::clamp(has_arg ? arg : 1, 0, 16);
    return;
  }
  if (word == "u") {
    put_codepoint(r, static_cast<uint32_t>(arg < 0 ? arg + 65536 : arg) & 0xFFFF);
    r.skip = g.uc;
    return;
  }
  if (g.sink == Sink::style) {
    if (word == "s") r.style_number = arg;
    if (word == "outlinelevel") r.style_outline = arg;
    return;
  }
  if (word == "ansicpg") {
    flush(r);
    if (arg > 0) r.cp.document = arg;
  } else if (word == "ansi") {
    r.cp.document = 1252;
  } else if (word == "mac") {
    r.cp.document = 10000;
  } else if (word == "pc") {
    r.cp.document = 437;
  } else if (word == "pca") {
    r.cp.document = 850;
  }
  if (g.sink == Sink::body && note_numbering(r, word)) return;
  if (g.sink != Sink::body && g.sink != Sink::note) return;
  static const std::unordered_map<std::string_view, std::string_view> symbols = {
      {"tab", "\t"},          {"emdash", "\xE2\x80\x94"},    {"endash", "\xE2\x80\x93"},  {"bullet", "\xE2\x80\xA2"},
      {"lquote", "\xE2\x80\x98"}, {"rquote", "\xE2\x80\x99"}, {"ldblquote", "\xE2\x80\x9C"},
      {"rdblquote", "\xE2\x80\x9D"}, {"emspace", " "},        {"enspace", " "},            {"qmspace", " "}};
  if (const auto it = symbols.find(word); it != symbols.end()) {
    flush(r);
    put(r, it->second);
  } else if (g.sink == Sink::note) {
    // A note is kept as one line.
    if (word == "ftnalt") r.endnote = true;
    if (word == "par" || word == "sect" || word == "line" || word == "cell" || word == "row") {
      flush(r);
      put(r, " ");
    }
  } else if (word == "par" || word == "sect") {
    end_paragraph(r, 2);
  } else if (word == "line") {
    flush(r);
    start_paragraph(r);
    markup_line_feed(r.w);
  } else if (word == "page") {
    flush(r);
    if (!g.para.in_table) {
      end_table(r);
      page_break(r);
    }
  } else if (word == "pard") {
    flush(r);
    g.para = Para{};
  } else if (word == "s") {
    g.para.style = arg;
  } else if (word == "outlinelevel") {
    g.para.outline = has_arg ? arg : -1;
  } else if (word == "pagebb") {
    g.para.page_before = !has_arg || arg != 0;
  } else if (word == "intbl") {
    g.para.in_table = !has_arg || arg != 0;
  } else if (word == "ls") {
    g.para.list = arg;
  } else if (word == "ilvl") {
    g.para.level = arg;
  } else if (word == "cell") {
    flush(r);
    g.para.in_table = true;
    start_paragraph(r);
    if (r.cell) markup_cell_end(r.w);
    r.cell = false;
  } else if (word == "row") {
    flush(r);
    if (r.cell) markup_cell_end(r.w);
    r.cell = r.row = false;
  } else if (word == "nestcell" || word == "nestrow") {
    flush(r);
    put(r, " ");
  }
}

// Control symbols: \'hh, \\ \{ \}, \~ and others.
void control_symbol(Reader& r, char c) {
  switch (c) {
    case '\\':
    case '{':
    case '}':
      text_byte(r, c);
      break;
    case '~':
      if (dropping(r)) break;
      if (r.skip > 0) {
        --r.skip;
        break;
      }
      put_codepoint(r, 0xA0);
      break;
    case '_':
      text_byte(r, '-');
      break;
    case '\n':
    case '\r':
      if (!dropping(r)) control_word(r, "par", false, 0);
      break;
    case '\t':
      text_byte(r, '\t');
      break;
    default:
      // \- optional hyphen, \| \: and others have no text.
      if (!dropping(r) && r.skip > 0) --r.skip;
      break;
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void group_open(Reader& r) {
  flush(r);
  if (r.lost_depth > 0 || r.groups.size() >= kGroupCap) {
    if (r.lost_depth++ == 0) doc_note_depth_cut(r.doc);
    return;
  }
  r.skip = 0;
  Group g = top(r);
  g.upr = g.note = false;
  // The ANSI copy of a \upr pair; its \ud copy is read instead.
  if (top(r).upr) g.sink = Sink::skip;
  r.groups.push_back(std::move(g));
}

void group_close(Reader& r) {
  flush(r);
  r.skip = 0;
  if (r.lost_depth > 0) {
    --r.lost_depth;
    return;
  }
  if (r.groups.size() <= 1) return;
  if (top(r).sink == Sink::fonts) font_entry_end(r);
  if (top(r).sink == Sink::style && r.groups[r.groups.size() - 2].sink == Sink::style) {
    // One style of the sheet ends.
    if (r.style_outline >= 0 && r.style_levels.size() < 4096) r.style_levels[r.style_number] = r.style_outline;
    r.style_number = 0;
    r.style_outline = -1;
  }
  const bool note = top(r).note;
  r.groups.pop_back();
  if (note) note_end(r);
}

}  // namespace

void rtf_read(Document& doc, std::string_view in) {
  if (!in.starts_with("{\\rtf")) {
    doc.error = "This RTF file couldn't be read.";
    return;
  }
  Reader r{doc};
  size_t i = 0;
  while (i < in.size() && !r.w.out.cut && !r.stop) {
    const char c = in[i];
    if (c == '{' || c == '}') {
      r.star = false;
      if (c == '{') {
        group_open(r);
      } else {
        group_close(r);
      }
      ++i;
      continue;
    }
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      text_byte(r, c);
      ++i;
      continue;
    }
    ++i;
    if (i >= in.size()) break;
    const char d = in[i];
    if (d == '\'') {
      const int hi = i + 1 < in.size() ? hex_digit(in[i + 1]) : -1;
      const int lo = i + 2 < in.size() ? hex_digit(in[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        text_byte(r, static_cast<char>(hi * 16 + lo));
        i += 3;
      } else {
        ++i;
      }
      continue;
    }
    if (d == '*') {
      // {\*\dest ...}: a destination to skip when it isn't known.
      ++i;
      if (!dropping(r)) {
        flush(r);
        r.star = true;
        r.star_sink = top(r).sink;
        top(r).sink = Sink::skip;
      }
      continue;
    }
    if (!is_letter(d)) {
      control_symbol(r, d);
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < in.size() && is_letter(in[i]) && i - start < 32) ++i;
    const std::string_view word = in.substr(start, i - start);
    bool has_arg = false;
    long long arg = 0;
    bool negative = false;
    if (i < in.size() && in[i] == '-' && i + 1 < in.size() && in[i + 1] >= '0' && in[i + 1] <= '9') {
      negative = true;
      ++i;
    }
    size_t digits = 0;
    while (i < in.size() && in[i] >= '0' && in[i] <= '9') {
      if (digits++ < 10) arg = arg * 10 + (in[i] - '0');
      has_arg = true;
      ++i;
    }
    if (i < in.size() && in[i] == ' ') ++i;
    arg = std::clamp<long long>(negative ? -arg : arg, -2147483647LL, 2147483647LL);
    if (word == "bin") {
      // Binary data of that length follows.
      const size_t n = arg > 0 ? static_cast<size_t>(arg) : 0;
      i += std::min(n, in.size() - i);
      continue;
    }
    // Destinations this reader knows after a \*.
    const bool star = r.star;
    r.star = false;
    const bool known = word == "footnote" || word == "listtext" || word == "pntext";
    if (star && known) top(r).sink = r.star_sink;
    // The Unicode copy of a \upr pair is read where the pair is.
    if (word == "ud" && r.lost_depth == 0 && r.groups.size() >= 2 && r.groups[r.groups.size() - 2].upr) {
      flush(r);
      top(r).sink = r.groups[r.groups.size() - 2].sink;
      continue;
    }
    if (dropping(r)) continue;
    const Sink sink = top(r).sink;
    if (word == "upr") {
      top(r).upr = true;
      continue;
    }
    // The \info group is skipped but for its \title and \author groups.
    if (word == "info" || ((word == "title" || word == "author") && sink == Sink::info)) {
      flush(r);
      top(r).sink = word == "info" ? Sink::info : word == "title" ? Sink::title : Sink::author;
      continue;
    }
    // Notes and list labels of the body; inside a note or elsewhere they
    // are left out.
    if (known) {
      flush(r);
      if (sink != Sink::body) {
        top(r).sink = Sink::skip;
      } else if (word == "footnote") {
        note_begin(r);
      } else {
        top(r).sink = Sink::list_label;
        r.list_label.clear();
      }
      continue;
    }
    control_word(r, word, has_arg, static_cast<int>(arg));
  }
  flush(r);
  codepages_close(r.cp);
  end_table(r);
  if (r.heading) markup_heading_end(r.w);
  markup_notes_end(r.w);
  markup_to_document(doc, r.w.out);
  r.title = text_trim(r.title);
  r.author = text_trim(r.author);
  if (!r.title.empty()) doc.info["title"] = utf8_sanitize(r.title);
  if (!r.author.empty()) doc.info["author"] = utf8_sanitize(r.author);
}
