// Reading the AI's questions and saving them to a bank without repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "exchange/questions/ai_questions.h"
#include "quiz/marking.h"
#include "support/store_fixture.h"

namespace {

// Turns JSON replies, well formed or broken, into a QuestionBatch and checks the normalised
// questions, cases and messages. Most field checks go through one(), which wraps a single question
// object in a reply and hands back what was read. The saving tests write batches to a Store and
// count what was added or skipped, including a second save of the same batch. The last test
// compares the duplicate index with a full scan, and for that each question saved after the index
// was built must also be added to it.
QuestionBatch parse(const std::string& reply, std::string* message = nullptr) {
  return aigen_questions_parse(reply, message);
}

// A valid question used as a building block. Sent alone it is an object without a questions list,
// which the test below expects to yield nothing.
const char kOne[] =
    R"({"type": "mcq", "stem": "Which valve lies between the left atrium and ventricle?",
        "options": ["Mitral", "Aortic", "Tricuspid"], "answer": 0, "explanation": "Mitral."})";

TEST(QuestionReply, FindsTheJson) {
  // Starts with old text to show that a successful read clears the message.
  std::string message = "old";
  QuestionBatch b = parse(std::string("Here you are:\n```json\n{\"questions\": [") + kOne + "]}\n```\nEnjoy!", &message);
  ASSERT_EQ(b.questions.size(), 1u);
  EXPECT_EQ(message, "");
  EXPECT_EQ(b.questions[0].stem, "Which valve lies between the left atrium and ventricle?");
  // The reader assigns no id; the question gets one when it is saved.
  EXPECT_TRUE(b.questions[0].id.empty());

  // A bare list, a list cut off, a reply without "questions" and no JSON.
  EXPECT_EQ(parse(std::string("[") + kOne + "]").questions.size(), 1u);
  // The reply breaks off inside the third question. The two complete ones are kept, although the
  // list and the outer object are never closed.
  EXPECT_EQ(parse(std::string("{\"cases\": [], \"questions\": [") + kOne + ", " + kOne + ", {\"type\": \"mc")
                .questions.size(),
            2u);
  EXPECT_TRUE(parse(kOne, &message).questions.empty());
  EXPECT_EQ(message, "The AI reply had no usable questions.");
  // Covers empty text, text without JSON, a questions field that isn't a list, unclosed braces, a
  // list of numbers and braces in the wrong order.
  for (const char* bad : {"", "nothing here", "{\"questions\": 5}", "{{{{", "[1, 2]", "}{"}) {
    EXPECT_TRUE(parse(bad, &message).questions.empty()) << bad;
    EXPECT_EQ(message, "The AI reply had no usable questions.") << bad;
  }
}

