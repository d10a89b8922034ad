/*
 * Exercises typed reading, depth-limited parsing and writing of JSON. The accessor tests read
 * fields mostly from one shared constant record and expect the caller's default for a missing key
 * or a wrong type, while numbers outside the allowed range are clamped, not refused. The parser
 * tests check whether a text gives a value or a discarded one, and often read the value back
 * through the accessors. The writer tests compare exact output or parse it again.
 */
#include "core/json_util.h"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

// Holds values on both sides of the limits tested below: "big" and "small" fit 64 bits but not 32,
// "umax" fits only an unsigned 64-bit integer, and "huge" fits only a double. The accessor tests
// share it, so a changed value alters expectations in several of them.
const json kRecord = {
    {"text", "hello"},
    {"text12", "12"},
    {"int", 42},
    {"neg", -7},
    {"big", 5000000000LL},
    {"small", -5000000000LL},
    {"umax", std::numeric_limits<uint64_t>::max()},
    {"frac", 2.9},
    {"nfrac", -2.9},
    {"huge", 1e300},
    {"nhuge", -1e300},
    {"yes", true},
    {"null", nullptr},
    {"list", {1, 2}},
    {"obj", {{"x", 1}}},
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

// ---------------------------------------------------------------- accessors

TEST(JsonGet, StringAcceptsOnlyTexts) {
  EXPECT_EQ(json_get_string(kRecord, "text", "d"), "hello");
  EXPECT_EQ(json_get_string(kRecord, "int", "d"), "d");
  EXPECT_EQ(json_get_string(kRecord, "yes", "d"), "d");
  EXPECT_EQ(json_get_string(kRecord, "null", "d"), "d");
  EXPECT_EQ(json_get_string(kRecord, "obj", "d"), "d");
  EXPECT_EQ(json_get_string(kRecord, "missing"), "");
}

TEST(JsonGet, BoolAcceptsOnlyBooleans) {
  EXPECT_TRUE(json_get_bool(kRecord, "yes", false));
  EXPECT_FALSE(json_get_bool({{"f", false}}, "f", true));
  // From here on each default is the opposite of what a conversion would give: 1 would convert to
  // true, so the default is false. An accessor that treated numbers or texts as booleans would
  // therefore fail.
  EXPECT_FALSE(json_get_bool({{"one", 1}}, "one", false));
  EXPECT_TRUE(json_get_bool({{"zero", 0}}, "zero", true));
  EXPECT_FALSE(json_get_bool({{"t", "true"}}, "t", false));
  EXPECT_TRUE(json_get_bool({{"f", "false"}}, "f", true));
  EXPECT_TRUE(json_get_bool(kRecord, "missing", true));
}

TEST(JsonGet, Int64ByKindOfNumber) {
  // Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2. The upper limit depends on
  // how the number is stored: an unsigned integer that is too large gives INT64_MAX, but a double
  // stops at 9000000000000000000, because INT64_MAX has no exact double and would round up out of
  // range. No number here expects -1, so that result can only be the default.
  struct Case {
    const char* key;
    int64_t expected;
  } cases[] = {
      {"int", 42},
      {"neg", -7},
      {"big", 5000000000LL},
      {"umax", INT64_MAX},
      {"frac", 2},
      {"nfrac", -2},
      {"huge", 9000000000000000000LL},
      {"nhuge", -9000000000000000000LL},
      {"text12", -1},  // a text is not a number
      {"yes", -1},     // nor is a boolean
      {"null", -1},
      {"list", -1},
      {"missing", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(json_get_int64(kRecord, c.key, -1), c.expected) << c.key;
  // The 9000000000000000000 limit is for doubles only; integers that fit int64_t come back
  // unchanged right up to both ends.
  json edge = {{"u", static_cast<uint64_t>(INT64_MAX)}, {"min", INT64_MIN}};
  EXPECT_EQ(json_get_int64(edge, "u", 0), INT64_MAX);
  EXPECT_EQ(json_get_int64(edge, "min", 0), INT64_MIN);
}

TEST(JsonGet, IntClampsValueAndDefault) {
  // Results stay within plus or minus 1000000000, narrower than int itself, and the default obeys
  // the same limit: a missing key with default 2000000000 gives 1000000000. A caller therefore
  // can't use INT32_MIN as a "not found" mark, since it comes back as -1000000000.
  struct Case {
    const char* key;
    int def;
    int expected;
  } cases[] = {
      {"int", 0, 42},
      {"big", 0, 1000000000},
      {"small", 0, -1000000000},
      {"umax", 0, 1000000000},
      {"huge", 0, 1000000000},
      {"nhuge", 0, -1000000000},
      {"frac", 0, 2},
      {"nfrac", 0, -2},
      {"missing", 2000000000, 1000000000},
      {"missing", -2000000000, -1000000000},
      {"text", INT32_MIN, -1000000000},
      {"missing", 17, 17},
  };
  for (const Case& c : cases) EXPECT_EQ(json_get_int(kRecord, c.key, c.def), c.expected) << c.key;
}

TEST(JsonGet, DoubleAcceptsEveryNumberKind) {
  EXPECT_DOUBLE_EQ(json_get_double(kRecord, "int", 0), 42.0);
  // The largest uint64_t has no exact double; the literal rounds to the same neighbour, 2 to the
  // power 64, so the two sides compare equal.
  EXPECT_DOUBLE_EQ(json_get_double(kRecord, "umax", 0), 18446744073709551615.0);
  EXPECT_DOUBLE_EQ(json_get_double(kRecord, "nfrac", 0), -2.9);
  EXPECT_DOUBLE_EQ(json_get_double(kRecord, "yes", 0.5), 0.5);
  EXPECT_DOUBLE_EQ(json_get_double(kRecord, "text12", 0.5), 0.5);
}

// Values that no parse yields but code can build: they must not reach an
// integer conversion unchecked.
TEST(JsonGet, NonFiniteFloatsAreClampedOrRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  json v = {{"nan", std::numeric_limits<double>::quiet_NaN()}, {"inf", inf}, {"ninf", -inf}};
  // NaN compares false with both limits, so a plain clamp would let it through; it has to give the
  // default. The infinities have a sign and clamp to the limit on their side.
  EXPECT_EQ(json_get_int64(v, "nan", 5), 5);
  EXPECT_EQ(json_get_int64(v, "inf", 5), 9000000000000000000LL);
  EXPECT_EQ(json_get_int64(v, "ninf", 5), -9000000000000000000LL);
  EXPECT_EQ(json_get_int(v, "nan", 5), 5);
  EXPECT_EQ(json_get_int(v, "inf", 5), 1000000000);
  EXPECT_EQ(json_get_int(v, "ninf", 5), -1000000000);
}

TEST(JsonGet, NonObjectsGiveTheDefault) {
  // The last value is what a failed parse returns, so a caller may read from such a result without
  // checking it first.
  const json values[] = {json(), json::array({1, 2}), json("text"), json(3), json(true),
                         json(json::value_t::discarded)};
  for (const json& v : values) {
    EXPECT_EQ(json_get_string(v, "a", "d"), "d");
    EXPECT_EQ(json_get_int64(v, "a", 9), 9);
    EXPECT_EQ(json_get_int(v, "a", 9), 9);
    EXPECT_DOUBLE_EQ(json_get_double(v, "a", 9.5), 9.5);
    EXPECT_TRUE(json_get_bool(v, "a", true));
  }
}

// ---------------------------------------------------------------- parsing

TEST(JsonParseSafe, DepthLimit) {
  // The limit is inclusive: 200 levels pass at a limit of 200, and 201 are refused.
  json ok = json_parse_safe(repeat("[", 200) + repeat("]", 200), 200);
  ASSERT_TRUE(ok.is_array());
  EXPECT_EQ(json_dump(ok, -1), repeat("[", 200) + repeat("]", 200));
  EXPECT_TRUE(json_parse_safe(repeat("[", 201) + repeat("]", 201), 200).is_discarded());

  // Objects and arrays count alike.
  std::string objects = repeat("{\"k\":", 199) + "[]" + repeat("}", 199);
  // The 199 objects and the array inside them make exactly 200 levels; the extra array around them
  // below makes 201.
  EXPECT_TRUE(json_parse_safe(objects, 200).is_object());
  EXPECT_TRUE(json_parse_safe("[" + objects + "]", 200).is_discarded());

  // Sibling containers don't add up.
  EXPECT_TRUE(json_parse_safe("[" + repeat("[[]],", 500) + "[]]", 3).is_array());

  // Stray closers must not buy extra depth.
  std::string stray = "]]]]]" + repeat("[", 201) + repeat("]", 201);
  // If closers could take the count below zero, five of them would leave it at -5 and the 201
  // openers would reach only 196.
  EXPECT_TRUE(json_parse_safe(stray, 200).is_discarded());

  // A hostile nesting never reaches the parser.
  EXPECT_TRUE(json_parse_safe(repeat("[", 1000000), 200).is_discarded());
  EXPECT_TRUE(json_parse_safe(repeat("{\"a\":", 1000000), 200).is_discarded());
}

TEST(JsonParseSafe, BracketsInsideTextsDoNotCount) {
  // Only the outer object counts towards the limit of 1. Counting the brackets in "title" as well
  // would give a depth of 4.
  json v = json_parse_safe(R"({"title":"[[[","x":"{{{{"})", 1);
  ASSERT_TRUE(v.is_object());
  EXPECT_EQ(v["title"], "[[[");

  // An escaped quote does not end the text; an escaped backslash does not
  // swallow the closing quote.
  v = json_parse_safe(R"({"t":"a\"[[[","u":"b\\","w":[1]})", 2);
  ASSERT_TRUE(v.is_object());
  EXPECT_EQ(v["t"], "a\"[[[");
  EXPECT_EQ(v["u"], "b\\");
  // One array more than above makes three levels against a limit of 2. The refusal shows that
  // counting resumes after the text ending in a backslash; had the closing quote been missed,
  // these brackets would pass as text.
  EXPECT_TRUE(json_parse_safe(R"({"u":"b\\","w":[[1]]})", 2).is_discarded());
}

TEST(JsonParseSafe, InvalidTextGivesDiscarded) {
  const char* bad[] = {"", "{", "{}x", "{} {}", "[1,]", "{\"a\":1,}", "// c\n{}",
                       "/* c */ {}", "'a'", "NaN", "Infinity", "-Infinity", "nul",
                       "\"unterminated", "\xEF\xBB"};
  for (const char* text : bad) {
    // Starts as null, which is not discarded, so a parse that threw would fail the second check
    // too.
    json v;
    EXPECT_NO_THROW(v = json_parse_safe(text, 200)) << text;
    EXPECT_TRUE(v.is_discarded()) << text;
  }
  // A raw NUL byte is never valid JSON, also not after a complete value.
  for (std::string text : {std::string("{}\0", 3), std::string("{\"a\":1}\0{\"b\":2}", 15),
                           std::string("\"a\0b\"", 5), std::string("[1,\0 2]", 7)}) {
    // The explicit lengths above keep the bytes after the NUL, where a plain literal would end.
    // The size names the failing case because the text itself holds a NUL.
    EXPECT_TRUE(json_parse_safe(text, 200).is_discarded()) << text.size();
  }
  EXPECT_TRUE(json_parse_safe(" {} \n", 200).is_object());
  EXPECT_TRUE(json_parse_safe("\"[\"", 200).is_string());
  // A parsed null is a real value, distinct from the discarded one that marks a failure.
  EXPECT_TRUE(json_parse_safe("null", 200).is_null());
}

// A number beyond the range of a double is clamped to the largest double of
// its sign instead of failing the whole text; the accessors then clamp again.
TEST(JsonParseSafe, HostileNumbers) {
  json a = json_parse_safe(R"({"a":1e400,"b":-1E+400,"s":"1e400","c":[1e999,2]})", 200);
  ASSERT_TRUE(a.is_object());
  EXPECT_EQ(json_get_int64(a, "a", 0), 9000000000000000000LL);
  EXPECT_EQ(json_get_int(a, "b", 0), -1000000000);
  EXPECT_EQ(json_get_string(a, "s"), "1e400");  // texts are left alone
  EXPECT_EQ(a["c"][1], 2);
  // The same holds for an integer written out in full, here 401 digits without point or exponent.
  EXPECT_EQ(json_get_int64(json_parse_safe("{\"a\":1" + std::string(400, '0') + "}", 200), "a", 0),
            9000000000000000000LL);
  // Still not JSON after clamping: refused.
  EXPECT_TRUE(json_parse_safe("{\"a\":1e400,}", 200).is_discarded());
  EXPECT_TRUE(json_parse_safe("1e400x", 200).is_discarded());

  json v = json_parse_safe(
      R"({"tiny":1e-400,"f30":1e30,"nf30":-1e30,"i30":123456789012345678901234567890,)"
      R"("u65":18446744073709551616,"n65":-9223372036854775809,"umax":18446744073709551615,)"
      R"("imin":-9223372036854775808,"max":1.7976931348623157e308})",
      200);
  ASSERT_TRUE(v.is_object());
  // Too small for a double is not an error: the number becomes 0, and the default 7 is not used.
  EXPECT_EQ(json_get_int64(v, "tiny", 7), 0);
  EXPECT_EQ(json_get_int(v, "f30", 0), 1000000000);
  EXPECT_EQ(json_get_int(v, "nf30", 0), -1000000000);
  EXPECT_EQ(json_get_int64(v, "f30", 0), 9000000000000000000LL);
  EXPECT_EQ(json_get_int64(v, "i30", 0), 9000000000000000000LL);
  // "u65" is one more than "umax" and no longer fits 64 bits, so it is held as a double and stops
  // at the lower limit for doubles, while "umax" gives INT64_MAX.
  EXPECT_EQ(json_get_int64(v, "u65", 0), 9000000000000000000LL);
  EXPECT_EQ(json_get_int64(v, "n65", 0), -9000000000000000000LL);
  EXPECT_EQ(json_get_int64(v, "umax", 0), INT64_MAX);
  EXPECT_EQ(json_get_int64(v, "imin", 0), INT64_MIN);
  EXPECT_EQ(json_get_int(v, "imin", 0), -1000000000);
  EXPECT_EQ(json_get_int(v, "max", 0), 1000000000);
  EXPECT_DOUBLE_EQ(json_get_double(v, "max", 0), 1.7976931348623157e308);
}

// ---------------------------------------------------------------- writing

TEST(JsonDump, FixedOptions) {
  json v = {{"b", 1}, {"a", "\xD8\xB3\xC3\xA9"}, {"c", {1, 2}}};
  // Keys come out sorted, not in the order of insertion, and non-ASCII text is written as its own
  // bytes, not as escapes. An indent of -1 puts everything on one line.
  EXPECT_EQ(json_dump(v, -1), "{\"a\":\"\xD8\xB3\xC3\xA9\",\"b\":1,\"c\":[1,2]}");
  EXPECT_EQ(json_dump(v, 1), "{\n \"a\": \"\xD8\xB3\xC3\xA9\",\n \"b\": 1,\n \"c\": [\n  1,\n  2\n ]\n}");
  EXPECT_EQ(json_dump({{"k", true}}, 2), "{\n  \"k\": true\n}");
}

TEST(JsonDump, InvalidUtf8BecomesReplacementCharacter) {
  std::string out;
  // The library's dump throws on invalid UTF-8 unless told otherwise. The literal is split because
  // "b" would be read as another hex digit of the escape.
  EXPECT_NO_THROW(out = json_dump(json("a\xFF" "b"), -1));
  EXPECT_EQ(out, "\"a\xEF\xBF\xBD" "b\"");
  // Broken bytes in a key are handled like those in a value, and the output must still parse.
  EXPECT_NO_THROW(out = json_dump({{"t\xC3", "\xD8"}}, -1));
  EXPECT_EQ(json_parse_safe(out, 200).is_object(), true);
}

TEST(JsonDump, RoundTripsThroughParse) {
  json v = json_parse_safe(R"({"z":[1,-2,3.5,true,null,"x\n\"y"],"a":{"b":{}}})", 200);
  ASSERT_TRUE(v.is_object());
  EXPECT_EQ(json_parse_safe(json_dump(v, -1), 200), v);
  EXPECT_EQ(json_parse_safe(json_dump(v, 1), 200), v);
}
