// CSV and TSV question files read and written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "exchange/questions/formats.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

using Texts = std::vector<std::string>;

// The rows in these tests are positional, so the order of these names decides what each cell
// means. The closing line feed lets a row be appended directly, and the header counts as row 1,
// which is why a single bad row is reported as "Row 2".
const char kHeader[] = "type,question,options,answer,explanation,tags,difficulty,case,theme,stems\n";

// The one question of a file of the header and one row.
Question one_row(const std::string& row) {
  std::vector<std::string> messages;
  const std::vector<Question> qs = quizfile_import_csv(kHeader + row, &messages);
  // On a wrong count the row is printed with the first message, if there is one. Returning a
  // default Question for an empty result lets the caller's checks fail instead of indexing an
  // empty vector.
  EXPECT_EQ(qs.size(), 1u) << row << (messages.empty() ? "" : " " + messages[0]);
  return qs.empty() ? Question() : qs[0];
}

// The message of a file of the header and one rejected row.
std::string rejected(const std::string& row) {
  std::vector<std::string> messages;
  EXPECT_TRUE(quizfile_import_csv(kHeader + row, &messages).empty()) << row;
  // With any count but one, the text returned names the count, so the caller's comparison fails
  // and shows it.
  return messages.size() == 1 ? messages[0] : "messages: " + std::to_string(messages.size());
}

TEST(CsvQuestionImport, Header) {
  // Semicolons, capitals and blanks around the names; later duplicates win.
  std::vector<std::string> messages;
  // The row has x under the first answer column and b under the second. The later column wins, so
  // b gives position 1.
  std::vector<Question> qs = quizfile_import_csv(
      " Type ; QUESTION ;Options; Answer;answer\nMCQ;Capital of France?;Paris | London | Rome;x;b\n", &messages);
  ASSERT_EQ(qs.size(), 1u);
  EXPECT_EQ(qs[0].type, "mcq");
  EXPECT_EQ(qs[0].stem, "Capital of France?");
  EXPECT_EQ(qs[0].options, (Texts{"Paris", "London", "Rome"}));
  EXPECT_EQ(qs[0].answer, 1);
  EXPECT_TRUE(messages.empty());

  // The stem column stands in for an empty question cell; short rows read empty cells.
  qs = quizfile_import_csv("type\tstem\tquestion\toptions\tanswer\nmcq\tFrom stem\t\ta|b\t1\nmcq\tShort\n", &messages);
  ASSERT_EQ(qs.size(), 1u);
  EXPECT_EQ(qs[0].stem, "From stem");
  // The header is row 1 and "From stem" row 2. The short row 3 has no options cell, which reads as
  // empty and fails the minimum of two.
  EXPECT_EQ(messages, (Texts{"Row 3: It needs at least 2 options."}));

  // Without a type column the simple-line reader takes the whole file.
  messages.clear();
  // The first line holds column names and must yield neither a question nor a message.
  qs = quizfile_import_csv("question,A,B,answer\nWhat is 2+2?,3,4,b\n", &messages);
  ASSERT_EQ(qs.size(), 1u);
  EXPECT_EQ(qs[0].type, "mcq");
  EXPECT_EQ(qs[0].options, (Texts{"3", "4"}));
  EXPECT_EQ(qs[0].answer, 1);
  EXPECT_TRUE(messages.empty());

  // A simple line is read as question, options, answer letter and an optional explanation. In the
  // second line the prefixes "a) " and "b) " are removed, A is the answer, and the cell after it
  // becomes the explanation. The third line has no answer letter and is only counted.
  qs = quizfile_import_csv("What is 2+2?,3,4,5,b\nCapital of France?,a) Paris,b) London,A,Big city\nthree,cells,only\n",
                           &messages);
  ASSERT_EQ(qs.size(), 2u);
  EXPECT_EQ(qs[0].options, (Texts{"3", "4", "5"}));
  EXPECT_EQ(qs[1].options, (Texts{"Paris", "London"}));
  EXPECT_EQ(qs[1].explanation, "Big city");
  EXPECT_EQ(messages, (Texts{"1 line(s) skipped (couldn't find an answer letter)."}));

  messages.clear();
  EXPECT_TRUE(quizfile_import_csv("just a title\n", &messages).empty());
  // When no line at all can be read, this hint on the format comes instead of the count of skipped
  // lines.
  EXPECT_EQ(messages, (Texts{"No questions found. Each line needs: question,A,B,...,answer letter[,explanation]"}));

  // A simple line with more options than a question may have is left out.
  messages.clear();
  // The letter k points at the eleventh option, one past the limit of ten. The message quotes the
  // stem, where the reader for typed rows gives a row number.
  qs = quizfile_import_csv("Q?,1,2,3,4,5,6,7,8,9,10,11,k\nOK?,x,y,a\n", &messages);
  ASSERT_EQ(qs.size(), 1u);
  EXPECT_EQ(qs[0].stem, "OK?");
  EXPECT_EQ(messages, (Texts{"It can have at most 10 options.: Q?"}));

  // No rows, or the header alone: nothing and no message.
  for (const char* text : {"", "\n\n ,, \n", kHeader}) {
    messages.clear();
    EXPECT_TRUE(quizfile_import_csv(text, &messages).empty()) << text;
    EXPECT_TRUE(messages.empty()) << text;
  }
}