TEST(QuestionReply, AnswerIndex) {
  const std::vector<std::string> options = {"Paris", "Rome", "Madrid"};
  struct Case {
    json value;
    int32_t index;
  };
  // A JSON integer is taken as an index from 0, even when it is out of range. Digits in a string
  // count from 1, so "2" gives 1, "  3rd" gives 2 and "-1" gives -2. A letter names a position,
  // and other text is compared with the options ignoring case and outer spaces. A boolean, null or
  // a fraction gives -1.
  const Case cases[] = {
      {2, 2},     {"2", 1},    {"B", 1},  {"b", 1},   {" rome ", 1}, {"MADRID", 2}, {"xyz", -1},
      {"  3rd", 2}, {"-1", -2}, {0, 0},   {-4, -4},   {true, -1},    {nullptr, -1}, {2.5, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(aigen_answer_index(c.value, options), c.index) << c.value.dump();
  // Entries are trimmed, and those that are empty or not strings are dropped.
  EXPECT_EQ(aigen_json_texts(json::array({" a ", "", 3, "b", nullptr})), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(aigen_json_texts("a").empty());
}

// Expects the question to be accepted and prints the reader's first message if it isn't. The empty
// Question returned then lets the remaining checks run without indexing an empty list.
Question one(const std::string& object) {
  QuestionBatch b = parse("{\"questions\": [" + object + "]}");
  EXPECT_EQ(b.questions.size(), 1u) << object << (b.messages.empty() ? "" : b.messages[0]);
  return b.questions.empty() ? Question{} : b.questions[0];
}

TEST(QuestionReply, KeysAndSynonyms) {
  // Type names are matched ignoring case, and one that isn't known, such as essay, becomes mcq.
  const std::pair<const char*, const char*> types[] = {
      {"sba", "mcq"},       {"MCQ_single", "mcq"}, {"single", "mcq"},     {"truefalse", "tf"},
      {"true_false", "tf"}, {"cloze", "fill"},     {"fill_in", "fill"},   {"short_answer", "short"},
      {"matching", "match"}, {"ordering", "order"}, {"sequence", "order"}, {"essay", "mcq"},
  };
  for (const auto& [given, kind] : types) {
    // One object carries the fields of every kind in the table, so the question stays valid
    // whichever type it turns into.
    const Question q = one(std::string("{\"type\": \"") + given +
                           R"(", "stem": "Fill the ___ gap here.", "options": ["a", "b"], "answer": 0,
        "blanks": ["x"], "model": "x", "pairs": [["a", "1"], ["b", "2"]], "items": ["a", "b", "c"]})");
    EXPECT_EQ(q.type, kind) << given;
  }
  // Words are matched ignoring case but not trimmed, so " hard" gives 0. Integers are limited to
  // the range 0 to 3, making 7 a 3 and -1 a 0. A fraction type such as 2.0 counts as unset, like
  // null.
  const std::pair<const char*, int32_t> difficulties[] = {
      {"\"Moderate\"", 2}, {"\"easy\"", 1}, {"\"difficult\"", 3}, {"\" hard\"", 0}, {"7", 3},
      {"-1", 0},          {"2.0", 0},      {"1", 1},             {"null", 0},
  };
  for (const auto& [given, level] : difficulties) {
    const Question q = one(std::string(R"({"stem": "Which one is the capital?", "options": ["A", "B"], "answer": 1, )") +
                           "\"difficulty\": " + given + "}");
    EXPECT_EQ(q.difficulty, level) << given;
  }

  // Has both question and stem, and stem wins. The option labels run a, b, c without a gap, so
  // they are removed.
  Question q = one(R"({"question": " Capital of France? ", "stem": "Capital city of France?",
      "options": ["a) Paris", "b) Rome", "c) Madrid"], "answer": "a", "option_explanations": ["yes", "no"],
      "tags": ["geo", " ", 4], "bloom": " Recall", "source": "Paris is...", "explanation": " It is. "})");
  EXPECT_EQ(q.stem, "Capital city of France?");
  EXPECT_EQ(q.options, (std::vector<std::string>{"Paris", "Rome", "Madrid"}));
  // Two explanations for three options can't be matched up, so the list is dropped.
  EXPECT_TRUE(q.option_expl.empty());
  EXPECT_EQ(q.tags, std::vector<std::string>{"geo"});
  // This field is put in lower case but not trimmed, unlike the explanation.
  EXPECT_EQ(q.bloom, " recall");
  EXPECT_EQ(q.source, "Paris is...");
  EXPECT_EQ(q.explanation, "It is.");
  // Labels that skip a letter stay.
  EXPECT_EQ(one(R"({"stem": "Capital?", "options": ["a) Paris", "c) Rome"], "answer": 0})").options,
            (std::vector<std::string>{"a) Paris", "c) Rome"}));

  // The options given are replaced with True and False, and the answer is the index into those
  // two, so False is 1. Without an explanation, the reason is used for it.
  q = one(R"({"type": "tf", "stem": "Paris is in Spain.", "answer": "False", "reason": "It is in France.",
      "options": ["Yes", "No", "Maybe"]})");
  EXPECT_EQ(q.answer, 1);
  EXPECT_EQ(q.options, (std::vector<std::string>{"True", "False"}));
  EXPECT_EQ(q.explanation, "It is in France.");
  EXPECT_EQ(q.model, "");
  EXPECT_EQ(one(R"({"type": "tf", "stem": "Paris is in France.", "answer": "no"})").answer, 0);
  EXPECT_EQ(one(R"({"type": "tf", "stem": "Paris is in Spain.", "answer": false})").answer, 1);
  // For this type the reason is the model answer, so the explanation given beside it stays
  // separate.
  q = one(R"({"type": "tfr", "stem": "Paris is in France.", "answer": true, "reason": " Yes, it is. ",
      "explanation": "Kept."})");
  EXPECT_EQ(q.model, "Yes, it is.");
  EXPECT_EQ(q.explanation, "Kept.");

  // A single number is accepted in place of a list.
  q = one(R"({"type": "multi", "stem": "Which are prime?", "options": ["2", "4", "5"], "answers": 1})");
  EXPECT_EQ(q.answers, std::vector<int32_t>{1});
  // C gives 2, while 0 and "two" both give 0, and "zzz" matches nothing. The result is sorted and
  // has no repeats.
  q = one(R"({"type": "multi", "stem": "Which are prime?", "options": ["two", "four", "five"],
      "answers": ["C", 0, "two", "zzz"]})");
  EXPECT_EQ(q.answers, (std::vector<int32_t>{0, 2}));

  // The missing stem is built from the theme. The labels come off the options before answers are
  // matched, so "B12" finds the second option. The bare string among the stems is skipped.
  q = one(R"({"type": "emq", "theme": "Anaemia", "options": ["A. Iron", "B. B12", "C. Folate"],
      "stems": [{"text": "Vegan", "answer": "B12"}, {"text": " Pregnant ", "answer": 2}, "x"]})");
  EXPECT_EQ(q.stem, "For each description, choose the best option (Anaemia).");
  ASSERT_EQ(q.stems.size(), 2u);
  EXPECT_EQ(q.stems[0].answer, 1);
  EXPECT_EQ(q.stems[1].text, "Pregnant");

  // A bare string stands for a blank with one accepted answer and keeps its spaces. The number is
  // skipped, which leaves two blanks.
  q = one(R"({"type": "cloze", "stem": "The capital of France is ___.", "blanks": [" Paris ", ["Paris", ""], 3]})");
  ASSERT_EQ(q.blanks.size(), 2u);
  EXPECT_EQ(q.blanks[0], std::vector<std::string>{" Paris "});
  // Without a model field, the answer text becomes the model answer, trimmed.
  q = one(R"({"type": "short", "stem": "Define osmosis.", "answer": " Water moving ", "keywords": ["water"]})");
  EXPECT_EQ(q.model, "Water moving");
  EXPECT_EQ(q.keywords, std::vector<std::string>{"water"});
  // A pair may be a two-element list or an object with left and right; the one-element list is
  // skipped.
  q = one(R"({"type": "matching", "stem": "Match them.", "pairs": [["a ", " 1"], {"left": "b", "right": "2"}, ["c"]]})");
  EXPECT_EQ(q.pairs, (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"b", "2"}}));
  // The value is read from the answer text when there is no value field, and a negative tolerance
  // loses its sign.
  q = one(R"({"type": "numeric", "stem": "How many litres?", "answer": "2.5", "tolerance": -0.5, "unit": " L "})");
  EXPECT_DOUBLE_EQ(q.value, 2.5);
  EXPECT_DOUBLE_EQ(q.tolerance, 0.5);
  EXPECT_EQ(q.unit, "L");
}

