// IMS QTI 1.2: the forgiving XML reader and its entities, the kind rules of
// the import and each kind it builds, packages and single files, the
// export's layout checked by xmllint and read back, and hostile files.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/text.h"
#include "exchange/questions/formats.h"
#include "exchange/questions/qti_xml.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

using Strings = std::vector<std::string>;

// Paths start at VD_TEST_DIR, a macro set by the build, so the tests don't depend on the directory
// they are run from. The bytes come back as std::string, ready for the importer, which takes its
// input as a string.
std::string fixture(const std::string& name) {
  return read_file_raw(std::string(VD_TEST_DIR) + "/fixtures/qti/" + name);
}

// Several inputs below need a million copies or about 10 MB, so the full size is reserved first
// and the loop never reallocates. With n of 0 the result is empty.
std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The separator goes in front of each part but the first, so an empty list gives an empty string
// and a single part comes out without any separator.
std::string join(const Strings& parts, const std::string& separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
  return out;
}

// The tree as one line: name[attr=value]"text"(children).
std::string dump(const QtiNode& node) {
  // The node that the parser returns has no name of its own, which is why the expected trees below
  // start with a bracket or with the root's text.
  std::string out = node.name;
  if (!node.attributes.empty()) {
    Strings attrs;
    for (const auto& [k, v] : node.attributes) attrs.push_back(k + "=" + v);
    out += "[" + join(attrs, ",") + "]";
  }
  // A node keeps its text in one string, apart from its children, so the text is printed before
  // them wherever it stood in the source: <a>x<b>y</b>z</a> gives a"xz"(b"y").
  if (!node.text.empty()) out += "\"" + node.text + "\"";
  if (!node.children.empty()) {
    Strings children;
    // This recursion uses one stack frame per level, so dump is for shallow trees. The
    // million-level test checks its tree through the library's own walks and calls dump just on a
    // flat row of siblings.
    for (const QtiNode& c : node.children) children.push_back(dump(c));
    out += "(" + join(children, " ") + ")";
  }
  return out;
}

// What the reader set, in one line per question.
std::string describe(const Question& q) {
  // Each kind prints just the fields that carry its answer. A test can therefore compare plain
  // strings, and a failure shows the whole question at once.
  std::string out = q.type + ": " + q.stem;
  if (q.type == "mcq" || q.type == "tf" || q.type == "multi") out += " {" + join(q.options, "|") + "}";
  // The answer is a 0-based index into the options: for "tf" 0 is True and 1 is False, and for the
  // options A, B, C a right answer of B prints as 1.
  if (q.type == "mcq" || q.type == "tf") out += " = " + std::to_string(q.answer);
  if (q.type == "multi") {
    Strings answers;
    for (int32_t a : q.answers) answers.push_back(std::to_string(a));
    out += " = " + join(answers, ",");
  }
  // Blanks and pairs are printed whatever the type, so a reader that filled them in for a wrong
  // kind would change the line and fail the test.
  for (const Strings& blank : q.blanks) out += " [" + join(blank, "|") + "]";
  // Numbers go through quizfile_number_text because std::to_string stops at six decimals, which
  // would hide a lost digit in values such as 0.12345678901234568.
  if (q.type == "numeric") out += " = " + quizfile_number_text(q.value) + " +- " + quizfile_number_text(q.tolerance);
  for (const auto& [left, right] : q.pairs) out += " (" + left + "=" + right + ")";
  if (!q.explanation.empty()) out += " // " + q.explanation;
  return out;
}

// The order of the questions is kept, so comparing two of these lists also checks the order in
// which the importer returns them.
Strings describe_all(const std::vector<Question>& questions) {
  Strings out;
  for (const Question& q : questions) out.push_back(describe(q));
  return out;
}

// ---- pieces of items

std::string meta(const std::string& type) {
  // This is the metadata field from which the importer takes the question's kind. Cases that pass
  // "" instead of this piece test how the kind is worked out from the response elements alone.
  return "<itemmetadata><qtimetadata><qtimetadatafield><fieldlabel>question_type</fieldlabel><fieldentry>" + type +
         "</fieldentry></qtimetadatafield></qtimetadata></itemmetadata>";
}
std::string mat(const std::string& text) { return "<material><mattext>" + text + "</mattext></material>"; }
// The ident is what a varequal names as the right answer, while the text is what ends up in the
// question. The helpers paste both in as they are, so callers must write markup characters as
// entities.
std::string label(const std::string& ident, const std::string& text) {
  return "<response_label ident=\"" + ident + "\">" + mat(text) + "</response_label>";
}
// Three options shared by most choice cases. A right answer of a1, a2 or a3 therefore shows up as
// index 0, 1 or 2.
const std::string kAbc = label("a1", "A") + label("a2", "B") + label("a3", "C");
// attrs is pasted straight after the ident attribute, so it must begin with a space, as in "
// rcardinality=\"Multiple\"". The ident is "r" every time, which matches the default respident of
// eq().
std::string lid(const std::string& attrs, const std::string& inside) {
  return "<response_lid ident=\"r\"" + attrs + "><render_choice>" + inside + "</render_choice></response_lid>";
}
// The respident ties the value to one response. Matching and blanks cases pass it explicitly,
// because there it decides which pair or blank the value belongs to.
std::string eq(const std::string& value, const std::string& respident = "r") {
  return "<varequal respident=\"" + respident + "\">" + value + "</varequal>";
}
// setvar is the score given when conditionvar holds. It is a string and not a number so that cases
// can also pass text such as "abc".
std::string cond(const std::string& setvar, const std::string& conditionvar) {
  return "<respcondition><conditionvar>" + conditionvar + "</conditionvar><setvar>" + setvar +
         "</setvar></respcondition>";
}
std::string proc(const std::string& conditions) { return "<resprocessing>" + conditions + "</resprocessing>"; }
// before takes the metadata and after takes the scoring or feedback, the order in which the cases
// build their items. Leaving after out gives an item without any right answer.
std::string item(const std::string& before, const std::string& presentation, const std::string& after = "") {
  return "<item>" + before + "<presentation>" + presentation + "</presentation>" + after + "</item>";
}
std::string doc(const std::string& items) { return "<questestinterop>" + items + "</questestinterop>"; }

// ---- the XML reader

TEST(QtiXml, EntitiesAreTheFiveNamesAndNumbersOnly) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Decoding makes one pass and doesn't look again at its own output, so "&amp;amp;" becomes
  // "&amp;" and not "&". In "&#12ab;" the digits stop at the 'a', which leaves decimal 12, the
  // byte 0x0c. Zero, a reference without digits and code points that can't be encoded turn into
  // U+FFFD, the three bytes EF BF BD.
  for (const Case& c : {
           Case{"&amp;amp;&lt;br&gt;", "&amp;<br>"},
           {"&quot;&apos;", "\"'"},
           {"&#x1F600;", "\xF0\x9F\x98\x80"},
           {"&#65;&#x42;&#X43;", "ABC"},
           {"&#12ab;", "\x0c"},              // digits as far as they go
           {"&#xD800;", "\xEF\xBF\xBD"},     // a surrogate
           {"&#99999999;", "\xEF\xBF\xBD"},  // past U+10FFFF
           {"&#0;&#x;&#;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
           {"&nbsp; &lol9; &;", "&nbsp; &lol9; &;"},  // others stay as written
           {"AT&T", "AT&T"},
           {"&#x0000041;", "A"},              // nine between '&' and ';'
           {"&#x00000041;", "&#x00000041;"},  // ten: no reference
           {"&&amp;", "&&amp;"},              // the name runs to the ';': "&amp"
       }) {
    // The input is added to the failure message, since the loop runs all cases from this one line.
    EXPECT_EQ(qti_decode_entities(c.in), c.out) << c.in;
  }
}

