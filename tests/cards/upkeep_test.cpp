/*
 * The tests run the upkeep that fills a store with its built-in note types and default preset and
 * gives old cards a note. Records are seeded with put, records_upkeep or note_migrate_legacy_cards
 * runs, and then the records, their stamps and the dirty set are checked. The common thread is
 * that built records carry tiny stamps and stay out of the dirty set, so they lose to a real copy
 * and aren't sent, while deletions stay deleted. A last test covers the card field helpers on
 * plain JSON, without a store.
 */
#include "cards/upkeep.h"

#include <gtest/gtest.h>

#include "cards/notes/cardgen.h"
#include "cards/notes/notetypes.h"
#include "cards/sched/card_fields.h"
#include "cards/sched/presets.h"

namespace {

// The fields are optional, so a bare record with just an id can be made where only its existence
// or deletion matters.
void put(Store& s, const std::string& coll, const std::string& id, json fields = json::object()) {
  fields["id"] = id;
  store_put(s, coll, fields);
}

// Reads -1 for a missing stamp, which differs from every stamp expected here. The 64-bit read is
// needed because real stamps are in milliseconds.
int64_t stamp(const json& r, const char* key) { return json_get_int64(r, key, -1); }

}  // namespace

TEST(Upkeep, BuiltInNoteTypesStampedInOrderAndNotSent) {
  Store s;
  records_upkeep(s, 20);
  // The order matters: the stamps count up from 1 in this order, so "nt-basic" gets 1 and
  // "nt-cloze" gets 5.
  const char* ids[] = {"nt-basic", "nt-basic-reversed", "nt-basic-optional-reversed", "nt-basic-typein", "nt-cloze"};
  for (int i = 0; i < 5; ++i) {
    const json* t = store_get(s, "notetypes", ids[i]);
    ASSERT_NE(t, nullptr) << ids[i];
    EXPECT_EQ(stamp(*t, "created_at"), i + 1);
    EXPECT_EQ(stamp(*t, "updated_at"), i + 1);
    EXPECT_TRUE(json_get_bool(*t, "builtin", false));
    // The fallback is the opposite of what is expected, so the key must really be stored as false
    // and may not just be absent.
    EXPECT_FALSE(json_get_bool(*t, "deleted", true));
    EXPECT_EQ(json_get_int(*t, "sort_field", -1), 0);
  }
  // Building these records must not mark them as changed, or every new store would send its own
  // copies.
  EXPECT_TRUE(s.dirty.empty());

  const json& cloze = *store_get(s, "notetypes", "nt-cloze");
  EXPECT_EQ(json_get_string(cloze, "name"), "Cloze");
  EXPECT_TRUE(json_get_bool(cloze, "cloze", false));
  EXPECT_EQ(cloze["fields"], json::array({"Text", "Back Extra"}));
  // In a raw string the \n stays as two characters, and the JSON parser turns it into the line
  // break that the stored template holds.
  EXPECT_EQ(cloze["templates"], json::parse(R"([{"name": "Cloze", "front": "{{cloze:Text}}",
      "back": "{{cloze:Text}}\n{{#Back Extra}}\n---\n{{Back Extra}}{{/Back Extra}}"}])"));
  const json& optional = *store_get(s, "notetypes", "nt-basic-optional-reversed");
  EXPECT_EQ(optional["fields"], json::array({"Front", "Back", "Add Reverse"}));
  EXPECT_EQ(optional["templates"][1]["front"], "{{#Add Reverse}}{{Back}}{{/Add Reverse}}");
  EXPECT_EQ(store_get(s, "notetypes", "nt-basic-typein")->at("templates")[0]["back"],
            "{{Front}}\n---\n{{type:Back}}");
}

TEST(Upkeep, ExistingAndDeletedBuiltInsAreLeftAlone) {
  Store s;
  // One built-in exists with a changed name and one exists only as a deletion, the two states in
  // which a type must not be built again.
  put(s, "notetypes", "nt-basic", {{"name", "My basic"}});
  put(s, "notetypes", "nt-cloze");
  store_remove(s, "notetypes", "nt-cloze");
  // Clears the marks left by the setup, so the check at the end sees only what the upkeep did.
  s.dirty.clear();
  records_upkeep(s, 20);
  EXPECT_EQ(json_get_string(*store_get(s, "notetypes", "nt-basic"), "name"), "My basic");
  EXPECT_TRUE(store_was_deleted(s, "notetypes", "nt-cloze"));
  // The stamps count the types actually built, not their place in the list: with "nt-basic"
  // skipped, the reversed type gets 1 and the typed one 3.
  EXPECT_EQ(stamp(*store_get(s, "notetypes", "nt-basic-reversed"), "updated_at"), 1);
  EXPECT_EQ(stamp(*store_get(s, "notetypes", "nt-basic-typein"), "updated_at"), 3);
  EXPECT_TRUE(s.dirty.empty());
}