TEST(CsvQuestionImport, Kinds) {
  // Tags are split at semicolons and at runs of blanks, so this cell gives three.
  Question q = one_row("MCQ,Capital of France?,Paris | London | Rome,a,Paris it is,geo; europe  capitals,Hard\n");
  EXPECT_EQ(q.type, "mcq");
  EXPECT_EQ(q.answer, 0);
  EXPECT_EQ(q.explanation, "Paris it is");
  EXPECT_EQ(q.tags, (Texts{"geo", "europe", "capitals"}));
  EXPECT_EQ(q.difficulty, 3);
  // An answer may be a number counted from 1 or a letter in either case; all three forms mean
  // position 0.
  for (const char* answer : {"1", "A", " a "}) EXPECT_EQ(one_row(std::string("mcq,Q,x|y|z,") + answer).answer, 0);
  // An unknown type is read as "mcq" rather than rejected.
  EXPECT_EQ(one_row("essay,Q,x|y,2").type, "mcq");
  // Only whole words and the digits 1 to 3 count as levels. Anything else, such as "hardest",
  // gives 0 and the row is still accepted.
  for (const auto& [cell, level] : std::vector<std::pair<std::string, int>>{
           {"easy", 1}, {"1", 1}, {"MEDIUM", 2}, {"2", 2}, {"3", 3}, {"hardest", 0}, {"4", 0}, {"", 0}}) {
    EXPECT_EQ(one_row("mcq,Q,x|y,a,,," + cell).difficulty, level) << cell;
  }

  // The answer cell is split at its first colon into the verdict and the model text. The options
  // cell is empty, so True and False are supplied by the importer.
  q = one_row("tf,Water boils at 100 C at sea level.,,false: water boils at 100 degrees");
  EXPECT_EQ(q.answer, 1);
  EXPECT_EQ(q.options, (Texts{"True", "False"}));
  EXPECT_EQ(q.model, "water boils at 100 degrees");
  EXPECT_EQ(one_row("tf,Q,,yes").answer, 0);
  // Only the first colon splits, so the second one stays in the model text.
  EXPECT_EQ(one_row("TFR,Q,,F:because: it is").model, "because: it is");

  // The quotes keep "A,C" in one cell; without them C would land in the explanation column.
  q = one_row("multi,Q,a|b|c,\"A,C\"");
  EXPECT_EQ(q.answers, (std::vector<int32_t>{0, 2}));

  // Semicolons separate the blanks and bars separate the accepted answers of one blank.
  q = one_row("fill,The capital of ___ is ___.,,Paris|paris ; France");
  EXPECT_EQ(q.blanks, (std::vector<Texts>{{"Paris", "paris"}, {"France"}}));

  // For this kind the options column carries the keywords and the answer column the model answer.
  q = one_row("short,Why?,pump ; valve,The heart pumps blood.");
  EXPECT_EQ(q.model, "The heart pumps blood.");
  EXPECT_EQ(q.keywords, (Texts{"pump", "valve"}));

  // A piece without an arrow is dropped silently. The split is at the first arrow, so "a -> b ->
  // c" pairs "a" with "b -> c".
  q = one_row("match,Match them,H2O -> water | NaCl -> salt | nothing | a -> b -> c");
  EXPECT_EQ(q.pairs,
            (std::vector<std::pair<std::string, std::string>>{{"H2O", "water"}, {"NaCl", "salt"}, {"a", "b -> c"}}));

  q = one_row("order,Smallest first,one | two | three");
  EXPECT_EQ(q.items, (Texts{"one", "two", "three"}));

  // Here the split is at the last arrow, because the answer letter stands at the end: "a => b =>
  // c" gives the text "a => b" and option C, position 2.
  q = one_row("emq,,A|B|C,,,,,,Rashes,Fever and rash => B | a => b => c | no arrow");
  EXPECT_EQ(q.theme, "Rashes");
  EXPECT_EQ(q.options, (Texts{"A", "B", "C"}));
  ASSERT_EQ(q.stems.size(), 2u);
  EXPECT_EQ(q.stems[0].text, "Fever and rash");
  EXPECT_EQ(q.stems[0].answer, 1);
  EXPECT_EQ(q.stems[1].text, "a => b");
  EXPECT_EQ(q.stems[1].answer, 2);

  // An import has no case record to refer to, so case_id carries the text of the case itself.
  q = one_row("mcq,Q,x|y,b,,,,A man of 60 with chest pain.");
  EXPECT_EQ(q.case_id, "A man of 60 with chest pain.");
}

