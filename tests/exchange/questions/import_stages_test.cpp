// The import in two stages (read without the Store, then stored a slice at a
// time) against the one-shot import: the same result and the same records
// for every format, and a large GIFT file stored over several slices.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "exchange/questions/quiz_file.h"
#include "quiz/banks.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

using Strings = std::vector<std::string>;

// A bank "b1" that already holds one question of the fixtures.
void seed(Store& s) {
  put(s, "banks", "b1", {{"name", "Cardiology"}});
  Question q;
  q.type = "mcq";
  // The same stem appears in the GIFT text and in own_file below; that is what makes the imports
  // into "b1" meet a question that is already there.
  q.stem = "Which valve lies between the left atrium and the left ventricle?";
  q.options = {"mitral", "aortic"};
  q.bank_id = "b1";
  question_save(s, q);
}

// What the import wrote, without the random ids: bank name, stem, case text.
Strings written(Store& s) {
  Strings out;
  for (const json* q : store_list(s, "questions")) {
    const json* bank = store_get(s, "banks", json_get_string(*q, "bank_id"));
    const json* c = store_get(s, "cases", json_get_string(*q, "case_id"));
    // A question whose bank isn't found shows as "?", and one without a case ends in an empty
    // text, so a lost link shows up as a difference between the two stores.
    out.push_back((bank ? json_get_string(*bank, "name") : "?") + " | " + json_get_string(*q, "stem") + " | " +
                  (c ? json_get_string(*c, "text") : ""));
  }
  // Sorted so that two stores with the same records compare equal whatever order they list them
  // in.
  std::sort(out.begin(), out.end());
  return out;
}

void expect_same(const QuizImportResult& a, const QuizImportResult& b, Store& sa, Store& sb, const std::string& name) {
  EXPECT_EQ(a.added, b.added) << name;
  EXPECT_EQ(a.already_there, b.already_there) << name;
  EXPECT_EQ(a.skipped, b.skipped) << name;
  EXPECT_EQ(a.cases_added, b.cases_added) << name;
  EXPECT_EQ(a.banks_made, b.banks_made) << name;
  EXPECT_EQ(a.messages, b.messages) << name;
  EXPECT_EQ(a.error, b.error) << name;
  // The id of a new bank is random and differs between the two stores, so only its presence is
  // compared. The seeded "b1" is the same in both and must match exactly.
  EXPECT_EQ(a.bank_id.empty(), b.bank_id.empty()) << name;
  if (a.bank_id == "b1" || b.bank_id == "b1") EXPECT_EQ(a.bank_id, b.bank_id) << name;
  EXPECT_EQ(written(sa), written(sb)) << name;
  EXPECT_EQ(store_count(sa, "cases"), store_count(sb, "cases")) << name;
  EXPECT_EQ(store_count(sa, "banks"), store_count(sb, "banks")) << name;
}

// Stores with no time at all: one item per step.
QuizImportResult staged(Store& s, std::string_view bytes, std::string_view path, const std::string& target,
                        const std::string& name, int* steps) {
  QuizImportStore job = quizfile_import_store_begin(quizfile_import_read(bytes, path), target, name);
  *steps = 0;
  while (!quizfile_import_store_step(s, job, std::chrono::microseconds(0))) ++*steps;
  EXPECT_EQ(job.done, job.total);
  return job.result;
}

// Builds the file in a Store of its own, so the importing store knows neither its bank nor its
// case beforehand.
std::string own_file() {
  Store s;
  const std::string bank = quiz_bank_find_or_create(s, "Export::Heart");
  json record = {{"bank_id", bank}, {"title", "A man"}, {"text", "A man of 60."}};
  const std::string c = json_get_string(store_put(s, "cases", record), "id");
  std::vector<std::string> ids;
  const char* const stems[] = {"What does his ECG show?", "Which drug first?",
                               "Which valve lies between the left atrium and the left ventricle?"};
  for (const char* stem : stems) {
    Question q;
    q.type = "mcq";
    q.stem = stem;
    q.options = {"one", "two"};
    q.bank_id = bank;
    // Compares pointers, not text, which works because `stem` is copied from this very array.
    if (stem != stems[2]) q.case_id = c;  // the last one is in the seeded bank already
    ids.push_back(json_get_string(question_save(s, q), "id"));
  }
  return quizfile_export_json(s, ids);
}

