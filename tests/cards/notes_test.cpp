/*
 * Checks how a note record stores its fields and tags, how marker bytes are stripped from text,
 * and which card numbers a cloze text yields. The cloze scan is tested in three stages: a table of
 * fixed texts, thousands of random texts compared with the slow recursive scan below, and very
 * deep nesting under a time limit. The tests build their notes as plain JSON values, so they need
 * no store and can run in any order.
 */
#include "cards/notes/notes.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>

namespace {

// The cloze scan written out directly: recursive, restarting every search.
// Used to check the linear scan on small inputs.
void reference_scan(const std::string& t, std::set<int>& out) {
  if (t.size() < 5) return;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t p = 0;
  // Stopping four bytes before the end keeps t[p + 3] readable, and nothing shorter could hold an
  // opener with its two colons anyway.
  while (p + 4 < t.size()) {
    if (t.compare(p, 3, "{{c") == 0 && digit(t[p + 3])) {
      size_t d = p + 3;
      while (d < t.size() && digit(t[d])) ++d;
      // The test on d + 1 comes first, so d + 2 is at most the text size and the unsigned
      // subtraction can't wrap. At least two bytes must remain for a closing pair.
      if (d + 1 < t.size() && t[d] == ':' && t[d + 1] == ':' && t.size() - (d + 2) >= 2) {
        size_t i = d + 2, close = std::string::npos;
        // The opener already counts as one level. Any "{{" adds another, cloze or not, so "{{c3::a
        // {{b}} c}}" closes at its last pair.
        int level = 1;
        while (i + 1 < t.size()) {
          if (t[i] == '{' && t[i + 1] == '{') {
            ++level;
            i += 2;
          } else if (t[i] == '}' && t[i + 1] == '}') {
            if (--level == 0) {
              close = i;
              break;
            }
            i += 2;
          } else {
            ++i;
          }
        }
        if (close != std::string::npos) {
          const std::string content = t.substr(d + 2, close - (d + 2));
          std::string answer = content;
          int lv = 0;
          // Cuts the hint off at the first "::" outside nested braces: "a::{{c5::b}}" leaves "a",
          // so number 5 is not found. The step is one byte even after a brace pair, so "{{{"
          // counts twice here, unlike in the search for the closing pair. The tested scan must
          // agree with that too.
          for (size_t j = 0; j + 1 < content.size(); ++j) {
            const std::string two = content.substr(j, 2);
            if (two == "{{") ++lv;
            else if (two == "}}") --lv;
            else if (two == "::" && lv == 0) {
              answer = content.substr(0, j);
              break;
            }
          }
          const std::string digits = t.substr(p + 3, d - (p + 3));
          // More than six digits become a number outside 1 to 499, so std::stol can't overflow.
          // Leading zeros are harmless in short numbers: "007" gives 7.
          const long n = digits.size() > 6 ? 1000000 : std::stol(digits);
          if (n >= 1 && n <= 499) out.insert(static_cast<int>(n));
          // Only the answer is searched for nested clozes, then the scan jumps past the closing
          // pair so that the hint is never read.
          reference_scan(answer, out);
          p = close + 2;
          continue;
        }
      }
    }
    // Also reached when an opener has no closing pair. Moving on by one byte still finds what lies
    // inside: "{{c1::{{c2::a}}" gives only 2.
    ++p;
  }
}

std::string repeat(const std::string& piece, int n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

}  // namespace

TEST(Notes, FieldsAreTheStringKeysWithThePrefix) {
  // Three entries must be left out: a prefix with no name after it, a value that is not a string,
  // and a key without the prefix.
  const json note = {{"f:Front", "q"}, {"f:", "bare"}, {"f:Back", 3}, {"Front", "no prefix"}, {"type", "nt-basic"}};
  EXPECT_EQ(note_fields(note), (FieldMap{{"Front", "q"}}));
  EXPECT_TRUE(note_fields(json::array({"f:Front"})).empty());
  EXPECT_TRUE(note_fields(json()).empty());

  json edited = {{"f:Front", "q"}, {"f:Extra", "x"}, {"f:", "bare"}, {"tags", {"t"}}, {"type", "nt-basic"}};
  // Setting fields replaces the whole set: "f:Extra" and the bare "f:" vanish because the new map
  // lacks them, while tags and type stay.
  note_set_fields(edited, {{"Front", "Q"}, {"Back", "A"}});
  EXPECT_EQ(edited, (json{{"f:Front", "Q"}, {"f:Back", "A"}, {"tags", {"t"}}, {"type", "nt-basic"}}));
  note_set_fields(edited, {});
  EXPECT_EQ(edited, (json{{"tags", {"t"}}, {"type", "nt-basic"}}));
}

TEST(Notes, TagsAreNormalisedDedupedAndSorted) {
  struct Case {
    std::vector<std::string> given;
    json stored;
  };
  // Outer whitespace is trimmed, inner spaces become underscores, and an inner tab stays.
  // Duplicates are found ignoring ASCII case, with the first spelling kept; accented capitals are
  // not folded, so both spellings remain in the last case.
  const Case cases[] = {
      {{"  exam prep ", "Exam_Prep", "cardio", "", "\tleech"}, {"cardio", "exam_prep", "leech"}},
      {{"b", "A", "a"}, {"A", "b"}},
      {{}, json::array()},
      {{" ", "\t\n"}, json::array()},
      {{"a\tb", "Bio::Cells", "bio", "bio::cells"}, {"a\tb", "bio", "Bio::Cells"}},
      {{"ab", "a", "a_b", "A b"}, {"a", "a_b", "ab"}},
      {{"\xc3\x89t\xc3\xa9", "\xc3\xa9t\xc3\xa9", "z"}, {"z", "\xc3\x89t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}},
  };
  for (const Case& c : cases) {
    json note = {{"type", "nt-basic"}, {"tags", {"old"}}};
    note_set_tags(note, c.given);
    EXPECT_EQ(note["tags"], c.stored) << c.stored.dump();
    EXPECT_EQ(note["type"], "nt-basic");
  }

  // Reading drops non-strings and empty strings but doesn't trim, so " raw " comes back unchanged.
  EXPECT_EQ(note_tags({{"tags", {"x", 3, "", "y"}}}), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(note_tags({{"tags", {" raw "}}}), (std::vector<std::string>{" raw "}));
  EXPECT_TRUE(note_tags({{"tags", "x"}}).empty());
  EXPECT_TRUE(note_tags(json::object()).empty());
}

TEST(Notes, StrippingMarkersKeepsEveryOtherByte) {
  EXPECT_EQ(note_strip_markers("plain \xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"), "plain \xd8\xb3\xd9\x84\xd8\xa7\xd9\x85");
  // The literals are split because a hex escape takes in all hex digits after it: "\x02b" would be
  // the single byte 0x2b.
  EXPECT_EQ(note_strip_markers("a\x02" "b\x03" "c\x01\x04"), "abc\x01\x04");
  EXPECT_EQ(note_strip_markers("\x02\x03"), "");
}

TEST(Notes, ClozeNumbers) {
  struct Case {
    const char* text;
    std::vector<int> numbers;
  };
  const Case cases[] = {
      {"{{c1::a}} {{c2::b}} {{c1::c}}", {1, 2}},
      {"{{c1::x {{c3::y}} z}}", {1, 3}},
      {"{{c2::a::{{c5::b}}}}", {2}},
      {"{{c2::{{c4::a::h}}::{{c5::b}}}}", {2, 4}},
      {"{{c0::a}} {{c500::a}}", {}},
      {"{{c499::a}} {{c007::b}}", {7, 499}},
      {"{{c99999999999999999999::a}} {{c3::b}}", {3}},
      {"{{c1::a", {}},
      {"{{cx::a}} {{C1::a}} {{c 1::a}} {{c1:a}}", {}},
      {"{{c1::}}", {1}},
      {"{{c1::}", {}},
      {"{{c1:", {}},
      {"{c1::", {}},
      {"", {}},
      {"{{c1::a}}}}{{c2::b}}", {1, 2}},
      {"{{c1::{{c2::a}}", {2}},
      {"x{{{c1::a}}", {1}},
      {"{{c3::a {{b}} c}}", {3}},
  };
  for (const Case& c : cases) EXPECT_EQ(note_cloze_numbers(c.text), c.numbers) << c.text;
}

TEST(Notes, ClozeScanMatchesTheDirectScan) {
  const char* pieces[] = {"{{c1::", "{{c2::", "{{c0::", "{{c", "}}", "::", "{", "}", ":", "a", "c", "1", "{{c12::"};
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 24);
    for (int i = 0; i < n; ++i) text += pieces[rng() % std::size(pieces)];
    std::set<int> expected;
    reference_scan(text, expected);
    ASSERT_EQ(note_cloze_numbers(text), std::vector<int>(expected.begin(), expected.end())) << text;
  }
}

TEST(Notes, DeeplyNestedClozesScanQuickly) {
  // Deep enough that a scan restarting at each level would take quadratic time, and one recursing
  // per level could run out of stack.
  const int depth = 50000;
  struct Case {
    std::string text;
    std::vector<int> numbers;
  };
  std::string cycling;
  for (int i = 0; i < depth; ++i) cycling += "{{c" + std::to_string(i % 3 + 1) + "::";
  const Case cases[] = {
      {repeat("{{c1::", depth) + "x" + repeat("}}", depth), {1}},
      {cycling + "x" + repeat("}}", depth), {1, 2, 3}},
      {repeat("{{c1::", depth) + "x", {}},
      {repeat("{{c7::a::", depth) + repeat("}}", depth), {7}},
      // One closing short: the outermost stays open, the one inside it closes.
      {"{{c9::" + repeat("{{c1::", depth) + "x" + repeat("}}", depth), {1}},
  };
  const auto start = std::chrono::steady_clock::now();
  // Only the first 20 bytes are printed on failure, since these texts are hundreds of kilobytes
  // long.
  for (const Case& c : cases) EXPECT_EQ(note_cloze_numbers(c.text), c.numbers) << c.text.substr(0, 20);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5 * kTimeScale));
}
