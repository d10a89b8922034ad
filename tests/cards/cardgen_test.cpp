/*
 * Checks how a note and its cards stay in step inside a Store. note_add creates a note with its
 * cards, note_update_cards adds or removes cards after the fields change, and
 * note_refresh_card_texts renews the front and back cached on each card. Text normally flows from
 * note to card; only a direct edit of a plain card flows back. A card's "text_v" records the
 * note_text_version its texts were made from, and generated card ids read "c", note id, "-", ord.
 * The tests change records in place through references, mostly followed by store_touch.
 */
#include "cards/notes/cardgen.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "cards/upkeep.h"

namespace {

constexpr int32_t kDay = 20000;

// Keeps the order in which note_cards returns the cards; the comparisons below expect it to be by
// ord.
std::vector<std::string> card_ids(Store& s, const std::string& note_id) {
  std::vector<std::string> ids;
  for (const json* c : note_cards(s, note_id)) ids.push_back(json_get_string(*c, "id"));
  return ids;
}

json& card(Store& s, const std::string& id) {
  json* c = store_get(s, "cards", id);
  // Throwing fails the test with the missing id, where following a null pointer would end the
  // whole run.
  if (!c) throw std::runtime_error("no card " + id);
  return *c;
}

// Has no null check, so the id must belong to a live note.
json& note(Store& s, const std::string& id) { return *store_get(s, "cardnotes", id); }

// The tags go in as b, A so that a test can see them come back sorted. Keys in extra end up on the
// note, such as "html" or an "id" of the caller's choice.
std::string add(Store& s, const std::string& type, const FieldMap& fields, const json& extra = json::object()) {
  return json_get_string(note_add(s, "deck1", type, fields, {"b", "A"}, kDay, extra), "id");
}

// A student's edit of a card's own texts, as an older client or a plug-in
// would make it.
void edit_card(Store& s, const std::string& id, const std::string& front, const std::string& back) {
  json& c = card(s, id);
  c["front"] = front;
  c["back"] = back;
  // The texts were changed through a reference, which the store can't notice by itself; this call
  // reports the change.
  store_touch(s, "cards", id);
}

// An edit of the note's field that reaches this device without a new
// "updated_at", as a field-by-field sync merge can deliver it.
void merge_field(Store& s, const std::string& note_id, const std::string& key, const std::string& text) {
  // A copy, so the stored note stays as it is until the merge.
  json remote = note(s, note_id);
  const int64_t updated = json_get_int64(remote, "updated_at", 0);
  remote[key] = text;
  // The record as a whole is 10 older than the local one and would lose, but its "_ft" time for
  // this one key is 10 newer. So only that field is taken over, and the note's "updated_at" stays
  // put.
  remote["updated_at"] = updated - 10;
  remote["_ft"] = {{key, updated + 10}};
  // A failed ASSERT leaves only this helper; the calling test carries on.
  ASSERT_TRUE(store_apply_remote(s, "cardnotes", remote));
  ASSERT_EQ(json_get_int64(note(s, note_id), "updated_at", 0), updated);
}

}  // namespace

