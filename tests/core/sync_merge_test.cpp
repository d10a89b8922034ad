/*
 * Checks how two versions of a record are merged and how the store takes in, queues and
 * acknowledges changes exchanged with another copy. "_ft" maps a field to the time it last
 * changed; record_merge decides by field or group with those times, and by whole record when
 * neither side has them or one side is a tombstone. store_apply_remote and store_merge_document
 * bring other versions into the store but treat the dirty queue differently: a received winner
 * leaves it, a restored one enters it. store_dirty_changes takes a snapshot of the queue, and
 * store_clear_sent later drops the keys whose records have not changed since. Tests that need
 * exact times use place, because a put issues its own.
 */
#include "core/store.h"
#include "support/store_written.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

json rec(const std::string& id, json fields = json::object()) {
  fields["id"] = id;
  return fields;
}

// Acts as a local change: the record is stamped and marked dirty, unlike with place below.
json& put(Store& s, const std::string& coll, json r) { return store_put(s, coll, r); }

// Places a record exactly as given, without stamping or marking it.
void place(Store& s, const std::string& coll, const json& r) {
  // The record needs a text "id". Slot and remembered text are set together, because a later touch
  // without that text has nothing to compare with and stamps no field.
  s.collections[coll][r["id"].get<std::string>()] = r;
  store_remember_written(s, coll, r);
}

// The group holding "due" and "ease"; the index relies on the order of store_field_groups().
const std::vector<std::string>& schedule_group() { return store_field_groups()[0]; }

}  // namespace

TEST(SyncMergeTest, GroupsAndHelpers) {
  const FieldGroups& g = store_field_groups();
  // Members of a group are stamped together and merged as one unit, so moving a field in or out of
  // a group changes the outcome of merges. These sizes and lists pin the membership.
  ASSERT_EQ(g.size(), 5u);
  EXPECT_EQ(g[0].size(), 15u);
  EXPECT_EQ(g[1], (std::vector<std::string>{"done", "done_day"}));
  EXPECT_EQ(g[2].size(), 7u);
  EXPECT_EQ(g[3], (std::vector<std::string>{"status", "minutes_done"}));
  EXPECT_EQ(g[4].size(), 15u);
  EXPECT_EQ(&g, &store_field_groups());

  // These keys are bookkeeping: a change in them does not stamp a field. The match is exact, so
  // "ID" is an ordinary field.
  for (const char* k : {"id", "_ft", "deleted", "created_at", "updated_at"}) EXPECT_TRUE(record_is_meta_key(k));
  EXPECT_FALSE(record_is_meta_key("title"));
  EXPECT_FALSE(record_is_meta_key("ID"));

  // Field times count when "_ft" is an object with at least one entry; an empty object or an array
  // is the same as having none.
  EXPECT_FALSE(record_has_field_times(json::object()));
  EXPECT_FALSE(record_has_field_times({{"_ft", json::object()}}));
  EXPECT_FALSE(record_has_field_times({{"_ft", json::array({1})}}));
  EXPECT_TRUE(record_has_field_times({{"_ft", {{"a", 1}}}}));

  EXPECT_EQ(record_field_time({{"_ft", {{"a", 7}}}}, "a"), 7);
  // Zero means no usable time, whether the entry is missing, is text, or sits in something that is
  // not an object. A positive time therefore beats it in a merge.
  EXPECT_EQ(record_field_time({{"_ft", {{"a", 7}}}}, "b"), 0);
  EXPECT_EQ(record_field_time({{"_ft", {{"a", "7"}}}}, "a"), 0);
  EXPECT_EQ(record_field_time({{"_ft", json::array({7})}}, "a"), 0);
  EXPECT_EQ(record_field_time(json::array(), "a"), 0);
}