TEST(QtiXml, ReadsForgivingly) {
  struct Case {
    const char* what;
    const char* in;
    const char* tree;
  };
  // A closing tag closes the innermost open element whatever name it carries. In <a><b></a>c</b>d
  // the </a> closes b, so c becomes text of a; the </b> then closes a, and d lands in the root.
  // The expected tree "d"(a"c"(b)) follows from that, and so does the rule that surplus closing
  // tags must stop at the root.
  for (const Case& c : {
           Case{"text runs joined, children between", "<a>x<b>y</b>z</a>", "(a\"xz\"(b\"y\"))"},
           {"prefixes go from names, not from attribute names", "<qti:item qti:ident=\"1\"><x:y:z/></qti:item>",
            "(item[qti:ident=1](y:z))"},
           {"attributes: quotes, entities, a repeat keeps the last", "<a x='1' y = \"&lt;2&gt;\" x=\"3\" z=\"it's\"/>",
            "(a[x=3,y=<2>,z=it's])"},
           {"an unclosed quote ends the attributes", "<a x=\"1\" y=\"2></a>", "(a[x=1])"},
           {"no '=' ends them", "<a x=\"1\" novalue/>", "(a[x=1])"},
           {"a closing tag closes whatever is open", "<a><b></a>c</b>d", "\"d\"(a\"c\"(b))"},
           {"closing tags never close the root", "</x></y><a/>", "(a)"},
           {"comments skipped", "<a><!-- <b> --></a>", "(a)"},
           {"an unclosed comment skips the rest", "<a>x<!-- <b>y</b>", "(a\"x\")"},
           {"CDATA kept as it is", "<a><![CDATA[<b>&amp;</b>]]>!</a>", "(a\"<b>&amp;</b>!\")"},
           {"an unclosed CDATA takes the rest", "<a><![CDATA[x<b>", "(a\"x<b>\")"},
           {"'<' without '>' ends the document", "<a>x</a><b", "(a\"x\")"},
           {"declarations, processing and empty tags skipped", "<?xml version=\"1.0\"?><!DOCTYPE a><><a/>", "(a)"},
           {"unclosed elements stay open", "<a><b>x", "(a(b\"x\"))"},
       }) {
    EXPECT_EQ(dump(qti_parse_xml(c.in)), c.tree) << c.what;
  }
}

TEST(QtiXml, BillionLaughsStaysInert) {
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
      "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]>";
  const QtiNode root = qti_parse_xml(laughs + "<a>&lol2;</a>");
  // An ASSERT and not an EXPECT, because the next line would read past the end of an empty list. A
  // count of one also shows that the declarations in the DOCTYPE left no elements in the tree.
  ASSERT_EQ(root.children.size(), 1u);
  // The reference stays as it was written: names declared in the document are never looked up, so
  // there is nothing that could expand.
  EXPECT_EQ(root.children[0].text, "&lol2;");
}

TEST(QtiXml, WalksTextAndRightPairs) {
  // The values differ in how many not elements stand above them: "one" has none, "two" and "four"
  // have one, and "three" has two. The last varequal has no respident and holds another varequal,
  // to show where the walk stops.
  const QtiNode root = qti_parse_xml("<c><x>a</x><varequal respident=\"r1\"> one </varequal><not>" + eq("two") +
                                     "<not>" + eq("three") + "</not><and>" + eq("four") +
                                     "</and></not><varequal>five<varequal>hidden</varequal></varequal></c>");
  // A reference into the tree, so root has to live as long as c is used.
  const QtiNode& c = root.children[0];
  std::vector<QtiRightPair> pairs;
  qti_collect_right_pairs(c, false, pairs);
  // A value is right when an even number of not elements surrounds it, so "one" and "three" count.
  // Values are trimmed, and a missing respident is given as an empty string. The nested varequal
  // isn't a pair of its own: its text becomes part of the outer value, "fivehidden".
  EXPECT_EQ(pairs, (std::vector<QtiRightPair>{{"r1", "one"}, {"r", "three"}, {"", "fivehidden"}}));
  pairs.clear();
  // The flag stands for a not above the starting node and flips every result: now the values under
  // exactly one not are right, and "one", "three" and "fivehidden" drop out.
  qti_collect_right_pairs(c, true, pairs);  // negated from the start
  EXPECT_EQ(pairs, (std::vector<QtiRightPair>{{"r", "two"}, {"r", "four"}}));

  // An element's own text comes first and the text of its children follows, so this isn't document
  // order: "a" and "c" are joined to "ac" before the "x" of the child.
  EXPECT_EQ(qti_text_content(qti_parse_xml("<a>a<b>x</b>c</a>")), "acx");
  const QtiNode order = qti_parse_xml("<r><n i=\"1\"><n i=\"2\"/></n><m><n i=\"3\"/></m></r>");
  // Matches come in document order, and the search also goes on inside a match, so the n within
  // the first n is found before the one in m.
  Strings seen;
  for (const QtiNode* n : qti_find_all(order, "n")) seen.push_back(qti_attr(*n, "i"));
  EXPECT_EQ(seen, (Strings{"1", "2", "3"}));
  // A missing attribute reads as an empty string, so callers can't tell it from one that was
  // written empty.
  EXPECT_EQ(qti_attr(order.children[0], "missing"), "");
}

// No walk and no destruction recurses: a million levels would overflow the
// call stack.
TEST(QtiXml, AMillionLevelsDeep) {
  const size_t depth = 1000000;
  size_t elements = 0;
  {
    // Nothing is closed here, so each <not> nests in the one before it. The block around this part
    // makes the tree's destruction part of the test: root is destroyed at the closing brace, where
    // a recursive destructor would overflow the stack.
    const QtiNode root = qti_parse_xml(repeat("<not>t", depth) + eq("deep"), &elements);
    // The count covers the million not elements and the single varequal at the bottom, but not the
    // nameless root.
    EXPECT_EQ(elements, depth + 1);
    EXPECT_EQ(qti_text_content(root), repeat("t", depth) + "deep");
    EXPECT_EQ(qti_find_all(root, "not").size(), depth);
    EXPECT_NE(qti_find_first(root, "varequal"), nullptr);
    std::vector<QtiRightPair> pairs;
    qti_collect_right_pairs(root, false, pairs);  // an even number of `not` above it
    EXPECT_EQ(pairs, (std::vector<QtiRightPair>{{"r", "deep"}}));
    pairs.clear();
    // The starting node's own name isn't counted. Starting at the first not leaves 999,999 of them
    // above the value, an odd number, so the same value is now wrong and nothing is collected.
    qti_collect_right_pairs(root.children[0], false, pairs);
    EXPECT_TRUE(pairs.empty());
  }
  // Past the cap the document ends.
  EXPECT_EQ(dump(qti_parse_xml(repeat("<a/>", kQtiMaxElements) + "<b/>")).find("(b)"), std::string::npos);
}

TEST(QtiXml, MaterialText) {
  struct Case {
    const char* in;
    const char* text;
  };
  // Text that shows tags once the XML entities are decoded is treated as HTML and loses them. With
  // texttype text/html the entities are decoded a second time: the file's AT&amp;amp;T is AT&amp;T
  // after the XML reader and AT&T after the HTML step. With text/plain it stops at AT&amp;T. When
  // there are several mattext elements the first one is used, and the ends are trimmed.
  for (const Case& c : {
           Case{"<material><mattext>&lt;p&gt;Hello&lt;/p&gt;</mattext></material>", "Hello"},
           {"<material>  plain <x>words</x> </material>", "plain  words"},  // no mattext: the element itself
           {"<material><mattext> first </mattext><mattext>second</mattext></material>", "first"},
           {"<material><mattext>&lt;b&gt;bold&lt;/b&gt; text</mattext></material>", "bold text"},
           // Declared as HTML: entities decoded even with no tag to see.
           {"<material><mattext texttype=\"text/html\">AT&amp;amp;T</mattext></material>", "AT&T"},
           {"<material><mattext texttype=\"text/plain\">AT&amp;amp;T</mattext></material>", "AT&amp;T"},
       }) {
    // root must stay in a variable, since the call below gets a pointer to one of its children.
    const QtiNode root = qti_parse_xml(c.in);
    EXPECT_EQ(qti_material_text(&root.children[0]), c.text) << c.in;
  }
  // A null pointer stands for a missing material and gives empty text, so callers can pass on the
  // result of a search that found nothing.
  EXPECT_EQ(qti_material_text(nullptr), "");
}

// ---- the import: kind rules and the kinds built

