// Anki packages read into a store: the package's collection entry, both
// schema variants, notes against what is already there, and each card's
// schedule and review history.
#include <gtest/gtest.h>
#include <zstd.h>

#include <string>
#include <vector>

#include "cards/decks.h"
#include "cards/notes/cardgen.h"
#include "cards/notes/notes.h"
#include "core/timeid.h"
#include "exchange/cards/anki.h"
#include "exchange/cards/anki_fixture.h"
#include "exchange/cards/anki_parts.h"

namespace {

// Imports small packages into a fresh Store and checks the records that result. SQL rows become a
// database, the database a zip entry, sometimes through a zstd frame, and the import's counters
// are compared along with the notes, cards, decks and log rows it stored. Several tests import the
// same package again after a change in the store, so they rely on ids derived from the guids to
// meet the same records. The last test calls the splitting, id and note type helpers directly.
// Expected values follow from the rows above them, so changing a row means working its numbers out
// again.
constexpr int32_t kToday = 20500;
// 32 hex digits already have the form of an id, so such a guid is used as it stands, without the
// "ak" prefix.
constexpr const char* kHexGuid = "0123456789abcdef0123456789abcdef";

// One of each kind of card: a review card, an intraday learning card, a
// cloze note's two new cards, a suspended review card with memory state, a
// suspended relearning card keeping its time, a card in a filtered deck and a
// note of an unknown type.
const std::string kRows =
    "INSERT INTO notes VALUES (1, 'abcdefghij', 1001, 0, '  verbs  irregular ', 'Q1' || char(31) || 'A1', '');"
    "INSERT INTO notes VALUES (2, '0123456789abcdef0123456789abcdef', 1001, 0, '', 'Q2' || char(31) || 'A2', '');"
    "INSERT INTO notes VALUES (3, 'clozeguid', 1002, 0, '', '{{c1::x}} and {{c2::y}}' || char(31) || '', '');"
    "INSERT INTO notes VALUES (4, 'memguid', 1001, 0, '', 'Q4' || char(31) || 'A4' || char(31) || 'extra', '');"
    "INSERT INTO notes VALUES (5, 'relearn', 1001, 0, '', 'Q5', '');"
    "INSERT INTO notes VALUES (6, 'filtered', 1001, 0, '', 'Q6' || char(31) || 'A6', '');"
    "INSERT INTO notes VALUES (7, 'unknown', 9999, 0, '', 'Q7', '');"
    "INSERT INTO cards VALUES (11, 1, 2, 0, 2, 2, 100, 10, 2500, 5, 1, 0, 0, 0, '');"
    "INSERT INTO cards VALUES (12, 2, 2, 0, 1, 1, 1700000000, 0, 1300, 1, 0, 0, 0, 0, '');"
    "INSERT INTO cards VALUES (13, 3, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, '');"
    "INSERT INTO cards VALUES (14, 3, 1, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, '');"
    "INSERT INTO cards VALUES (15, 4, 1, 0, 2, -1, 50, 3, 9000, 7, 2, 0, 0, 0,"
    " '{\"s\":12.5,\"d\":5.25,\"lrt\":1700000000}');"
    "INSERT INTO cards VALUES (16, 5, 1, 0, 3, -1, 1700003600, 0, 0, 3, 1, 0, 0, 0, 'not json');"
    "INSERT INTO cards VALUES (17, 6, 77, 0, 2, 2, 999, 4, 2000, 2, 0, 0, 120, 2, '');"
    "INSERT INTO revlog VALUES (1600086400000, 11, 3, 10, 5, 2500, 7200000, 1);"
    "INSERT INTO revlog VALUES (1600000000000, 11, 0, -600, 0, 0, 5000, 1);"
    "INSERT INTO revlog VALUES (1600000001000, 99, 3, 1, 0, 0, 1000, 1);";

std::string legacy_package() { return anki_package(anki_legacy_collection(kRows)); }

// Fixes today's day number, so that dates which fall back on today are the same on every run.
DeckImportResult import(Store& s, std::string_view package, AnkiImportOptions o = {}) {
  return anki_import_package(s, package, o, kToday);
}

// A card whose deck isn't in the store gives an empty name, which fails the comparison instead of
// following a null pointer.
std::string deck_name(Store& s, const json& card) {
  const json* deck = store_get(s, "decks", json_get_string(card, "deck_id"));
  return deck ? json_get_string(*deck, "name") : std::string();
}

std::string zstd_frame(const std::string& bytes) {
  // The buffer starts at the worst-case size and is then cut to the length that ZSTD_compress
  // returns.
  std::string out(ZSTD_compressBound(bytes.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3));
  return out;
}

// The collection whose single note has the front text; its card is new
// unless `card_type` says otherwise.
std::string one_note(const std::string& front, int card_type = 0) {
  // The front goes into the SQL between single quotes and must not contain one. The card row has
  // interval 4 and 3 reps whatever its type, which the update test uses to tell the package's
  // state from the local one.
  return anki_legacy_collection("INSERT INTO notes VALUES (1, 'g1', 1001, 0, '', '" + front +
                                "' || char(31) || 'back', '');"
                                "INSERT INTO cards VALUES (11, 1, 1, 0, " + std::to_string(card_type) +
                                ", 0, 1, 4, 0, 3, 0, 0, 0, 0, '');");
}

std::string front_of_only_note(Store& s) {
  const std::vector<json*> notes = store_list(s, "cardnotes");
  // With any other number of notes the count itself is returned, so a failed comparison shows what
  // went wrong.
  return notes.size() == 1 ? json_get_string(*notes[0], "f:Front") : "notes: " + std::to_string(notes.size());
}

}  // namespace

