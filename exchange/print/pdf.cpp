/*
 * Turns laid-out quiz lines into the bytes of a PDF 1.4 file. A TrueType pair is looked up and
 * loaded first, or Helvetica stands in; the lines are then measured, wrapped and placed on pages
 * from the top down, with the cursor y and the page list kept in PdfWriter. Encoding the pages
 * comes next and records which glyphs they use, so it has to be finished before the fonts are
 * embedded as subsets. The objects, their offsets and the warning text are put together last.
 */
#include "exchange/print/pdf.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/files.h"
#include "core/text.h"

namespace {

// Advance widths of the standard Helvetica for WinAnsi codes 32 to 126.
constexpr int kHelvetica[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,   // space to /
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,   // 0 to ?
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // @ to O
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,   // P to _
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,   // ` to o
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,        // p to ~
};

// Baseline distance as a multiple of the font size: 11 point text advances 14.85 points a line.
constexpr double kLineHeight = 1.35;
// An answer rule starts at the answer text's left edge, 56 + 18 of indent, and ends at the right
// margin, 56 + 483.28.
constexpr double kRuleLeft = 74, kRuleRight = 539.28;

// std::to_chars ignores the locale, so the decimal separator is a point, as PDF syntax requires;
// printf could write a comma. The buffer is ample for page coordinates and font sizes.
std::string fixed(double v, int precision) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
  return std::string(buf, r.ptr);
}

// The font to measure with, following the font a run is drawn in: bold text falls back to the
// regular face, and null stands for the built-in Helvetica widths.
const TrueTypeFont* width_font(const PdfWriter& w, bool bold) {
  if (bold && w.bold.usable) return &w.bold;
  return w.regular.usable ? &w.regular : nullptr;
}

// The width of one code point before the imitated-bold factor.
double codepoint_width(const TrueTypeFont* font, uint32_t cp, double size) {
  // Codes outside the table count as 556, the width of a digit. "A" is entry 33, 667, so at 11
  // points it is 7.337 points wide.
  if (!font) return (cp >= 32 && cp <= 126 ? kHelvetica[cp - 32] : 556) * size / 1000.0;
  const auto it = font->cmap.find(cp);
  // An unmapped character is measured as glyph 0, the glyph pdfprint_encode_text writes for it, so
  // measured and drawn widths agree.
  const uint32_t glyph = it == font->cmap.end() ? 0 : it->second;
  // The clamp relies on at least one width being there; a usable font has a glyph count above zero
  // and one width per glyph.
  const size_t at = std::min<size_t>(glyph, font->advance_widths.size() - 1);
  return font->advance_widths[at] * size / font->units_per_em;
}

// Imitated bold is the regular face with stroked outlines, which makes letters a little heavier,
// so 5% is added to the measured width. A real bold face or Helvetica needs no such factor.
double bold_factor(const PdfWriter& w, bool bold) {
  return bold && !w.bold.usable && w.regular.usable ? 1.05 : 1.0;
}

// Feeds only the warning in pdfprint_render_with; placing and encoding don't look at direction.
bool is_rtl(uint32_t cp) { return (cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFEFF); }

}  // namespace

PdfFontCandidates& quizprint_font_candidates() {
  // Order matters: the search stops at the first file that qualifies. The table is shared by the
  // whole process without a lock, so replace its contents while no other thread is rendering.
  static PdfFontCandidates table = {
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
      {"/usr/share/fonts/TTF/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf"},
      {"/usr/share/fonts/dejavu/DejaVuSans.ttf", "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf"},
      {"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf"},
      {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
       "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"},
      {"/system/fonts/NotoSans-Regular.ttf", "/system/fonts/NotoSans-Bold.ttf"},
      {"/system/fonts/Roboto-Regular.ttf", "/system/fonts/Roboto-Bold.ttf"},
      {"/system/fonts/DroidSans.ttf", "/system/fonts/DroidSans-Bold.ttf"},
      {"C:\\Windows\\Fonts\\arial.ttf", "C:\\Windows\\Fonts\\arialbd.ttf"},
      {"C:\\Windows\\Fonts\\segoeui.ttf", "C:\\Windows\\Fonts\\segoeuib.ttf"},
      {"/Library/Fonts/Arial.ttf", "/Library/Fonts/Arial Bold.ttf"},
      {"/System/Library/Fonts/Supplemental/Arial.ttf", "/System/Library/Fonts/Supplemental/Arial Bold.ttf"},
      {"/data/data/com.termux/files/usr/share/fonts/TTF/DejaVuSans.ttf",
       "/data/data/com.termux/files/usr/share/fonts/TTF/DejaVuSans-Bold.ttf"},
  };
  return table;
}

