/*
 * Checks how typed quiz answers are read, compared and turned into points, and how the right
 * answer is written out as text. The tests are tables of rows: text helpers are called directly,
 * while marking rows go through check(), which parses a question and an answer from JSON, marks
 * them under the row's options and compares each result. The JSON route means the converters are
 * exercised along with the marking. The kPlain to kCbm option sets are shared by the marking
 * tables, so changing one moves the expected points of many rows. One test switches the process
 * locale and has to put it back, because locale and environment are shared by the whole process.
 */
#include "quiz/marking.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

// EXPECT_FALSE does not stop the test: a row with malformed JSON is reported with its text, and
// the discarded value still goes on to the caller.
json parse(const char* text) {
  json j = json_parse_safe(text);
  EXPECT_FALSE(j.is_discarded()) << text;
  return j;
}

TEST(AnswerNormalize, CaseBlanksPunctuationAndArticles) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Dropped punctuation leaves no blank behind, so "a,b" becomes "ab", while "x , y" keeps one
  // blank from the run around the comma. Signs that carry meaning in numbers and formulas, such as
  // "%", "+", "-" and the point in "3.2", stay. Leading articles go one after another ("the a b"
  // gives "b"), but the last word is kept even when it is an article, so "A" gives "a". Case
  // folding leaves the non-ASCII capital alone. Its literal is split before "ber" because b and e
  // are hex digits and would otherwise extend the \x escape.
  const Case cases[] = {
      {"  The  Heart,\tValve. ", "heart valve"},
      {"a,b", "ab"},
      {"x , y", "x y"},
      {"50% +5 - 3.2", "50% +5 - 3.2"},
      {"An apple", "apple"},
      {"the a b", "b"},
      {"A", "a"},
      {"....", ""},
      {"Paris .", "paris"},
      {"(Na+/K+)-ATPase!", "na+k+-atpase"},
      {"\xC3\x9C" "ber \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\x9F", "\xC3\x9C" "ber \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\x9F"},
  };
  for (const Case& c : cases) EXPECT_EQ(answer_normalize_text(c.text), c.want) << c.text;
}

TEST(AnswerTextMatches, ToleratesSmallTypingErrorsInLongWords) {
  struct Case {
    const char* typed;
    const char* accepted;
    bool want;
  };
  // The rows fit one allowed error per six letters, rounded down. "mitochondria" has 12 letters
  // and allows 2: "mitochondrion" needs two edits and passes, "mtcondria" lacks three letters and
  // fails. Five-letter "Paris" allows none. Swapped neighbours count as one error, so "recieve"
  // passes with the single error that seven letters allow, and "recieev" with two swaps does not.
  // Texts with digits must match exactly, which is why "type 2 diabets" fails despite its length.
  // Texts that normalize to nothing do not match, not even each other.
  const Case cases[] = {
      {"The Mitochondria.", "mitochondria", true},
      {"mitocondria", "mitochondria", true},
      {"mitochondrion", "mitochondria", true},
      {"mtcondria", "mitochondria", false},
      {"Paris", "paris", true},
      {"Pariss", "Paris", false},
      {"1945", "1954", false},
      {"type 2 diabets", "type 2 diabetes", false},
      {"recieve", "receive", true},
      {"recieev", "receive", false},
      {"", "", false},
      {"...", "...", false},
      {"abc", "", false},
      // Counted in UTF-16 units: seven Arabic letters allow one error.
      {"\xD8\xA7\xD9\x84\xD9\x82\xD8\xA7\xD9\x87\xD8\xB1\xD8\xA9",
       "\xD8\xA7\xD9\x84\xD9\x82\xD8\xA7\xD9\x87\xD8\xB1\xD9\x87", true},
      // ... but four do not.
      {"\xD9\x85\xD8\xB5\xD8\xB1\xD9\x87", "\xD9\x85\xD8\xB5\xD8\xB1\xD8\xA9", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answer_text_matches(c.typed, c.accepted), c.want) << c.typed << " / " << c.accepted;
  }
}