struct ImportCase {
  // questions holds lines as describe() prints them. messages holds one line for each question
  // left out, with the reason first and then the stem.
  const char* what;
  std::string xml;
  Strings questions;
  Strings messages;
};

// Both lists are compared whole, so an extra question or an unexpected message fails a case just
// as a missing one does.
void check_imports(const std::vector<ImportCase>& cases) {
  for (const ImportCase& c : cases) {
    // A new list for each case, so that messages of an earlier case can't leak into this
    // comparison.
    Strings messages;
    EXPECT_EQ(describe_all(qti_import(c.xml, &messages)), c.questions) << c.what;
    EXPECT_EQ(messages, c.messages) << c.what;
    // The message list is optional. Leaving it out must not change which questions are read.
    EXPECT_EQ(qti_import(c.xml, nullptr).size(), c.questions.size()) << c.what << " (no message list)";
  }
}

TEST(QtiImport, KindRules) {
  // Longer than 50 characters on purpose, so that the message has to shorten it. The expected text
  // is built with the same text_one_line call instead of a hand-cut string.
  const std::string long_stem = "An essay about the whole of cardiac physiology and its many regulators";
  // A declared type comes before the shape of the item, and the response elements decide when
  // there is none. A text answer whose stem has no blank gets " ___" added, as in "Q ___". In the
  // dropdown case both responses are called "r", so x and y are right for both, and each blank
  // keeps the one that is among its own labels: [1] and [2].
  check_imports({
      {"numerical type beats a response_lid",
       doc(item(meta("numerical_question"), mat("N") + lid("", kAbc), proc(cond("1", eq("4"))))),
       {"numeric: N = 4 +- 0"},
       {}},
      {"response_num without a type",
       doc(item("", mat("N") + "<response_num ident=\"r\"/>", proc(cond("1", eq("42"))))),
       {"numeric: N = 42 +- 0"},
       {}},
      {"response_num with another type is not numeric",
       doc(item(meta("multiple_choice_question"), mat("N") + "<response_num/>" + lid("", kAbc),
                proc(cond("1", eq("a1"))))),
       {"mcq: N {A|B|C} = 0"},
       {}},
      {"short answer type",
       doc(item(meta("short_answer_question"), mat("Q") + lid("", kAbc), proc(cond("1", eq("x"))))),
       {"fill: Q ___ [x]"},
       {}},
      {"response_str without response_lid",
       doc(item("", mat("Capital?") + "<response_str ident=\"r\"/>", proc(cond("1", eq("Paris"))))),
       {"fill: Capital? ___ [Paris]"},
       {}},
      {"an essay shaped as a text answer takes that road",
       doc(item(meta("essay_question"), mat("Write") + "<response_str/>")),
       {},
       {"A blank has no accepted answer.: Write ___"}},
      {"an essay",
       doc(item(meta("essay_question"), mat(long_stem))),
       {},
       {"Essay question (no answer to check) left out: " + text_one_line(long_stem, 50)}},
      {"two response_lid elements and no type: matching",
       doc(item("", mat("M") + lid("", label("x", "1")) + lid("", label("y", "2")), proc(cond("1", eq("x"))))),
       {},
       {"A pair is incomplete.: M"}},
      {"a blanks type with two response_lid elements is not matching",
       doc(item(meta("multiple_dropdowns_question"),
                mat("[a] and [b]") + lid("", label("x", "1")) + lid("", label("y", "2")),
                proc(cond("1", eq("x")) + cond("1", eq("y"))))),
       {"fill: [a] and [b] [1] [2]"},
       {}},  // responses without a name leave the stem alone
      {"no presentation: gone without a word", doc("<item>" + meta("multiple_choice_question") + "</item>"), {}, {}},
      {"no responses and no type: gone", doc(item("", mat("Nothing to answer"))), {}, {}},
      {"items at any depth",
       "<x><section><y><item><presentation>" + mat("Deep") + lid("", kAbc) + "</presentation>" +
           proc(cond("1", eq("a3"))) + "</item></y></section></x>",
       {"mcq: Deep {A|B|C} = 2"},
       {}},
  });
}

TEST(QtiImport, ChoicesAndScoring) {
  // The stem of most cases below. It also shows up in their messages, which end with the stem of
  // the question left out.
  const std::string pick = mat("Pick");
  // A condition counts when the largest of its setvar values is above zero. Just the leading
  // number is read, so " 2.5 points" scores 2.5 and "abc" doesn't score. A value named twice gives
  // one answer, as a1 does in the Single case. For true/false the right option's text is compared
  // with "false" without regard to case: FALSE gives index 1, while No isn't that word and gives
  // 0, True.
  check_imports({
      {"one scoring varequal",
       doc(item("", pick + lid("", kAbc), proc(cond("1", eq("a2"))))),
       {"mcq: Pick {A|B|C} = 1"},
       {}},
      {"two conditions and Multiple",
       doc(item("", pick + lid(" rcardinality=\"Multiple\"", kAbc), proc(cond("1", eq("a3")) + cond("1", eq("a1"))))),
       {"multi: Pick {A|B|C} = 0,2"},
       {}},
      {"multiple_answers_question with Single",
       doc(item(meta("multiple_answers_question"), pick + lid(" rcardinality=\"Single\"", kAbc),
                proc(cond("1", eq("a1") + eq("a1"))))),
       {"multi: Pick {A|B|C} = 0"},
       {}},
      {"varequal inside not is wrong",
       doc(item("", pick + lid("", kAbc), proc(cond("1", "<not>" + eq("a2") + "</not>")))),
       {},
       {"The answer isn't one of the options.: Pick"}},
      {"not inside not is right",
       doc(item("", pick + lid("", kAbc), proc(cond("1", "<not><not>" + eq("a2") + "</not></not>")))),
       {"mcq: Pick {A|B|C} = 1"},
       {}},
      {"setvar 0, -1 and abc do not score",
       doc(item("", pick + lid("", kAbc), proc(cond("0", eq("a1")) + cond("-1", eq("a2")) + cond("abc", eq("a3"))))),
       {},
       {"The answer isn't one of the options.: Pick"}},
      {"the largest setvar counts; a leading number is enough",
       doc(item("", pick + lid("", kAbc),
                proc("<respcondition><conditionvar>" + eq("a3") +
                     "</conditionvar><setvar>0</setvar><setvar> 2.5 points</setvar></respcondition>"))),
       {"mcq: Pick {A|B|C} = 2"},
       {}},
      {"a condition without conditionvar adds nothing",
       doc(item(
           "", pick + lid("", kAbc),
           proc("<respcondition><setvar>1</setvar><x>" + eq("a1") + "</x></respcondition>" + cond("1", eq("a2"))))),
       {"mcq: Pick {A|B|C} = 1"},
       {}},
      {"only the first resprocessing",
       doc(item("", pick + lid("", kAbc), proc(cond("1", eq("a1"))) + proc(cond("1", eq("a2"))))),
       {"mcq: Pick {A|B|C} = 0"},
       {}},
      {"true and false by the option texts",
       doc(item("", mat("Sky is green") + lid("", label("t", "true") + label("f", "FALSE")), proc(cond("1", eq("f"))))),
       {"tf: Sky is green {True|False} = 1"},
       {}},
      {"true_false_question: any option that is not 'false' means True",
       doc(item(meta("true_false_question"), mat("Q") + lid("", label("y", "Yes") + label("n", "No")),
                proc(cond("1", eq("n"))))),
       {"tf: Q {True|False} = 0"},
       {}},
      {"tf without a right answer",
       doc(item(meta("true_false_question"), mat("Q") + lid("", label("y", "True") + label("n", "False")))),
       {},
       {"The answer must be True or False.: Q"}},
      {"a choice type with two response_lid elements is matching",
       doc(item(meta("multiple_choice_question"), pick + lid("", kAbc) + lid("", label("z", "Z")),
                proc(cond("1", eq("a1"))))),
       {},
       {"A pair is incomplete.: Pick"}},
      {"stems, flow and feedback",
       doc(item("", mat("One") + mat("") + mat("Two") + "<flow>" + mat("not used") + "</flow>" + lid("", kAbc),
                proc(cond("1", eq("a1"))) + "<itemfeedback ident=\"x\"><flow_mat>" + mat("Because") +
                    "</flow_mat></itemfeedback>") +
           item("", "<flow>" + mat("From the flow") + lid("", kAbc) + "</flow>", proc(cond("1", eq("a1"))))),
       {"mcq: One\n\nTwo {A|B|C} = 0 // Because", "mcq: From the flow {A|B|C} = 0"},
       {}},
      {"HTML and characters in a mattext",
       doc(item("", mat("&lt;p&gt;Hello &#x1F600;&lt;/p&gt;") + lid("", kAbc), proc(cond("1", eq("a1"))))),
       {"mcq: Hello \xF0\x9F\x98\x80 {A|B|C} = 0"},
       {}},
  });
}

