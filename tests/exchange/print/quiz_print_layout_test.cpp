// The printable quiz's layout: the head, every kind's lines and key entry,
// case studies, shuffling and the answer key.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exchange/print/print.h"
#include "support/store_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Written in the form show() gives, so the text itself starts after "P ". The underscores and the
// gap are compared exactly.
const char* kNameDate = "P Name: ______________________________     Date: ______________";

// One line as "<kind> text": T title, S subtitle, G group, P paragraph (P* in
// bold), O1/O2 option, L answer line, K key, B page break.
std::string show(const PrintLine& l) {
  switch (l.kind) {
    case PrintLineKind::title:
      return "T " + l.text;
    case PrintLineKind::subtitle:
      return "S " + l.text;
    case PrintLineKind::group:
      return "G " + l.text;
    case PrintLineKind::paragraph:
      return (l.emphasis ? "P* " : "P ") + l.text;
    case PrintLineKind::option:
      return "O" + std::to_string(l.level) + " " + l.text;
    case PrintLineKind::answer_line:
      return "L " + l.text;
    case PrintLineKind::key:
      return "K " + l.text;
    case PrintLineKind::page_break:
      // The text is appended so that a break carrying text would differ from the plain "B" that
      // body() stops at.
      return "B" + l.text;
  }
  // Reached only by a kind without a case above; "?" equals none of the expected lines, so such a
  // line fails its test.
  return "?";
}

// Flattening the lines to strings lets one comparison check kind, emphasis, level, text and order
// together, and a failure prints readably.
Lines layout(Store& s, const std::vector<std::string>& ids, const PrintOptions& o) {
  Lines out;
  for (const PrintLine& l : quizprint_layout(s, ids, o)) out.push_back(show(l));
  return out;
}

// The lines after the head (title, count, name/date) up to the page break,
// and the key entries.
struct Body {
  Lines lines, keys;
};

// Relies on a head of exactly three lines, so the options passed must have no subtitle, which
// would add a fourth. The second loop skips three more: the break, the key heading and the title
// under it. On a paper without a key the first loop runs to the end, the index passes the size and
// keys stays empty.
Body body(const Lines& all) {
  Body b;
  size_t i = 3;
  for (; i < all.size() && all[i] != "B"; ++i) b.lines.push_back(all[i]);
  for (i += 3; i < all.size(); ++i) b.keys.push_back(all[i]);
  return b;
}

TEST(QuizPrintLayout, EmptyPaperHasHeadAndKeyHeading) {
  Store s;
  PrintOptions o;
  o.title = "Midterm";
  o.subtitle = "Time: 60 minutes";
  // A paper without questions still gets its break and key heading. The subtitle option sits
  // between the title and the count, and the key repeats the title but not the subtitle.
  EXPECT_EQ(layout(s, {}, o),
            (Lines{"T Midterm", "S Time: 60 minutes", "S 0 questions", kNameDate, "B", "T Answer key", "S Midterm"}));
  o.answer_key = false;
  o.subtitle.clear();
  o.title.clear();
  // An empty subtitle drops its line, whereas an empty title keeps one with no text.
  EXPECT_EQ(layout(s, {}, o), (Lines{"T ", "S 0 questions", kNameDate}));
}

// One question printed alone. The key is stored without its "K " prefix, which the loop adds.
struct KindRow {
  const char* name;
  json record;
  Lines lines;
  const char* key;
};

