/*
 * Checks reading and writing of a bank's exam settings. Reading is tried with missing or wrongly
 * typed values, with numbers out of range and with a partly valid blueprint; writing is checked by
 * reading the stored record back. The settings sit in the bank's "options" object, except the
 * subject id, which sits beside it. The last test derives a question's status from two records,
 * the question and its "qstate".
 */
#include "quiz/exam_settings.h"
#include "support/store_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void expect_defaults(const ExamSettings& e, const std::string& what) {
  EXPECT_EQ(e.pass_mark, 50) << what;
  EXPECT_EQ(e.exam_minutes, 0) << what;
  EXPECT_EQ(e.exam_questions, 0) << what;
  EXPECT_TRUE(e.blueprint.empty()) << what;
  EXPECT_TRUE(e.marking.partial) << what;
  EXPECT_EQ(e.marking.negative, 0) << what;
  EXPECT_FALSE(e.marking.cbm) << what;
  EXPECT_EQ(e.subject_id, "") << what;
}

}  // namespace

TEST(ExamSettings, DefaultsForMissingOrWrongValues) {
  // The last text gives each value the wrong type: a numeric string is not parsed and true is not
  // taken as 1. The "subject_id" inside "options" is ignored, and the one beside it is a number,
  // so it reads as "".
  for (const char* text : {R"({"name": "Bio"})", R"("options")", "null", R"({"options": [1, 2]})",
                           R"({"options": {"pass_mark": "70", "exam_minutes": true, "blueprint": [1],
                               "marking": "negative", "subject_id": "inside"}, "subject_id": 5})"}) {
    expect_defaults(exam_settings_read(json::parse(text)), text);
  }
}

TEST(ExamSettings, NumbersAreClampedOnReading) {
  struct Case {
    const char* options;
    int32_t pass_mark, minutes, questions;
  };
  // Fractions are cut, not rounded: 65.9 gives 65. The last case needs the clamp before the
  // conversion to int32_t, since neither 1e300 nor the huge integer fits; they end at 100 and
  // 1440, and the absent question count stays 0.
  for (Case c : {Case{R"({"pass_mark": 0, "exam_minutes": -5, "exam_questions": -1})", 1, 0, 0},
                 {R"({"pass_mark": 250, "exam_minutes": 2000, "exam_questions": 20000})", 100, 1440, 10000},
                 {R"({"pass_mark": 65.9, "exam_minutes": 90, "exam_questions": 40})", 65, 90, 40},
                 {R"({"pass_mark": 1e300, "exam_minutes": 18446744073709551615})", 100, 1440, 0}}) {
    const json bank = {{"options", json::parse(c.options)}};
    const ExamSettings e = exam_settings_read(bank);
    EXPECT_EQ(e.pass_mark, c.pass_mark) << c.options;
    EXPECT_EQ(e.exam_minutes, c.minutes) << c.options;
    EXPECT_EQ(e.exam_questions, c.questions) << c.options;
  }
}

TEST(ExamSettings, BlueprintMarkingAndCourse) {
  const json bank = json::parse(R"({
    "subject_id": "s1",
    "options": {"subject_id": "ignored",
                "blueprint": {"cardio": 30, "renal": "20", "pharm": 150.7, "neuro": -4, "gi": 12.9},
                "marking": {"negative": 2}}})");
  const ExamSettings e = exam_settings_read(bank);
  // Entries are judged one by one: "renal" is a string and is dropped, while 150.7 is capped to
  // 100, -4 raised to 0 and 12.9 cut to 12.
  EXPECT_EQ(e.blueprint, (std::map<std::string, int32_t>{{"cardio", 30}, {"gi", 12}, {"neuro", 0}, {"pharm", 100}}));
  EXPECT_TRUE(e.marking.partial);
  // The penalty of 2 is capped at 1; the marking keys left out keep their defaults.
  EXPECT_EQ(e.marking.negative, 1);
  EXPECT_FALSE(e.marking.cbm);
  EXPECT_EQ(e.subject_id, "s1");
}