TEST(SyncMergeTest, StampingChangedFields) {
  Store s;
  // One scheduling field stamps the whole group, members the card lacks included.
  put(s, "cards", rec("c", {{"front", "q"}, {"due", 3}, {"ease", 2.5}}));
  json& c = *store_get(s, "cards", "c");
  EXPECT_FALSE(c.contains("_ft"));
  c["due"] = 9;
  store_touch(s, "cards", "c");
  int64_t t1 = c["updated_at"];
  ASSERT_TRUE(c["_ft"].is_object());
  // 15 is the size of the whole group, although the card holds just two of its members.
  EXPECT_EQ(c["_ft"].size(), 15u);
  for (const std::string& m : schedule_group()) EXPECT_EQ(c["_ft"][m], t1) << m;
  EXPECT_FALSE(c["_ft"].contains("front"));

  // A removed field counts as changed; the times already held stay unless restamped.
  json next = c;
  next.erase("front");
  json& c2 = store_put(s, "cards", next);
  int64_t t2 = c2["updated_at"];
  EXPECT_EQ(c2["_ft"]["front"], t2);
  // "due" did not change in this put, so it keeps t1. The time of "front" outlives the field
  // itself, which lets a merge tell a removal from a field that was never there.
  EXPECT_EQ(c2["_ft"]["due"], t1);

  // Only bookkeeping changes (and 1 vs 1.0) stamp nothing.
  put(s, "decks", rec("d", {{"n", 1}}));
  // The given "deleted" is overridden: a put makes the record live, as the store_get below shows
  // by finding it.
  put(s, "decks", rec("d", {{"n", 1.0}, {"created_at", 1}, {"deleted", true}}));
  store_touch(s, "decks", "d");
  EXPECT_FALSE(store_get(s, "decks", "d")->contains("_ft"));

  // A put without "_ft" keeps the stored times; a field changed twice carries the later time.
  put(s, "decks", rec("d", {{"n", 2}}));
  json& d = put(s, "decks", rec("d", {{"n", 3}, {"m", 1}}));
  // "n" was already stamped by the previous put, going from 1.0 to 2; the change to 3 replaces
  // that time, while "m" is stamped for being new.
  EXPECT_EQ(d["_ft"]["n"], d["updated_at"]);
  EXPECT_EQ(d["_ft"]["m"], d["updated_at"]);

  // "_ft" of the wrong kind is replaced by an object when something is stamped.
  json& e = put(s, "decks", rec("e", {{"n", 1}}));
  e["_ft"] = json::array({1});
  e["n"] = 2;
  EXPECT_NO_THROW(store_touch(s, "decks", "e"));
  EXPECT_EQ(e["_ft"], json({{"n", e["updated_at"]}}));
}

TEST(SyncMergeTest, UnreadableBaselineStampsNothing) {
  Store s;
  put(s, "decks", rec("d", {{"n", 1}}));
  // Text that does not parse leaves the store unable to tell which fields changed, so it stamps
  // none of them. The put still goes through, is queued, and writes a readable text for the next
  // comparison.
  s.collections["decks"]["d"].written = SharedText("{not json");
  s.dirty.clear();
  json& d = put(s, "decks", rec("d", {{"n", 2}}));
  EXPECT_FALSE(d.contains("_ft"));
  EXPECT_EQ(d["n"], 2);
  EXPECT_TRUE(s.dirty.contains("decks/d"));
  EXPECT_EQ(written_texts(s)["decks/d"], json_dump(d, -1));

  // An empty SharedText stands for a record with no remembered text and leads to the same result.
  s.collections["decks"]["d"].written = SharedText();
  d["n"] = 3;
  store_touch(s, "decks", "d");
  EXPECT_FALSE(d.contains("_ft"));
}

TEST(SyncMergeTest, WholeRecordOrder) {
  json a = {{"id", "x"}, {"updated_at", 5}, {"t", "a"}};
  json b = {{"id", "x"}, {"updated_at", 5}, {"t", "b"}};
  json later = {{"id", "x"}, {"updated_at", 6}, {"t", "a"}};
  // Time is compared first: 6 beats 5 although the text "a" sorts before "b".
  EXPECT_TRUE(record_is_newer(later, b));
  EXPECT_FALSE(record_is_newer(b, later));
  // At equal times the greater text decides. Both sides can work that out alone, so they agree
  // without talking to each other.
  EXPECT_TRUE(record_is_newer(b, a));
  EXPECT_FALSE(record_is_newer(a, b));
  // The order is strict, so a record is not newer than itself and an identical version causes no
  // change.
  EXPECT_FALSE(record_is_newer(a, a));

  // Without field times the whole record is taken, the same either way round.
  EXPECT_EQ(record_merge(a, later), later);
  EXPECT_EQ(record_merge(later, a), later);
  EXPECT_EQ(record_merge(a, b), b);
  EXPECT_EQ(record_merge(b, a), b);
  json a2 = a;
  EXPECT_EQ(record_merge(a, a2), a);

  // Tombstone against a live record with field times: still whole by "updated_at".
  json live = {{"id", "x"}, {"updated_at", 9}, {"t", "z"}, {"_ft", {{"t", 9}}}};
  json tomb = {{"id", "x"}, {"updated_at", 10}, {"deleted", true}, {"created_at", 1}};
  // The tombstone's 10 beats the live record's 9 even though "t" has a field time. Merging by
  // field here would give a mix of a removed and a live record.
  EXPECT_EQ(record_merge(live, tomb), tomb);
  EXPECT_EQ(record_merge(tomb, live), tomb);
  tomb["updated_at"] = 8;
  EXPECT_EQ(record_merge(live, tomb), live);
  EXPECT_EQ(record_merge(tomb, live), live);
}

