// GIFT files: the escapes, blocks, comments and categories, every answer
// block form, the messages of what is left out, the written forms, a round
// trip of every kind, and inputs built to be slow.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "core/timeid.h"
#include "exchange/questions/formats.h"
#include "exchange/questions/quiz_file.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

using Strings = std::vector<std::string>;

// Lists of lists written as JSON text: braces alone would make pairs of texts
// into objects.
json J(const char* text) { return json::parse(text); }

// The members of `want` as question_to_json writes q; a list member that q
// leaves out compares as an empty list.
void expect_fields(const Question& q, const json& want, const std::string& label) {
  // Only the keys named in `want` are compared, so a field that a test doesn't name can hold
  // anything without failing it.
  const json got = question_to_json(q);
  for (auto it = want.begin(); it != want.end(); ++it) {
    // The empty list stands in for any missing key. A missing text or number therefore still
    // fails, since [] equals neither, while an expected json::array() passes whether the key is
    // absent or holds an empty list.
    const json value = got.contains(it.key()) ? got[it.key()] : json::array();
    EXPECT_EQ(value, it.value()) << label << " [" << it.key() << "]";
  }
}

std::vector<Question> read(const std::string& text, Strings* messages = nullptr) { return gift_import(text, messages); }

// The export without its dated first line (checked here).
std::string body_of(const std::string& exported) {
  const std::string head = "// Vardel Dedur export - " + day_to_text(day_today()) + "\n\n";
  EXPECT_EQ(exported.substr(0, head.size()), head);
  // std::min keeps substr from throwing when the export is shorter than the expected head; the
  // failed check above then reports the problem and the test goes on.
  return exported.substr(std::min(head.size(), exported.size()));
}

// Returns the ids in the order of the questions, which is the order gift_export writes and numbers
// them in.
Strings save_all(Store& s, std::vector<Question> questions) {
  Strings ids;
  for (Question& q : questions) ids.push_back(json_get_string(question_save(s, q), "id"));
  return ids;
}

TEST(GiftText, EscapesAndUnescapes) {
  struct Case {
    std::string plain, escaped;
  };
  // Each pair is checked in both directions, so escaping and unescaping have to be exact inverses
  // here. The last row shows what stays untouched: a carriage return, '|', Arabic and emoji bytes.
  for (const Case& c : {Case{"1:2", "1\\:2"},
                        {"a\\b", "a\\\\b"},
                        {"{x} ~y =z #w", "\\{x\\} \\~y \\=z \\#w"},
                        {"two\nlines", "two\\nlines"},
                        {"cr\r|bar \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xf0\x9f\x99\x82",
                         "cr\r|bar \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xf0\x9f\x99\x82"}}) {
    EXPECT_EQ(gift_escape(c.plain), c.escaped) << c.plain;
    EXPECT_EQ(gift_unescape(c.escaped), c.plain) << c.escaped;
  }
  // Any escaped character comes out plain; the result is trimmed; a lone
  // backslash at the end stays.
  EXPECT_EQ(gift_unescape("  \\a\\%\\n x\\"), "a%\n x\\");

  // `at` is a byte index into the whole text, not counted from `start`; nullopt means that no free
  // character was found.
  struct Find {
    std::string text;
    char c;
    size_t start;
    std::optional<size_t> at;
  };
  // What counts is how many backslashes stand before the brace. With two, the first escapes the
  // second and the brace at index 2 is free; with three, the last one escapes the brace and
  // nothing is found. A start beyond the end of the text, as 5 in a text of one byte, gives
  // nullopt too.
  for (const Find& f : {Find{"a{b", '{', 0, 1},
                        {"\\{a{", '{', 0, 3},
                        {"\\\\{", '{', 0, 2},
                        {"\\\\\\{", '{', 0, std::nullopt},
                        {"{a{", '{', 1, 2},
                        {"{", '{', 1, std::nullopt},
                        {"{", '{', 5, std::nullopt},
                        {"abc", '#', 0, std::nullopt}}) {
    EXPECT_EQ(gift_find_unescaped(f.text, f.c, f.start), f.at) << f.text << " from " << f.start;
  }

  std::string feedback;
  // Only the first free '#' splits. The second stays in the feedback as plain text, and both parts
  // are trimmed.
  EXPECT_EQ(gift_split_feedback(" Paris # Right! # more ", feedback), "Paris");
  EXPECT_EQ(feedback, "Right! # more");
  // Emptied so that the next check doesn't depend on what the function does with old text: it
  // shows only that an escaped '#' yields no feedback.
  feedback.clear();
  EXPECT_EQ(gift_split_feedback("C\\# sharp", feedback), "C# sharp");
  EXPECT_EQ(feedback, "");

  EXPECT_EQ(gift_clean_text("  [html] <p>Bold <b>text</b></p> "), "Bold text");
  EXPECT_EQ(gift_clean_text("[markdown] **kept**"), "**kept**");
  EXPECT_EQ(gift_clean_text("[plain][moodle] x"), "[moodle] x");  // the tags are tried once, in order
  // Here both tags go, as [plain] comes after [html] in the order they are tried. The '<' followed
  // by a space is not taken for the start of an HTML tag.
  EXPECT_EQ(gift_clean_text("[html][plain] 1 < 2"), "1 < 2");
}

