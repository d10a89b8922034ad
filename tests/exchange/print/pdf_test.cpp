// The quiz PDF writer: the file's shape in each font mode, Helvetica's
// literal strings, wrapping and page breaks, and the embedded fonts'
// widths, Unicode maps and glyph subsets.
#include <gtest/gtest.h>

#include "core/text.h"
#include "exchange/print/pdf.h"
#include "pdf_test_util.h"
#include "support/test_support.h"

namespace {

// Builds one print line from its fields in the order kind, text, level, emphasis. The defaults
// give an unindented, unemphasised line, so a test names a level or emphasis just where it
// matters.
PrintLine line(PrintLineKind kind, std::string text, int level = 0, bool emphasis = false) {
  return {kind, std::move(text), level, emphasis};
}

// Takes an index into the pages, not an object number: pages() lists page objects by rising
// number, and the page's /Contents reference leads to its stream. An index past the last page
// throws from at(), which fails the test.
std::string page_content(const PdfView& pdf, size_t index) {
  return pdf.stream(pdf.ref(pdf.pages().at(index), "/Contents "));
}

// The xref table's offsets point at their objects, the trailer at the table.
void expect_sound_file(const std::string& file) {
  // rfind with position 0 is a starts-with test. A failed ASSERT leaves this helper alone; the
  // calling test carries on with its own checks.
  ASSERT_EQ(file.rfind("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", 0), 0u);
  ASSERT_GE(file.size(), 6u);
  EXPECT_EQ(file.substr(file.size() - 6), "%%EOF\n");
  // The last startxref is the one that counts, so the search runs from the end. Adding 10 skips
  // the word and its newline to reach the decimal offset.
  const size_t startxref = file.rfind("startxref\n");
  const size_t xref = std::stoul(file.substr(startxref + 10));
  ASSERT_EQ(file.compare(xref, 7, "xref\n0 "), 0);
  // The 7 skipped bytes are "xref\n0 ". The count includes the free entry for object 0, so the
  // real objects run from 1 to count - 1.
  const size_t count = std::stoul(file.substr(xref + 7));
  size_t at = file.find('\n', xref + 7) + 1;
  EXPECT_EQ(file.compare(at, 20, "0000000000 65535 f \n"), 0);
  for (size_t i = 1; i < count; ++i) {
    // Table entries are exactly 20 bytes long, which lets the loop step from one to the next
    // without searching. The first 10 digits of an entry are the object's byte offset.
    at += 20;
    const size_t offset = std::stoul(file.substr(at, 10));
    // " 0 obj\n" is 7 characters, so object 12 compares 9 bytes. Including the text after the
    // digits keeps object 1 from matching the start of "12 0 obj".
    EXPECT_EQ(file.compare(offset, std::to_string(i).size() + 7, std::to_string(i) + " 0 obj\n"), 0) << i;
  }
  EXPECT_NE(file.find("trailer\n<< /Size " + std::to_string(count) + " /Root 1 0 R >>\nstartxref\n"),
            std::string::npos);
}

// The fixture holds no state. Its parameter picks the fonts, and each test hands it to a
// FontModeGuard before rendering, since the guard sets the environment and candidate table that
// the writer's font search reads.
class PdfModes : public ::testing::TestWithParam<FontMode> {};

TEST_P(PdfModes, QuizFileShape) {
  const FontMode mode = GetParam();
  // The skip macro is itself an if that returns from the test, so the Helvetica case still runs on
  // a machine where no font directory is configured.
  if (mode != FontMode::helvetica) SKIP_WITHOUT_FONTS();
  FontModeGuard fonts(mode);
  Store s;
  const std::vector<std::string> ids = store_questions(s, english_questions());
  // Starts with stale text so that the two TrueType modes, which expect an empty warning, also
  // prove that the writer clears what the caller passed in.
  std::string warning = "old";
  const std::string file = quizprint_pdf(s, ids, PrintOptions{}, &warning);
  expect_sound_file(file);
  const PdfView pdf(file);
  EXPECT_EQ(pdf.objects.at(1), "<< /Type /Catalog /Pages 2 0 R >>");
  const std::vector<int> pages = pdf.pages();
  ASSERT_GE(pages.size(), 2u);  // the key starts on a page of its own
  // Builds the list with a space after each reference, such as "4 0 R 6 0 R ", to match the
  // writer's form. Page numbers come in rising order, so this also requires /Kids to follow object
  // order.
  std::string kids;
  for (const int p : pages) kids += std::to_string(p) + " 0 R ";
  EXPECT_EQ(pdf.objects.at(2), "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");

  // The font references are read from the first page, and the loop then requires the same two on
  // each page, so the pages share their font objects.
  const int f1 = pdf.ref(pages[0], "/F1 "), f2 = pdf.ref(pages[0], "/F2 ");
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::string& page = pdf.objects.at(pages[i]);
    EXPECT_NE(page.find("/Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font << /F1 " +
                        std::to_string(f1) + " 0 R /F2 " + std::to_string(f2) + " 0 R >> >>"),
              std::string::npos);
    const std::string content = page_content(pdf, i);
    const std::string number = std::to_string(i + 1) + " / " + std::to_string(pages.size());
    // Helvetica writes text as a literal string in parentheses. With an embedded font the number
    // is encoded through a separately loaded copy of the regular face, so the expected text
    // doesn't depend on the writer's own font state.
    std::string encoded = "(" + number + ")";
    if (mode != FontMode::helvetica) {
      TrueTypeFont regular;
      ttf_load(regular, pinned_font(kPlexRegular));
      encoded = pdfprint_encode_text(regular, number, nullptr);
    }
    // The page number is the last thing in the content stream, so it is compared with the stream's
    // tail. Its x is fixed at 20 points left of the middle, 595.28 / 2 - 20 = 277.64, however many
    // digits it has.
    const std::string tail = "BT /F1 8 Tf 277.64 28.00 Td " + encoded + " Tj ET\n";
    // Without this check a shorter stream would make the subtraction below wrap around and substr
    // throw.
    ASSERT_GE(content.size(), tail.size());
    EXPECT_EQ(content.substr(content.size() - tail.size()), tail) << i;
  }
  const std::string& title = page_content(pdf, 0);
  switch (mode) {
    case FontMode::both:
      EXPECT_EQ(warning, "");
      EXPECT_NE(pdf.objects.at(f1).find("/BaseFont /Vardel#20DedurSans /Encoding /Identity-H"), std::string::npos);
      EXPECT_NE(pdf.objects.at(f2).find("/BaseFont /Vardel#20DedurSansBold /Encoding /Identity-H"),
                std::string::npos);
      // The first baseline lies one line height below the top of the text area: 785.89 - 1.35 * 18
      // = 761.59. The "<" opens a hex string of glyph ids, where Helvetica has a parenthesis.
      EXPECT_EQ(title.rfind("BT /F2 18.0 Tf 0 Tr 56.00 761.59 Td <", 0), 0u) << title.substr(0, 60);
      EXPECT_EQ(count_of(file, "/Subtype /Type0"), 2u);
      break;
    case FontMode::regular_only:
      EXPECT_EQ(warning, "");
      // With no bold face both resource names lead to one font object, so a single Type0 font is
      // embedded.
      EXPECT_EQ(f1, f2);
      EXPECT_NE(pdf.objects.at(f1).find("/BaseFont /Vardel#20DedurSans /Encoding /Identity-H"), std::string::npos);
      // Bold is imitated here: text mode 2 fills and then strokes the letters, and the 0.35 line
      // width thickens them. With a real bold face the mode stays 0.
      EXPECT_EQ(title.rfind("BT /F1 18.0 Tf 2 Tr 0.35 w 56.00 761.59 Td <", 0), 0u) << title.substr(0, 60);
      EXPECT_EQ(count_of(file, "/Subtype /Type0"), 1u);
      break;
    case FontMode::helvetica:
      EXPECT_EQ(warning.rfind("No TrueType font was found on this system, so the PDF uses Helvetica (accents only; "
                              "other letters print as ?).",
                              0),
                0u);
      EXPECT_EQ(pdf.objects.at(f1), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
      EXPECT_EQ(pdf.objects.at(f2),
                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
      EXPECT_EQ(title.rfind("BT /F2 18.0 Tf 0 Tr 56.00 761.59 Td (Practice exam) Tj ET\n", 0), 0u);
      break;
  }
  if (mode != FontMode::helvetica) {
    // Both originals can be listed in either mode, because the check looks up just the names of
    // the fonts it finds in the file.
    expect_fonts_hold_written_glyphs(pdf, {{"/Vardel#20DedurSans", pinned_font(kPlexRegular)},
                                           {"/Vardel#20DedurSansBold", pinned_font(kPlexBold)}});
  }
}

TEST_P(PdfModes, RightToLeftTextIsWarnedOf) {
  const FontMode mode = GetParam();
  if (mode != FontMode::helvetica) SKIP_WITHOUT_FONTS();
  FontModeGuard fonts(mode);
  const std::string rtl = "Arabic / Hebrew text isn't joined right-to-left in the PDF - print the HTML version for that.";
  std::string warning;
  pdfprint_render({line(PrintLineKind::paragraph, "Plain English only.")}, &warning);
  EXPECT_EQ(warning.find(rtl), std::string::npos);
  // The samples are Arabic letters, Hebrew letters and U+FEFF, the last code point of the Arabic
  // presentation forms, which tests the upper end of that range.
  for (const char* text : {"\xd9\x85\xd8\xa7 \xd8\xb9\xd8\xa7\xd8\xb5\xd9\x85\xd8\xa9", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d",
                           "\xef\xbb\xbf presentation form"}) {
    pdfprint_render({line(PrintLineKind::option, text, 1)}, &warning);
    EXPECT_NE(warning.find(rtl), std::string::npos) << text;
    // The right-to-left notice has to come last, after other notices such as the one about
    // Helvetica.
    EXPECT_EQ(warning.substr(warning.size() - rtl.size()), rtl);
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, PdfModes,
                         ::testing::Values(FontMode::both, FontMode::regular_only, FontMode::helvetica),
                         [](const auto& info) { return std::string(font_mode_name(info.param)); });

TEST(PdfHelvetica, LiteralStringsAccentsAndMissingCharacters) {
  FontModeGuard fonts(FontMode::helvetica);
  std::string warning;
  // The literal is split before the "d" because a hex escape takes in as many hex digits as
  // follow, and "d" is one. The doubled spaces in these lines print as single ones, and
  // parentheses and backslashes gain a backslash.
  const std::string file = pdfprint_render(
      {line(PrintLineKind::key, "1. A  \xE2\x80\x94  Caf\xC3\xA9 \xC5\x82\xC3\xB3" "d\xC5\xBA (see) back\\slash?"),
       line(PrintLineKind::option, "True  /  False", 1),
       line(PrintLineKind::paragraph, "    1) Stem text     Answer: ____")},
      &warning);
  const std::string content = page_content(PdfView(file), 0);
  // é and ó are WinAnsi bytes; ł, ź and the em dash print as "?".
  EXPECT_NE(content.find("Td (1. A ? Caf\xE9 ?\xF3" "d? \\(see\\) back\\\\slash?) Tj ET\n"), std::string::npos)
      << content;
  // Level 1 indents by 18 points, from 56 to 74.
  EXPECT_NE(content.find("BT /F1 11.0 Tf 0 Tr 74.00 "), std::string::npos);
  EXPECT_NE(content.find("Td (True / False) Tj ET\n"), std::string::npos);
  EXPECT_NE(content.find("Td (1\\) Stem text Answer: ____) Tj ET\n"), std::string::npos);
  // The three counted characters are the em dash, ł and ź, each of which printed as "?".
  EXPECT_EQ(warning,
            "No TrueType font was found on this system, so the PDF uses Helvetica (accents only; other letters print "
            "as ?). 3 character(s) aren't in the font and print as blanks.");
}

TEST(PdfHelvetica, AFontThatIsNotTrueTypeGivesHelveticaAlsoBesideASystemFont) {
  TempDir dir;
  const std::string fake = dir.file("fake.ttf");
  write_file_raw(fake, std::string(4000, 'x'));
  // One path exists but holds no font, the other doesn't exist. The candidate table is left as it
  // is, so a usable system font may be there: a font named in the environment that fails to load
  // leads to Helvetica, not to a candidate.
  for (const std::string& path : {fake, dir.file("missing.ttf")}) {
    EnvGuard env("VIZIVUDADER_PDF_FONT", path);
    std::string warning;
    const std::string file = pdfprint_render({line(PrintLineKind::title, "T")}, &warning);
    EXPECT_NE(file.find("/BaseFont /Helvetica /Encoding"), std::string::npos);
    EXPECT_EQ(warning.rfind("No TrueType font was found", 0), 0u);
  }
}

TEST(PdfFonts, FindFontWalksTheCandidates) {
  SKIP_WITHOUT_FONTS();
  // The table is shared by the whole process, so it is copied here and put back at the end. The
  // checks between are EXPECTs, which don't return early and so can't skip the restore.
  const PdfFontCandidates saved = quizprint_font_candidates();
  TempDir dir;
  write_file_raw(dir.file("small.ttf"), std::string(1000, 'x'));
  // Each row pairs a regular path with a bold one, and the two columns are searched separately.
  // Regular passes over the missing file and small.ttf and stops at row three; bold passes over
  // small.ttf and stops at row two, before the Noto font.
  quizprint_font_candidates() = {{"/nonexistent/a.ttf", dir.file("small.ttf")},
                                 {dir.file("small.ttf"), pinned_font(kPlexBold)},
                                 {pinned_font(kPlexRegular), pinned_font(kNotoArabic)}};
  {
    EnvGuard env("VIZIVUDADER_PDF_FONT", std::nullopt);
    EXPECT_EQ(quizprint_find_font(false), pinned_font(kPlexRegular));
    EXPECT_EQ(quizprint_find_font(true), pinned_font(kPlexBold));
  }
  {
    // The variable's path is returned without a look at the file, and it replaces the regular face
    // alone: the bold search still walks the table.
    EnvGuard env("VIZIVUDADER_PDF_FONT", "/unchecked/path.ttf");
    EXPECT_EQ(quizprint_find_font(false), "/unchecked/path.ttf");
    EXPECT_EQ(quizprint_find_font(true), pinned_font(kPlexBold));
  }
  quizprint_font_candidates() = {{"/nonexistent/a.ttf", "/nonexistent/b.ttf"}};
  {
    EnvGuard env("VIZIVUDADER_PDF_FONT", std::nullopt);
    // An empty path is how the search reports that it found nothing.
    EXPECT_EQ(quizprint_find_font(false), "");
    EXPECT_EQ(quizprint_find_font(true), "");
  }
  quizprint_font_candidates() = saved;
}

TEST(PdfLayout, AnswerKeyStartsANewPage) {
  FontModeGuard fonts(FontMode::helvetica);
  Store s;
  PrintOptions options;
  for (const bool key : {false, true}) {
    options.answer_key = key;
    // An empty store and no ids leave just the headings, so the second page can come from the
    // answer key alone and not from overflowing text.
    const PdfView pdf(quizprint_pdf(s, {}, options, nullptr));
    EXPECT_EQ(pdf.pages().size(), key ? 2u : 1u);
    if (key) {
      EXPECT_NE(page_content(pdf, 1).find("(Answer key)"), std::string::npos);
    }
  }
}

TEST(PdfLayout, AnswerRulesStartAfterTheirLabel) {
  FontModeGuard fonts(FontMode::helvetica);
  const PdfView pdf(pdfprint_render(
      {line(PrintLineKind::answer_line, ""), line(PrintLineKind::answer_line, "Answer:")}, nullptr));
  const std::string content = page_content(pdf, 0);
  // Label baselines 772.39 and 772.39 - 20 - 13.5; rules 2 points below.
  EXPECT_NE(content.find("BT /F1 10.0 Tf 0 Tr 74.00 772.39 Td () Tj ET\n"), std::string::npos) << content;
  // With an empty label the rule starts right at the indent, 74, and runs to the right margin,
  // 595.28 - 56 = 539.28.
  EXPECT_NE(content.find("0.5 w 74.00 770.39 m 539.28 770.39 l S\n"), std::string::npos);
  // "Answer:" is 3612 units wide in Helvetica, or 36.12 points at size 10. The rule starts 6
  // points after it: 74 + 36.12 + 6 = 116.12.
  EXPECT_NE(content.find("0.5 w 116.12 736.89 m 539.28 736.89 l S\n"), std::string::npos) << content;
}

TEST(PdfLayout, LongWordsAreCutAtCharacters) {
  SKIP_WITHOUT_FONTS();
  TrueTypeFont plex;
  ASSERT_TRUE(ttf_load(plex, pinned_font(kPlexRegular)));
  // The words mix byte lengths so that a cut at a byte count would split a character: two-byte
  // letters, an Arabic letter with a vowel mark, and one-, four- and three-byte characters in
  // turn.
  std::string accents, arabic, mixed;
  for (int i = 0; i < 300; ++i) accents += "\xC3\xA9";
  for (int i = 0; i < 300; ++i) arabic += "\xd8\xa8\xd9\x90";
  for (int i = 0; i < 200; ++i) mixed += "ab\xF0\x9F\x98\x80\xE2\x80\x94";
  struct Case {
    const char* name;
    std::string word;
    double size;
    bool bold;
  };
  for (const bool embedded : {false, true}) {
    for (const Case& c : {Case{"accents", accents, 11, false}, Case{"arabic", arabic, 11, true},
                          Case{"mixed", mixed, 10.5, false}, Case{"huge letters", "WWWWW", 200, false}}) {
      PdfWriter w;
      // A writer without a loaded face measures with the Helvetica widths. Just the regular face
      // is set here, so the bold case also covers the wider imitated bold.
      if (embedded) w.regular = plex;
      pdfprint_place_text(w, "Start " + c.word + " end", c.size, c.bold, 18, 1, false);
      std::string joined;
      size_t runs = 0;
      for (const PdfPage& page : w.pages) {
        for (const PdfTextRun& run : page.runs) {
          ++runs;
          EXPECT_TRUE(utf8_is_valid(run.text)) << c.name;
          // A single character can't be cut further, so it is allowed to be wider than the line.
          // Longer runs must fit the text width less the indent of 18.
          if (utf8_count_chars(run.text) > 1) {
            EXPECT_LE(pdfprint_text_width(w, run.text, c.size, c.bold), kPdfTextWidth - 18) << c.name;
          }
          for (const char ch : run.text) {
            // Spaces are dropped because a line break replaces them. What remains must be the
            // input in order, with no character lost or repeated at a cut.
            if (ch != ' ') joined += ch;
          }
        }
      }
      EXPECT_GT(runs, 2u) << c.name;
      EXPECT_TRUE(joined == "Start" + c.word + "end") << c.name;
    }
  }
}

TEST(PdfLayout, WrapFillsLinesAndKeepsAWordThatFits) {
  PdfWriter w;  // Helvetica: "a" is 556 units, so 483.28 points hold 79 at 11 points
  std::vector<std::string> out;
  std::string line, word = std::string(78, 'a');
  // The call moves the word into the open line and empties it; finished lines alone go to out.
  // That is why out is still empty here and why word is filled again before the next call.
  pdfprint_wrap_word(w, line, word, kPdfTextWidth, 11, false, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(word.empty());
  word = "b";
  pdfprint_wrap_word(w, line, word, kPdfTextWidth, 11, false, out);  // with the space, 80 wide
  EXPECT_EQ(out, std::vector<std::string>{std::string(78, 'a')});
  EXPECT_EQ(line, "b");
  word = "";
  // An empty word changes nothing, so the line gains no trailing space.
  pdfprint_wrap_word(w, line, word, kPdfTextWidth, 11, false, out);
  EXPECT_EQ(line, "b");
  // Imitated bold is 5% wider; Helvetica measures bold at the regular widths.
  EXPECT_DOUBLE_EQ(pdfprint_text_width(w, "Wi", 10, true), (944 + 222) * 10 / 1000.0);
}

TEST(PdfLayout, QuestionLinesKeepTwoMoreLinesWithThem) {
  const double lh = 1.35 * 11;
  struct Case {
    const char* name;
    double y;
    int lines;
    bool keep;
    size_t first_page;  // where the first line lands
    size_t pages;
  };
  // The lower limit is 76 and a line takes 14.85 points. From y = 100 just one line fits. 45 lines
  // need 668.25 points and move whole to the next page; 48 need 712.8, more than the 709.89 of a
  // full page, so they start in place and the other 47 follow on page two.
  const std::vector<Case> cases = {
      {"fits with room for two more", 76 + 3 * lh + 0.5, 1, true, 0, 1},
      {"fits, but not two more", 76 + 3 * lh - 0.5, 1, true, 1, 2},
      {"no keep: only the line counts", 76 + 3 * lh - 0.5, 1, false, 0, 1},
      {"three lines just fit", 76 + 3 * lh + 0.01, 3, false, 0, 1},
      {"a tall block is not moved", 100, 48, true, 0, 2},
      {"a block under the limit moves whole", 100, 45, true, 1, 2},
  };
  for (const Case& c : cases) {
    PdfWriter w;
    w.y = c.y;
    std::string text = "Line";
    // The newlines force the breaks, so the number of lines doesn't depend on wrapping.
    for (int i = 1; i < c.lines; ++i) text += "\nLine";
    pdfprint_place_text(w, text, 11, true, 0, 3, c.keep);
    ASSERT_EQ(w.pages.size(), c.pages) << c.name;
    EXPECT_FALSE(w.pages[c.first_page].runs.empty()) << c.name;
    // A block that moves leaves its starting page in the list, but with no text on it.
    for (size_t p = 0; p < c.first_page; ++p) EXPECT_TRUE(w.pages[p].runs.empty()) << c.name;
    for (const PdfPage& page : w.pages) {
      for (const PdfTextRun& run : page.runs) EXPECT_GE(run.y, kPdfBottom) << c.name;
    }
    if (c.first_page == 1) {
      // A moved block starts one line height below the top, as the first text of a page does.
      EXPECT_DOUBLE_EQ(w.pages[1].runs[0].y, kPdfTop - lh) << c.name;
    }
  }
}

TEST(PdfEmbedded, WidthsAndUnicodeMapsMatchThePages) {
  SKIP_WITHOUT_FONTS();
  FontModeGuard fonts(FontMode::both);
  // The title and the emphasised paragraph use the bold face and the key line the regular one, so
  // both embedded fonts have glyphs to check.
  std::vector<PrintLine> lines = {line(PrintLineKind::title, "Arabic \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7"),
                                  line(PrintLineKind::paragraph, "1. A smile \xF0\x9F\x98\x80 and \xE2\x82\xAC", 0, true),
                                  line(PrintLineKind::key, "1. A  \xE2\x80\x94  because")};
  std::string warning;
  const std::string file = pdfprint_render(lines, &warning);
  const PdfView pdf(file);
  expect_fonts_hold_written_glyphs(pdf, {{"/Vardel#20DedurSans", pinned_font(kPlexRegular)},
                                         {"/Vardel#20DedurSansBold", pinned_font(kPlexBold)}});
  // The emoji has no glyph in the bold face: glyph 0, mapped back to it.
  const int f2 = pdf.ref(pdf.pages()[0], "/F2 ");
  const std::string map = pdf.stream(pdf.ref(f2, "/ToUnicode "));
  // The map holds UTF-16, so U+1F600 appears as the surrogate pair D83D DE00.
  EXPECT_NE(map.find("<0000> <D83DDE00>\n"), std::string::npos) << map;
  // The count of one is the emoji; the euro sign and the em dash, which Helvetica mode counts as
  // missing, are found in these faces.
  EXPECT_NE(warning.find("1 character(s) aren't in the font and print as blanks."), std::string::npos) << warning;
}

TEST(PdfEmbedded, PageNumbersAreNotCounted) {
  // A regular face that lacks digits: the page number's glyphs are 0 but
  // nothing is counted as missing.
  TestFont f;
  f.glyphs = {simple_glyph(1), simple_glyph(2)};
  // Just "x" is mapped, to glyph 1. Digits and the slash of the page number therefore fall back to
  // glyph 0.
  f.cmap = {{3, 1, cmap_format4({{'x', 1}})}};
  PdfWriter w;
  ASSERT_TRUE(ttf_load_bytes(w.regular, f.bytes()));
  std::string warning;
  // The font is loaded straight into the writer, so no environment or candidate guard is needed,
  // and the glyphs the rendering marked as used can be read from it afterwards.
  pdfprint_render_with(w, {line(PrintLineKind::paragraph, "x x")}, &warning);
  EXPECT_EQ(warning, "");
  EXPECT_TRUE(w.regular.used_glyphs.count(0));
}

}  // namespace