TEST(ExamSettings, WriteReplacesOptionsAndReadsBack) {
  Store s;
  // The stray "old" key shows that a write replaces the whole options object instead of merging
  // into it, while "name" beside it must survive.
  put(s, "banks", "b1", {{"name", "Bio"}, {"options", {{"old", 1}, {"pass_mark", 10}}}, {"subject_id", "s0"}});
  ExamSettings e;
  e.pass_mark = 70;
  e.exam_minutes = 120;
  e.exam_questions = 60;
  e.blueprint = {{"cardio", 30}, {"renal", 20}};
  e.marking.partial = false;
  e.marking.negative = 0.25;
  e.marking.cbm = true;
  e.subject_id = "s1";
  const int64_t generation = s.generation;
  exam_settings_write(s, "b1", e);
  EXPECT_NE(s.generation, generation);

  const json& bank = *store_get(s, "banks", "b1");
  EXPECT_EQ(bank["options"], json::parse(R"({"pass_mark": 70, "exam_minutes": 120, "exam_questions": 60,
      "blueprint": {"cardio": 30, "renal": 20},
      "marking": {"partial": false, "negative": 0.25, "cbm": true}})"));
  EXPECT_EQ(json_get_string(bank, "name"), "Bio");
  const ExamSettings back = exam_settings_read(bank);
  EXPECT_EQ(back.pass_mark, 70);
  EXPECT_EQ(back.exam_minutes, 120);
  EXPECT_EQ(back.exam_questions, 60);
  EXPECT_EQ(back.blueprint, e.blueprint);
  EXPECT_FALSE(back.marking.partial);
  EXPECT_EQ(back.marking.negative, 0.25);
  EXPECT_TRUE(back.marking.cbm);
  EXPECT_EQ(back.subject_id, "s1");

  // Default settings clear the subject id. The check reads through the reference taken before this
  // write, so it relies on the record being edited in place.
  exam_settings_write(s, "b1", ExamSettings{});
  EXPECT_EQ(bank["subject_id"], "");

  put(s, "banks", "b2", {{"name", "Gone"}});
  store_remove(s, "banks", "b2");
  // Taken after the removal, which may itself count as a change. Writing to a deleted bank or an
  // unknown id must then leave the generation alone.
  const int64_t before = s.generation;
  exam_settings_write(s, "b2", e);
  exam_settings_write(s, "nope", e);
  EXPECT_EQ(s.generation, before);
}

// A live question's flag wins over its answers. Without one, "seen" above 0 gives "right" or
// "wrong" by "last_ok", and anything else is "new".
TEST(ExamSettings, QuestionStatus) {
  Store s;
  put(s, "questions", "flag", {{"flagged", true}});
  put(s, "qstate", "flag", {{"seen", 2}, {"last_ok", true}});
  put(s, "questions", "right", json::object());
  put(s, "qstate", "right", {{"seen", 1}, {"last_ok", true}});
  // Only a JSON true flags a question, so the text "yes" falls through to the last answer.
  put(s, "questions", "wrong", {{"flagged", "yes"}});
  put(s, "qstate", "wrong", {{"seen", 3}, {"last_ok", false}});
  put(s, "questions", "fresh", json::object());
  put(s, "questions", "unseen", json::object());
  put(s, "qstate", "unseen", {{"seen", 0}, {"last_ok", true}});
  // No question record and no "last_ok": seen once without a recorded success reads as "wrong".
  put(s, "qstate", "orphan", {{"seen", 1}});
  put(s, "questions", "dead", {{"flagged", true}});
  store_remove(s, "questions", "dead");
  // The deleted question's flag no longer counts, but its state still does, so the status is
  // "right" and not "flagged".
  put(s, "qstate", "dead", {{"seen", 1}, {"last_ok", true}});

  for (const auto& [id, status] : std::vector<std::pair<std::string, std::string>>{
           {"flag", "flagged"}, {"right", "right"}, {"wrong", "wrong"}, {"fresh", "new"}, {"unseen", "new"},
           {"orphan", "wrong"}, {"dead", "right"}, {"nope", "new"}}) {
    EXPECT_EQ(question_status(s, id), status) << id;
  }
}
