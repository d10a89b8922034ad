// Markdown question files: headings and kinds, key lines, options, bullets
// and numbered lines, the kind inferred without a label, the written layout,
// export then import of every kind, and hostile inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "exchange/questions/formats.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

using Strings = std::vector<std::string>;

// One document and what it reads into: per question the JSON members that
// must match (the others are not looked at), and the messages.
struct ReadCase {
  const char* name;
  std::string doc;
  // Each entry is the text of a JSON object, in the order of the questions in the document. A
  // question that is rejected has no entry here, only a message.
  std::vector<const char*> questions;
  Strings messages;
};

// Messages are compared whole and in order. The ASSERT on the count leaves only this helper, so a
// mismatch skips the remaining cases of the call, but the calling test goes on.
void check_reads(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Strings messages;
    const std::vector<Question> got = quizfile_import_markdown(c.doc, &messages);
    EXPECT_EQ(messages, c.messages);
    ASSERT_EQ(got.size(), c.questions.size());
    for (size_t i = 0; i < got.size(); ++i) {
      // The reader assigns neither id; giving a question its record id and its bank is left to
      // whoever stores it.
      EXPECT_TRUE(got[i].id.empty() && got[i].bank_id.empty());
      const json want = json::parse(c.questions[i]);
      const json have = question_to_json(got[i]);
      for (const auto& [key, value] : want.items()) {
        // A member that is missing reads as null here, so a null in the expected object demands
        // that the member is absent or null. That is how the cases state that "model" must not be
        // set.
        EXPECT_EQ(have.value(key, json()), value) << "question " << i << ", " << key << " in " << have.dump();
      }
    }
  }
}