// Blank lines end a block, and a category applies to later blocks until the next one replaces it.
// None of these files may leave a message, so every block is either a question or a category.
TEST(GiftRead, BlocksCommentsAndCategories) {
  struct Case {
    const char* name;
    std::string file;
    Strings stems;
    // One list of tags for each stem, at the same index. In "$course$/Biology/Cells and tissues"
    // the leading $course$ is dropped, '/' becomes "::" and spaces become '_', giving
    // "Biology::Cells_and_tissues". Only one such leading part goes, so "$module$/$course$/Other"
    // keeps "$course$::Other". An empty category ends the tagging, which leaves "Four" without
    // tags.
    std::vector<Strings> tags;
  };
  const Case cases[] = {
      {"no blank line between two questions: one block, the rest is the tail",
       "Q1 {=a ~b}\nQ2 {=c ~d}\n",
       {"Q1 ___ Q2 {=c ~d}"},
       {{}}},
      {"a comment line inside a question, indented or not, splits nothing",
       "Capital of\n// a comment\n   // indented\nFrance? {=Paris ~Rome}\n\n\n// last\n",
       {"Capital of\nFrance?"},
       {{}}},
      {"categories tag the questions that follow",
       "Zero {T}\n\n$CATEGORY: $course$/Biology/Cells and tissues\n\nOne {T}\n\nTwo {F}\n\n"
       "$CATEGORY: $module$/$course$/Other\n\nThree {T}\n\n$CATEGORY:   \n\nFour {T}",
       {"Zero", "One", "Two", "Three", "Four"},
       {{}, {"Biology::Cells_and_tissues"}, {"Biology::Cells_and_tissues"}, {"$course$::Other"}, {}}},
      {"a category block takes the lines below it", "$CATEGORY: A\nB {T}\n\nC {T}", {"C"}, {{"A\nB_{T}"}}},
      {"title, CRLF lines, a byte-order mark",
       "\xEF\xBB\xBF::Q1:: What is 2+2? {=4 =four}\r\n\r\n::open title {T}\r\n",
       {"What is 2+2? ___", "::open title"},
       {{}, {}}},
  };
  for (const Case& c : cases) {
    Strings messages;
    const std::vector<Question> got = read(c.file, &messages);
    EXPECT_EQ(messages, Strings{}) << c.name;
    // ASSERT rather than EXPECT: the loop below indexes the expected stems and tags by the size of
    // the result.
    ASSERT_EQ(got.size(), c.stems.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].stem, c.stems[i]) << c.name;
      EXPECT_EQ(got[i].tags, c.tags[i]) << c.name;
    }
  }
  // The category keeps its path over the questions, not its own line feed.
  EXPECT_EQ(read("$CATEGORY: Biology::Cells\n\nQ {T}")[0].tags, Strings{"Biology::Cells"});
}