std::string quizprint_find_font(bool bold) {
  if (!bold) {
    // The path is returned unopened. If it then fails to load, the PDF falls back to Helvetica and
    // the candidates below aren't tried.
    if (const char* env = std::getenv("VIZIVUDADER_PDF_FONT")) return env;
  }
  // Regular and bold are searched separately, so a missing bold file lets the bold face come from
  // a later pair than the regular one.
  for (const auto& pair : quizprint_font_candidates()) {
    const std::string& path = pair[bold ? 1 : 0];
    std::string bytes;
    if (file_read_all(path, bytes) && bytes.size() > 1000) return path;
  }
  return {};
}

std::vector<uint32_t> quizprint_codepoints(std::string_view text) {
  const std::u16string units = utf8_to_utf16(text);
  std::vector<uint32_t> out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const uint32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // U+1F600 arrives as D83D DE00: 0x3D * 1024 + 0x200 + 0x10000 = 0x1F600. A surrogate without
      // its partner goes through the other branch unchanged.
      out.push_back((u - 0xD800) * 1024 + (units[i + 1] - 0xDC00) + 0x10000);
      ++i;
    } else {
      out.push_back(u);
    }
  }
  return out;
}

double pdfprint_text_width(const PdfWriter& w, std::string_view text, double size, bool bold) {
  const TrueTypeFont* font = width_font(w, bold);
  double sum = 0;
  for (const uint32_t cp : quizprint_codepoints(text)) sum += codepoint_width(font, cp, size);
  return sum * bold_factor(w, bold);
}

void pdfprint_wrap_word(const PdfWriter& w, std::string& line, std::string& word, double width, double size,
                        bool bold, std::vector<std::string>& out) {
  // Repeated, leading and trailing spaces produce empty words, so they vanish here and words end
  // up one space apart.
  if (word.empty()) return;
  std::string candidate = line.empty() ? word : line + " " + word;
  // An empty line takes the word whatever its width; otherwise a word too wide for the line would
  // first emit a blank one. Cutting such a word is left to the code below.
  if (!line.empty() && pdfprint_text_width(w, candidate, size, bold) > width) {
    out.push_back(std::move(line));
    line = std::move(word);
  } else {
    line = std::move(candidate);
  }
  // The word may have been moved from, which leaves its content unspecified, so it is cleared
  // explicitly before the caller appends to it.
  word.clear();
  if (line.size() < 2 || pdfprint_text_width(w, line, size, bold) <= width) return;

  // Cut the line into the longest pieces that fit, each at least one
  // character, at character starts. Widths are running sums in the same
  // order as pdfprint_text_width, so each piece is what shortening the line
  // byte by byte would find.
  const TrueTypeFont* font = width_font(w, bold);
  const double factor = bold_factor(w, bold);
  size_t piece = 0;  // start of the current piece
  double sum = 0;
  uint32_t cp = 0;
  for (size_t i = 0; i < line.size();) {
    // The minimum of one byte keeps the loop moving whatever the decoder reports.
    const size_t n = std::max<size_t>(utf8_decode_at(line, i, cp), 1);
    const double next = sum + codepoint_width(font, cp, size);
    // The test i > piece guarantees a character per piece even when the width is too small for
    // one. With Helvetica "W" at 11 points (10.384 wide) and a width of 25, "WWWWW" emits "WW" and
    // "WW" and leaves "W".
    if (i > piece && next * factor > width) {
      out.push_back(line.substr(piece, i - piece));
      piece = i;
      sum = codepoint_width(font, cp, size);
    } else {
      sum = next;
    }
    i += n;
  }
  // The tail stays in the line instead of being emitted, so the next word can still join it.
  line.erase(0, piece);
  // What is left fits, or is one character that is too wide alone: that one
  // is a piece of its own when it takes two bytes or more.
  if (line.size() >= 2 && sum * factor > width) {
    out.push_back(std::move(line));
    line.clear();
  }
}