TEST(QtiImport, NumbersBlanksAndPairs) {
  // The declared type makes these items numeric, although num offers a plain text response and no
  // response_num.
  const std::string n = meta("numerical_question");
  const std::string num = mat("N") + "<response_str ident=\"r\"/>";
  // Bounds turn into their middle and half their width: 2.5 and 3.5 give 3 +- 0.5. An exact answer
  // wins only if it sits in the middle of the bounds: 10 within 9 to 12 is dropped for 10.5 +-
  // 1.5. Blanks keep their right answers in scoring order, and values that name no label of that
  // response fall away: b1 gets c2, c1 and c3, which gives pink|red. In the matching case R9 names
  // no label, so R1 is the last usable one and Heart pairs with Pump.
  check_imports({
      {"bounds",
       doc(item(n, num, proc(cond("1", "<vargte>2.5</vargte><varlte> 3.5</varlte>")))),
       {"numeric: N = 3 +- 0.5"},
       {}},
      {"vargt and varlt come after vargte and varlte",
       doc(item(n, num, proc(cond("1", "<vargt>1</vargt><varlt>9</varlt><vargte>2</vargte><varlte>4</varlte>")))),
       {"numeric: N = 3 +- 1"},
       {}},
      {"a bound without a number is 0",
       doc(item(n, num, proc(cond("1", "<vargte>x</vargte><varlte>4</varlte>")))),
       {"numeric: N = 2 +- 2"},
       {}},
      {"a decimal comma", doc(item(n, num, proc(cond("1", eq("3,5"))))), {"numeric: N = 3.5 +- 0"}, {}},
      {"no number", doc(item(n, num, proc(cond("1", eq("many"))))), {}, {"The answer isn't a number.: N"}},
      {"neither", doc(item(n, num)), {}, {"The answer isn't a number.: N"}},
      {"the exact answer beside bounds that lost its last digits",
       doc(item(n, num,
                proc(cond(
                    "1", "<or>" + eq("0.12345678901234568") +
                             "<and><vargte>0.123456789012346</vargte><varlte>0.123456789012346</varlte></and></or>")))),
       {"numeric: N = 0.12345678901234568 +- 0"},
       {}},
      {"an exact answer away from the middle of the bounds does not count",
       doc(item(n, num, proc(cond("1", "<or>" + eq("10") + "<and><vargte>9</vargte><varlte>12</varlte></and></or>")))),
       {"numeric: N = 10.5 +- 1.5"},
       {}},
      {"short answer: every right pair, whatever its response",
       doc(item(meta("short_answer_question"), mat("Fill ___ in") + "<response_str/>",
                proc(cond("1", eq("a", "x")) + cond("1", eq("b", "y"))))),
       {"fill: Fill ___ in [a|b]"},
       {}},
      {"blanks from responses",
       doc(item(meta("fill_in_multiple_blanks_question"),
                mat("Roses are [color1], violets are [color2]") + "<response_lid ident=\"b1\">" + mat("color1") +
                    "<render_choice>" + label("c1", "red") + label("c2", "pink") +
                    "</render_choice></response_lid><response_lid ident=\"b2\">" + mat("color2") + "<render_choice>" +
                    label("c3", "blue") + "</render_choice></response_lid>",
                proc(cond("50", eq("c2", "b1") + eq("c1", "b1") + eq("c3", "b1")) +
                     cond("50", eq("c3", "b2") + eq("zz", "b2"))))),
       {"fill: Roses are ___, violets are ___ [pink|red] [blue]"},
       {}},
      {"a blank without an accepted answer",
       doc(item(meta("fill_in_multiple_blanks_question"), mat("A [x]") + "<response_lid ident=\"b1\">" + mat("x") +
                                                              "<render_choice>" + label("c1", "red") +
                                                              "</render_choice></response_lid>")),
       {},
       {"A blank has no accepted answer.: A ___"}},
      {"matching: the last right pair that names a label",
       doc(item(meta("matching_question"),
                mat("Match") + "<response_lid ident=\"L1\">" + mat("Heart") + "<render_choice>" + label("R1", "Pump") +
                    label("R2", "Lung") + "</render_choice></response_lid>" + "<response_lid ident=\"L2\">" +
                    mat("Kidney") + "<render_choice>" + label("R3", "Filter") + "</render_choice></response_lid>",
                proc(cond("1", eq("R2", "L1") + eq("R1", "L1") + eq("R9", "L1")) + cond("1", eq("R3", "L2"))))),
       {"match: Match (Heart=Pump) (Kidney=Filter)"},
       {}},
      {"one matching response is too few",
       doc(item(meta("matching_question"),
                mat("Match") + "<response_lid ident=\"L1\">" + mat("Heart") + "<render_choice>" + label("R1", "Pump") +
                    "</render_choice></response_lid>",
                proc(cond("1", eq("R1", "L1"))))),
       {},
       {"It needs at least 2 pairs.: Match"}},
  });
}

// ---- packages and single files

TEST(QtiImport, PackageReadsOnlyItsQuizFiles) {
  const std::string quiz = fixture("cardio_quiz.xml");
  // Entries are chosen by their extension, in either case: QUIZ.XML is read, but picture.png
  // isn't, although it contains an <item>. The manifest, the metadata and the notes are XML
  // without questions and must add neither a question nor a message.
  const std::string package = zip_write({{"imsmanifest.xml", fixture("imsmanifest.xml")},
                                         {"cardio_quiz/assessment_meta.xml", fixture("assessment_meta.xml")},
                                         {"cardio_quiz/cardio_quiz.xml", quiz},
                                         {"notes.xml", "<notes>no questions here</notes>"},
                                         {"picture.png", "<item>"},
                                         {"EXTRA/QUIZ.XML", fixture("single.xml")}},
                                        true);
  Strings messages;
  const Strings questions = describe_all(qti_import(package, &messages));
  const Strings cardio = {
      "mcq: Which drug is a cardiac glycoside? {Digoxin|Warfarin|Heparin & saline} = 0 // It inhibits the Na+/K+ pump.",
      "multi: Which are beta blockers? {Atenolol|Amlodipine|Propranolol} = 0,2",
      "numeric: Normal cardiac output in L/min = 5 +- 0.5",
  };
  const Strings single = {
      "fill: What is the capital of France? ___ [Paris|paris]",
      "fill: Roses are ___, violets are ___ [red] [blue]",
      "match: Match the organ to its system \xF0\x9F\x98\x80 (Heart=Circulatory) (Lung=Respiratory)",
      "tf: The heart has four chambers. {True|False} = 0",
  };
  // Questions follow the order of the files in the package, so those of the quiz come before those
  // of EXTRA/QUIZ.XML.
  Strings both = cardio;
  both.insert(both.end(), single.begin(), single.end());
  EXPECT_EQ(questions, both);
  // The essay belongs to the first quiz: the single file, read on its own below, gives no message
  // at all.
  EXPECT_EQ(messages, Strings{"Essay question (no answer to check) left out: Describe the cardiac cycle."});

  // Emptied so that the check after the next import sees the messages of that import alone.
  messages.clear();
  EXPECT_EQ(describe_all(qti_import(fixture("single.xml"), &messages)), single);
  EXPECT_TRUE(messages.empty());
  // The same file as UTF-16 with its byte-order mark.
  std::string utf16("\xFF\xFE", 2);
  // Each 16-bit unit is written low byte first, as the mark FF FE announces. A character beyond
  // U+FFFF arrives as two units, which are written one after the other in the same way.
  for (char16_t u : utf8_to_utf16(fixture("single.xml"))) {
    utf16 += static_cast<char>(u & 0xFF);
    utf16 += static_cast<char>(u >> 8);
  }
  EXPECT_EQ(describe_all(qti_import(utf16, nullptr)), single);

  // A zip whose quiz files have no item gives nothing.
  EXPECT_TRUE(
      qti_import(zip_write({{"imsmanifest.xml", fixture("imsmanifest.xml")}, {"a.xml", "<x/>"}}, true), &messages)
          .empty());
}