TEST(AnkiImport, EachFailureHasItsMessage) {
  // The col and notes tables are there, so the missing cards table is what makes this collection
  // unreadable.
  const std::string no_cards = anki_db_bytes(
      "CREATE TABLE col (crt INTEGER, models TEXT, decks TEXT); CREATE TABLE notes (id INTEGER, guid TEXT,"
      " mid INTEGER, tags TEXT, flds TEXT); INSERT INTO notes VALUES (1, 'g', 1, '', 'x');");
  // The messages separate the stages: opening the zip, finding the entry, decompressing it,
  // reading the database and finding notes. Cutting the zstd frame to 40 bytes leaves its
  // beginning intact, so it is still taken for a frame and fails while being decompressed.
  struct Case {
    const char* name;
    std::string package;
    std::string error;
  } cases[] = {
      {"not a zip", "just some text", "This isn't an Anki package (.apkg / .colpkg)."},
      {"name in another case", anki_package(one_note("q"), "Collection.anki2"),
       "The package has no Anki collection in it."},
      {"one character more", anki_package(one_note("q"), "collection.anki2x"),
       "The package has no Anki collection in it."},
      {"empty entry", anki_package(std::string(), "collection.anki2"), "The package has no Anki collection in it."},
      {"cut zstd frame", anki_package(zstd_frame(one_note("q")).substr(0, 40)),
       "The package's collection couldn't be decompressed."},
      {"not a database", anki_package(std::string(500, 'x')), "The package's collection couldn't be read."},
      {"no cards table", anki_package(no_cards), "The package's collection couldn't be read."},
      {"empty notes", anki_package(anki_legacy_collection("")), "The package has no notes in it."},
  };
  for (const Case& c : cases) {
    // A new Store for each case keeps what one import left behind out of the next case's counts.
    Store s;
    const DeckImportResult r = import(s, c.package);
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(r.notes_added + r.cards_added + r.decks_made + r.entries_skipped, 0) << c.name;
    // Only the built-in note types may have been stored.
    EXPECT_EQ(store_count(s, "cardnotes") + store_count(s, "decks") + store_count(s, "cards"), 0) << c.name;
  }
}