// The entries decide the kind. Only '=' entries make a fill question, one '=' beside '~' entries
// an mcq, and two '=' beside '~' or a weight a multi, even with a single right option. A leading
// '#' means numeric, and "->" in the entries means match. Text after the block moves into the stem
// behind "___" for fill, mcq and numeric, but is dropped for tf and match.
TEST(GiftRead, AnswerBlockForms) {
  struct Case {
    std::string block;
    // Holds just the fields the row is about; expect_fields ignores the others.
    json want;
  };
  // Worked values: "1..3" and "3..1" both give the middle 2 and half the width, 1, as tolerance.
  // "5:1=6:2" keeps the first answer, 5 with tolerance 1, and an unreadable tolerance as in "5:x"
  // counts as 0. A weight above zero marks an option right, while 0 or less marks it wrong. When
  // the weight is no number, as in "=%x%A ~%y%B", the '=' or '~' decides and the weight still
  // doesn't end up in the option text. General feedback after "####" wins over the feedback of the
  // answer itself.
  const Case cases[] = {
      {"::Q1:: What is 2+2? {=4 =four}",
       {{"type", "fill"}, {"stem", "What is 2+2? ___"}, {"blanks", J(R"([["4", "four"]])")}}},
      {"The capital of France is {=Paris } .",
       {{"type", "fill"}, {"stem", "The capital of France is ___ ."}, {"blanks", {{"Paris"}}}}},
      {"Say {=yes#good =ok}", {{"type", "fill"}, {"blanks", J(R"([["yes", "ok"]])")}, {"option_expl", json::array()}}},
      {"The sky is blue. {T}",
       {{"type", "tf"}, {"stem", "The sky is blue."}, {"answer", 0}, {"options", {"True", "False"}}}},
      {"The sky is blue. {FALSE#It is blue.}", {{"type", "tf"}, {"answer", 1}, {"explanation", "It is blue."}}},
      {"Tail dropped {true} here ####x", {{"type", "tf"}, {"stem", "Tail dropped"}, {"answer", 0}}},
      {"General first {f#own ####general}", {{"type", "tf"}, {"answer", 1}, {"explanation", "general"}}},
      {"Capital? {=Paris ~Rome ~Madrid}",
       {{"type", "mcq"}, {"answer", 1 - 1}, {"options", {"Paris", "Rome", "Madrid"}}, {"option_expl", json::array()}}},
      {"Capital? {~Rome =Paris#Yes ~Madrid#No}", {{"type", "mcq"}, {"answer", 1}, {"option_expl", {"", "Yes", "No"}}}},
      {"Pick {=Paris =Lyon ~Rome}", {{"type", "multi"}, {"answers", {0, 1}}}},
      {"Pick {~%50%A ~%50%B ~%-100%C}", {{"type", "multi"}, {"answers", {0, 1}}, {"options", {"A", "B", "C"}}}},
      {"Pick {~%33.333%A ~%33.333%B ~%33.333%C ~%-100%D}", {{"type", "multi"}, {"answers", {0, 1, 2}}}},
      {"Pick {=%100%A ~B}", {{"type", "multi"}, {"answers", {0}}}},
      {"Pick {=%x%A ~%y%B ~C}", {{"type", "multi"}, {"answers", {0}}, {"options", {"A", "B", "C"}}}},
      {"Pick {=% 25 %A ~%0%B ~%%C}", {{"type", "multi"}, {"answers", {0}}, {"options", {"A", "B", "C"}}}},
      {"Water boils at {=100 ~90 ~80} degrees at sea level.",
       {{"type", "mcq"}, {"stem", "Water boils at ___ degrees at sea level."}}},
      {"Lang {=C\\# ~C\\=D #no ~a\\~b}",
       {{"type", "mcq"}, {"options", {"C#", "C=D", "a~b"}}, {"option_expl", {"", "no", ""}}}},
      {"g {#9.81:0.05}", {{"type", "numeric"}, {"value", 9.81}, {"tolerance", 0.05}}},
      {"g {#9,81}", {{"type", "numeric"}, {"value", 9.81}, {"tolerance", 0.0}}},
      {"range {#1..3}", {{"type", "numeric"}, {"value", 2.0}, {"tolerance", 1.0}}},
      {"range {#3..1}", {{"type", "numeric"}, {"value", 2.0}, {"tolerance", 1.0}}},
      {"x {#5:x}", {{"type", "numeric"}, {"value", 5.0}, {"tolerance", 0.0}}},
      {"x {#5:1=6:2 ####Well.}", {{"type", "numeric"}, {"value", 5.0}, {"tolerance", 1.0}, {"explanation", "Well."}}},
      {"About {#100} metres", {{"type", "numeric"}, {"stem", "About ___ metres"}, {"value", 100.0}}},
      {"Latin {=cat -> felis =dog -> canis} ignored",
       {{"type", "match"}, {"stem", "Latin"}, {"pairs", J(R"([["cat", "felis"], ["dog", "canis"]])")}}},
      {"Latin {lead =cat -> felis =nothing =a\\=b -> c\\-\\>d}",
       {{"type", "match"}, {"pairs", J(R"([["cat", "felis"], ["a=b", "c->d"]])")}}},
      {"Escaped \\{braces\\} stay {T}", {{"stem", "Escaped {braces} stay"}}},
      {"Ratio 1\\:2 and \\\\ {T}", {{"stem", "Ratio 1:2 and \\"}}},
      {"[html]<p>Some <b>bold</b></p> {T}", {{"stem", "Some bold"}}},
      {"Arabic \xd8\xb3\xd8\xa4\xd8\xa7\xd9\x84 {=\xf0\x9f\x99\x82 ~\xd9\x84\xd8\xa7}",
       {{"type", "mcq"}, {"options", {"\xf0\x9f\x99\x82", "\xd9\x84\xd8\xa7"}}}},
  };
  for (const Case& c : cases) {
    Strings messages;
    const std::vector<Question> got = read(c.block, &messages);
    EXPECT_EQ(messages, Strings{}) << c.block;
    // Stops this test before got[0] is read from an empty list.
    ASSERT_EQ(got.size(), 1u) << c.block;
    expect_fields(got[0], c.want, c.block);
  }
}