// ---- the export

struct Package {
  // The name of the package's folder, used again as the file name and as an identifier inside both
  // documents. It differs from export to export, so the tests read it from the zip and build their
  // expected text around it.
  std::string id;
  std::string manifest;
  std::string assessment;
};

// Also checks the package's shape: exactly two entries, the manifest first and then the quiz as
// id/id.xml. It returns a value, and gtest's ASSERT macros work only in void functions, hence the
// EXPECT checks with an early return.
Package unpack(const std::string& zip) {
  Package p;
  const Strings names = zip_list_names(zip);
  EXPECT_EQ(names.size(), 2u);
  // Without this return a package with fewer entries would make names[1] below read out of range.
  // The caller gets empty strings, and its own checks then fail.
  if (names.size() != 2) return p;
  EXPECT_EQ(names[0], "imsmanifest.xml");
  // Everything before the first slash is the id: a name like "abc/abc.xml" gives "abc", and the
  // next check rebuilds the whole name from it.
  p.id = names[1].substr(0, names[1].find('/'));
  EXPECT_EQ(names[1], p.id + "/" + p.id + ".xml");
  EXPECT_TRUE(zip_read_entry(zip, names[0], p.manifest));
  EXPECT_TRUE(zip_read_entry(zip, names[1], p.assessment));
  return p;
}

// Stores the questions as q1, q2, ... and exports them under these ids.
std::string export_questions(Store& s, const std::vector<Question>& questions, int32_t* left_out = nullptr,
                             const std::string& title = "Quiz") {
  Strings ids;
  for (size_t i = 0; i < questions.size(); ++i) {
    // Ids in the store count from id1 in list order. The exported items get their own numbers, q1
    // and up, and these are what the tests look for.
    ids.push_back("id" + std::to_string(i + 1));
    put(s, "questions", ids.back(), question_to_json(questions[i]));
  }
  return qti_export(s, ids, title, left_out);
}

Question make(const std::string& type, const std::string& stem, std::function<void(Question&)> fill = {}) {
  Question q;
  q.type = type;
  q.stem = stem;
  // True/false questions carry their two options like any choice question, and the answer is an
  // index into them. Setting them here lets the cases give just the answer.
  if (type == "tf" || type == "tfr") q.options = {"True", "False"};
  // Runs last, so a case can replace anything set above. The test is needed because the default is
  // an empty std::function, and calling that throws std::bad_function_call.
  if (fill) fill(q);
  return q;
}

TEST(QtiExport, ExactLayout) {
  Store s;
  // The stem holds both kinds of quotes, angle brackets, an ampersand and a line feed, so a single
  // item covers the escaping of stems. The options cover the same for plain text.
  put(s, "questions", "only", question_to_json(make("mcq", "A \"<b>\" & 'c'\nnext", [](Question& q) {
        q.options = {"x & y", "<z>"};
        q.answer = 1;
        q.explanation = "Why";
      })));
  // Starts at a value the export can't mean as a count, so the 0 checked below proves that it was
  // written.
  int32_t left_out = -1;
  // The id "missing" has no stored question. It is skipped, isn't counted as left out and uses up
  // no number, so the question after it is still q1.
  const Package p = unpack(qti_export(s, {"missing", "only"}, "T & \"U\"", &left_out));
  EXPECT_EQ(left_out, 0);
  // 11 letters of fixed prefix and 12 hexadecimal digits make 23. The length is asserted first
  // because the next checks look at positions from 11 on.
  ASSERT_EQ(p.id.size(), 23u);
  EXPECT_EQ(p.id.substr(0, 11), "vizivudader");
  EXPECT_EQ(p.id.find_first_not_of("0123456789abcdef", 11), std::string::npos);
  EXPECT_EQ(p.manifest,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest identifier=\"" + p.id +
                "_manifest\" xmlns=\"http://www.imsglobal.org/xsd/imsccv1p1/imscp_v1p1\"><metadata><schema>IMS "
                "Content</schema><schemaversion>1.1.3</schemaversion></metadata><organizations/><resources><resource "
                "identifier=\"" +
                p.id + "\" type=\"imsqti_xmlv1p2\"><file href=\"" + p.id + "/" + p.id +
                ".xml\"/></resource></resources></manifest>\n");
  // Stems and explanations are HTML inside XML, so they are escaped twice: '<' becomes &lt; and
  // then &amp;lt;. A line feed becomes a real <br>, escaped once. Options are plain text and are
  // escaped once, so "x & y" gives x &amp; y. Apostrophes stay as they are, while the quotes in
  // the title must be escaped because it is an attribute.
  EXPECT_EQ(
      p.assessment,
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<questestinterop "
      "xmlns=\"http://www.imsglobal.org/xsd/ims_qtiasiv1p2\"><assessment ident=\"" +
          p.id +
          "\" title=\"T &amp; &quot;U&quot;\"><section ident=\"root_section\">\n"
          "<item ident=\"q1\" title=\"Question 1\"><itemmetadata><qtimetadata>"
          "<qtimetadatafield><fieldlabel>question_type</fieldlabel><fieldentry>multiple_choice_question</fieldentry></"
          "qtimetadatafield>"
          "<qtimetadatafield><fieldlabel>points_possible</fieldlabel><fieldentry>1</fieldentry></qtimetadatafield>"
          "</qtimetadata></itemmetadata><presentation><material><mattext texttype=\"text/html\">"
          "A &amp;quot;&amp;lt;b&amp;gt;&amp;quot; &amp;amp; 'c'&lt;br&gt;next</mattext></material>"
          "<response_lid ident=\"response1\" rcardinality=\"Single\"><render_choice>"
          "<response_label ident=\"q1_0\"><material><mattext texttype=\"text/plain\">x &amp; "
          "y</mattext></material></response_label>"
          "<response_label ident=\"q1_1\"><material><mattext "
          "texttype=\"text/plain\">&lt;z&gt;</mattext></material></response_label>"
          "</render_choice></response_lid></presentation><resprocessing><outcomes><decvar maxvalue=\"100\" "
          "minvalue=\"0\" varname=\"SCORE\" vartype=\"Decimal\"/></outcomes><respcondition continue=\"No\">"
          "<conditionvar><varequal respident=\"response1\">q1_1</varequal></conditionvar><setvar action=\"Set\" "
          "varname=\"SCORE\">100</setvar></respcondition></resprocessing><itemfeedback ident=\"general_fb\">"
          "<flow_mat><material><mattext texttype=\"text/html\">Why</mattext></material></flow_mat></itemfeedback>"
          "</item>\n</section></assessment></questestinterop>\n");

  // Nothing chosen: a package whose section holds no item.
  EXPECT_NE(unpack(qti_export(s, {}, "Empty", nullptr)).assessment.find("<section ident=\"root_section\">\n</section>"),
            std::string::npos);
}

