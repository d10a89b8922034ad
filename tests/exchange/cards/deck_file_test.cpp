/*
 * Checks that a collection written to a deck file as JSON text and read back into a Store keeps
 * its notes, cards, decks, note types and review log, and that odd or hostile-looking text leads
 * to a defined result. A prepared Collection, or a hand-written JSON string, goes through
 * deckfile_export or deckfile_import, and the tests then look at the parsed file, the summary line
 * or the records in the target Store. Tests share no state: each builds its own Stores, so the
 * order in which they run doesn't matter. Within a test the order can matter, since later imports
 * rely on what earlier ones left behind. Lookups depend on the card id being "c", the note id, "-"
 * and the ordinal.
 */
#include "exchange/cards/deck_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/deck_contents.h"
#include "cards/decks.h"
#include "cards/notes/cardgen.h"
#include "core/records.h"
#include "support/store_fixture.h"

namespace {

// The one day passed to note_add and to each import. The fixture's due, first_day, last_review and
// buried values are set relative to it, so no test depends on today's date.
constexpr int32_t kDay = 20000;

// Two decks (one a sub-deck with a description), a note type of its own,
// Basic, Cloze and Vocab notes, every card with the whole schedule, and a
// review log of three entries.
struct Collection {
  Store s;
  // Ids, not names: two decks, then one note of each type. Tests build card ids from the note ids,
  // for example "c" + cloze + "-2" for the third gap of the cloze note.
  std::string bio, cells, basic, cloze, vocab;
  // Ids of all five cards in store_list order: one Basic, three cloze, one Vocab.
  std::vector<std::string> cards;

  Collection() {
    bio = deck_find_or_create(s, "Bio");
    cells = deck_find_or_create(s, "Bio::Cells");
    (*store_get(s, "decks", cells))["description"] = "Cell biology";
    // The description was written through the pointer from store_get, so the Store is told of the
    // change separately. The card loop below does the same after its edits.
    store_touch(s, "decks", cells);
    // Starts as a copy of Basic, so whatever isn't replaced below stays as Basic has it. The new
    // id has to be set before saving, or the save would be for "nt-basic".
    NoteType vocab_type = notetype_by_id(s, "nt-basic");
    vocab_type.id = "nt-vocab";
    vocab_type.name = "Vocab";
    vocab_type.fields = {"Word", "Meaning"};
    vocab_type.templates = {{"Card 1", "{{Word}}", "{{Meaning}}"}};
    notetype_save(s, vocab_type);

    basic = add(bio, "nt-basic", {{"Front", "Heart"}, {"Back", "four chambers"}}, {"cardio"});
    // Three gaps give three cards with ordinals 0, 1 and 2: the ordinal is one less than the gap
    // number.
    cloze = add(cells, "nt-cloze", {{"Text", "{{c1::Ribosomes}} make {{c2::proteins}} from {{c3::mRNA}}"}}, {});
    // The Meaning ends in a two-byte UTF-8 character, so that the export test can tell whether
    // such bytes are written unescaped.
    vocab = add(cells, "nt-vocab", {{"Word", "Lysis"}, {"Meaning", "bursting of a cell \xd8\xb9"}}, {"latin", "x"});
    // Makes the cards differ, so that a mix-up between them shows. Card 1, for instance, gets ease
    // 3.5, interval 3, reps 2, one lapse and is the suspended one; card 2 is the buried one.
    int i = 0;
    // Records are edited in place and none is added while the listed pointers are in use.
    for (const json* c : store_list(s, "cards")) {
      const std::string id = json_get_string(*c, "id");
      cards.push_back(id);
      json& card = *store_get(s, "cards", id);
      card["ease"] = 2.5 + i;
      card["interval"] = 3 * i;
      card["reps"] = i + 1;
      card["lapses"] = i % 2;
      card["due"] = kDay + i;
      card["first_day"] = kDay - 30;
      card["state"] = 2;
      card["step"] = 0;
      card["due_at"] = int64_t{1728000000000} + i;
      card["stab"] = 12.25;
      card["diff"] = 5.5;
      card["last_review"] = kDay - 2;
      card["suspended"] = i == 1;
      card["buried"] = i == 2 ? kDay : -1;
      card["created_at"] = int64_t{1700000000000} + i;
      store_touch(s, "cards", id);
      ++i;
    }
    // One entry for each note, with different grades. The cloze entry is on ordinal 2 rather than
    // 0, so losing the ordinal on the way would be noticed.
    review("c" + basic + "-0", bio, basic, 1);
    review("c" + cloze + "-2", cells, cloze, 2);
    review("c" + vocab + "-0", cells, vocab, 3);
  }