// Two or three # followed by a blank open a question; one #, four, or ## without the blank do not.
// The label in parentheses fixes the kind, and a named kind is then held to its own data: a single
// best answer without a tick is rejected for its answer, while the same options without a label
// are taken as select all. Rejected questions give a message made of the reason and the start of
// the stem, and the ones around them are still read.
TEST(MarkdownImport, HeadingsAndKinds) {
  check_reads({
      {"no heading gives nothing", "What is 2+2?\n- [x] 4\n- [ ] 5\nAnswer: 4\n", {}, {}},
      {"title before the first heading, #### inside",
       "# Quiz\nIntro line\n## One\nStem\n#### Sub\n##No blank\n- [x] a\n- [ ] b\n",
       {R"({"type":"mcq","stem":"Stem\n#### Sub\n##No blank","options":["a","b"],"answer":0})"},
       {}},
      {"### heading, kind id in capitals", "### (TF)\nSky is blue?\nAnswer: yes\n",
       {R"({"type":"tf","answer":0,"options":["True","False"]})"},
       {}},
      {"labels in any case", "## Question 1 (single best answer)\nQ\n- [ ] a\n- [x] b\n"
                             "## Question 2 (MCQ)\nQ\n- [x] a\n- [ ] b\n"
                             "## Question 3 (Extended matching (EMQ))\nQ\n- A) a\n- B) b\n- C) c\n1. s => C\n"
                             "## (True / false with a reason)\nQ\nAnswer: False: because\n"
                             "## (numeric)\nQ\nAnswer: photosynthesis 3\n",
       {R"({"type":"mcq","answer":1})", R"({"type":"mcq","answer":0})",
        R"({"type":"emq","options":["a","b","c"],"stems":[{"text":"s","answer":2}]})",
        R"({"type":"tfr","answer":1,"model":"because"})"},
       {"The answer isn't a number.: Q"}},
      {"unknown label, or a ')' before the '(', leaves the kind to be inferred",
       "## Q (essay)\nQ\nAnswer: photosynthesis\n## Q )mcq(\nQ\nAnswer: true\n",
       {R"({"type":"short","model":"photosynthesis"})", R"({"type":"tf","answer":0})"},
       {}},
      {"a named kind without its data", "## Q (Single best answer)\nStem here\n- A) a\n- B) b\n", {},
       {"It needs at least 2 options.: Stem here"}},
      {"a named single best answer with no ticked option has no right answer",
       "## Q (Single best answer)\nStem\n- [ ] a\n- [ ] b\n", {},
       {"The answer isn't one of the options.: Stem"}},
      {"a named single best answer with two ticks takes the first",
       "## Q (Single best answer)\nStem\n- [ ] a\n- [x] b\n- [x] c\n", {R"({"type":"mcq","answer":1})"}, {}},
      {"blank lines and indentation are dropped, questions keep their order",
       "## A\n   First para\n\n\tSecond para\nAnswer: x\n\n## B\n\n## C\nThird\nAnswer: y\n",
       {R"({"type":"short","stem":"First para\nSecond para","model":"x"})", R"({"stem":"Third"})"},
       {"The question has no text.: "}},
      {"the message cuts the stem to one line of 50 bytes",
       "## Q (Single best answer)\n" + std::string(60, 'w') + "\nmore\n",
       {},
       {"It needs at least 2 options.: " + std::string(50, 'w') + "..."}},
      {"CRLF lines and a last line without a line feed", "## Q\r\nStem\r\nAnswer: True\r",
       {R"({"type":"tf","stem":"Stem","answer":0})"},
       {}},
  });
}

// The case line ends up in case_id as plain text, since the reader knows no case records.
// Difficulty takes the words or a number up to 3; the 5 in the second case gives 0. In the last
// case the expected answer 1 is the index of False from the second key line, not the 1 of the
// first.
TEST(MarkdownImport, Keys) {
  check_reads({
      {"any case, value trimmed",
       "## Q\nQ\nANSWER:   42  \nexplanation:   why  \nCASE: The case\nTAGS: biology, cells; exam\n"
       "Difficulty: Medium\n",
       {R"({"type":"numeric","value":42,"explanation":"why","case_id":"The case",
            "tags":["biology","cells","exam"],"difficulty":2})"},
       {}},
      {"difficulty words and numbers", "## A\nQ\nAnswer: x\nDifficulty: 5\n## B\nQ\nAnswer: x\nDifficulty: 3\n"
                                      "## C\nQ\nAnswer: x\ndifficulty: EASY\n",
       {R"({"difficulty":0})", R"({"difficulty":3})", R"({"difficulty":1})"},
       {}},
      {"key points of a short answer, theme kept", "## Q\nQ\nAnswer: Model\nKey points: a ; b;; c\nTheme: T\n",
       {R"({"type":"short","model":"Model","keywords":["a","b","c"]})"},
       {}},
      {"no colon right after the key is stem text", "## Q\nQ\nAnswer : x\nTags biology\nAnswer:\nKey points:k\n",
       {R"({"type":"short","stem":"Q\nAnswer : x\nTags biology","model":null,"keywords":["k"]})"},
       {}},
      {"a later key line replaces an earlier one", "## Q\nQ\nAnswer: 1\nAnswer: false\n",
       {R"({"type":"tf","answer":1})"},
       {}},
  });
  // The number is the length of the key with its colon, 7 for "Answer:". The rest of the line is
  // trimmed at both ends.
  EXPECT_EQ(markdown_line_value("Answer:  x y ", 7), "x y");
  EXPECT_EQ(markdown_line_value("Answer:", 7), "");
  // A line of 3 bytes is shorter than the key length of 7, which must give an empty value instead
  // of reading past the end.
  EXPECT_EQ(markdown_line_value("Ans", 7), "");
}