TEST(QuestionReply, LeftOutAndCases) {
  const std::string long_stem(80, 'x');
  // Ids are given by position among the kept cases: B is third in the reply but becomes c2,
  // because the case with empty text is dropped. The number at the end is skipped as well.
  QuestionBatch b = parse(R"({"cases": [{"text": " A man of 60. "}, {"id": "k", "text": ""}, {"text": "B"}, 4],
      "questions": [{"stem": ")" + long_stem + R"(", "options": ["a", "b"], "answer": "zzz"},
                    {"stem": "Why chest pain?", "options": ["MI", "GERD"], "answer": 0, "case": "c2"},
                    {"stem": "Why chest pain now?", "options": ["MI", "GERD"], "answer": 0, "case": "c9"}]})");
  ASSERT_EQ(b.cases.size(), 2u);
  EXPECT_EQ(b.cases[0].id, "c1");
  EXPECT_EQ(b.cases[0].text, "A man of 60.");
  EXPECT_EQ(b.cases[1].id, "c2");
  ASSERT_EQ(b.messages.size(), 1u);
  // Rebuilds the rejected question so that the expected reason comes from the validator itself.
  // The answer is -1 because "zzz" matches no option.
  Question bad;
  bad.stem = long_stem;
  bad.options = {"a", "b"};
  bad.answer = -1;
  // The stem is cut to its first 60 characters, which its length of 80 makes visible.
  EXPECT_EQ(b.messages[0], "Left out a question (" + question_validate(bad) + "): " + std::string(60, 'x') + "...");
  ASSERT_EQ(b.questions.size(), 2u);
  EXPECT_EQ(b.questions[0].case_id, "c2");
  // A link to a case that isn't in the reply is cleared, but the question is kept.
  EXPECT_EQ(b.questions[1].case_id, "");
}