  // Returns the new note's id, which is also the middle part of its cards' ids.
  std::string add(const std::string& deck, const char* type, const FieldMap& fields, std::vector<std::string> tags) {
    return json_get_string(note_add(s, deck, type, fields, tags, kDay, json::object()), "id");
  }
  // The grade is also added to the time, so the three entries have different "at" values. No id is
  // given here; the round trip test later reads the one the stored record has.
  void review(const std::string& card, const std::string& deck, const std::string& note, int grade) {
    json r = {{"card", card}, {"deck", deck},          {"note", note}, {"at", int64_t{1728000000000} + grade},
              {"day", kDay - 1}, {"grade", grade},     {"state", 2},   {"ivl", 4},
              {"lastivl", 2},    {"dur", 5000},         {"kind", 1},    {"conf", 0},
              {"stab", 9.5},     {"r", 0.9}};
    store_put(s, "revlog", r);
  }
};

// Parses the exported text again, so tests can compare values without caring about layout.
json exported(Store& s, const std::vector<std::string>& cards, bool history) {
  return json_parse_safe(deckfile_export(s, cards, history));
}

std::vector<std::string> member_keys(const json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// A record without the Store's own keys.
json content(json record) {
  // The record is taken by value, so erasing leaves the stored one as it was. A key that isn't
  // there is simply passed over.
  for (const char* key : {"updated_at", "_ft", "deleted"}) record.erase(key);
  return record;
}

// Counts removed entries too, unlike store_count: after the whole history is removed, the round
// trip test expects store_count to give 0 and this to give the old number. That is how it can show
// that no entry was written a second time. A collection that doesn't exist yet counts as 0.
int64_t revlog_records(const Store& s) {
  const StoreCollection* c = store_collection(s, "revlog");
  return c ? static_cast<int64_t>(c->size()) : 0;
}

// An empty deck means that none was chosen, so deck names from the file are used as they stand.
// The day is fixed to kDay.
DeckImportResult import(Store& s, const std::string& text, const std::string& deck = "",
                        IfPresentPolicy policy = kIfPresentSkip) {
  return deckfile_import(s, text, deck, kDay, policy);
}

TEST(DeckFileExport, TextFormKeysAndIndent) {
  Store s;
  // No card has this id, so the lists are empty and the whole text can be compared. Only
  // exported_at changes between runs, and it is taken from the parsed file.
  const std::string text = deckfile_export(s, {"nothing"}, true);
  const json file = json_parse_safe(text);
  ASSERT_TRUE(file.is_object());
  // Keys in byte order, one blank per level; no review log of no cards is
  // still a list when history is asked for.
  EXPECT_EQ(text, "{\n \"cards\": [],\n \"decks\": [],\n \"exported_at\": " +
                      std::to_string(json_get_int64(file, "exported_at", -1)) +
                      ",\n \"format\": \"vizivudader-deck\",\n \"note_types\": [],\n \"notes\": [],\n"
                      " \"revlog\": [],\n \"version\": 1\n}");
  // Without history the key is missing altogether, not an empty list.
  EXPECT_FALSE(exported(s, {}, false).contains("revlog"));

  Collection c;
  // The blanks count the levels: one before "cards", two before the entry's brace, three before
  // its first key. "deck" comes first because of the byte order.
  EXPECT_NE(deckfile_export(c.s, c.cards, false).find("\n \"cards\": [\n  {\n   \"deck\": "), std::string::npos)
      << "a card entry two levels deep";
  const std::string full = deckfile_export(c.s, c.cards, true);
  EXPECT_NE(full.find("bursting of a cell \xd8\xb9"), std::string::npos) << "UTF-8 written as it is";
  const json f = json_parse_safe(full);
  EXPECT_EQ(member_keys(f), (std::vector<std::string>{"cards", "decks", "exported_at", "format", "note_types",
                                                       "notes", "revlog", "version"}));
  EXPECT_EQ(member_keys(f["notes"][0]),
            (std::vector<std::string>{"created_at", "fields", "id", "tags", "type", "updated_at"}));
}

TEST(DeckFileExport, ChosenCardsNotesTypesDecksAndHistory) {
  Collection c;
  // One cloze card of three, and the Basic card; "Bio" sorts before "Bio::Cells".
  const std::string cloze2 = "c" + c.cloze + "-2";
  // The cloze card is asked for first, yet the Basic note is expected first, so the file doesn't
  // follow the order of the request. The unknown id "missing" is dropped without harming the rest.
  const json f = exported(c.s, {cloze2, "c" + c.basic + "-0", "missing"}, true);
  ASSERT_EQ(f["notes"].size(), 2u);
  EXPECT_EQ(f["notes"][0]["id"], c.basic);
  EXPECT_EQ(f["notes"][0]["fields"], json({{"Back", "four chambers"}, {"Front", "Heart"}}));
  EXPECT_EQ(f["notes"][0]["tags"], json::array({"cardio"}));
  EXPECT_EQ(f["notes"][1]["fields"].size(), 1u);
  // Only types used by the chosen notes are written, so "nt-vocab" is absent.
  ASSERT_EQ(f["note_types"].size(), 2u);
  EXPECT_EQ(f["note_types"][1]["id"], "nt-cloze");
  EXPECT_EQ(f["note_types"][1]["cloze"], true);
  ASSERT_EQ(f["cards"].size(), 2u);
  const json& card = f["cards"][1];
  EXPECT_EQ(card["note"], c.cloze);
  EXPECT_EQ(card["ord"], 2);
  EXPECT_EQ(card["deck"], c.cells);
  const json& stored = *store_get(c.s, "cards", cloze2);
  // Compared with the stored card rather than with literals, so a key added to
  // kDeckFileScheduleKeys is covered here as well.
  for (const char* key : kDeckFileScheduleKeys) EXPECT_EQ(card[key], stored[key]) << key;
  EXPECT_EQ(card["created_at"], json_get_int64(stored, "created_at", 0)) << "the card's own time";
  ASSERT_EQ(f["decks"].size(), 2u);
  // Deck ids are made by the Store, so their order isn't known beforehand. Decks are expected in
  // id order: if bio's id is the smaller, cells is at index 1, otherwise at 0. Comparing whole
  // objects also rules out extra keys.
  EXPECT_EQ(f["decks"][c.bio < c.cells ? 1 : 0], json({{"id", c.cells}, {"name", "Bio::Cells"}, {"description", "Cell biology"}}));
  // Only the entries of chosen cards, without the Store's marks.
  ASSERT_EQ(f["revlog"].size(), 2u);
  // Two of the three entries remain, those of the Basic card and of cloze ordinal 2; the Vocab
  // entry must not be among them.
  for (const json& r : f["revlog"]) {
    EXPECT_FALSE(r.contains("deleted"));
    EXPECT_FALSE(r.contains("_ft"));
    EXPECT_NE(r["card"], "c" + c.vocab + "-0");
  }

  // Without history: no schedule keys and no review log; a deleted deck is
  // left out of "decks" while its cards still name it.
  store_remove(c.s, "decks", c.bio);
  const json plain = exported(c.s, {"c" + c.basic + "-0"}, false);
  EXPECT_FALSE(plain.contains("revlog"));
  // created_at goes away together with the schedule keys, leaving just what is needed to place the
  // card.
  EXPECT_EQ(member_keys(plain["cards"][0]), (std::vector<std::string>{"deck", "note", "ord"}));
  EXPECT_EQ(plain["cards"][0]["deck"], c.bio);
  EXPECT_TRUE(plain["decks"].empty());
}

TEST(DeckFileImport, TextsThatAreNoDeckFile) {
  // Well-formed JSON, but nested 300 arrays deep. The parser refuses that depth, so the text is
  // reported as not valid JSON.
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  // Two messages are told apart: text that can't be parsed, even if it begins with the right
  // format name, and JSON that parses but yields no card. In the last case an empty "front" is not
  // replaced by the filled "Front", a text without a gap makes no cloze note, and 7 is no object.
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "This isn't a Vardel Dedur deck file (not valid JSON)."},
      {"front,back\nHeart,pump", "This isn't a Vardel Dedur deck file (not valid JSON)."},
      {"{\"format\": \"vizivudader-deck\"", "This isn't a Vardel Dedur deck file (not valid JSON)."},
      {deep, "This isn't a Vardel Dedur deck file (not valid JSON)."},
      {"{}", "This isn't a Vardel Dedur deck file, and no cards were found in it."},
      {"[]", "This isn't a Vardel Dedur deck file, and no cards were found in it."},
      {"\"Heart\"", "This isn't a Vardel Dedur deck file, and no cards were found in it."},
      {"{\"cards\": {\"front\": \"a\", \"back\": \"b\"}}",
       "This isn't a Vardel Dedur deck file, and no cards were found in it."},
      {"[{\"front\": \"\", \"Front\": \"Heart\", \"back\": \"pump\"}, {\"text\": \"no gap\"}, 7]",
       "This isn't a Vardel Dedur deck file, and no cards were found in it."},
  };
  // A new Store for each case, so the count of 0 shows that this very text left no note behind.
  for (const auto& c : cases) {
    Store s;
    const DeckImportResult r = import(s, c.text);
    EXPECT_EQ(cardimport_summary(r), c.error) << c.text.substr(0, 40);
    EXPECT_EQ(r.notes_added, 0);
    EXPECT_EQ(store_count(s, "cardnotes"), 0) << c.text.substr(0, 40);
  }
}