TEST(CsvQuestionImport, NumericAnswers) {
  struct Case {
    const char* answer;
    double value, tolerance, pct;
    const char* unit;
  };
  // A percent sign sends the number to tolerance_pct and leaves tolerance at 0. The unit may stand
  // before or after the tolerance, and a negative tolerance loses its sign. When no number follows
  // "+-", as in "7 +- lots", the rest of the cell becomes the unit.
  const Case cases[] = {
      {"12.5 +- 2%", 12.5, 0, 2, ""},
      {"100 +- 5% kg", 100, 0, 5, "kg"},
      {"9.81 +- 0.1 m/s2", 9.81, 0.1, 0, "m/s2"},
      {"9.81 m/s2 +- 0.1", 9.81, 0.1, 0, "m/s2"},
      {"9.81 m/s2", 9.81, 0, 0, "m/s2"},
      {"3 \xC2\xB1 -0.5 V", 3, 0.5, 0, "V"},
      {"3 +/- 1", 3, 1, 0, ""},
      {"7 +- lots", 7, 0, 0, "+- lots"},
      {"-2.5e3", -2500, 0, 0, ""},
      {"\xD9\xA3\xD9\xAB\xD9\xA5 cm", 3.5, 0, 0, "cm"},
  };
  for (const Case& c : cases) {
    const Question q = one_row(std::string("numeric,How much?,,\"") + c.answer + "\"");
    // Compared exactly, so parsing must give the same double as the literal in the table.
    EXPECT_EQ(q.value, c.value) << c.answer;
    EXPECT_EQ(q.tolerance, c.tolerance) << c.answer;
    EXPECT_EQ(q.tolerance_pct, c.pct) << c.answer;
    EXPECT_EQ(q.unit, c.unit) << c.answer;
  }
  // Text must begin with a number; an empty cell gets the same message.
  EXPECT_EQ(rejected("numeric,How much?,,about twelve"), "Row 2: The answer isn't a number.");
  EXPECT_EQ(rejected("numeric,How much?,,"), "Row 2: The answer isn't a number.");
}