TEST(QtiExport, EachKind) {
  // has lists fragments that must appear somewhere in the assessment. The full layout is checked
  // once above, so each kind here pins just what is special to it.
  struct Case {
    const char* what;
    Question q;
    Strings has;
  };
  const std::vector<Case> cases = {
      {"tf",
       make("tf", "Sky", [](Question& q) { q.answer = 1; }),
       {"<fieldentry>true_false_question</fieldentry>",
        "ident=\"q1_0\"><material><mattext texttype=\"text/plain\">True<",
        "ident=\"q1_1\"><material><mattext texttype=\"text/plain\">False<",
        "<varequal respident=\"response1\">q1_1</varequal>"}},
      {"tfr: the reason as feedback",
       make("tfr", "Sky", [](Question& q) { q.model = "Rayleigh"; }),
       {"<fieldentry>true_false_question</fieldentry>", ">q1_0</varequal>",
        "<mattext texttype=\"text/html\">Rayleigh</mattext>"}},
      {"multi",
       make("multi", "M",
            [](Question& q) {
              // Options that aren't right are written too, each inside a not. The condition
              // therefore holds for exactly the right set, here q1_0 and q1_2 without q1_1.
              q.options = {"a", "b", "c"};
              q.answers = {0, 2};
            }),
       {"<fieldentry>multiple_answers_question</fieldentry>", "rcardinality=\"Multiple\"",
        "<conditionvar><and><varequal respident=\"response1\">q1_0</varequal><not><varequal "
        "respident=\"response1\">q1_1</varequal></not><varequal "
        "respident=\"response1\">q1_2</varequal></and></conditionvar>"}},
      {"fill with two blanks",
       make("fill", "a ___ b ____ c",
            [](Question& q) {
              // Runs of three and of four underscores are both blanks and turn into [blank1] and
              // [blank2]. The 100 points are shared among the blanks, 50 for each. Every accepted
              // answer becomes a label numbered by blank and answer, so z, the second answer of
              // the second blank, is q1_1_1.
              q.blanks = {{"x"}, {"y", "z"}};
            }),
       {"<fieldentry>fill_in_multiple_blanks_question</fieldentry>", ">a [blank1] b [blank2] c</mattext>",
        "<response_lid "
        "ident=\"response_blank1\"><material><mattext>blank1</mattext></material><render_choice><response_label "
        "ident=\"q1_0_0\"><material><mattext "
        "texttype=\"text/plain\">x</mattext></material></response_label></render_choice></response_lid>",
        "<response_lid ident=\"response_blank2\">",
        "<respcondition><conditionvar><varequal respident=\"response_blank1\">q1_0_0</varequal></conditionvar><setvar "
        "varname=\"SCORE\" action=\"Add\">50.000000</setvar></respcondition>",
        ">q1_1_0</varequal>", ">q1_1_1</varequal>"}},
      {"fill with one blank",
       make("fill", "The ___ city",
            [](Question& q) {
              // A single blank uses the short answer form: the stem keeps its underscores, and the
              // accepted answers stand side by side in one condition, where either of them is
              // enough.
              q.blanks = {{"Paris", "A&B"}};
            }),
       {"<fieldentry>short_answer_question</fieldentry>", ">The ___ city</mattext>",
        "<response_str ident=\"response1\" rcardinality=\"Single\"><render_fib><response_label ident=\"answer1\" "
        "rshuffle=\"No\"/></render_fib></response_str>",
        "<conditionvar><varequal respident=\"response1\">Paris</varequal><varequal "
        "respident=\"response1\">A&amp;B</varequal></conditionvar>"}},
      {"order",
       make("order", "O",
            [](Question& q) {
              // The items are written one place on, as two, three, one, so that their order
              // doesn't give the solution away, while the steps stay in sequence. Item "two" is
              // thus response_0 and its right answer is q1_r1, Step 2.
              q.items = {"one", "two", "three"};
            }),
       {"<fieldentry>matching_question</fieldentry>",
        "<response_lid ident=\"response_0\"><material><mattext "
        "texttype=\"text/plain\">two</mattext></material><render_choice>"
        "<response_label ident=\"q1_r0\"><material><mattext>Step 1</mattext></material></response_label>",
        "<response_lid ident=\"response_1\"><material><mattext texttype=\"text/plain\">three</mattext>",
        "<response_lid ident=\"response_2\"><material><mattext texttype=\"text/plain\">one</mattext>",
        "<varequal respident=\"response_0\">q1_r1</varequal>", "<varequal respident=\"response_1\">q1_r2</varequal>",
        "<varequal respident=\"response_2\">q1_r0</varequal>", "action=\"Add\">33.333333<"}},
      {"match",
       make("match", "P",
            [](Question& q) {
              // Each pair is worth 100 / 3, written with six decimals. All three get the same
              // 33.333333, and the last one isn't rounded up to reach 100.
              q.pairs = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
            }),
       {">q1_r0</varequal></conditionvar><setvar varname=\"SCORE\" action=\"Add\">33.333333</setvar>",
        ">q1_r1</varequal></conditionvar><setvar varname=\"SCORE\" action=\"Add\">33.333333</setvar>",
        ">q1_r2</varequal></conditionvar><setvar varname=\"SCORE\" action=\"Add\">33.333333</setvar>"}},
      {"emq",
       make("emq", "Stem",
            [](Question& q) {
              // The theme goes in front of the stem with a line break between them. The number
              // beside each stem is an index into the options, so {"first", 2} means C and is
              // written as q1_r2.
              q.theme = "Drugs";
              q.options = {"A", "B", "C"};
              q.stems = {{"first", 2}, {"second", 0}};
            }),
       {">Drugs&lt;br&gt;Stem</mattext>", "<mattext texttype=\"text/plain\">first</mattext>",
        "<varequal respident=\"response_0\">q1_r2</varequal>", "<varequal respident=\"response_1\">q1_r0</varequal>",
        "action=\"Add\">50.000000<"}},
      {"short",
       make("short", "Capital?",
            [](Question& q) {
              // An essay has no answer that can be scored, so the scoring block holds its outcomes
              // and no condition. The model answer travels in the feedback, ahead of the
              // explanation.
              q.model = "Paris";
              q.explanation = "Capital city";
            }),
       {"<fieldentry>essay_question</fieldentry>", "</response_str></presentation>",
        "vartype=\"Decimal\"/></outcomes></resprocessing>",
        "<mattext texttype=\"text/html\">Model answer: Paris&lt;br&gt;Capital city</mattext>"}},
      {"numeric",
       make("numeric", "How much",
            [](Question& q) {
              q.value = 10;
              // Both tolerances are set to show which one counts: 5 percent of 10 is 0.5, so the
              // bounds are 9.5 and 10.5. The plain tolerance of 0.2 would have given 9.8 and 10.2.
              q.tolerance_pct = 5;
              q.tolerance = 0.2;
              q.unit = "kg";
            }),
       {">How much (kg)</mattext>", "<render_fib fibtype=\"Decimal\"><response_label ident=\"answer1\"/></render_fib>",
        "<conditionvar><or><varequal respident=\"response1\">10</varequal><and><vargte "
        "respident=\"response1\">9.5</vargte><varlte respident=\"response1\">10.5</varlte></and></or></conditionvar>"}},
      {"numeric without tolerance",
       make("numeric", "Exact", [](Question& q) { q.value = 0.1; }),
       {">0.1</varequal><and><vargte respident=\"response1\">0.1</vargte><varlte "
        "respident=\"response1\">0.1</varlte>"}},
      {"a stem with '&' and a line feed",
       make("mcq", "a & b\nc",
            [](Question& q) {
              q.options = {"x", "y"};
            }),
       {">a &amp;amp; b&lt;br&gt;c</mattext>"}},
  };
  for (const Case& c : cases) {
    // A new store for each case, and each export holds one question, which is why every fragment
    // above can rely on the prefix q1.
    Store s;
    int32_t left_out = -1;
    const Package p = unpack(export_questions(s, {c.q}, &left_out));
    EXPECT_EQ(left_out, 0) << c.what;
    for (const std::string& part : c.has)
      EXPECT_NE(p.assessment.find(part), std::string::npos) << c.what << ": " << part;
  }
}

TEST(QtiExport, CaseTextAndNumbering) {
  Store s;
  put(s, "cases", "c1", {{"text", "A patient"}});
  Question q = make("mcq", "What now?", [](Question& q) { q.options = {"a", "b"}; });
  q.case_id = "c1";
  Question lost = q;
  // Names a case that isn't in the store. The question is still exported and keeps its number,
  // just without any text in front of its stem.
  lost.case_id = "gone";
  lost.stem = "Lost case";
  const Package p = unpack(export_questions(s, {q, lost}));
  // The text of the case comes first, and two line breaks set it apart from the question.
  EXPECT_NE(p.assessment.find(">A patient&lt;br&gt;&lt;br&gt;What now?</mattext>"), std::string::npos);
  EXPECT_NE(p.assessment.find("<item ident=\"q2\" title=\"Question 2\">"), std::string::npos);
  EXPECT_NE(p.assessment.find(">Lost case</mattext>"), std::string::npos);
}

