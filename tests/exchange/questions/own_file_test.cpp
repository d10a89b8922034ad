// The own quiz file: what is written, importing it into empty and full banks,
// ids the file may and may not keep, AI replies given as ".json", and the
// questions of a set exam.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "core/timeid.h"
#include "exchange/questions/quiz_file.h"
#include "quiz/banks.h"
#include "support/store_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// No id is given, so the saved record that question_save returns is where the new id comes from.
// All questions made here share options and answer; they differ in stem and case only.
std::string add_question(Store& s, const std::string& bank, const std::string& stem, const std::string& case_id = "") {
  Question q;
  q.bank_id = bank;
  q.stem = stem;
  q.options = {"Mitochondria", "Ribosome", "Nucleus"};
  q.answer = 0;
  q.case_id = case_id;
  q.tags = {"cells"};
  return json_get_string(question_save(s, q), "id");
}

// The bank must be live: the result of store_get is dereferenced without a check.
std::string bank_name(Store& s, const std::string& id) { return json_get_string(*store_get(s, "banks", id), "name"); }

Strings live_ids(Store& s, const char* collection) {
  Strings ids;
  store_for_each_live(s, collection, [&](const json& r) { ids.push_back(json_get_string(r, "id")); });
  return ids;
}

// A bank with an option of its own, one case, and two questions of which only q1 refers to the
// case. The bank is made first because the case and the questions carry its id. Each test builds
// its own, so changes to the store don't carry over.
struct Fixture {
  Store s;
  std::string bank, c, q1, q2;
  Fixture() {
    bank = quiz_bank_find_or_create(s, "Cells");
    json* b = store_get(s, "banks", bank);
    (*b)["options"] = {{"pass_mark", 70}};
    json record = {{"bank_id", bank}, {"title", "Ward"}, {"text", "A man of 60 with chest pain."}};
    c = json_get_string(store_put(s, "cases", record), "id");
    q1 = add_question(s, bank, "Which organelle makes most of the cell's energy?", c);
    q2 = add_question(s, bank, "Where are proteins assembled from amino acids?");
  }
};

TEST(OwnQuizFile, WritesSortedKeysOneBlankIndentAndOnlyLiveRecords) {
  Fixture f;
  const std::string text = quizfile_export_json(f.s, {f.q2, "gone", f.q1});
  const json file = json_parse_safe(text);
  ASSERT_TRUE(file.is_object());
  // A parsed object lists its keys sorted whatever their order in the text, so this checks which
  // keys exist. The comparison of the first 12 characters below shows that "banks" also comes
  // first in the text itself.
  Strings keys;
  for (auto it = file.begin(); it != file.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (Strings{"banks", "cases", "exported_at", "format", "questions", "version"}));
  EXPECT_EQ(text.substr(0, 12), "{\n \"banks\": ");
  // A record in a list sits two levels down: two blanks before its brace and three before its
  // members.
  EXPECT_NE(text.find("\n  {\n   \"description\": \"\",\n   \"id\": "), std::string::npos) << text;
  EXPECT_EQ(file["format"], "vizivudader-quiz");
  EXPECT_EQ(file["version"], 1);
  ASSERT_EQ(file["questions"].size(), 2u);
  EXPECT_EQ(file["questions"][0]["id"], f.q2);  // the caller's order
  // In the file the member is called "bank"; the store's records call it "bank_id".
  EXPECT_EQ(file["questions"][1]["bank"], f.bank);
  EXPECT_EQ(file["questions"][1]["case_id"], f.c);
  EXPECT_EQ(file["banks"][0]["options"]["pass_mark"], 70);
  EXPECT_EQ(file["cases"][0]["text"], "A man of 60 with chest pain.");

  // A case or bank that is gone is passed over.
  store_remove(f.s, "cases", f.c);
  // The question still carries the case's id after the case is removed, so the export has to look
  // the record up and leave it out of the list.
  EXPECT_TRUE(json_parse_safe(quizfile_export_json(f.s, {f.q1}))["cases"].empty());
  EXPECT_TRUE(json_parse_safe(quizfile_export_json(f.s, {}))["questions"].empty());
}