TEST(SyncMergeTest, FieldMerge) {
  // The text in what is printed when a case fails. Each expected result includes "deleted" as
  // false, since a field merge writes that key even when neither side has it.
  struct Case {
    const char* what;
    json local, remote, expected;
  };
  // In the first case "a" has times 5 and 2, so the local 1 stays; "b" has 1 and 7, so the remote
  // 2 is taken. "updated_at" becomes the larger of 5 and 7, "created_at" the smaller of 3 and 2.
  // In the group case "due" alone would favour the local 9 by text, but the remote side wins
  // through "ease" and brings its "due" of 1 along.
  const Case cases[] = {
      {"later field time wins per field",
       {{"id", "x"}, {"a", 1}, {"b", 1}, {"_ft", {{"a", 5}, {"b", 1}}}, {"updated_at", 5}, {"created_at", 3}},
       {{"id", "x"}, {"a", 2}, {"b", 2}, {"_ft", {{"a", 2}, {"b", 7}}}, {"updated_at", 7}, {"created_at", 2}},
       {{"id", "x"}, {"a", 1}, {"b", 2}, {"_ft", {{"a", 5}, {"b", 7}}}, {"updated_at", 7}, {"created_at", 2},
        {"deleted", false}}},
      {"tie goes to the greater text",
       {{"id", "x"}, {"title", "A"}, {"_ft", {{"title", 5}}}, {"updated_at", 5}},
       {{"id", "x"}, {"title", "B"}, {"_ft", {{"title", 5}}}, {"updated_at", 5}},
       {{"id", "x"}, {"title", "B"}, {"_ft", {{"title", 5}}}, {"updated_at", 5}, {"deleted", false}}},
      {"tie where one side lacks the field",
       {{"id", "x"}, {"title", "A"}, {"updated_at", 1}, {"_ft", {{"o", 1}}}},
       {{"id", "x"}, {"updated_at", 2}},
       {{"id", "x"}, {"title", "A"}, {"updated_at", 2}, {"deleted", false}}},
      {"newer removal drops the field",
       {{"id", "x"}, {"note", "old"}, {"keep", 1}, {"_ft", {{"note", 3}}}, {"updated_at", 3}},
       {{"id", "x"}, {"keep", 1}, {"_ft", {{"note", 8}}}, {"updated_at", 8}},
       {{"id", "x"}, {"keep", 1}, {"_ft", {{"note", 8}}}, {"updated_at", 8}, {"deleted", false}}},
      {"group taken whole on a tie",
       {{"id", "x"}, {"due", 9}, {"ease", 1}, {"_ft", {{"due", 4}, {"ease", 4}}}, {"updated_at", 4}},
       {{"id", "x"}, {"due", 1}, {"ease", 2}, {"_ft", {{"due", 4}, {"ease", 4}}}, {"updated_at", 4}},
       // "ease" leads the group, so the remote side's text is greater.
       {{"id", "x"}, {"due", 1}, {"ease", 2}, {"_ft", {{"due", 4}, {"ease", 4}}}, {"updated_at", 4},
        {"deleted", false}}},
      {"times of fields neither has are dropped; no created_at on either side",
       {{"id", "x"}, {"a", 1}, {"_ft", {{"a", 2}, {"gone", 9}}}, {"updated_at", 9}},
       {{"id", "x"}, {"a", 1}, {"_ft", {{"a", 2}}}, {"updated_at", 2}},
       {{"id", "x"}, {"a", 1}, {"_ft", {{"a", 2}}}, {"updated_at", 9}, {"deleted", false}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(record_merge(c.local, c.remote), c.expected) << c.what;
    // Either side may be the local one: the winner is the same.
    json swapped = record_merge(c.remote, c.local);
    // Two copies that merge each other's version in opposite roles must end with the same record,
    // or they would keep sending corrections back and forth.
    EXPECT_EQ(swapped, c.expected) << c.what << " (swapped)";
  }
}

TEST(SyncMergeTest, MergeOfHostileRecordsNeverThrows) {
  // The local side has an array as "_ft", text as its creation time and a number too large for
  // int64_t as its update time, so reading each of them has to fall back or clamp.
  const json local = {{"id", "x"},          {"created_at", "yesterday"}, {"updated_at", 1e300},
                      {"_ft", json::array()}, {"a", 1},                    {"deleted", "no"}};
  const json remotes[] = {
      {{"id", "x"}, {"created_at", 5}, {"_ft", {{"a", "late"}, {"b", 1e300}}}, {"b", 2}},
      {{"id", 12}, {"_ft", "zz"}, {"a", 3}},
      {{"id", "x"}, {"deleted", true}, {"updated_at", std::numeric_limits<uint64_t>::max()}},
      {{"id", "x"}, {"_ft", {{"a", -1e300}}}, {"a", json::array({json::object()})}},
  };
  for (const json& r : remotes) {
    EXPECT_NO_THROW({
      json m1 = record_merge(local, r);
      json m2 = record_merge(r, local);
      EXPECT_TRUE(m1.is_object());
    }) << r.dump();
    // A fresh store per case keeps one merge result from becoming the next case's local side. The
    // remote with a numeric id is ignored instead of merged.
    Store s;
    place(s, "cards", local);
    EXPECT_NO_THROW(store_apply_remote(s, "cards", r)) << r.dump();
  }
  json m = record_merge(local, remotes[0]);
  // "yesterday" is not a number, so the other side's 5 is used alone.
  EXPECT_EQ(m["created_at"], 5);
  // The field time 1e300 is capped at 9000000000000000000, a little under the int64_t maximum of
  // about 9.22e18.
  EXPECT_EQ(m["_ft"]["b"], 9000000000000000000LL);
  EXPECT_EQ(m["b"], 2);
}

TEST(SyncMergeTest, ApplyRemote) {
  Store s;
  // A new record is stored as received and not sent back.
  s.dirty.insert("cards/r");
  json remote = {{"id", "r"}, {"front", "q"}, {"updated_at", 10}, {"created_at", 1}, {"deleted", false}};
  int64_t gen = s.generation;
  EXPECT_TRUE(store_apply_remote(s, "cards", remote));
  EXPECT_EQ(s.collections["cards"]["r"], remote);
  EXPECT_FALSE(s.dirty.contains("cards/r"));
  // The remembered text matches the record as received, so a later local edit is compared with
  // what the other side already has.
  EXPECT_EQ(written_texts(s)["cards/r"], json_dump(remote, -1));
  EXPECT_NE(s.generation, gen);
  EXPECT_TRUE(s.changed);

  // The same record again changes nothing.
  s.changed = false;
  gen = s.generation;
  EXPECT_FALSE(store_apply_remote(s, "cards", remote));
  EXPECT_EQ(s.generation, gen);
  EXPECT_FALSE(s.changed);
  EXPECT_TRUE(s.dirty.empty());

  // Equal, except that the stored "_ft" names a field neither has: dropped, so it changes and is sent.
  json with_stale = remote;
  with_stale["_ft"] = {{"gone", 3}};
  place(s, "cards", with_stale);
  json remote_ft = remote;
  remote_ft["_ft"] = {{"gone", 3}};
  // Both sides name "gone", yet the merge drops its time because neither has the field. The result
  // differs from the stored record, hence true, and from the received one, hence the dirty key.
  EXPECT_TRUE(store_apply_remote(s, "cards", remote_ft));
  EXPECT_FALSE(s.collections["cards"]["r"].contains("_ft"));
  EXPECT_TRUE(s.dirty.contains("cards/r"));

  // Each side brings one newer field: both survive and the result is sent.
  place(s, "cards", {{"id", "m"}, {"a", 1}, {"b", 1}, {"_ft", {{"a", 20}, {"b", 1}}}, {"updated_at", 20}});
  s.dirty.clear();
  // "a" has times 20 and 1, so the local 1 stays; "b" has 1 and 30, so the remote 2 comes in. The
  // mix equals neither side, so the sender does not have it yet.
  EXPECT_TRUE(store_apply_remote(s, "cards", {{"id", "m"}, {"a", 2}, {"b", 2}, {"_ft", {{"a", 1}, {"b", 30}}},
                                              {"updated_at", 30}}));
  EXPECT_EQ(s.collections["cards"]["m"]["a"], 1);
  EXPECT_EQ(s.collections["cards"]["m"]["b"], 2);
  EXPECT_TRUE(s.dirty.contains("cards/m"));

  // A received version that wins whole takes the key out of dirty.
  json newer = {{"id", "m"}, {"a", 5}, {"b", 5}, {"_ft", {{"a", 40}, {"b", 40}}}, {"updated_at", 40},
                {"created_at", 0}, {"deleted", false}};
  EXPECT_TRUE(store_apply_remote(s, "cards", newer));
  EXPECT_EQ(s.collections["cards"]["m"], newer);
  EXPECT_FALSE(s.dirty.contains("cards/m"));

  // No id, an empty id or a non-object: ignored, nothing created.
  gen = s.generation;
  EXPECT_FALSE(store_apply_remote(s, "other", {{"front", "q"}}));
  EXPECT_FALSE(store_apply_remote(s, "other", {{"id", ""}}));
  EXPECT_FALSE(store_apply_remote(s, "other", {{"id", 5}}));
  EXPECT_FALSE(store_apply_remote(s, "other", json::array({{{"id", "a"}}})));
  // The id has to be checked before the collection is looked up, or a rejected record would leave
  // an empty "other" behind.
  EXPECT_FALSE(s.collections.contains("other"));
  EXPECT_EQ(s.generation, gen);
}

TEST(SyncMergeTest, MarkAllDirtyAndDirtyChanges) {
  Store s;
  int64_t gen = s.generation;
  // Marking sets changed and moves the generation even with no records to queue.
  store_mark_all_dirty(s);
  EXPECT_TRUE(s.changed);
  EXPECT_NE(s.generation, gen);
  EXPECT_TRUE(s.dirty.empty());

  place(s, "tasks", {{"id", "t1"}, {"updated_at", 1}});
  place(s, "decks", {{"id", "d1"}, {"updated_at", 1}, {"deleted", true}});
  place(s, "decks", {{"id", "d0"}, {"updated_at", 1}});
  store_mark_all_dirty(s);
  // The tombstone "d1" is queued like a live record, since a removal has to reach the other side
  // too.
  EXPECT_EQ(s.dirty, (std::set<std::string, std::less<>>{"decks/d0", "decks/d1", "tasks/t1"}));

  // Neither key leads to a record: one names an absent id, the other has no "/" to split at. Both
  // are skipped when the changes are collected, so three remain, and the absent id's key stays in
  // the queue.
  s.dirty.insert("tasks/missing");
  s.dirty.insert("noslash");
  auto changes = store_dirty_changes(s);
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].collection, "decks");
  EXPECT_EQ(changes[0].record["id"], "d0");
  EXPECT_EQ(changes[1].record["deleted"], true);
  EXPECT_EQ(changes[2].collection, "tasks");
  EXPECT_TRUE(s.dirty.contains("tasks/missing"));

  // An id holding a "/" splits at the first one.
  place(s, "notes", {{"id", "a/b"}, {"updated_at", 1}});
  // The collection is "notes" and the id "a/b". Splitting at the last slash would look for a
  // collection named "notes/a".
  s.dirty = {"notes/a/b"};
  changes = store_dirty_changes(s);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].record["id"], "a/b");
}