TEST(AnkiImport, CollectionEntryIsChosenByExactName) {
  std::string damaged =
      anki_package({{"collection.anki21b", one_note("newer")}, {"collection.anki2", one_note("old")}});
  // Spoil the first entry's data, which follows its local header.
  auto u16 = [&](size_t at) {
    // Reads a little-endian number. The casts to unsigned char keep bytes above 0x7F from being
    // sign-extended.
    return static_cast<unsigned char>(damaged[at]) | static_cast<unsigned char>(damaged[at + 1]) << 8;
  };
  // A local header has 30 fixed bytes, with the name length at 26 and the extra length at 28. The
  // name "collection.anki21b" has 18 characters, so without an extra field the data starts at 48.
  const size_t data_at = 30 + static_cast<size_t>(u16(26)) + static_cast<size_t>(u16(28));
  // XOR with a nonzero value changes each of the 40 bytes while the lengths and headers stay
  // valid. The entry must be longer than 60 bytes, or the loop would run into what follows it.
  for (size_t i = data_at + 20; i < data_at + 60; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);

  // The .anki21b entry wins wherever it stands in the zip, and .anki2 is the fallback when it
  // can't be read. Compression is recognised from the content, since a zstd frame also works under
  // the old name. Names must match in case as well.
  struct Case {
    const char* name;
    std::string package;
    std::string front;
  } cases[] = {
      {"anki21b first",
       anki_package({{"collection.anki2", one_note("old")}, {"collection.anki21b", one_note("newer")}}), "newer"},
      {"unreadable anki21b", damaged, "old"},
      {"zstd frame under the old name", anki_package(zstd_frame(one_note("framed"))), "framed"},
      {"case twin before it",
       anki_package({{"COLLECTION.ANKI2", one_note("twin")}, {"collection.anki2", one_note("exact")}}), "exact"},
      {"collection.anki21", anki_package(one_note("middle"), "collection.anki21"), "middle"},
      {"media kept as references",
       anki_package({{"media", R"({"0": "heart.jpg"})"}, {"0", "JFIF"},
                     {"collection.anki2", one_note("<img src=\"heart.jpg\"> [sound:beat.mp3]")}}),
       "<img src=\"heart.jpg\"> [sound:beat.mp3]"},
  };
  for (const Case& c : cases) {
    Store s;
    const DeckImportResult r = import(s, c.package);
    EXPECT_EQ(r.error, "") << c.name;
    EXPECT_EQ(front_of_only_note(s), c.front) << c.name;
  }
}

TEST(AnkiImport, WriteAheadLogHeaderOpens) {
  std::string db = one_note("wal");
  ASSERT_GT(db.size(), 101u);
  // Bytes 18 and 19 of an SQLite header are the write and read format versions, and 2 marks
  // write-ahead logging. The package holds no separate log file, so the collection has to open
  // from these bytes alone.
  db[18] = 2;
  db[19] = 2;
  Store s;
  EXPECT_EQ(import(s, anki_package(db)).error, "");
  EXPECT_EQ(front_of_only_note(s), "wal");
}