TEST(GiftRead, WhatIsLeftOutLeavesOneMessageEach) {
  // Sixteen blocks, of which only "Kept" is a question, so fifteen messages must follow. The
  // blocks stand in the same order as the messages expected below. "::T::" has a title but no
  // stem, which is why its message ends right after the colon.
  const std::string file =
      "Essay {}\n\n"
      "Discuss. {####Discuss.}\n\n"
      "No braces at all\n\n"
      "Only open { here\n\n"
      "::T:: \n\n"
      "g {#a..b}\n\n"
      "g {#abc}\n\n"
      "g {#=1.5:0.1 =2:0.2}\n\n"
      "None right {~a ~b}\n\n"
      "Blank {=}\n\n"
      "No entry {just text}\n\n"
      "One pair {=a -> b}\n\n"
      "Half {=a -> =b -> c}\n\n"
      "Few {~%50%one}\n\n"
      "Kept {T}\n\n"
      "A long stem that runs well past the fifty bytes of a message line {}\n";
  Strings messages;
  const std::vector<Question> got = read(file, &messages);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].stem, "Kept");
  // Compares text, count and order at once. The stem in a message is the one already built, so a
  // fill question shows its "___". The last stem is cut after exactly 50 bytes, at "bytes of", and
  // gets "..." at its end.
  EXPECT_EQ(messages,
            (Strings{
                "Essay question (no answer to check) left out: Essay",
                "Essay question (no answer to check) left out: Discuss.",
                "No answer block {...}: No braces at all",
                "No answer block {...}: Only open { here",
                "No answer block {...}: ",
                "The answer isn't a number.: g",
                "The answer isn't a number.: g",
                "The answer isn't a number.: g",
                "No option is marked correct.: None right",
                "A blank has no accepted answer.: Blank ___",
                "A blank has no accepted answer.: No entry ___",
                "It needs at least 2 pairs.: One pair",
                "A pair is incomplete.: Half",
                "It needs at least 2 options.: Few",
                "Essay question (no answer to check) left out: A long stem that runs well past the fifty bytes of...",
            }));
  // Without a list the same blocks are dropped silently.
  EXPECT_EQ(gift_import(file, nullptr).size(), 1u);
}

