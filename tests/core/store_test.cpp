/*
 * Exercises the record store through its free functions: stamping, tombstones, reads, local
 * patches, purging, the change journal and the text snapshots. Records are JSON objects kept by
 * collection and id; a put or touch compares the fields with the text remembered at the last write
 * to decide which entries of "_ft" get a new time. A removed record keeps its slot as a tombstone
 * until a purge, so tests look into s.collections where store_get returns null. Edits made through
 * a reference or s.collections bypass stamping until store_touch runs. Many tests reset dirty or
 * changed, or save generation, and then check whether the next call moved them.
 */
#include "core/store.h"
#include "support/store_written.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/timeid.h"

namespace {

// The fields come by value so the id can be written into them; an "id" already present is
// overwritten.
json rec(const std::string& id, json fields = json::object()) {
  fields["id"] = id;
  return fields;
}

// store_put takes its record by non-const reference and moves from it, so a temporary cannot be
// passed directly. The by-value r gives it something to consume; the returned reference points
// into the store, not at r.
json& put(Store& s, const std::string& coll, json r) { return store_put(s, coll, r); }

bool is_hex32(const std::string& id) {
  return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

TEST(StoreTest, CollectionNamesAndGenerations) {
  const auto& names = store_collection_names();
  // The size plus the first, middle and last names pin the order, so inserting or moving a
  // collection shows up here.
  ASSERT_EQ(names.size(), 27u);
  EXPECT_EQ(names.front(), "decks");
  EXPECT_EQ(names[13], "revlog");
  EXPECT_EQ(names.back(), "audio");
  // Equal addresses mean both calls hand out one shared list.
  EXPECT_EQ(&names, &store_collection_names());

  int64_t g1 = store_next_generation();
  int64_t g2 = store_next_generation();
  EXPECT_EQ(g2, g1 + 1);

  Store a, b;
  // Two fresh stores differ in generation, so a number saved from one does not match the other.
  EXPECT_NE(a.generation, b.generation);
  EXPECT_FALSE(a.changed);
  EXPECT_EQ(a.last_created, 0);
  EXPECT_EQ(a.last_updated, 0);
  EXPECT_EQ(a.sync_cursor, 0);
}

TEST(StoreTest, CopyGetsNewGenerationAndSameContent) {
  Store a;
  put(a, "decks", rec("d1", {{"name", "Bio"}}));
  a.sync_cursor = 7;
  Store b(a);
  EXPECT_NE(b.generation, a.generation);
  EXPECT_EQ(b.collections, a.collections);
  EXPECT_EQ(b.dirty, a.dirty);
  EXPECT_EQ(written_texts(b), written_texts(a));
  EXPECT_EQ(b.last_updated, a.last_updated);
  EXPECT_EQ(b.sync_cursor, 7);
  EXPECT_TRUE(b.changed);

  Store c;
  // Both numbers are saved because assignment has to leave the source's generation alone and give
  // the target one that is neither its old number nor the source's.
  int64_t before_a = a.generation, before_c = c.generation;
  c = a;
  EXPECT_EQ(a.generation, before_a);
  EXPECT_NE(c.generation, before_c);
  EXPECT_NE(c.generation, a.generation);
  EXPECT_EQ(c.collections, a.collections);
  // Changing the copy leaves the source alone.
  store_remove(c, "decks", "d1");
  EXPECT_NE(store_get(a, "decks", "d1"), nullptr);
}

TEST(StoreTest, PutNewRecordsStampsStrictlyIncreasing) {
  Store s;
  int64_t gen = s.generation;
  json r = {{"name", "x"}};
  json& stored = store_put(s, "decks", r);
  EXPECT_TRUE(r.is_null());  // moved in
  std::string id = stored["id"];
  EXPECT_TRUE(is_hex32(id)) << id;
  // The returned reference is the stored slot itself, so later edits through it reach the store.
  EXPECT_EQ(&stored, store_get(s, "decks", id));
  EXPECT_EQ(stored["deleted"], false);
  // A first put has no earlier text to compare with, so no field times are written.
  EXPECT_FALSE(stored.contains("_ft"));
  EXPECT_TRUE(s.dirty.contains("decks/" + id));
  EXPECT_TRUE(s.changed);
  EXPECT_NE(s.generation, gen);
  // The remembered text is taken after stamping: it includes the id, "deleted" and both times. The
  // next put or touch is compared against it.
  EXPECT_EQ(written_texts(s).at("decks/" + id), json_dump(stored, -1));

  // Many puts within the same milliseconds still get distinct increasing stamps.
  int64_t last_c = stored["created_at"], last_u = stored["updated_at"];
  // When the clock has not passed the last stamp, the next stamp is the last one plus one: 1000,
  // 1001, 1002 within a single millisecond.
  for (int i = 0; i < 200; ++i) {
    json& x = put(s, "cards", json::object());
    int64_t c = x["created_at"], u = x["updated_at"];
    EXPECT_GT(c, last_c);
    EXPECT_GT(u, last_u);
    last_c = c;
    last_u = u;
  }
  // The store keeps the newest stamp of each kind, which is what lets the next one be placed above
  // it.
  EXPECT_EQ(s.last_created, last_c);
  EXPECT_EQ(s.last_updated, last_u);
}

TEST(StoreTest, PutIdsAndCreatedAt) {
  Store s;
  // Missing, empty or non-text ids give a fresh id written into the record.
  for (json bad : {json(nullptr), json(""), json(42), json::array({"a"})}) {
    json r = json::object();
    if (!bad.is_null()) r["id"] = bad;
    json& stored = store_put(s, "tasks", r);
    EXPECT_TRUE(is_hex32(json_get_string(stored, "id"))) << bad.dump();
  }
  // Four live records show that the fresh ids differ; a repeated id would have replaced an earlier
  // record.
  EXPECT_EQ(store_count(s, "tasks"), 4);

  // A present "created_at" is kept whatever it holds.
  EXPECT_EQ(put(s, "tasks", rec("z", {{"created_at", 0}}))["created_at"], 0);
  EXPECT_EQ(put(s, "tasks", rec("t", {{"created_at", "x"}}))["created_at"], "x");

  // Without one, a put over a stored record issues a new one.
  put(s, "tasks", rec("c", {{"created_at", 5}}));
  json& again = put(s, "tasks", rec("c"));
  // The 5 held by the stored record is not carried over: a replacing put that omits "created_at"
  // gets a stamp from the clock, far above 5.
  EXPECT_GT(again["created_at"].get<int64_t>(), 5);
}

TEST(StoreTest, PutAfterClockMovedBack) {
  Store s;
  // Ten million milliseconds is about 2 hours 46 minutes, far more than the test can take to run.
  int64_t future = time_now_ms() + 10'000'000;
  put(s, "notes", rec("n", {{"updated_at", 0}}));
  s.collections["notes"]["n"]["updated_at"] = future;  // stamped by a clock that has since gone back
  json& again = put(s, "notes", rec("n", {{"text", "b"}}));
  // The stamp has to exceed the stored record's own time, although that time was written behind
  // the store's back and last_updated did not know of it. Issuing future + 1 raises last_updated,
  // which is why the unrelated record "m" then gets future + 2.
  EXPECT_EQ(again["updated_at"], future + 1);
  json& other = put(s, "notes", rec("m"));
  EXPECT_EQ(other["updated_at"], future + 2);
}

TEST(StoreTest, PutOfNonObjectThrowsBeforeChanging) {
  Store s;
  int64_t gen = s.generation;
  json bad = json::array({1, 2});
  EXPECT_ANY_THROW(store_put(s, "decks", bad));
  // Not even an empty "decks" may appear, so the kind of the record has to be checked before its
  // collection is looked up or created.
  EXPECT_TRUE(s.collections.empty());
  EXPECT_EQ(s.generation, gen);
  EXPECT_FALSE(s.changed);
}

TEST(StoreTest, PutOfStoredRecordItself) {
  Store s;
  put(s, "decks", rec("d", {{"name", "a"}}));
  json& r = *store_get(s, "decks", "d");
  r["name"] = "b";
  // Source and destination are the same object here, so a put that cleared the slot before reading
  // its argument would lose the fields. The change is still noticed because the comparison uses
  // the remembered text, where "name" is "a", and not the slot, which already holds "b".
  json& back = store_put(s, "decks", r);
  EXPECT_EQ(&back, &r);
  EXPECT_EQ(back["name"], "b");
  EXPECT_EQ(back["_ft"]["name"], back["updated_at"]);
}

TEST(StoreTest, ReadsSkipTombstonesAndChangeNothing) {
  Store s;
  put(s, "decks", rec("a"));
  put(s, "decks", rec("b"));
  store_remove(s, "decks", "b");
  int64_t gen = s.generation;
  // The puts above set the flag; clearing it lets the end of the test show that reads leave it
  // alone.
  s.changed = false;

  EXPECT_NE(store_get(s, "decks", "a"), nullptr);
  EXPECT_EQ(store_get(s, "decks", "b"), nullptr);
  EXPECT_EQ(store_get(s, "decks", "zz"), nullptr);
  EXPECT_EQ(store_get(s, "nope", "a"), nullptr);
  EXPECT_EQ(store_list(s, "decks").size(), 1u);
  EXPECT_EQ(store_count(s, "decks"), 1);
  EXPECT_TRUE(store_list(s, "nope").empty());
  EXPECT_EQ(store_count(s, "nope"), 0);
  EXPECT_TRUE(store_was_deleted(s, "decks", "b"));
  // A live record, an unknown id and an unknown collection give false alike; a stored tombstone is
  // needed for true.
  EXPECT_FALSE(store_was_deleted(s, "decks", "a"));
  EXPECT_FALSE(store_was_deleted(s, "decks", "never"));
  EXPECT_FALSE(store_was_deleted(s, "nope", "a"));

  // A reader that used operator[] on the map would have created "nope" as an empty collection.
  EXPECT_FALSE(s.collections.contains("nope"));
  EXPECT_EQ(s.generation, gen);
  EXPECT_FALSE(s.changed);
}

TEST(StoreTest, ListOrderAndPredicate) {
  Store s;
  for (const char* id : {"a", "9", "B", "10"}) put(s, "tags", rec(id, {{"n", id}}));
  std::vector<std::string> ids;
  for (json* r : store_list(s, "tags")) ids.push_back((*r)["id"]);
  // Listing follows the byte order of the ids, not the order of the puts: '1' < '9' < 'B' < 'a',
  // so "10" comes before "9" and uppercase before lowercase.
  EXPECT_EQ(ids, (std::vector<std::string>{"10", "9", "B", "a"}));

  // The cast matters because isdigit is undefined for negative char values.
  auto digits = [](const json& r) { return isdigit(static_cast<unsigned char>(json_get_string(r, "n")[0])) != 0; };
  EXPECT_EQ(store_list(s, "tags", digits).size(), 2u);
  EXPECT_EQ(store_count(s, "tags", digits), 2);
}

TEST(StoreTest, RemoveMakesFourKeyTombstone) {
  Store s;
  put(s, "cards", rec("c", {{"front", "q"}, {"created_at", 11}}));
  put(s, "cards", rec("n", {{"front", "q"}}));
  // Erasing the key by hand prepares the case further down where a tombstone has no creation time
  // to inherit.
  s.collections["cards"]["n"].erase("created_at");
  store_touch(s, "cards", "n");  // (now without "created_at")
  s.dirty.clear();
  int64_t before = s.last_updated;

  store_remove(s, "cards", "c");
  // This reference is used again after the second removal, which works because a tombstone is
  // written into the existing slot.
  json& t = s.collections["cards"]["c"];
  ASSERT_GT(t["updated_at"].get<int64_t>(), before);
  // "front" is gone while the creation time 11 survives. The update time depends on the clock, so
  // it is compared with itself here and checked against the earlier stamp just above.
  EXPECT_EQ(t, json({{"created_at", 11}, {"deleted", true}, {"id", "c"}, {"updated_at", t["updated_at"]}}));
  EXPECT_EQ(s.last_updated, t["updated_at"]);
  EXPECT_TRUE(s.dirty.contains("cards/c"));
  EXPECT_EQ(written_texts(s)["cards/c"], json_dump(t, -1));

  store_remove(s, "cards", "n");
  // With no stored "created_at" the tombstone gets 0, so it has the same four keys as the other
  // one.
  EXPECT_EQ(s.collections["cards"]["n"]["created_at"], 0);
  EXPECT_EQ(s.collections["cards"]["n"].size(), 4u);

  // Removing a tombstone again restamps it and sends it again.
  s.dirty.clear();
  int64_t old = t["updated_at"];
  store_remove(s, "cards", "c");
  EXPECT_GT(t["updated_at"].get<int64_t>(), old);
  EXPECT_TRUE(s.dirty.contains("cards/c"));

  // Removing what is not there changes nothing.
  int64_t gen = s.generation;
  s.changed = false;
  store_remove(s, "cards", "zz");
  store_remove(s, "none", "c");
  EXPECT_EQ(s.generation, gen);
  EXPECT_FALSE(s.changed);
  EXPECT_FALSE(s.collections.contains("none"));
}

TEST(StoreTest, PutOverTombstoneRevives) {
  Store s;
  put(s, "decks", rec("d", {{"name", "a"}}));
  store_touch(s, "decks", "d");
  store_remove(s, "decks", "d");
  int64_t tomb_time = s.collections["decks"]["d"]["updated_at"];

  json& back = put(s, "decks", rec("d", {{"name", "b"}}));
  EXPECT_EQ(back["deleted"], false);
  EXPECT_GT(back["updated_at"].get<int64_t>(), tomb_time);
  // Reviving starts without field times: the tombstone's text lacks "name", yet that does not
  // count as a change to stamp.
  EXPECT_FALSE(back.contains("_ft"));
  EXPECT_FALSE(store_was_deleted(s, "decks", "d"));
  EXPECT_EQ(store_get(s, "decks", "d"), &back);

  store_remove(s, "decks", "d");
  json& given = put(s, "decks", rec("d", {{"name", "c"}, {"_ft", {{"name", 3}}}}));
  // Field times supplied by the caller are kept as given, so "name" stays at 3 although the record
  // itself has a current stamp.
  EXPECT_EQ(given["_ft"], json({{"name", 3}}));
}

TEST(StoreTest, TouchRestampsAndNotes) {
  Store s;
  put(s, "tasks", rec("t", {{"title", "a"}}));
  store_remove(s, "tasks", "t");
  s.dirty.clear();
  int64_t old = s.collections["tasks"]["t"]["updated_at"];
  int64_t gen = s.generation;
  // A tombstone can be touched too. It gets a later "updated_at" and is queued again, but it stays
  // a tombstone without field times.
  store_touch(s, "tasks", "t");
  EXPECT_GT(s.collections["tasks"]["t"]["updated_at"].get<int64_t>(), old);
  EXPECT_TRUE(s.dirty.contains("tasks/t"));
  EXPECT_NE(s.generation, gen);
  EXPECT_FALSE(s.collections["tasks"]["t"].contains("_ft"));

  gen = s.generation;
  store_touch(s, "tasks", "missing");
  store_touch(s, "missing", "t");
  EXPECT_EQ(s.generation, gen);
  EXPECT_FALSE(s.collections.contains("missing"));
}

TEST(StoreTest, ReferencesStayValidAcrossChanges) {
  Store s;
  // The pointer is taken once and used after a hundred inserts, a touch, a replacing put and a
  // removal. That needs a container whose elements do not move, and operations that write into the
  // slot instead of erasing and inserting it again.
  json* a = &put(s, "cards", rec("m"));
  for (int i = 0; i < 100; ++i) put(s, "cards", rec("k" + std::to_string(i)));
  store_remove(s, "cards", "k5");
  (*a)["front"] = "x";
  store_touch(s, "cards", "m");
  put(s, "cards", rec("m", {{"front", "y"}}));
  EXPECT_EQ(store_get(s, "cards", "m"), a);
  EXPECT_EQ((*a)["front"], "y");
  store_remove(s, "cards", "m");
  // store_get returns null for a tombstone, so the address is read from the map instead.
  EXPECT_EQ(&s.collections["cards"]["m"], a);
}

TEST(StoreTest, PatchLocal) {
  Store s;
  put(s, "cards", rec("c", {{"front", "q"}, {"n", 1}}));
  s.dirty.clear();
  s.changed = false;
  int64_t gen = s.generation;
  int64_t updated = s.collections["cards"]["c"]["updated_at"];

  // JSON numbers compare by value, so 1 and 1.0 are equal and the whole patch counts as no change.
  store_patch_local(s, "cards", "c", {{"front", "q"}, {"n", 1.0}});  // equal values
  EXPECT_EQ(s.generation, gen);
  EXPECT_FALSE(s.changed);

  store_patch_local(s, "cards", "c", {{"front", "cached"}, {"extra", json::array({1})}});
  json& c = s.collections["cards"]["c"];
  EXPECT_EQ(c["front"], "cached");
  EXPECT_EQ(c["extra"], json::array({1}));
  // A local patch alters fields but keeps the old time and adds no dirty key, so it is not queued
  // for sending. It still sets changed and moves the generation.
  EXPECT_EQ(c["updated_at"], updated);
  EXPECT_TRUE(s.dirty.empty());
  EXPECT_TRUE(s.changed);
  EXPECT_NE(s.generation, gen);
  // The patch refreshes the remembered text as well. Without that, the touch below would find
  // "front" and "extra" different and stamp them along with "n".
  EXPECT_EQ(written_texts(s)["cards/c"], json_dump(c, -1));

  // The next real change does not stamp the patched fields.
  c["n"] = 2;
  store_touch(s, "cards", "c");
  EXPECT_EQ(c["_ft"], json({{"n", c["updated_at"]}}));

  // Tombstones and missing records are not patched.
  store_remove(s, "cards", "c");
  gen = s.generation;
  store_patch_local(s, "cards", "c", {{"front", "z"}});
  store_patch_local(s, "cards", "zz", {{"front", "z"}});
  EXPECT_EQ(s.generation, gen);
  EXPECT_FALSE(s.collections["cards"]["c"].contains("front"));
}

TEST(StoreTest, PurgeTombstones) {
  Store s;
  for (const char* id : {"old", "dirty", "edge", "new", "live"}) put(s, "tasks", rec(id));
  for (const char* id : {"old", "dirty", "edge", "new"}) store_remove(s, "tasks", id);
  // Times are set by hand from here on, so the cutoff can be tested without waiting for the clock.
  auto& c = s.collections["tasks"];
  c["old"]["updated_at"] = 100;
  c["dirty"]["updated_at"] = 100;
  c["edge"]["updated_at"] = 500;
  c["new"]["updated_at"] = 900;
  c["live"]["updated_at"] = 100;
  s.dirty = {"tasks/dirty"};
  s.changed = false;
  int64_t gen = s.generation;

  // With cutoff 500 just "old" goes (100). "dirty" is as old but its removal is still waiting to
  // be sent, "edge" at 500 is not strictly older than the cutoff, "new" is later, and "live" is
  // old but not a tombstone.
  EXPECT_EQ(store_purge_tombstones(s, 500), 1);
  EXPECT_FALSE(c.contains("old"));
  EXPECT_FALSE(written_texts(s).contains("tasks/old"));
  for (const char* id : {"dirty", "edge", "new", "live"}) EXPECT_TRUE(c.contains(id)) << id;
  EXPECT_TRUE(s.changed);
  EXPECT_NE(s.generation, gen);

  // Nothing to drop: no change noted; an emptied collection stays.
  s.changed = false;
  gen = s.generation;
  EXPECT_EQ(store_purge_tombstones(s, 500), 0);
  EXPECT_FALSE(s.changed);
  EXPECT_EQ(s.generation, gen);

  put(s, "blocks", rec("b"));
  store_remove(s, "blocks", "b");
  // Clearing the queue releases both "tasks/dirty" and the new "blocks/b", so the next purge may
  // drop them; "live" still stays.
  s.dirty.clear();
  EXPECT_EQ(store_purge_tombstones(s, std::numeric_limits<int64_t>::max()), 4);  // dirty, edge, new and b
  EXPECT_TRUE(s.collections.contains("blocks"));
  EXPECT_TRUE(s.collections["blocks"].empty());
}

TEST(StoreTest, RemoveWhere) {
  Store s;
  put(s, "cards", rec("a", {{"deck", "d1"}}));
  put(s, "cards", rec("b", {{"deck", "d2"}}));
  put(s, "cards", rec("c", {{"deck", "d1"}}));
  put(s, "cards", rec("d"));
  put(s, "cards", rec("e", {{"deck", 5}}));
  put(s, "cards", rec("f", {{"deck", ""}}));

  // "a" and "c" match; "b", "d", "e" and "f" make up the four left.
  store_remove_where(s, "cards", "deck", "d1");
  EXPECT_EQ(store_count(s, "cards"), 4);
  EXPECT_TRUE(store_was_deleted(s, "cards", "a"));
  EXPECT_TRUE(store_was_deleted(s, "cards", "c"));

  // An empty value matches a missing field and a non-text value too.
  store_remove_where(s, "cards", "deck", "");
  std::vector<std::string> left;
  for (json* r : store_list(s, "cards")) left.push_back((*r)["id"]);
  // "d" lacks the field, "e" holds the number 5 and "f" holds empty text; these read as empty text
  // and are removed, which leaves "b".
  EXPECT_EQ(left, std::vector<std::string>{"b"});

  int64_t gen = s.generation;
  store_remove_where(s, "nothing", "deck", "");
  EXPECT_EQ(s.generation, gen);
}

// Records loaded from a hand-edited or hostile file must never make the store
// throw or overflow.
TEST(StoreTest, HostileLoadedRecordsNeverThrow) {
  // Each entry puts a wrong kind or an extreme number where the store expects an object, a time or
  // a boolean. A double such as 1e300 does not fit int64_t, and casting it directly is undefined
  // in C++.
  const json hostile[] = {
      {{"id", "ft-array"}, {"_ft", json::array({1, 2})}, {"x", 1}},
      {{"id", "ft-text"}, {"_ft", "zz"}, {"x", 1}},
      {{"id", "ft-bad-times"}, {"_ft", {{"x", "late"}, {"y", 1e300}}}, {"x", 1}},
      {{"id", "upd-huge"}, {"updated_at", 1e300}, {"created_at", -1e300}},
      {{"id", "upd-text"}, {"updated_at", "tomorrow"}, {"created_at", "x"}},
      {{"id", "upd-max"}, {"updated_at", std::numeric_limits<uint64_t>::max()}},
      {{"id", "deleted-text"}, {"deleted", "yes"}},
      {{"id", "deleted-num"}, {"deleted", 1}, {"nested", json::array({json::array({json::object()})})}},
  };
  for (const json& h : hostile) {
    SCOPED_TRACE(h.dump());
    std::string id = h["id"];
    Store s;
    store_load_json(s, {{"collections", {{"cards", json::array({h})}}}});
    ASSERT_NE(store_get(s, "cards", id), nullptr);  // non-boolean "deleted" reads as live

    EXPECT_NO_THROW({
      json& r = *store_get(s, "cards", id);
      r["x"] = 2;
      store_touch(s, "cards", id);
      put(s, "cards", rec(id, {{"x", 3}}));
      store_patch_local(s, "cards", id, {{"x", 4}});
      store_remove(s, "cards", id);
      store_touch(s, "cards", id);
      put(s, "cards", rec(id, {{"x", 5}}));
      store_purge_tombstones(s, 0);
      store_remove_where(s, "cards", "x", "");
    });
    // The last put revived the record with "x" set to the number 5. The final remove_where asks
    // for empty text, which a non-text value matches, so the record ends as a tombstone.
    const json& t = s.collections["cards"][id];
    EXPECT_EQ(t["deleted"], true);
    // Just a lower bound is checked, with a minute of slack, because a huge loaded time pushes
    // later stamps far beyond the clock.
    EXPECT_GE(t["updated_at"].get<int64_t>(), time_now_ms() - 60'000);
    EXPECT_TRUE(t["created_at"].is_number_integer());
  }
}

TEST(StoreTest, StampsSaturateAtLargestValue) {
  const int64_t max = std::numeric_limits<int64_t>::max();
  Store s;
  store_load_json(s, {{"collections", {{"cards", json::array({{{"id", "a"}, {"updated_at", max}}})}}}});
  store_touch(s, "cards", "a");
  // Adding one to the largest value would overflow a signed integer, so the stamp stays where it
  // is and strict increase ends at this limit.
  EXPECT_EQ(s.collections["cards"]["a"]["updated_at"], max);
  EXPECT_EQ(s.last_updated, max);
  // "b" has no earlier time of its own; it gets the maximum because last_updated is already there.
  json& b = put(s, "cards", rec("b"));
  EXPECT_EQ(b["updated_at"], max);

  // Creation stamps have their own counter, so its limit is tested separately.
  s.last_created = max;
  json& c = put(s, "cards", rec("c"));
  EXPECT_EQ(c["created_at"], max);
}

TEST(StoreTest, JournalFollowsEveryChangeUntilTheContentIsReplaced) {
  Store s;
  // The cursor is taken before the first change, so the follow below has to report everything
  // since then.
  StoreCursor cursor = store_cursor(s);
  json a = {{"id", "a"}};
  store_put(s, "cards", a);
  store_get(s, "cards", "a")->operator[]("v") = 1;
  store_touch(s, "cards", "a");
  store_patch_local(s, "cards", "a", {{"w", 2}});
  store_remove(s, "decks", "missing");  // nothing stored: nothing noted
  store_remove(s, "cards", "a");
  EXPECT_EQ(store_purge_tombstones(s, std::numeric_limits<int64_t>::max()), 0);  // still dirty
  std::vector<std::string> seen;
  auto collect = [&](const std::string& c, std::string_view id) { seen.push_back(c + "/" + std::string(id)); };
  ASSERT_TRUE(store_follow(s, cursor, collect));
  // Four entries stand for the put, the touch, the patch and the removal. Repeats of one id are
  // not folded together, and the patch is noted although it marks nothing dirty.
  EXPECT_EQ(seen, std::vector<std::string>(4, "cards/a"));
  seen.clear();
  // A successful follow moves the cursor forward, so asking again finds nothing.
  ASSERT_TRUE(store_follow(s, cursor, collect));
  EXPECT_TRUE(seen.empty());

  // Another store, a copy, a load or a journal that no longer reaches back:
  // the reader is told to rebuild and is brought up to date.
  Store other;
  StoreCursor foreign = store_cursor(other);
  EXPECT_FALSE(store_follow(s, foreign, collect));
  // The failed call rebound the cursor to s, so the second call succeeds without a new
  // store_cursor.
  EXPECT_TRUE(store_follow(s, foreign, collect));
  Store copy = s;
  StoreCursor of_copy = cursor;
  // Pointing the cursor at the copy is not enough: its position belongs to the journal of s, and
  // the copy refuses it.
  of_copy.store = &copy;
  EXPECT_FALSE(store_follow(copy, of_copy, collect));
  store_load_json(s, json::object());
  EXPECT_FALSE(store_follow(s, cursor, collect));
  for (int i = 0; i < 70000; ++i) {
    json r = {{"id", "r"}};
    store_put(s, "tasks", r);
  }
  EXPECT_FALSE(store_follow(s, foreign, collect));
  // A refused follow does not replay part of the changes through the callback, so the reader has
  // to rebuild from the store's content.
  EXPECT_TRUE(seen.empty());
}

TEST(StoreTexts, SomeCollectionsMadeIntoAStoreElsewhere) {
  Store s;
  for (const char* id : {"b", "a"}) {
    json r = {{"id", id}, {"title", id}};
    store_put(s, "events", r);
  }
  store_remove(s, "events", "b");
  json card = {{"id", "c"}};
  store_put(s, "cards", card);
  // A slot filled around the store's operations has no remembered text.
  s.collections["events"]["z"] = json{{"id", "z"}, {"title", "bare"}};

  const StoreTexts texts = store_texts(s, {"events", "missing"});
  // A requested name with no collection is left out, not returned empty, and "cards" is absent
  // because it was not asked for.
  ASSERT_EQ(texts.collections.size(), 1u);
  // The tombstone "b" and the bare slot "z" count as records too.
  EXPECT_EQ(texts.collections[0].records.size(), 3u);
  // Records come in id order, so index 0 is "a" although "b" was put first.
  EXPECT_TRUE(texts.collections[0].records[0].same_as(s.collections["events"]["a"].written));

  Store other;
  store_from_texts(other, texts);
  EXPECT_EQ(other.collections.size(), 1u);
  for (const char* id : {"a", "b", "z"})
    EXPECT_EQ(static_cast<const json&>(other.collections["events"][id]), s.collections["events"][id]) << id;
  EXPECT_TRUE(store_was_deleted(other, "events", "b"));
  // "z" had no remembered text, so one was made from the record: compact, with sorted keys.
  EXPECT_EQ(store_written_text(other, "events", "z"), R"({"id":"z","title":"bare"})");
  // The newest stamp in s came from the card, which other does not hold. The value is therefore
  // carried along with the texts and not worked out from the records.
  EXPECT_EQ(other.last_updated, s.last_updated);
  EXPECT_NE(other.generation, s.generation);
}