// The two arrows split at opposite ends: a pair at its first ->, so "NaCl->salt -> rock" keeps
// "salt -> rock" on the right, and an extended-matching stem at its last =>, so "a => b => c" has
// the text "a => b" and answer 2. Stem lines without text or without an arrow are dropped
// silently, but a stem whose letter is missing rejects the question.
TEST(MarkdownImport, OptionsBulletsAndNumberedLines) {
  check_reads({
      {"checkboxes: X in capitals, no blank after ']', indented; a bare mark is a bullet",
       "## Q\nQ\n- [X] a\n  - [ ]b\n- [x] \n",
       {R"({"type":"mcq","options":["a","b"],"answer":0,"stem":"Q"})"},
       {}},
      {"option explanations: before the first option it is stem, a second replaces the first",
       "## Q\n> early\nQ\n- [x] a\n  > why a\n> really why a\n- [ ] b\n- [ ] c\n  > why c\n",
       {R"({"type":"mcq","stem":"> early\nQ","answer":0,"option_expl":["really why a","","why c"]})"},
       {}},
      {"explanations of options come back resized to the options",
       "## Q\nQ\n- [x] a\n> why a\n- [ ] b\n",
       {R"({"option_expl":["why a",""]})"},
       {}},
      {"bullets with '*' and '- ' make pairs; bullets without an arrow are dropped",
       "## Q\nMatch\n* H2O -> water\n- NaCl->salt -> rock\n- nothing\n",
       {R"({"type":"match","pairs":[["H2O","water"],["NaCl","salt -> rock"]]})"},
       {}},
      {"numbered lines: up to three digits before the dot",
       "## Q\nOrder\n1. one\n10. ten\n100. hundred\n1000. stem\n1) stem too\n",
       {R"({"type":"order","items":["one","ten","hundred"],"stem":"Order\n1000. stem\n1) stem too"})"},
       {}},
      {"extended matching: lettered and plain bullets, stems split at the last =>",
       "## Q (emq)\nTheme: Diagnoses\n- A) Paris\n- AB\n- C)\n- D) x\n1. Fever => b\n2. => A\n3. no arrow\n"
       "4. a => b => c\n",
       {R"j({"type":"emq","theme":"Diagnoses","options":["Paris","AB","C)","x"],
            "stems":[{"text":"Fever","answer":1},{"text":"a => b","answer":2}]})j"},
       {}},
      {"an extended-matching stem without a letter", "## Q (emq)\nS\n- A) a\n- B) b\n- C) c\n1. s =>\n", {},
       {"A stem has no text or no valid answer.: S"}},
  });
}

// The order of the tests matters where a question fits several kinds. An arrow in the first bullet
// makes it matching even with an answer line, and numbered lines make an order question only
// without one. Exactly one tick means single best answer, any other number select all. In a blanks
// answer | separates accepted spellings and ; separates blanks, so "Paris | paris ; France" fills
// two blanks.
TEST(MarkdownImport, KindInferredWithoutALabel) {
  check_reads({
      {"one tick: single best answer", "## Q\nQ\n- [ ] a\n- [x] b\n",
       {R"({"type":"mcq","answer":1,"options":["a","b"]})"},
       {}},
      {"two ticks: select all", "## Q\nQ\n- [x] a\n- [ ] b\n- [x] c\n", {R"({"type":"multi","answers":[0,2]})"}, {}},
      {"no tick: select all without a right option", "## Q\nQ\n- [ ] a\n- [ ] b\n", {},
       {"No option is marked correct.: Q"}},
      {"true", "## Q\nQ\nAnswer: True\n", {R"({"type":"tf","answer":0,"options":["True","False"]})"}, {}},
      {"false with a reason becomes the explanation",
       "## Q\nQ\nAnswer: false: the sky is blue\n",
       {R"({"type":"tf","answer":1,"explanation":"the sky is blue","model":null})"},
       {}},
      {"false with a reason next to an explanation", "## Q\nQ\nAnswer: FALSE: reason\nExplanation: E\n",
       {R"({"type":"tf","answer":1,"explanation":"E","model":"reason"})"},
       {}},
      {"blanks", "## Q\nThe capital is ___.\nAnswer: Paris | paris ; France\n",
       {R"({"type":"fill","blanks":[["Paris","paris"],["France"]]})"},
       {}},
      {"number with tolerance and unit", "## Q\nQ\nAnswer: 42 +- 1 kg\n",
       {R"({"type":"numeric","value":42,"tolerance":1,"unit":"kg"})"},
       {}},
      {"number with a percentage", "## Q\nQ\nAnswer: 100 +- 5% kg\n",
       {R"({"type":"numeric","value":100,"tolerance_pct":5,"unit":"kg"})"},
       {}},
      {"short answer", "## Q\nQ\nAnswer: photosynthesis\n", {R"({"type":"short","model":"photosynthesis"})"}, {}},
      {"numbered lines without an answer: order", "## Q\nQ\n1. a\n2. b\n", {R"({"type":"order","items":["a","b"]})"},
       {}},
      {"numbered lines with an answer: short", "## Q\nQ\n1. a\n2. b\nAnswer: x\n", {R"({"type":"short","model":"x"})"},
       {}},
      {"first bullet with an arrow: matching", "## Q\nQ\n- a -> 1\n- b -> 2\n", {R"({"type":"match"})"}, {}},
      {"arrow only in a later bullet: not matching", "## Q\nQ\n- a\n- b -> 2\n", {},
       {"There's no model answer.: Q"}},
      {"matching wins over an answer line", "## Q\nQ\n- a -> 1\n- b -> 2\nAnswer: True\n", {R"({"type":"match"})"},
       {}},
  });
}

