/*
 * Builds a small collection, damages it, runs deck_check_database and compares both the report
 * lines and the records that remain. Notes go in through note_add, which also makes their cards,
 * and the fixture's helpers then write bad values straight into those cards. The check's last
 * argument decides whether old deletion markers may be cleared too. Several tests run the check a
 * second time, since a repaired collection must give a total of zero. The last test needs no store
 * and looks only at how counts become text.
 */
#include "cards/db_check.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cards/decks.h"
#include "cards/notes/cardgen.h"
#include "cards/notes/notetypes.h"
#include "cards/sched/records.h"
#include "cards/upkeep.h"
#include "support/store_fixture.h"

namespace {

// The same day goes to note_add and to the check, so an undamaged new card is due today and needs
// no repair.
constexpr int32_t kToday = 20000;

// Each test gets a fresh store with the single deck "d1". Tests about missing or unnamed decks
// rely on that when they count decks.
class DbCheck : public ::testing::Test {
 protected:
  Store s;
  void SetUp() override {
    records_upkeep(s, 20);
    put(s, "decks", "d1", {{"name", "Bio"}});
  }
  // A Basic note "n<id>" with its card "cn<id>-0" in the deck.
  void basic(const std::string& id, const std::string& deck = "d1") {
    // Fixing the note's id also fixes its card's id, which is "c", the note id, "-" and the ord:
    // basic("1") gives the card "cn1-0". The id is part of both texts as well, so no two of these
    // notes have the same content.
    note_add(s, deck, "nt-basic", {{"Front", "Q" + id}, {"Back", "A" + id}}, {}, kToday, {{"id", "n" + id}});
  }
  json* card(const std::string& id) { return store_get(s, "cards", id); }
  // Merges the patch into the card, where a null means "remove this key" and is not stored as a
  // null. The ASSERT leaves only this helper, so after a wrong id the calling test carries on.
  void set(const std::string& card_id, const json& patch) {
    json* c = card(card_id);
    ASSERT_NE(c, nullptr) << card_id;
    for (auto it = patch.begin(); it != patch.end(); ++it) {
      if (it.value().is_null()) {
        c->erase(it.key());
      } else {
        (*c)[it.key()] = it.value();
      }
    }
    // The fields were changed through a raw pointer, so the store has to be told of the edit
    // separately.
    store_touch(s, "cards", card_id);
  }
  // Another card of the note with the given id and ord.
  void copy_card(const std::string& from, const std::string& id, int ord) {
    // Taken by value, so the new id and ord do not alter the source card.
    json c = *card(from);
    c["id"] = id;
    c["ord"] = ord;
    store_put(s, "cards", c);
  }
  // Returns ids in the order store_list gives them. The expected lists in the tests are therefore
  // written in id order.
  std::vector<std::string> live_ids(const char* collection) {
    std::vector<std::string> ids;
    for (const json* r : store_list(s, collection)) ids.push_back(json_get_string(*r, "id"));
    return ids;
  }
};

TEST_F(DbCheck, CleanCollectionFindsNothingAndTouchesNothing) {
  basic("1");
  // This note has cards of ord 0 and 1, so several cards on one note must not count as duplicates
  // by themselves.
  note_add(s, "d1", "nt-basic-reversed", {{"Front", "x"}, {"Back", "y"}}, {}, kToday, {{"id", "n2"}});
  note_add(s, "d1", "nt-cloze", {{"Text", "{{c1::a}} {{c2::b}}"}}, {}, kToday, {{"id", "n3"}});
  // Comparing the whole store before and after catches a silent write that a total of zero would
  // not show.
  const json before = store_to_json(s);
  const CheckDatabaseResult r = deck_check_database(s, kToday, true);
  EXPECT_EQ(deck_check_total(r), 0);
  EXPECT_EQ(deck_check_report(r), std::vector<std::string>{"No problems found."});
  EXPECT_EQ(store_to_json(s), before);
}

TEST_F(DbCheck, DuplicatesFarFutureDueAndEaseSeven) {
  basic("1");
  basic("2");
  basic("3");
  // Note 1: its own card and two copies, one sorting before it by id.
  copy_card("cn1-0", "a-copy", 0);
  copy_card("cn1-0", "z-copy", 0);
  // Note 2: two cards of ord 0, neither with the generated id: the first by
  // id stays.
  copy_card("cn2-0", "b-first", 0);
  copy_card("cn2-0", "b-second", 0);
  // Removed only now, because copy_card needed it as the source of both copies.
  store_remove(s, "cards", "cn2-0");
  set("cn3-0", {{"due", kToday + 36601}});
  set("cn1-0", {{"ease", 7}});
  // For note 1 the card with the generated id wins even though "a-copy" sorts before it.
  const std::vector<std::string> expected_ids = {"b-first", "cn1-0", "cn3-0"};

  const CheckDatabaseResult r = deck_check_database(s, kToday, true);
  EXPECT_EQ(deck_check_report(r),
            (std::vector<std::string>{"3 duplicate cards removed", "2 cards with impossible schedule values repaired"}));
  // Three duplicates (a-copy, z-copy, b-second) plus two schedule repairs (the due of cn3-0, the
  // ease of cn1-0).
  EXPECT_EQ(deck_check_total(r), 5);
  EXPECT_EQ(live_ids("cards"), expected_ids);
  EXPECT_EQ(json_get_int64(*card("cn3-0"), "due", 0), kToday);
  // The type is checked separately because a JSON 5 and 5.0 compare as equal. The ease was written
  // as the integer 7.
  EXPECT_TRUE((*card("cn1-0"))["ease"].is_number_float());
  EXPECT_EQ(json_get_double(*card("cn1-0"), "ease", 0), 5.0);
  // The repairs are edits that reach the other devices.
  EXPECT_TRUE(s.dirty.contains(store_record_key("cards", "cn3-0")));
  // A removed duplicate is marked as well, so the deletion is sent and not only the changed
  // values.
  EXPECT_TRUE(s.dirty.contains(store_record_key("cards", "a-copy")));

  // A second check finds nothing left.
  EXPECT_EQ(deck_check_report(deck_check_database(s, kToday, true)),
            std::vector<std::string>{"No problems found."});
}

TEST_F(DbCheck, ScheduleValues) {
  struct Case {
    const char* name;
    json patch;     // written into the card first; null removes the key
    json expected;  // afterwards; null: the key is absent
    // Counted per card, not per field: the row with both a bad reps and a bad ease adds one.
    bool repaired;
  };
  // The rows sit on or just past the limits. A bad due becomes today, while interval is clamped to
  // 0..36500 and ease to 1.3..5.0. Stability and difficulty values out of range are dropped
  // instead of clamped, so stab 40000 leaves no "stab" at all. A due_at of 0 is raised to 1 for
  // learning and relearning cards but left alone on a review card.
  const std::vector<Case> cases = {
      {"due at the far edge", {{"due", kToday + 36600}}, {{"due", kToday + 36600}}, false},
      {"due a day past it", {{"due", kToday + 36601}}, {{"due", kToday}}, true},
      {"due in ms", {{"due", int64_t{1'700'000'000'000}}}, {{"due", kToday}}, true},
      {"due -1", {{"due", -1}}, {{"due", kToday}}, true},
      {"interval -5", {{"interval", -5}}, {{"interval", 0}}, true},
      {"interval 40000", {{"interval", 40000}}, {{"interval", 36500}}, true},
      {"ease 1.0", {{"ease", 1.0}}, {{"ease", 1.3}}, true},
      {"ease 7", {{"ease", 7}}, {{"ease", 5.0}}, true},
      {"no ease", {{"ease", nullptr}}, {{"ease", nullptr}}, false},
      {"stab 0", {{"stab", 0}}, {{"stab", nullptr}}, true},
      {"stab 40000", {{"stab", 40000}}, {{"stab", nullptr}}, true},
      {"stab no number", {{"stab", "x"}}, {{"stab", nullptr}}, true},
      {"stab fine", {{"stab", 3.5}}, {{"stab", 3.5}}, false},
      {"diff 0.5", {{"diff", 0.5}}, {{"diff", nullptr}}, true},
      {"diff 11", {{"diff", 11}}, {{"diff", nullptr}}, true},
      {"diff 10", {{"diff", 10}}, {{"diff", 10}}, false},
      {"relearning due_at 0", {{"state", kCardRelearning}, {"due_at", 0}}, {{"due_at", 1}}, true},
      {"learning without due_at", {{"state", kCardLearning}, {"due_at", nullptr}}, {{"due_at", 1}}, true},
      {"review due_at 0", {{"state", kCardReview}, {"first_day", 1}, {"due_at", 0}}, {{"due_at", 0}}, false},
      {"reps -1, lapses 2, ease 9",
       {{"reps", -1}, {"lapses", 2}, {"ease", 9}},
       {{"reps", 0}, {"lapses", 2}, {"ease", 5.0}},
       true},
      {"lapses -3", {{"lapses", -3}}, {{"lapses", 0}}, true},
      // Fields of another type read as missing everywhere: they go, and a
      // whole number written with a fraction becomes the number it reads as.
      {"due a text", {{"due", "20000"}}, {{"due", nullptr}}, true},
      {"interval an object", {{"interval", {{"a", 1}}}}, {{"interval", nullptr}}, true},
      {"reps 2.7", {{"reps", 2.7}}, {{"reps", 2}}, true},
      {"state a list", {{"state", json::array({2})}}, {{"state", nullptr}}, true},
      {"ease a text", {{"ease", "2.5"}}, {{"ease", nullptr}}, true},
      {"last_review true", {{"last_review", true}}, {{"last_review", nullptr}}, true},
      {"ord 0.0", {{"ord", 0.0}}, {{"ord", 0}}, true},
  };
  int repaired = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    // Each row gets its own note, so row i is the card "cn<i>-0" and one run of the check covers
    // the whole table.
    basic(std::to_string(i));
    set("cn" + std::to_string(i) + "-0", cases[i].patch);
    repaired += cases[i].repaired ? 1 : 0;
  }
  // Taken after the patches have touched their cards, so only an edit by the check can give a card
  // a later updated_at.
  const int64_t before = s.last_updated;
  const CheckDatabaseResult r = deck_check_database(s, kToday, true);
  EXPECT_EQ(r.schedules_repaired, repaired);
  // Equal to the schedule count, so none of these patches may trigger another kind of repair.
  EXPECT_EQ(deck_check_total(r), repaired);
  for (size_t i = 0; i < cases.size(); ++i) {
    const json& c = *card("cn" + std::to_string(i) + "-0");
    for (auto it = cases[i].expected.begin(); it != cases[i].expected.end(); ++it) {
      if (it.value().is_null()) {
        EXPECT_FALSE(c.contains(it.key())) << cases[i].name;
      } else {
        // A missing key reads as null here and fails the comparison. Numbers compare by value, so
        // 0.0 would equal 0; for the "ord 0.0" row it is the updated_at check below that shows the
        // rewrite.
        EXPECT_EQ(c.value(it.key(), json()), it.value()) << cases[i].name << ": " << it.key();
      }
    }
    // Only repaired cards are touched.
    EXPECT_EQ(json_get_int64(c, "updated_at", 0) > before, cases[i].repaired) << cases[i].name;
  }
}

