/*
 * Checks how plain text becomes card drafts, and how drafts become notes in a deck. The parser
 * tests are tables of inputs and expected drafts; check() turns both sides into strings, so a
 * failure prints something readable. The later tests go the whole way from a text or a stored note
 * to saved cards, and compare the summary sentence as well as the store. The parser carries
 * fences, headings, tags and indents from line to line, so many cases are about where such a state
 * ends.
 */
#include "exchange/cards/text_cards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/decks.h"
#include "cards/notes/notes.h"
#include "core/json_util.h"
#include "core/text.h"
#include "support/store_fixture.h"

namespace {

constexpr int32_t kDay = 20000;

// One expected draft: note type, line and fields.
struct Want {
  std::string type;
  // Counted from 1, with empty lines included. A question block has the line of its Q:, a bullet
  // card that of the parent item.
  int line;
  FieldMap fields;
};

// Expected and actual drafts are both written by this function, so its format can change without
// breaking a test.
std::string show(const std::string& type, int line, const FieldMap& fields) {
  std::string out = type + " @" + std::to_string(line);
  for (const auto& [name, text] : fields) out += " [" + name + "=" + text + "]";
  return out;
}

// Sub-deck and tags are left out here; tests that depend on them read the drafts directly.
std::vector<std::string> shown(const std::vector<CardDraft>& drafts) {
  std::vector<std::string> out;
  for (const CardDraft& d : drafts) out.push_back(show(d.note_type, d.line, d.fields));
  return out;
}

Want basic(int line, std::string front, std::string back) {
  return {"nt-basic", line, {{"Front", std::move(front)}, {"Back", std::move(back)}}};
}
Want reversed(int line, std::string front, std::string back) {
  return {"nt-basic-reversed", line, {{"Front", std::move(front)}, {"Back", std::move(back)}}};
}
// Text is the only field listed, so a draft that carried another one would fail.
Want cloze(int line, std::string text) { return {"nt-cloze", line, {{"Text", std::move(text)}}}; }

struct TextCase {
  const char* name;
  std::string text;
  std::vector<Want> drafts;
};

// The complete lists are compared, so an extra draft fails just like a missing one, and an empty
// list states that the text makes no card.
void check(const std::vector<TextCase>& cases, const TextCardOptions& options = {}) {
  for (const TextCase& c : cases) {
    std::vector<std::string> want;
    for (const Want& w : c.drafts) want.push_back(show(w.type, w.line, w.fields));
    EXPECT_EQ(shown(cardimport_from_text(c.text, options)), want) << c.name;
  }
}

std::string utf16(const std::string& utf8, bool little) {
  // The byte order mark goes first, as it is what tells the two byte orders apart.
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (const char16_t u : utf8_to_utf16(utf8)) {
    // Splits a unit into its two bytes: 0x0642 has lo 0x42 and hi 0x06, written as 42 06 in little
    // and 06 42 in big order.
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += little ? lo : hi;
    out += little ? hi : lo;
  }
  return out;
}

}  // namespace

// "::" needs a blank or tab on both sides, while ":::" splits without them and is tried first. So
// "Bio::Cells and more" gives nothing, "a:::b" gives a two-way card, and "a :: b ::: c" has the
// term "a :: b". Later separators of the same kind stay in the definition, and an empty side means
// no card. A list marker is removed before the split.
TEST(TextCards, TermLines) {
  check({
      {"one way", "t :: d", {basic(1, "t", "d")}},
      {"two ways between blanks", "t ::: d", {reversed(1, "t", "d")}},
      {"three colons without blanks", "a:::b", {reversed(1, "a", "b")}},
      {"three colons at the start", ":::x", {}},
      {"empty definition", "term :: ", {}},
      {"empty term", " :: d", {}},
      {"three colons tried first", "a :: b ::: c", {reversed(1, "a :: b", "c")}},
      {"tabs around two colons", "t\t::\td", {basic(1, "t", "d")}},
      {"tabs around three colons", "t\t:::\td", {reversed(1, "t", "d")}},
      {"a tab alone", "t\td", {}},
      {"a path is not split", "Bio::Cells and more", {}},
      {"first occurrence", "a :: b :: c", {basic(1, "a", "b :: c")}},
      {"bullet and numbered items", "- t :: d\n2) u ::: e", {basic(1, "t", "d"), reversed(2, "u", "e")}},
      {"line numbers count empty lines", "\n\nplain text\nt :: d", {basic(4, "t", "d")}},
  });
}

