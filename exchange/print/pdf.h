// The quiz PDF writer's steps: fonts, measuring, word wrap, placing lines on
// A4 pages and writing the file. One writer per call, any thread; the font
// files are read on every call.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/print/print.h"
#include "exchange/print/ttf.h"

// One placed line of text; y is the baseline.
struct PdfTextRun {
  double x = 0, y = 0, size = 0;
  bool bold = false;
  std::string text;  // one output line
};

// One answer rule, drawn 2 points below y.
struct PdfRule {
  double x1 = 0, y = 0, x2 = 0;
};

struct PdfPage {
  std::vector<PdfTextRun> runs;
  std::vector<PdfRule> rules;
};

struct PdfWriter {
  std::vector<PdfPage> pages = std::vector<PdfPage>(1);
  double y = 785.89;
  TrueTypeFont regular, bold;  // usable flags tell the font mode
  int64_t missing = 0;         // characters written without a glyph
};

// Page geometry in points.
inline constexpr double kPdfPageWidth = 595.28, kPdfPageHeight = 841.89;
inline constexpr double kPdfLeft = 56, kPdfTextWidth = 483.28, kPdfTop = 785.89, kPdfBottom = 76;
inline constexpr double kPdfTallBlock = 729.89;

// True when bold lines have a face of their own (/F2): the bold TrueType
// font, or Helvetica-Bold when no TrueType font is used.
bool pdfprint_has_bold(const PdfWriter& w);
void pdfprint_new_page(PdfWriter& w);
// Places one layout line (line feeds split it) at the cursor, wrapped to the
// text width less the indent; `keep` asks for room for two more lines.
void pdfprint_place_text(PdfWriter& w, std::string_view text, double size, bool bold, double indent, double gap_after,
                         bool keep);
// One wrap step: adds the pending word to the line, emitting lines (and
// pieces of a word wider than the line) to `out`; clears the word.
void pdfprint_wrap_word(const PdfWriter& w, std::string& line, std::string& word, double width, double size,
                        bool bold, std::vector<std::string>& out);
// Width in points.
double pdfprint_text_width(const PdfWriter& w, std::string_view text, double size, bool bold);
// The operand of Tj: glyph ids in hex with a usable font (recording the
// glyphs), else a WinAnsi literal string. `missing` (may be null) counts
// characters without a glyph.
std::string pdfprint_encode_text(TrueTypeFont& font, std::string_view text, int64_t* missing);
// Code points of UTF-8 text (invalid bytes replaced), surrogate pairs joined.
std::vector<uint32_t> quizprint_codepoints(std::string_view text);

// The regular and the bold face to try, in order.
using PdfFontCandidates = std::vector<std::array<std::string, 2>>;
// The table quizprint_find_font walks; tests may replace its contents.
PdfFontCandidates& quizprint_font_candidates();
// The regular face: VIZIVUDADER_PDF_FONT when set (empty: none), else the
// first readable candidate over 1000 bytes; the bold face: always from the
// candidates. Empty when there is none.
std::string quizprint_find_font(bool bold);

// The whole file for the laid-out lines, fonts found as quizprint_pdf finds
// them; `warning` (may be null) is cleared and filled.
std::string pdfprint_render(const std::vector<PrintLine>& lines, std::string* warning);
// The same with fonts already loaded (tests choose them).
std::string pdfprint_render_with(PdfWriter& w, const std::vector<PrintLine>& lines, std::string* warning);