// The file's bank is filed below the bank chosen as target, which gives "Biology::Cells". Only
// that one counts as made, since Biology was there before. On the second import the ids are found
// with the same content, so neither the questions nor the case nor the bank is counted as new.
TEST(OwnQuizFile, ImportIntoAnotherStoreThenAgain) {
  Fixture from;
  const std::string text = quizfile_export_json(from.s, {from.q1, from.q2});
  Store s;
  const std::string biology = quiz_bank_find_or_create(s, "Biology");
  QuizImportResult r = quizfile_import_json(s, text, biology, "Imported");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.added, 2);
  EXPECT_EQ(r.cases_added, 1);
  EXPECT_EQ(r.banks_made, 1);
  EXPECT_EQ(bank_name(s, r.bank_id), "Biology::Cells");
  EXPECT_EQ(store_get(s, "banks", r.bank_id)->at("options").at("pass_mark"), 70);
  // The file's record ids are kept; the question still points at its case.
  ASSERT_TRUE(store_get(s, "questions", from.q1));
  EXPECT_EQ(json_get_string(*store_get(s, "questions", from.q1), "case_id"), from.c);
  EXPECT_EQ(json_get_string(*store_get(s, "questions", from.q1), "bank_id"), r.bank_id);
  EXPECT_EQ(quizfile_import_summary(r), "2 questions added, 1 case, 1 quiz made.");

  r = quizfile_import_json(s, text, biology, "Imported");
  EXPECT_EQ(quizfile_import_summary(r), "0 questions added, 2 already there.");

  // An edited copy is saved over; an edit that leaves it unusable is skipped
  // and the stored one stays.
  json file = json_parse_safe(text);
  // The file was exported as q1, q2, so index 0 is q1 and index 1 is q2. Saving over an existing
  // question counts as added.
  file["questions"][0]["stem"] = "Which organelle makes ATP?";
  file["questions"][1]["options"] = json::array();
  r = quizfile_import_json(s, json_dump(file, -1), biology, "Imported");
  EXPECT_EQ(r.added, 1);
  EXPECT_EQ(r.skipped, 1);
  EXPECT_EQ(json_get_string(*store_get(s, "questions", from.q1), "stem"), "Which organelle makes ATP?");
  // q2 keeps its three options: the copy without options was refused before anything was written.
  EXPECT_EQ(store_get(s, "questions", from.q2)->at("options").size(), 3u);
}

TEST(OwnQuizFile, FileIdsNeverPickDeletedOrForeignRecords) {
  Store s;
  const std::string bank = quiz_bank_find_or_create(s, "Mine");
  const std::string mine = add_question(s, bank, "A stem of my own about the heart valves?");
  // A proper record id whose record was deleted. Taking it over from the file would bring the
  // deleted question back, so the import has to give that question another id.
  const std::string dead = id_new();
  put(s, "questions", dead, {{"bank_id", bank}, {"stem", "x"}});
  store_remove(s, "questions", dead);
  // This record is live, but its id doesn't have the form of a record id. A file that names it
  // must not overwrite it.
  put(s, "questions", "short-id", {{"bank_id", bank}, {"stem", "A short id question?"}});
  const json item = {{"stem", "Which organelle makes most of the cell's energy?"},
                     {"options", {"Mitochondria", "Ribosome"}},
                     {"answer", 0}};
  json file = {{"format", "vizivudader-quiz"}, {"questions", json::array()}};
  for (const std::string& id : {dead, std::string("short-id"), std::string("not a record id")}) {
    json q = item;
    q["id"] = id;
    // Each question gets a stem of its own, so none is passed over as already there and all three
    // must be added.
    q["stem"] = "Question filed under " + id + " about cells and their parts?";
    file["questions"].push_back(q);
  }
  const QuizImportResult r = quizfile_import_json(s, json_dump(file, -1), bank, "");
  EXPECT_EQ(r.added, 3);
  EXPECT_FALSE(store_get(s, "questions", dead));                                   // stays deleted
  EXPECT_EQ(json_get_string(*store_get(s, "questions", "short-id"), "stem"), "A short id question?");
  // Counting live records shows that nothing was overwritten: two from before and three added.
  EXPECT_EQ(live_ids(s, "questions").size(), 5u);  // mine, short-id and three new ones
  for (const std::string& id : live_ids(s, "questions")) {
    if (id != "short-id") EXPECT_TRUE(quizfile_is_record_id(id)) << id;
  }
  EXPECT_TRUE(store_get(s, "questions", mine));
}

TEST(OwnQuizFile, ReferencesTheFileDoesNotDefine) {
  Store s;
  // The extra pair of braces makes "cases" a list with one object; without it the key and value
  // pairs would become the object itself.
  json file = {{"format", "vizivudader-quiz"},
               {"cases", {{{"id", "k1"}, {"bank", "nowhere"}, {"title", "T"}, {"text", "Case text"}}}},
               {"questions",
                {{{"stem", "Where are proteins assembled?"}, {"options", {"Ribosome", "Golgi"}}, {"bank", "b9"},
                  {"case_id", "k1"}},
                 {{"stem", "Which organelle stores the DNA?"}, {"options", {"Nucleus", "Vacuole"}},
                  {"case_id", "undefined"}},
                 7,
                 {{"stem", ""}, {"options", {"a", "b"}}}}}};
  // Neither a target bank nor a banks list is given, so both questions go into a new bank with the
  // name passed last, including the one that names the undefined "b9".
  const QuizImportResult r = quizfile_import_json(s, json_dump(file, -1), "", "Pasted questions");
  EXPECT_EQ(r.added, 2);
  EXPECT_EQ(r.skipped, 1);  // the empty stem; 7 is not counted
  EXPECT_EQ(r.bank_id, "");  // no banks list
  EXPECT_EQ(r.banks_made, 1);
  // The result carries no bank id in this case, so the bank is looked up among the live records.
  const Strings banks = live_ids(s, "banks");
  ASSERT_EQ(banks.size(), 1u);
  EXPECT_EQ(bank_name(s, banks[0]), "Pasted questions");
  for (const json* q : store_list(s, "questions")) {
    EXPECT_EQ(json_get_string(*q, "bank_id"), banks[0]);
    // A reference to a case the file doesn't define is removed, and the question is kept without
    // it.
    if (json_get_string(*q, "stem") == "Which organelle stores the DNA?") EXPECT_FALSE(q->contains("case_id"));
  }
  // "k1" is no record id, so the case got a new one.
  ASSERT_EQ(live_ids(s, "cases").size(), 1u);
  EXPECT_TRUE(quizfile_is_record_id(live_ids(s, "cases")[0]));
}