// A well-formed gap makes the line a cloze even if it also has a separator. New gaps are numbered
// after the highest number present, not by position: with c1 already on "four", heart gets c2 and
// chambers c3. A lone "==" or an empty "====" is no highlight, so such a line can still be read as
// a term line.
TEST(TextCards, ClozeAndHighlights) {
  check({
      {"highlights after a gap", "The ==heart== has {{c1::four}} ==chambers==",
       {cloze(1, "The {{c2::heart}} has {{c1::four}} {{c3::chambers}}")}},
      {"gap alone", "- {{c1::Paris}} is in France ", {cloze(1, "{{c1::Paris}} is in France")}},
      {"highlight alone", "==Paris== is in France", {cloze(1, "{{c1::Paris}} is in France")}},
      {"a gap wins over a separator", "{{c1::x}} :: y", {cloze(1, "{{c1::x}} :: y")}},
      {"no well-formed gap", "{{c1:x}} stays", {}},
      {"single marker with a separator", "a == b :: c", {basic(1, "a == b", "c")}},
      {"empty highlight with a separator", "x ==== y :: z", {basic(1, "x ==== y", "z")}},
      {"empty highlight alone", "x ==== y", {}},
  });
}

// Blanks inside the marks are kept, and a mark without a partner stays as text although the pair
// before it is converted. In "x ==== ==y==" the empty pair comes first, and the later ==y== is
// then left alone too.
TEST(TextCards, HighlightsToCloze) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a ==b== c", "a {{c1::b}} c"},
      {"==a== ==b==", "{{c1::a}} {{c2::b}}"},
      {"{{c3::x}} ==y==", "{{c3::x}} {{c4::y}}"},
      {"== kept blanks ==", "{{c1:: kept blanks }}"},
      {"==a== and ==b", "{{c1::a}} and ==b"},
      {"x ==== ==y==", "x ==== ==y=="},
      {"no marks", "no marks"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cardimport_highlights_to_cloze(c.in), c.out) << c.in;
}

// A marker counts only with a blank and some text after it, which keeps "3.14", "---" and a bare
// "-" from being taken for list items. A line that is no item comes back unchanged.
TEST(TextCards, ListMarkers) {
  const struct {
    const char* line;
    bool item;
    const char* content;
  } cases[] = {
      {"- x", true, "x"},     {"* x ", true, "x"},      {"+  x", true, "x"},     {"12) x", true, "x"},
      {"3. x", true, "x"},    {"-x", false, "-x"},      {"---", false, "---"},   {"3.14", false, "3.14"},
      {"-", false, "-"},      {"1.", false, "1."},      {". x", false, ". x"},   {"x - y", false, "x - y"},
  };
  for (const auto& c : cases) {
    const auto [item, content] = cardimport_strip_list_marker(c.line);
    EXPECT_EQ(item, c.item) << c.line;
    EXPECT_EQ(content, c.content) << c.line;
  }
}

// The A: has to come before the first empty line, or the question makes no card. Until then other
// lines belong to the question, which is why "t :: d" below an unanswered Q: makes no card of its
// own. An answer runs to an empty line or the next Q:, and its inner line breaks are kept.
TEST(TextCards, QuestionBlocks) {
  check({
      {"question and answer", "Q: What?\nA: That", {basic(1, "What?", "That")}},
      {"any case", "q: What?\na: That", {basic(1, "What?", "That")}},
      {"empty line between", "Q: What?\n\nA: That", {}},
      {"no answer", "Q: What?\nt :: d", {}},
      {"lines kept", "Q: two\nlines\nA: an\nanswer\n\nt :: d",
       {basic(1, "two\nlines", "an\nanswer"), basic(6, "t", "d")}},
      {"markers on lines of their own", "Q:\nWhat?\nA:\nThat", {basic(1, "What?", "That")}},
      {"next question ends the answer", "Q: a\nA: b\nQ: c\nA: d", {basic(1, "a", "b"), basic(3, "c", "d")}},
      {"empty question", "Q:\nA: b", {}},
  });
}

