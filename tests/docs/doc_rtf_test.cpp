/*
 * Feeds RTF bytes, mostly written inline, to rtf_read and compares the resulting Document with
 * what is expected: page text, contents, title and author, notes and error. Fixture files go
 * through checks from notes_expect.h, the inline cases through a table with one row per feature.
 * The last tests turn to size and malformed input, where the time taken and the notes count as
 * much as the text. Each test builds its own input and Document, so they can run in any order.
 */
#include "docs/rtf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/text.h"
#include "docs/package.h"
#include "notes_expect.h"

namespace {

// The view's length comes from the argument: a literal ends at its first zero byte, while a
// std::string keeps its full size.
Document read_rtf(std::string_view bytes) { return read_by(rtf_read, bytes); }

TEST(DocRtf, FixturesGivePagesTableAndContents) {
  expect_notes(read_rtf(notes_fixture("notes-styled.rtf")), "notes-styled.rtf");
  // Its title is written twice, in ANSI ("???") and in Unicode.
  expect_notes_extra(read_rtf(notes_fixture("notes-extra.rtf")), "notes-extra.rtf");
  // Written without the heading styles, LibreOffice's file has no outline
  // levels: the same pages without contents.
  const Document plain = read_rtf(notes_fixture("notes.rtf"));
  // ASSERT stops the test here, since indexing pages below would run past the end of a shorter
  // vector.
  ASSERT_EQ(plain.pages.size(), 2u);
  EXPECT_EQ(plain.pages[0].text, kNotesFirst);
  EXPECT_EQ(plain.pages[1].text, kNotesSecond);
  EXPECT_TRUE(plain.toc.empty());
  EXPECT_EQ(json_get_string(plain.info, "title", ""), "Cell Biology Notes");
}

TEST(DocRtf, TextCodePagesAndStructure) {
  const struct {
    const char* name;
    const char* rtf;
    // Expected all_text: a blank line between paragraphs, a -- line between pages. Footnotes and
    // \ftnalt notes are numbered separately, so one page can show two [1] marks, and the footnote
    // count runs on to [3] on the next page. Some literals are split because \x takes in each hex
    // digit that follows: \xA0c would be one number.
    const char* text;
    // Expected contents, one line per heading with title, level and page. \outlinelevel1 becomes
    // level 2 and pages count from 0, so "Sub 2 p0" is a second-level heading on the first page;
    // \outlinelevel9 gives no entry.
    const char* toc;
  } cases[] = {
      {"code pages and escapes",
       "{\\rtf1\\ansi caf\\'e9 \\'80 {\\ansicpg1251 \\'c0}\\par\\ansicpg1253 \\'e1\\par \\{a\\}\\\\b\\~c\\emdash d}",
       "caf\xC3\xA9 \xE2\x82\xAC \xD0\x90\n\n\xCE\xB1\n\n{a}\\b\xC2\xA0" "c\xE2\x80\x94" "d", ""},
      {"code pages of fonts",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fcharset0 Times;}{\\f1\\fcharset178 Arabic;}{\\f2\\fcharset0\\cpg1251 X;}}"
       "\\f1 \\'c7\\'e1 {\\f0 \\'e9}{\\f2\\'c0}{\\rtlch\\af1\\ltrch\\f0 \\'e9\\rtlch \\'c7}\\plain\\'e9}",
       "\xD8\xA7\xD9\x84 \xC3\xA9\xD0\x90\xC3\xA9\xD8\xA7\xC3\xA9", ""},
      {"unicode with skips",
       "{\\rtf1\\uc1\\u1575\\'3f\\u1604?{\\uc2\\u-10179??\\u-8704??}\\uc0\\u233 x\\u55357 y}",
       "\xD8\xA7\xD9\x84\xF0\x9F\x98\x80\xC3\xA9x\xEF\xBF\xBDy", ""},
      {"destinations skipped",
       "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}{\\*\\generator Writer;}{\\info{\\title  My "
       "title }{\\author Ann}{\\operator x}}{\\header head}{\\pict 0a0b}{\\*\\unknown z}"
       "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}} text\\bin3 {}x\\line next\\tab end}",
       "link text\nnext\tend", ""},
      {"pages and paragraphs", "{\\rtf1 a\\par\\par b\\page c\\sect d\r\n\\\ne}", "a\n\nb\n--\nc\n\nd\n\ne", ""},
      {"headings from outline levels and styles",
       "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s3\\outlinelevel1 heading 2;}}\\pard\\outlinelevel0 Top\\par"
       "\\pard\\s3 Sub\\par\\pard body\\par\\pard\\pagebb\\outlinelevel0 Next\\par\\pard\\outlinelevel9 not}",
       "Top\n\nSub\n\nbody\n--\nNext\n\nnot", "Top 1 p0\nSub 2 p0\nNext 1 p1\n"},
      {"list items", "{\\rtf1 a\\par\\pard\\ls1{\\listtext \\'95\\tab}one\\par\\pard\\ls1\\ilvl1 sub\\par\\pard b}",
       "a\n\n- one\n  - sub\n\nb", ""},
      {"list labels",
       "{\\rtf1{\\fonttbl{\\f2\\fcharset2 Symbol;}}\\pard\\ls1{\\listtext\\pard\\plain  1.\\tab}one\\par"
       "\\pard\\ls1\\ilvl1{\\*\\listtext b)\\tab}two\\par\\pard\\ls2{\\listtext\\f2 \\'b7\\tab}dot\\par"
       "\\pard{\\pntext\\f2 iv.\\tab}old\\par\\pard\\ls3{\\listtext \\u1633?.\\tab}ar\\par"
       "\\pard\\outlinelevel0\\ls4{\\listtext 2.\\tab}Head\\par\\pard after}",
       "1. one\n  b) two\n- dot\niv. old\n\xD9\xA1. ar\n\nHead\n\nafter", "Head 1 p0\n"},
      {"notes at the end of their page",
       "{\\rtf1\\aftnnar\\pard\\outlinelevel0 Head{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} One \\par two}\\par"
       "\\pard a{\\super\\chftn{\\*\\footnote\\ftnalt\\chftn End{\\footnote nested}}} b\\par"
       "\\trowd\\cellx100\\pard\\intbl c{\\footnote\\u1604?}\\cell\\row\\pard\\page next{\\footnote last}}",
       "Head[1]\n\na[1] b\n\n| c[2] |\n| --- |\n\n[1] One two\n[1] End\n[2] \xD9\x84\n--\nnext[3]\n\n[3] last",
       "Head 1 p0\n"},
      {"Unicode copies of \\upr",
       "{\\rtf1{\\info{\\upr{\\title \\'3f\\'3f}{\\*\\ud{\\title \\u1605?\\u1604?}}}{\\author Ann}}"
       "a {\\upr{\\'3f}{\\*\\ud{\\u1605?}}} b{\\*\\ud lost}}",
       "a \xD9\x85 b", ""},
      {"table",
       "{\\rtf1 before\\par\\trowd\\cellx100\\cellx200\\pard\\intbl Name\\cell\\pard\\intbl Age\\cell\\row"
       "\\trowd\\cellx100\\cellx200\\pard\\intbl Ann\\par Lee\\cell\\pard\\intbl\\cell\\row\\pard after}",
       "before\n\n| Name | Age |\n| --- | --- |\n| Ann Lee | |\n\nafter", ""},
  };
  for (const auto& c : cases) {
    const Document doc = read_rtf(c.rtf);
    EXPECT_EQ(doc.error, "") << c.name;
    EXPECT_EQ(all_text(doc), c.text) << c.name;
    EXPECT_EQ(notes_toc(doc), c.toc) << c.name;
    // These notes are the reader's messages about what it left out, not footnotes, so they stay
    // empty for the footnote row too.
    EXPECT_TRUE(doc.notes.empty()) << c.name;
    // The view compares characters; == on the two char pointers would compare addresses.
    if (std::string_view(c.name) == "destinations skipped") {
      EXPECT_EQ(json_get_string(doc.info, "title", ""), "My title");
      EXPECT_EQ(json_get_string(doc.info, "author", ""), "Ann");
    }
    if (std::string_view(c.name).starts_with("Unicode")) {
      EXPECT_EQ(json_get_string(doc.info, "title", ""), "\xD9\x85\xD9\x84");
      EXPECT_EQ(json_get_string(doc.info, "author", ""), "Ann");
    }
  }
}

