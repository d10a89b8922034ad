/*
 * Covers what happens to notes when decks or cards are deleted, and how front and back pairs
 * become Basic notes with cards. Deletion tests write bare records into the store and compare the
 * ids still live afterwards, because a note may go only once its last card is gone. The adding
 * tests go through deck_add_basic_cards and deck_add_basic_note and read back the texts kept on
 * the cards.
 */
#include "cards/deck_contents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "cards/notes/cardgen.h"
#include "cards/notes/notetypes.h"
#include "cards/sched/records.h"

namespace {

using Ids = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Starts with an empty store, so the live sets and deck counts in the tests hold nothing but what
// the test itself added.
class DeckContents : public ::testing::Test {
 protected:
  Store s_;
  const int32_t day_ = 20000;

  void put(const char* coll, json rec) { store_put(s_, coll, rec); }
  void deck(const std::string& id, const std::string& name) { put("decks", {{"id", id}, {"name", name}}); }
  // Writes only the record, with no check that the deck or note exists and no texts, which is
  // enough for the deletion tests.
  void card(const std::string& id, const std::string& deck_id, const std::string& note_id) {
    put("cards", {{"id", id}, {"deck_id", deck_id}, {"note_id", note_id}, {"state", 0}});
  }
  void note(const std::string& id) { put("cardnotes", {{"id", id}, {"type", "nt-basic"}}); }
  std::set<std::string> live(const char* coll) {
    std::set<std::string> out;
    for (const json* r : store_list(s_, coll)) out.insert(json_get_string(*r, "id"));
    return out;
  }
  // Matches the deck id exactly, so cards in sub-decks are left out. It reads the texts stored on
  // the card, not the note's fields.
  std::vector<std::pair<std::string, std::string>> texts_in(const std::string& deck_id) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const json* c : store_list(s_, "cards")) {
      if (json_get_string(*c, "deck_id") == deck_id) {
        out.emplace_back(json_get_string(*c, "front"), json_get_string(*c, "back"));
      }
    }
    return out;
  }
};

TEST_F(DeckContents, DeletingADeckTakesItsSubDecksCardsAndOrphanedNotes) {
  deck("d1", "Bio");
  deck("d2", "Bio::Cells");
  // Begins with the same letters as "Bio" but is no sub-deck of it, so a plain prefix match would
  // wrongly delete it.
  deck("d3", "Biology");
  deck("d4", "Chem");
  note("only-bio");
  note("shared");
  note("chem");
  card("c1", "d1", "only-bio");
  card("c2", "d2", "only-bio");
  card("c3", "d2", "shared");
  // This card outside the deleted tree is what keeps the note "shared" alive.
  card("c4", "d4", "shared");
  card("c5", "d3", "chem");

  deck_delete(s_, "d1");
  EXPECT_EQ(live("decks"), (std::set<std::string>{"d3", "d4"}));
  EXPECT_EQ(live("cards"), (std::set<std::string>{"c4", "c5"}));
  EXPECT_EQ(live("cardnotes"), (std::set<std::string>{"chem", "shared"}));
  EXPECT_TRUE(store_was_deleted(s_, "decks", "d2"));
  EXPECT_TRUE(store_was_deleted(s_, "cardnotes", "only-bio"));

  // Deleting a deck that is already deleted or never existed must leave the store's generation as
  // it was.
  const int64_t generation = s_.generation;
  deck_delete(s_, "d1");
  deck_delete(s_, "nope");
  EXPECT_EQ(s_.generation, generation);
}

TEST_F(DeckContents, DeletingCardsDeletesNotesLeftWithoutCards) {
  deck("d", "Deck");
  note("n1");
  note("n2");
  card("n1-a", "d", "n1");
  card("n1-b", "d", "n1");
  card("n2-a", "d", "n2");
  card("n2-b", "d", "n2");
  card("loose", "d", "");
  card("gone", "d", "n2");
  store_remove(s_, "cards", "gone");

  // Ids that are deleted, unknown or without a note are accepted in the same call. Note n1 loses
  // both cards and goes, while n2 stays because n2-b was not listed.
  deck_delete_cards(s_, {"n1-a", "n1-b", "n2-a", "gone", "missing", "loose"});
  EXPECT_EQ(live("cards"), (std::set<std::string>{"n2-b"}));
  EXPECT_EQ(live("cardnotes"), (std::set<std::string>{"n2"}));
  EXPECT_TRUE(store_was_deleted(s_, "cardnotes", "n1"));
}

