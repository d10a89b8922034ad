#include "ui/rtl_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Cps = std::vector<uint32_t>;

Cps cps(std::u32string_view s) { return Cps(s.begin(), s.end()); }

std::string utf8(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) rtl_append_utf8(out, static_cast<uint32_t>(c));
    return out;
}

bool has_rtl(const std::string& s) { return rtl_has_rtl_letters(s.data(), s.data() + s.size()); }
uint8_t base_dir(const std::string& s) { return rtl_base_direction(s.data(), s.data() + s.size()); }
std::string shape_line(const std::string& s) { return rtl_shape_line(s.data(), s.data() + s.size()); }

TEST(RtlShape, AppendUtf8Lengths) {
    struct Case {
        uint32_t cp;
        std::string bytes;
    };
    const Case cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFEFB, "\xEF\xBB\xBB"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        std::string out = "x";
        rtl_append_utf8(out, c.cp);
        EXPECT_EQ(out, "x" + c.bytes) << std::hex << c.cp;
    }
}

TEST(RtlShape, ByteTestBoundaries) {
    struct Case {
        std::string text;
        bool expected;
    };
    const Case cases[] = {
        {"", false},
        {"Hello, world 123", false},
        {"caf\xC3\xA9", false},           // U+00E9
        {"\xD5\xBF", false},              // U+057F
        {"\xD6\x80", true},               // U+0580
        {"\xD7\x90", true},               // U+05D0 Hebrew
        {"ab \xD8\xA8", true},            // U+0628
        {"\xDF\xBF", true},               // U+07FF
        {"\xE0\xA0\x80", true},           // U+0800
        {"\xE0\xA3\xBF", true},           // U+08FF
        {"\xE0\xA4\x80", false},          // U+0900
        {"\xEF\xAB\xBF", false},          // U+FAFF
        {"\xEF\xAC\x80", true},           // U+FB00
        {"\xEF\xB7\xBF", true},           // U+FDFF
        {"\xEF\xB8\x80", false},          // U+FE00
        {"\xEF\xB8\xBF", false},          // U+FE3F
        {"\xEF\xB9\x80", true},           // U+FE40
        {"\xEF\xBB\xBF", true},           // U+FEFF
        {"\xEF\xBC\x80", false},          // U+FF00
        {"\xEE\x80\x81", false},          // U+E001 icon
        {"x\xE0", false},                 // lead byte at the very end
        {"x\xEF", false},
    };
    for (const Case& c : cases) EXPECT_EQ(has_rtl(c.text), c.expected) << c.text;

    // The byte after 0xE0 / 0xEF counts only inside the given range.
    const std::string s = "\xE0\xA0\x80";
    EXPECT_FALSE(rtl_has_rtl_letters(s.data(), s.data() + 1));
    const std::string t = "\xEF\xBB\xBF";
    EXPECT_FALSE(rtl_has_rtl_letters(t.data(), t.data() + 1));
    EXPECT_TRUE(rtl_has_rtl_letters(t.data(), t.data() + 2));
}

TEST(RtlShape, BaseDirection) {
    struct Case {
        std::u32string text;
        uint8_t expected;
    };
    const Case cases[] = {
        {U"", 0},
        {U"123 456", 0},
        {U"  !? ", 0},
        {U"\uE001\uF8FF", 0},                    // icons only
        {U"123 \u0628\u062A", 1},                // digits skipped
        {U"\u0661\u0662 abc", 0},                // Arabic-Indic digits are not strong
        {U"\uE000 \u0628", 1},                   // icon inside the L range is skipped
        {U"\u200F", 1},
        {U"\u200E", 0},
        {U"abc \u0628", 0},
        {U"(\u0628) abc", 1},
        {U"\u00C9t\u00E9", 0},                   // Latin-1 letter
        {U"\u05D0", 1},                          // Hebrew
        {U"\U0001F600 \u0628", 0},               // above U+FFFF counts as L
    };
    for (const Case& c : cases) EXPECT_EQ(base_dir(utf8(c.text)), c.expected) << utf8(c.text);

    // A lone continuation byte is U+FFFD (neutral); a cut sequence decodes from what remains.
    EXPECT_EQ(base_dir("\x80\xD8\xA8"), 1);
    EXPECT_EQ(base_dir("\xD8"), 0);
}