// A small bank of one question per layout rule.
Store layout_store() {
  Store s;
  put(s, "cases", "case1", {{"bank_id", "b"}, {"title", "C"}, {"text", "A 40-year-old man"}});
  put(s, "cases", "gone", {{"bank_id", "b"}, {"text", "deleted"}});
  // The record is put and then removed, so that q2 below refers to a case that once existed. The
  // export must leave out its case line and still write the question.
  store_remove(s, "cases", "gone");
  // The ids are set by hand because the test names them when it exports. No bank record "b" is
  // stored; the export works from the question ids alone.
  const auto save = [&](const char* id, const char* question) {
    Question q = question_from_json(json::parse(question));
    q.id = id;
    q.bank_id = "b";
    question_save(s, q);
  };
  save("q1", R"({"type":"mcq","stem":"Stem","options":["a","b"],"answer":1,"option_expl":["","why b"],
                 "case_id":"case1","tags":["t1","t2"],"difficulty":1,"explanation":"E"})");
  // The answers are out of order on purpose: the file holds ticks at the options' positions, so
  // [2,0] can only come back as [0,2].
  save("q2", R"({"type":"multi","stem":"M","options":["a","b","c"],"answers":[2,0],"case_id":"gone"})");
  // Only extended matching writes a theme line, so this theme must not appear in the text.
  save("q3", R"({"type":"tfr","stem":"T","answer":1,"model":"reason","difficulty":3,"theme":"not written"})");
  // Nine digits would be shortened to 1.23457e+08 by a default stream or %g; the layout expects
  // 123456789.
  save("q4", R"({"type":"numeric","stem":"N","value":123456789,"tolerance_pct":2.5,"unit":"m"})");
  save("q5", R"({"type":"short","stem":"S","model":"M","keywords":["k1","k2"],"difficulty":2})");
  save("q6", R"({"type":"match","stem":"P","pairs":[["l1","r1"],["l2","r2"]]})");
  save("q7", R"({"type":"order","stem":"O","items":["i1","i2"]})");
  save("q8", R"({"type":"emq","stem":"","theme":"Th","options":["o1","o2","o3"],
                 "stems":[{"text":"s1","answer":2}]})");
  // The line break inside the explanation can't be expressed by a one-line key, which the reading
  // back below depends on.
  save("q9", R"({"type":"fill","stem":"F ___","blanks":[["a","b"],["c"]],"explanation":"two\nlines"})");
  save("q10", R"({"type":"tf","stem":"","answer":0})");
  return s;
}