TEST(DeckFileImport, PlainCardLists) {
  // Cards may come as a bare array or under "cards", and sides may be named q and a, term and
  // definition, or Front and Back. Text with gaps becomes a cloze note, with one card for each of
  // its two gaps.
  const struct {
    const char* text;
    const char* summary;
    const char* type;
  } cases[] = {
      {R"([{"q": "Heart", "a": "pump", "tags": ["cardio", 3]}, {"term": "Lysis", "definition": "bursting"}])",
       "2 notes added (2 cards).", "nt-basic"},
      {R"({"cards": [{"text": "{{c1::Ribosomes}} make {{c2::proteins}}"}]})", "1 note added (2 cards).",
       "nt-cloze"},
      // A format that differs in case is no deck file: its cards are read.
      {R"({"format": "Vizivudader-Deck", "cards": [{"Front": "Heart", "Back": "pump"}]})",
       "1 note added (1 card).", "nt-basic"},
  };
  for (const auto& c : cases) {
    Store s;
    EXPECT_EQ(cardimport_summary(import(s, c.text)), c.summary) << c.text;
    for (const json* n : store_list(s, "cardnotes")) EXPECT_EQ(json_get_string(*n, "type"), c.type) << c.text;
  }
  Store s;
  import(s, R"([{"q": "Heart", "a": "pump", "tags": ["cardio", 3]}])");
  // The tag 3 is no string and is left out, while the note and its other tag are kept.
  EXPECT_EQ(note_tags(*store_list(s, "cardnotes").front()), (std::vector<std::string>{"cardio"}));
}