TEST(QuestionReply, Similarity) {
  // Words of fewer than three letters are dropped and a hyphen splits a word. Lower case is
  // applied to ASCII letters only, which leaves the Ä as it was.
  EXPECT_EQ(text_similarity_words("The ATP-synthase, in 2 cells; ÄRZTE ok"),
            (std::vector<std::string>{"the", "atp", "synthase", "cells", "Ärzte"}));
  // The word "of" is too short to count. Red and cells are shared out of four different words,
  // giving 2 / 4.
  EXPECT_DOUBLE_EQ(text_word_similarity("red blood cells", "cells of red bone"), 0.5);
  // Neither text has a word long enough to count, so the texts are compared as a whole, ignoring
  // case and outer spaces. The result is then either 1 or 0.
  EXPECT_DOUBLE_EQ(text_word_similarity(" A b 1 ", "a B 1"), 1.0);
  EXPECT_DOUBLE_EQ(text_word_similarity("a b", "a c"), 0.0);
  EXPECT_DOUBLE_EQ(text_word_similarity("a b", "cells"), 0.0);
}

// Two questions share a case and the third has none, so a save has to write one case record and
// link it twice.
QuestionBatch case_batch() {
  return parse(R"({"cases": [{"id": "c1", "text": "A man of 60 with chest pain."}],
      "questions": [{"stem": "What is the likely diagnosis here?", "options": ["MI", "GERD", "Panic"], "answer": 0,
                     "case": "c1"},
                    {"stem": "Which test confirms the diagnosis first?", "options": ["ECG", "CT", "MRI"],
                     "answer": 0, "case": "c1"},
                    {"stem": "Which vitamin is lost in strict vegans?", "options": ["B12", "C", "D"], "answer": 0}]})");
}