TEST(SyncMergeTest, ClearSentKeepsRecordsChangedSince) {
  Store s;
  put(s, "tasks", rec("a", {{"t", 1}}));
  put(s, "tasks", rec("b", {{"t", 1}}));
  put(s, "tasks", rec("c", {{"t", 1}}));
  // The changes hold the records as they were at this moment, so the edits below do not alter what
  // counts as sent.
  auto sent = store_dirty_changes(s);
  ASSERT_EQ(sent.size(), 3u);
  store_touch(s, "tasks", "b");  // changed while the request was out
  store_remove(s, "tasks", "c");
  s.changed = false;
  int64_t gen = s.generation;
  // A sent change whose record is not in the store is passed over without effect.
  sent.push_back(StoreChange{"tasks", {{"id", "zz"}}});
  store_clear_sent(s, sent);
  // "a" is as it was when sent, so its key goes. "b" has a later stamp and "c" has become a
  // tombstone, so dropping their keys would lose those newer states.
  EXPECT_EQ(s.dirty, (std::set<std::string, std::less<>>{"tasks/b", "tasks/c"}));
  // Clearing keys touches no record, so neither changed nor the generation moves.
  EXPECT_FALSE(s.changed);
  EXPECT_EQ(s.generation, gen);
}

TEST(SyncMergeTest, MergeDocumentRestore) {
  // Wraps the records in the same layout store_load_json reads: "collections", then the collection
  // name, then an array.
  auto doc = [](json records) { return json{{"collections", {{"tasks", std::move(records)}}}}; };

  Store s;
  place(s, "tasks", {{"id", "a"}, {"t", "new"}, {"updated_at", 50}});
  place(s, "tasks", {{"id", "b"}, {"t", "new"}, {"updated_at", 50}});
  s.changed = false;

  // All older, no field times: nothing counted or marked.
  EXPECT_EQ(store_merge_document(s, doc({{{"id", "a"}, {"t", "old"}, {"updated_at", 10}},
                                         {{"id", "b"}, {"t", "old"}, {"updated_at", 10}}})),
            0);
  EXPECT_TRUE(s.dirty.empty());
  EXPECT_FALSE(s.changed);
  EXPECT_EQ(s.collections["tasks"]["a"]["t"], "new");

  // Newer versions and new records are taken and marked to be sent.
  EXPECT_EQ(store_merge_document(s, doc({{{"id", "a"}, {"t", "newest"}, {"updated_at", 60}},
                                         {{"id", "n"}, {"t", "added"}, {"updated_at", 1}}})),
            2);
  EXPECT_EQ(s.collections["tasks"]["a"]["t"], "newest");
  EXPECT_EQ(s.collections["tasks"]["n"]["t"], "added");
  // A record taken from the document is queued even when it wins whole, unlike in
  // store_apply_remote, because the other side has not sent it. "n" is accepted despite its time
  // of 1, as no stored version competes with it.
  EXPECT_EQ(s.dirty, (std::set<std::string, std::less<>>{"tasks/a", "tasks/n"}));
}