TEST(CsvQuestionImport, RowMessages) {
  struct Case {
    const char* row;
    const char* message;
  };
  // The answer 4 fails because numbers count from 1 and there are three options. A pair with an
  // arrow but no right side, "c ->", is an error, unlike a piece with no arrow at all. In "a ; |"
  // the second blank holds only a separator and so has no accepted answer.
  const Case cases[] = {
      {"mcq,Q,x|y|z,4", "Row 2: The answer isn't one of the options."},
      {"mcq,,x|y,a", "Row 2: The question has no text."},
      {"mcq,Q,x,a", "Row 2: It needs at least 2 options."},
      {"multi,Q,x|y|z,\"A,?\"", "Row 2: A correct answer isn't one of the options."},
      {"multi,Q,x|y|z,", "Row 2: No option is marked correct."},
      {"fill,Q,,", "Row 2: There are no blanks with answers."},
      {"fill,Q,,a ; |", "Row 2: A blank has no accepted answer."},
      {"match,Q,a -> b | c ->", "Row 2: A pair is incomplete."},
      {"match,Q,a -> b", "Row 2: It needs at least 2 pairs."},
  };
  for (const Case& c : cases) EXPECT_EQ(rejected(c.row), c.message) << c.row;

  // Blank rows between data rows are not counted.
  std::vector<std::string> messages;
  const std::vector<Question> qs = quizfile_import_csv(
      std::string(kHeader) + "mcq,Good,x|y,a\r\n\r\n , ,\n\nmcq,Bad,x|y,c\nmcq,Bad too,x|y,\n", &messages);
  EXPECT_EQ(qs.size(), 1u);
  // The good row is 2, so the bad ones are 3 and 4 despite the blank rows between them. An empty
  // answer is rejected like a letter out of range.
  EXPECT_EQ(messages,
            (Texts{"Row 3: The answer isn't one of the options.", "Row 4: The answer isn't one of the options."}));
  EXPECT_EQ(quizfile_import_csv(std::string(kHeader) + "mcq,Bad,x|y,c\n", nullptr).size(), 0u);
}

TEST(CsvQuestionImport, Cell) {
  // The header maps a name to a column. "answer" points at column 3 of a row with three cells and
  // "type" isn't mapped; both must read as empty. The cell that is found comes back trimmed.
  const CsvHeader header = {{"question", 1}, {"answer", 3}};
  const CsvRow row = {"mcq", "  Q?  ", "x|y"};
  EXPECT_EQ(quizfile_csv_cell(header, row, "question"), "Q?");
  EXPECT_EQ(quizfile_csv_cell(header, row, "answer"), "");
  EXPECT_EQ(quizfile_csv_cell(header, row, "type"), "");
}

// A bank with one question of every kind; every text has Arabic and emoji.
struct Bank {
  Store s;
  std::vector<std::string> ids;
  std::vector<Question> saved;

  // saved is rebuilt from the stored record, not copied from q, so the round trip is compared with
  // what question_save kept. ids and saved grow together and share their index.
  void add(Question q, int32_t difficulty) {
    q.bank_id = "b";
    q.explanation = "شرح \xF0\x9F\x92\xA1 " + q.type;
    q.tags = {"عربي", "tag-" + q.type, "\xF0\x9F\x8F\xB7"};
    q.difficulty = difficulty;
    const json& rec = question_save(s, q);
    ids.push_back(json_get_string(rec, "id"));
    saved.push_back(question_from_json(rec));
  }

