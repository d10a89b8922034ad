// Cards and questions from one item per line: headers, the back's later
// cells, named and positional question columns, answer letters, option
// labels and the one summary sentence.
#include "exchange/simple_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using Cards = std::vector<CardPair>;

// Stands in for the skip count when no card came out: "just one", ",x" and "y,  " are three
// unusable lines, yet the message is this one and not "3 line(s) skipped".
constexpr const char* kNoCards = "No cards found. Each line needs: front,back";
// Used whenever the question list ends up empty, even if the lines were skipped for want of an
// answer letter. The count appears only beside at least one good question.
constexpr const char* kNoQuestions =
    "No questions found. Each line needs: question,A,B,...,answer letter[,explanation]";

// One import and its full outcome. Cards are compared in order, and an empty message means that
// nothing was skipped.
struct CardCase {
  const char* name;
  std::string text;
  Cards cards;
  std::string message;
};

// The header line is left out without being counted as skipped, and only the first line can be
// one. A line is skipped when its front or its second cell is blank after trimming; later cells
// can't replace the missing back, so "a,,c" gives no card.
TEST(CardImportCsvSimple, Lines) {
  const std::vector<CardCase> cases = {
      {"header line left out, a lone cell skipped", "front,back\nParis,capital of France\nParis\n",
       {{"Paris", "capital of France"}}, "1 line(s) skipped (need at least front and back)."},
      {"later cells join the back, empty ones add nothing",
       "photosynthesis,light to sugar,in leaves,,in algae",
       {{"photosynthesis", "light to sugar\nin leaves\nin algae"}}, ""},
      {"no usable line", "just one\n,x\ny,  \n", {}, kNoCards},
      {"empty text", "", {}, kNoCards},
      {"a header alone is not skipped", " Term ;definition\n", {}, kNoCards},
      {"q header, tabs, cells trimmed", "Q\tA\n  heart \t four chambers \n", {{"heart", "four chambers"}}, ""},
      {"question header", "question,answer\nx,y", {{"x", "y"}}, ""},
      {"semicolons detected", "a;b\nc;d;e", {{"a", "b"}, {"c", "d\ne"}}, ""},
      {"quoted cells keep separators and line feeds", "\"a, b\",\"c\nd\"", {{"a, b", "c\nd"}}, ""},
      {"an empty back is skipped even with later cells", "a,,c\nx,y", {{"x", "y"}},
       "1 line(s) skipped (need at least front and back)."},
      {"header words count only on the first line", "x,y\nfront,back", {{"x", "y"}, {"front", "back"}}, ""},
      {"UTF-8 kept", "\xd9\x82\xd9\x84\xd8\xa8,heart", {{"\xd9\x82\xd9\x84\xd8\xa8", "heart"}}, ""},
  };
  for (const CardCase& c : cases) {
    // Starts non-empty so that the importer has to overwrite it. If a clean import left the string
    // untouched, the cases expecting "" would fail here.
    std::string message = "left over";
    EXPECT_EQ(cardimport_csv_simple(c.text, &message), c.cards) << c.name;
    EXPECT_EQ(message, c.message) << c.name;
    // The message pointer is optional, and passing null must not change which cards come back.
    EXPECT_EQ(cardimport_csv_simple(c.text, nullptr), c.cards) << c.name;
  }
}

struct QuestionCase {
  const char* name;
  std::string text;
  // The answer inside each draft is a zero-based index into its options, so "b" becomes 1.
  std::vector<QuestionDraft> questions;
  std::string message;
};

// Compares field by field, so that a failure names the case, the question's position and the field
// that differs.
void expect_questions(const std::vector<QuestionDraft>& got, const std::vector<QuestionDraft>& want,
                      const char* name) {
  // Guards the indexing below. A fatal assertion leaves only this helper, so the caller still goes
  // on to check the message.
  ASSERT_EQ(got.size(), want.size()) << name;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].stem, want[i].stem) << name << " #" << i;
    EXPECT_EQ(got[i].options, want[i].options) << name << " #" << i;
    EXPECT_EQ(got[i].answer, want[i].answer) << name << " #" << i;
    EXPECT_EQ(got[i].explanation, want[i].explanation) << name << " #" << i;
  }
}