TEST(SyncMergeTest, RestoreNeverDeletesLiveRecords) {
  Store s;
  place(s, "tasks", {{"id", "live"}, {"t", "x"}, {"updated_at", 50}});
  place(s, "tasks", {{"id", "gone"}, {"deleted", true}, {"created_at", 0}, {"updated_at", 20}});
  s.changed = false;
  int64_t gen = s.generation;

  json tomb_live = {{"id", "live"}, {"deleted", true}, {"created_at", 0}, {"updated_at", 99}};
  // At 99 against 50 this tombstone would win in record_merge. The restore skips it before
  // merging, so it is not counted and the generation stays put.
  EXPECT_EQ(store_merge_document(s, {{"collections", {{"tasks", json::array({tomb_live})}}}}), 0);
  EXPECT_NE(store_get(s, "tasks", "live"), nullptr);
  EXPECT_EQ(s.collections["tasks"]["live"]["t"], "x");
  EXPECT_TRUE(s.dirty.empty());
  EXPECT_FALSE(s.changed);
  EXPECT_EQ(s.generation, gen);

  // Tombstones for absent ids, or over stored tombstones, merge as usual.
  json tomb_new = {{"id", "fresh"}, {"deleted", true}, {"created_at", 0}, {"updated_at", 5}};
  json tomb_gone = {{"id", "gone"}, {"deleted", true}, {"created_at", 0}, {"updated_at", 30}};
  json live_other = {{"id", "other"}, {"t", "y"}, {"updated_at", 5}};
  EXPECT_EQ(store_merge_document(
                s, {{"collections", {{"tasks", json::array({tomb_live, tomb_new, tomb_gone, live_other})}}}}),
            3);
  // Three of the four count: "fresh" and "other" are new, and "gone" moves from 20 to 30. The
  // tombstone for "live" is skipped again.
  EXPECT_TRUE(store_was_deleted(s, "tasks", "fresh"));
  EXPECT_EQ(s.collections["tasks"]["gone"]["updated_at"], 30);
  EXPECT_NE(store_get(s, "tasks", "live"), nullptr);
  EXPECT_EQ(s.dirty, (std::set<std::string, std::less<>>{"tasks/fresh", "tasks/gone", "tasks/other"}));

  // A newer live version in the backup revives a stored tombstone.
  json revived = {{"id", "gone"}, {"t", "back"}, {"updated_at", 40}};
  // 40 is later than the tombstone's 30, so the live version wins. The protection works one way: a
  // document can bring a record back but not remove a live one.
  EXPECT_EQ(store_merge_document(s, {{"collections", {{"tasks", json::array({revived})}}}}), 1);
  EXPECT_NE(store_get(s, "tasks", "gone"), nullptr);
}