  Bank() {
    // The export looks this record up by case_id to fill the case column. Its line feed has to
    // survive inside a CSV cell.
    put(s, "cases", "case1", {{"bank_id", "b"}, {"title", "t"}, {"text", "حالة: رجل في الستين 👴\nمع ألم في الصدر."}});
    // The quotes and the comma in the second option force the writer to quote and escape the cell.
    const Texts options = {"خيار أ", "Option \"B\", quoted", "C 🧪"};
    Question q;
    q.stem = "سؤال اختيار؟ 🤔";
    q.options = options;
    q.answer = 2;
    q.case_id = "case1";
    add(q, 1);
    // Starting from a fresh Question for each kind keeps fields of the previous one, such as
    // options or case_id, from leaking in.
    q = Question();
    q.type = "multi";
    q.stem = "Select, all\nthat apply 🔬";
    q.options = options;
    q.answers = {2, 0};
    add(q, 2);
    q = Question();
    q.type = "tf";
    q.stem = "القلب عضلة ❤️";
    q.answer = 1;
    add(q, 3);
    q = Question();
    q.type = "tfr";
    q.stem = "Reason it 🤓";
    // The colon must survive, although a colon also separates the verdict from the model text in
    // the answer cell.
    q.model = "لأن: السبب";
    q.case_id = "case1";
    add(q, 0);
    q = Question();
    q.type = "fill";
    q.stem = "عاصمة ___ هي ___ 🗼";
    q.blanks = {{"فرنسا", "France"}, {"باريس"}};
    add(q, 1);
    q = Question();
    q.type = "short";
    q.stem = "Explain 📝";
    q.model = "نموذج الإجابة";
    q.keywords = {"مضخة", "valve 🫀"};
    add(q, 2);
    q = Question();
    q.type = "numeric";
    q.stem = "كم؟ 🔢";
    // Needs 17 significant digits; written with fewer it would come back as 0.3.
    q.value = 0.30000000000000004;
    q.tolerance = 123456789.12345678;
    q.unit = "كغ 🏋";
    add(q, 3);
    q = Question();
    q.type = "match";
    q.stem = "طابق 🔗";
    q.pairs = {{"H2O", "ماء 💧"}, {"NaCl", "ملح"}};
    add(q, 0);
    q = Question();
    q.type = "order";
    q.stem = "رتب 📶";
    q.items = {"واحد", "two 2️⃣", "three"};
    add(q, 1);
    q = Question();
    q.type = "emq";
    // This kind is carried by its theme and stems, so the question text may be empty.
    q.stem = "";
    q.theme = "الطفح 🌡";
    q.options = options;
    q.stems = {{"حمى وطفح", 1}, {"Itch 🦟", 2}};
    add(q, 2);
  }
};

TEST(CsvQuestionExport, RoundTripOfEveryKind) {
  Bank bank;
  // Fails when a kind is added to question_kind_ids without a matching question in Bank.
  ASSERT_EQ(bank.saved.size(), question_kind_ids().size());
  const std::string text = quizfile_export_csv(bank.s, bank.ids);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "type,question,options,answer,explanation,tags,difficulty,case,theme,stems\r\n");

  std::vector<std::string> messages;
  const std::vector<Question> back = quizfile_import_csv(text, &messages);
  // messages[0] is evaluated only when the check fails, and then there is at least one message.
  EXPECT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(back.size(), bank.saved.size());
  for (size_t i = 0; i < back.size(); ++i) {
    const Question& want = bank.saved[i];
    // A copy, because case_id has to be replaced before the whole records can be compared: the
    // file carries the text of the case, the store its id.
    Question got = back[i];
    EXPECT_TRUE(got.id.empty());
    EXPECT_TRUE(got.bank_id.empty());
    if (want.case_id.empty()) {
      EXPECT_EQ(got.case_id, "") << want.type;
    } else {
      EXPECT_EQ(got.case_id, "حالة: رجل في الستين 👴\nمع ألم في الصدر.") << want.type;
      got.case_id = want.case_id;
    }
    // Comparing the JSON forms covers the remaining fields of every kind in one check.
    EXPECT_EQ(question_to_json(got), question_to_json(want)) << want.type;
  }
  // Index 6 is the numeric question, in the order Bank adds them. Checking against the literals
  // also catches a loss of digits that happened while saving.
  EXPECT_EQ(back[6].value, 0.30000000000000004);
  EXPECT_EQ(back[6].tolerance, 123456789.12345678);
}