TEST_F(DbCheck, MissingNoteTypeBecomesBasicAndLosesItsOtherCards) {
  NoteType mine;
  mine.id = "nt-mine";
  mine.name = "Mine";
  mine.fields = {"Front", "Back"};
  // The three questions all show something for a note with both fields filled, so the note starts
  // with cards of ord 0, 1 and 2.
  mine.templates = {{"A", "{{Front}}", "{{Back}}"}, {"B", "{{Back}}", "{{Front}}"}, {"C", "{{Front}}!", "x"}};
  notetype_save(s, mine);
  note_add(s, "d1", "nt-mine", {{"Front", "f"}, {"Back", "b"}}, {}, kToday, {{"id", "nm"}});
  ASSERT_EQ(note_cards(s, "nm").size(), 3u);
  // Must come after note_add, which needs the type to make the cards.
  store_remove(s, "notetypes", "nt-mine");
  // A deleted built-in still applies.
  note_add(s, "d1", "nt-basic-reversed", {{"Front", "f"}, {"Back", "b"}}, {}, kToday, {{"id", "nr"}});
  store_remove(s, "notetypes", "nt-basic-reversed");

  const CheckDatabaseResult r = deck_check_database(s, kToday, false);
  // Basic fills only ord 0, so the cards of ord 1 and 2 become the two empty ones. The report
  // lists them before the type change that made them empty.
  EXPECT_EQ(deck_check_report(r), (std::vector<std::string>{"2 empty cards removed (their template shows nothing)",
                                                            "1 notes of a missing card type changed to Basic"}));
  EXPECT_EQ(json_get_string(*store_get(s, "cardnotes", "nm"), "type"), "nt-basic");
  EXPECT_EQ(live_ids("cards"), (std::vector<std::string>{"cnm-0", "cnr-0", "cnr-1"}));
  // A removed built-in type must not be mistaken for a missing one, so this note keeps its type
  // and both its cards.
  EXPECT_EQ(json_get_string(*store_get(s, "cardnotes", "nr"), "type"), "nt-basic-reversed");
}