// Either kind of fence closes a block opened by the other, and an unclosed one hides the rest of
// the text. Lines that only look like headings, with no blank after the sign or with seven signs,
// are ordinary text and may still hold a term.
TEST(TextCards, SkippedLines) {
  check({
      {"code fence", "```\nt :: d\n```\nx :: y", {basic(4, "x", "y")}},
      {"either fence closes", "```cpp\na :: b\n~~~\nc :: d", {basic(4, "c", "d")}},
      {"unclosed fence", "~~~\nt :: d\nx :: y", {}},
      {"html comment", "<!-- t :: d -->\nx :: y", {basic(2, "x", "y")}},
      {"no heading: no blank", "#tag :: d", {basic(1, "#tag", "d")}},
      {"no heading: seven signs", "####### h :: d", {basic(1, "####### h", "d")}},
  });
}

TEST(TextCards, BulletsWithSubBullets) {
  // Two cards come out of this tree, since parent and child each have lines below them. The
  // grandchild stands in both answers, indented by its depth below the item asked about.
  const std::string tree = "- parent\n  - child\n    - grandchild\n- next";
  // Two blanks make one level and a remainder is dropped, so five blanks count as level two. An
  // empty line alone does not end the children: the indented "* b" after one still belongs to
  // Parts, while "- q" at the margin starts a new item. A child with a separator makes its own
  // card and also stays in its parent's answer.
  check({
      {"two levels", tree,
       {basic(1, "parent", "\xE2\x80\xA2 child\n  \xE2\x80\xA2 grandchild"),
        basic(2, "child", "\xE2\x80\xA2 grandchild")}},
      {"numbered item, tab children, a plain child", "1. Parts\n\t* a\n\tplain\n\n\t* b\nnot a child",
       {basic(1, "Parts", "\xE2\x80\xA2 a\n\xE2\x80\xA2 plain\n\xE2\x80\xA2 b")}},
      {"odd indent rounded down", "- p\n  - a\n     - b",
       {basic(1, "p", "\xE2\x80\xA2 a\n  \xE2\x80\xA2 b"), basic(2, "a", "\xE2\x80\xA2 b")}},
      {"blank line ends the children", "- p\n  - a\n\n- q\n  - b",
       {basic(1, "p", "\xE2\x80\xA2 a"), basic(4, "q", "\xE2\x80\xA2 b")}},
      {"a child with a separator", "- p\n  - t :: d", {basic(1, "p", "\xE2\x80\xA2 t :: d"), basic(2, "t", "d")}},
      {"no children", "- lonely\nnext", {}},
      {"no list item", "parent\n  - child", {}},
  });
  // The cases above ran with default options, so the flag is on unless cleared; without it the
  // same tree gives no card.
  TextCardOptions off;
  off.indented_bullets = false;
  check({{"flag off", tree, {}}}, off);
}