TEST(CardGen, AddingANoteMakesItsCards) {
  struct Case {
    std::string type;
    FieldMap fields;
    std::vector<std::pair<int, std::string>> cards;  // ord, cached front
  };
  // For cloze notes ord is the cloze number, so there is no ord 0: card 1 hides France and shows
  // "Paris [...]". The optional-reversed note leaves its extra field unset and gets one card, and
  // a Front of only blanks gives none.
  const Case cases[] = {
      {"nt-basic", {{"Front", "2+2"}, {"Back", "4"}}, {{0, "2+2"}}},
      {"nt-basic-reversed", {{"Front", "dog"}, {"Back", "chien"}}, {{0, "dog"}, {1, "chien"}}},
      {"nt-basic-optional-reversed", {{"Front", "q"}, {"Back", "a"}}, {{0, "q"}}},
      {"nt-cloze", {{"Text", "{{c2::Paris}} {{c1::France}}"}}, {{1, "Paris [...]"}, {2, "[...] France"}}},
      {"nt-basic", {{"Front", " "}, {"Back", "4"}}, {}},
  };
  for (const Case& c : cases) {
    Store s;
    const std::string id = add(s, c.type, c.fields);
    const json& n = note(s, id);
    EXPECT_EQ(json_get_string(n, "type"), c.type);
    EXPECT_EQ(n["tags"], json::array({"A", "b"}));
    // Comparing the count first catches surplus cards, which the lookups by id below would miss.
    ASSERT_EQ(card_ids(s, id).size(), c.cards.size()) << c.type;
    for (const auto& [ord, front] : c.cards) {
      const json& k = card(s, "c" + id + "-" + std::to_string(ord));
      EXPECT_EQ(json_get_string(k, "front"), front);
      EXPECT_EQ(json_get_string(k, "note_id"), id);
      EXPECT_EQ(json_get_string(k, "deck_id"), "deck1");
      EXPECT_EQ(json_get_int(k, "ord", -1), ord);
      EXPECT_EQ(json_get_int(k, "state", -1), 0);
      EXPECT_EQ(json_get_int(k, "due", -1), kDay);
      EXPECT_EQ(json_get_int64(k, "text_v", -1), note_text_version(s, n));
    }
  }

  Store s;
  // An id given in extra replaces the generated one, and the card's id is built from it.
  const std::string id = add(s, "nt-basic", {{"Front", "q"}, {"Back", "a"}}, {{"id", "imported"}});
  EXPECT_EQ(id, "imported");
  EXPECT_EQ(card_ids(s, id), std::vector<std::string>{"cimported-0"});
  EXPECT_EQ(json_get_string(card(s, "cimported-0"), "back"), "a");
}

TEST(CardGen, SyncingBringsCardsInLineWithTheType) {
  Store s;
  const std::string id = add(s, "nt-basic-reversed", {{"Front", "dog"}, {"Back", "chien"}});
  const std::string c0 = "c" + id + "-0", c1 = "c" + id + "-1";

  // Back emptied: the reverse card goes.
  note(s, id)["f:Back"] = "";
  store_touch(s, "cardnotes", id);
  // The result packs two counts: cards removed in the upper 32 bits, cards added in the lower.
  // Here one was removed and none added.
  EXPECT_EQ(note_update_cards(s, id, "other", kDay), uint64_t{1} << 32);
  EXPECT_EQ(card_ids(s, id), std::vector<std::string>{c0});
  EXPECT_TRUE(store_was_deleted(s, "cards", c1));

  // Back filled again: it comes back new, in the deck of the note's lowest-ord
  // card rather than the one passed in.
  card(s, c0)["deck_id"] = "moved";
  store_touch(s, "cards", c0);
  note(s, id)["f:Back"] = "chat";
  store_touch(s, "cardnotes", id);
  // One card added, none removed. It has the same id as the card deleted above, so an earlier
  // deletion must not block it.
  EXPECT_EQ(note_update_cards(s, id, "other", kDay + 3), 1u);
  EXPECT_EQ(json_get_string(card(s, c1), "deck_id"), "moved");
  EXPECT_EQ(json_get_int(card(s, c1), "due", -1), kDay + 3);
  EXPECT_EQ(json_get_string(card(s, c1), "front"), "chat");
  EXPECT_EQ(json_get_string(card(s, c0), "back"), "chat");  // kept cards are cached again

  // A second card of ord 0 is removed; the first one in order stays.
  json dup = {{"id", "zz-dup"}, {"note_id", id}, {"ord", 0}, {"deck_id", "moved"}};
  store_put(s, "cards", dup);
  EXPECT_EQ(note_update_cards(s, id, "other", kDay), uint64_t{1} << 32);
  EXPECT_EQ(card_ids(s, id), (std::vector<std::string>{c0, c1}));

  // A note whose questions are all blank wants no card.
  note(s, id)["f:Front"] = " ";
  note(s, id)["f:Back"] = "";
  store_touch(s, "cardnotes", id);
  // Both cards go, so the upper half holds 2.
  EXPECT_EQ(note_update_cards(s, id, "other", kDay), uint64_t{2} << 32);
  EXPECT_TRUE(card_ids(s, id).empty());
  // An unknown note id is not an error; nothing is added or removed.
  EXPECT_EQ(note_update_cards(s, "no-such-note", "other", kDay), 0u);
}