TEST_F(DbCheck, NotesWithoutCardsGetThemAgain) {
  put(s, "decks", "d0", {{"name", "Zoology"}});  // first by id
  basic("1");
  store_remove(s, "cards", "cn1-0");
  // A Basic note with nothing on its question keeps its cards and gets none.
  note_add(s, "d1", "nt-basic", {{"Front", ""}, {"Back", ""}}, {}, kToday, {{"id", "nempty"}});
  // Basic has no template for ord 3, yet this card must survive: the note gives no cards of its
  // own, and removing the stray would leave it with none.
  json stray = {{"id", "stray"}, {"note_id", "nempty"}, {"deck_id", "d1"}, {"ord", 3}};
  store_put(s, "cards", stray);

  const CheckDatabaseResult r = deck_check_database(s, kToday, false);
  EXPECT_EQ(deck_check_report(r), std::vector<std::string>{"1 notes without cards: cards made again"});
  // The new card takes the generated id again, although a card with that id was just removed.
  const json* made = card("cn1-0");
  ASSERT_NE(made, nullptr);
  // The first deck by id is used, not the deck the lost card was in (d1) and not the first by name
  // ("Bio").
  EXPECT_EQ(json_get_string(*made, "deck_id"), "d0");
  EXPECT_EQ(json_get_int64(*made, "due", 0), kToday);
  EXPECT_EQ(sched_card_state(*made), kCardNew);
  EXPECT_EQ(live_ids("cards"), (std::vector<std::string>{"cn1-0", "stray"}));
}