TEST(DeckFileImport, RoundTripIntoAnEmptyStoreAndAgain) {
  Collection c;
  const std::string file = deckfile_export(c.s, c.cards, true);
  Store s;
  DeckImportResult r = import(s, file);
  // The five cards are 1 + 3 + 1. Only Vocab counts as an added type, because a new Store has
  // Basic and Cloze already.
  EXPECT_EQ(cardimport_summary(r), "3 notes added (5 cards), 2 decks made, 1 card type added.");

  // In an empty Store the ids are free, so notes, cards and log entries keep theirs and can be
  // looked up by the old id.
  for (const json* note : store_list(c.s, "cardnotes")) {
    const std::string id = json_get_string(*note, "id");
    const json* copy = store_get(s, "cardnotes", id);
    ASSERT_NE(copy, nullptr) << id;
    EXPECT_EQ(json_get_string(*copy, "type"), json_get_string(*note, "type"));
    EXPECT_EQ(note_fields(*copy), note_fields(*note));
    EXPECT_EQ(note_tags(*copy), note_tags(*note));
  }
  EXPECT_EQ(notetype_by_id(s, "nt-vocab").fields, (std::vector<std::string>{"Word", "Meaning"}));
  for (const std::string& id : c.cards) {
    const json& card = *store_get(c.s, "cards", id);
    const json* copy = store_get(s, "cards", id);
    ASSERT_NE(copy, nullptr) << id;
    EXPECT_EQ((*copy)["ord"], card["ord"]);
    // Compared by name, since a deck made by the import need not have the id it had in the file.
    // The stored card calls this key "deck_id", the file "deck".
    EXPECT_EQ(json_get_string(*store_get(s, "decks", json_get_string(*copy, "deck_id")), "name"),
              json_get_string(*store_get(c.s, "decks", json_get_string(card, "deck_id")), "name"));
    for (const char* key : kDeckFileScheduleKeys) EXPECT_EQ((*copy)[key], card[key]) << id << " " << key;
  }
  // Finds the imported deck. Had the import not made it, a new deck without this description would
  // come back and the check would fail.
  EXPECT_EQ(json_get_string(*store_get(s, "decks", deck_find_or_create(s, "Bio::Cells")), "description"),
            "Cell biology");
  ASSERT_EQ(store_count(s, "revlog"), 3);
  for (const json* log : store_list(c.s, "revlog")) {
    const json* copy = store_get(s, "revlog", json_get_string(*log, "id"));
    ASSERT_NE(copy, nullptr);
    // The deck of an entry is rewritten to the deck its card has in this Store. It is therefore
    // checked on its own and erased from both copies before the rest is compared.
    json want = content(*log), got = content(*copy);
    EXPECT_EQ(got["deck"], (*store_get(s, "cards", json_get_string(*log, "card")))["deck_id"]);
    want.erase("deck");
    got.erase("deck");
    EXPECT_EQ(got, want);
  }

  // Again: only duplicates, no history twice; with "Add them anyway" the
  // notes come again under new ids, still without a second history.
  const int64_t records = revlog_records(s);
  // Relies on the import above having filled this Store. The default policy skips notes that are
  // present, so all three count as duplicates.
  EXPECT_EQ(cardimport_summary(import(s, file)), "3 duplicates skipped.");
  EXPECT_EQ(revlog_records(s), records);
  r = import(s, file, "", kIfPresentAdd);
  EXPECT_EQ(r.notes_added, 3);
  EXPECT_EQ(revlog_records(s), records);

  // The decks deleted and swept, the history deleted too: the notes come
  // back under new ids, and the history still isn't copied again.
  for (const json* deck : store_list(s, "decks")) {
    // Only "Bio" is deleted by name. Together with the sweep this must also take the notes in
    // "Bio::Cells", which the assertion below checks before going on.
    if (json_get_string(*deck, "name") == "Bio") deck_delete(s, json_get_string(*deck, "id"));
  }
  records_sweep_orphans(s);
  ASSERT_EQ(store_count(s, "cardnotes"), 0);
  // Removed entries are still held as records, which is why the last two checks expect no live
  // entry but an unchanged number of records.
  for (const json* log : store_list(s, "revlog")) store_remove(s, "revlog", json_get_string(*log, "id"));
  r = import(s, file);
  EXPECT_EQ(r.notes_added, 3);
  EXPECT_EQ(store_get(s, "cardnotes", c.basic), nullptr) << "a deleted note stays deleted";
  EXPECT_EQ(store_count(s, "revlog"), 0);
  EXPECT_EQ(revlog_records(s), records);
}

