// Aiken question files read and written.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/questions/formats.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

// Binary mode keeps line endings and byte-order marks as stored, since decoding them is the
// importer's job. A fixture that can't be opened gives an empty string, which the count of
// questions in the caller then catches.
std::string read_fixture(const char* name) {
  std::ifstream in(std::string(VD_TEST_DIR) + "/fixtures/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

using Options = std::vector<std::string>;

TEST(AikenImport, TypicalFile) {
  std::vector<std::string> messages;
  const std::vector<Question> qs = aiken_import(read_fixture("typical.txt"), &messages);
  // An ASSERT, because the checks below index qs[0] to qs[3] and must not run on a shorter vector.
  ASSERT_EQ(qs.size(), 4u);

  EXPECT_EQ(qs[0].type, "mcq");
  // The stem may span several lines; they are joined with a line feed.
  EXPECT_EQ(qs[0].stem, "Which chamber of the heart pumps blood\ninto the aorta?");
  EXPECT_EQ(qs[0].options, (Options{"Right atrium", "Right ventricle", "Left atrium", "Left ventricle"}));
  // Answers are zero-based positions in options, so the letter D becomes 3.
  EXPECT_EQ(qs[0].answer, 3);

  EXPECT_EQ(qs[1].stem, "The normal resting heart rate of an adult, in beats per minute, is about:");
  EXPECT_EQ(qs[1].options, (Options{"20-40", "60-100", "140-180"}));
  EXPECT_EQ(qs[1].answer, 1);

  // Aiken has no type marker, so "tf" comes from the options alone.
  EXPECT_EQ(qs[2].type, "tf");
  EXPECT_EQ(qs[2].options, (Options{"True", "False"}));
  EXPECT_EQ(qs[2].answer, 0);

  EXPECT_EQ(qs[3].stem, "ما هو العضو الذي يضخ الدم؟ 🫀");
  EXPECT_EQ(qs[3].options, (Options{"القلب", "الكبد"}));

  // The importer leaves id and bank_id empty. An empty string from question_validate means the
  // question is valid.
  for (const Question& q : qs) {
    EXPECT_TRUE(q.id.empty());
    EXPECT_TRUE(q.bank_id.empty());
    EXPECT_EQ(question_validate(q), "") << q.stem;
  }
  // A rejected question gives no entry in qs, only a message made of the reason, a colon and the
  // stem.
  EXPECT_EQ(
      messages,
      (std::vector<std::string>{"The answer isn't one of the options.: A question whose answer is not an option"}));
}

TEST(AikenImport, Lines) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> stems;  // of the questions read, in order
    std::vector<Options> options;
    std::vector<int32_t> answers;
    std::vector<std::string> messages;
  };
  // Longer than the 50 characters of stem that a message quotes, so the "no options" case sees the
  // cut and the three dots.
  const std::string long_stem(80, 'x');
  // Option letters must come in sequence from A. In "wrong first letter" the B line precedes any A
  // and so joins the stem. In "missing answer runs on" the options x and y are followed by Q2 and
  // "A. p", both ignored because C is due next; "C. w" then becomes the third option and "ANSWER:
  // C" gives 2, so Q2 never becomes a question. An absent or empty answer leaves 0, while a digit
  // is refused.
  const Case cases[] = {
      {"plain", "What is 2+2?\nA. 3\nB. 4\nANSWER: B\n", {"What is 2+2?"}, {{"3", "4"}}, {1}, {}},
      {"lower-case answer", "What is 2+2?\nA. 3\nB. 4\nanswer: b", {"What is 2+2?"}, {{"3", "4"}}, {1}, {}},
      {"parentheses", "What is 2+2?\nA) 3\nB) 4\nANSWER:B", {"What is 2+2?"}, {{"3", "4"}}, {1}, {}},
      {"lower-case letter is stem", "Q\na) 3\nA. 3\nB. 4\nANSWER: A", {"Q\na) 3"}, {{"3", "4"}}, {0}, {}},
      {"blank lines",
       "\n\n  Q  \n\n  one more  \n\nA. x\n\nB. y\n\nANSWER: B\n\n",
       {"Q\none more"},
       {{"x", "y"}},
       {1},
       {}},
      {"true false", "Q\nA. true\nB. FALSE\nANSWER: B", {"Q"}, {{"true", "FALSE"}}, {1}, {}},
      {"wrong first letter", "Q\nB. True\nA. x\nB. y\nANSWER: A", {"Q\nB. True"}, {{"x", "y"}}, {0}, {}},
      {"no answer line at end", "Q\nA. x\nB. y", {"Q"}, {{"x", "y"}}, {0}, {}},
      {"digit answer", "Q\nA. x\nB. y\nANSWER: 2", {}, {}, {}, {"The answer isn't one of the options.: Q"}},
      {"empty answer keeps A", "Q\nA. x\nB. y\nANSWER:", {"Q"}, {{"x", "y"}}, {0}, {}},
      {"answer line first does nothing", "ANSWER: B\nQ\nA. x\nB. y", {"Q"}, {{"x", "y"}}, {0}, {}},
      {"too few options", "Q\nA. x\nANSWER: A", {}, {}, {}, {"It needs at least 2 options.: Q"}},
      {"no options",
       long_stem + "\nANSWER: A",
       {},
       {},
       {},
       {"It needs at least 2 options.: " + std::string(50, 'x') + "..."}},
      {"lines after options ignored",
       "Q\nA. x\nB. y\nmore text\nD. z\nC. z\nANSWER: C",
       {"Q"},
       {{"x", "y", "z"}},
       {2},
       {}},
      {"missing answer runs on",
       "Q1\nA. x\nB. y\nQ2\nA. p\nC. w\nANSWER: C\nQ3\nA. m\nB. n\nANSWER: A",
       {"Q1", "Q3"},
       {{"x", "y", "w"}, {"m", "n"}},
       {2, 0},
       {}},
      {"option without blank", "Q\nA.x\nA. x\nB. y\nANSWER: A", {"Q\nA.x"}, {{"x", "y"}}, {0}, {}},
      {"empty", "", {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> messages;
    const std::vector<Question> qs = aiken_import(c.text, &messages);
    // The fields are gathered into vectors so that one comparison covers both their number and
    // their order.
    std::vector<std::string> stems;
    std::vector<Options> options;
    std::vector<int32_t> answers;
    for (const Question& q : qs) {
      stems.push_back(q.stem);
      options.push_back(q.options);
      answers.push_back(q.answer);
    }
    EXPECT_EQ(stems, c.stems) << c.name;
    EXPECT_EQ(options, c.options) << c.name;
    EXPECT_EQ(answers, c.answers) << c.name;
    EXPECT_EQ(messages, c.messages) << c.name;
    // The messages pointer may be null; that must not change which questions are read.
    EXPECT_EQ(aiken_import(c.text, nullptr).size(), qs.size()) << c.name;
  }
  // Case doesn't matter for true/false detection but order does: False before True stays "mcq",
  // since answer 0 has to mean True in a "tf" question.
  EXPECT_EQ(aiken_import("Q\nA. true\nB. FALSE\nANSWER: B", nullptr)[0].type, "tf");
  EXPECT_EQ(aiken_import("Q\nA. False\nB. True\nANSWER: B", nullptr)[0].type, "mcq");
}

TEST(AikenImport, DecodesTheBytes) {
  // UTF-16 little-endian with its byte-order mark.
  const std::string utf8 = "Q\r\nA. x\r\nB. y\r\nANSWER: B\r\n";
  std::string utf16 = "\xFF\xFE";
  // Each ASCII character becomes its own byte followed by a zero byte, which is right only while
  // utf8 holds nothing beyond ASCII. The carriage returns must also be gone from the options read
  // back.
  for (char c : utf8) {
    utf16 += c;
    utf16 += '\0';
  }
  const std::vector<Question> qs = aiken_import(utf16, nullptr);
  ASSERT_EQ(qs.size(), 1u);
  EXPECT_EQ(qs[0].options, (Options{"x", "y"}));
  EXPECT_EQ(qs[0].answer, 1);
}

TEST(AikenExport, WritesMcqAndTrueFalse) {
  Store s;
  // The line feed in the case text must turn into a blank on export, as must the one in the stem,
  // because the whole question is written on one line.
  put(s, "cases", "c1", {{"bank_id", "b"}, {"title", "t"}, {"text", "A man of 60.\nHe has chest pain."}});
  Question mcq;
  mcq.bank_id = "b";
  mcq.stem = "Which drug\nfirst?";
  mcq.options = {"Aspirin", "Heparin", "Morphine"};
  mcq.answer = 2;
  mcq.case_id = "c1";
  Question tf;
  tf.type = "tf";
  tf.stem = "Digoxin is a glycoside.";
  tf.options = {"True", "False"};
  tf.answer = 1;
  // This kind has no Aiken form, so the export has to leave it out and count it.
  Question numeric;
  numeric.type = "numeric";
  numeric.stem = "How many?";
  numeric.value = 3;
  const std::string a = json_get_string(question_save(s, mcq), "id");
  const std::string b = json_get_string(question_save(s, numeric), "id");
  const std::string c = json_get_string(question_save(s, tf), "id");

  // Starts at -1 so that a counter the export never wrote would show.
  int32_t left_out = -1;
  // Questions come out in the order of the ids. Of the two ids that write nothing, only the
  // numeric question is counted: "gone" matches no record and left_out stays at 1.
  const std::string text = aiken_export(s, {a, b, "gone", c}, &left_out);
  EXPECT_EQ(left_out, 1);
  EXPECT_EQ(text,
            "A man of 60. He has chest pain. Which drug first?\n"
            "A. Aspirin\nB. Heparin\nC. Morphine\nANSWER: C\n\n"
            "Digoxin is a glycoside.\n"
            "A. True\nB. False\nANSWER: B\n\n");
  // An empty list must set the counter back to 0 from the 1 left by the call above.
  EXPECT_EQ(aiken_export(s, {}, &left_out), "");
  EXPECT_EQ(left_out, 0);
  EXPECT_EQ(aiken_export(s, {b}, nullptr), "");

  // Read back: the same questions, the case text now part of the stem.
  const std::vector<Question> back = aiken_import(text, nullptr);
  // The round trip loses the link to the case: its text comes back only as the start of the stem.
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].stem, "A man of 60. He has chest pain. Which drug first?");
  EXPECT_EQ(back[0].options, mcq.options);
  EXPECT_EQ(back[0].answer, 2);
  EXPECT_EQ(back[1].type, "tf");
  EXPECT_EQ(back[1].answer, 1);
}

TEST(AikenImport, HostileInputs) {
  const size_t mb10 = 10u << 20;
  std::string options;
  while (options.size() < mb10) options += "A. x\nB. y\nC. z\n";
  std::string one_line = "Q ";
  while (one_line.size() < mb10) one_line += "A. x B. y ANSWER: A ";
  // Each piece is 12 bytes and a question without options, so about 874,000 rejections show how
  // the cost of messages grows.
  std::string answers;
  while (answers.size() < mb10) answers += "Q\nANSWER: A\n";
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"10 MB of option lines", options},
      {"10 MB without line feeds", one_line},
      {"10 MB of carriage returns", std::string(mb10, '\r')},
      {"10 MB of rejected questions", answers},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> messages;
    const std::vector<Question> qs = aiken_import(c.text, &messages);
    // The clock is read as soon as the import returns, so the validation below doesn't count
    // towards the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2 * kTimeScale)) << c.name;
    // The number of questions is left open here; whatever the importer lets through must be valid.
    for (const Question& q : qs) EXPECT_EQ(question_validate(q), "") << c.name;
  }
}

}  // namespace