// Without a usable header the answer cell is found by scanning. In "What is 2+2?,3,4,5,b" the cell
// 3 has no options before it, 4 has one and 5 has two, so none of them can be an answer; b has
// three before it and gives index 1. In "Q?;x;y;z;3" the digit follows three options and gives
// index 2.
TEST(QuizFileImportCsvSimple, PositionalLines) {
  const std::vector<QuestionCase> cases = {
      {"the first cell that is a letter for the options before it", "What is 2+2?,3,4,5,b",
       {{"What is 2+2?", {"3", "4", "5"}, 1, ""}}, ""},
      {"labels stripped, explanation after the answer", "Capital of France?,a) Paris,b) London,A,Big city",
       {{"Capital of France?", {"Paris", "London"}, 0, "Big city"}}, ""},
      {"three cells", "Q?,x,y", {}, kNoQuestions},
      {"no answer letter", "Q?,x,y,z,w", {}, kNoQuestions},
      {"empty text", "", {}, kNoQuestions},
      {"cells after the explanation ignored", "Q?,x,y,a,why,more", {{"Q?", {"x", "y"}, 0, "why"}}, ""},
      {"trailing empty options dropped", "Q?,x,y,,,a", {{"Q?", {"x", "y"}, 0, ""}}, ""},
      {"an empty option that is the answer is not dropped", "Q?,x,y,,c\nR?,x,y,a", {{"R?", {"x", "y"}, 0, ""}},
       "1 line(s) skipped (couldn't find an answer letter)."},
      {"empty stem", ",x,y,a\nR?,x,y,b", {{"R?", {"x", "y"}, 1, ""}},
       "1 line(s) skipped (couldn't find an answer letter)."},
      {"an option emptied by its label", "Q?,a),b) y,b", {}, kNoQuestions},
      {"digit answer", "Q?;x;y;z;3", {{"Q?", {"x", "y", "z"}, 2, ""}}, ""},
  };
  for (const QuestionCase& c : cases) {
    std::string message = "left over";
    expect_questions(quizfile_import_csv_simple(c.text, &message), c.questions, c.name);
    EXPECT_EQ(message, c.message) << c.name;
  }
}

// A header fixes the columns, and the answer cell may then hold a letter or an option's text,
// compared without regard to case. "Y" is no letter for three options but equals "y", giving index
// 1. Rows that end before the answer column fall back to the scan: "Q?,x,y,b" has four cells where
// the answer is the fifth.
TEST(QuizFileImportCsvSimple, HeaderColumns) {
  const std::vector<QuestionCase> cases = {
      {"answer found by option text, trailing empty option dropped, no explanation",
       "question,option 1,option 2,option 3,answer,why\nQ?,x,y,,Y", {{"Q?", {"x", "y"}, 1, ""}}, ""},
      {"answer in the second column: positional lines", "question,answer,a,b\nQ?,x,y,b",
       {{"Q?", {"x", "y"}, 1, ""}}, ""},
      {"why before the answer is an option, the cell after the answer explains",
       "question,why,option,option,answer\nQ?,w,x,y,b,later", {{"Q?", {"w", "x", "y"}, 1, "later"}}, ""},
      {"explanation column after the answer",
       "Stem,a,b,Correct Answer,extra,notes\nQ?,p,q,a,more,Reason\nR?,p,q,b,more",
       {{"Q?", {"p", "q"}, 0, "Reason"}, {"R?", {"p", "q"}, 1, "more"}}, ""},
      {"several options match the text: the last wins", "q,a,b,c,key\nQ?,x,Dup,dup,DUP",
       {{"Q?", {"x", "Dup", "dup"}, 2, ""}}, ""},
      {"text matched before labels are stripped", "q,a,b,key\nQ?,a) x,b) y,b) y", {{"Q?", {"x", "y"}, 1, ""}},
       ""},
      {"the answer's option is empty", "question,a,b,c,answer\nQ?,x,,z,b\nR?,x,y,z,c",
       {{"R?", {"x", "y", "z"}, 2, ""}}, "1 line(s) skipped (couldn't find an answer letter)."},
      {"no option matches", "question,a,b,answer\nQ?,x,y,z", {}, kNoQuestions},
      {"a row short of the answer column reads positionally", "question,a,b,c,answer\nQ?,x,y,b",
       {{"Q?", {"x", "y"}, 1, ""}}, ""},
      {"a header alone is not skipped", "question,a,b,answer\n", {}, kNoQuestions},
  };
  for (const QuestionCase& c : cases) {
    std::string message = "left over";
    expect_questions(quizfile_import_csv_simple(c.text, &message), c.questions, c.name);
    EXPECT_EQ(message, c.message) << c.name;
  }
}