TEST(AnkiImport, LegacyCollectionNotesCardsAndHistory) {
  Store s;
  std::vector<float> reports;
  AnkiImportOptions o;
  const DeckImportResult r =
      anki_import_package(s, legacy_package(), o, kToday, [&](float f) { reports.push_back(f); });
  // Stops here on an error, since the checks below follow pointers to records that wouldn't exist.
  ASSERT_EQ(r.error, "");
  // Of the seven notes, number 7 names type 9999, which isn't among the models, and is the one
  // skipped.
  EXPECT_EQ(r.notes_added, 6);
  EXPECT_EQ(r.entries_skipped, 1);
  EXPECT_EQ(r.cards_added, 7);
  EXPECT_EQ(r.card_types_added, 0);  // both types are built-ins
  EXPECT_EQ(r.decks_made, 3);        // Default, Lang, Lang::French
  ASSERT_FALSE(reports.empty());
  // Progress must never go back, and the last report must be exactly 1.
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_EQ(reports.back(), 1.0f);

  // Ids from the guids.
  const json* note1 = store_get(s, "cardnotes", "ak6162636465666768696a");
  ASSERT_TRUE(note1);
  EXPECT_EQ(json_get_string(*note1, "type"), "nt-basic");
  // The tag text has spaces around it and two in the middle; the empty pieces are dropped and the
  // tags come out sorted.
  EXPECT_EQ(note_tags(*note1), (std::vector<std::string>{"irregular", "verbs"}));
  EXPECT_TRUE(store_get(s, "cardnotes", kHexGuid));
  const json* note4 = store_get(s, "cardnotes", anki_guid_hex_id("memguid"));
  ASSERT_TRUE(note4);
  EXPECT_EQ(note_fields(*note4), (FieldMap{{"Back", "A4"}, {"Front", "Q4"}}));  // a third piece is left out

  // A card's id is "c", its note's id, a dash and a number. Basic cards count from 0, while cloze
  // cards use the cloze number, so c1 and c2 end in -1 and -2.
  const std::string review = "cak6162636465666768696a-0";
  const std::string learning = std::string("c") + kHexGuid + "-0";
  const std::string cloze = "c" + anki_guid_hex_id("clozeguid");
  const std::string memory = "c" + anki_guid_hex_id("memguid") + "-0";
  const std::string relearn = "c" + anki_guid_hex_id("relearn") + "-0";
  const std::string filtered = "c" + anki_guid_hex_id("filtered") + "-0";
  // A new card shows the default ease, which the relearning card must get because its factor is 0.
  const json* fresh_card = store_get(s, "cards", cloze + "-1");
  ASSERT_TRUE(fresh_card);
  // The earliest log row of card 11 sets first_day, although it stands second in the SQL and is a
  // manual change.
  const int32_t first_review = day_from_ms(1600000000000);
  // Review days count from the collection's creation on day 19000: due 100 gives 19100, and an
  // interval of 10 puts the last review at 19090. Learning cards hold a time in seconds instead,
  // so 1700000000 becomes 1700000000000 ms. Factors are divided by 1000, 2500 giving 2.5, and 9000
  // is held at 5.0. The filtered card takes its odue of 120, which gives 19120.
  struct Case {
    std::string card;
    const char* key;
    json value;
  } cases[] = {
      {review, "state", 2},
      {review, "due", 19100},
      {review, "last_review", 19090},
      {review, "first_day", first_review},
      {review, "due_at", 0},
      {review, "interval", 10},
      {review, "ease", 2.5},
      {review, "reps", 5},
      {review, "lapses", 1},
      {learning, "state", 1},
      {learning, "due_at", 1700000000000LL},
      {learning, "due", day_from_ms(1700000000000LL)},
      {learning, "step", 0},
      {learning, "ease", 1.3},
      {learning, "last_review", kToday},
      {cloze + "-1", "state", 0},
      {cloze + "-2", "state", 0},
      {cloze + "-2", "first_day", -1},
      {memory, "ease", 5.0},
      {memory, "stab", 12.5},
      {memory, "diff", 5.25},
      {memory, "last_review", day_from_ms(1700000000000LL)},
      {memory, "suspended", true},
      {relearn, "state", 3},
      {relearn, "due_at", 1700003600000LL},  // a time, though the card is suspended
      {relearn, "suspended", true},
      {relearn, "ease", json_get_double(*fresh_card, "ease", -1)},
      {filtered, "due", 19120},  // from odue, placed in its home deck
  };
  for (const Case& c : cases) {
    const json* card = store_get(s, "cards", c.card);
    ASSERT_TRUE(card) << c.card;
    const json* value = json_find_member(*card, c.key);
    // Compares JSON values, so a number stored as text would fail, and prints the stored value or
    // "none".
    EXPECT_TRUE(value && *value == c.value) << c.card << " " << c.key << ": " << (value ? value->dump() : "none");
  }
  // The data text of this card isn't JSON; it is ignored, and no memory state is made up for it.
  EXPECT_FALSE(store_get(s, "cards", relearn)->contains("stab"));
  EXPECT_EQ(deck_name(s, *store_get(s, "cards", review)), "Lang::French");
  // The card's own deck 77 isn't in the collection, so the name comes from odid 2, its home deck.
  EXPECT_EQ(deck_name(s, *store_get(s, "cards", filtered)), "Lang::French");
  EXPECT_EQ(deck_name(s, *store_get(s, "cards", cloze + "-1")), "Default");

  // The review log of card 11; card 99 belongs to no note.
  EXPECT_EQ(store_count(s, "revlog"), 2);
  const json* manual = store_get(s, "revlog", "ar1600000000000-11");
  const json* answer = store_get(s, "revlog", "ar1600086400000-11");
  ASSERT_TRUE(manual && answer);
  // The row's type is 1 like the other one, but its ease of 0 marks it as a manual change, stored
  // as kind 4 with grade 0.
  EXPECT_EQ(json_get_int(*manual, "kind", -1), 4);
  EXPECT_EQ(json_get_int(*manual, "grade", -1), 0);
  // A negative interval in Anki's log counts seconds, so -600 is ten minutes and comes to 0 days.
  EXPECT_EQ(json_get_int(*manual, "ivl", -1), 0);
  EXPECT_EQ(json_get_string(*answer, "card"), review);
  EXPECT_EQ(json_get_string(*answer, "note"), "ak6162636465666768696a");
  EXPECT_EQ(json_get_string(*answer, "deck"), json_get_string(*store_get(s, "cards", review), "deck_id"));
  EXPECT_EQ(json_get_int(*answer, "kind", -1), 1);
  EXPECT_EQ(json_get_int(*answer, "state", -1), 2);
  EXPECT_EQ(json_get_int(*answer, "grade", -1), 3);
  // The row says 7,200,000 ms, two hours; the stored duration is held at one hour.
  EXPECT_EQ(json_get_int64(*answer, "dur", -1), 3600000);
  EXPECT_EQ(json_get_int(*answer, "lastivl", -1), 5);
  EXPECT_EQ(json_get_int(*answer, "day", -1), day_from_ms(1600086400000));
}