TEST(GiftWrite, EachKindsForm) {
  // Builds the question from its JSON fields in the way records are read, so each row can leave
  // out what its kind doesn't need.
  const auto q = [](json fields) { return question_from_json(fields); };
  struct Case {
    const char* name;
    Question question;
    std::string written;  // empty: left out
  };
  // Worked numbers: with 3 right options of 5, each right one gets 100 / 3 = 33.333 and each wrong
  // one -100; with 2 right, each gets 50. One percent of 9.81 is the tolerance 0.0981. With both
  // tolerances set the larger is written: 0.000001 % of 123456789 is about 1.23, so 5 wins. A fill
  // answer replaces the whole first run of underscores, five of them in "A _____ b ___ c", and the
  // later run stays as text.
  const Case cases[] = {
      {"tf with its explanation", q({{"type", "tf"}, {"stem", "Sky"}, {"answer", 0}, {"explanation", "Blue"}}),
       "::Q1:: Sky {T ####Blue}\n\n"},
      {"tfr: the reason stands in for no explanation",
       q({{"type", "tfr"}, {"stem", "Sky"}, {"answer", 1}, {"model", "It is: blue"}}),
       "::Q1:: Sky {F ####It is\\: blue}\n\n"},
      {"mcq with option feedback and general feedback",
       q({{"type", "mcq"},
          {"stem", "1:2\nor?"},
          {"options", {"a=b", "c"}},
          {"answer", 1},
          {"option_expl", {"no #1", ""}},
          {"explanation", "See {x}"}}),
       "::Q1:: 1\\:2\\nor? {\n  ~a\\=b #no \\#1\n  =c ####See \\{x\\}\n}\n\n"},
      {"multi, 3 right of 5",
       q({{"type", "multi"}, {"stem", "M"}, {"options", {"A", "B", "C", "D", "E"}}, {"answers", {0, 2, 4}}}),
       "::Q1:: M {\n  ~%33.333%A\n  ~%-100%B\n  ~%33.333%C\n  ~%-100%D\n  ~%33.333%E\n}\n\n"},
      {"multi, all right", q({{"type", "multi"}, {"stem", "M"}, {"options", {"A", "B"}}, {"answers", {0, 1}}}),
       "::Q1:: M {\n  ~%50%A\n  ~%50%B\n}\n\n"},
      {"short with a model answer", q({{"type", "short"}, {"stem", "S"}, {"model", "x~y"}, {"keywords", {"k"}}}),
       "::Q1:: S {=x\\~y}\n\n"},
      {"short without one", q({{"type", "short"}, {"stem", "S"}, {"keywords", {"k"}}}), ""},
      {"fill into the run of underscores",
       q({{"type", "fill"}, {"stem", "The capital of France is ___ ."}, {"blanks", {{"Paris"}}}}),
       "::Q1:: The capital of France is {=Paris } .\n\n"},
      {"fill, a longer run, general feedback",
       q({{"type", "fill"}, {"stem", "A _____ b ___ c"}, {"blanks", J(R"([["x", "y"]])")}, {"explanation", "E"}}),
       "::Q1:: A {=x =y  ####E} b ___ c\n\n"},
      {"fill without a gap", q({{"type", "fill"}, {"stem", "Capital?"}, {"blanks", {{"Paris"}}}}),
       "::Q1:: Capital? {=Paris }\n\n"},
      {"fill with two blanks", q({{"type", "fill"}, {"stem", "___ and ___"}, {"blanks", {{"a"}, {"b"}}}}), ""},
      {"match", q({{"type", "match"}, {"stem", "Latin"}, {"pairs", J(R"([["cat", "felis"], ["a:b", "c"]])")}}),
       "::Q1:: Latin {\n  =cat -> felis\n  =a\\:b -> c\n}\n\n"},
      {"numeric with a percentage", q({{"type", "numeric"}, {"stem", "g"}, {"value", 9.81}, {"tolerance_pct", 1}}),
       "::Q1:: g {#9.81:0.0981}\n\n"},
      {"numeric, the larger tolerance, a unit, a large value",
       q({{"type", "numeric"},
          {"stem", "N"},
          {"value", 123456789},
          {"tolerance", 5},
          {"tolerance_pct", 0.000001},
          {"unit", "m:s"}}),
       "::Q1:: N (m\\:s) {#123456789:5}\n\n"},
      {"numeric, 17 digits", q({{"type", "numeric"}, {"stem", "N"}, {"value", 0.1 + 0.2}, {"explanation", "E"}}),
       "::Q1:: N {#0.30000000000000004:0 ####E}\n\n"},
      {"emq: one question per stem",
       q({{"type", "emq"},
          {"stem", "ignored"},
          {"theme", "Drugs"},
          {"options", {"A", "B", "C"}},
          {"stems", {{{"text", "First"}, {"answer", 2}}, {{"text", "Second"}, {"answer", 0}}}},
          {"explanation", "not written"}}),
       "::Q1.1:: Drugs\\: First {\n  ~A\n  ~B\n  =C\n}\n\n::Q1.2:: Drugs\\: Second {\n  =A\n  ~B\n  ~C\n}\n\n"},
      {"order", q({{"type", "order"}, {"stem", "O"}, {"items", {"a", "b"}}}), ""},
  };
  for (const Case& c : cases) {
    // A new Store for each row, and one question in it, so the number in the title is 1 each time.
    Store s;
    const Strings ids = save_all(s, {c.question});
    // Starts at -1, a value no row expects, so the check fails if the export doesn't set the
    // count.
    int32_t left_out = -1;
    // For a question that is left out, `written` is empty and the export must consist of the dated
    // head alone.
    EXPECT_EQ(body_of(gift_export(s, ids, &left_out)), c.written) << c.name;
    EXPECT_EQ(left_out, c.written.empty() ? 1 : 0) << c.name;
  }
}