TEST(CardGen, DeletingANoteDeletesItsCards) {
  Store s;
  const std::string id = add(s, "nt-basic-reversed", {{"Front", "q"}, {"Back", "a"}});
  note_delete(s, id);
  EXPECT_TRUE(store_was_deleted(s, "cardnotes", id));
  EXPECT_TRUE(store_was_deleted(s, "cards", "c" + id + "-0"));
  EXPECT_TRUE(store_was_deleted(s, "cards", "c" + id + "-1"));
  // Deletions are entered in dirty too, under "collection/id", like any other change.
  EXPECT_TRUE(s.dirty.contains("cards/c" + id + "-1"));
}

TEST(CardGen, RefreshWritesDirectEditsBackOnlyWhereItCan) {
  struct Case {
    const char* what;
    std::string type;
    FieldMap fields;
    int ord;
    json extra;
    bool written_back;
  };
  // Only the first case may write back. In the others the note must stay exactly as it was, and
  // the card's edited text is replaced by one made from the note.
  const Case cases[] = {
      {"basic, ord 0", "nt-basic", {{"Front", "q"}, {"Back", "a"}}, 0, json::object(), true},
      {"reversed, ord 1", "nt-basic-reversed", {{"Front", "q"}, {"Back", "a"}}, 1, json::object(), false},
      {"cloze", "nt-cloze", {{"Text", "{{c1::x}}"}}, 1, json::object(), false},
      {"html note", "nt-basic", {{"Front", "q"}, {"Back", "a"}}, 0, {{"html", true}}, false},
  };
  for (const Case& c : cases) {
    Store s;
    const std::string id = add(s, c.type, c.fields, c.extra);
    const std::string cid = "c" + id + "-" + std::to_string(c.ord);
    // A copy; a reference would follow the changes and the comparison below could never fail.
    const json before = note(s, id);
    // Runs once before the edit, so that the edit clearly comes after the texts were cached.
    note_refresh_card_texts(s);
    edit_card(s, cid, "edited front", "edited back");
    note_refresh_card_texts(s);

    const json& n = note(s, id);
    const json& k = card(s, cid);
    // Holds in both outcomes: after a refresh the card matches the note's current version,
    // whichever side won.
    EXPECT_EQ(json_get_int64(k, "text_v", -1), note_text_version(s, n)) << c.what;
    if (c.written_back) {
      EXPECT_EQ(json_get_string(n, "f:Front"), "edited front") << c.what;
      EXPECT_EQ(json_get_string(n, "f:Back"), "edited back") << c.what;
      EXPECT_EQ(json_get_string(k, "front"), "edited front") << c.what;
      EXPECT_TRUE(s.dirty.contains("cardnotes/" + id)) << c.what;
    } else {
      EXPECT_EQ(n, before) << c.what;
      EXPECT_NE(json_get_string(k, "front"), "edited front") << c.what;
    }
  }
}

TEST(CardGen, RefreshCachesMissingTextsAndSkipsWhenNothingChanged) {
  Store s;
  const std::string id = add(s, "nt-basic", {{"Front", "q"}, {"Back", "a"}});
  json& k = card(s, "c" + id + "-0");
  // Without a version the card counts as never cached, so "stale" is overwritten from the note
  // instead of being taken for a student's edit.
  k.erase("text_v");
  k["front"] = "stale";
  // Drops the entries left by adding the note, so whatever is found afterwards came from the
  // refresh.
  s.dirty.clear();
  note_refresh_card_texts(s);
  EXPECT_EQ(json_get_string(k, "front"), "q");
  EXPECT_EQ(json_get_string(note(s, id), "f:Front"), "q");
  EXPECT_TRUE(s.dirty.empty());  // cached texts are never sent on their own

  const int64_t generation = s.generation;
  note_refresh_card_texts(s);
  // An unchanged generation shows that the second pass wrote nothing at all.
  EXPECT_EQ(s.generation, generation);
}