TEST_F(DbCheck, WithoutAnyDeckCardsAreMadeInANewDefault) {
  basic("1");
  store_remove(s, "cards", "cn1-0");
  // Removes only the deck record, so the note is still there and needs a card but has no deck to
  // put it in.
  store_remove(s, "decks", "d1");
  const CheckDatabaseResult r = deck_check_database(s, kToday, false);
  EXPECT_EQ(r.notes_regenerated, 1);
  // The card is made directly in the new deck, so it counts as regenerated and not as moved as
  // well.
  EXPECT_EQ(r.cards_moved_to_default, 0);
  const std::vector<json*> decks = store_list(s, "decks");
  ASSERT_EQ(decks.size(), 1u);
  EXPECT_EQ(json_get_string(*decks[0], "name"), "Default");
  EXPECT_EQ(json_get_string(*card("cn1-0"), "deck_id"), json_get_string(*decks[0], "id"));
}

TEST_F(DbCheck, CardsWithoutADeckMoveToOneDefaultAndOrphansGo) {
  basic("1");
  basic("2");
  set("cn1-0", {{"deck_id", ""}});
  set("cn2-0", {{"deck_id", "nowhere"}});
  // A card of a deleted deck is an orphan, not a card without a deck; its
  // note keeps its other card.
  note_add(s, "d1", "nt-basic-reversed", {{"Front", "x"}, {"Back", "y"}}, {}, kToday, {{"id", "n3"}});
  // The deck has to exist and then be removed, so that "d2" is known as deleted. The id "nowhere"
  // was never a deck, and that difference decides whether a card is removed or moved.
  put(s, "decks", "d2", {{"name", "Gone"}});
  set("cn3-0", {{"deck_id", "d2"}});
  store_remove(s, "decks", "d2");

  const CheckDatabaseResult r = deck_check_database(s, kToday, false);
  EXPECT_EQ(deck_check_report(r),
            (std::vector<std::string>{"1 left-over records of deleted decks, notes or quizzes removed",
                                      "2 cards without a deck moved to \"Default\""}));
  EXPECT_EQ(card("cn3-0"), nullptr);
  EXPECT_EQ(json_get_string(*card("cn3-1"), "deck_id"), "d1");
  const std::string home = json_get_string(*card("cn1-0"), "deck_id");
  EXPECT_EQ(json_get_string(*store_get(s, "decks", home), "name"), "Default");
  // Both homeless cards must share one new deck, whether their deck id was empty or unknown.
  EXPECT_EQ(json_get_string(*card("cn2-0"), "deck_id"), home);
  // "Bio" and the one "Default"; the removed d2 is not listed.
  EXPECT_EQ(live_ids("decks").size(), 2u);
}

