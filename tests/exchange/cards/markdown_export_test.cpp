/*
 * Fills a fresh store with notes, exports their cards as Markdown and compares the whole text, so
 * a single blank line too many fails a test. The Notes helper gathers card ids as notes are added,
 * and markdown() hands that list to the exporter, so a test adds first and exports afterwards. The
 * last test sends the exported text through the text card importer into a second store and
 * compares the notes on both sides, which holds the two formats together.
 */
#include "exchange/cards/markdown_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/decks.h"
#include "cards/notes/cardgen.h"
#include "exchange/cards/text_cards.h"

namespace {

constexpr int32_t kDay = 20000;

// The id list is kept apart from the store, so a test can also ask for a card that the store does
// not hold.
struct Notes {
  Store s;
  std::vector<std::string> cards;
  // Goes up by one with each add, so no two notes share a created_at and their order in time is
  // the order of the calls.
  int64_t next_time = 1700000000000;

  // The note's cards join the export list; notes are exported oldest first.
  void add(const std::string& deck, const std::string& type, const FieldMap& fields,
           const std::vector<std::string>& tags = {}) {
    json extra = {{"created_at", next_time++}};
    // An empty name skips the deck lookup and gives the note an empty deck id.
    const std::string deck_id = deck.empty() ? std::string() : deck_find_or_create(s, deck);
    const json& note = note_add(s, deck_id, type, fields, tags, kDay, extra);
    // A two-way note has two cards and both ids go into the list, yet the expected texts show each
    // note once.
    for (const json* card : note_cards(s, json_get_string(note, "id"))) cards.push_back(json_get_string(*card, "id"));
  }
  std::string markdown() { return cardexport_markdown(s, cards); }
};

// A heading is written only when the deck changes, so Heart and Lung share one. For Biology::Cells
// only the new level appears, as "## Cells".
TEST(MarkdownExport, HeadingsFollowTheDeckPath) {
  Notes n;
  n.add("Biology", "nt-basic", {{"Front", "Heart"}, {"Back", "four chambers"}});
  n.add("Biology", "nt-basic", {{"Front", "Lung"}, {"Back", "air"}});
  n.add("Biology::Cells", "nt-basic", {{"Front", "Cell"}, {"Back", "unit"}});
  n.add("Chemistry", "nt-basic", {{"Front", "H2O"}, {"Back", "water"}});
  EXPECT_EQ(n.markdown(),
            "# Biology\n\nQ: Heart\nA: four chambers\n\nQ: Lung\nA: air\n\n"
            "\n## Cells\n\nQ: Cell\nA: unit\n\n"
            "\n# Chemistry\n\nQ: H2O\nA: water\n\n");
}

TEST(MarkdownExport, SubDecksGoDownAndAcross) {
  Notes n;
  // Down a level, then across; every heading after the first starts with a
  // line break, also right after another heading.
  n.add("Bio::Cells", "nt-basic", {{"Front", "a"}, {"Back", "b"}});
  n.add("Bio::Cells::X", "nt-basic", {{"Front", "c"}, {"Back", "d"}});
  // Only Bio is shared with the deck before, so the export climbs from level three to "## D"
  // without writing "# Bio" again.
  n.add("Bio::D", "nt-basic", {{"Front", "e"}, {"Back", "f"}});
  EXPECT_EQ(n.markdown(),
            "# Bio\n\n\n## Cells\n\nQ: a\nA: b\n\n"
            "\n### X\n\nQ: c\nA: d\n\n"
            "\n## D\n\nQ: e\nA: f\n\n");
}

// A two-way note is one ":::" line as long as both sides fit on a line; a <br> in the back turns
// it into a Q: and A: block. Empty lines inside an answer are dropped, because the importer ends
// an answer at the first one. A cloze text is joined into one line.
TEST(MarkdownExport, CardForms) {
  struct Case {
    const char* name;
    const char* type;
    FieldMap fields;
    const char* expected;
  } cases[] = {
      {"two lines of back", "nt-basic", {{"Front", "Q1"}, {"Back", "first\n\n\r\nsecond\n"}}, "Q: Q1\nA: first\nsecond\n\n"},
      {"two-way", "nt-basic-reversed", {{"Front", " term "}, {"Back", "definition"}}, "term ::: definition\n\n"},
      {"two-way with a break tag", "nt-basic-reversed", {{"Front", "term"}, {"Back", "one<br>two"}},
       "Q: term\nA: one\ntwo\n\n"},
      {"cloze", "nt-cloze", {{"Text", "{{c1::Ribosomes}}\nmake proteins"}, {"Back Extra", "x"}},
       "{{c1::Ribosomes}} make proteins\n\n"},
      {"typed answer", "nt-basic-typein", {{"Front", "<b>Bold</b>"}, {"Back", "yes"}}, "Q: Bold\nA: yes\n\n"},
  };
  for (const Case& c : cases) {
    Notes n;
    n.add("D", c.type, c.fields);
    EXPECT_EQ(n.markdown(), std::string("# D\n\n") + c.expected) << c.name;
  }
}

// A Tags line stays in force until the next one or a heading. Card 2 therefore needs none, card 3
// needs an empty one to clear t1 and t2, and deck B has to repeat it.
TEST(MarkdownExport, TagLinesChangeWithTheTagsAndEachDeck) {
  Notes n;
  n.add("A", "nt-basic", {{"Front", "1"}, {"Back", "x"}}, {"t1", "t2"});
  n.add("A", "nt-basic", {{"Front", "2"}, {"Back", "x"}}, {"t1", "t2"});
  n.add("A", "nt-basic", {{"Front", "3"}, {"Back", "x"}});
  n.add("B", "nt-basic", {{"Front", "4"}, {"Back", "x"}}, {"t1", "t2"});
  EXPECT_EQ(n.markdown(),
            "# A\n\nTags: t1 t2\n\nQ: 1\nA: x\n\nQ: 2\nA: x\n\nTags: \n\nQ: 3\nA: x\n\n"
            "\n# B\n\nTags: t1 t2\n\nQ: 4\nA: x\n\n");
}

TEST(MarkdownExport, NoDeckAndNoCards) {
  Notes n;
  EXPECT_EQ(n.markdown(), "");
  n.add("", "nt-basic", {{"Front", "f"}, {"Back", "b"}});
  // An id without a card is passed over and leaves nothing in the text.
  n.cards.push_back("gone");
  EXPECT_EQ(n.markdown(), "# \n\nQ: f\nA: b\n\n");
}

TEST(MarkdownExport, OtherTypesUseTheRenderedFirstCard) {
  Notes n;
  NoteType vocab = notetype_by_id(n.s, "nt-basic");
  vocab.id = "nt-vocab";
  vocab.name = "Vocab";
  vocab.fields = {"Word", "Meaning"};
  // The back repeats the question above "---", but the expected answer is only "bursting": the
  // repeated part is cut off.
  vocab.templates = {{"Card 1", "Say {{Word}}", "{{FrontSide}}\n---\n{{Meaning}}"}};
  notetype_save(n.s, vocab);
  n.add("V", "nt-vocab", {{"Word", "Lysis"}, {"Meaning", "bursting"}});
  EXPECT_EQ(n.markdown(), "# V\n\nQ: Say Lysis\nA: bursting\n\n");
}

TEST(MarkdownExport, ReadsBackAsTheSameCards) {
  Notes n;
  n.add("Biology", "nt-basic", {{"Front", "Heart"}, {"Back", "four chambers"}}, {"cardio"});
  n.add("Biology::Cells", "nt-cloze", {{"Text", "{{c1::Ribosomes}} make {{c2::proteins}}"}});
  n.add("Biology::Cells", "nt-basic-reversed", {{"Front", "osmosis"}, {"Back", "water through a membrane"}}, {"x"});
  const std::string text = n.markdown();

  Store back;
  // Importing below Top brings the decks back as "Top::Biology" and so on; notes_like removes that
  // prefix again.
  const std::string top = deck_find_or_create(back, "Top");
  TextCardOptions options;
  options.deck_id = top;
  const DeckImportResult r = cardimport_text_into_deck(back, text, options, kDay);
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(r.notes_added, 3);
  // The note count alone would not reveal a two-way note that came back one-way.
  EXPECT_EQ(store_count(back, "cards"), store_count(n.s, "cards"));

  // Describes each note by type, deck, fields and tags. Ids and times differ between the two
  // stores and stay out.
  auto notes_like = [](Store& s, const std::string& prefix) {
    std::vector<std::string> out;
    for (const json* note : store_list(s, "cardnotes")) {
      std::string deck;
      const std::vector<json*> cards = note_cards(s, json_get_string(*note, "id"));
      if (!cards.empty()) {
        if (const json* d = store_get(s, "decks", json_get_string(*cards[0], "deck_id")))
          deck = json_get_string(*d, "name");
      }
      // Searching backwards from position 0 can match only at the start. An empty prefix matches
      // there and removes nothing.
      if (deck.rfind(prefix, 0) == 0) deck = deck.substr(prefix.size());
      std::string line = json_get_string(*note, "type") + "|" + deck;
      for (const auto& [name, value] : note_fields(*note)) line += "|" + name + "=" + value;
      for (const std::string& tag : note_tags(*note)) line += "|#" + tag;
      out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(notes_like(back, "Top::"), notes_like(n.s, ""));
}

}  // namespace