TEST(MarkdownExport, WrittenLayout) {
  Store s = layout_store();
  // The unknown id "missing" takes no number: q2, third in the list, is still headed Question 2.
  const std::string text = quizfile_export_markdown(
      s, {"q1", "missing", "q2", "q3", "q4", "q5", "q6", "q7", "q8", "q9", "q10"});
  // The text is compared byte by byte. An empty stem still takes a line, as in questions 8 and 10,
  // an empty option explanation takes none, and a blank line closes each question.
  EXPECT_EQ(text,
            "## Question 1 (Single best answer)\nCase: A 40-year-old man\nStem\n- [ ] a\n- [x] b\n  > why b\n"
            "Explanation: E\nTags: t1 t2\nDifficulty: easy\n\n"
            "## Question 2 (Select all that apply)\nM\n- [x] a\n- [ ] b\n- [x] c\n\n"
            "## Question 3 (True / false with a reason)\nT\nAnswer: False: reason\nDifficulty: hard\n\n"
            "## Question 4 (Number)\nN\nAnswer: 123456789 +- 2.5% m\n\n"
            "## Question 5 (Short answer)\nS\nAnswer: M\nKey points: k1 ; k2\nDifficulty: medium\n\n"
            "## Question 6 (Matching)\nP\n- l1 -> r1\n- l2 -> r2\n\n"
            "## Question 7 (Put in order)\nO\n1. i1\n2. i2\n\n"
            "## Question 8 (Extended matching (EMQ))\nTheme: Th\n\n- A) o1\n- B) o2\n- C) o3\n1. s1 => C\n\n"
            "## Question 9 (Fill in the blank)\nF ___\nAnswer: a | b ; c\nExplanation: two\nlines\n\n"
            "## Question 10 (True / false)\n\nAnswer: True\n\n");
  EXPECT_EQ(quizfile_export_markdown(s, {}), "");

  // The multi-line explanation keeps its first line; the rest joins the stem.
  const std::vector<Question> back = quizfile_import_markdown(text, nullptr);
  ASSERT_EQ(back.size(), 9u);  // the true/false question without a stem is reported
  // Index 8 is q9. q8 has no stem either but has a theme and is read, so only q10 falls out and
  // the positions before it match the export.
  EXPECT_EQ(back[8].explanation, "two");
  // The second line of the explanation starts with no key, so the reader takes it as one more stem
  // line.
  EXPECT_EQ(back[8].stem, "F ___\nlines");
  // The answers come from the positions of the ticks, in rising order.
  EXPECT_EQ(back[1].answers, (std::vector<int32_t>{0, 2}));
}

// Switches the process to a decimal-comma locale for the scope (built with
// localedef into a temporary folder); ok() is false when that can't be done.
class DecimalCommaLocale {
 public:
  // Builds the locale in a folder named like the locale, points LOCPATH at the parent folder,
  // where glibc looks for it, and switches. Each step that fails leaves ok_ false, so the caller
  // must check ok() before relying on the comma.
  DecimalCommaLocale() {
    const std::string target = dir_.file("de_DE.UTF-8");
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
    // A nonzero exit status alone doesn't count as failure: if the numeric part of the locale was
    // written, it can be used.
    if (std::system(cmd.c_str()) != 0 && !std::filesystem::exists(target + "/LC_NUMERIC")) return;
    const char* old = std::getenv("LOCPATH");
    had_ = old != nullptr;
    // The value is copied before setenv below, because the pointer from getenv may become invalid
    // once the variable changes.
    if (had_) saved_ = old;
    setenv("LOCPATH", dir_.path().c_str(), 1);
    // The decimal point is checked as well as the result of setlocale, since the test would prove
    // nothing in a locale that writes a dot.
    ok_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && std::strcmp(std::localeconv()->decimal_point, ",") == 0;
  }
  ~DecimalCommaLocale() {
    // "C" is the locale a C or C++ program starts in, so the tests that follow write and read
    // numbers with a dot again.
    std::setlocale(LC_ALL, "C");
    if (had_) {
      setenv("LOCPATH", saved_.c_str(), 1);
    } else {
      unsetenv("LOCPATH");
    }
  }
  bool ok() const { return ok_; }

 private:
  // Members are destroyed after the destructor's body, so the folder is still there while the
  // process switches away from the locale in it.
  TempDir dir_;
  bool ok_ = false;
  // Tells a LOCPATH that was set but empty from one that was not set; saved_ is empty in both
  // cases.
  bool had_ = false;
  std::string saved_;
};

