// Stored answers and marking options in their JSON forms. (Named apart from
// tests/cards/answer_test.cpp: one test program per file name.)
#include "quiz/answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Ints = std::vector<int32_t>;

json parse(const char* text) {
  json j = json_parse_safe(text);
  EXPECT_FALSE(j.is_discarded()) << text;
  return j;
}

// choice and self default to -1 because 0 is a real value for both. For conf, 0 itself means
// unset.
TEST(StoredAnswerJson, ReadsTolerantlyAndWritesOnlyWhatIsSet) {
  const StoredAnswer bare = answer_from_json(parse(R"({"answered": true})"));
  EXPECT_TRUE(bare.answered);
  EXPECT_EQ(bare.choice, -1);
  EXPECT_EQ(bare.self, -1);
  EXPECT_EQ(bare.conf, 0);
  EXPECT_TRUE(bare.choices.empty() && bare.texts.empty() && bare.matches.empty());
  EXPECT_EQ(json_dump(answer_to_json(bare), -1), R"({"answered":true})");

  struct Case {
    const char* record;
    bool answered;
    int32_t conf;
    Ints choices;
  };
  // Only a JSON true sets answered, so 1 doesn't. conf is clamped to 0..3, and choices keeps its
  // integers in their order: of 2, "3", 1.5 and 0, the first and last remain. A record that is no
  // object gives the defaults.
  const Case cases[] = {
      {R"({"answered": 1})", false, 0, {}},
      {R"({"answered": true, "conf": 9})", true, 3, {}},
      {R"({"conf": -4})", false, 0, {}},
      {R"({"choices": [2, "3", 1.5, 0]})", false, 0, {2, 0}},
      {"null", false, 0, {}},
      {"[1, 2]", false, 0, {}},
  };
  for (const Case& c : cases) {
    const StoredAnswer a = answer_from_json(parse(c.record));
    EXPECT_EQ(a.answered, c.answered) << c.record;
    EXPECT_EQ(a.conf, c.conf) << c.record;
    EXPECT_EQ(a.choices, c.choices) << c.record;
    EXPECT_EQ(a.choice, -1) << c.record;
  }
}

TEST(StoredAnswerJson, RoundTripsAndLeavesOutDefaults) {
  StoredAnswer a;
  a.answered = true;
  // Zero in choice and self must be written, or it would read back as -1.
  a.choice = 0;
  a.choices = {1, 0};
  a.texts = {"Paris", ""};
  a.matches = {2, 1, 0};
  a.self = 0;
  a.conf = 2;
  const json j = answer_to_json(a);
  EXPECT_EQ(json_dump(j, -1),
            R"({"answered":true,"choice":0,"choices":[1,0],"conf":2,"matches":[2,1,0],"self":0,"texts":["Paris",""]})");
  EXPECT_EQ(answer_to_json(answer_from_json(j)), j);

  // Back at their defaults, the three keys disappear from the output.
  a.choice = -1;
  a.self = -1;
  a.conf = 0;
  const json k = answer_to_json(a);
  for (const char* key : {"choice", "self", "conf"}) EXPECT_FALSE(k.contains(key)) << key;
}

TEST(MarkingOptionsJson, ClampsAndDefaults) {
  struct Case {
    const char* record;
    bool partial;
    double negative;
    bool cbm;
  };
  // negative is clamped to 0..1. A value that isn't a boolean leaves the default in place, so "no"
  // still reads as partial marking on.
  const Case cases[] = {
      {R"({"negative": 2.5})", true, 1, false},
      {R"({"negative": -0.25})", true, 0, false},
      {R"({"partial": "no"})", true, 0, false},
      {R"({"partial": false, "negative": 0.25, "cbm": true})", false, 0.25, true},
      {R"({"cbm": 1})", true, 0, false},
      {"null", true, 0, false},
      {"[true]", true, 0, false},
  };
  for (const Case& c : cases) {
    const MarkingOptions m = marking_from_json(parse(c.record));
    EXPECT_EQ(m.partial, c.partial) << c.record;
    EXPECT_EQ(m.negative, c.negative) << c.record;
    EXPECT_EQ(m.cbm, c.cbm) << c.record;
  }
  // Unlike a stored answer, marking options are written in full, defaults included, and negative
  // stays a float.
  const json all = marking_to_json(MarkingOptions{});
  EXPECT_EQ(json_dump(all, -1), R"({"cbm":false,"negative":0.0,"partial":true})");
}

}  // namespace
