/*
 * Runs lists of card drafts through the import into a Store and checks the counts, the summary
 * line and the notes that result. A draft is matched to a note by its type and first field, and
 * the policy then decides whether a match is skipped, updated or added again. Other tests look up
 * note types by name, place drafts in subdecks and ask for a duplicate directly. The last one goes
 * the other way and checks which notes a list of cards exports, and in what order. No state passes
 * from one test to the next.
 */
#include "exchange/cards/import_sink.h"

#include <gtest/gtest.h>

#include "cards/decks.h"
#include "cards/notes/cardgen.h"
#include "core/json_util.h"
#include "exchange/cards/export_notes.h"

namespace {

constexpr int32_t kDay = 20000;

// Filled by position, so a change in the order of CardDraft's members has to be followed here. The
// empty string leaves the draft without a subdeck.
CardDraft basic(const std::string& front, const std::string& back, std::vector<std::string> tags = {}) {
  return CardDraft{"nt-basic", {{"Front", front}, {"Back", back}}, std::move(tags), "", 0};
}

// Gives an empty id unless the Store holds exactly one note, so an unexpected second note isn't
// passed over by picking either.
std::string only_note(Store& s) {
  const std::vector<json*> notes = store_list(s, "cardnotes");
  return notes.size() == 1 ? json_get_string(*notes.front(), "id") : std::string();
}

TEST(ImportSink, SummaryLines) {
  // The arguments follow the order of the counts below: notes, cards, updated, duplicates, skipped
  // entries, decks, card types.
  const auto line = [](int added, int cards, int updated, int dups, int skipped, int decks, int types) {
    DeckImportResult r;
    r.notes_added = added;
    r.cards_added = cards;
    r.notes_updated = updated;
    r.duplicates_skipped = dups;
    r.entries_skipped = skipped;
    r.decks_made = decks;
    r.card_types_added = types;
    return cardimport_summary(r);
  };
  EXPECT_EQ(line(12, 24, 0, 3, 0, 1, 0), "12 notes added (24 cards), 3 duplicates skipped, 1 deck made.");
  EXPECT_EQ(line(0, 0, 0, 1, 0, 0, 0), "1 duplicate skipped.");
  EXPECT_EQ(line(1, 1, 0, 0, 0, 0, 0), "1 note added (1 card).");
  EXPECT_EQ(line(0, 0, 0, 0, 0, 0, 0), "Nothing new to import.");
  EXPECT_EQ(line(0, 0, 2, 0, 1, 0, 2), "2 updated, 1 entry skipped, 2 card types added.");
  // Cards normally stand in brackets after the new notes. Without new notes, as when an update
  // makes a card, they get a part of their own.
  EXPECT_EQ(line(0, 1, 1, 0, 0, 0, 0), "1 updated, 1 card added.");
  DeckImportResult failed;
  failed.notes_added = 3;
  failed.error = "No rows found in the file.";
  // An error replaces the whole line, even though three notes had been added.
  EXPECT_EQ(cardimport_summary(failed), "No rows found in the file.");
}

TEST(ImportSink, NoteTypeFromName) {
  Store s;
  NoteType mine = notetype_by_id(s, "nt-basic");
  mine.id = "nt-mine";
  mine.name = "Vocab Words";
  notetype_save(s, mine);
  // Names match whatever their case and the blanks around them, short forms such as "reversed" are
  // known, and a type's id works as well as its name. An unknown or blank name gives an empty id.
  const struct {
    const char* name;
    const char* id;
  } cases[] = {{"Basic", "nt-basic"},          {" CLOZE ", "nt-cloze"},
               {"reversed", "nt-basic-reversed"}, {"optional reverse", "nt-basic-optional-reversed"},
               {"type in", "nt-basic-typein"},  {"vocab words", "nt-mine"},
               {"NT-MINE", "nt-mine"},          {"flashcard", ""},
               {"  ", ""}};
  for (const auto& c : cases) EXPECT_EQ(cardimport_notetype_from_name(s, c.name), c.id) << c.name;
}

TEST(ImportSink, SecondRunFindsEveryDraft) {
  Store s;
  const std::string deck = deck_find_or_create(s, "Bio");
  const std::vector<CardDraft> drafts = {basic("Mitochondria", "powerhouse"), basic("Ribosome", "protein")};
  const DeckImportResult first = cardimport_add_drafts(s, drafts, deck, kIfPresentSkip, kDay, json::object());
  EXPECT_EQ(cardimport_summary(first), "2 notes added (2 cards).");
  // The key ignores blanks, case and HTML around the first field.
  const std::vector<CardDraft> again = {basic("  <b>MITOCHONDRIA</b> ", "x"), basic("ribosome", "protein")};
  const DeckImportResult second = cardimport_add_drafts(s, again, deck, kIfPresentSkip, kDay, json::object());
  EXPECT_EQ(cardimport_summary(second), "2 duplicates skipped.");
  EXPECT_EQ(store_count(s, "cardnotes"), 2);
}

TEST(ImportSink, RepeatsInOneListByPolicy) {
  for (const IfPresentPolicy policy : {kIfPresentSkip, kIfPresentUpdate, kIfPresentAdd}) {
    Store s;
    const std::string deck = deck_find_or_create(s, "Bio");
    // Both drafts share a key, so the second one meets the note that the first has just made.
    const std::vector<CardDraft> drafts = {basic("Heart", "pump", {"a"}), basic("heart", "four chambers", {"b"})};
    const DeckImportResult r = cardimport_add_drafts(s, drafts, deck, policy, kDay, json::object());
    SCOPED_TRACE(policy);
    if (policy == kIfPresentAdd) {
      EXPECT_EQ(r.notes_added, 2);
      // Two notes exist under this policy, so only_note() would have none to give.
      continue;
    }
    EXPECT_EQ(r.notes_added, 1);
    const json& note = *store_get(s, "cardnotes", only_note(s));
    if (policy == kIfPresentSkip) {
      EXPECT_EQ(r.duplicates_skipped, 1);
      EXPECT_EQ(json_get_string(note, "f:Back"), "pump");
    } else {
      EXPECT_EQ(r.notes_updated, 1);
      // An update takes over the new spelling of the front as well as the back, while tags are
      // joined and not replaced.
      EXPECT_EQ(json_get_string(note, "f:Front"), "heart");
      EXPECT_EQ(json_get_string(note, "f:Back"), "four chambers");
      EXPECT_EQ(note_tags(note), (std::vector<std::string>{"a", "b"}));
    }
  }
}

TEST(ImportSink, UpdateThatChangesNothingStampsNothing) {
  Store s;
  const std::string deck = deck_find_or_create(s, "Bio");
  cardimport_add_drafts(s, {basic("Heart", "pump", {"x"})}, deck, kIfPresentSkip, kDay, json::object());
  const std::string id = only_note(s);
  const int64_t stamp = json_get_int64(*store_get(s, "cardnotes", id), "updated_at", 0);
  const DeckImportResult r =
      cardimport_add_drafts(s, {basic("Heart", "pump", {"X"})}, deck, kIfPresentUpdate, kDay, json::object());
  // The tag "X" equals "x" but for case, so nothing is left to change. The draft then counts as a
  // duplicate, not as an update, and the note keeps its old time stamp.
  EXPECT_EQ(r.duplicates_skipped, 1);
  EXPECT_EQ(r.notes_updated, 0);
  EXPECT_EQ(json_get_int64(*store_get(s, "cardnotes", id), "updated_at", 0), stamp);
}

TEST(ImportSink, UpdateMakesTheReverseCard) {
  Store s;
  const std::string deck = deck_find_or_create(s, "Bio");
  CardDraft d{"nt-basic-optional-reversed", {{"Front", "Atrium"}, {"Back", "upper chamber"}}, {}, "", 0};
  cardimport_add_drafts(s, {d}, deck, kIfPresentSkip, kDay, json::object());
  // While this field is missing the type makes only the forward card. Filling it in turns the
  // update into one that also adds a card, so the note ends up with two.
  d.fields["Add Reverse"] = "y";
  const DeckImportResult r = cardimport_add_drafts(s, {d}, deck, kIfPresentUpdate, kDay, json::object());
  EXPECT_EQ(r.notes_updated, 1);
  EXPECT_EQ(r.cards_added, 1);
  EXPECT_EQ(note_cards(s, only_note(s)).size(), 2u);
}

TEST(ImportSink, DecksAndSkippedDrafts) {
  Store s;
  // No target: "Imported", made once and never counted.
  DeckImportResult r = cardimport_add_drafts(s, {basic("a", "b")}, "", kIfPresentSkip, kDay, json::object());
  EXPECT_EQ(r.decks_made, 0);
  // An id that no deck has is treated like an empty one, and the note joins the first in the same
  // "Imported" deck, so the Store still has one deck.
  r = cardimport_add_drafts(s, {basic("c", "d")}, "gone", kIfPresentSkip, kDay, json::object());
  EXPECT_EQ(r.decks_made, 0);
  EXPECT_EQ(store_count(s, "decks"), 1);

  const std::string bio = deck_find_or_create(s, "Biology");
  CardDraft cell = basic("Membrane", "lipids");
  // The path is taken below the target deck, and each missing step is made and counted: "Chapter
  // 1" and "Cells" give the two decks in the summary. The draft with both fields empty is the
  // skipped entry.
  cell.subdeck = "Chapter 1::Cells";
  r = cardimport_add_drafts(s, {cell, basic("", "")}, bio, kIfPresentSkip, kDay, json::object());
  EXPECT_EQ(cardimport_summary(r), "1 note added (1 card), 1 entry skipped, 2 decks made.");
  // Finds the deck by its full name. Had the import put it elsewhere, this call would make a new
  // deck and the comparison of ids below would fail.
  const std::string leaf = deck_find_or_create(s, "Biology::Chapter 1::Cells");
  const json* note = nullptr;
  for (json* n : store_list(s, "cardnotes"))
    if (json_get_string(*n, "f:Front") == "Membrane") note = n;
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(json_get_string(*note_cards(s, json_get_string(*note, "id")).front(), "deck_id"), leaf);
}

TEST(ImportSink, SameFrontUnderTwoTypesAndExtraKeys) {
  Store s;
  const std::string deck = deck_find_or_create(s, "Bio");
  CardDraft two = basic("Heart", "pump");
  two.note_type = "nt-basic-reversed";
  const DeckImportResult r =
      cardimport_add_drafts(s, {basic("Heart", "pump"), two}, deck, kIfPresentSkip, kDay, {{"source", "n1"}});
  // The type is part of the key, so the same front gives two notes: one card from the basic type
  // and two from the reversed one.
  EXPECT_EQ(cardimport_summary(r), "2 notes added (3 cards).");
  for (const json* n : store_list(s, "cardnotes")) EXPECT_EQ(json_get_string(*n, "source"), "n1");
}

TEST(ImportSink, FindDuplicate) {
  Store s;
  const std::string deck = deck_find_or_create(s, "Bio");
  cardimport_add_drafts(s, {basic("<i>Valve</i>", "x")}, deck, kIfPresentSkip, kDay, json::object());
  const std::string id = only_note(s);
  EXPECT_EQ(cardimport_find_duplicate(s, "nt-basic", {{"Front", " valve "}}), id);
  // The same front under another type is no match.
  EXPECT_EQ(cardimport_find_duplicate(s, "nt-basic-reversed", {{"Front", "valve"}}), "");
  // The whole field has to match; a longer word that begins with it doesn't.
  EXPECT_EQ(cardimport_find_duplicate(s, "nt-basic", {{"Front", "valves"}}), "");
  EXPECT_EQ(cardimport_find_duplicate(s, "nt-basic", {{"Back", "x"}}), "");
}

TEST(ExportNotes, OrderAndDecks) {
  Store s;
  const std::string bio = deck_find_or_create(s, "Bio");
  // Made with deck_create so that "Bio" and "bio" stand side by side as two decks.
  const std::string lower = json_get_string(deck_create(s, "bio", ""), "id");  // differs only in case
  const std::string chem = deck_find_or_create(s, "Chem");
  const auto add = [&](const std::string& deck, const char* front, int64_t created) {
    json& n = note_add(s, deck, "nt-basic", {{"Front", front}, {"Back", "b"}}, {}, kDay, json::object());
    // Set by hand, since the export orders the notes of a deck by this value.
    n["created_at"] = created;
    return json_get_string(n, "id");
  };
  const std::string c1 = add(chem, "c1", 5), b2 = add(bio, "b2", 9), b1 = add(bio, "b1", 3);
  const std::string l1 = add(lower, "l1", 1);
  std::vector<std::string> cards;
  // A note's first card has the id "c", the note's id and "-0". c1 is listed twice and must come
  // out once.
  for (const std::string& n : {c1, l1, b2, b1, c1}) cards.push_back("c" + n + "-0");
  // No card has this id, so it must add nothing to the result.
  cards.push_back("nothing");
  std::map<std::string, std::string> names;
  std::vector<std::string> order;
  for (const json* n : export_notes_of_cards(s, cards, &names)) order.push_back(json_get_string(*n, "id"));
  // Decks equal but for case are ordered by their exact names, then by age.
  EXPECT_EQ(order, (std::vector<std::string>{b1, b2, l1, c1}));
  EXPECT_EQ(names[c1], "Chem");
  EXPECT_EQ(cardexport_card_ids(s, chem), (std::vector<std::string>{"c" + c1 + "-0"}));
  // An empty deck id asks for the cards of all decks: four notes with one card each.
  EXPECT_EQ(cardexport_card_ids(s, "").size(), 4u);
}

}  // namespace