TEST(AnkiImport, WithoutSchedulingCardsStayNewAndNoHistoryIsCopied) {
  Store s;
  AnkiImportOptions o;
  o.scheduling = false;
  ASSERT_EQ(import(s, legacy_package(), o).error, "");
  EXPECT_EQ(store_count(s, "revlog"), 0);
  // The rows include cards in review, learning and relearning and two suspended ones, so state 0
  // throughout shows that nothing of the schedule came over.
  for (const json* card : store_list(s, "cards")) {
    EXPECT_EQ(json_get_int(*card, "state", -1), 0) << json_get_string(*card, "id");
    EXPECT_FALSE(json_get_bool(*card, "suspended", false));
  }
}

TEST(AnkiImport, SecondImportFindsEverythingAgain) {
  for (const IfPresentPolicy policy : {kIfPresentSkip, kIfPresentUpdate}) {
    Store s;
    const std::string package = legacy_package();
    ASSERT_EQ(import(s, package).error, "");
    // The student moves a card.
    const std::string review = "cak6162636465666768696a-0";
    // store_get hands out the stored record itself, so it is edited in place and store_touch then
    // reports the change.
    json* card = store_get(s, "cards", review);
    (*card)["deck_id"] = deck_find_or_create(s, "Elsewhere");
    store_touch(s, "cards", review);
    const int64_t notes = store_count(s, "cardnotes");
    const int64_t cards = store_count(s, "cards");

    AnkiImportOptions o;
    o.if_present = policy;
    const DeckImportResult r = import(s, package, o);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.notes_added + r.notes_updated + r.cards_added + r.decks_made + r.card_types_added, 0) << policy;
    // The six notes that were imported before are found again. The note of unknown type counts as
    // skipped, not as a duplicate.
    EXPECT_EQ(r.duplicates_skipped, 6) << policy;
    EXPECT_EQ(store_count(s, "cardnotes"), notes);
    EXPECT_EQ(store_count(s, "cards"), cards);
    // Log ids are made from the row's time and card, as in "ar1600000000000-11", so a repeated row
    // meets its earlier copy instead of adding one.
    EXPECT_EQ(store_count(s, "revlog"), 2);
    // The package's deck wins over the student's move under both policies, even when the note
    // itself is left alone.
    EXPECT_EQ(deck_name(s, *store_get(s, "cards", review)), "Lang::French") << policy;
  }
}