TEST_F(DeckContents, AddingPairsSkipsEmptyAndDuplicatePairs) {
  deck("d", "Deck");
  // Starts at a value no count can have, so the check fails if the call never writes it.
  int skipped = -1;
  std::string used;
  // " Q " is trimmed and then repeats the first pair, and the third has no front, so one pair is
  // added and two are skipped.
  EXPECT_EQ(deck_add_basic_cards(s_, "d", {{"Q", "A"}, {" Q ", "A"}, {"", "x"}}, day_, &skipped, "", &used), 1);
  EXPECT_EQ(skipped, 2);
  EXPECT_EQ(used, "d");
  ASSERT_EQ(texts_in("d"), (Pairs{{"Q", "A"}}));
  const json& c = *store_list(s_, "cards")[0];
  const json* n = store_get(s_, "cardnotes", json_get_string(c, "note_id"));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(json_get_string(*n, "type"), "nt-basic");
  EXPECT_EQ(json_get_string(*n, "f:Front"), "Q");
  EXPECT_EQ(json_get_string(c, "id"), "c" + json_get_string(*n, "id") + "-0");
  EXPECT_EQ(sched_card_state(c), kCardNew);
  EXPECT_EQ(json_get_int(c, "due", -1), day_);

  // The deck's cached texts are the known pairs; other texts are new.
  EXPECT_EQ(deck_add_basic_cards(s_, "d", {{"Q", "A"}, {"q", "A"}, {"Q", "A "}, {"Q", "A2"}}, day_, &skipped), 2);
  // "Q"/"A" and "Q"/"A " repeat the known pair after trimming, while "q" counts as different
  // because case matters. The count is set afresh by each call, otherwise it would be 4 here.
  EXPECT_EQ(skipped, 2);
  EXPECT_EQ(deck_add_basic_cards(s_, "d", {{"\t", " "}}, day_), 0);
}

TEST_F(DeckContents, PairsGoToTheDeckOfTheGivenNameWhenTheIdNamesNone) {
  deck("d1", "Pharma::Drugs");
  deck("d2", "Gone");
  store_remove(s_, "decks", "d2");
  // The cases share one store and run in order. A live deck id wins over the name. Otherwise the
  // name is looked up ignoring case and the spaces around "::", and a deck is made if none fits; a
  // blank name stands for "Imported".
  struct Case {
    const char* id;
    const char* name;
    const char* want_name;
    bool existing;
  } cases[] = {
      {"d1", "Elsewhere", "Pharma::Drugs", true},
      {"d2", " pharma :: drugs ", "Pharma::Drugs", true},
      {"", "New::Deck", "New::Deck", false},
      {"nope", "  ", "Imported", false},
      {"nope", "imported", "Imported", true},  // the deck the case before made
  };
  int n = 0;
  for (const Case& c : cases) {
    const size_t decks_before = live("decks").size();
    std::string used;
    // A new front for each case, so no pair is skipped as a duplicate of an earlier one.
    const std::string front = "front " + std::to_string(n++);
    EXPECT_EQ(deck_add_basic_cards(s_, c.id, {{front, "back"}}, day_, nullptr, c.name, &used), 1) << c.name;
    const json* d = store_get(s_, "decks", used);
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(json_get_string(*d, "name"), c.want_name);
    const auto texts = texts_in(used);
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::make_pair(front, std::string("back"))), texts.end());
    // Only checked when the deck already existed, since a new one can add more than one record:
    // "New::Deck" also makes "New".
    if (c.existing) {
      EXPECT_EQ(live("decks").size(), decks_before) << c.name;
    }
  }
  EXPECT_EQ(live("decks").size(), 4u);  // d1, New, New::Deck, Imported
}

TEST_F(DeckContents, ANoteWithoutCardStillGivesAPlainCard) {
  deck("d", "Deck");
  const size_t notes_before = live("cardnotes").size();
  // With an empty front the Basic template gives no card, yet the caller is promised one, so a
  // plain card is made and tied to the note.
  const json& c = deck_add_basic_note(s_, "d", "", "only a back", day_);
  EXPECT_EQ(live("cardnotes").size(), notes_before + 1);
  const std::string id = json_get_string(c, "id");
  const std::string note_id = json_get_string(c, "note_id");
  // The plain card does not take the generated id form "c<note id>-0".
  EXPECT_NE(id, "c" + note_id + "-0");
  EXPECT_NE(store_get(s_, "cards", id), nullptr);
  EXPECT_NE(store_get(s_, "cardnotes", note_id), nullptr);
  EXPECT_EQ(json_get_string(c, "deck_id"), "d");
  EXPECT_EQ(json_get_string(c, "back"), "only a back");
  EXPECT_EQ(json_get_int(c, "ord", -1), 0);
  EXPECT_EQ(sched_card_state(c), kCardNew);
  EXPECT_EQ(json_get_int(c, "due", -1), day_);
}

}  // namespace