TEST(DeckFileImport, NoteTypeClashAndReuse) {
  Collection c;
  const std::string file = deckfile_export(c.s, {"c" + c.vocab + "-0"}, false);
  // Here "nt-vocab" has other fields, and no type of its name has the file's.
  Store s;
  // Same id and same name as the type in the file, but three other fields, so using it for the
  // imported note would lose Word and Meaning.
  NoteType other = notetype_by_id(s, "nt-basic");
  other.id = "nt-vocab";
  other.name = "Vocab";
  other.fields = {"Term", "Definition", "Example"};
  notetype_save(s, other);
  DeckImportResult r = import(s, file);
  EXPECT_EQ(r.card_types_added, 1);
  // Only the type gets another id; the note keeps its own, which was free here.
  const json& note = *store_get(s, "cardnotes", c.vocab);
  const NoteType made = notetype_by_id(s, json_get_string(note, "type"));
  EXPECT_NE(made.id, "nt-vocab");
  EXPECT_EQ(made.name, "Vocab (imported)");
  EXPECT_EQ(made.fields, (std::vector<std::string>{"Word", "Meaning"}));
  // The type that was here before must not be changed by the import.
  EXPECT_EQ(notetype_by_id(s, "nt-vocab").fields.size(), 3u);

  // The same id with the same fields is used as it is.
  Store same;
  // Saved from the exporting collection, so id and fields both match those in the file.
  notetype_save(same, notetype_by_id(c.s, "nt-vocab"));
  r = import(same, file);
  EXPECT_EQ(r.card_types_added, 0);
  EXPECT_EQ(json_get_string(*store_get(same, "cardnotes", c.vocab), "type"), "nt-vocab");
}