TEST(CsvQuestionExport, Cells) {
  Store s;
  Question q;
  q.type = "numeric";
  q.stem = "Q";
  q.value = 123456789;
  q.tolerance_pct = 2.5;
  const std::string numeric = json_get_string(question_save(s, q), "id");
  q = Question();
  q.type = "multi";
  q.stem = "Q";
  q.options = {"a", "b", "c"};
  q.answers = {0, 2};
  q.case_id = "gone";
  q.tags = {"x", "y"};
  const std::string multi = json_get_string(question_save(s, q), "id");
  // The case is created and removed again, leaving the question with an id whose case is gone; its
  // cell must be empty.
  put(s, "cases", "gone", {{"text", "deleted"}});
  store_remove(s, "cases", "gone");

  // An unknown id adds no row. The large value is written without an exponent, tags are joined
  // with blanks, and the letters A,C need quotes because of their comma.
  EXPECT_EQ(quizfile_export_csv(s, {numeric, "missing", multi}),
            "type,question,options,answer,explanation,tags,difficulty,case,theme,stems\r\n"
            "numeric,Q,,123456789 +- 2.5%,,,,,,\r\n"
            "multi,Q,a | b | c,\"A,C\",,x y,,,,\r\n");
  EXPECT_EQ(quizfile_export_csv(s, {}),
            "type,question,options,answer,explanation,tags,difficulty,case,theme,stems\r\n");
}

// Each well under 2 s in the plain build; the checked build is given the
// usual slack (the splitter's cost per cell dominates there).
TEST(CsvQuestionImport, HostileInputs) {
  const size_t mb10 = 10u << 20;
  const auto repeat = [&](std::string text, std::string_view piece) {
    while (text.size() < mb10) text += piece;
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    size_t questions;
  };
  // Rows that each make a question or a message are fewer: 2 MB of them.
  const auto rows = [&](std::string_view piece) {
    // Rows of "mcq,Q,x|y,b" take 12 bytes each, so 2 MB after the 74-byte header makes 174,757
    // questions.
    std::string text = kHeader;
    while (text.size() < (2u << 20)) text += piece;
    return text;
  };
  // Kept in a variable because the table needs it twice: as input and to count its lines. One line
  // is the header, hence the minus 1.
  const std::string good = rows("mcq,Q,x|y,b\n");
  const Case cases[] = {
      {"unclosed quote", std::string(kHeader) + "mcq,\"" + std::string(mb10, 'x'), 0},
      {"unclosed quote, no header", "\"" + std::string(mb10, ','), 0},
      {"one long line", std::string(mb10, 'q'), 0},
      {"one long row", repeat(kHeader, "mcq x|y "), 0},
      {"separators", std::string(mb10, ','), 0},
      {"lines of separators", repeat("", ",, ,\t,,\r\n"), 0},
      {"rows rejected one by one", rows(";\t,\n"), 0},
      {"many good rows", good, static_cast<size_t>(std::count(good.begin(), good.end(), '\n')) - 1},
      {"header only", kHeader, 0},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> messages;
    const std::vector<Question> qs = quizfile_import_csv(c.text, &messages);
    // Only the import is timed; the limit is scaled by kTimeScale for slower builds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2 * kTimeScale)) << c.name;
    // The exact count shows that an input was really read to its end and not merely given up
    // quickly.
    EXPECT_EQ(qs.size(), c.questions) << c.name;
  }
}

}  // namespace