TEST(TextCards, HeadingsAndTags) {
  const std::string text =
      "# Biology\n## Cells\nTags: a, b;c\nt :: d\n### Deep\nx :: y\n# Chem\nTAGS: k\nz :: w\n";
  struct Got {
    std::string subdeck;
    std::vector<std::string> tags;
    bool operator==(const Got&) const = default;
  };
  const auto run = [&](int32_t mode, const std::string& input) {
    TextCardOptions options;
    options.headings_mode = mode;
    // The text has the tag "a" too. Drafts keep both copies, so the expected lists show it twice.
    options.tags = {"opt", "a"};
    std::vector<Got> got;
    for (const CardDraft& d : cardimport_from_text(input, options)) got.push_back({d.subdeck, d.tags});
    return got;
  };
  // Option tags come first, then those of the Tags line, split at commas and semicolons. A heading
  // ends the reach of a Tags line, so the draft under Deep has only opt and a. "# Chem" is level
  // one and closes both levels below Biology, which makes the path Chem and not Biology::Chem.
  EXPECT_EQ(run(kHeadingsSubdecks, text), (std::vector<Got>{{"Biology::Cells", {"opt", "a", "a", "b", "c"}},
                                                            {"Biology::Cells::Deep", {"opt", "a"}},
                                                            {"Chem", {"opt", "a", "k"}}}));
  // In this mode the heading path becomes the last tag and the sub-deck stays empty.
  EXPECT_EQ(run(kHeadingsTag, text), (std::vector<Got>{{"", {"opt", "a", "a", "b", "c", "Biology::Cells"}},
                                                       {"", {"opt", "a", "Biology::Cells::Deep"}},
                                                       {"", {"opt", "a", "k", "Chem"}}}));
  // Headings leave no name here but still end a Tags line: the second draft has lost b and c.
  EXPECT_EQ(run(kHeadingsIgnore, text), (std::vector<Got>{{"", {"opt", "a", "a", "b", "c"}},
                                                          {"", {"opt", "a"}},
                                                          {"", {"opt", "a", "k"}}}));
  // A level that was skipped leaves no empty part in the path.
  EXPECT_EQ(run(kHeadingsSubdecks, "### Alone\nt :: d"), (std::vector<Got>{{"Alone", {"opt", "a"}}}));
  // An answer stops at a heading, which is still read as one.
  EXPECT_EQ(run(kHeadingsSubdecks, "# A\nQ: q\nA: a\n# B\nt :: d"),
            (std::vector<Got>{{"A", {"opt", "a"}}, {"B", {"opt", "a"}}}));
}

TEST(TextCards, LineEndsAndEncodings) {
  // The letters outside ASCII fill both bytes of a UTF-16 unit, so a mixed-up byte order would
  // change the fields.
  const std::string text =
      "# \xd8\xa3\xd8\xad\xd9\x8a\xd8\xa7\xd8\xa1\nQ: \xd9\x85\xd8\xa7 \xd9\x87\xd9\x8a?\nA: "
      "\xd8\xae\xd9\x84\xd9\x8a\xd8\xa9\n\n- parent\n  - child\n\xd9\x82\xd9\x84\xd8\xa8 :: heart\n"
      "The ==heart== beats\n";
  std::string crlf;
  for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::vector<CardDraft> want = cardimport_from_text(text, {});
  // One draft each from the question block, the parent bullet, the term line and the highlight.
  // Without this check, an empty result for all forms would pass the comparison below.
  ASSERT_EQ(want.size(), 4u);
  EXPECT_EQ(want[0].fields.at("Back"), "\xd8\xae\xd9\x84\xd9\x8a\xd8\xa9");
  const struct {
    const char* name;
    std::string bytes;
  } forms[] = {{"crlf", crlf},
               {"utf-8 bom", "\xEF\xBB\xBF" + text},
               {"utf-16le bom", utf16(text, true)},
               {"utf-16be bom, crlf", utf16(crlf, false)}};
  for (const auto& f : forms) {
    const std::vector<CardDraft> got = cardimport_from_text(f.bytes, {});
    EXPECT_EQ(shown(got), shown(want)) << f.name;
    // Stops here on a different size, because the next loop indexes both lists.
    ASSERT_EQ(got.size(), want.size()) << f.name;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].subdeck, want[i].subdeck) << f.name;
  }
}