TEST(QuizPrintLayout, EachKindsLinesAndKey) {
  // Match and order are absent because their lines are shuffled; they have their own tests.
  // Answers count from 0, so 1 prints as B, and for true or false 0 means True. The multi row
  // stores its answers as 2, 0 and the key still prints A, C. One blank gets no answer line, two
  // get a numbered line each. The single blank needs json::array, since two strings in double
  // braces would be read as an object.
  const std::vector<KindRow> rows = {
      {"mcq",
       {{"type", "mcq"}, {"stem", "Capital?"}, {"options", {"Rome", "Oslo"}}, {"answer", 1}, {"explanation", "It is."}},
       {"P* 1. Capital?", "O1 A)  Rome", "O1 B)  Oslo"},
       "1. B  \xE2\x80\x94  It is."},
      {"multi",
       {{"type", "multi"}, {"stem", "Even?"}, {"options", {"2", "3", "4"}}, {"answers", {2, 0}}},
       {"P* 1. Even? (select all that apply)", "O1 A)  2", "O1 B)  3", "O1 C)  4"},
       "1. A, C"},
      {"tf",
       {{"type", "tf"}, {"stem", "Sky is blue"}, {"answer", 0}},
       {"P* 1. Sky is blue (true or false)", "O1 True  /  False"},
       "1. True"},
      {"tfr",
       {{"type", "tfr"}, {"stem", "Ice sinks"}, {"answer", 1}, {"model", "it floats"}},
       {"P* 1. Ice sinks (true or false - give your reason)", "O1 True  /  False", "L Reason:"},
       "1. False - it floats"},
      {"fill one blank",
       {{"type", "fill"}, {"stem", "H2O is ___"}, {"blanks", json::array({json::array({"water", "ice"})})}},
       {"P* 1. H2O is ___"},
       "1. water / ice"},
      {"fill two blanks",
       {{"type", "fill"}, {"stem", "___ and ___"}, {"blanks", {{"salt"}, {"pepper", "chili"}}}},
       {"P* 1. ___ and ___", "L (1)", "L (2)"},
       "1. (1) salt; (2) pepper / chili"},
      {"short", {{"type", "short"}, {"stem", "Why?"}, {"model", "Because"}}, {"P* 1. Why?", "L ", "L "}, "1. Because"},
      {"numeric",
       {{"type", "numeric"}, {"stem", "Dose?"}, {"value", 5}, {"unit", "mg"}},
       {"P* 1. Dose?", "L Answer (mg):"},
       "1. 5 mg"},
      {"numeric without unit",
       {{"type", "numeric"}, {"stem", "Count?"}, {"value", 3}},
       {"P* 1. Count?", "L Answer:"},
       "1. 3"},
      {"emq",
       {{"type", "emq"},
        {"stem", "Pick the drug"},
        {"theme", "Drugs"},
        {"options", {"X", "Y", "Z"}},
        {"stems", {{{"text", "Pain"}, {"answer", 2}}, {{"text", "Fever"}, {"answer", 0}}}}},
       {"G 1. Drugs", "P* Pick the drug", "O1 A)  X", "O1 B)  Y", "O1 C)  Z", "P     1) Pain     Answer: ____",
        "P     2) Fever     Answer: ____"},
       "1. 1) C, 2) A"},
      {"emq without theme",
       {{"type", "emq"},
        {"stem", "Pick"},
        {"options", {"X", "Y", "Z"}},
        {"stems", {{{"text", "Pain"}, {"answer", 1}}}}},
       {"P* 1. Pick", "O1 A)  X", "O1 B)  Y", "O1 C)  Z", "P     1) Pain     Answer: ____"},
       "1. 1) B"},
  };
  for (const KindRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A new store for each row lets them share the id q without meeting an earlier record.
    Store s;
    put(s, "questions", "q", row.record);
    // The default options print the key and the explanations, which the mcq row depends on.
    const Body b = body(layout(s, {"q"}, PrintOptions{}));
    EXPECT_EQ(b.lines, row.lines);
    EXPECT_EQ(b.keys, (Lines{std::string("K ") + row.key}));
  }
}

TEST(QuizPrintLayout, ExplanationsNeedTheKey) {
  Store s;
  put(s, "questions", "q", {{"type", "tf"}, {"stem", "S"}, {"answer", 0}, {"explanation", "Why"}});
  PrintOptions o;
  o.explanations = false;
  EXPECT_EQ(body(layout(s, {"q"}, o)).keys, (Lines{"K 1. True"}));
  o.explanations = true;
  o.answer_key = false;
  // Explanations belong to the key, so switching them on brings nothing back once the key is off.
  // The whole paper is searched, not just its end.
  for (const std::string& l : layout(s, {"q"}, o)) EXPECT_EQ(l.find("Why"), std::string::npos) << l;
}

TEST(QuizPrintLayout, SeededMatchShufflesTheRightColumn) {
  Store s;
  put(s, "questions", "q",
      {{"type", "match"},
       {"stem", "Match"},
       {"pairs", json::array({json::array({"Heart", "pump"}), json::array({"Lung", "air"}),
                              json::array({"Kidney", "urine"})})}});
  PrintOptions o;
  // The seed pins one order of the right column: air, urine, pump. Heart's partner pump is then
  // third, giving 1-C, with Lung at A and Kidney at B. The left column keeps its stored order.
  o.seed = 1;
  const Body b = body(layout(s, {"q"}, o));
  EXPECT_EQ(b.lines, (Lines{"P* 1. Match (write the letter next to each)", "O1 ___  1. Heart", "O1 ___  2. Lung",
                            "O1 ___  3. Kidney", "O2 A)  air", "O2 B)  urine", "O2 C)  pump"}));
  EXPECT_EQ(b.keys, (Lines{"K 1. 1-C, 2-A, 3-B"}));
}