// Placing always appends to the last page, so once this has run the earlier pages get no more
// lines.
void pdfprint_new_page(PdfWriter& w) {
  w.pages.emplace_back();
  w.y = kPdfTop;
}

// Wrapping is finished before anything is placed, because the page break depends on the height of
// the whole block. The cursor falls as text is added, since PDF measures y from the bottom of the
// page.
void pdfprint_place_text(PdfWriter& w, std::string_view text, double size, bool bold, double indent, double gap_after,
                         bool keep) {
  const double width = kPdfTextWidth - indent;
  const std::string clean = utf8_sanitize(text);
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    // Without a further line feed, find gives npos and the minimum turns it into the end of the
    // text.
    const size_t end = std::min(clean.find('\n', start), clean.size());
    std::string line, word;
    for (size_t i = start; i < end; ++i) {
      if (clean[i] == ' ') {
        pdfprint_wrap_word(w, line, word, width, size, bold, out);
      } else {
        word += clean[i];
      }
    }
    pdfprint_wrap_word(w, line, word, width, size, bold, out);
    // The remainder is emitted even when empty, so a blank line keeps its height, an empty text
    // still takes one line, and "a" followed by a line feed takes two.
    out.push_back(std::move(line));
    if (end >= clean.size()) break;
    start = end + 1;
  }

  const double lh = kLineHeight * size;
  // The two extra lines are only tested for, not used up. A group heading of 11.5 points needs
  // 46.575 with them: at y = 120 that reaches 73.425, below the bottom of 76, so it moves to a new
  // page, while its own 15.525 would have fitted.
  const double h = static_cast<double>(out.size()) * lh + (keep ? 2 * lh : 0);
  // A block of kPdfTallBlock or more starts at the cursor instead of leaving the rest of the page
  // empty; the loop below splits it.
  if (h < kPdfTallBlock && w.y - h < kPdfBottom) pdfprint_new_page(w);
  for (auto& one : out) {
    w.y -= lh;
    if (w.y < kPdfBottom) {
      pdfprint_new_page(w);
      // The step down was spent on the old page, so the first baseline of the new page is set
      // afresh.
      w.y = kPdfTop - lh;
    }
    w.pages.back().runs.push_back({kPdfLeft + indent, w.y, size, bold, std::move(one)});
  }
  w.y -= gap_after;
}