TEST(RtlShape, JoiningTable) {
    struct Row {
        uint32_t letter, isolated, final, initial, medial;
    };
    const Row examples[] = {
        {0x0628, 0xFE8F, 0xFE90, 0xFE91, 0xFE92},
        {0x0627, 0xFE8D, 0xFE8E, 0, 0},
        {0x0621, 0xFE80, 0, 0, 0},
        {0x0649, 0xFEEF, 0xFEF0, 0, 0},
        {0x064A, 0xFEF1, 0xFEF2, 0xFEF3, 0xFEF4},
        {0x06CC, 0xFBFC, 0xFBFD, 0xFBFE, 0xFBFF},
        {0x0691, 0xFB8C, 0xFB8D, 0, 0},
        {0x06AF, 0xFB92, 0xFB93, 0xFB94, 0xFB95},
    };
    for (const Row& r : examples) {
        const JoiningForms* f = rtl_joining_forms(r.letter);
        ASSERT_NE(f, nullptr) << std::hex << r.letter;
        EXPECT_EQ(f->letter, r.letter);
        EXPECT_EQ(f->isolated, r.isolated) << std::hex << r.letter;
        EXPECT_EQ(f->final, r.final) << std::hex << r.letter;
        EXPECT_EQ(f->initial, r.initial) << std::hex << r.letter;
        EXPECT_EQ(f->medial, r.medial) << std::hex << r.letter;
    }

    // Every listed letter is present; the two-form letters have exactly isolated and final,
    // the others all four (apart from hamza), in the right presentation block.
    Cps letters;
    for (uint32_t c = 0x0621; c <= 0x063A; ++c) letters.push_back(c);
    for (uint32_t c = 0x0641; c <= 0x064A; ++c) letters.push_back(c);
    const Cps extra = {0x0671, 0x067E, 0x0686, 0x0698, 0x06A4, 0x06A9, 0x06AF, 0x06BE,
                       0x06C1, 0x06CC, 0x06D2, 0x06BA, 0x0679, 0x0688, 0x0691};
    letters.insert(letters.end(), extra.begin(), extra.end());
    ASSERT_EQ(letters.size(), 51u);
    const Cps two_forms = {0x0622, 0x0623, 0x0624, 0x0625, 0x0627, 0x0629, 0x062F, 0x0630, 0x0631,
                           0x0632, 0x0648, 0x0649, 0x0671, 0x0698, 0x06D2, 0x06BA, 0x0688, 0x0691};
    for (size_t k = 0; k < letters.size(); ++k) {
        const uint32_t c = letters[k];
        const JoiningForms* f = rtl_joining_forms(c);
        ASSERT_NE(f, nullptr) << std::hex << c;
        const bool basic = k < 36;
        const uint32_t lo = basic ? 0xFE70 : 0xFB50, hi = basic ? 0xFEFF : 0xFDFF;
        EXPECT_TRUE(f->isolated >= lo && f->isolated <= hi) << std::hex << c;
        if (c == 0x0621) continue;
        const bool two = std::find(two_forms.begin(), two_forms.end(), c) != two_forms.end();
        EXPECT_EQ(f->final, f->isolated + 1) << std::hex << c;
        EXPECT_EQ(f->initial, two ? 0u : f->isolated + 2) << std::hex << c;
        EXPECT_EQ(f->medial, two ? 0u : f->isolated + 3) << std::hex << c;
    }

    for (uint32_t c : {0x0640u, 0x063Bu, 0x0660u, 0x0041u, 0x200Du, 0xFE8Fu, 0x0000u})
        EXPECT_EQ(rtl_joining_forms(c), nullptr) << std::hex << c;
}