TEST(DeckFileImport, DecksUnderTheChosenDeckAndTheFallback) {
  const std::string file = R"({"format": "vizivudader-deck", "version": 1,
    "decks": [{"id": "d1", "name": "Cells::Membranes", "description": "lipids"}, {"id": "d2", "name": ""}],
    "note_types": [],
    "notes": [{"id": "n1", "type": "nt-basic", "fields": {"Front": "Membrane", "Back": "bilayer"}},
              {"id": "n2", "type": "nt-gone", "fields": {"Front": "Pore", "Back": "channel", "Extra": 5}},
              {"id": "n3", "type": "nt-basic", "fields": {"Front": "Top", "Back": "level"}},
              {"id": "n4", "type": "nt-cloze", "fields": {"Text": "no gap"}}, "junk"],
    "cards": [{"note": "n1", "ord": 0, "deck": "d1"}, {"note": "n2", "ord": 0, "deck": "elsewhere"},
              {"note": "n3", "deck": "d2"}]})";
  // Gives the name of the deck that holds the note's first card. That card and its deck must
  // exist, since both lookups are dereferenced.
  const auto deck_of = [](Store& s, const char* note) {
    return json_get_string(*store_get(s, "decks", json_get_string(*store_get(s, "cards", std::string("c") + note + "-0"), "deck_id")),
                           "name");
  };
  Store s;
  const std::string biology = deck_find_or_create(s, "Biology");
  DeckImportResult r = import(s, file, biology);
  // The decks made are "Biology::Cells" and "Biology::Cells::Membranes"; "Biology" was there
  // before and the empty name makes none. Neither the text without a gap nor "junk" becomes a
  // note, but the summary counts a single skipped entry.
  EXPECT_EQ(cardimport_summary(r), "3 notes added (3 cards), 1 entry skipped, 2 decks made.");
  EXPECT_EQ(deck_of(s, "n1"), "Biology::Cells::Membranes");
  // The card names a deck that isn't in the file's list, so it goes to the chosen deck. With none
  // chosen, it goes to "Imported", as checked further down.
  EXPECT_EQ(deck_of(s, "n2"), "Biology");
  // This card also has no "ord" in the file and is found under ordinal 0.
  EXPECT_EQ(deck_of(s, "n3"), "Biology") << "an empty name is the chosen deck itself";
  // "nt-gone" is neither in the file nor in the Store, so the note becomes a Basic one. Its Front
  // and Back are kept, and Extra, a number Basic has no field for, is dropped.
  EXPECT_EQ(json_get_string(*store_get(s, "cardnotes", "n2"), "type"), "nt-basic");
  EXPECT_EQ(note_fields(*store_get(s, "cardnotes", "n2")).size(), 2u);
  EXPECT_EQ(json_get_string(*store_get(s, "decks", deck_find_or_create(s, "Biology::Cells::Membranes")), "description"),
            "lipids");

  Store top;
  import(top, file);
  EXPECT_EQ(deck_of(top, "n1"), "Cells::Membranes");
  EXPECT_EQ(deck_of(top, "n2"), "Imported");
  // Nothing new: the note types and decks are there already.
  Store bare;
  const std::string only_decks = R"({"format": "vizivudader-deck", "decks": [{"id": "x", "name": "Bio"}]})";
  import(bare, only_decks);
  // The import before this one has already made "Bio", so nothing is left to do.
  EXPECT_EQ(cardimport_summary(import(bare, only_decks)), "Nothing new to import.");
}