TEST(QuestionReply, Saving) {
  Store s;
  const QuestionBatch batch = case_batch();
  ASSERT_EQ(batch.questions.size(), 3u);
  int32_t skipped = -1;
  EXPECT_EQ(aigen_save_questions(s, "b1", batch, &skipped), 3);
  EXPECT_EQ(skipped, 0);
  ASSERT_EQ(store_count(s, "cases"), 1);
  const json& c = *store_list(s, "cases")[0];
  EXPECT_EQ(json_get_string(c, "bank_id"), "b1");
  EXPECT_EQ(json_get_string(c, "title"), "A man of 60 with chest pain.");
  const std::string case_id = json_get_string(c, "id");
  std::vector<std::string> cases;
  for (const json* q : store_list(s, "questions")) {
    EXPECT_EQ(json_get_string(*q, "bank_id"), "b1");
    cases.push_back(json_get_string(*q, "case_id"));
  }
  // Sorting makes the check independent of the order the store lists its records in; the empty
  // link comes first.
  std::sort(cases.begin(), cases.end());
  EXPECT_EQ(cases, (std::vector<std::string>{"", case_id, case_id}));

  // Again: nothing added, everything skipped.
  EXPECT_EQ(aigen_save_questions(s, "b1", batch, &skipped), 0);
  // The case isn't written a second time either, as the counts below show.
  EXPECT_EQ(skipped, 3);
  EXPECT_EQ(store_count(s, "questions"), 3);
  EXPECT_EQ(store_count(s, "cases"), 1);

  // Another bank holding the case text: its record is reused.
  put(s, "cases", "zz-kept", {{"bank_id", "b2"}, {"title", "t"}, {"text", "A man of 60 with chest pain."}});
  // Repeats are looked for within one bank, so all three questions are added to b2. The total of
  // two cases is b1's own and the one put here.
  EXPECT_EQ(aigen_save_questions(s, "b2", batch), 3);
  EXPECT_EQ(store_count(s, "cases"), 2);
  for (const json* q : store_list(s, "questions", [](const json& r) { return json_get_string(r, "bank_id") == "b2"; }))
    EXPECT_TRUE(json_get_string(*q, "case_id").empty() || json_get_string(*q, "case_id") == "zz-kept");
}

// Fields a type doesn't keep are dropped on reading, so a second save of the
// same reply finds every question already there.
TEST(QuestionReply, FieldsOfAnotherTypeAreNotKept) {
  // The numeric value uses a decimal comma. Options, answer and theme belong to other kinds and
  // must be gone before the first save.
  const QuestionBatch batch = parse(R"({"questions": [
      {"type": "numeric", "stem": "How much?", "value": "2,5", "options": ["ECG", "CT"], "answer": 1},
      {"type": "short", "stem": "Define osmosis.", "model": "Water moving", "options": ["A", "B"], "theme": "t"}]})");
  ASSERT_EQ(batch.questions.size(), 2u);
  for (const Question& q : batch.questions) {
    EXPECT_TRUE(q.options.empty()) << q.stem;
    EXPECT_EQ(q.answer, 0) << q.stem;
    EXPECT_EQ(q.theme, "") << q.stem;
  }
  Store s;
  int32_t skipped = -1;
  EXPECT_EQ(aigen_save_questions(s, "b1", batch, &skipped), 2);
  EXPECT_EQ(aigen_save_questions(s, "b1", batch, &skipped), 0);
  EXPECT_EQ(skipped, 2);
}

// The reply's case id is never taken as a stored record's id.
TEST(QuestionReply, CaseIdOfTheReplyIsNotARecordId) {
  Store s;
  put(s, "cases", "c1", {{"bank_id", "other"}, {"text", "Another bank's case."}});
  // The stored c1 has a different text, so the reply's c1 gets a new record under another id, and
  // the questions link to that one.
  EXPECT_EQ(aigen_save_questions(s, "b1", case_batch()), 3);
  EXPECT_EQ(store_count(s, "cases"), 2);
  for (const json* q : store_list(s, "questions")) EXPECT_NE(json_get_string(*q, "case_id"), "c1");
}