TEST(MarkdownExport, NumbersComeBackExactlyInAnyLocale) {
  // The values sit next to rounder ones: 1.0000000000000002 is the first double above 1, and
  // 0.30000000000000004 needs all 17 digits. A writer that stops at 15 or 16 would bring back a
  // neighbouring number. The others add a negative exponent, a large one and a tolerance of 0.
  const double values[][2] = {{0.30000000000000004, 1.0000000000000002},
                              {123456789, 0.5},
                              {-1.2345678901234567e-7, 3.0000000000000004e-9},
                              {6.02214076e23, 0}};
  // Run once in the locale the process has and once with a decimal comma. There printf writes 0,5
  // for 0.5 and strtod stops at the dot of 0.5, so code that relies on them would change the
  // value. The ASSERT inside leaves only the lambda.
  const auto round_trip = [&] {
    for (const auto& [value, tolerance] : values) {
      Store s;
      Question q;
      q.id = "n";
      q.type = "numeric";
      q.stem = "How much?";
      q.value = value;
      q.tolerance = tolerance;
      q.unit = "mol";
      question_save(s, q);
      const std::string text = quizfile_export_markdown(s, {"n"});
      EXPECT_NE(text.find("Answer: " + quizfile_number_text(value)), std::string::npos) << text;
      const std::vector<Question> back = quizfile_import_markdown(text, nullptr);
      ASSERT_EQ(back.size(), 1u) << text;
      // Exact comparison of doubles is meant here: the written text must give back the same bits,
      // not a close value.
      EXPECT_EQ(back[0].value, value) << text;
      EXPECT_EQ(back[0].tolerance, tolerance) << text;
      EXPECT_EQ(back[0].unit, "mol") << text;
    }
  };
  round_trip();
  EXPECT_EQ(quizfile_number_text(123456789), "123456789");
  // Built after the first round trip, so that one still ran with the dot; the comma then lasts to
  // the end of the test.
  DecimalCommaLocale comma;
  ASSERT_TRUE(comma.ok()) << "could not switch to a decimal-comma locale (localedef de_DE)";
  round_trip();
}

TEST(MarkdownExport, EveryKindComesBack) {
  Store s;
  // Text outside ASCII is written as UTF-8 byte escapes, so it doesn't depend on the encoding of
  // the source file. It goes through stems, explanations, tags and case texts.
  const char* arabic =
      "\xd9\x85\xd8\xa7 \xd9\x87\xd9\x8a \xd8\xb9\xd8\xa7\xd8\xb5\xd9\x85\xd8\xa9 \xd9\x85\xd8\xb5\xd8\xb1\xd8\x9f";
  const std::string emoji = "\xf0\x9f\xa7\xaa \xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x94\xac";
  put(s, "cases", "c1", {{"bank_id", "b"}, {"title", "Case"}, {"text", std::string(arabic) + " case " + emoji}});
  put(s, "cases", "c2", {{"bank_id", "b"}, {"title", "Other"}, {"text", "Second case: a 7-year-old"}});
  const std::vector<const char*> kinds = {
      R"({"type":"mcq","options":["Cairo","Alexandria"],"answer":1,"option_expl":["north","south"]})",
      R"({"type":"multi","options":["a","b","c"],"answers":[0,2],"option_expl":["","","c is right"]})",
      R"({"type":"tf","answer":1})",
      R"({"type":"tfr","answer":0,"model":"because: reasons"})",
      R"({"type":"fill","blanks":[["Paris","paris"],["France"]]})",
      R"({"type":"short","model":"photosynthesis","keywords":["light","chlorophyll"]})",
      R"({"type":"numeric","value":9.81,"tolerance":0.1,"tolerance_pct":0,"unit":"m/s2"})",
      R"({"type":"match","pairs":[["H2O","water"],["NaCl","salt"]]})",
      R"({"type":"order","items":["first","second","third"]})",
      R"({"type":"emq","theme":"Capitals","options":["Paris","Rome","Cairo"],
          "stems":[{"text":"France","answer":0},{"text":"Egypt","answer":2}]})",
  };
  std::vector<std::string> ids;
  std::vector<json> want;
  for (size_t i = 0; i < kinds.size(); ++i) {
    Question q = question_from_json(json::parse(kinds[i]));
    q.id = "q" + std::to_string(i);
    q.bank_id = "b";
    q.stem = std::string(arabic) + " " + emoji + " #" + std::to_string(i);
    // One gap for each of the two answer groups in "blanks".
    if (q.type == "fill") q.stem += " ___ and ___";
    q.explanation = "Explained " + emoji;
    // The export separates tags with blanks, so a tag with a blank inside would come back as two;
    // none of these has one.
    q.tags = {"biology", "\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a", "n" + std::to_string(i)};
    // Runs through 0 to 3, so each of the written words easy, medium and hard (1 to 3) occurs, and
    // so does a question with 0.
    q.difficulty = static_cast<int32_t>(i % 4);
    q.case_id = i % 2 ? "c2" : "c1";
    question_save(s, q);
    ids.push_back(q.id);
    // The file carries the case's text, not its id, and the reader returns that text in case_id.
    // The expected value is changed only after question_save, which needs the real id.
    q.case_id = json_get_string(*store_get(s, "cases", q.case_id), "text");
    want.push_back(question_to_json(q));
  }
  Strings messages;
  const std::vector<Question> back = quizfile_import_markdown(quizfile_export_markdown(s, ids), &messages);
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(messages.empty()) << messages.front();
  ASSERT_EQ(back.size(), want.size());
  for (size_t i = 0; i < back.size(); ++i) {
    EXPECT_TRUE(back[i].id.empty() && back[i].bank_id.empty());
    // The original still has its id and bank while the one read back has neither, so equality
    // relies on question_to_json leaving both out. The line above checks them separately.
    EXPECT_EQ(question_to_json(back[i]), want[i]) << question_to_json(back[i]).dump() << "\n" << want[i].dump();
  }
}