TEST(DeckFileImport, ReviewEntriesFollowTheirNote) {
  // "old" was deleted here, so the note gets a new id and its history moves
  // with it, ordinal kept.
  const std::string file = R"({"format": "vizivudader-deck",
    "decks": [{"id": "d1", "name": "Cells"}],
    "notes": [{"id": "old", "type": "nt-cloze", "fields": {"Text": "{{c1::a}} {{c2::b}}"}}],
    "cards": [{"note": "old", "ord": 2, "deck": "d1", "reps": 4}],
    "revlog": [{"id": "r1", "note": "old", "card": "cold-2", "deck": "d1", "grade": 3, "_ft": {"grade": 9}},
               {"id": "r2", "note": "old", "card": "cold", "deck": "d1"},
               {"id": "r3", "note": "old", "card": "cold-2/../x"},
               {"id": "r4", "note": "unknown", "card": "cunknown-1"}]})";
  Store s;
  // Adding the note and then removing it leaves the id marked as deleted, which an id that was
  // never used would not be.
  put(s, "cardnotes", "old", {{"type", "nt-basic"}, {"f:Front", "gone"}});
  store_remove(s, "cardnotes", "old");
  import(s, file);
  const std::vector<json*> notes = store_list(s, "cardnotes");
  ASSERT_EQ(notes.size(), 1u);
  const std::string id = json_get_string(*notes.front(), "id");
  ASSERT_NE(id, "old");
  const json& r1 = *store_get(s, "revlog", "r1");
  // The card id is rebuilt around the new note id: "cold-2" is "c", "old" and "-2", and becomes
  // "c", the new id and "-2". The text has only gaps 1 and 2, yet the file's card with ordinal 2
  // is kept with its reps.
  EXPECT_EQ(r1["card"], "c" + id + "-2");
  EXPECT_EQ(r1["note"], id);
  EXPECT_EQ(r1["deck"], json_get_string(*store_get(s, "cards", "c" + id + "-2"), "deck_id"));
  EXPECT_EQ(r1["grade"], 3);
  EXPECT_FALSE(r1.contains("_ft")) << "the file's change times are not taken";
  // "cold" carries no ordinal, so 0 is used.
  EXPECT_EQ((*store_get(s, "revlog", "r2"))["card"], "c" + id + "-0");
  EXPECT_EQ((*store_get(s, "revlog", "r2"))["deck"], "d1") << "no live card: the file's deck stays";
  // What follows "cold-" is not just a number, so none of it is taken over and the ordinal is
  // again 0.
  EXPECT_EQ((*store_get(s, "revlog", "r3"))["card"], "c" + id + "-0");
  // Its note isn't in the file, so there is nothing the entry could belong to.
  EXPECT_EQ(store_get(s, "revlog", "r4"), nullptr);
  EXPECT_EQ(json_get_int(*store_get(s, "cards", "c" + id + "-2"), "reps", 0), 4);
}