TEST(Upkeep, DefaultPreset) {
  struct Case {
    int asked;
    int stored;
  };
  // The number asked for is held between 0 and 9999: -3 is stored as 0 and 20000 as 9999.
  for (Case c : {Case{20, 20}, Case{-3, 0}, Case{20000, 9999}, Case{35, 35}}) {
    Store s;
    records_upkeep(s, c.asked);
    const json* p = store_get(s, "presets", kDefaultPresetId);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(json_get_int(*p, "new_per_day", -1), c.stored);
    EXPECT_EQ(stamp(*p, "created_at"), 1);
    EXPECT_EQ(stamp(*p, "updated_at"), 1);
    EXPECT_FALSE(s.dirty.contains("presets/preset-default"));
  }

  Store s;
  records_upkeep(s, 20);
  const json& p = *store_get(s, "presets", kDefaultPresetId);
  // Fails as soon as a key is added to or dropped from the preset, even one that isn't checked by
  // name below.
  EXPECT_EQ(p.size(), 26u + 4u);  // the preset's keys, "id", "created_at", "updated_at", "deleted"
  EXPECT_EQ(json_get_string(p, "name"), "Default");
  EXPECT_EQ(json_get_string(p, "algorithm"), "fsrs");
  EXPECT_EQ(p["learn_steps"], json::array({1.0, 10.0}));
  EXPECT_EQ(p["relearn_steps"], json::array({10.0}));
  EXPECT_EQ(p["weights"], json::array());
  EXPECT_EQ(json_get_int(p, "max_interval", 0), 36500);
  EXPECT_EQ(json_get_string(p, "mix"), "mixed");
  EXPECT_TRUE(json_get_bool(p, "bury_new_siblings", false));
  EXPECT_FALSE(json_get_bool(p, "ask_confidence", true));

  // A synced copy of the preset always wins over the built one.
  json synced = p;
  // Works on a copy, so the store's own record still holds 20 when the remote one arrives. The
  // later stamp makes the copy win, as the built preset's stamp is only 1.
  synced["new_per_day"] = 5;
  synced["updated_at"] = 1700000000000;
  EXPECT_TRUE(store_apply_remote(s, "presets", synced));
  EXPECT_EQ(json_get_int(*store_get(s, "presets", kDefaultPresetId), "new_per_day", 0), 5);

  // A preset the student deleted isn't made again.
  store_remove(s, "presets", kDefaultPresetId);
  records_upkeep(s, 20);
  EXPECT_TRUE(store_was_deleted(s, "presets", kDefaultPresetId));
}