TEST(AnswerTextMatches, LongTextsStayCheap) {
  std::string accepted;
  // Stepping by 7 through 26 letters visits each letter before repeating, and neighbours always
  // differ, so each swap made below really changes the text.
  for (int i = 0; i < 3000; ++i) accepted += static_cast<char>('a' + (i * 7) % 26);
  // The reversed text has the same length and the same letters, so neither a length check nor a
  // letter count can reject it; the comparison has to look at the order.
  const std::string reversed(accepted.rbegin(), accepted.rend());
  // Neighbours swapped every `step` letters: 300 swaps are within the 500
  // errors 3000 letters allow, 600 are not (and keep the same letters).
  auto swapped = [&](size_t step) {
    std::string s = accepted;
    // The steps used are 10 and 5, so the swapped pairs never overlap and each is a separate
    // error: 3000 / 10 gives 300 and 3000 / 5 gives 600.
    for (size_t i = 0; i + 1 < s.size(); i += step) std::swap(s[i], s[i + 1]);
    return s;
  };
  // At 1,048,576 letters, a full edit-distance table against a text of similar length would need
  // about 10^12 cells, far beyond the time limit below.
  const std::string huge(1 << 20, 'q');
  ASSERT_TRUE(finishes_within(1.0 * kTimeScale, [&] {
    EXPECT_FALSE(answer_text_matches(huge, "mitochondria"));
    // The two texts differ by one added letter at the end, so the lengths give no reason to reject
    // and the match has to be found cheaply.
    EXPECT_TRUE(answer_text_matches(huge, huge + "x"));
    EXPECT_FALSE(answer_text_matches(reversed, accepted));
    EXPECT_TRUE(answer_text_matches(swapped(10), accepted));
    EXPECT_FALSE(answer_text_matches(swapped(5), accepted));
  }));
}