TEST(RtlShape, TransparentMarks) {
    for (uint32_t c : {0x0610u, 0x061Au, 0x064Bu, 0x065Fu, 0x0670u, 0x06D6u, 0x06DCu, 0x06DFu, 0x06E4u,
                       0x06E7u, 0x06E8u, 0x06EAu, 0x06EDu, 0x08D3u, 0x08FFu})
        EXPECT_TRUE(rtl_is_transparent_mark(c)) << std::hex << c;
    for (uint32_t c : {0x060Fu, 0x061Bu, 0x064Au, 0x0660u, 0x066Fu, 0x0671u, 0x06DDu, 0x06DEu, 0x06E5u,
                       0x06E6u, 0x06E9u, 0x06EEu, 0x08D2u, 0x0640u})
        EXPECT_FALSE(rtl_is_transparent_mark(c)) << std::hex << c;
}

struct ShapeCase {
    std::u32string in;
    std::u32string out;
    std::vector<int> index;  // empty: not checked
};

void check_shape(const ShapeCase& c) {
    std::vector<int> index = {99, 99};  // cleared by the call
    const Cps got = rtl_shape_arabic(cps(c.in), &index);
    EXPECT_EQ(got, cps(c.out)) << utf8(c.in);
    EXPECT_EQ(index.size(), got.size()) << utf8(c.in);
    if (!c.index.empty()) {
        EXPECT_EQ(index, c.index) << utf8(c.in);
    }
    EXPECT_EQ(rtl_shape_arabic(cps(c.in)), got);  // same without the list
}

TEST(RtlShape, ContextualForms) {
    const ShapeCase cases[] = {
        {U"", U"", {}},
        {U"\u0628", U"\uFE8F", {0}},
        {U"\u0628\u0628", U"\uFE91\uFE90", {0, 1}},
        {U"\u0628\u0628\u0628", U"\uFE91\uFE92\uFE90", {0, 1, 2}},
        {U"\u0628\u06CC\u0628", U"\uFE91\uFBFF\uFE90", {}},
        // Non-joining letters break the chain after them.
        {U"\u0628\u0627\u0628", U"\uFE91\uFE8E\uFE8F", {}},
        {U"\u0628\u0621\u0628", U"\uFE8F\uFE80\uFE8F", {}},
        {U"\u0628\u0649", U"\uFE91\uFEF0", {}},
        {U"\u0628\u0649\u0628", U"\uFE91\uFEF0\uFE8F", {}},
        // Space, digit, ZWNJ, U+FFFD and NUL break the join.
        {U"\u0628 \u0628", U"\uFE8F \uFE8F", {}},
        {U"\u06281\u0628", U"\uFE8F1\uFE8F", {}},
        {U"\u0628\u200C\u0628", U"\uFE8F\u200C\uFE8F", {0, 1, 2}},
        {U"\u0628\uFFFD\u0628", U"\uFE8F\uFFFD\uFE8F", {}},
        {std::u32string(U"\u0628") + U'\0' + U"\u0628", std::u32string(U"\uFE8F") + U'\0' + U"\uFE8F", {}},
        // Transparent marks are copied and don't break the chain.
        {U"\u0628\u064E\u0628", U"\uFE91\u064E\uFE90", {0, 1, 2}},
        {U"\u0628\u064E\u0651\u0628\u064F", U"\uFE91\u064E\u0651\uFE90\u064F", {0, 1, 2, 3, 4}},
        // Tatweel joins on both sides and stays; ZWJ joins and is dropped.
        {U"\u0628\u0640\u0628", U"\uFE91\u0640\uFE90", {0, 1, 2}},
        {U"\u0628\u200D\u0628", U"\uFE91\uFE90", {0, 2}},
        {U"\u0628\u200D", U"\uFE91", {0}},
        {U"\u200D\u0628", U"\uFE90", {1}},
        // Latin and the letters of the extended set.
        {U"a\u0628b", U"a\uFE8Fb", {}},
        {U"\u067E\u0686\u06AF", U"\uFB58\uFB7D\uFB93", {}},
    };
    for (const ShapeCase& c : cases) check_shape(c);
}