// The written numbers and shares with a decimal-comma locale in force.
TEST(QtiExport, NumbersIgnoreTheLocale) {
  // Declared before restore further down, so it is destroyed after it: the process is back in the
  // C locale before the directory with the locale's files goes away.
  TempDir dir;
  const std::string target = dir.file("de_DE.UTF-8");
  // The locale is built here, so the test doesn't depend on which ones the machine has installed.
  // It does need the localedef program and the de_DE source files, and the ASSERT below reports it
  // when they are missing.
  const std::string cmd = "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "could not build de_DE.UTF-8 with localedef";
  // glibc looks for locales in the directory named by LOCPATH, so this has to be set before the
  // setlocale call.
  setenv("LOCPATH", dir.path().c_str(), 1);
  // The locale and the environment belong to the whole process, so other tests would inherit them.
  // A destructor undoes both even when an ASSERT below leaves the test early.
  struct Restore {
    ~Restore() {
      std::setlocale(LC_ALL, "C");
      unsetenv("LOCPATH");
    }
  } restore;
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  // Makes sure the comma is really in force. Without it the checks below would pass under any
  // locale and prove nothing.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");

  Store s;
  const std::string zip = export_questions(s, {make("numeric", "N",
                                                    [](Question& q) {
                                                      q.value = 2.5;
                                                      q.tolerance = 0.25;
                                                    }),
                                               make("match", "M", [](Question& q) {
                                                 q.pairs = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
                                               })});
  const Package p = unpack(zip);
  EXPECT_NE(p.assessment.find(">2.5</varequal><and><vargte respident=\"response1\">2.25</vargte><varlte "
                              "respident=\"response1\">2.75</varlte>"),
            std::string::npos);
  // The shares have their own check because they are written with six fixed decimals, unlike the
  // answer and its bounds, which show as few digits as they need.
  EXPECT_NE(p.assessment.find(">33.333333</setvar>"), std::string::npos);
  // Reading happens under the same locale, so this also covers the parsing: if it stopped at the
  // point, 2.5 would come back as 2.
  EXPECT_EQ(describe_all(qti_import(zip, nullptr)),
            (Strings{"numeric: N = 2.5 +- 0.25", "match: M (a=1) (b=2) (c=3)"}));
}

// Every kind, Arabic and emoji text, written and read back.
std::vector<Question> all_kinds() {
  const std::string ar = "\xD9\x85\xD8\xA7 \xD9\x87\xD9\x88";  // Arabic words
  const std::string smile = "\xF0\x9F\x98\x80";
  // The order matters to the round trip test, which looks up the numeric question by its index.
  // The lambdas that capture by reference are called within make, while ar and smile still exist.
  return {
      make("mcq", ar + " " + smile + "?",
           [&](Question& q) {
             q.options = {ar, "B & C", "<D>"};
             q.answer = 2;
             q.explanation = "\xD9\x84\xD8\xA3\xD9\x86 " + smile;
           }),
      make("multi", "Pick " + smile,
           [](Question& q) {
             // Neither the first nor the last option is right, so a reader that falls back to
             // index 0 or is off by one shows up.
             q.options = {"a", "b", "c", "d"};
             q.answers = {1, 3};
           }),
      make("tf", "True? " + ar, [](Question& q) { q.answer = 1; }),
      make("tfr", "Reason?",
           [](Question& q) {
             q.answer = 0;
             q.model = "Because " + std::string("\xF0\x9F\x98\x80");
           }),
      make("fill", "One ___ blank",
           [&](Question& q) {
             q.blanks = {{ar, "x \"y\""}};
           }),
      make("fill", "a ___ b ____ c",
           [](Question& q) {
             q.blanks = {{"x"}, {"y", "z"}};
           }),
      make("short", "Explain", [](Question& q) { q.model = "It is"; }),
      make("numeric", "Seventeen digits", [](Question& q) { q.value = 0.12345678901234568; }),
      make("match", "Pairs",
           [&](Question& q) {
             // One pair is made of Arabic words and an emoji, so that both sides of a match go
             // through the writer and the reader as multi-byte text.
             q.pairs = {{ar, smile}, {"b", "2"}};
           }),
      make("order", "Order",
           [](Question& q) {
             q.items = {"one", "two", "three"};
           }),
      make("emq", "Each",
           [](Question& q) {
             q.theme = "Theme";
             q.options = {"A", "B", "C"};
             q.stems = {{"first", 2}, {"second", 0}};
           }),
  };
}

TEST(QtiExport, RoundTripOfEveryKind) {
  Store s;
  const std::vector<Question> written = all_kinds();
  const std::string ar = "\xD9\x85\xD8\xA7 \xD9\x87\xD9\x88";
  const std::string smile = "\xF0\x9F\x98\x80";
  Strings messages;
  // Eleven questions go out and ten come back. Kinds the import doesn't build return as their
  // nearest relative: "tfr" as "tf" with the reason as explanation, and "order" and "emq" as
  // "match". A longer run of underscores comes back as three, and the theme becomes the first line
  // of the stem.
  const std::vector<Question> read = qti_import(export_questions(s, written), &messages);
  EXPECT_EQ(describe_all(read),
            (Strings{
                "mcq: " + ar + " " + smile + "? {" + ar + "|B & C|<D>} = 2 // \xD9\x84\xD8\xA3\xD9\x86 " + smile,
                "multi: Pick " + smile + " {a|b|c|d} = 1,3",
                "tf: True? " + ar + " {True|False} = 1",
                "tf: Reason? {True|False} = 0 // Because " + smile,
                "fill: One ___ blank [" + ar + "|x \"y\"]",
                "fill: a ___ b ___ c [x] [y|z]",
                "numeric: Seventeen digits = 0.12345678901234568 +- 0",
                "match: Pairs (" + ar + "=" + smile + ") (b=2)",
                "match: Order (two=Step 2) (three=Step 3) (one=Step 1)",
                "match: Theme\nEach (first=C) (second=A)",
            }));
  // An essay is written with a text response, so it reads as a short answer
  // without an accepted one.
  EXPECT_EQ(messages, Strings{"A blank has no accepted answer.: Explain ___"});
  // Stops here if the count is wrong, since the next line reads index 6. That is the numeric
  // question, which moved up one place because the essay before it wasn't read.
  ASSERT_EQ(read.size(), 10u);
  // Compares the double itself and not its printed form, so all 17 digits must have survived the
  // trip.
  EXPECT_EQ(read[6].value, 0.12345678901234568);
}

// A big package of our own is read whole: the walks' allowance is ample
// for sound files, with long texts and many conditions.
TEST(QtiExport, BigPackageReadsWhole) {
  Store s;
  std::vector<Question> questions;
  // 24 bytes repeated 40 times make 960, with markup characters and line feeds in every line, so
  // the escaping has much to do as well.
  const std::string text = repeat("Long <b>text</b> & more\n", 40);
  for (int i = 0; i < 300; ++i) {
    // Taken by value, because each copy is changed and then moved into the list.
    for (Question q : all_kinds()) {
      q.stem += " " + std::to_string(i) + " " + text;
      q.explanation = text;
      if (q.type == "match") {
        // With the two pairs it already has, the question ends up with 22, each written as a
        // response of its own with a condition of its own.
        for (int k = 0; k < 20; ++k) q.pairs.emplace_back("left " + std::to_string(k), "right " + std::to_string(k));
      }
      // Keeps the first two blanks and adds ten with four accepted answers each, which multiplies
      // the conditions the reader has to go through. The fill question with one blank stays as it
      // is.
      if (q.type == "fill" && q.blanks.size() == 2) q.blanks.resize(12, {"a", "b", "c", "d"});
      questions.push_back(std::move(q));
    }
  }
  const std::string zip = export_questions(s, questions);
  // Just the import is timed, as the package is finished by now. steady_clock is used because it
  // can't jump when the system time is changed.
  const auto start = std::chrono::steady_clock::now();
  const std::vector<Question> read = qti_import(zip, nullptr);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Each of the 300 rounds writes 11 questions and gets 10 back: the essay is left out, as in the
  // round trip above.
  EXPECT_EQ(read.size(), 300u * 10u);
  EXPECT_LT(seconds, 2.0 * kTimeScale);
}

