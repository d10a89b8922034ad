// Telling a question file's format, the one import every format goes
// through, its summary line, and quizzes shared in a study group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/archive.h"
#include "core/timeid.h"
#include "exchange/questions/quiz_file.h"
#include "quiz/banks.h"
#include "support/store_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// The same archive bytes are used behind a known and an unknown extension below, so that the two
// ways of telling the format can be seen apart.
const std::string kZip = zip_write({{"quiz.xml", "<questestinterop/>"}}, true);

// A known extension settles the format whatever the bytes say: the same archive is json as
// quiz.json and qti as quiz.bin. The case of the extension is ignored, while the content mark
// ANSWER: counts only in capitals. When the content tells nothing, a .txt name still falls back to
// csv and an empty name gives an empty format, as the two rows with "hello" show.
TEST(QuestionFileFormat, ByExtensionThenContent) {
  struct Case {
    const char* path;
    std::string bytes;
    const char* format;
  };
  const Case cases[] = {
      {"quiz.json", kZip, "json"},
      {"quiz.JSON", "[]", "json"},
      {"quiz.bin", kZip, "qti"},
      {"PK", std::string("PK\x03\x04", 4), ""},  // a zip needs 5 bytes
      {"quiz.xml", "anything", "qti"},
      {"quiz.qti", "", "qti"},
      {"quiz.txt", "<questestinterop>", "qti"},
      {"quiz.gift", "ANSWER: B", "gift"},
      {"quiz.tsv", "ANSWER: B", "csv"},
      {"notes.markdown", "x", "markdown"},
      {"quiz.txt", "What?\nA. x\nB. y\nANSWER: B", "aiken"},
      {"", "ANSWER: B", "aiken"},
      {"", "answer: b", ""},
      {"", "{=a ~b}", "gift"},
      {"", "\\{=a ~b}", ""},  // the only brace is escaped
      {"", "{ a } ~", "gift"},
      {"", "{ a }", ""},
      {"", "## Q\n- [x] a", "markdown"},
      {"quiz.txt", "## Q only headings", "csv"},
      {"", "## Q only headings", ""},
      {"pasted.txt", "hello", "csv"},
      {"", "hello", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(quizfile_detect_format(c.path, c.bytes), c.format) << c.path << " " << c.bytes;
}

// The first two data rows share a case text and must end up with one case record. The third
// repeats the first question without the case and counts as already there. The last has an empty
// question and is skipped with a message.
TEST(QuestionFileImport, FilesTheReadersQuestionsIntoOneBank) {
  Store s;
  const std::string csv =
      "type,question,options,answer,case\n"
      "mcq,Which organelle makes most of the cell's energy?,Mitochondria | Ribosome,a,A shared case\n"
      "mcq,Where are the proteins of the cell assembled?,Ribosome | Nucleus,a,A shared case\n"
      "mcq,Which organelle makes most of the cell's energy?,Mitochondria | Ribosome,a,\n"
      "mcq,,x | y,a,\n";
  QuizImportResult r = quizfile_import(s, csv, "/home/me/Cells.csv", "", "Cells");
  EXPECT_EQ(quizfile_import_summary(r), "2 questions added, 1 case, 1 already there, 1 skipped, 1 quiz made.");
  ASSERT_EQ(r.messages.size(), 1u);
  // rfind at position 0 tests for a prefix. Rows are counted with the header as row 1, so the
  // fourth data row is row 5.
  EXPECT_EQ(r.messages[0].rfind("Row 5: ", 0), 0u) << r.messages[0];
  EXPECT_EQ(json_get_string(*store_get(s, "banks", r.bank_id), "name"), "Cells");
  Strings case_ids;
  for (const json* q : store_list(s, "questions")) case_ids.push_back(json_get_string(*q, "case_id"));
  ASSERT_EQ(case_ids.size(), 2u);
  EXPECT_EQ(case_ids[0], case_ids[1]);
  const json* c = store_get(s, "cases", case_ids[0]);
  ASSERT_TRUE(c);
  EXPECT_EQ(json_get_string(*c, "text"), "A shared case");
  EXPECT_EQ(json_get_string(*c, "bank_id"), r.bank_id);

  // Again into the same bank: the questions with a case come back under a
  // new case record; the one without counts as already there.
  r = quizfile_import(s, csv, "Cells.csv", r.bank_id, "Cells");
  EXPECT_EQ(quizfile_import_summary(r), "2 questions added, 1 case, 1 already there, 1 skipped.");

  // A target that was deleted meanwhile gives way to the default name.
  const std::string gone = quiz_bank_find_or_create(s, "Gone");
  store_remove(s, "banks", gone);
  // The bank id no longer finds a live bank and the name is empty too, so the question ends up in
  // a bank called Imported.
  r = quizfile_import(s, "What is 2+2?\nA. 3\nB. 4\nANSWER: B\n", "pasted.txt", gone, "");
  EXPECT_EQ(json_get_string(*store_get(s, "banks", r.bank_id), "name"), "Imported");
  EXPECT_EQ(r.added, 1);
}

// Where the reader has a complaint of its own, it follows the general sentence, as in the GIFT
// row. One store serves all rows, so the counts at the end cover every failed import: not even the
// bank named Imported may be left behind.
TEST(QuestionFileImport, ErrorsWriteNothing) {
  Store s;
  struct Case {
    const char* path;
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {"notes", "hello",
       "Couldn't tell what format this is (Vardel Dedur .json, CSV, Aiken, GIFT, QTI .zip/.xml or Markdown)."},
      {"quiz.gift", "No braces here", "No questions found in the file. No answer block {...}: No braces here"},
      {"quiz.md", "no headings", "No questions found in the file."},
      {"quiz.json", "nothing", "This isn't a Vardel Dedur quiz file."},
      {"quiz.qti", "", "No questions found in the file."},
  };
  for (const Case& c : cases) {
    const QuizImportResult r = quizfile_import(s, c.bytes, c.path, "", "Imported");
    EXPECT_EQ(r.error, c.error) << c.path;
    EXPECT_EQ(quizfile_import_summary(r), c.error);
  }
  EXPECT_EQ(store_count(s, "banks"), 0);
  EXPECT_EQ(store_count(s, "questions"), 0);
  EXPECT_EQ(store_count(s, "cases"), 0);
}

TEST(QuestionFileImport, SummaryWords) {
  QuizImportResult r;
  EXPECT_EQ(quizfile_import_summary(r), "0 questions added.");
  r.added = 1;
  r.cases_added = 1;
  r.banks_made = 1;
  EXPECT_EQ(quizfile_import_summary(r), "1 question added, 1 case, 1 quiz made.");
  // The values follow the member order of the struct, not the order of the summary's phrases: the
  // third number is the 1 that comes out as skipped.
  r = {3, 2, 1, 2, 3, {}, "", ""};
  EXPECT_EQ(quizfile_import_summary(r), "3 questions added, 2 cases, 2 already there, 1 skipped, 3 quizzes made.");
  // The counts are still set here; the error replaces them all in the summary.
  r.error = "Broken.";
  EXPECT_EQ(quizfile_import_summary(r), "Broken.");
}

// The caller's name decides the bank, not the name inside the package, and both questions land
// there although q2 names a bank the package doesn't list. No case c9 is defined, so that
// reference is dropped and the question kept. The entry that is no object is not counted as
// skipped.
TEST(SharedQuiz, FreshRecordIdsAndCasesKept) {
  Store s;
  const json package = json_parse_safe(R"({
    "banks": [{"id": ""}, {"id": "sb1", "name": "Their name"}],
    "cases": [{"id": "c1", "bank": "sb1", "title": "Ward", "text": "A woman of 30."}],
    "questions": [
      {"id": "q1", "bank": "sb1", "case_id": "c1", "stem": "What is the likely diagnosis here?", "options": ["A", "B"]},
      {"id": "q2", "bank": "elsewhere", "stem": "Which test comes first?", "options": ["X", "Y"], "case_id": "c9"},
      "not an object"]})");
  QuizImportResult r = quizfile_read_shared(s, package, "Group::Cardio");
  EXPECT_EQ(quizfile_import_summary(r), "2 questions added, 1 case, 2 quizzes made.");
  EXPECT_EQ(json_get_string(*store_get(s, "banks", r.bank_id), "name"), "Group::Cardio");
  std::string case_id;
  for (const json* q : store_list(s, "questions")) {
    const std::string id = json_get_string(*q, "id");
    EXPECT_TRUE(quizfile_is_record_id(id)) << id;
    EXPECT_EQ(json_get_string(*q, "bank_id"), r.bank_id);
    if (json_get_string(*q, "stem") == "Which test comes first?") EXPECT_FALSE(q->contains("case_id"));
    // The stem picks out the question, so the check doesn't depend on the order in which the store
    // lists its records.
    if (json_get_string(*q, "stem") == "What is the likely diagnosis here?") case_id = json_get_string(*q, "case_id");
  }
  ASSERT_TRUE(quizfile_is_record_id(case_id));
  EXPECT_EQ(json_get_string(*store_get(s, "cases", case_id), "text"), "A woman of 30.");

  // Read twice: the question without a case is already there, the other
  // comes again with a case record of its own.
  r = quizfile_read_shared(s, package, "Group::Cardio");
  EXPECT_EQ(quizfile_import_summary(r), "1 question added, 1 case, 1 already there.");

  // No bank id at all, a package of another type, and an empty name.
  r = quizfile_read_shared(s, json::array({1}), "");
  // A list in place of an object is no error: a bank is still made, and it is called Quiz because
  // no name was given.
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(json_get_string(*store_get(s, "banks", r.bank_id), "name"), "Quiz");
}

}  // namespace