TEST(QuizPrintLayout, SeedRepeatsThePaperAndCasesStayTogether) {
  Store s;
  put(s, "cases", "c1", {{"text", "A man of 60"}});
  std::vector<std::string> ids;
  for (int i = 0; i < 12; ++i) {
    const std::string id = "q" + std::to_string(i);
    json q = {{"stem", "Q" + std::to_string(i)}, {"options", {"a", "b", "c", "d"}}, {"answer", i % 4}};
    // Questions 4, 5 and 6 share the case; the other nine have none and can move one by one.
    if (i >= 4 && i < 7) q["case_id"] = "c1";
    put(s, "questions", id, q);
    ids.push_back(id);
  }
  PrintOptions o;
  o.shuffle = true;
  o.seed = 12345;
  const Lines first = layout(s, ids, o);
  EXPECT_EQ(layout(s, ids, o), first);
  o.seed = 54321;
  // The whole paper is compared, so a difference in question order, option order or key is enough.
  // Both seeds are fixed, which makes the result the same on each run.
  EXPECT_NE(layout(s, ids, o), first);

  // The case line comes once, followed by its three questions.
  int case_lines = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    if (first[i] != "P* Case: A man of 60") continue;
    ++case_lines;
    std::vector<std::string> stems;
    for (size_t j = i + 1; j < first.size() && stems.size() < 3; ++j) {
      // Cuts off the number, so "P* 7. Q4" gives Q4. The numbers can't be compared, because the
      // case may land anywhere on the paper. The stems must keep the order of the id list even
      // though the paper is shuffled.
      if (first[j].starts_with("P* ")) stems.push_back(first[j].substr(first[j].find(". ") + 2));
    }
    EXPECT_EQ(stems, (Lines{"Q4", "Q5", "Q6"}));
  }
  // Also catches a paper without the case line, where the checks inside the loop would not have
  // run.
  EXPECT_EQ(case_lines, 1);
}

TEST(QuizPrintLayout, CaseLineOncePerRun) {
  Store s;
  put(s, "cases", "c1", {{"text", "Case text"}});
  put(s, "questions", "a", {{"type", "tf"}, {"stem", "A"}, {"case_id", "c1"}});
  put(s, "questions", "b", {{"type", "tf"}, {"stem", "B"}, {"case_id", "c1"}});
  put(s, "questions", "c", {{"type", "tf"}, {"stem", "C"}});
  // Question c breaks the run, so the case text has to be printed again before d. Question e names
  // a case that is not in the store and is printed like one without a case.
  put(s, "questions", "d", {{"type", "tf"}, {"stem", "D"}, {"case_id", "c1"}});
  put(s, "questions", "e", {{"type", "tf"}, {"stem", "E"}, {"case_id", "gone"}});
  Lines stems;
  // Case lines and question stems are both bold paragraphs, so the prefix keeps these and drops
  // the True / False lines.
  for (const std::string& l : body(layout(s, {"a", "b", "c", "d", "e"}, PrintOptions{})).lines) {
    if (l.starts_with("P* ")) stems.push_back(l);
  }
  EXPECT_EQ(stems, (Lines{"P* Case: Case text", "P* 1. A (true or false)", "P* 2. B (true or false)",
                          "P* 3. C (true or false)", "P* Case: Case text", "P* 4. D (true or false)",
                          "P* 5. E (true or false)"}));
}