// The result is a zero-based index below n, or -1. A single character is accepted after trimming,
// so "ab" and the two-byte UTF-8 letter fail. Letters reach index 25 and digits index 8, however
// large n is.
TEST(QuizFileAnswerLetter, LettersAndDigits) {
  struct Case {
    const char* text;
    // Number of options: "d" of 4 gives 3, while "e" of 4 is out of range.
    int64_t n;
    int32_t index;
  };
  const Case cases[] = {
      {"d", 4, 3},   {"e", 4, -1},  {"4", 4, 3},   {"0", 4, -1},   {"ab", 4, -1}, {" B ", 4, 1},
      {"", 4, -1},   {"a", 0, -1},  {"z", 26, 25}, {"z", 100, 25}, {"9", 100, 8}, {"\xc3\xa9", 4, -1},
      {"A", 1, 0},   {"-", 4, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(quizfile_answer_letter(c.text, c.n), c.index) << c.text << " of " << c.n;
}

// Labels go only when the options carry them in an unbroken sequence from the first. With "a)"
// followed by "c)" nothing is changed, because a partial strip could eat real text.
TEST(QuizFileStripOptionLetters, WholeSequencesOnly) {
  struct Case {
    const char* name;
    Strings in, out;
  };
  Strings ten_letters, ten_letters_stripped, ten_digits;
  // Builds "a) x" to "j) x" and "1. x" to "10. x". The tenth digit label has two characters, which
  // breaks the sequence and leaves the whole digit list as it was.
  for (int i = 0; i < 10; ++i) {
    ten_letters.push_back(std::string(1, static_cast<char>('a' + i)) + ") x");
    ten_letters_stripped.push_back("x");
    ten_digits.push_back(std::to_string(i + 1) + ". x");
  }
  const std::vector<Case> cases = {
      {"parenthesised capitals", {"(A) one", "(B) two"}, {"one", "two"}},
      {"digits with full stops", {"1. one", "2. two"}, {"one", "two"}},
      {"a letter out of sequence", {"a) one", "c) two"}, {"a) one", "c) two"}},
      {"no blank after the label", {"a)one", "b)two"}, {"a)one", "b)two"}},
      {"one option is left alone", {"a) one"}, {"a) one"}},
      {"colon and hyphen, blanks around", {"  A: x ", " b- y"}, {"x", "y"}},
      {"a blank before the separator", {"a - x", "b - y"}, {"a - x", "b - y"}},
      {"a label alone gives an empty option", {"a.", "b. y"}, {"", "y"}},
      {"letters first, one pass only", {"a) 1) x", "b) 2) y"}, {"1) x", "2) y"}},
      {"mixed sequences", {"a) x", "2) y"}, {"a) x", "2) y"}},
      {"ten letters", ten_letters, ten_letters_stripped},
      {"digits stop at 9", ten_digits, ten_digits},
      {"plain words", {"Paris", "London"}, {"Paris", "London"}},
  };
  for (const Case& c : cases) {
    // The function edits its argument in place, so it gets a copy and the case table stays intact.
    Strings options = c.in;
    quizfile_strip_option_letters(options);
    EXPECT_EQ(options, c.out) << c.name;
  }
}

}  // namespace