TEST(RtlShape, LamAlefLigatures) {
    const ShapeCase cases[] = {
        {U"\u0644\u0622", U"\uFEF5", {0}},
        {U"\u0644\u0623", U"\uFEF7", {0}},
        {U"\u0644\u0625", U"\uFEF9", {0}},
        {U"\u0644\u0627", U"\uFEFB", {0}},
        // Joined to the letter before: the final ligature.
        {U"\u0628\u0644\u0622", U"\uFE91\uFEF6", {0, 1}},
        {U"\u0628\u0644\u0623", U"\uFE91\uFEF8", {0, 1}},
        {U"\u0628\u0644\u0625", U"\uFE91\uFEFA", {0, 1}},
        {U"\u0628\u0644\u0627", U"\uFE91\uFEFC", {0, 1}},
        {U"\u0644\u0644\u0627", U"\uFEDF\uFEFC", {0, 1}},
        // A mark between lam and alef follows the ligature with its own index.
        {U"\u0644\u064E\u0627", U"\uFEFB\u064E", {0, 1}},
        // The ligature does not join forward; a mark after the alef is copied.
        {U"\u0644\u0627\u064E\u0628", U"\uFEFB\u064E\uFE8F", {0, 2, 3}},
        {U"\u0633\u0644\u0627\u0645", U"\uFEB3\uFEFC\uFEE1", {0, 1, 3}},
        // Alef wasla is not a ligature partner; lam before a space stays isolated.
        {U"\u0644\u0671", U"\uFEDF\uFB51", {0, 1}},
        {U"\u0644 \u0627", U"\uFEDD \uFE8D", {0, 1, 2}},
    };
    for (const ShapeCase& c : cases) check_shape(c);
}