// Covers what a single question can't show: how the numbers run on past entries that aren't
// written, and how two questions share one case.
TEST(GiftWrite, NumbersGapsAndCaseStudies) {
  Store s;
  put(s, "cases", "case1", {{"text", "Patient: 40"}});
  Question order = question_from_json({{"type", "order"}, {"stem", "O"}, {"items", {"a", "b"}}});
  Question mcq = question_from_json({{"type", "mcq"}, {"stem", "Dose?"}, {"options", {"1", "2"}}, {"answer", 0}});
  mcq.case_id = "case1";
  Question fill = question_from_json({{"type", "fill"}, {"stem", "Give ___ mg"}, {"blanks", {{"5"}}}});
  fill.case_id = "case1";
  Strings ids = save_all(s, {order, mcq, fill});
  // The list is now order, unknown id, mcq, fill. The written questions are Q2 and Q3, so only one
  // of the two unwritten entries uses up a number. An order question alone counts as one left out,
  // so the total of 1 means that the unknown id isn't counted.
  ids.insert(ids.begin() + 1, "no-such-question");
  int32_t left_out = 0;
  // The case text is repeated before each stem that refers to it. The blank line between them is
  // written as the escape \n\n, because a real blank line would end the block and cut the question
  // in two.
  EXPECT_EQ(body_of(gift_export(s, ids, &left_out)),
            "::Q2:: Patient\\: 40\\n\\nDose? {\n  =1\n  ~2\n}\n\n"
            "::Q3:: Patient\\: 40\\n\\nGive {=5 } mg\n\n");
  EXPECT_EQ(left_out, 1);
  // An empty list of ids still gives the head, and a null pointer for the count is accepted.
  EXPECT_EQ(gift_export(s, {}, nullptr), "// Vardel Dedur export - " + day_to_text(day_today()) + "\n\n");
}

