// Every kind of question written in each of the six formats and read back
// through the one import into an empty bank: what comes back, and only the
// changes each format is known to make.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/text.h"
#include "exchange/questions/formats.h"
#include "exchange/questions/quiz_file.h"
#include "quiz/banks.h"

namespace {

using Strings = std::vector<std::string>;

const char* const kCase = "حالة: رجل عمره ٦٠ عامًا 👨‍⚕️";

// Ten questions, one of each kind, with a case, tags, difficulty, an
// explanation, Arabic and emoji text, and a numeric answer of 17 digits.
std::vector<Question> ten_kinds() {
  std::vector<Question> out;
  // The returned reference points into out, and the next push_back may move the elements. Fill in
  // each question completely before calling add again.
  const auto add = [&](const char* type, std::string stem) -> Question& {
    Question q;
    q.type = type;
    q.stem = std::move(stem);
    q.explanation = std::string("شرح ") + type + " 📘";
    q.tags = {"biology", "علوم"};
    q.difficulty = 2;
    out.push_back(q);
    return out.back();
  };
  Question& mcq = add("mcq", "ما هي عاصمة مصر؟ 🏛️");
  mcq.options = {"القاهرة", "الإسكندرية", "أسوان"};
  mcq.answer = 0;
  Question& multi = add("multi", "Which of these are organs? 🫀");
  multi.options = {"Heart", "Blood", "Liver", "Plasma"};
  // Answers are indexes from zero into options, so {0, 2} means Heart and Liver.
  multi.answers = {0, 2};
  Question& tf = add("tf", "الشمس نجم ☀️");
  tf.options = {"True", "False"};
  tf.answer = 1;
  Question& tfr = add("tfr", "Water boils at 100 °C at sea level 💧");
  tfr.options = {"True", "False"};
  tfr.answer = 0;
  tfr.model = "لأن الضغط جوي عادي";
  Question& fill = add("fill", "The capital of France is ___ 🇫🇷");
  fill.blanks = {{"Paris", "paris"}};
  Question& shortq = add("short", "What process makes sugar in leaves? 🌿");
  shortq.model = "التمثيل الضوئي";
  shortq.keywords = {"light", "chlorophyll"};
  Question& numeric = add("numeric", "كم وزن الكتلة؟ ⚖️");
  // Needs all 17 digits: written with 15 it would read back as a different double and fail the
  // exact comparisons below.
  numeric.value = 1234567.8901234567;
  numeric.tolerance = 0.25;
  numeric.unit = "kg";
  Question& match = add("match", "Match the formula to the name 🧪");
  match.pairs = {{"H2O", "ماء"}, {"NaCl", "ملح 🧂"}};
  Question& order = add("order", "رتب المراحل 🔢");
  order.items = {"أولاً", "ثانياً", "ثالثاً"};
  Question& emq = add("emq", "For each description, choose the organ 🫁");
  emq.theme = "Organs";
  emq.options = {"Liver", "Heart", "Lung"};
  // The number is an index into the shared options: 1 is Heart and 2 is Lung. No stem uses Liver,
  // which matters for the QTI test.
  emq.stems = {{"Pumps blood 💓", 1}, {"Takes in air", 2}};
  // Checked here, after the fields are set, so a broken sample shows up as such and not as a
  // failed round trip.
  for (const Question& q : out) EXPECT_EQ(question_validate(q), "") << q.type;
  return out;
}

// A filled store for the exporters. The bank and the case are stored first because each question
// needs their ids, and ids keeps the order of ten_kinds().
struct Source {
  Store s;
  std::vector<std::string> ids;
  Source() {
    const std::string bank = quiz_bank_find_or_create(s, "Source");
    json c = {{"bank_id", bank}, {"title", "Case"}, {"text", kCase}};
    const std::string case_id = json_get_string(store_put(s, "cases", c), "id");
    for (Question q : ten_kinds()) {
      q.bank_id = bank;
      q.case_id = case_id;
      ids.push_back(json_get_string(question_save(s, q), "id"));
    }
  }
};

// The imported questions in import order (their stored order by created_at
// and id may differ), each with its case study's text in case_id.
std::vector<Question> read_back(std::string_view bytes, const char* path, QuizImportResult* result = nullptr) {
  // A new store for each call, so every question listed below came from this import.
  Store s;
  const QuizImportResult r = quizfile_import(s, bytes, path, "", "Back");
  EXPECT_EQ(r.error, "") << path;
  if (result) *result = r;
  std::vector<Question> out;
  for (const json* record : store_list(s, "questions")) {
    Question q = question_from_json(*record);
    // The case gets a new id in this store, so its text stands in for the id and can be compared
    // with kCase.
    if (!q.case_id.empty()) q.case_id = json_get_string(*store_get(s, "cases", q.case_id), "text");
    q.id.clear();
    q.bank_id.clear();
    out.push_back(q);
  }
  return out;
}

// Keyed by stem because stored order may differ. A repeated stem would overwrite the earlier one,
// so the stems of the samples must stay distinct.
std::map<std::string, json> by_stem(const std::vector<Question>& questions) {
  std::map<std::string, json> out;
  for (const Question& q : questions) out[q.stem] = question_to_json(q);
  return out;
}

std::vector<Question> expected_with_case_text() {
  std::vector<Question> out = ten_kinds();
  for (Question& q : out) q.case_id = kCase;
  return out;
}

TEST(QuestionFileRoundTrip, OwnFileCsvAndMarkdownKeepEverything) {
  Source src;
  const std::map<std::string, json> want = by_stem(expected_with_case_text());
  struct Format {
    const char* path;
    std::string bytes;
  };
  const Format formats[] = {{"quiz.json", quizfile_export_json(src.s, src.ids)},
                            {"quiz.csv", quizfile_export_csv(src.s, src.ids)},
                            {"quiz.md", quizfile_export_markdown(src.s, src.ids)}};
  for (const Format& f : formats) {
    QuizImportResult r;
    const std::map<std::string, json> got = by_stem(read_back(f.bytes, f.path, &r));
    // The loop below only looks for wanted questions, so this count is what catches an extra one.
    // All ten share one case, hence one case added.
    EXPECT_EQ(r.added, 10) << f.path;
    EXPECT_EQ(r.cases_added, 1) << f.path;
    for (const auto& [stem, json] : want) {
      auto it = got.find(stem);
      // Must stop the test here, since the next line reads through the iterator.
      ASSERT_NE(it, got.end()) << f.path << ": " << stem;
      EXPECT_EQ(it->second.dump(), json.dump()) << f.path;
    }
  }
}

// A question as a format that carries no tags, difficulty or case keeps it.
Question bare(const Question& from) {
  Question q = from;
  q.tags.clear();
  q.difficulty = 0;
  q.case_id.clear();
  return q;
}

const Question& kind(const std::vector<Question>& qs, const char* type) {
  for (const Question& q : qs) {
    if (q.type == type) return q;
  }
  // Gives the caller a valid reference even when the kind is not found. Otherwise the result
  // points into qs, which has to outlive it.
  static const Question none;
  ADD_FAILURE() << type;
  return none;
}

void expect_same(const std::vector<Question>& want, const std::vector<Question>& got, const char* format) {
  const std::map<std::string, json> a = by_stem(want);
  const std::map<std::string, json> b = by_stem(got);
  // Catches extra questions, which the loop over the wanted ones would pass over.
  EXPECT_EQ(a.size(), b.size()) << format;
  for (const auto& [stem, form] : a) {
    auto it = b.find(stem);
    if (it == b.end()) {
      ADD_FAILURE() << format << ": no question '" << stem << "'";
      continue;
    }
    EXPECT_EQ(it->second.dump(), form.dump()) << format;
  }
}

TEST(QuestionFileRoundTrip, AikenKeepsSingleAnswersAndTrueFalse) {
  Source src;
  int32_t left_out = 0;
  const std::string text = aiken_export(src.s, src.ids, &left_out);
  // Of the ten kinds only mcq and tf are written. A tfr is left out too, although it has the same
  // two options as a tf.
  EXPECT_EQ(left_out, 8);
  const std::vector<Question> all = ten_kinds();
  std::vector<Question> want;
  for (const char* type : {"mcq", "tf"}) {
    Question q = bare(kind(all, type));
    // The case text joins the stem with a space here, where GIFT and QTI put a blank line between
    // them.
    q.stem = std::string(kCase) + " " + q.stem;
    q.explanation.clear();
    want.push_back(q);
  }
  expect_same(want, read_back(text, "quiz.txt"), "Aiken");
}

// Ten questions are expected back from ten: order drops out, and the emq turns into two questions,
// one for each of its stems.
TEST(QuestionFileRoundTrip, GiftChangesOnlyWhatItCannotHold) {
  Source src;
  int32_t left_out = 0;
  const std::string text = gift_export(src.s, src.ids, &left_out);
  EXPECT_EQ(left_out, 1);  // the order question
  const std::string lead = std::string(kCase) + "\n\n";
  std::vector<Question> want;
  for (const Question& from : ten_kinds()) {
    Question q = bare(from);
    q.stem = lead + q.stem;
    if (q.type == "order") continue;
    if (q.type == "tfr") {
      q.type = "tf";
      q.model.clear();
    }
    if (q.type == "short") {
      q.type = "fill";
      // The model answer becomes the only accepted text of the blank, so it has to be copied
      // before it is cleared.
      q.blanks = {{q.model}};
      q.model.clear();
      q.keywords.clear();
      q.stem += " ___";
    }
    if (q.type == "numeric") {
      q.stem += " (" + q.unit + ")";
      q.unit.clear();
    }
    if (q.type == "emq") {
      for (const QuestionStem& st : from.stems) {
        // Starts from an empty Question, so neither the case text nor the explanation is expected.
        // The first stem becomes "Organs: Pumps blood 💓" with answer 1, and the emq's own stem is
        // gone.
        Question each;
        each.stem = from.theme + ": " + st.text;
        each.options = from.options;
        each.answer = st.answer;
        want.push_back(each);
      }
      continue;
    }
    want.push_back(q);
  }
  expect_same(want, read_back(text, "quiz.gift"), "GIFT");
}

TEST(QuestionFileRoundTrip, QtiReadsOrderAndExtendedMatchingAsMatching) {
  Source src;
  int32_t left_out = 0;
  const std::string package = qti_export(src.s, src.ids, "Source", &left_out);
  EXPECT_EQ(left_out, 0);
  QuizImportResult r;
  const std::vector<Question> got = read_back(package, "quiz.zip", &r);
  // The written answer goes out as an essay and comes back without one.
  ASSERT_EQ(r.messages.size(), 1u);
  // rfind from position 0 is a test for the start of the message; what follows the prefix is left
  // open.
  EXPECT_EQ(r.messages[0].rfind("A blank has no accepted answer.: ", 0), 0u) << r.messages[0];
  // Sends the expected text through the same escaping and reading helpers, so any change they make
  // to spaces or line breaks is on both sides of the comparison.
  const auto html = [](const std::string& text) { return text_trim(html_to_text(html_escape(text))); };
  std::vector<Question> want;
  for (const Question& from : ten_kinds()) {
    Question q = bare(from);
    q.stem = html(std::string(kCase) + "\n\n" + from.stem);
    q.explanation = html(from.explanation);
    if (q.type == "short") continue;
    if (q.type == "tfr") {
      q.type = "tf";
      q.model.clear();
    }
    if (q.type == "numeric") {
      // Built again from the original stem so that the unit is inside the text before it is
      // converted and trimmed.
      q.stem = html(std::string(kCase) + "\n\n" + from.stem + " (" + from.unit + ")");
      q.unit.clear();
    }
    if (q.type == "order") {
      q.type = "match";
      q.items.clear();
      // The pairs are compared in sequence, so their order counts: it starts at the second item
      // and ends with the first. Each item still carries its true step, so the right order can be
      // read from the labels.
      q.pairs = {{from.items[1], "Step 2"}, {from.items[2], "Step 3"}, {from.items[0], "Step 1"}};
    }
    if (q.type == "emq") {
      q.type = "match";
      q.stem = html(from.theme + "\n" + kCase + "\n\n" + from.stem);  // the theme goes in front of the case
      q.options.clear();
      q.stems.clear();
      q.theme.clear();
      // Each stem is paired with the text of its option, "Takes in air" with "Lung". Liver answers
      // no stem, so it is not expected in any pair.
      for (const QuestionStem& st : from.stems) q.pairs.emplace_back(st.text, from.options[st.answer]);
    }
    want.push_back(q);
  }
  // The margin comes back from two bounds of 15 digits.
  std::vector<Question> compared = got;
  // The bounds are about 1234567.64 and 1234568.14, where 15 digits leave eight decimals, so half
  // their distance can miss 0.25 slightly. Once found near enough, the margin is set to exactly
  // 0.25, because expect_same compares the dumped text. The value itself is still compared
  // exactly.
  for (Question& q : compared) {
    if (q.type != "numeric") continue;
    EXPECT_NEAR(q.tolerance, 0.25, 1e-8);
    q.tolerance = 0.25;
  }
  expect_same(want, compared, "QTI");
}

}  // namespace