TEST(DeckFileImport, IdsThatAreNotPlainAreReplaced) {
  const std::string long_id(65, 'a');
  const std::string longest(64, 'b');
  // Each entry breaks the rule in its own way: a blank, slashes and dots, a character outside
  // ASCII, 65 characters, a newline, a single dot. Letters, digits, "-" and "_" up to 64
  // characters are kept, as the good list shows.
  const std::vector<std::string> bad = {"a b", "../../etc", "x/y", "\xd8\xb9", long_id, "id\n", "c.1"};
  const std::vector<std::string> good = {"Ab-9_z", longest};
  json notes = json::array(), revlog = json::array(), types = json::array();
  int i = 0;
  for (const std::vector<std::string>* ids : {&bad, &good}) {
    // The counter runs on through both lists, giving "front 0" to "front 8". With equal fronts,
    // notes could be taken for duplicates and the expected nine would not be reached.
    for (const std::string& id : *ids) {
      const std::string front = "front " + std::to_string(i++);
      // Note, type and log entry share one id, so a replacement has to be carried through to the
      // references between them.
      notes.push_back({{"id", id}, {"type", id}, {"fields", {{"Q", front}, {"A", "b"}}}});
      revlog.push_back({{"id", id}, {"note", id}, {"card", "c" + id + "-0"}});
      types.push_back({{"id", id}, {"name", "Type " + front}, {"fields", {"Q", "A"}},
                       {"templates", {{{"name", "Card 1"}, {"front", "{{Q}}"}, {"back", "{{A}}"}}}}});
    }
  }
  // There are no "cards" and no "decks" here; the notes must be added all the same.
  json file = {{"format", "vizivudader-deck"}, {"note_types", types}, {"notes", notes}, {"revlog", revlog}};
  Store s;
  const DeckImportResult r = import(s, json_dump(file, -1));
  EXPECT_EQ(r.notes_added, static_cast<int>(bad.size() + good.size()));
  for (const std::string& id : bad) {
    EXPECT_EQ(store_get(s, "cardnotes", id), nullptr) << id;
    EXPECT_EQ(store_get(s, "notetypes", id), nullptr) << id;
    EXPECT_EQ(store_get(s, "revlog", id), nullptr) << id;
  }
  for (const std::string& id : good) {
    EXPECT_NE(store_get(s, "cardnotes", id), nullptr) << id;
    EXPECT_NE(store_get(s, "notetypes", id), nullptr) << id;
    EXPECT_NE(store_get(s, "revlog", id), nullptr) << id;
  }
  // The notes still use their own types and get their history.
  for (const json* note : store_list(s, "cardnotes")) {
    // A note whose type got a new id must point to that new id, or its fields would not be Q and
    // A.
    EXPECT_EQ(notetype_by_id(s, json_get_string(*note, "type")).fields, (std::vector<std::string>{"Q", "A"}));
    const std::string id = json_get_string(*note, "id");
    // Exactly one entry for each note, and nine in all below, so none was lost or attached to the
    // wrong note.
    EXPECT_EQ(store_count(s, "revlog", [&](const json& e) { return json_get_string(e, "note") == id; }), 1) << id;
  }
  EXPECT_EQ(store_count(s, "revlog"), static_cast<int64_t>(bad.size() + good.size()));
}

}  // namespace