// A note edit that arrives without a new version must not be undone by the
// card's stale texts, even after the card was answered.
TEST(CardGen, OnlyCardsEditedSinceCachingAreWrittenBack) {
  Store s;
  const std::string id = add(s, "nt-basic", {{"Front", "old"}, {"Back", "a"}});
  const std::string cid = "c" + id + "-0";
  note_refresh_card_texts(s);
  // Makes the card newer than its cached texts without altering them. Going by the card's change
  // alone would write "old" back over the "new" merged below.
  card(s, cid)["due"] = kDay + 5;  // answered: the card changes, its texts don't
  store_touch(s, "cards", cid);
  merge_field(s, id, "f:Front", "new");
  note_refresh_card_texts(s);
  EXPECT_EQ(json_get_string(note(s, id), "f:Front"), "new");
  EXPECT_EQ(json_get_string(card(s, cid), "front"), "new");

  // An edit that was written back once is not written back again when the
  // note changes the same way later.
  edit_card(s, cid, "mine", "a");
  note_refresh_card_texts(s);
  ASSERT_EQ(json_get_string(note(s, id), "f:Front"), "mine");
  // The card still holds "mine" at this point. If the edit written back above still counted as
  // pending, it would overwrite "theirs".
  merge_field(s, id, "f:Front", "theirs");
  note_refresh_card_texts(s);
  EXPECT_EQ(json_get_string(note(s, id), "f:Front"), "theirs");
  EXPECT_EQ(json_get_string(card(s, cid), "front"), "theirs");
}

// The version follows the note type's templates however its "updated_at"
// moves, and a synced note type never writes into note fields.
TEST(CardGen, NoteTypeChangesFromSyncNeverOverwriteFields) {
  Store s;
  NoteType type;
  type.name = "Mine";
  type.fields = {"Front", "Back"};
  type.templates = {{"Card 1", "{{Front}}", "{{Back}}"}};
  // The id is read from the stored record, since type itself was filled in without one.
  json& stored = notetype_save(s, type);
  const std::string type_id = json_get_string(stored, "id");
  const std::string id = add(s, type_id, {{"Front", "q"}, {"Back", "a"}});
  const std::string cid = "c" + id + "-0";
  note_refresh_card_texts(s);
  const json before = note(s, id);
  const int64_t v0 = note_text_version(s, before);

  struct Step {
    const char* what;
    const char* front;
    int64_t updated_shift;  // added to the stored type's "updated_at"
    bool field_times;       // template change merged field by field, "updated_at" unchanged
    const char* card_front;
  };
  const Step steps[] = {
      {"1000 ms later", "Q: {{Front}}", 1000, false, "Q: q"},
      {"merged, same updated_at", "Say {{Front}}", -5, true, "Say q"},
  };
  // Each step is compared with the version just before it, so every template change has to yield a
  // different number.
  int64_t previous = v0;
  for (const Step& st : steps) {
    json remote = *store_get(s, "notetypes", type_id);
    const int64_t updated = json_get_int64(remote, "updated_at", 0);
    remote["templates"][0]["front"] = st.front;
    // In the second step the record is 5 older than the local one, and only the "_ft" time of
    // "templates", 50 newer, lets the new template through.
    remote["updated_at"] = updated + st.updated_shift;
    if (st.field_times) remote["_ft"] = {{"templates", updated + 50}};
    ASSERT_TRUE(store_apply_remote(s, "notetypes", remote)) << st.what;

    const int64_t v = note_text_version(s, note(s, id));
    EXPECT_NE(v, previous) << st.what;
    previous = v;
    note_refresh_card_texts(s);
    // The card now reads "Q: q" or "Say q". Were that taken for an edit, the template's words
    // would end up in the Front field.
    EXPECT_EQ(note(s, id), before) << st.what;
    EXPECT_EQ(json_get_string(card(s, cid), "front"), st.card_front) << st.what;
    EXPECT_EQ(json_get_int64(card(s, cid), "text_v", -1), v) << st.what;
  }
}

TEST(CardGen, LegacyCardsGetNotesAndCachedTexts) {
  Store s;
  // Has neither "note_id" nor "text_v"; its texts exist only on the card.
  json legacy = {{"id", "k1"}, {"front", "F"}, {"back", "B"}, {"deck_id", "d"}};
  store_put(s, "cards", legacy);
  records_upkeep(s, 20);
  // The new note's id is "n" plus the card's id. The card keeps its own id, so it doesn't follow
  // the "c…-ord" pattern of generated cards.
  const json& n = note(s, "nk1");
  EXPECT_EQ(json_get_string(n, "f:Front"), "F");
  EXPECT_EQ(json_get_string(n, "f:Back"), "B");
  const json& k = card(s, "k1");
  EXPECT_EQ(json_get_string(k, "note_id"), "nk1");
  // The same upkeep call also caches the texts, so no separate refresh is needed here.
  EXPECT_EQ(json_get_int64(k, "text_v", -1), note_text_version(s, n));
  EXPECT_EQ(json_get_string(k, "front"), "F");
}