TEST(TextCards, IntoDeck) {
  Store s;
  const std::string deck = deck_find_or_create(s, "Bio");
  TextCardOptions options;
  options.deck_id = deck;
  // The fence hides a term line and a question block alike, so nothing is stored and the summary
  // explains how to write cards.
  const DeckImportResult none = cardimport_text_into_deck(s, "```\nt :: d\nQ: a\nA: b\n```\n", options, kDay);
  EXPECT_EQ(cardimport_summary(none),
            "No cards found. Write them as \"Q: ... / A: ...\", \"term :: definition\", {{c1::cloze}} or "
            "==highlights==.");
  EXPECT_EQ(store_count(s, "cardnotes"), 0);

  const std::string text = "# Cells\nt :: d\nu ::: e\n";
  const DeckImportResult first = cardimport_text_into_deck(s, text, options, kDay);
  // "t :: d" gives one card and "u ::: e" two. The one deck made is Bio::Cells, as Bio was there
  // before.
  EXPECT_EQ(cardimport_summary(first), "2 notes added (3 cards), 1 deck made.");
  const std::vector<json*> cells = store_list(s, "decks", [](const json& d) {
    return json_get_string(d, "name") == "Bio::Cells";
  });
  ASSERT_EQ(cells.size(), 1u);
  const std::string cells_id = json_get_string(*cells.front(), "id");
  EXPECT_EQ(store_count(s, "cards", [&](const json& c) { return json_get_string(c, "deck_id") == cells_id; }), 3);
  // Cards from loose text carry no source; only an import from a note is expected to record one.
  for (const json* n : store_list(s, "cardnotes")) EXPECT_FALSE(n->contains("source"));
  // The same text again adds nothing, and counts that are zero are left out of the sentence.
  EXPECT_EQ(cardimport_summary(cardimport_text_into_deck(s, text, options, kDay)), "2 duplicates skipped.");
}

TEST(TextCards, FromNote) {
  Store s;
  const std::string deck = deck_find_or_create(s, "Bio");
  EXPECT_EQ(cardimport_summary(cardimport_from_note(s, "missing", deck, kDay)), "That note no longer exists.");
  put(s, "notes", "gone", {{"body", "t :: d"}});
  store_remove(s, "notes", "gone");
  // A removed note gets the same message as an id that was never stored.
  EXPECT_EQ(cardimport_from_note(s, "gone", deck, kDay).error, "That note no longer exists.");
  // The only term line is inside a fence, so the note counts as having no marked cards. That is
  // reported as an error, with nothing stored.
  put(s, "notes", "plain", {{"body", "Just some thoughts.\n```\nt :: d\n```"}});
  const DeckImportResult plain = cardimport_from_note(s, "plain", deck, kDay);
  EXPECT_EQ(plain.error,
            "No cards marked in this note. Write lines like \"term :: definition\", \"Q: ... / A: ...\", "
            "{{c1::cloze}} or ==highlight== to make cards from them.");
  EXPECT_EQ(plain.notes_added, 0);
  EXPECT_EQ(store_count(s, "cardnotes"), 0);

  put(s, "notes", "n1", {{"body", "# Biology\n## Cells\nMitochondria :: powerhouse\nQ: Ribosome?\nA: protein"}});
  EXPECT_EQ(cardimport_summary(cardimport_from_note(s, "n1", deck, kDay)), "2 notes added (2 cards).");
  for (const json* n : store_list(s, "cardnotes")) {
    EXPECT_EQ(json_get_string(*n, "source"), "n1");
    EXPECT_EQ(note_tags(*n), std::vector<std::string>{"Biology::Cells"});
  }
  EXPECT_EQ(store_count(s, "decks"), 1);  // headings give a tag, no sub-deck

  // An edited answer updates its note; a new line adds one.
  (*store_get(s, "notes", "n1"))["body"] =
      "# Biology\n## Cells\nMitochondria :: makes ATP\nQ: Ribosome?\nA: protein\n\nNucleus :: DNA";
  store_touch(s, "notes", "n1");
  // Nucleus is new, Mitochondria has the same front with another back, and Ribosome is unchanged:
  // one added, one updated, one skipped. That leaves three notes, not four.
  EXPECT_EQ(cardimport_summary(cardimport_from_note(s, "n1", deck, kDay)),
            "1 note added (1 card), 1 updated, 1 duplicate skipped.");
  EXPECT_EQ(store_count(s, "cardnotes"), 3);
  const std::vector<json*> mito = store_list(s, "cardnotes", [](const json& n) {
    // A note record holds each field under "f:" plus the field name.
    return json_get_string(n, "f:Front") == "Mitochondria";
  });
  // A single match shows that the old note was changed and no second one was put beside it.
  ASSERT_EQ(mito.size(), 1u);
  EXPECT_EQ(json_get_string(*mito.front(), "f:Back"), "makes ATP");
}