TEST(DocRtf, FiveHundredPagesReadQuickly) {
  std::string rtf = "{\\rtf1\\ansi";
  for (int page = 0; page < 500; ++page) {
    // The \pard after the heading clears \pagebb and \outlinelevel0. Without it the 40 paragraphs
    // below would keep both, each starting a page and adding a contents entry, and the counts of
    // 500 would fail.
    rtf += "\\pard\\pagebb\\outlinelevel0 Chapter " + std::to_string(page) + "\\par\\pard";
    for (int i = 0; i < 40; ++i) rtf += " Paragraph caf\\'e9 \\u1575? " + std::string(60, 'x') + "\\par";
  }
  rtf += "}";
  const auto start = std::chrono::steady_clock::now();
  const Document doc = read_rtf(rtf);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, 5000);
  ASSERT_EQ(doc.pages.size(), 500u);
  ASSERT_EQ(doc.toc.size(), 500u);
  // The first \pagebb leaves no empty page in front, so chapter n sits on page index n.
  EXPECT_EQ(doc.toc[499].page, 499);
}

TEST(DocRtf, OtherBytesGiveTheError) {
  for (const std::string& bytes : {std::string(), std::string("Plain words"), std::string("{\\rt"),
                                  std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)}) {
    const Document doc = read_rtf(bytes);
    // A signature cut short, as in "{\rt", gets the same message as empty input or plain words.
    EXPECT_EQ(doc.error, "This RTF file couldn't be read.");
    EXPECT_TRUE(doc.pages.empty());
  }
}