// Each document is about 10 MiB of one repeated pattern, chosen so that a reader that rescans or
// copies what it has already seen for each new mark would take quadratic time. The expected counts
// also show that the input was really read, not refused for its size.
TEST(MarkdownImport, HostileInputsStayFast) {
  const size_t mb10 = size_t{10} << 20;
  // Units are appended whole until the size is reached, so the text may run over by part of a unit
  // but never ends inside one.
  const auto repeat = [&](std::string_view head, std::string_view unit) {
    std::string s(head);
    while (s.size() < mb10) s += unit;
    return s;
  };
  std::string written;
  for (size_t n = 1; written.size() < mb10; ++n) {
    written += "## Question " + std::to_string(n) + " (Single best answer)\n";
  }
  // 10485760 bytes at 5 bytes a heading make 2097152 questions, each without a text and so each
  // with a message.
  const std::string dense = repeat("", "## Q\n");
  const auto lines = [](const std::string& doc) {
    return static_cast<size_t>(std::count(doc.begin(), doc.end(), '\n'));
  };
  struct Hostile {
    const char* name;
    std::string doc;
    size_t questions;
    size_t messages;
    // Every heading is a question that is built and validated; with one
    // every 5 bytes the checked build's instrumentation alone passes 2 s.
    bool plain_build_only = false;
  };
  // Marks on one line count once: a line of "## " repeated is a single heading and gives one
  // message, while "## " on lines of their own opens no question and gives none. In the row of
  // option explanations each line replaces the one before, which leaves one valid question.
  const Hostile cases[] = {
      {"written headings", written, 0, lines(written)},
      {"a heading every 5 bytes", dense, 0, lines(dense), true},
      {"heading marks on one line", repeat("", "## "), 0, 1},
      {"heading marks on lines of their own", repeat("", "## \n"), 0, 0},
      {"ticked options", repeat("## Q\nStem\n", "- [x] a\n"), 0, 1},
      {"ticked marks on one line", repeat("## Q\n", "- [x] "), 0, 1},
      {"ticked marks on lines of their own", repeat("## Q\n", "- [x] \n"), 0, 1},
      {"option explanations", repeat("## Q\nS\n- [x] a\n- [ ] b\n", "> e\n"), 1, 0},
      {"no line feed", std::string(mb10, 'a'), 0, 0},
      {"one heading line of parentheses", repeat("## ", "(("), 0, 1},
      {"carriage returns", std::string(mb10, '\r'), 0, 0},
      {"extended-matching stems", repeat("## Q (emq)\n- A) a\n- B) b\n- C) c\n", "1. s => => A\n"), 1, 0},
  };
  for (const Hostile& c : cases) {
    if (c.plain_build_only && kTimeScale > 1) continue;
    Strings messages;
    size_t got = 0;
    const auto start = std::chrono::steady_clock::now();
    // The limit of 30 is there to end the test when the reader hangs; the real demand is the 2
    // seconds checked below, stretched by kTimeScale for slower builds.
    const bool done = finishes_within(30, [&] { got = quizfile_import_markdown(c.doc, &messages).size(); });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Asserted because the counts mean nothing unless the reader has finished.
    ASSERT_TRUE(done) << c.name;
    EXPECT_LT(seconds, 2.0 * kTimeScale) << c.name;
    EXPECT_EQ(got, c.questions) << c.name;
    EXPECT_EQ(messages.size(), c.messages) << c.name;
  }
}

}  // namespace