// GIFT can't hold every field, so the test fixes what each kind turns into: tfr comes back as tf
// with its reason as explanation, short as fill with an added gap, the unit of a numeric as part
// of the stem, and each emq stem as an mcq of its own.
TEST(GiftRoundTrip, EveryKindComesBackAsTheFormCanHoldIt) {
  const std::string arabic =
      "\xd9\x85\xd8\xa7 \xd8\xb9\xd8\xa7\xd8\xb5\xd9\x85\xd8\xa9 \xd9\x85\xd8\xb5\xd8\xb1\xd8\x9f";
  const std::string emoji = "\xf0\x9f\x8c\x8d";
  const std::vector<json> records = {
      {{"type", "mcq"},
       {"stem", arabic + " " + emoji},
       {"options", {"\xd8\xa7\xd9\x84\xd9\x82\xd8\xa7\xd9\x87\xd8\xb1\xd8\xa9", "Rome " + emoji, "a {b}"}},
       {"answer", 0},
       {"option_expl", {"\xd9\x86\xd8\xb9\xd9\x85", "", "no"}},
       {"explanation", "Cairo: on the Nile #1"}},
      {{"type", "multi"}, {"stem", "Primes?"}, {"options", {"2", "3", "4", "5", "6"}}, {"answers", {0, 1, 3}}},
      {{"type", "tf"}, {"stem", "Ice sinks."}, {"answer", 1}, {"explanation", "It floats."}},
      {{"type", "tfr"}, {"stem", "Sun is a star."}, {"answer", 0}, {"model", "It fuses hydrogen."}},
      {{"type", "fill"}, {"stem", "The capital of France is ___ ."}, {"blanks", J(R"([["Paris", "paris"]])")}},
      {{"type", "short"}, {"stem", "Name the process " + emoji}, {"model", "photosynthesis"}},
      {{"type", "numeric"}, {"stem", "g"}, {"value", 9.81}, {"tolerance", 0.05}, {"unit", "m/s2"}},
      {{"type", "match"},
       {"stem", "Latin"},
       {"pairs", J("[[\"cat\", \"felis\"], [\"\xd9\x83\xd9\x84\xd8\xa8\", \"canis\"]]")}},
      {{"type", "order"}, {"stem", "Order"}, {"items", {"a", "b"}}},
      {{"type", "emq"},
       {"theme", "Drugs"},
       {"options", {"Aspirin", "Insulin", "Digoxin"}},
       {"stems", {{{"text", "Diabetes"}, {"answer", 1}}, {{"text", "Heart " + emoji}, {"answer", 2}}}}},
  };
  Store s;
  put(s, "cases", "c1", {{"text", "Case\ntext"}});
  std::vector<Question> questions;
  for (const json& r : records) questions.push_back(question_from_json(r));
  // Gives the "multi" record a case with a line feed in its text, so its stem must come back as
  // case text, blank line, stem.
  questions[1].case_id = "c1";
  int32_t left_out = 0;
  const std::string file = gift_export(s, save_all(s, questions), &left_out);
  EXPECT_EQ(left_out, 1);

  Strings messages;
  const std::vector<Question> back = gift_import(file, &messages);
  EXPECT_EQ(messages, Strings{});
  // Ten records go in and ten questions come back, but not the same ten: the order question is
  // missing and the emq, with two stems, counts twice.
  ASSERT_EQ(back.size(), 10u);
  // Indexed like `back`, not like `records`. The two agree up to index 7; from there on the order
  // record is gone, so want[8] and want[9] both come from records[9].
  const json want[] = {
      {{"type", "mcq"},
       {"stem", records[0]["stem"]},
       {"options", records[0]["options"]},
       {"answer", 0},
       {"option_expl", records[0]["option_expl"]},
       {"explanation", "Cairo: on the Nile #1"}},
      {{"type", "multi"},
       {"stem", "Case\ntext\n\nPrimes?"},
       {"options", records[1]["options"]},
       {"answers", {0, 1, 3}}},
      {{"type", "tf"}, {"stem", "Ice sinks."}, {"answer", 1}, {"explanation", "It floats."}},
      {{"type", "tf"}, {"stem", "Sun is a star."}, {"answer", 0}, {"explanation", "It fuses hydrogen."}},
      {{"type", "fill"}, {"stem", "The capital of France is ___ ."}, {"blanks", J(R"([["Paris", "paris"]])")}},
      {{"type", "fill"}, {"stem", "Name the process " + emoji + " ___"}, {"blanks", {{"photosynthesis"}}}},
      {{"type", "numeric"}, {"stem", "g (m/s2)"}, {"value", 9.81}, {"tolerance", 0.05}},
      {{"type", "match"}, {"stem", "Latin"}, {"pairs", records[7]["pairs"]}},
      {{"type", "mcq"}, {"stem", "Drugs: Diabetes"}, {"options", records[9]["options"]}, {"answer", 1}},
      {{"type", "mcq"}, {"stem", "Drugs: Heart " + emoji}, {"answer", 2}},
  };
  for (size_t i = 0; i < back.size(); ++i) {
    expect_fields(back[i], want[i], "question " + std::to_string(i));
    // An empty text means that the question is valid, so what the import returns could be saved as
    // it is.
    EXPECT_EQ(question_validate(back[i]), "");
  }
}