TEST(DocRtf, HostileFilesAreSafeAndQuick) {
  const size_t depth = 100000;
  // Braces past the depth limit must still be counted: "deep" is dropped, yet "after" is back at
  // the outer level and is kept.
  const std::string nested = "{\\rtf1 before\\par" + std::string(depth, '{') + "deep" + std::string(depth, '}') + "after}";
  const std::string unclosed = "{\\rtf1 before\\par" + std::string(depth, '{') + "deep";
  // Surplus closing braces, hex escapes without their two digits, and numbers too large for 32
  // bits.
  const std::string odd = "{\\rtf1 a}}}}}b\\'\\'4\\u99999999999\\bin99999999999 x";
  const auto start = std::chrono::steady_clock::now();
  const Document deep = read_rtf(nested);
  EXPECT_EQ(all_text(deep), "before\n\nafter");
  EXPECT_EQ(deep.notes, std::vector<std::string>{"Parts nested deeper than 256 levels were left out."});
  EXPECT_EQ(all_text(read_rtf(unclosed)), "before");
  std::string pages = "{\\rtf1 ";
  // The <= writes one page more than the cap, the smallest input that has to be cut.
  for (size_t i = 0; i <= kDocPageCap; ++i) pages += "p\\page ";
  const Document capped = read_rtf(pages + "}");
  EXPECT_EQ(capped.pages.size(), kDocPageCap);
  // The message spells out the value of kDocPageCap, so the two must change together.
  EXPECT_EQ(capped.notes, std::vector<std::string>{"Only the first 20000 pages were read; the rest of the file isn't shown."});
  const Document broken = read_rtf(odd);
  ASSERT_EQ(broken.pages.size(), 1u);
  // The exact text is left open for this input; what must hold is a single page of valid UTF-8.
  EXPECT_TRUE(utf8_is_valid(broken.pages[0].text));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, 5000);
}

}  // namespace