TEST(QuestionReply, FindDuplicate) {
  Store s;
  Question q;
  q.stem = "What is the capital of France?";
  q.options = {"Paris", "Rome", "Madrid"};
  q.bank_id = "b1";
  const std::string id = json_get_string(question_save(s, q), "id");
  Question same = q;
  same.bank_id.clear();
  // The bank argument decides where to look, since the question's own bank id has been cleared.
  EXPECT_EQ(question_find_duplicate(s, "b1", same, 0.8), id);
  EXPECT_EQ(question_find_duplicate(s, "b2", same, 0.8), "");
  // With its own id set, the question must not be reported as a repeat of itself.
  same.id = id;  // itself
  EXPECT_EQ(question_find_duplicate(s, "b1", same, 0.8), "");
  // The stem and options are unchanged, so the type alone rules out a match.
  Question other_type = q;
  other_type.type = "multi";
  other_type.answers = {0};
  EXPECT_EQ(question_find_duplicate(s, "b1", other_type, 0.8), "");
  // The options are still the same, so a stem without a shared word is enough to rule out a match,
  // even at a threshold of 0.1.
  Question no_shared_word = q;
  no_shared_word.stem = "Is it so?";
  EXPECT_EQ(question_find_duplicate(s, "b1", no_shared_word, 0.1), "");
  EXPECT_EQ(question_compare_text(q), " What is the capital of France? Paris Rome Madrid " + question_answer_text(q));
}

// The index over one bank finds a duplicate exactly when the scan does: stems
// made of a few shared words, repeated words, short words, no words at all,
// other kinds and cases, at several thresholds.
TEST(QuestionReply, DuplicateIndexAgreesWithTheScan) {
  // Heart appears in two spellings to test case folding, and "is" and "of" are too short to count
  // as words.
  const char* const words[] = {"cell", "heart", "valve", "Heart", "is", "of", "the", "blood", "lung", "acid"};
  // A fixed seed gives the same questions on each run, so a disagreement can be repeated.
  std::mt19937 random(7);
  const auto stem = [&] {
    std::string text;
    // Takes 0 to 5 words. With none, the stem is either empty or holds punctuation only.
    const int n = static_cast<int>(random() % 6);
    for (int i = 0; i < n; ++i) text += std::string(words[random() % 10]) + (random() % 4 ? " " : ", ");
    return text.empty() && random() % 2 ? std::string(" ?? ") : text;
  };
  const auto question = [&] {
    Question q;
    q.stem = stem();
    q.type = random() % 5 ? "mcq" : "tf";
    q.options = q.type == "tf" ? std::vector<std::string>{"True", "False"}
                               : std::vector<std::string>{words[random() % 10], words[random() % 10]};
    if (random() % 4 == 0) q.case_id = random() % 2 ? "k1" : "k2";
    return q;
  };
  Store s;
  for (int i = 0; i < 60; ++i) {
    Question q = question();
    // Every fifth question goes to the other bank: 12 of the 60, which the index for b1 has to
    // leave out.
    q.bank_id = i % 5 ? "b1" : "b2";
    question_save(s, q);
  }
  // Built once from the questions stored so far. Later ones reach it only through add().
  QuestionDuplicateIndex index(s, "b1");
  int found = 0;
  for (int i = 0; i < 400; ++i) {
    Question q = question();
    q.bank_id = "b1";
    for (double threshold : {0.0, 0.5, 0.8, 0.95, 1.0}) {
      // Compares whether a duplicate was found, not which one, since several stored questions may
      // reach the threshold.
      const bool scan = !question_find_duplicate(s, "b1", q, threshold).empty();
      EXPECT_EQ(!index.find(q, threshold).empty(), scan) << "'" << q.stem << "' at " << threshold;
      found += scan;
    }
    // Saved and added together so that the store and the index hold the same questions; without
    // add() the scan would soon find repeats the index lacks. This comes after the searches, so
    // the question is compared with earlier ones and not with its own copy.
    if (i % 3 == 0) index.add(json_get_string(question_save(s, q), "id"), q);
  }
  // Out of 2000 comparisons, enough must find a duplicate, or the two could agree just by finding
  // nothing.
  EXPECT_GT(found, 100);
}

}  // namespace