// The written package is well-formed XML to a reader that knows XML.
TEST(QtiExport, XmllintFindsThePackageWellFormed) {
  // getenv returns null for an unset variable, and a std::string must not be built from null, so
  // the pointer is tested first.
  const bool ci = std::getenv("CI") && std::string(std::getenv("CI")) == "true";
  // Without the tool the test is skipped on a developer's machine but fails where CI is "true", so
  // the check can't quietly drop out there.
  if (std::system("xmllint --version >/dev/null 2>&1") != 0) {
    if (ci) FAIL() << "xmllint is missing (Debian package libxml2-utils)";
    GTEST_SKIP() << "xmllint is missing";
  }
  Store s;
  std::vector<Question> questions = all_kinds();
  // Adds the sequences that are special in XML: "]]>" may not stand unescaped in text, and "--"
  // may not appear within a comment.
  questions.push_back(make("mcq", "Quotes \" ' < > & ]]> -- done", [](Question& q) { q.options = {"'", "\""}; }));
  const std::string zip = export_questions(s, questions, nullptr, "Title \"with\" <marks> & 'more'");
  TempDir dir;
  std::string files;
  for (const std::string& name : zip_list_names(zip)) {
    std::string bytes;
    ASSERT_TRUE(zip_read_entry(zip, name, bytes));
    // The folder part of the name is dropped, so no subdirectory has to be created. The two files
    // can't overwrite each other, as one is imsmanifest.xml and the other is named after the id.
    const std::string path = dir.file(std::filesystem::path(name).filename().string());
    write_file_raw(path, bytes);
    files += " '" + path + "'";
  }
  // xmllint gets both files in one call and returns a nonzero status if either doesn't parse.
  // --noout keeps it from printing the documents, and --nonet keeps it off the network.
  EXPECT_EQ(std::system(("xmllint --noout --nonet" + files).c_str()), 0);
}

// ---- hostile files

TEST(QtiHostile, NoCrashAndQuick) {
  // A sound quiz that is placed beside damaged content. If it still comes back, the damage cost
  // just the part it was in.
  const std::string good = doc(item("", mat("Fine") + lid("", kAbc), proc(cond("1", eq("a1")))));
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
      "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
      "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
      "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
      "<!ENTITY lol9 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">]>";
  const size_t ten_mb = size_t{10} << 20;
  struct Case {
    const char* what;
    // A function and not a finished string, so each large input is built when its turn comes and
    // freed before the next one. Otherwise all of them would be in memory together.
    std::function<std::string()> bytes;
    Strings questions;
    bool any = false;  // what comes back is not checked, only that it is valid
  };
  // Counts are the target size divided by the length of the repeated piece, such as 6 bytes for
  // <item>. In the nested tags case a closing tag closes one element at a time, so </presentation>
  // ends just the innermost <x>, and the scoring after it lies deep inside the presentation. It
  // must still be found, which the answer 0 shows.
  const std::vector<Case> cases = {
      {"billion laughs",
       [&] { return laughs + doc(item("", mat("&lol9;") + lid("", kAbc), proc(cond("1", eq("a1"))))); },
       {"mcq: &lol9; {A|B|C} = 0"}},
      {"a million nested tags",
       [&] { return doc(item("", mat("Deep") + lid("", kAbc) + repeat("<x>", 1000000), proc(cond("1", eq("a1"))))); },
       {"mcq: Deep {A|B|C} = 0"}},
      {"a million nested items",
       [] { return repeat("<item>", 1000000) + "<presentation>" + mat("In") + "<response_str/>"; },
       {},
       true},
      {"10 MB of <item> without closing", [&] { return repeat("<item>", ten_mb / 6); }, {}},
      {"10 MB of items with responses", [&] { return repeat("<item><presentation><response_lid>", ten_mb / 34); }, {}},
      {"10 MB of nested scoring",
       [&] {
         // Each condition is opened inside the conditionvar of the one before. A walk that started
         // afresh over everything below each condition would take time in the square of their
         // number.
         return "<item><presentation>" + mat("S") + lid("", kAbc) + "</presentation><resprocessing>" +
                repeat("<respcondition><setvar>1</setvar><conditionvar>" + eq("a1"), ten_mb / 80);
       },
       {},
       true},
      {"10 MB of one stem and many blanks",
       [&] {
         // Half of the size is a single stem and the other half is responses, so copying or
         // searching the whole stem once per blank would take far too long.
         return "<item>" + meta("fill_in_multiple_blanks_question") + "<presentation>" +
                mat(std::string(ten_mb / 2, 'x')) + repeat("<response_lid ident=\"b\"/>", ten_mb / 2 / 24);
       },
       {},
       true},
      {"unclosed CDATA",
       [&] { return good + "<item><presentation><material><mattext><![CDATA[" + std::string(ten_mb, '<'); },
       {"mcq: Fine {A|B|C} = 0"}},
      {"a lone surrogate and a code point too large",
       [&] { return doc(item("", mat("&#xD800;&#99999999;") + lid("", kAbc), proc(cond("1", eq("a1"))))); },
       {"mcq: \xEF\xBF\xBD\xEF\xBF\xBD {A|B|C} = 0"}},
      {"an empty .qti", [] { return std::string(); }, {}},
      {"a zip bomb entry, then a quiz",
       [&] {
         // The first entry is one byte over the limit for a single entry. It must be passed over
         // without ending the import, so the quiz behind it is still read.
         return zip_write({{"bomb.xml", std::string(kZipEntryLimit + 1, '\0')}, {"quiz.xml", good}}, true);
       },
       {"mcq: Fine {A|B|C} = 0"}},
      {"a packed entry of 60 MB of elements",
       [&] {
         // More than 20 million unclosed elements in one entry, which gives no question. The entry
         // after it must still be read in full.
         return zip_write({{"quiz.xml", "<item>" + repeat("<a>", (size_t{60} << 20) / 3)}, {"next.xml", good}}, true);
       },
       {"mcq: Fine {A|B|C} = 0"}},
      {"10 MB of '<'", [&] { return std::string(ten_mb, '<'); }, {}},
      {"10 MB of '&'", [&] { return "<a>" + std::string(ten_mb, '&'); }, {}},
      {"10 MB of attributes", [&] { return "<item " + repeat("a='1' ", ten_mb / 6) + ">"; }, {}},
  };
  for (const Case& c : cases) {
    // Built before the clock starts, so the time for making or packing the input isn't charged to
    // the import.
    const std::string bytes = c.bytes();
    Strings messages;
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Question> read = qti_import(bytes, &messages);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 2.0 * kTimeScale) << c.what;
    // Holds for every case, those with any set included: whatever the importer returns must pass
    // question_validate, where an empty string means no complaint.
    for (const Question& q : read) EXPECT_EQ(question_validate(q), "") << c.what;
    if (!c.any) {
      EXPECT_EQ(describe_all(read), c.questions) << c.what;
    }
  }
}

// Entries past 256 MiB in all are not read, even when each is small enough.
TEST(QtiHostile, PackageStopsAtItsTotal) {
  const std::string good = doc(item("", mat("Fine") + lid("", kAbc), proc(cond("1", eq("a1")))));
  // Exactly as large as a single entry may be, so no filler is refused for its own size and just
  // their sum can stop the reading.
  const std::string filler(kZipEntryLimit, ' ');
  // Both quizzes hold the same question. The first stands after two fillers and is read; the last
  // stands after four, where the total is used up. Were it read as well, the line below would
  // appear twice.
  const std::string zip = zip_write({{"a.xml", filler},
                                     {"b.xml", filler},
                                     {"quiz.xml", good},
                                     {"c.xml", filler},
                                     {"d.xml", filler},
                                     {"late.xml", good}},
                                    true);
  EXPECT_EQ(describe_all(qti_import(zip, nullptr)), Strings{"mcq: Fine {A|B|C} = 0"});
}

}  // namespace