TEST(RtlShape, ReorderVisualOrder) {
    struct Case {
        uint8_t base;
        std::u32string in;
        std::u32string out;
    };
    const Case cases[] = {
        {1, U"", U""},
        {1, U"\u0628\u062A \u062B\u062C", U"\u062C\u062B \u062A\u0628"},
        // Numbers keep their order as one block.
        {1, U"\u0628 2024 \u062A", U"\u062A 2024 \u0628"},
        {1, U"\u0628 1,234.5 \u062A", U"\u062A 1,234.5 \u0628"},
        {1, U"\u0628 12:30 \u062A", U"\u062A 12:30 \u0628"},
        {1, U"\u0628 50% \u062A", U"\u062A 50% \u0628"},
        {1, U"\u0628 $5", U"$5 \u0628"},
        {1, U"\u0628 \u0661\u0662", U"\u0661\u0662 \u0628"},
        // A separator not between digits stays neutral.
        {1, U"\u0628 1, \u062A", U"\u062A ,1 \u0628"},
        // Brackets of right-to-left text are mirrored.
        {1, U"\u0628 (\u062A)", U"(\u062A) \u0628"},
        {1, U"[\u0628] \u00AB\u062A\u00BB", U"\u00AB\u062A\u00BB [\u0628]"},
        // Latin inside Arabic stays left to right, digits after it join it.
        {1, U"\u0628\u062A abc \u062B\u062C", U"\u062C\u062B abc \u062A\u0628"},
        {1, U"\u0628 abc 12 \u062A", U"\u062A abc 12 \u0628"},
        {1, U"\u0628 (abc) \u062A", U"\u062A (abc) \u0628"},
        // Arabic inside a left-to-right line.
        {0, U"ab \u0628\u062A cd", U"ab \u062A\u0628 cd"},
        {0, U"x \u0628\u062A 12", U"x 12 \u062A\u0628"},
        {0, U"(a) 12", U"(a) 12"},
        // Trailing blanks sit at the end of the base direction.
        {1, U"\u0628\u062A  ", U"  \u062A\u0628"},
        {1, U"abc \t", U"\t abc"},
        {0, U"x \u0628\u062A  ", U"x \u062A\u0628  "},
        // Direction marks and ZWNJ are dropped, ZWJ is kept.
        {1, U"\u0628\u200C\u062A", U"\u062A\u0628"},
        {0, U"a\u200Eb\u200F", U"ab"},
        {1, U"\u0628\u200D\u062A", U"\u062A\u200D\u0628"},
        // A mark travels with its base and comes before it.
        {1, U"\u0628\u064E\u062A", U"\u062A\u064E\u0628"},
        {1, U"\u064E\u0628", U"\u0628\u064E"},
        // A lone decoding error is a neutral.
        {1, U"\u0628\uFFFD\u062A", U"\u062A\uFFFD\u0628"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> flags;
        const Cps got = rtl_reorder(cps(c.in), c.base, nullptr, &flags);
        EXPECT_EQ(got, cps(c.out)) << utf8(c.in) << " -> " << utf8(std::u32string(got.begin(), got.end()));
        EXPECT_EQ(flags.size(), got.size());
    }
}

TEST(RtlShape, ReorderIndexAndFlags) {
    struct Case {
        uint8_t base;
        std::u32string in;
        std::vector<int> index_in;
        std::vector<int> index_out;
        std::vector<uint8_t> flags;
    };
    const Case cases[] = {
        {0, U"ab \u0628\u062A", {0, 1, 2, 3, 4}, {0, 1, 2, 4, 3}, {0, 0, 0, 1, 1}},
        // Caller-chosen values are carried along.
        {1, U"\u0628 12", {10, 20, 30, 40}, {30, 40, 20, 10}, {0, 0, 1, 1}},
        {1, U"\u0628\u064E\u062A", {0, 1, 2}, {2, 1, 0}, {1, 1, 1}},
        // Dropped code points leave no entry.
        {1, U"\u0628\u200C\u062A", {5, 6, 7}, {7, 5}, {1, 1}},
        {1, U"(\u0628)", {0, 1, 2}, {2, 1, 0}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<int> index = c.index_in;
        std::vector<uint8_t> flags = {7, 7, 7};
        rtl_reorder(cps(c.in), c.base, &index, &flags);
        EXPECT_EQ(index, c.index_out) << utf8(c.in);
        EXPECT_EQ(flags, c.flags) << utf8(c.in);
    }
}

TEST(RtlShape, ShapeLineShapesReordersAndCaches) {
    const std::string salam = utf8(U"\u0633\u0644\u0627\u0645");
    const std::string expected = utf8(U"\uFEE1\uFEFC\uFEB3");
    EXPECT_EQ(shape_line(salam), expected);
    EXPECT_EQ(shape_line(salam), expected);

    EXPECT_EQ(shape_line(""), "");
    EXPECT_EQ(shape_line(utf8(U"\u0628\u0628 2024")), utf8(U"2024 \uFE90\uFE91"));
    EXPECT_EQ(shape_line("\xD8\xA8\x80\xD8\xAA"), utf8(U"\uFE95\uFFFD\uFE8F"));
    EXPECT_EQ(shape_line(utf8(U"abc \u0628\u0644\u0627")), utf8(U"abc \uFEFC\uFE91"));

    // A line too long for the cache is still shaped, the same way each time.
    std::string long_line;
    std::u32string long_expected = U"x\uFE90";
    for (int k = 0; k < 512; ++k) long_line += "\xD8\xA8";
    long_line += "x";
    ASSERT_EQ(long_line.size(), 1025u);
    long_expected += std::u32string(510, U'\uFE92');
    long_expected += U"\uFE91";
    EXPECT_EQ(shape_line(long_line), utf8(long_expected));
    EXPECT_EQ(shape_line(long_line), utf8(long_expected));

    // Filling the cache past its limit keeps the results right.
    for (int k = 0; k < 20050; ++k) {
        const std::string line = "\xD8\xA8 " + std::to_string(k);
        ASSERT_EQ(shape_line(line), std::to_string(k) + " " + utf8(U"\uFE8F")) << k;
    }
    EXPECT_EQ(shape_line(salam), expected);
}

}  // namespace