TEST(AnswerParseNumber, DigitsSeparatorsAndRest) {
  struct Case {
    const char* text;
    bool ok;
    double value;
    const char* rest;
  };
  // A lone comma is a decimal comma, so "1,000" reads as 1.0. Repeated commas, or a comma followed
  // by a point, separate thousands: "1,000,000" is a million and "1,234.5" is 1234.5. Arabic-Indic
  // digits and their decimal separator read like ASCII ones, and "0x10" is read as hexadecimal.
  // The rest comes back trimmed, ready to be compared as a unit. Words for infinity and
  // not-a-number, the overflowing "1e999" and a bare sign are refused, so an accepted value is
  // finite in these rows.
  const Case cases[] = {
      {"\xD9\xA3\xD9\xAB\xD9\xA5", true, 3.5, ""},
      {"3,5", true, 3.5, ""},
      {"1,000", true, 1.0, ""},
      {"1,000,000", true, 1000000, ""},
      {"1,234.5", true, 1234.5, ""},
      {" -2.5e3  kg ", true, -2500, "kg"},
      {"9.8 N", true, 9.8, "N"},
      {".5", true, 0.5, ""},
      {"0x10", true, 16, ""},
      {"\xD9\xA1\xD9\xA2 cm", true, 12, "cm"},
      {"abc", false, 0, ""},
      {"inf", false, 0, ""},
      {"-Infinity", false, 0, ""},
      {"nan", false, 0, ""},
      {"1e999", false, 0, ""},
      {"", false, 0, ""},
      {"-", false, 0, ""},
  };
  for (const Case& c : cases) {
    // Both outputs start with values that no row expects, so an accepted reading that failed to
    // write one of them would show up.
    double v = -7;
    std::string rest = "unset";
    EXPECT_EQ(answer_parse_number(c.text, &v, &rest), c.ok) << c.text;
    // After a refused reading the outputs are left unchecked; callers should not rely on what they
    // hold.
    if (!c.ok) continue;
    EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
  double v = 0;
  // The rest argument may be left out when only the value matters.
  EXPECT_TRUE(answer_parse_number("4", &v));
  EXPECT_EQ(v, 4);
}

// A decimal-comma locale made at run time; the reading must not follow it.
TEST(AnswerParseNumber, IgnoresADecimalCommaLocale) {
  // Declared before the restore object below, so it is destroyed after it: the locale is reset
  // while the directory object is still alive.
  TempDir dir;
  const std::string target = dir.file("de_DE.UTF-8");
  const std::string cmd = "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
  // The exit code serves only the failure message. Success is judged by whether the LC_NUMERIC
  // file exists, since that is the part the test needs.
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(std::filesystem::exists(target + "/LC_NUMERIC"))
      << "could not build the de_DE.UTF-8 locale with localedef (exit " << rc
      << "); the locales package must be installed";
  const char* old_locpath = std::getenv("LOCPATH");
  // Copied before setenv is called, because changing the variable may invalidate the text that
  // getenv returned.
  const std::string saved_locpath = old_locpath ? old_locpath : "";
  // glibc looks for locales under LOCPATH, so this has to be set before setlocale is asked for the
  // new one.
  setenv("LOCPATH", dir.path().c_str(), 1);
  const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
  // A failed ASSERT returns from the test at once, so the undoing sits in a destructor. That is
  // also why the setlocale result is asserted only after this object exists. The flag tells a
  // variable that was unset from one that was empty, and the two are restored differently.
  struct Restore {
    bool had;
    std::string value;
    ~Restore() {
      std::setlocale(LC_ALL, "C");
      if (had) {
        setenv("LOCPATH", value.c_str(), 1);
      } else {
        unsetenv("LOCPATH");
      }
    }
  } restore{old_locpath != nullptr, saved_locpath};
  ASSERT_NE(set, nullptr) << "setlocale(LC_ALL, \"de_DE.UTF-8\") failed with LOCPATH=" << dir.path();
  ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the locale has no decimal comma";
  // Shows that the locale is really in force: strtod now reads "3.5" only up to the point. Without
  // this check the rows below could pass under the ordinary locale and prove nothing.
  ASSERT_EQ(std::strtod("3.5", nullptr), 3.0) << "the process locale should make strtod stop at '.'";

  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {{"3.5", 3.5}, {"3,5", 3.5}, {"1,234.5", 1234.5}, {"-0.25", -0.25}};
  for (const Case& c : cases) {
    double v = 0;
    EXPECT_TRUE(answer_parse_number(c.text, &v)) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  Question q;
  q.type = "numeric";
  q.value = 9.81;
  q.tolerance = 0.1;
  // Writing numbers must ignore the locale too: the text has "9.81", not "9,81". The escaped bytes
  // are the plus-minus sign.
  EXPECT_EQ(question_answer_text(q), "9.81 (\xC2\xB1 0.1)");
}

// One row: a question, an answer and the options, and what marking gives.
struct MarkCase {
  const char* question;
  const char* answer;
  MarkingOptions options;
  double fraction;
  double points;
  // Compared exactly, so an empty string claims that marking gives no feedback.
  const char* feedback;
  // Defaults to false so that only rows whose answer still waits for the user's own mark have to
  // mention it.
  bool needs_self_mark = false;
};

// Taking the array by reference lets N be deduced, so a table can grow without a separate count.
template <size_t N>
void check(const MarkCase (&cases)[N]) {
  for (const MarkCase& c : cases) {
    const AnswerMark m = answer_mark(question_from_json(parse(c.question)), answer_from_json(parse(c.answer)), c.options);
    const std::string row = std::string(c.question) + " / " + c.answer;
    EXPECT_DOUBLE_EQ(m.fraction, c.fraction) << row;
    EXPECT_DOUBLE_EQ(m.points, c.points) << row;
    // The maximum depends only on the options: 3 with certainty marking, otherwise 1, even when
    // the points are negative.
    EXPECT_EQ(m.max, c.options.cbm ? 3 : 1) << row;
    // Correctness follows the fraction, not the points. The threshold sits just below 1 to absorb
    // rounding, while a share such as 1/3 or 0.5 stays incorrect.
    EXPECT_EQ(m.correct, c.fraction >= 0.999) << row;
    EXPECT_EQ(m.feedback, c.feedback) << row;
    EXPECT_EQ(m.needs_self_mark, c.needs_self_mark) << row;
  }
}

const MarkingOptions kPlain{};
// With the first member false a partly right answer earns nothing: the half-right rows that give
// 0.5 under kPlain give 0 here, in both fraction and points.
const MarkingOptions kWhole{false, 0, false};
// The second member is what a wrong answer costs, so a wrong single choice scores -0.25 while its
// fraction stays 0.
const MarkingOptions kNeg25{true, 0.25, false};
const MarkingOptions kNeg50{true, 0.5, false};
// The third member turns on marking by certainty, where the answer's "conf" sets both the gain and
// the loss.
const MarkingOptions kCbm{true, 0, true};

// Answers and choices are zero-based indexes, so 1 means option "b".
constexpr const char* kMcq = R"({"type": "mcq", "stem": "S", "options": ["a", "b", "c"], "answer": 1})";

TEST(AnswerMark, SingleAnswerNegativeAndCertainty) {
  // A right answer earns its certainty, 1, 2 or 3, and a wrong one costs 0, 2 or 6. A missing
  // "conf" counts as 1, and the 0.5 penalty in the {true, 0.5, true} row is ignored, since
  // certainty replaces it. Without "answered" the points are 0 even if a choice is present, so
  // skipping is never penalised here. Partial credit scales with certainty: one of two blanks at
  // certainty 2 gives 0.5 x 2 = 1.
  const MarkCase cases[] = {
      {kMcq, R"({"answered": true, "choice": 1})", kPlain, 1, 1, ""},
      {kMcq, R"({"answered": true, "choice": 2})", kNeg25, 0, -0.25, ""},
      {kMcq, R"({"choice": 2})", kNeg25, 0, 0, "not answered"},
      {kMcq, R"({"answered": true, "choice": 1, "conf": 3})", kCbm, 1, 3, ""},
      {kMcq, R"({"answered": true, "choice": 1, "conf": 2})", kCbm, 1, 2, ""},
      {kMcq, R"({"answered": true, "choice": 1})", kCbm, 1, 1, ""},
      {kMcq, R"({"answered": true, "choice": 0, "conf": 3})", kCbm, 0, -6, ""},
      {kMcq, R"({"answered": true, "choice": 0, "conf": 2})", kCbm, 0, -2, ""},
      {kMcq, R"({"answered": true, "choice": 0, "conf": 1})", kCbm, 0, 0, ""},
      {kMcq, R"({"answered": true, "choice": 0})", {true, 0.5, true}, 0, 0, ""},
      {kMcq, R"({"conf": 3})", kCbm, 0, 0, "not answered"},
      {R"({"type": "tf", "stem": "S", "answer": 1})", R"({"answered": true, "choice": 1})", kPlain, 1, 1, ""},
      {R"({"type": "tf", "stem": "S", "answer": 1})", R"({"answered": true, "choice": 0})", kNeg50, 0, -0.5, ""},
      {R"({"type": "fill", "stem": "S", "blanks": [["Paris"], ["Rome"]]})",
       R"({"answered": true, "texts": ["paris", "Madrid"], "conf": 2})", kCbm, 0.5, 1, "1 of 2 blanks right"},
  };
  check(cases);
}

TEST(AnswerMark, WrittenAnswersAndSelfMarks) {
  // With a "model" text, the right choice earns only half; the other half is the written reason,
  // which the user marks. The same question without a model gives the full point for the choice.
  constexpr const char* kTfr = R"({"type": "tfr", "stem": "S", "answer": 0, "model": "Because"})";
  constexpr const char* kShort = R"({"type": "short", "stem": "S", "model": "mitochondria"})";
  // The bar separates alternatives for one key point, so either "mitral" or "bicuspid" earns the
  // first of the two.
  constexpr const char* kKeys = R"({"type": "short", "stem": "S", "keywords": ["mitral|bicuspid", "left"]})";
  // The user's own mark overrides the automatic one for short answers: "self": 0 turns 2 of 2 key
  // points into 0. For a true/false question with a reason it decides only the second half, and 7
  // counts as 1. A wrong choice there costs nothing under kNeg50 and asks for no self mark. Key
  // points are found inside words, so "art" is found in "heart", whereas the blank alternatives in
  // " | " find nothing but still count in the total.
  const MarkCase cases[] = {
      {kTfr, R"({"answered": true, "choice": 0})", kPlain, 0.5, 0.5, "", true},
      {kTfr, R"({"answered": true, "choice": 0})", kWhole, 0, 0, "", true},
      {kTfr, R"({"answered": true, "choice": 0, "self": 1})", kPlain, 1, 1, ""},
      {kTfr, R"({"answered": true, "choice": 0, "self": 0})", kPlain, 0.5, 0.5, ""},
      {kTfr, R"({"answered": true, "choice": 0, "self": 7})", kPlain, 1, 1, ""},
      {kTfr, R"({"answered": true, "choice": 1})", kNeg50, 0, 0, ""},
      {R"({"type": "tfr", "stem": "S", "answer": 0})", R"({"answered": true, "choice": 0})", kPlain, 1, 1, ""},
      {kShort, R"({"answered": true, "texts": ["ribosome"]})", kPlain, 0, 0, "", true},
      {kShort, R"({"answered": true, "texts": ["ribosome"], "self": 1})", kPlain, 1, 1, ""},
      {kShort, R"({"answered": true, "texts": ["The mitocondria"]})", kNeg50, 1, 1, ""},
      {kShort, R"({"answered": true})", kNeg50, 0, 0, "", true},
      {kKeys, R"({"answered": true, "texts": ["The bicuspid valve on the left side"]})", kPlain, 1, 1,
       "2 of 2 key points"},
      {kKeys, R"({"answered": true, "texts": ["Mitral, right"]})", kPlain, 0.5, 0.5, "1 of 2 key points"},
      {kKeys, R"({"answered": true, "texts": ["Mitral, right"]})", kWhole, 0, 0, "1 of 2 key points"},
      {kKeys, R"({"answered": true, "texts": ["Mitral, left"], "self": 0})", kPlain, 0, 0, "2 of 2 key points"},
      {R"({"type": "short", "stem": "S", "keywords": ["art", " | "]})", R"({"answered": true, "texts": ["heart"]})",
       kPlain, 0.5, 0.5, "1 of 2 key points"},
  };
  check(cases);
}

TEST(AnswerMark, PartsCounted) {
  constexpr const char* kMulti = R"({"type": "multi", "stem": "S", "options": ["a", "b", "c"], "answers": [0, 2]})";
  constexpr const char* kFill2 = R"({"type": "fill", "stem": "S", "blanks": [["Paris"], ["Rome", "Roma"]]})";
  constexpr const char* kMatch = R"({"type": "match", "stem": "S", "pairs": [["a", "1"], ["b", "2"], ["c", "3"]]})";
  constexpr const char* kOrder = R"({"type": "order", "stem": "S", "items": ["x", "y", "z"]})";
  constexpr const char* kEmq =
      R"({"type": "emq", "stem": "", "options": ["p", "q", "r"], "stems": [{"text": "t", "answer": 2}, {"text": "u", "answer": 0}]})";
  // Wrong ticks cancel right ones: with answers {0, 2}, ticking 0, 1 and 2 gives (2 - 1) / 2 =
  // 0.5, and the result stops at 0. A repeated tick counts once. The penalty for wrong answers
  // does not reach questions marked in parts, yet a fill question with a single blank is treated
  // as one answer and loses 0.5. Parts are compared by position, so "Rome", "Paris" in the wrong
  // blanks earns nothing, and missing entries count as wrong. With no parts at all, an empty
  // answer earns full marks rather than dividing by zero.
  const MarkCase cases[] = {
      {kMulti, R"({"answered": true, "choices": [0, 1, 2]})", kPlain, 0.5, 0.5, "2 of 2 right, 1 wrong ticked"},
      {kMulti, R"({"answered": true, "choices": [0, 1, 2]})", kWhole, 0, 0, "2 of 2 right, 1 wrong ticked"},
      {kMulti, R"({"answered": true, "choices": [2, 0, 0]})", kPlain, 1, 1, "2 of 2 right"},
      {kMulti, R"({"answered": true, "choices": [1]})", kNeg50, 0, 0, "0 of 2 right, 1 wrong ticked"},
      {R"({"type": "multi", "stem": "S", "options": ["a", "b"], "answers": [1]})", R"({"answered": true, "choices": [0]})",
       kNeg50, 0, 0, "0 of 1 right, 1 wrong ticked"},
      {R"({"type": "multi", "stem": "S", "options": ["a", "b"]})", R"({"answered": true, "choices": [0]})", kPlain, 0,
       0, "0 of 0 right, 1 wrong ticked"},
      {R"({"type": "multi", "stem": "S", "options": ["a", "b"]})", R"({"answered": true})", kPlain, 1, 1,
       "0 of 0 right"},
      {R"({"type": "fill", "stem": "S", "blanks": [["Paris"]]})", R"({"answered": true, "texts": ["Rome"]})", kNeg50, 0,
       -0.5, ""},
      {kFill2, R"({"answered": true, "texts": ["Rome", "Paris"]})", kNeg50, 0, 0, "0 of 2 blanks right"},
      {kFill2, R"({"answered": true, "texts": ["paris", "roma"]})", kPlain, 1, 1, "2 of 2 blanks right"},
      {kFill2, R"({"answered": true, "texts": ["paris"]})", kPlain, 0.5, 0.5, "1 of 2 blanks right"},
      {kMatch, R"({"answered": true, "matches": [0, 2, 1]})", kPlain, 1.0 / 3, 1.0 / 3, "1 of 3 matched"},
      {kMatch, R"({"answered": true, "matches": [0, 1, 2]})", kPlain, 1, 1, "3 of 3 matched"},
      {kOrder, R"({"answered": true, "choices": [0, 1, 2]})", kPlain, 1, 1, "3 of 3 in the right place"},
      {kOrder, R"({"answered": true, "choices": [1, 0]})", kNeg50, 0, 0, "0 of 3 in the right place"},
      {kEmq, R"({"answered": true, "choices": [2, 1]})", kPlain, 0.5, 0.5, "1 of 2 right"},
      {kEmq, R"({"answered": true, "choices": [2, 0], "conf": 3})", kCbm, 1, 3, "2 of 2 right"},
      {kEmq, R"({"answered": true, "choices": [0], "conf": 3})", kCbm, 0, -6, "0 of 2 right"},
      {R"({"type": "order", "stem": "S"})", R"({"answered": true})", kPlain, 1, 1, "0 of 0 in the right place"},
  };
  check(cases);
}

TEST(AnswerMark, NumbersToleranceAndUnits) {
  // Five percent of 100 allows 5 either way with both ends included: 95 and 105 are right, 105.1
  // is wrong.
  constexpr const char* kPct = R"({"type": "numeric", "stem": "S", "value": 100, "tolerance_pct": 5})";
  // A value of 0 with no tolerance still accepts a tiny difference: 0.000000001 passes and
  // -0.0000000011 does not.
  constexpr const char* kZero = R"({"type": "numeric", "stem": "S", "value": 0})";
  constexpr const char* kUnit = R"({"type": "numeric", "stem": "S", "value": 9.8, "unit": "m/s2"})";
  constexpr const char* kHalf = R"({"type": "numeric", "stem": "S", "value": 3.5, "tolerance": 0.01})";
  // A wrong unit costs no points and only adds a hint. Units match regardless of case, and leaving
  // the unit out passes without comment. Text that holds no number counts as a wrong answer and
  // takes the penalty. The row with Arabic-Indic digits uses an ordinary literal because raw
  // strings do not interpret \x escapes.
  const MarkCase cases[] = {
      {kPct, R"({"answered": true, "texts": ["95"]})", kPlain, 1, 1, ""},
      {kPct, R"({"answered": true, "texts": ["105"]})", kPlain, 1, 1, ""},
      {kPct, R"({"answered": true, "texts": ["105.1"]})", kNeg25, 0, -0.25, ""},
      {kZero, R"({"answered": true, "texts": ["0.000000001"]})", kPlain, 1, 1, ""},
      {kZero, R"({"answered": true, "texts": ["-0.0000000011"]})", kPlain, 0, 0, ""},
      {kUnit, R"({"answered": true, "texts": ["9.8 N"]})", kPlain, 1, 1, "check the unit: m/s2"},
      {kUnit, R"({"answered": true, "texts": ["9.8 M/S2"]})", kPlain, 1, 1, ""},
      {kUnit, R"({"answered": true, "texts": ["9.8"]})", kPlain, 1, 1, ""},
      {kUnit, R"({"answered": true, "texts": ["9.9 m/s2"]})", kPlain, 0, 0, ""},
      {kUnit, R"({"answered": true, "texts": ["about ten"]})", kNeg25, 0, -0.25, ""},
      {kUnit, R"({"answered": true})", kPlain, 0, 0, ""},
      {kHalf, "{\"answered\": true, \"texts\": [\"\xD9\xA3\xD9\xAB\xD9\xA5\"]}", kPlain, 1, 1, ""},
      {kHalf, R"({"answered": true, "texts": ["3,5"]})", kPlain, 1, 1, ""},
  };
  check(cases);
}

TEST(QuestionAnswerText, EveryKind) {
  struct Case {
    const char* question;
    const char* want;
  };
  // An answer index beyond the options gives "?" instead of reading past the list. Several right
  // options are listed in option order, so [2, 0] prints A before C. A blank shows its first
  // accepted text, and an empty blank keeps its number so the later ones stay aligned. When an
  // absolute tolerance of 1 meets 5 percent of 100, the larger 5 is shown.
  const Case cases[] = {
      {R"({"type": "tf", "answer": 1})", "B) False"},
      {R"({"type": "mcq", "options": ["Angina", "Gout", "Lymphoma"], "answer": 2})", "C) Lymphoma"},
      {R"({"type": "mcq", "options": ["Angina"], "answer": 4})", "?"},
      {R"({"type": "tfr", "answer": 0, "model": "Because"})", "A) True - Because"},
      {R"({"type": "tfr", "answer": 0})", "A) True"},
      {R"({"type": "fill", "blanks": [["Paris", "paris"]]})", "Paris"},
      {R"({"type": "fill", "blanks": [["Paris"], ["Rome"]]})", "1) Paris; 2) Rome"},
      {R"({"type": "fill", "blanks": [["Paris"], []]})", "1) Paris; 2) "},
      {R"({"type": "multi", "options": ["a", "b", "c"], "answers": [2, 0]})", "A) a; C) c"},
      {R"({"type": "short", "model": "Mitral valve", "keywords": ["mitral", "left"]})",
       "Mitral valve  (key points: mitral, left)"},
      {R"({"type": "short", "keywords": ["mitral", "left"]})", "(key points: mitral, left)"},
      {R"({"type": "short", "model": "Mitral valve"})", "Mitral valve"},
      {R"({"type": "numeric", "value": 9.81, "unit": "m/s2", "tolerance": 0.1})", "9.81 m/s2 (\xC2\xB1 0.1)"},
      {R"({"type": "numeric", "value": 100, "tolerance": 1, "tolerance_pct": 5})", "100 (\xC2\xB1 5)"},
      {R"({"type": "numeric", "value": 0.00001})", "1e-05"},
      {R"({"type": "numeric", "value": 1000000, "unit": "Pa"})", "1e+06 Pa"},
      {R"({"type": "match", "pairs": [["a", "b"], ["c", "d"]]})", "a -> b; c -> d"},
      {R"({"type": "order", "items": ["1", "2", "3"]})", "1 -> 2 -> 3"},
      {R"({"type": "emq", "options": ["Angina", "Gout", "Lymphoma"], "stems": [{"text": "t", "answer": 2},)"
       R"( {"text": "u", "answer": 0}]})",
       "1) C) Lymphoma; 2) A) Angina"},
  };
  for (const Case& c : cases) EXPECT_EQ(question_answer_text(question_from_json(parse(c.question))), c.want) << c.question;

  Question q;
  q.options = {"x", "y"};
  EXPECT_EQ(question_option_text(q, -1), "?");
  // Index 2 is the first one past a list of two, so this pins the upper bound as the -1 above pins
  // the lower one.
  EXPECT_EQ(question_option_text(q, 2), "?");
  EXPECT_EQ(question_option_text(q, 1), "B) y");
}

// The number is printed as "%g" prints it in the "C" locale.
TEST(QuestionAnswerText, NumbersPrintAsPrintfG) {
  Question q;
  // No unit or tolerance is set, so the text is the number alone and can be compared whole.
  q.type = "numeric";
  // The values sit on both sides of the points where "%g" changes form: 123456 prints in full
  // while 1234567 becomes 1.23457e+06, and 1e-05 takes an exponent while -0.000123456789 prints as
  // -0.000123457.
  for (double v : {9.81, 0.1, 1e-05, 1e+06, 0.0, -2.5, 123456.0, 1234567.0, 1.0 / 3, 6.02214076e23, -0.000123456789}) {
    q.value = v;
    char want[64];
    // snprintf follows the process locale, so this comparison counts on the locale test having put
    // "C" back when both run in one process.
    std::snprintf(want, sizeof want, "%g", v);
    EXPECT_EQ(question_answer_text(q), want) << v;
  }
}

}  // namespace