TEST(Upkeep, CardsWithoutANoteGetOne) {
  Store s;
  // Sets up the states a card's note can be in: "n-live" exists and "n-gone" was deleted. "nk3"
  // was deleted too, and it is the id that card "k3" would get for a new note, "n" followed by the
  // card's id.
  put(s, "cardnotes", "n-live", {{"type", "nt-basic"}});
  put(s, "cardnotes", "n-gone");
  store_remove(s, "cardnotes", "n-gone");
  put(s, "cardnotes", "nk3");
  store_remove(s, "cardnotes", "nk3");
  // The tags mix in a number and an empty string, which must not reach the note.
  put(s, "cards", "k1", {{"front", "F"}, {"back", "B"}, {"tags", {"x", 3, "", "y"}}, {"created_at", 1234}});
  // Names a note the store has never held. That differs from a deleted one: the note is built
  // under the name the card already gives.
  put(s, "cards", "k2", {{"note_id", "never-was"}, {"front", "F2"}});
  put(s, "cards", "k3", {{"front", "gone"}});
  put(s, "cards", "k4", {{"note_id", "n-gone"}});
  put(s, "cards", "k5", {{"note_id", "n-live"}, {"ord", 1}});
  s.dirty.clear();

  // Counts the notes made, for "k1" and "k2". The two cards removed in the same run aren't
  // included.
  EXPECT_EQ(note_migrate_legacy_cards(s), 2);

  const json* n1 = store_get(s, "cardnotes", "nk1");
  ASSERT_NE(n1, nullptr);
  EXPECT_EQ(json_get_string(*n1, "type"), "nt-basic");
  EXPECT_EQ(json_get_string(*n1, "f:Front"), "F");
  EXPECT_EQ(json_get_string(*n1, "f:Back"), "B");
  EXPECT_EQ((*n1)["tags"], json::array({"x", "y"}));
  // The note takes over the card's creation time, but its change stamp is 1, so a real copy of the
  // note from elsewhere is newer.
  EXPECT_EQ(stamp(*n1, "created_at"), 1234);
  EXPECT_EQ(stamp(*n1, "updated_at"), 1);
  const json* k1 = store_get(s, "cards", "k1");
  EXPECT_EQ(json_get_string(*k1, "note_id"), "nk1");
  EXPECT_EQ(json_get_int(*k1, "ord", -1), 0);

  const json* n2 = store_get(s, "cardnotes", "never-was");
  ASSERT_NE(n2, nullptr);
  EXPECT_EQ(json_get_string(*n2, "f:Back"), "");
  EXPECT_EQ(json_get_string(*store_get(s, "cards", "k2"), "note_id"), "never-was");

  // Cards whose note was deleted go too, and that deletion is sent.
  EXPECT_TRUE(store_was_deleted(s, "cards", "k3"));
  EXPECT_TRUE(store_was_deleted(s, "cards", "k4"));
  // The exact set shows both halves of the rule: the deletions are marked, while the new notes and
  // the links written into "k1" and "k2" are not.
  EXPECT_EQ(s.dirty, (std::set<std::string, std::less<>>{"cards/k3", "cards/k4"}));
  EXPECT_EQ(json_get_int(*store_get(s, "cards", "k5"), "ord", 0), 1);

  // Nothing is left to do the second time, so the call can run at every start.
  EXPECT_EQ(note_migrate_legacy_cards(s), 0);
}

TEST(Upkeep, SecondRunChangesNothing) {
  Store s;
  put(s, "cards", "k1", {{"front", "F"}});
  records_upkeep(s, 20);
  // Copies the whole store content by value, so the second run is compared with the state before
  // it. The generation check also catches a write that puts back equal values.
  const auto collections = s.collections;
  const int64_t generation = s.generation;
  records_upkeep(s, 20);
  EXPECT_EQ(s.collections, collections);
  EXPECT_EQ(s.generation, generation);
}

TEST(CardFields, ResetToNewAndSm2Rounding) {
  json card = {{"deck_id", "d"}, {"front", "F"}, {"tags", {"t"}}, {"state", 2}, {"ease", 2.1},
               {"interval", 30}, {"reps", 7}, {"lapses", 2}, {"due", 5}, {"first_day", 3},
               {"step", 1}, {"due_at", 99}, {"stab", 4.2}, {"diff", 5.1}, {"last_review", 77}};
  // The content fields stay, the scheduling fields go back to their starting values and "due"
  // takes the day passed in. "step", "due_at", "stab", "diff" and "last_review" must vanish
  // altogether, which the comparison of whole objects proves.
  sched_card_reset_to_new(card, 20000);
  const json expected = {{"deck_id", "d"}, {"front", "F"}, {"tags", {"t"}}, {"state", 0}, {"ease", 2.5},
                         {"interval", 0}, {"reps", 0}, {"lapses", 0}, {"due", 20000}, {"first_day", -1}};
  EXPECT_EQ(card, expected);

  // The ease is kept to two decimals with halves rounded up. The double nearest to 2.005 lies just
  // below it, so rounding the plain product with 100 could give 2.0 instead of 2.01.
  for (auto [in, out] : {std::pair{2.456, 2.46}, {2.005, 2.01}, {1.3, 1.3}}) {
    json c = json::object();
    sched_write_sm2_fields(Sm2Values{in, 1, 2, 3, 4}, c);
    EXPECT_DOUBLE_EQ(c["ease"].get<double>(), out) << in;
    EXPECT_TRUE(c["ease"].is_number_float());
  }
}