// Besides returning the operand this updates the font's glyph records, which the subset, the width
// list and the Unicode map are built from. Text encoded after pdfprint_write_font would lack its
// glyphs in the file.
std::string pdfprint_encode_text(TrueTypeFont& font, std::string_view text, int64_t* missing) {
  std::string out;
  if (font.usable) {
    out += '<';
    char buf[16];
    for (const uint32_t cp : quizprint_codepoints(text)) {
      const auto it = font.cmap.find(cp);
      const uint32_t glyph = it == font.cmap.end() ? 0 : it->second;
      // Four hex digits make the two-byte codes that the Identity-H encoding reads as glyph
      // numbers.
      std::snprintf(buf, sizeof buf, "%04X", glyph);
      out += buf;
      font.used_glyphs.insert(glyph);
      font.glyph_unicode[glyph] = cp;
      // Spaces and control characters without a glyph aren't counted, as nothing visible is lost.
      if (cp > 32 && glyph == 0 && missing) ++*missing;
    }
    out += '>';
    return out;
  }
  out += '(';
  for (const uint32_t cp : quizprint_codepoints(text)) {
    // WinAnsi matches the Unicode numbers in these two ranges, so the code point can be written as
    // the byte. Codes 128 to 159 mean other characters there, so they and everything above 255
    // become "?".
    const bool kept = (cp >= 32 && cp <= 126) || (cp >= 160 && cp <= 255);
    const char c = kept ? static_cast<char>(cp) : '?';
    if (!kept && missing) ++*missing;
    // Parentheses delimit the string and the backslash escapes, so a(b is written as (a\(b).
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  out += ')';
  return out;
}

// Has to agree with the choice of f2 in pdfprint_render_with: false exactly when /F2 is the same
// object as /F1.
bool pdfprint_has_bold(const PdfWriter& w) { return w.bold.usable || !w.regular.usable; }

namespace {

// Gives each kind its size, weight, indent, gap and whether it must stay with what follows.
void place_line(PdfWriter& w, const PrintLine& line) {
  switch (line.kind) {
    case PrintLineKind::title: pdfprint_place_text(w, line.text, 18, true, 0, 4, false); break;
    case PrintLineKind::subtitle: pdfprint_place_text(w, line.text, 10.5, false, 0, 2, false); break;
    case PrintLineKind::group: pdfprint_place_text(w, line.text, 11.5, true, 0, 2, true); break;
    case PrintLineKind::paragraph:
      if (line.emphasis) {
        // The gap above a question comes off before the room is checked; if the page turns, the
        // cursor is reset and the gap disappears.
        w.y -= 6;
        pdfprint_place_text(w, line.text, 11, true, 0, 3, true);
      } else {
        pdfprint_place_text(w, line.text, 11, false, 0, 3, false);
      }
      break;
    case PrintLineKind::option: pdfprint_place_text(w, line.text, 11, false, 18.0 * line.level, 1, false); break;
    case PrintLineKind::key: pdfprint_place_text(w, line.text, 10.5, false, 0, 3, false); break;
    case PrintLineKind::answer_line: {
      pdfprint_place_text(w, line.text, 10, false, 18, 0, false);
      // The room is tested before the rule is recorded, so a rule that doesn't fit goes to the top
      // of the next page.
      if (w.y - 18 < kPdfBottom) pdfprint_new_page(w);
      w.y -= 16;
      const double x1 = line.text.empty() ? kRuleLeft : kRuleLeft + 6 + pdfprint_text_width(w, line.text, 10, false);
      // The rule keeps the y from before the step down: with the cursor at 300 it is stored at
      // 300, drawn at 298, and the cursor ends at 280.
      w.pages.back().rules.push_back({x1, w.y + 16, kRuleRight});
      w.y -= 4;
      break;
    }
    case PrintLineKind::page_break: pdfprint_new_page(w); break;
  }
}

// Needs every line placed already, since the footer shows the total page count. It also fills the
// glyph records and w.missing as it encodes.
std::string page_content(PdfWriter& w, const PdfPage& page, size_t number) {
  const bool has_bold = pdfprint_has_bold(w);
  const bool imitated = w.regular.usable && !w.bold.usable;
  std::string out;
  char buf[128];
  for (const PdfTextRun& run : page.runs) {
    const bool own_bold = run.bold && has_bold;
    out += "BT ";
    out += own_bold ? "/F2" : "/F1";
    out += ' ' + fixed(run.size, 1) + " Tf ";
    // Mode 2 fills and strokes the letters, which thickens the regular face. The mode outlasts the
    // text object, so a plain run sets 0 again.
    out += run.bold && imitated ? "2 Tr 0.35 w" : "0 Tr";
    out += ' ' + fixed(run.x, 2) + ' ' + fixed(run.y, 2) + " Td ";
    TrueTypeFont& font = run.bold && w.bold.usable ? w.bold : w.regular;
    out += pdfprint_encode_text(font, run.text, &w.missing);
    out += " Tj ET\n";
  }
  for (const PdfRule& rule : page.rules) {
    out += "0.5 w " + fixed(rule.x1, 2) + ' ' + fixed(rule.y - 2, 2) + " m " + fixed(rule.x2, 2) + ' ' +
           fixed(rule.y - 2, 2) + " l S\n";
  }
  std::snprintf(buf, sizeof buf, "%zu / %zu", number, w.pages.size());
  // The footer starts 20 points left of the page's middle, 595.28 / 2 - 20, whatever its length.
  out += "BT /F1 8 Tf " + fixed(277.64, 2) + ' ' + fixed(28, 2) + " Td ";
  out += pdfprint_encode_text(w.regular, buf, nullptr);
  out += " Tj ET\n";
  return out;
}

}  // namespace

// Expects a writer fresh except for its fonts: pages, cursor and the missing count carry on from
// whatever it holds.
std::string pdfprint_render_with(PdfWriter& w, const std::vector<PrintLine>& lines, std::string* warning) {
  if (warning) warning->clear();
  bool rtl = false;
  for (const PrintLine& line : lines) {
    place_line(w, line);
    if (!rtl) {
      for (const uint32_t cp : quizprint_codepoints(line.text)) rtl = rtl || is_rtl(cp);
    }
  }

  std::vector<std::string> contents;
  contents.reserve(w.pages.size());
  // Encoding has to precede pdfprint_write_font below, which embeds just the glyphs recorded here.
  for (size_t i = 0; i < w.pages.size(); ++i) contents.push_back(page_content(w, w.pages[i], i + 1));

  // Objects 1 and 2, the catalog and the page tree, are reserved now and filled in once the page
  // numbers are known; pages already name object 2 as their parent.
  std::vector<std::string> objects(2);
  const int f1 = pdfprint_write_font(objects, w.regular, w.regular.usable ? "Vardel DedurSans" : "Helvetica");
  int f2 = f1;
  if (w.bold.usable) {
    f2 = pdfprint_write_font(objects, w.bold, "Vardel DedurSansBold");
  } else if (!w.regular.usable) {
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    f2 = static_cast<int>(objects.size());
  }
  std::string kids;
  char buf[256];
  for (std::string& content : contents) {
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    const int stream = static_cast<int>(objects.size());
    std::snprintf(buf, sizeof buf,
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %s %s] /Resources << /Font << /F1 %d 0 R /F2 %d 0 R "
                  ">> >> /Contents %d 0 R >>",
                  fixed(kPdfPageWidth, 2).c_str(), fixed(kPdfPageHeight, 2).c_str(), f1, f2, stream);
    objects.push_back(buf);
    // An object's number is its index plus one. With Helvetica the fonts are 3 and 4, the first
    // page has stream 5 and page object 6, the second 7 and 8, so the list reads "6 0 R 8 0 R".
    kids += std::to_string(objects.size()) + " 0 R ";
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(w.pages.size()) + " >>";

  // The four bytes above 127 in the second line tell transfer tools that the file is binary.
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  offsets.reserve(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n";
    out += objects[i];
    out += "\nendobj\n";
    // Swapping with an empty string releases the memory, so fonts and pages aren't held twice
    // while the file grows.
    std::string().swap(objects[i]);
  }
  const size_t xref = out.size();
  // Entry 0 is the head of the free list, hence one entry more than there are objects. Entries
  // must be exactly 20 bytes, which is why a space precedes the line feed.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const size_t at : offsets) {
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", at);
    out += buf;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";

  if (warning) {
    const auto add = [&](const std::string& part) {
      if (!warning->empty()) *warning += ' ';
      *warning += part;
    };
    if (!w.regular.usable) {
      add("No TrueType font was found on this system, so the PDF uses Helvetica (accents only; other letters print "
          "as ?).");
    }
    if (w.missing > 0) add(std::to_string(w.missing) + " character(s) aren't in the font and print as blanks.");
    if (rtl) {
      add("Arabic / Hebrew text isn't joined right-to-left in the PDF - print the HTML version for that.");
    }
  }
  return out;
}

std::string pdfprint_render(const std::vector<PrintLine>& lines, std::string* warning) {
  PdfWriter w;
  const std::string regular = quizprint_find_font(false);
  if (!regular.empty()) ttf_load(w.regular, regular);
  // Bold is looked for only beside a usable regular face; without one, both weights stay with the
  // Helvetica pair.
  if (w.regular.usable) {
    const std::string bold = quizprint_find_font(true);
    if (!bold.empty()) ttf_load(w.bold, bold);
  }
  return pdfprint_render_with(w, lines, warning);
}

std::string quizprint_pdf(Store& s, const std::vector<std::string>& question_ids, const PrintOptions& options,
                          std::string* warning) {
  return pdfprint_render(quizprint_layout(s, question_ids, options), warning);
}
