/*
 * Pins down the text helpers with exact input and output pairs: small string conversions, UTF-8
 * and UTF-16, decoding of files in an unknown encoding, and HTML to and from plain text. Each test
 * stands alone and shares only a constant and a byte-string builder, so they can run in any order.
 * Larger groups keep their rows in a local table and print the failing input. Non-ASCII text is
 * spelled as escapes, because many rows turn on where a character's bytes begin and end.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

// Takes int because a braced 0xFF does not fit a signed char and would be refused as narrowing.
// The string grows byte by byte, so a zero byte stays inside it instead of ending it, which the
// UTF-16 file inputs need.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// ---- Small conversions ----

TEST(TextSmall, TrimLowerContains) {
  EXPECT_EQ(text_trim(" \t\n\v\f\rab c\r\n "), "ab c");
  EXPECT_EQ(text_trim("   "), "");
  // A no-break space (C2 A0) is not white space.
  EXPECT_EQ(text_trim("\xC2\xA0x "), "\xC2\xA0x");

  EXPECT_EQ(text_lower("AbC-Z\xC3\x89"), "abc-z\xC3\x89");

  EXPECT_TRUE(text_contains_nocase("Hello World", "WORLD"));
  EXPECT_TRUE(text_contains_nocase("", ""));
  EXPECT_TRUE(text_contains_nocase("anything", ""));
  EXPECT_FALSE(text_contains_nocase("", "a"));
  EXPECT_FALSE(text_contains_nocase("Hello", "help"));
  EXPECT_TRUE(text_contains_nocase("aaab", "AAB"));  // a partial match before the real one
  EXPECT_TRUE(text_contains_nocase("xyzAbc", "abc"));  // at the very end
  EXPECT_FALSE(text_contains_nocase("\xC3\x89", "\xC3\xA9"));  // only ASCII letters fold

  // The same answer as searching a lower-case copy, over random texts of a
  // few bytes where partial matches abound: short ones, then longer ones so
  // matches fall inside, across and after the blocks the search looks at
  // together, with bytes that differ from a letter's other case in bit 5
  // only ('@' and '`', '[' and '{').
  uint32_t seed = 7;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  // The bound is exclusive for the text and inclusive for the search word: 12 and 4 give texts of
  // 0 to 11 bytes and words of 1 to 4, so a word can be longer than its text and must then not be
  // found.
  const auto compare_random = [&](std::string_view bytes, uint32_t hay_max, uint32_t needle_max) {
    for (int round = 0; round < 20000; ++round) {
      std::string hay(next() % hay_max, ' '), needle(1 + next() % needle_max, ' ');
      for (char& c : hay) c = bytes[next() % bytes.size()];
      for (char& c : needle) c = bytes[next() % bytes.size()];
      EXPECT_EQ(text_contains_nocase(hay, needle), text_lower(hay).find(text_lower(needle)) != std::string::npos)
          << hay << " / " << needle;
    }
  };
  compare_random("aAbB\xC3", 12, 4);
  compare_random("aAb@`[{\xC3", 100, 5);
}

TEST(TextSmall, AsciiDigits) {
  EXPECT_EQ(text_ascii_digits("\xD9\xA0\xD9\xA9-\xDB\xB0\xDB\xB9 x"), "09-09 x");
  // Other Arabic letters and a lone lead byte at the end stay as they are.
  EXPECT_EQ(text_ascii_digits("\xD8\xB9\xD9\xAA\xD9"), "\xD8\xB9\xD9\xAA\xD9");
}

TEST(TextSmall, ToInt) {
  struct Case {
    const char* text;
    int want;
  } cases[] = {
      {"  -0042", -42},
      {"+7", 7},
      {"12 kg", 12},
      {"99999999999", 1000000000},
      {"-99999999999", -1000000000},
      {"1000000000", 1000000000},
      {"999999999", 999999999},
      {"2147483648", 1000000000},
      {"", -5},
      {"   ", -5},
      {"-", -5},
      {"+-3", -5},
      {"abc", -5},
      {"- 3", -5},
  };
  // White space and one sign may lead, and reading stops at the first non-digit. Results are held
  // within plus and minus 1000000000, so 2147483648, one more than a 32-bit int can hold, gives
  // the bound instead of overflowing. The fallback -5 comes back if no digit follows directly, as
  // in "- 3"; no row parses to -5, so the two can't be confused.
  for (const Case& c : cases) EXPECT_EQ(text_to_int(c.text, -5), c.want) << c.text;
}

TEST(TextSmall, ToDouble) {
  EXPECT_DOUBLE_EQ(text_to_double("  2.5e3xyz", -1), 2500.0);
  EXPECT_DOUBLE_EQ(text_to_double("-0.25", -1), -0.25);
  EXPECT_DOUBLE_EQ(text_to_double("1e999", -1), -1);
  EXPECT_DOUBLE_EQ(text_to_double("inf", -1), -1);
  EXPECT_DOUBLE_EQ(text_to_double("nan", -1), -1);
  EXPECT_DOUBLE_EQ(text_to_double("", -1), -1);
  EXPECT_DOUBLE_EQ(text_to_double("x1", -1), -1);
  // The text need not end in a zero byte.
  EXPECT_DOUBLE_EQ(text_to_double(std::string_view("12345", 2), -1), 12.0);
}

// The limit counts bytes of the text without the dots: "abcd" at 3 gives the six bytes "abc...".
// Tab, newline and carriage return each become one space, so the length does not change before the
// cut.
TEST(TextSmall, OneLine) {
  EXPECT_EQ(text_one_line("abc", 3), "abc");
  EXPECT_EQ(text_one_line("abcd", 3), "abc...");
  EXPECT_EQ(text_one_line("a\tb\nc\r", 10), "a b c ");
  EXPECT_EQ(text_one_line("a\nbcd", 3), "a b...");
  EXPECT_EQ(text_one_line("", 0), "");
  EXPECT_EQ(text_one_line("x", 0), "...");
  // "é" is C3 A9: the first three bytes end inside it, or right after it.
  EXPECT_EQ(text_one_line("ab\xC3\xA9z", 3), "ab...");
  EXPECT_EQ(text_one_line("a\xC3\xA9zz", 3), "a...");
  // A whole text of n bytes ending in a multi-byte character is kept.
  EXPECT_EQ(text_one_line("a\xC3\xA9", 3), "a\xC3\xA9");
}

// ---- UTF-8 and UTF-16 ----

TEST(Utf8, Validity) {
  EXPECT_TRUE(utf8_is_valid(""));
  EXPECT_TRUE(utf8_is_valid("plain"));
  EXPECT_TRUE(utf8_is_valid(bytes({0xF0, 0x9F, 0x98, 0x80})));
  EXPECT_TRUE(utf8_is_valid(bytes({0xEF, 0xBF, 0xBD, 0xF4, 0x8F, 0xBF, 0xBF})));
  EXPECT_TRUE(utf8_is_valid(std::string("a\0b", 3)));
  // The rows cover overlong forms (F0 8F BF BF spells U+FFFF, which fits in three bytes), the
  // surrogate D800, values above 10FFFF, a stray continuation byte, sequences cut off by the end,
  // and a lead byte followed by a plain letter.
  for (const std::string& bad : {
           bytes({0xC0, 0x80}),
           bytes({0xC1, 0xBF}),
           bytes({0xE0, 0x80, 0x80}),
           bytes({0xED, 0xA0, 0x80}),
           bytes({0xF4, 0x90, 0x80, 0x80}),
           bytes({0xF0, 0x8F, 0xBF, 0xBF}),
           bytes({0xF5, 0x80, 0x80, 0x80}),
           bytes({0x80}),
           bytes({0x61, 0xC3}),
           bytes({0xE2, 0x82}),
           bytes({0xC3, 0x41}),
       }) {
    EXPECT_FALSE(utf8_is_valid(bad)) << ::testing::PrintToString(bad);
  }
}

TEST(Utf8, Sanitize) {
  EXPECT_EQ(utf8_sanitize("ok \xC3\xA9"), "ok \xC3\xA9");
  EXPECT_EQ(utf8_sanitize(bytes({0x61, 0xFF, 0x62})), "a" + kFffd + "b");
  // Replacement goes byte by byte, not once per broken sequence: the cut-off E2 82 gives two
  // marks.
  EXPECT_EQ(utf8_sanitize(bytes({0x78, 0xE2, 0x82})), "x" + kFffd + kFffd);
  // A surrogate's three bytes each become one replacement; the emoji after stays.
  EXPECT_EQ(utf8_sanitize(bytes({0xED, 0xA0, 0x80, 0xF0, 0x9F, 0x98, 0x80})),
            kFffd + kFffd + kFffd + "\xF0\x9F\x98\x80");
  EXPECT_TRUE(utf8_is_valid(utf8_sanitize(bytes({0xC0, 0xAF, 0xE0, 0x9F, 0xBF}))));
}

// The limit is in bytes, and the cut moves back to the start of a character. With 61 C3 A9 and a
// limit of 2 the C3 would lose its partner, so only the a remains; a four-byte emoji at limit 3
// leaves nothing.
TEST(Utf8, Truncate) {
  const std::string s = bytes({0x61, 0xC3, 0xA9});
  EXPECT_EQ(utf8_truncate(s, 2), "a");
  EXPECT_EQ(utf8_truncate(s, 3), s);
  EXPECT_EQ(utf8_truncate(s, 1), "a");
  EXPECT_EQ(utf8_truncate(s, 0), "");
  EXPECT_EQ(utf8_truncate("\xF0\x9F\x98\x80x", 3), "");
  EXPECT_EQ(utf8_truncate("\xF0\x9F\x98\x80x", 4), "\xF0\x9F\x98\x80");
}

TEST(Utf8, AppendCodepointBoundaries) {
  struct Case {
    uint32_t cp;
    std::string want;
  } cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    // The leading > shows that the function appends and does not overwrite. The table holds the
    // values on both sides of each change in UTF-8 length, such as 7FF (two bytes) and 800
    // (three).
    std::string out = ">";
    utf8_append_codepoint(out, c.cp);
    EXPECT_EQ(out, ">" + c.want) << c.cp;
  }
}

TEST(Utf16, BothDirections) {
  EXPECT_EQ(utf16_to_utf8(u"A\u00E9\u0627"), "A\xC3\xA9\xD8\xA7");
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xDE00}), kFffd);
  // A high half without its partner is replaced alone; the unit after it is still read as a
  // character, so the A survives.
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xD83D, 0x41}), kFffd + "A");
  EXPECT_EQ(utf16_to_utf8(std::u16string{0x41, 0xD83D}), "A" + kFffd);

  EXPECT_EQ(utf8_to_utf16("A\xC3\xA9\xF0\x9F\x98\x80"), (std::u16string{0x41, 0xE9, 0xD83D, 0xDE00}));
  EXPECT_EQ(utf8_to_utf16(bytes({0x61, 0xFF})), (std::u16string{0x61, 0xFFFD}));
  const std::string mixed = "x\xD8\xB9\xF4\x8F\xBF\xBF\xE2\x82\xAC";
  EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(mixed)), mixed);
}

// ---- Text files of unknown encoding ----

TEST(DecodeFile, ByteOrderMarks) {
  // The mark settles the encoding and is removed. The bad FF is therefore replaced, and does not
  // send the text to a legacy code page as it would without the mark.
  EXPECT_EQ(text_decode_file_bytes(bytes({0xEF, 0xBB, 0xBF, 'h', 'i', 0xFF})), "hi" + kFffd);
  EXPECT_EQ(text_decode_file_bytes(bytes({0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00})), "AB");
  EXPECT_EQ(text_decode_file_bytes(bytes({0xFE, 0xFF, 0x00, 0x41})), "A");
  EXPECT_EQ(text_decode_file_bytes(bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE, 0x41})),
            "\xF0\x9F\x98\x80");  // odd last byte ignored
  EXPECT_EQ(text_decode_file_bytes(bytes({0xFF, 0xFE})), "");
  EXPECT_EQ(text_decode_file_bytes(bytes({0xEF, 0xBB, 0xBF})), "");
}

// Valid UTF-8 wins before a code page is considered. Otherwise the share of Arabic letters among
// the bytes above 7F picks one: in C9 E9 it is one of two, giving Windows-1256; in C9 E9 E9 it is
// one of three, giving Windows-1252.
TEST(DecodeFile, Utf8AndLegacyCodePages) {
  EXPECT_EQ(text_decode_file_bytes("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(text_decode_file_bytes(""), "");
  // "العربية" in Windows-1256.
  EXPECT_EQ(text_decode_file_bytes(bytes({0xC7, 0xE1, 0xDA, 0xD1, 0xC8, 0xED, 0xC9})),
            "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9");
  EXPECT_EQ(text_decode_file_bytes(bytes({0x43, 0x61, 0x66, 0xE9})), "Caf\xC3\xA9");
  // Windows-1252 specials, including an unassigned byte kept as its own value.
  EXPECT_EQ(text_decode_file_bytes(bytes({0x80, 0x93, 'q', 0x94, 0x8D, 0x99, 0xFF})),
            "\xE2\x82\xAC\xE2\x80\x9Cq\xE2\x80\x9D\xC2\x8D\xE2\x84\xA2\xC3\xBF");
  // Half the high bytes Arabic is enough for Windows-1256 ("ة" then "é").
  EXPECT_EQ(text_decode_file_bytes(bytes({0xC9, 0xE9})), "\xD8\xA9\xC3\xA9");
  // Less than half: Windows-1252 ("É", "é", "é").
  EXPECT_EQ(text_decode_file_bytes(bytes({0xC9, 0xE9, 0xE9})), "\xC3\x89\xC3\xA9\xC3\xA9");
}

// ---- HTML ----

TEST(Html, LooksLike) {
  EXPECT_TRUE(html_looks_like("one<BR>two"));
  EXPECT_TRUE(html_looks_like("a&nbsp;b"));
  EXPECT_TRUE(html_looks_like("<Table border=1>"));
  EXPECT_TRUE(html_looks_like("<p class=x>"));
  EXPECT_FALSE(html_looks_like("a < b and c > d"));
  // A tag name must match in full: "p" with an attribute counts, but "pre" does not, though it
  // starts with the same letter.
  EXPECT_FALSE(html_looks_like("<pre>"));
  EXPECT_FALSE(html_looks_like(""));
  EXPECT_TRUE(html_looks_like("<<<br>"));
  EXPECT_TRUE(html_looks_like("&&NBSP;"));
  EXPECT_FALSE(html_looks_like("ends with <"));
}

TEST(Html, ToTextStructure) {
  struct Case {
    const char* html;
    const char* text;
  } cases[] = {
      {"<p>One</p><p>Two</p>", "One\nTwo"},
      {"<ul><li>a</li><li>b</li></ul>", "- a\n- b"},
      {"x<br><br><br><br>y", "x\n\ny"},
      {"x<br/>y<BR />z", "x\ny\nz"},
      {"a<hr>b", "a\n---\nb"},
      {"<table><tr><td>1</td><td>2</td></tr></table>", "1  2"},
      {"<h2>Title</h2>text", "Title\ntext"},
      {"  lots \t\n of\r\n   space  ", "lots of space"},
      {"<b>bold</b> <i>it</i>", "bold it"},
      {"line  <br>  next", "line\nnext"},
      {"a\r\n<br>\r\n<br>\r\n<br>b", "a\n\nb"},
      {"x<br>&nbsp;<br>&nbsp;<br>&nbsp;<br>y", "x\n\ny"},
  };
  // Block ends and breaks become newlines, but not at either end of the result. Runs of blank
  // lines shrink to one: four breaks in a row give two newlines, also when the lines between hold
  // only a no-break space.
  for (const Case& c : cases) EXPECT_EQ(html_to_text(c.html), c.text) << c.html;
}

// Unknown entities stay as written. Names are case-sensitive, the x of a hex number is not. Zero
// and numbers above 10FFFF also stay, while the surrogate D800 becomes U+FFFD. The dash row splits
// its literal because the hex escape would otherwise take in the digit 2.
TEST(Html, ToTextEntitiesAndSkipping) {
  struct Case {
    const char* html;
    const char* text;
  } cases[] = {
      {"&amp; &lt; &gt; &#x41;&#66;", "& < > AB"},
      {"&quot;&apos;&#39;", "\"''"},
      {"&copy; 2024", "&copy; 2024"},
      {"&AMP;", "&AMP;"},
      {"1&ndash;2&hellip;&times;&deg;&le;&ge;",
       "1\xE2\x80\x93" "2\xE2\x80\xA6\xC3\x97\xC2\xB0\xE2\x89\xA4\xE2\x89\xA5"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&#X4a;", "J"},
      {"&#0; &#x110000; &#;", "&#0; &#x110000; &#;"},
      {"&#xD800;", "\xEF\xBF\xBD"},
      {"&toolongname;", "&toolongname;"},
      {"&#123456789;", "&#123456789;"},
      {"fish & chips", "fish & chips"},
      {"a<style>p { color: red; }</style>b", "ab"},
      {"a<SCRIPT type=x>if (a && b) x();</script>b", "ab"},
      {"a < b", "a < b"},
      {"<b>x</b> < y", "x < y"},
      {"<style>x <b", "<b"},
  };
  for (const Case& c : cases) EXPECT_EQ(html_to_text(c.html), c.text) << c.html;
}

// An image is shown by its src as written, upper case included; a missing or empty src leaves only
// the word. A quote that never closes ends at the closing bracket of the tag.
TEST(Html, ToTextImagesAndSound) {
  struct Case {
    const char* html;
    const char* text;
  } cases[] = {
      {"<img src=\"Cat.PNG\">", "[image: Cat.PNG]"},
      {"<IMG SRC='My Pic.jpg' alt=x>", "[image: My Pic.jpg]"},
      {"<img src=plain.gif width=3>", "[image: plain.gif]"},
      {"<img alt=\"none\">", "[image]"},
      {"<img src=\"\">", "[image]"},
      {"<img src=\"open.png>", "[image: open.png]"},
      {"hear [sound:a.mp3] this", "hear [audio: a.mp3] this"},
  };
  for (const Case& c : cases) EXPECT_EQ(html_to_text(c.html), c.text) << c.html;
}

// An entity's ';' is looked for close by only: a long run of '&' (with the
// one ';' at its end) takes time in proportion to it.
TEST(Html, ToTextLongAmpersandRun) {
  const std::string html = "<br>" + std::string(4u << 20, '&') + "amp;";
  const auto start = std::chrono::steady_clock::now();
  const std::string text = html_to_text(html);
  // A search from each & to the far end would need several million million steps for 4194304 of
  // them, far beyond two seconds, while a linear pass has plenty of room.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(text, std::string(4u << 20, '&'));
}

TEST(Html, Escape) {
  EXPECT_EQ(html_escape("a<b>\r\n\"c\"&'d'"), "a&lt;b&gt;<br>&quot;c&quot;&amp;'d'");
  EXPECT_EQ(html_escape(""), "");
  EXPECT_EQ(html_escape("\xD8\xB9"), "\xD8\xB9");
}

}  // namespace

TEST(TextSmall, SplitTrimDropsEmptyParts) {
  using Parts = std::vector<std::string>;
  // Each piece is trimmed after the split, then empty ones are dropped: "a", " b|c ", "" and " d"
  // leave three parts.
  EXPECT_EQ(text_split_trim("a; b|c ;; d", ';'), (Parts{"a", "b|c", "d"}));
  EXPECT_EQ(text_split_trim("mitral | bicuspid ", '|'), (Parts{"mitral", "bicuspid"}));
  EXPECT_EQ(text_split_trim("  ", ' '), Parts{});
  EXPECT_EQ(text_split_trim("", ';'), Parts{});
  EXPECT_EQ(text_split_trim("one", ';'), Parts{"one"});
}
