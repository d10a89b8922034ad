/*
 * Checks the path of a question between its JSON record, the Question struct and the Store.
 * Reading is tolerant: values of the wrong type or out of range are replaced, clamped or skipped.
 * Writing emits the keys that suit the question's kind, so a record reaches a stable text after
 * one pass. Saving lays those keys over the stored record and keeps keys that Question doesn't
 * know. Two text rules are checked at the end: options that keep their place, and blanks in a
 * stem.
 */
#include "quiz/question.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json_util.h"

namespace {

using Texts = std::vector<std::string>;

// A mistake in a test's JSON literal is reported with its text, so it isn't taken for tolerant
// reading of a bad record.
json parse(const char* text) {
  json j = json_parse_safe(text);
  EXPECT_FALSE(j.is_discarded()) << text;
  return j;
}

TEST(QuestionRead, KindsAndClampsAreTolerant) {
  struct Case {
    const char* record;
    const char* type;
  };
  // Kinds are matched by exact case, so "TF" is as unknown as "essay" and both fall back to mcq.
  const Case cases[] = {
      {R"({"type": "TF"})", "mcq"},        {R"({"type": "essay"})", "mcq"}, {R"({})", "mcq"},
      {R"({"type": 3})", "mcq"},           {R"({"type": "emq"})", "emq"},   {R"({"type": "numeric"})", "numeric"},
  };
  for (const Case& c : cases) EXPECT_EQ(question_from_json(parse(c.record)).type, c.type) << c.record;

  const Question q = question_from_json(
      parse(R"({"type": "tf", "options": ["Yes", "No"], "difficulty": 7, "tolerance": -0.5, "tolerance_pct": -3,)"
            R"( "answers": [0, 2.0, "1", 3], "flagged": 1, "answer": 5e12, "created_at": 1700000000123})"));
  // The record's own "Yes" and "No" are ignored: both true/false kinds have fixed options, which
  // keeps the meaning of answer 0 and 1 the same everywhere.
  EXPECT_EQ(q.options, (Texts{"True", "False"}));
  EXPECT_EQ(q.difficulty, 3);
  // Tolerances lose their sign rather than being clamped to zero: -0.5 reads as 0.5 and -3 as 3.
  EXPECT_EQ(q.tolerance, 0.5);
  EXPECT_EQ(q.tolerance_pct, 3);
  // Only JSON integers count: 2.0 is a float and "1" a string, so both are skipped and 0 and 3
  // remain.
  EXPECT_EQ(q.answers, (std::vector<int32_t>{0, 3}));
  EXPECT_FALSE(q.flagged);
  // A value too large for 32 bits stops at a limit that fits, while created_at below needs the
  // full 64 bits.
  EXPECT_EQ(q.answer, 1000000000);
  EXPECT_EQ(q.created_at, 1700000000123);
  EXPECT_EQ(question_from_json(parse(R"({"difficulty": -2})")).difficulty, 0);
  EXPECT_EQ(question_from_json(parse(R"({"type": "tfr"})")).options, (Texts{"True", "False"}));

  for (const json& not_object : {json(nullptr), json::array({1, 2}), json("mcq")}) {
    const Question d = question_from_json(not_object);
    EXPECT_EQ(d.type, "mcq");
    EXPECT_TRUE(d.stem.empty() && d.options.empty());
  }
}

TEST(QuestionRead, BlanksPairsAndStemsSkipMalformedElements) {
  const Question q = question_from_json(parse(
      R"({"blanks": [["Paris", 5, "paris"], "Rome", 7],)"
      R"( "pairs": [["a", "b"], ["c"], ["d", 1], {"x": "y"}, ["e", "f", "g"]],)"
      R"( "stems": [{"text": "Night sweats", "answer": 2}, "loose", {"answer": 1.9}, {"text": 4}]})"));
  // A malformed blank becomes an empty list instead of vanishing, so the blanks after it keep
  // their index. A bare string counts as a list of one, and the 5 among the texts is dropped.
  ASSERT_EQ(q.blanks.size(), 3u);
  EXPECT_EQ(q.blanks[0], (Texts{"Paris", "paris"}));
  EXPECT_EQ(q.blanks[1], (Texts{"Rome"}));
  EXPECT_TRUE(q.blanks[2].empty());
  // A pair must be an array of exactly two strings. The other four elements fail on length, on
  // type or by being an object.
  ASSERT_EQ(q.pairs.size(), 1u);
  EXPECT_EQ(q.pairs[0], (std::pair<std::string, std::string>{"a", "b"}));
  // Only "loose" is dropped, as it is no object. The others stay even with a missing or mistyped
  // field, and 1.9 is cut to 1.
  ASSERT_EQ(q.stems.size(), 3u);
  EXPECT_EQ(q.stems[0].text, "Night sweats");
  EXPECT_EQ(q.stems[0].answer, 2);
  EXPECT_EQ(q.stems[1].answer, 1);
  EXPECT_EQ(q.stems[2].text, "");
  EXPECT_EQ(question_from_json(parse(R"({"blanks": "Paris", "pairs": {}, "stems": 3})")).blanks.size(), 0u);
}

TEST(QuestionWrite, KeysFollowTheKind) {
  Question s;
  s.type = "short";
  // Leftovers of another kind, as when a question was multi before, must not reach the record of a
  // short answer question.
  s.options = {"left over"};
  s.answer = 2;
  s.answers = {1};
  s.model = "Mitral";
  const json js = question_to_json(s);
  // For this kind options and answer are still written, but with neutral values, whereas answers
  // is left out altogether.
  EXPECT_EQ(js["options"], json::array());
  EXPECT_EQ(js["answer"], 0);
  EXPECT_FALSE(js.contains("answers"));
  EXPECT_EQ(js["model"], "Mitral");
  for (const char* key : {"id", "bank_id", "created_at", "bloom", "source", "notes", "case_id", "unit", "theme"}) {
    EXPECT_FALSE(js.contains(key)) << key;
  }
  for (const char* key : {"type", "stem", "explanation", "tags", "difficulty", "report", "flagged"}) {
    EXPECT_TRUE(js.contains(key)) << key;
  }

  Question n;
  n.type = "numeric";
  n.value = 3;
  const json jn = question_to_json(n);
  // An empty unit is written for numeric, though the short question above has no such key.
  EXPECT_EQ(jn["unit"], "");
  // A whole number such as 3 must still be written as a float, so the type in the record doesn't
  // depend on the value.
  EXPECT_TRUE(jn["value"].is_number_float());
  EXPECT_TRUE(jn["tolerance"].is_number_float());
}

// Written, read and written again gives the same text for every kind.
TEST(QuestionWrite, RoundTripsEveryKind) {
  // One record for each of the ten kinds. Parentheses join the literals of a long record into one
  // array element.
  const char* records[] = {
      (R"({"type": "mcq", "stem": "Which?", "options": ["A", "None of the above"], "answer": 1,)"
       R"( "option_expl": ["no", "yes"], "tags": ["cardio::valves"], "difficulty": 2, "bloom": "apply",)"
       R"( "source": "Lecture 3", "notes": "mine", "report": "typo", "flagged": true, "case_id": "c1"})"),
      R"({"type": "multi", "stem": "S", "options": ["a", "b", "c"], "answers": [0, 2]})",
      R"({"type": "tf", "stem": "S", "answer": 1})",
      R"({"type": "tfr", "stem": "S", "answer": 0, "model": "Because"})",
      R"({"type": "fill", "stem": "___ is in ___", "blanks": [["Paris", "paris"], [], ["Rome"]]})",
      R"({"type": "short", "stem": "S", "model": "M", "keywords": ["mitral|bicuspid", "left"]})",
      R"({"type": "numeric", "stem": "g?", "value": 9.81, "tolerance": 0.1, "tolerance_pct": 2.5, "unit": "m/s2"})",
      R"({"type": "match", "stem": "S", "pairs": [["a", "b"], ["c", "d"]]})",
      R"({"type": "order", "stem": "S", "items": ["1", "2", "3"]})",
      (R"({"type": "emq", "stem": "", "theme": "Lumps", "options": ["x", "y", "z"],)"
       R"( "stems": [{"text": "t1", "answer": 2}, {"text": "t2", "answer": 0}]})"),
  };
  for (const char* text : records) {
    // The first write may add default keys the source lacks, so the text is compared from the
    // first write to the second.
    const json first = question_to_json(question_from_json(parse(text)));
    const json second = question_to_json(question_from_json(first));
    EXPECT_EQ(json_dump(first, -1), json_dump(second, -1)) << text;
    // Every key of the source record survives.
    const json source = parse(text);
    for (auto it = source.begin(); it != source.end(); ++it) {
      // A lost key reads as null here, which equals none of the source values.
      EXPECT_EQ(first.value(it.key(), json()), it.value()) << text << " key " << it.key();
    }
  }
}

class QuestionSaveTest : public ::testing::Test {
 protected:
  Store s_;
};

TEST_F(QuestionSaveTest, ChangingKindDropsTheOldKindsKeysAndKeepsTheRest) {
  Question q = question_from_json(
      parse(R"({"type": "multi", "stem": "S", "options": ["a", "b"], "answers": [0, 1], "bloom": "apply",)"
            R"( "source": "Lecture 3", "notes": "mine"})"));
  q.bank_id = "b1";
  json& first = question_save(s_, q);
  // The save assigns the id, and copying it back into q makes the second save update this record
  // instead of adding another.
  q.id = json_get_string(first, "id");
  ASSERT_EQ(q.id.size(), 32u);
  const int64_t created = json_get_int64(first, "created_at", 0);
  (*store_get(s_, "questions", q.id))["imported_from"] = "file";

  q.type = "mcq";
  q.answer = 1;
  q.bloom.clear();
  q.source.clear();
  q.notes.clear();
  const int64_t gen = s_.generation;
  json& saved = question_save(s_, q);
  EXPECT_EQ(&saved, store_get(s_, "questions", q.id));
  EXPECT_NE(s_.generation, gen);
  // "answers" goes because mcq has no such key, the other three because their fields were cleared.
  // A save that only added keys would leave all four behind.
  for (const char* key : {"answers", "bloom", "source", "notes"}) EXPECT_FALSE(saved.contains(key)) << key;
  // The test never sets created_at in q, yet the time from the first save survives.
  EXPECT_EQ(json_get_int64(saved, "created_at", 0), created);
  EXPECT_EQ(json_get_string(saved, "imported_from"), "file");
  EXPECT_EQ(json_get_string(saved, "type"), "mcq");
  EXPECT_EQ(json_get_string(saved, "bank_id"), "b1");
  EXPECT_EQ(store_count(s_, "questions"), 1);
}

TEST_F(QuestionSaveTest, ADeletedRecordIsStoredAgainUnderItsId) {
  json old = {{"id", "q1"}, {"type", "tf"}, {"stem", "Old"}};
  store_put(s_, "questions", old);
  store_remove(s_, "questions", "q1");
  // The removed record is hidden from store_get, so the save has to bring the id back to life, not
  // just find a live record.
  ASSERT_EQ(store_get(s_, "questions", "q1"), nullptr);

  Question q;
  q.id = "q1";
  q.stem = "New";
  json& saved = question_save(s_, q);
  EXPECT_EQ(json_get_string(saved, "id"), "q1");
  const json* live = store_get(s_, "questions", "q1");
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(json_get_string(*live, "stem"), "New");
}

TEST(QuestionPinned, OptionsThatKeepTheirPlace) {
  struct Case {
    const char* option;
    bool pinned;
  };
  // Case, outer spaces and trailing punctuation don't matter, but the phrase must be complete:
  // "Both" alone isn't pinned, nor is "None of these answers", which goes on after the phrase.
  const Case cases[] = {
      {"None of the above.", true}, {"  ALL OF THE ABOVE!! ", true}, {"I don't know", true},
      {"Both A and C", true},       {"neither of them", true},       {"All of these", true},
      {"none of these.!.", true},   {"None of these answers", false}, {"Neither", false},
      {"Both", false},              {"Lymphoma", false},             {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(question_has_fixed_option_order(c.option), c.pinned) << c.option;
}

// A run of three or more "_" is one blank; two are none.
TEST(QuestionBlanks, CountsRunsOfThreeOrMore) {
  struct Case {
    const char* text;
    int32_t blanks;
  };
  // Seven "_" in a row are one blank, not two. In the last case the runs are six, two and three
  // long, so two count.
  const Case cases[] = {{"", 0},          {"__", 0},        {"___", 1},         {"____", 1},
                        {"_______", 1},   {"a ___ b ___", 2}, {"___ ___", 2},   {"a__b__c", 0},
                        {"x___y__z", 1},  {"______ __ ___", 2}};
  for (const Case& c : cases) EXPECT_EQ(question_count_blanks(c.text), c.blanks) << c.text;
}

}  // namespace