TEST(QuizPrintLayout, FixedOptionKeepsItsPlaceUnderShuffle) {
  Store s;
  // The answer, 2, is option c. Its letter changes with the shuffle, and the key has to follow it.
  put(s, "questions", "q", {{"stem", "Which?"}, {"options", {"a", "b", "c", "d", "None of the above"}}, {"answer", 2}});
  put(s, "questions", "t", {{"type", "tf"}, {"stem", "T"}, {"answer", 1}});
  bool moved = false;
  for (int seed = 1; seed <= 40; ++seed) {
    PrintOptions o;
    o.shuffle = true;
    o.seed = seed;
    const Lines all = layout(s, {"q", "t"}, o);
    const Body b = body(all);
    SCOPED_TRACE(seed);
    // Either question may come first; find the mcq's options.
    size_t at = 0;
    while (b.lines[at].find("Which?") == std::string::npos) ++at;
    // The five option lines are read by position after the stem, so they must exist before they
    // are indexed.
    ASSERT_LE(at + 5, b.lines.size() - 1);
    EXPECT_EQ(b.lines[at + 5], "O1 E)  None of the above");
    std::string letter;
    for (int k = 0; k < 4; ++k) {
      // Compares with the unshuffled line, such as "O1 A)  a" for k = 0. A single seed may leave
      // the order as it was, so the flag is gathered over all forty and checked after the loop.
      if (b.lines[at + 1 + k] != std::string("O1 ") + char('A' + k) + ")  " + char('a' + k)) moved = true;
      if (b.lines[at + 1 + k].ends_with(")  c")) letter = std::string(1, char('A' + k));
    }
    // The character at position 3 of "P* 1. Which?" is the number. One character is enough because
    // the paper has two questions.
    const std::string n = b.lines[at].substr(3, 1);
    // If c was printed second on question 1, for instance, the key must hold "K 1. B".
    EXPECT_NE(std::find(b.keys.begin(), b.keys.end(), "K " + n + ". " + letter), b.keys.end());
    EXPECT_NE(std::find(b.lines.begin(), b.lines.end(), "O1 True  /  False"), b.lines.end());
  }
  EXPECT_TRUE(moved);
}

TEST(QuizPrintLayout, QuestionsThatCantBeUsedAreLeftOut) {
  Store s;
  put(s, "questions", "bad", {{"stem", "No options"}});
  put(s, "questions", "gone", {{"type", "tf"}, {"stem", "Deleted"}});
  // Three ways to be unusable: a record without options, an id that was never stored and a record
  // removed after saving.
  store_remove(s, "questions", "gone");
  put(s, "questions", "good", {{"type", "tf"}, {"stem", "Kept"}});
  const Lines all = layout(s, {"bad", "missing", "gone", "good"}, PrintOptions{});
  // The count covers the printed questions, not the four ids asked for, and takes the singular for
  // one. It is the second line because no subtitle is set.
  EXPECT_EQ(all[1], "S 1 question");
  const Body b = body(all);
  EXPECT_EQ(b.lines, (Lines{"P* 1. Kept (true or false)", "O1 True  /  False"}));
  // The number starts from the first question kept. The record has no answer field, which prints
  // like answer 0.
  EXPECT_EQ(b.keys, (Lines{"K 1. True"}));
}

TEST(QuizPrintLayout, OrderingNeverShowsTheRightOrder) {
  Store s;
  put(s, "questions", "abc", {{"type", "order"}, {"stem", "Sort"}, {"items", {"a", "b", "c"}}});
  put(s, "questions", "ab", {{"type", "order"}, {"stem", "Sort"}, {"items", {"a", "b"}}});
  // Equal items: compared by position, so the shuffle still ends.
  put(s, "questions", "same", {{"type", "order"}, {"stem", "Sort"}, {"items", {"x", "x"}}});
  // A plain shuffle of three items gives the right order about one time in six, so thirty seeds
  // would be expected to show it around five times.
  for (int seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(seed);
    PrintOptions o;
    o.seed = seed;
    const Body b = body(layout(s, {"abc"}, o));
    ASSERT_EQ(b.lines.size(), 4u);
    EXPECT_EQ(b.lines[0], "P* 1. Sort (number them in the right order)");
    // The stem line is left out of the comparison so that only the order of the items counts.
    EXPECT_NE(Lines(b.lines.begin() + 1, b.lines.end()), (Lines{"O1 [    ]  a", "O1 [    ]  b", "O1 [    ]  c"}));
    EXPECT_EQ(b.keys, (Lines{"K 1. a -> b -> c"}));
    // Two items have a single wrong order, so each seed must swap them. The stem line is borrowed
    // from the first question, whose stem and kind are the same.
    EXPECT_EQ(body(layout(s, {"ab"}, o)).lines, (Lines{b.lines[0], "O1 [    ]  b", "O1 [    ]  a"}));
    EXPECT_EQ(body(layout(s, {"same"}, o)).lines, (Lines{b.lines[0], "O1 [    ]  x", "O1 [    ]  x"}));
  }
}

}  // namespace
