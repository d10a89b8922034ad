// What one sync run sends and how its reply is merged into the Store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/notes/cardgen.h"
#include "core/store.h"
#include "core/timeid.h"
#include "net/sync.h"
#include "support/store_fixture.h"

namespace {

// Checks the two halves of a sync run without a network: sync_make_request turns the store's dirty
// records into a request, and sync_apply_reply merges a hand-made SyncReply back and returns how
// many records changed. Replies are built from remote_record and ok_reply, and the time stamp
// given to a record decides whether it beats the local copy. Where clearing of dirty records
// matters, a test must also fill `reply.sent`, since the merge goes by that list.
json remote_record(const std::string& id, int64_t updated_at, json fields = json::object()) {
  fields["id"] = id;
  fields["created_at"] = 1;
  fields["updated_at"] = updated_at;
  fields["deleted"] = false;
  return fields;
}

// Leaves `sent` empty, so merging such a reply clears no dirty record unless the test fills it in.
SyncReply ok_reply(int64_t cursor, std::vector<StoreChange> changes = {}) {
  SyncReply reply;
  reply.ok = true;
  reply.cursor = cursor;
  reply.changes = std::move(changes);
  return reply;
}

TEST(SyncRequest, CarriesAddressTokenCursorAndEveryDirtyRecordInKeyOrder) {
  Store store;
  put(store, "subjects", "s2", {{"name", "Maths"}});
  put(store, "decks", "d1", {{"name", "Words"}});
  put(store, "subjects", "s1", {{"name", "Biology"}});
  store_remove(store, "subjects", "s1");
  store.sync_cursor = 41;

  const SyncRequest request = sync_make_request(store, "https://a.test", "tok");
  EXPECT_EQ(request.server_url, "https://a.test");
  EXPECT_EQ(request.token, "tok");
  EXPECT_EQ(request.cursor, 41);
  std::vector<std::string> keys;
  for (const StoreChange& c : request.changes) keys.push_back(c.collection + "/" + json_get_string(c.record, "id"));
  // Sorted by "collection/id" and not by time of change: s2 was put first but comes last.
  EXPECT_EQ(keys, (std::vector<std::string>{"decks/d1", "subjects/s1", "subjects/s2"}));
  EXPECT_TRUE(json_get_bool(request.changes[1].record, "deleted", false));  // the tombstone goes too
  EXPECT_EQ(json_get_string(request.changes[2].record, "name"), "Maths");

  // Nothing waiting: the run still asks with its cursor.
  store.dirty.clear();
  const SyncRequest empty = sync_make_request(store, "https://a.test", "tok");
  EXPECT_TRUE(empty.changes.empty());
  EXPECT_EQ(empty.cursor, 41);
}

TEST(SyncApply, AFailedReplyChangesNothing) {
  Store store;
  put(store, "subjects", "s1");
  store.sync_cursor = 7;
  // The put above set this flag, so it is cleared to show that the failed reply does not set it
  // again.
  store.changed = false;
  const size_t dirty = store.dirty.size();

  SyncReply reply = ok_reply(99, {{"subjects", remote_record("s2", 5)}});
  reply.ok = false;
  // The reply carries changes, a new cursor and a sent list, so `ok` being false is the only thing
  // that holds the merge back.
  reply.sent = store_dirty_changes(store);
  EXPECT_EQ(sync_apply_reply(store, reply), 0);
  EXPECT_EQ(store.sync_cursor, 7);
  EXPECT_EQ(store.dirty.size(), dirty);
  EXPECT_FALSE(store.changed);
  EXPECT_EQ(store_get(store, "subjects", "s2"), nullptr);
}

TEST(SyncApply, StoresKnownCollectionsOnlyClearsWhatWasSentAndTakesTheCursor) {
  Store store;
  put(store, "subjects", "sent", {{"name", "as sent"}});
  put(store, "subjects", "edited", {{"name", "before"}});
  // Holds the records as they are now. The edit below leaves the request with the old "before".
  SyncRequest request = sync_make_request(store, "u", "t");
  // Edited while the run was in flight: goes with the next run.
  (*store_get(store, "subjects", "edited"))["name"] = "after";
  store_touch(store, "subjects", "edited");
  store.changed = false;

  // Four changes, but only one counts: "settings" and the empty name are no known collections, and
  // "Subjects" fails because case matters.
  SyncReply reply = ok_reply(1234, {{"subjects", remote_record("new", 10, {{"name", "From afar"}})},
                                    {"settings", remote_record("x", 10)},
                                    {"", remote_record("y", 10)},
                                    {"Subjects", remote_record("z", 10)}});
  reply.sent = request.changes;
  EXPECT_EQ(sync_apply_reply(store, reply), 1);
  ASSERT_NE(store_get(store, "subjects", "new"), nullptr);
  EXPECT_EQ(json_get_string(*store_get(store, "subjects", "new"), "name"), "From afar");
  // Not even an empty collection may be created for an unknown name.
  EXPECT_EQ(store.collections.count("settings"), 0u);
  EXPECT_EQ(store.collections.count("Subjects"), 0u);
  EXPECT_FALSE(store.dirty.contains("subjects/sent"));
  // The record has changed since it was sent, so clearing it would lose "after" for the server.
  EXPECT_TRUE(store.dirty.contains("subjects/edited"));
  // A record that came from the server must not be marked, or it would be sent straight back.
  EXPECT_FALSE(store.dirty.contains("subjects/new"));
  EXPECT_EQ(store.sync_cursor, 1234);
  EXPECT_TRUE(store.changed);  // saved soon
  // The upkeep ran: the built-in note types are there.
  EXPECT_GT(store_count(store, "notetypes"), 0);
}

TEST(SyncApply, ADeletedParentTakesItsChildrenAndCountsThem) {
  Store store;
  put(store, "subjects", "s1", {{"name", "Biology"}});
  put(store, "topics", "t1", {{"subject_id", "s1"}});
  put(store, "topics", "t2", {{"subject_id", "s1"}});
  // A minute ahead, so that the tombstone is later than the local subject and wins.
  json tombstone = remote_record("s1", time_now_ms() + 60000);
  tombstone["deleted"] = true;
  // One for the subject and one for each of its two topics, which the reply did not mention.
  EXPECT_EQ(sync_apply_reply(store, ok_reply(5, {{"subjects", tombstone}})), 3);
  EXPECT_EQ(store_get(store, "topics", "t1"), nullptr);
  EXPECT_TRUE(store.dirty.contains("topics/t1"));  // the removal is pushed back
}

// A reply that leaves a live note without a live card: its cards are made
// again, in the deck of the card the reply deleted when there was one, and
// counted.
TEST(SyncApply, ANoteLeftWithoutCardsGetsThemAgain) {
  auto tombstone = [](const json& record) {
    // Keeps only the id of the record, as a tombstone needs no other fields, and is dated ahead to
    // beat the local copy.
    json t = remote_record(json_get_string(record, "id"), time_now_ms() + 60000);
    t["deleted"] = true;
    return t;
  };
  {
    SCOPED_TRACE("its card deleted elsewhere, the note edited here");
    Store store;
    // Comes before d1, so a card that simply went into the first deck would land here. Finding it
    // in d1 shows that the deleted card's deck was used.
    put(store, "decks", "d0", {{"name", "Art"}});
    put(store, "decks", "d1", {{"name", "Biology"}});
    const std::string note = json_get_string(
        note_add(store, "d1", "nt-basic", {{"Front", "Cell"}, {"Back", "Life"}}, {}, day_today(), json::object()),
        "id");
    // A copy and not the pointer, because the merge deletes the record it points to.
    const json card = *note_cards(store, note).at(0);
    store.dirty.clear();
    // The card's tombstone, the note's own change: 1 + the note given a card.
    EXPECT_EQ(sync_apply_reply(store, ok_reply(5, {{"cards", tombstone(card)}})), 2);
    const std::vector<json*> cards = note_cards(store, note);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(json_get_string(*cards[0], "deck_id"), "d1");
    EXPECT_EQ(json_get_string(*cards[0], "front"), "Cell");
    EXPECT_TRUE(store.dirty.contains("cards/" + json_get_string(*cards[0], "id")));  // it goes to the server
  }
  {
    SCOPED_TRACE("deleted here, edited elsewhere");
    Store store;
    put(store, "decks", "d1", {{"name", "Biology"}});
    const json note =
        note_add(store, "d1", "nt-basic", {{"Front", "Cell"}, {"Back", "Life"}}, {}, day_today(), json::object());
    const std::string id = json_get_string(note, "id");
    // Deletes the card too, so the returning note finds none and needs a new one.
    note_delete(store, id);
    // Copied from the note as it was before the deletion, so the record is alive and, with its
    // later time, beats the tombstone.
    json edited = note;
    edited["f:Front"] = "Cell membrane";
    edited["updated_at"] = time_now_ms() + 60000;
    // One for the note that came back and one for giving it a card.
    EXPECT_EQ(sync_apply_reply(store, ok_reply(5, {{"cardnotes", edited}})), 2);
    const std::vector<json*> cards = note_cards(store, id);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(json_get_string(*cards[0], "deck_id"), "d1");  // the first deck: nothing here tells another
    EXPECT_EQ(json_get_string(*cards[0], "front"), "Cell membrane");
  }
  {
    SCOPED_TRACE("a note that still has its card");
    Store store;
    put(store, "decks", "d1", {{"name", "Biology"}});
    const json note =
        note_add(store, "d1", "nt-basic", {{"Front", "Cell"}, {"Back", "Life"}}, {}, day_today(), json::object());
    json edited = note;
    edited["f:Back"] = "Unit of life";
    edited["updated_at"] = time_now_ms() + 60000;
    // Only the note counts. It still has its card, so none is made and there must be no second
    // one.
    EXPECT_EQ(sync_apply_reply(store, ok_reply(5, {{"cardnotes", edited}})), 1);
    EXPECT_EQ(note_cards(store, json_get_string(note, "id")).size(), 1u);
  }
}

TEST(SyncApply, AResetMarksEveryRecordDirty) {
  Store store;
  put(store, "subjects", "s1");
  put(store, "decks", "d1");
  // Leaves a tombstone, which a reset has to mark as well; otherwise the server would not learn of
  // the deletion again.
  store_remove(store, "decks", "d1");
  store.dirty.clear();
  SyncReply reply = ok_reply(3);
  // The reply has no changes and nothing was sent, so the dirty marks below come from this flag
  // alone.
  reply.reset = true;
  sync_apply_reply(store, reply);
  EXPECT_TRUE(store.dirty.contains("subjects/s1"));
  EXPECT_TRUE(store.dirty.contains("decks/d1"));
  // A reply that changed no record costs no pass of the upkeep over the store.
  EXPECT_EQ(store_count(store, "notetypes"), 0);
}

}  // namespace
