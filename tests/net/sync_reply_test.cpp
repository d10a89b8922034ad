// What one sync run sends and how its reply is merged into the Store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/store.h"
#include "core/timeid.h"
#include "net/sync.h"
#include "support/store_fixture.h"

namespace {

json remote_record(const std::string& id, int64_t updated_at, json fields = json::object()) {
  fields["id"] = id;
  fields["created_at"] = 1;
  fields["updated_at"] = updated_at;
  fields["deleted"] = false;
  return fields;
}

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
  store.changed = false;
  const size_t dirty = store.dirty.size();

  SyncReply reply = ok_reply(99, {{"subjects", remote_record("s2", 5)}});
  reply.ok = false;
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
  SyncRequest request = sync_make_request(store, "u", "t");
  // Edited while the run was in flight: goes with the next run.
  (*store_get(store, "subjects", "edited"))["name"] = "after";
  store_touch(store, "subjects", "edited");
  store.changed = false;

  SyncReply reply = ok_reply(1234, {{"subjects", remote_record("new", 10, {{"name", "From afar"}})},
                                    {"settings", remote_record("x", 10)},
                                    {"", remote_record("y", 10)},
                                    {"Subjects", remote_record("z", 10)}});
  reply.sent = request.changes;
  EXPECT_EQ(sync_apply_reply(store, reply), 1);
  ASSERT_NE(store_get(store, "subjects", "new"), nullptr);
  EXPECT_EQ(json_get_string(*store_get(store, "subjects", "new"), "name"), "From afar");
  EXPECT_EQ(store.collections.count("settings"), 0u);
  EXPECT_EQ(store.collections.count("Subjects"), 0u);
  EXPECT_FALSE(store.dirty.contains("subjects/sent"));
  EXPECT_TRUE(store.dirty.contains("subjects/edited"));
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
  json tombstone = remote_record("s1", time_now_ms() + 60000);
  tombstone["deleted"] = true;
  EXPECT_EQ(sync_apply_reply(store, ok_reply(5, {{"subjects", tombstone}})), 3);
  EXPECT_EQ(store_get(store, "topics", "t1"), nullptr);
  EXPECT_TRUE(store.dirty.contains("topics/t1"));  // the removal is pushed back
}

TEST(SyncApply, AResetMarksEveryRecordDirty) {
  Store store;
  put(store, "subjects", "s1");
  put(store, "decks", "d1");
  store_remove(store, "decks", "d1");
  store.dirty.clear();
  SyncReply reply = ok_reply(3);
  reply.reset = true;
  sync_apply_reply(store, reply);
  EXPECT_TRUE(store.dirty.contains("subjects/s1"));
  EXPECT_TRUE(store.dirty.contains("decks/d1"));
  // A reply that changed no record costs no pass of the upkeep over the store.
  EXPECT_EQ(store_count(store, "notetypes"), 0);
}

}  // namespace