TEST(AnkiImport, IfPresentDecidesForALiveNote) {
  // Under the update policy a note with the same text counts as a duplicate, and as updated once
  // its text differs. The add policy stores a second note under another id and leaves the first
  // untouched.
  struct Case {
    IfPresentPolicy policy;
    std::string front;
    int added, updated, duplicates;
    int64_t notes;
    std::string stored_front;
  } cases[] = {
      {kIfPresentSkip, "changed", 0, 0, 1, 1, "q"},
      {kIfPresentUpdate, "q", 0, 0, 1, 1, "q"},
      {kIfPresentUpdate, "changed", 0, 1, 0, 1, "changed"},
      {kIfPresentAdd, "q", 1, 0, 0, 2, "q"},
  };
  for (const Case& c : cases) {
    Store s;
    ASSERT_EQ(import(s, anki_package(one_note("q"))).error, "");
    AnkiImportOptions o;
    o.if_present = c.policy;
    const DeckImportResult r = import(s, anki_package(one_note(c.front)), o);
    EXPECT_EQ(r.notes_added, c.added) << c.policy << c.front;
    EXPECT_EQ(r.notes_updated, c.updated) << c.policy << c.front;
    EXPECT_EQ(r.duplicates_skipped, c.duplicates) << c.policy << c.front;
    EXPECT_EQ(store_count(s, "cardnotes"), c.notes) << c.policy << c.front;
    const json* note = store_get(s, "cardnotes", anki_guid_hex_id("g1"));
    ASSERT_TRUE(note);
    EXPECT_EQ(json_get_string(*note, "f:Front"), c.stored_front) << c.policy << c.front;
  }
}

TEST(AnkiImport, UpdateTakesThePackagesStateUnlessANewCardWasReviewedHere) {
  const std::string card = "c" + anki_guid_hex_id("g1") + "-0";
  AnkiImportOptions update;
  update.if_present = kIfPresentUpdate;
  // Type 0 is a new card in the package, type 2 a review card.
  for (const int package_type : {0, 2}) {
    Store s;
    ASSERT_EQ(import(s, anki_package(one_note("q"))).error, "");
    json* c = store_get(s, "cards", card);
    (*c)["state"] = 1;
    (*c)["reps"] = 1;
    store_touch(s, "cards", card);
    // The note's text is the same, so it counts as a duplicate even in the run where the card's
    // schedule is replaced.
    ASSERT_EQ(import(s, anki_package(one_note("q", package_type)), update).duplicates_skipped, 1);
    c = store_get(s, "cards", card);
    EXPECT_EQ(json_get_int(*c, "state", -1), package_type == 0 ? 1 : 2) << package_type;
    // A new card in the package leaves the local state of 1 rep alone, although its row says 3
    // reps. A review card replaces it and brings the 3.
    EXPECT_EQ(json_get_int(*c, "reps", -1), package_type == 0 ? 1 : 3) << package_type;
  }
}

TEST(AnkiImport, ANoteDeletedHereComesBackOnceOnly) {
  Store s;
  const std::string package = anki_package(one_note("q"));
  ASSERT_EQ(import(s, package).error, "");
  note_delete(s, anki_guid_hex_id("g1"));
  const DeckImportResult again = import(s, package);
  EXPECT_EQ(again.notes_added, 1);  // back under a new id
  // The id of the deleted note stays unused, so the deletion isn't undone under the same id.
  EXPECT_FALSE(store_get(s, "cardnotes", anki_guid_hex_id("g1")));
  // Later imports must recognise the note by its new id, or each one would add another copy.
  for (int i = 0; i < 2; ++i) {
    const DeckImportResult r = import(s, package);
    EXPECT_EQ(r.notes_added, 0);
    EXPECT_EQ(r.duplicates_skipped, 1);
    EXPECT_EQ(store_count(s, "cardnotes"), 1);
  }
}