TEST_F(DbCheck, OldMarkersClearedOnlyWithoutAServer) {
  // Markers as received from a server: not waiting to be sent.
  for (const char* id : {"old1", "old2"}) {
    store_apply_remote(s, "cards", {{"id", id}, {"deleted", true}, {"created_at", 1}, {"updated_at", 5}});
  }
  // One waiting to be sent, and a recent one, stay.
  store_apply_remote(s, "decks", {{"id", "old3"}, {"deleted", true}, {"created_at", 1}, {"updated_at", 5}});
  s.dirty.insert(store_record_key("decks", "old3"));
  put(s, "decks", "recent");
  store_remove(s, "decks", "recent");
  // Takes the pending mark off "recent", so only its age can protect it. The mark for "old3" has
  // to be set after this, or it would be lost too.
  s.dirty.clear();
  s.dirty.insert(store_record_key("decks", "old3"));

  // With false the old markers stay, even those with nothing left to send.
  EXPECT_EQ(deck_check_database(s, kToday, false).markers_cleared, 0);
  EXPECT_TRUE(store_was_deleted(s, "cards", "old1"));

  const CheckDatabaseResult r = deck_check_database(s, kToday, true);
  EXPECT_EQ(deck_check_report(r), std::vector<std::string>{"2 old deletion markers cleared"});
  EXPECT_FALSE(store_was_deleted(s, "cards", "old1"));
  EXPECT_FALSE(store_was_deleted(s, "cards", "old2"));
  EXPECT_TRUE(store_was_deleted(s, "decks", "old3"));
  EXPECT_TRUE(store_was_deleted(s, "decks", "recent"));
}

// A deck whose name is no text or only blanks reads as unnamed (and would
// list every top-level deck as its sub-deck): it gets the first free "Deck" name.
TEST_F(DbCheck, DecksWithoutANameGetOne) {
  // Takes the plain name, so the three unnamed decks have to start at "Deck 2".
  put(s, "decks", "d2", {{"name", "Deck"}});
  put(s, "decks", "x1", {{"name", {{"a", 1}}}});
  put(s, "decks", "x2", {{"name", " :: "}});
  put(s, "decks", "x3", json::object());
  const CheckDatabaseResult r = deck_check_database(s, kToday, true);
  EXPECT_EQ(r.decks_named, 3);
  EXPECT_EQ(deck_check_report(r), std::vector<std::string>{"3 decks without a name given one"});
  // A set, because which deck gets which number is not part of the check. Five different names
  // also prove that no two decks ended up with the same one.
  std::set<std::string> names;
  for (const char* id : {"d1", "d2", "x1", "x2", "x3"}) names.insert(json_get_string(*store_get(s, "decks", id), "name"));
  EXPECT_EQ(names, (std::set<std::string>{"Bio", "Deck", "Deck 2", "Deck 3", "Deck 4"}));
  EXPECT_TRUE(deck_children(s, "x1").empty());
  EXPECT_EQ(deck_check_total(deck_check_database(s, kToday, true)), 0);
}

TEST(DbCheckReport, EveryLineInOrder) {
  // The fields are filled in declaration order with nine different numbers, so a swapped line or
  // field shows at once. The sum 1 + 2 + ... + 9 is 45, so the total must include every field. The
  // first line also shows that a count of 1 gets no singular wording.
  CheckDatabaseResult r{1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(deck_check_total(r), 45);
  EXPECT_EQ(deck_check_report(r), (std::vector<std::string>{
                                      "1 left-over records of deleted decks, notes or quizzes removed",
                                      "2 notes without cards: cards made again",
                                      "3 empty cards removed (their template shows nothing)",
                                      "4 duplicate cards removed",
                                      "5 cards with impossible schedule values repaired",
                                      "6 cards without a deck moved to \"Default\"",
                                      "7 notes of a missing card type changed to Basic",
                                      "8 old deletion markers cleared",
                                      "9 decks without a name given one",
                                  }));
}

}  // namespace