TEST(GiftRoundTrip, NumbersKeepEveryDigit) {
  // Values that lose digits when written too short: 0.1 + 0.2 needs 17 significant digits, and
  // 1.0000000000000002 is the next double above 1. The others test a large whole number and both
  // ends of the exponent. The tolerance is a third of the value, which seldom has a short decimal
  // form, and fabs keeps it positive for the negative value.
  for (const double value : {0.1 + 0.2, 123456789.0, 1.0000000000000002, -2.5e-300, 6.02214076e23}) {
    Store s;
    const Strings ids =
        save_all(s, {question_from_json(
                        {{"type", "numeric"}, {"stem", "N"}, {"value", value}, {"tolerance", std::fabs(value) / 3}})});
    const std::vector<Question> back = gift_import(gift_export(s, ids, nullptr), nullptr);
    ASSERT_EQ(back.size(), 1u) << value;
    // Compared with == on purpose, not within a margin: the decimal text in the file must lead
    // back to the very same double.
    EXPECT_EQ(back[0].value, value);
    EXPECT_EQ(back[0].tolerance, std::fabs(value) / 3);
  }
}

TEST(GiftHostile, BigAndDeepInputsEndQuickly) {
  const size_t ten_mb = 10u << 20;
  // Appends whole parts until the size is reached, so the result can be longer than `size` by up
  // to one part less a byte, but never ends in the middle of a part.
  const auto repeat = [](std::string_view part, size_t size) {
    std::string s;
    while (s.size() < size) s += part;
    return s;
  };
  struct Case {
    const char* name;
    std::string file;
    // How many questions the import must return. A fast run that drops or invents questions still
    // fails.
    size_t questions;
  };
  // One question is 11 bytes long with its blank line, so 524,288 bytes take 47,663 of them, and
  // the size divided by 11 gives the exact count.
  const std::string many = repeat("Q {=a ~b}\n\n", 512u << 10);
  // Each input repeats what could make a scan start over from every position: open braces, entry
  // marks, arrows, escapes, '&'. The row of backslashes depends on its length: 10,485,760 is even,
  // so they escape each other in pairs and the brace after them is free. With one more, the brace
  // would be escaped and the row would give no question.
  const Case cases[] = {
      {"100,000 braces in one block", std::string(100000, '{'), 0},
      {"100,000 braces closed at the end", std::string(100000, '{') + "}", 0},
      {"10 MB without a line feed", std::string(ten_mb, 'x') + " {=a ~b}", 1},
      {"10 MB of entries", "Q {" + std::string(ten_mb, '~') + "}", 0},
      {"10 MB of match items", "Q {" + std::string(ten_mb / 3, '=') + std::string(ten_mb / 3, '-') + "->}", 0},
      {"10 MB of backslashes", std::string(ten_mb, '\\') + "{T}", 1},
      {"10 MB of escaped braces", repeat("\\{", ten_mb) + "{T}", 1},
      {"an unclosed brace at 10 MB", std::string(ten_mb, 'a') + "{=b ~c", 0},
      {"10 MB without blank lines", repeat("line {=a ~b}\n", ten_mb), 1},
      {"4 MB of '&' in HTML", "<br>" + std::string(4u << 20, '&') + " {T}", 1},
      {"a 10 MB weight", "Q {~%" + std::string(ten_mb, '5') + "%a =b}", 1},
      {"half a MB of questions", many, many.size() / 11},
      {"2 MB of braces between blank lines: 700,000 messages", repeat("{\n\n", 2u << 20), 0},
  };
  for (const Case& c : cases) {
    Strings messages;
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Question> got = gift_import(c.file, &messages);
    // The inputs are built before the clock starts, so only the import is timed. The limit is 2
    // seconds times kTimeScale for each row.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2 * kTimeScale)) << c.name;
    EXPECT_EQ(got.size(), c.questions) << c.name;
    // Extreme input must not yield a broken question either, for example one from the weight of
    // ten million digits.
    for (const Question& q : got) EXPECT_EQ(question_validate(q), "") << c.name;
  }
}

}  // namespace