TEST(QuestionImportStages, SameAsTheOneShotImportForEveryFormat) {
  struct Case {
    const char* name;
    std::string path;
    std::string bytes;
    const char* target;
  };
  const std::string qti = read_file_raw(std::string(VD_TEST_DIR) + "/fixtures/qti/single.xml");
  // Three blocks for three outcomes: the first repeats the seeded question, the second is new, and
  // the third has a brace that never closes and so can't become a question.
  const std::string gift =
      "::Heart:: Which valve lies between the left atrium and the left ventricle? {=mitral ~aortic}\n\n"
      "::Lungs:: Gas exchange happens in the alveoli. {T}\n\n::Bad:: {\n";
  const Case cases[] = {
      {"csv with a case and a bad row", "Cells.csv",
       "type,question,options,answer,case\n"
       "mcq,Which organelle makes most of the cell's energy?,Mitochondria | Ribosome,a,A shared case\n"
       "mcq,Where are the proteins of the cell assembled?,Ribosome | Nucleus,a,A shared case\n"
       "mcq,,x | y,a,\n",
       ""},
      {"aiken into the bank", "pasted.txt", "What pumps blood?\nA. Heart\nB. Lung\nANSWER: A\n", "b1"},
      {"gift with a duplicate, into the bank", "heart.gift", gift, "b1"},
      {"gift into a new bank", "heart.gift", gift, ""},
      {"markdown", "notes.md", "## Question 1 (MCQ)\nWhat is it?\n- [x] a\n- [ ] b\n## (True / false)\nSky?\nAnswer: yes\n", ""},
      {"qti", "single.xml", qti, ""},
      {"own file into the bank", "mine.json", own_file(), "b1"},
      {"own file new", "mine.json", own_file(), ""},
      {"ai reply list", "reply.json", R"([{"question": "What is 2+2?", "options": ["3", "4"], "answer": 1}])", ""},
      {"not an own file", "x.json", "{}", ""},
      {"unknown", "x.dat", "nothing", ""},
      {"no questions", "x.gift", "// nothing\n", ""},
  };
  for (const Case& c : cases) {
    // Both stores start from the same records, so any later difference comes from the way of
    // importing.
    Store one, two;
    seed(one);
    seed(two);
    const QuizImportResult a = quizfile_import(one, c.bytes, c.path, c.target, "Imported");
    int steps = 0;
    const QuizImportResult b = staged(two, c.bytes, c.path, c.target, "Imported", &steps);
    expect_same(a, b, one, two, c.name);
    // With one item per step, two or more items need at least one call that returns false. Files
    // with fewer items may finish at once and prove nothing here.
    if (a.added + a.already_there + a.skipped > 1 && std::string(c.name) != "ai reply list")
      EXPECT_GT(steps, 0) << c.name;
  }
}

TEST(QuestionImportStages, FiveThousandGiftQuestionsOverSeveralSlices) {
  std::string gift;
  // The running number is in every stem, so no two are equal and none is taken for a duplicate;
  // that is why all 5000 must be added.
  for (int i = 0; i < 5000; ++i)
    gift += "::Q" + std::to_string(i) + ":: In trial number " + std::to_string(i) + " which drug lowered pressure " +
            std::to_string(i * 7) + "? {=drug" + std::to_string(i) + " ~placebo}\n\n";
  Store one, two;
  seed(one);
  seed(two);
  const QuizImportResult a = quizfile_import(one, gift, "trials.gift", "", "Trials");
  QuizImportStore job = quizfile_import_store_begin(quizfile_import_read(gift, "trials.gift"), "", "Trials");
  // The total is known before anything is stored, so progress can be shown from the first slice
  // on.
  EXPECT_EQ(job.total, 5000u);
  int slices = 0;
  size_t last_done = 0;
  // Each call gets 2 milliseconds. `done` may stand still or grow between calls, but never fall.
  while (!quizfile_import_store_step(two, job, std::chrono::microseconds(2000))) {
    ++slices;
    EXPECT_GE(job.done, last_done);
    last_done = job.done;
  }
  // Makes sure the work really was split; otherwise the comparison below would only repeat a
  // one-shot import.
  EXPECT_GT(slices, 1);
  EXPECT_EQ(a.added, 5000);
  expect_same(a, job.result, one, two, "5000");
}

}  // namespace