namespace {

// A length-delimited protocol-buffer field as SQL hex.
std::string proto_text(int field, const std::string& text) {
  // The key byte holds the field number and wire type 2, length-delimited: field 1 gives 0x0A. Key
  // and length are written as one byte each, which is a valid varint only below 128, so the field
  // must be under 16 and the text shorter than 128 bytes.
  std::string bytes(1, static_cast<char>(field << 3 | 2));
  bytes += static_cast<char>(text.size());
  bytes += text;
  std::string hex;
  for (const unsigned char c : bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    // The loop variable is unsigned, so the shift gives an index from 0 to 15 for bytes above 0x7F
    // too.
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

}  // namespace

TEST(AnkiImport, NewerCollectionTypesDecksAndTargetDeck) {
  // 7: a basic type spelt in lower case; 8: its fields reversed, sort index
  // 5; 9: no templates; 10: fields and templates only, not listed.
  const std::string tmpl = proto_text(1, "{{Front}}") + proto_text(2, "{{Back}}");
  // The col row leaves models and decks empty, so types and decks can come only from the newer
  // tables. Notes 3 and 4 use the type without templates and the unlisted one, so they are the two
  // skipped. Card 2 names deck 6, which doesn't exist.
  const std::string rows =
      "INSERT INTO col VALUES (1, 0, 0, '', '');"
      "INSERT INTO notetypes VALUES (7, 'basic', X'');"
      "INSERT INTO notetypes VALUES (8, 'Flipped', X'1005');"
      "INSERT INTO notetypes VALUES (9, 'Bare', X'');"
      "INSERT INTO fields VALUES (7, 0, 'Front'), (7, 1, 'Back'), (8, 0, 'Back'), (8, 1, 'Front'),"
      " (9, 0, 'Front'), (10, 0, 'Front');"
      "INSERT INTO templates VALUES (7, 0, 'Card 1', X'" + tmpl + "'), (8, 0, 'Card 1', X'" + tmpl +
      "'), (10, 0, 'Card 1', X'" + tmpl + "');"
      "INSERT INTO decks VALUES (1, 'Default'), (5, 'Lang' || char(31) || 'German');"
      "INSERT INTO notes VALUES (1, 'n1', 7, 0, '', 'f1' || char(31) || 'b1', '');"
      "INSERT INTO notes VALUES (2, 'n2', 8, 0, '', 'b2' || char(31) || 'f2', '');"
      "INSERT INTO notes VALUES (3, 'n3', 9, 0, '', 'f3', '');"
      "INSERT INTO notes VALUES (4, 'n4', 10, 0, '', 'f4', '');"
      "INSERT INTO cards VALUES (1, 1, 5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, '');"
      "INSERT INTO cards VALUES (2, 2, 6, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, '');";
  const std::string db = anki_db_bytes(std::string(kAnkiLegacySchema) + kAnkiNewerSchema + rows);
  ASSERT_FALSE(db.empty());
  const std::string package = anki_package(zstd_frame(db), "collection.anki21b");

  Store s;
  // With a target deck set, the package's decks are placed beneath it.
  const std::string target = json_get_string(deck_create(s, "Target", ""), "id");
  AnkiImportOptions o;
  o.deck_id = target;
  DeckImportResult r = import(s, package, o);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.notes_added, 2);
  EXPECT_EQ(r.entries_skipped, 2);
  // Just "Flipped" is stored: "basic" matches the built-in type despite its lower case, and the
  // other two can't be used.
  EXPECT_EQ(r.card_types_added, 1);
  EXPECT_EQ(json_get_string(*store_get(s, "cardnotes", anki_guid_hex_id("n1")), "type"), "nt-basic");
  // The unit separator in the newer variant's deck name becomes "::".
  EXPECT_EQ(deck_name(s, *store_get(s, "cards", "c" + anki_guid_hex_id("n1") + "-0")), "Target::Lang::German");
  // A card whose deck isn't listed goes to a deck named "Imported", here below the target.
  EXPECT_EQ(deck_name(s, *store_get(s, "cards", "c" + anki_guid_hex_id("n2") + "-0")), "Target::Imported");
  const NoteType flipped = notetype_by_id(s, "nt-anki-8");
  EXPECT_EQ(flipped.fields, (std::vector<std::string>{"Back", "Front"}));
  // The sort index of 5 is past the two fields and is brought down to the last, index 1.
  EXPECT_EQ(flipped.sort_field, 1);
  ASSERT_EQ(flipped.templates.size(), 1u);
  EXPECT_EQ(flipped.templates[0].front, "{{Front}}");
  EXPECT_EQ(flipped.templates[0].back, "{{Back}}");

  // Stored once; a field the student added makes the package's version come back, uncounted.
  r = import(s, package, o);
  EXPECT_EQ(r.card_types_added, 0);
  NoteType edited = flipped;
  edited.fields.push_back("Mine");
  notetype_save(s, edited);
  r = import(s, package, o);
  EXPECT_EQ(r.card_types_added, 0);
  // The added field is gone again, so the stored type once more has the two fields that its notes'
  // values are matched against.
  EXPECT_EQ(notetype_by_id(s, "nt-anki-8").fields.size(), 2u);
}

TEST(AnkiImportParts, SmallReaders) {
  // Splitting keeps empty pieces, and an empty text gives one empty piece rather than none, so a
  // field's position in the row stays its index.
  EXPECT_EQ(text_split_char("", '\x1f'), (std::vector<std::string>{""}));
  EXPECT_EQ(text_split_char("a  b", ' '), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(text_split_char("a\x1f", '\x1f'), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(anki_guid_hex_id("abcdefghij"), "ak6162636465666768696a");
  // A byte above 0x7F must give two hex digits; treated as a signed char it would be widened to
  // more.
  EXPECT_EQ(anki_guid_hex_id("\xff"), "akff");

  // Leading spaces, a sign and trailing text are accepted, but there must be at least one digit
  // and the value must fit in 64 bits. The largest value passes and the next one up is refused.
  struct IdCase {
    const char* key;
    bool ok;
    int64_t id;
  } ids[] = {{"1001", true, 1001},  {"  -42x", true, -42}, {"+7", true, 7}, {"x1", false, 0},
             {"", false, 0},        {"-", false, 0},       {"9223372036854775807", true, INT64_MAX},
             {"9223372036854775808", false, 0},            {"-9223372036854775808", true, INT64_MIN}};
  for (const IdCase& c : ids) {
    int64_t id = 0;
    EXPECT_EQ(anki_parse_id(c.key, id), c.ok) << c.key;
    if (c.ok) {
      EXPECT_EQ(id, c.id) << c.key;
    }
  }

  AnkiModel m{"Mine", false, 5, {"A", "B", "C"}, {{"Card 1", "{{A}}", "{{B}}"}}};
  // The index is held between 0 and the last field: 5 of three fields gives 2, and -1 gives 0.
  // With no fields the result is 0, because the type then gets the fields Front and Back.
  struct SortCase {
    int32_t index;
    size_t fields;
    int32_t sort_field;
  } sorts[] = {{5, 3, 2}, {-1, 3, 0}, {1, 3, 1}, {1, 1, 0}, {3, 0, 0}};
  for (const SortCase& c : sorts) {
    m.sort_index = c.index;
    // Refills the list before cutting it, since the case before may have left it shorter.
    m.fields.assign({"A", "B", "C"});
    m.fields.resize(c.fields);
    const NoteType t = anki_model_notetype(42, m);
    EXPECT_EQ(t.id, "nt-anki-42");
    EXPECT_EQ(t.sort_field, c.sort_field) << c.index << " " << c.fields;
    if (c.fields == 0) {
      EXPECT_EQ(t.fields, (std::vector<std::string>{"Front", "Back"}));
    }
  }

  // The name matches whatever its case, and the templates' names and texts needn't agree with the
  // built-in type.
  AnkiModel basic{"BASIC", false, 0, {"Front", "Back"}, {{"x", "", ""}}};
  EXPECT_EQ(anki_builtin_match(basic), "nt-basic");
  // The same fields in another order are no match, as the values of a note row are assigned by
  // position.
  basic.fields = {"Back", "Front"};
  EXPECT_EQ(anki_builtin_match(basic), "");
  AnkiModel cloze{"cloze", true, 0, {"Text", "Back Extra"}, {{"x", "", ""}}};
  EXPECT_EQ(anki_builtin_match(cloze), "nt-cloze");
  // The cloze flag has to agree as well; a matching name and fields aren't enough.
  cloze.cloze = false;
  EXPECT_EQ(anki_builtin_match(cloze), "");
}