TEST(OwnQuizFile, EmptyListsAndOtherTexts) {
  Store s;
  // A bank in the file is made even when there is no question to put into it.
  QuizImportResult r = quizfile_import_json(
      s, R"({"format":"vizivudader-quiz","banks":[{"id":"x","name":"Cells"}],"questions":[]})", "", "Imported");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(quizfile_import_summary(r), "0 questions added, 1 quiz made.");

  // A list of questions from an AI, as ".json".
  r = quizfile_import_json(s, R"([{"question": "What is 2+2?", "options": ["3", "4"], "answer": 1}])", "", "Maths");
  EXPECT_EQ(r.added, 1);
  EXPECT_EQ(bank_name(s, r.bank_id), "Maths");
  EXPECT_EQ(quizfile_import_summary(r), "1 question added.");

  // The format mark must match exactly: a capital V is enough to refuse the file. A list without
  // any question, such as [1, 2], gives the same error as text that is no JSON.
  for (const char* text : {"", "{\"format\": \"Vizivudader-quiz\"}", "not json at all", "[1, 2]"}) {
    r = quizfile_import_json(s, text, "", "Imported");
    EXPECT_EQ(r.error, "This isn't a Vardel Dedur quiz file.") << text;
  }
  EXPECT_EQ(live_ids(s, "questions").size(), 1u);
}

TEST(OwnQuizFile, ExamItems) {
  // The 3 in "options" is dropped, but the 5 in "left" keeps its place as an empty text so that
  // the pairs stay aligned. Entries on the right go to the position in "i", which counts as 0 when
  // missing: "water" joins H2O, "salt" goes to 1, and 9 lies outside the three pairs and is lost.
  const json item = json_parse_safe(R"({"id": "q7", "type": "match", "stem": "Pair them", "options": ["a", 3, "b"],
    "left": ["H2O", 5, "NaCl"], "right": [{"i": 1, "text": "salt"}, {"i": 9, "text": "lost"}, {"text": "water"}],
    "items": [{"i": 1, "text": "second"}, {"i": 0, "text": "first"}], "case": "A case text", "unit": "kg"})");
  const Question q = quizfile_question_from_item(item);
  EXPECT_EQ(q.id, "q7");
  EXPECT_EQ(q.type, "match");
  EXPECT_EQ(q.options, (Strings{"a", "b"}));
  ASSERT_EQ(q.pairs.size(), 3u);
  EXPECT_EQ(q.pairs[0], (std::pair<std::string, std::string>{"H2O", "water"}));
  EXPECT_EQ(q.pairs[1], (std::pair<std::string, std::string>{"", "salt"}));
  EXPECT_EQ(q.pairs[2], (std::pair<std::string, std::string>{"NaCl", ""}));
  EXPECT_EQ(q.items, (Strings{"first", "second"}));
  EXPECT_EQ(q.case_id, "A case text");
  EXPECT_EQ(q.unit, "kg");

  struct Case {
    json blanks;
    size_t count;
  };
  // The number of blanks is held between 1 and 200, and a text such as "4" is not converted but
  // gives 1. Only the first entry names Case, which is enough to fix the type of the list.
  for (const Case& c : {Case{nullptr, 1}, {0, 1}, {1, 1}, {3, 3}, {1000000, 200}, {"4", 1}}) {
    json fill = {{"type", "fill"}, {"stem", "a ___"}};
    // null stands for leaving the member out, which gives one blank as well.
    if (!c.blanks.is_null()) fill["blanks"] = c.blanks;
    const Question f = quizfile_question_from_item(fill);
    EXPECT_EQ(f.blanks.size(), c.count) << c.blanks.dump();
    // A blank is one empty answer, not an empty list. Index 0 can be read because there is always
    // at least one.
    EXPECT_EQ(f.blanks[0], (Strings{""}));
  }
  EXPECT_EQ(quizfile_question_from_item(json::object()).type, "mcq");
}

}  // namespace
