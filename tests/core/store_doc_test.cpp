/*
 * Checks how a store becomes its JSON document, how that document is written to a file, and how
 * either one is loaded back. The tests build a store through put and rec, then compare the
 * document, the file's bytes and the reloaded store, along with the last written text kept for
 * each record. The threaded file load is mostly checked by expect_loads_as_whole_parse, which
 * loads one text twice, from the file and from a parsed document, and wants equal stores and equal
 * drop counts. That helper needs the file to hold exactly the text it is given, so callers write
 * the file just before the call.
 */
#include "core/store.h"
#include "support/store_written.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace {

// The id is set last, so it replaces an "id" that fields may already hold. With no fields the
// result is {"id": id} alone.
json rec(const std::string& id, json fields = json::object()) {
  fields["id"] = id;
  return fields;
}

// Takes the record by value, so a caller can pass the temporary that rec returns while store_put
// still gets a named object to work on.
json& put(Store& s, const std::string& coll, json r) { return store_put(s, coll, r); }

// Depth opening brackets and then as many closing ones: nested(3) is [[[]]]. The value adds
// exactly depth levels to whatever surrounds it, which the tests at the depth limit count on.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// store_load_file of the file holding text gives what store_load_json of the
// whole parse gives, with its progress rising to 1; a load that fails leaves
// the store as it was.
void expect_loads_as_whole_parse(const std::string& path, const std::string& text, unsigned threads) {
  // The store starts with a record of its own. After a failed load it must still be there, and
  // after a good one it must be gone, because the store it is compared with starts empty.
  Store fast;
  put(fast, "old", rec("o"));
  const json before = store_to_json(fast);
  std::vector<double> reports;
  std::mutex lock;
  StoreLoadDrops fast_drops;
  const bool ok = store_load_file(
      fast, path,
      [&](double f) {
        // The load may report from its worker threads, so the vector is guarded. The reports are
        // kept in the order in which the callbacks took the lock.
        std::lock_guard<std::mutex> hold(lock);
        reports.push_back(f);
      },
      threads, &fast_drops);

  std::string_view body = text;
  // The parser gets the text without its byte-order mark, while the file keeps it, so the file
  // load has to skip the mark by itself. The 200 is the depth limit that both ways of loading must
  // share.
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  json doc = json_parse_safe(body, 200);
  // A text that does not parse and a text whose top value is no object both end here as "not an
  // object", and the file load must return false for either.
  ASSERT_EQ(ok, doc.is_object());
  if (!ok) {
    EXPECT_EQ(store_to_json(fast), before);
    return;
  }
  Store whole;
  // This comparison also performs the second load: whole is empty until store_load_json has run
  // here, so the comparisons below have to come after it.
  EXPECT_EQ(fast_drops, store_load_json(whole, doc));
  EXPECT_EQ(fast.collections, whole.collections);
  EXPECT_EQ(fast.dirty, whole.dirty);
  EXPECT_EQ(fast.sync_cursor, whole.sync_cursor);
  EXPECT_EQ(written_texts(fast), written_texts(whole));
  EXPECT_FALSE(fast.changed);
  ASSERT_FALSE(reports.empty());
  // Equal neighbours pass this check, so the same progress may be reported twice, but it may never
  // fall. The last report must be exactly 1.
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_EQ(reports.back(), 1.0);
}

}  // namespace

TEST(StoreDocTest, EmptyStoreDocumentAndFileText) {
  Store s;
  EXPECT_EQ(store_to_json(s), json::parse(R"({"collections":{},"dirty":[],"format":1,"sync_cursor":0})"));

  TempDir dir;
  ASSERT_TRUE(store_save_file(s, dir.file("data.json")));
  EXPECT_EQ(read_file_raw(dir.file("data.json")),
            "{\n \"collections\": {},\n \"dirty\": [],\n \"format\": 1,\n \"sync_cursor\": 0\n}");
  EXPECT_FALSE(std::filesystem::exists(dir.file("data.json.tmp")));
}

TEST(StoreDocTest, DocumentForm) {
  Store s;
  put(s, "tasks", rec("b", {{"title", "ب"}}));
  put(s, "tasks", rec("a"));
  // Removing a keeps it in the collection as a tombstone and leaves its key in dirty. That is why
  // two tasks and three dirty keys are expected below, sorted by key although b was put first.
  store_remove(s, "tasks", "a");
  put(s, "decks", rec("d"));
  s.sync_cursor = 9'000'000'000LL;

  json doc = store_to_json(s);
  EXPECT_EQ(doc["format"], 1);
  EXPECT_EQ(doc["sync_cursor"], 9'000'000'000LL);
  EXPECT_EQ(doc["dirty"], json::array({"decks/d", "tasks/a", "tasks/b"}));
  ASSERT_EQ(doc["collections"].size(), 2u);
  ASSERT_EQ(doc["collections"]["tasks"].size(), 2u);
  EXPECT_EQ(doc["collections"]["tasks"][0]["deleted"], true);  // tombstones are written, ids in order
  EXPECT_EQ(doc["collections"]["tasks"][1], s.collections["tasks"]["b"]);

  // Indent 1, UTF-8 unescaped, invalid UTF-8 replaced.
  // The file holds each record as the store last wrote it.
  store_patch_local(s, "tasks", "b", {{"bad", std::string("x\xff")}});
  TempDir dir;
  ASSERT_TRUE(store_save_file(s, dir.file("data.json")));
  std::string text = read_file_raw(dir.file("data.json"));
  // With indent 1 the collection's name stands two levels deep and each record three, hence two
  // spaces before "tasks" and three before the brace.
  EXPECT_NE(text.find("\n  \"tasks\": [\n   {\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"title\": \"ب\""), std::string::npos);
  EXPECT_NE(text.find("\"bad\": \"x\xef\xbf\xbd\""), std::string::npos);
  EXPECT_EQ(text, json_dump(store_to_json(s), 1));
}

// The file is exactly the document written with indent 1, whatever the records hold.
TEST(StoreDocTest, FileTextMatchesDocument) {
  Store s;
  // The collection name, the id and the values hold quotes, backslashes and control characters, so
  // escaping is checked for keys as well as for values. The last string ends in c3, the first byte
  // of a two-byte character whose second byte is absent.
  put(s, "na\"me\n", rec("i\"d\\", {{"multi", "line\nbreak\ttab"},
                                    {"empty_obj", json::object()},
                                    {"empty_arr", json::array()},
                                    {"deep", {{"a", json::array({json::array({1.5, nullptr, true}), json::object()})}}},
                                    {"big", std::numeric_limits<uint64_t>::max()},
                                    {"neg", -3},
                                    {"ar", "نص \xc3"}}));
  // Indexing alone creates a collection without records. The next lines add a dirty key that names
  // no record and a negative cursor, and the file must carry all three just as the document does.
  s.collections["empty"];
  s.dirty.insert("odd\nkey");
  s.sync_cursor = -5;
  TempDir dir;
  ASSERT_TRUE(store_save_file(s, dir.file("data.json")));
  EXPECT_EQ(read_file_raw(dir.file("data.json")), json_dump(store_to_json(s), 1));

  // The second save has no dirty keys and no empty collection, so the empty form of the dirty list
  // is compared too, and the first file has to be replaced in full.
  s.dirty.clear();
  s.collections.erase("empty");
  ASSERT_TRUE(store_save_file(s, dir.file("data.json")));
  EXPECT_EQ(read_file_raw(dir.file("data.json")), json_dump(store_to_json(s), 1));
}

TEST(StoreDocTest, SaveAndLoadRoundTrip) {
  Store s;
  put(s, "cards", rec("c1", {{"front", "q"}, {"due", 1}}));
  // This reference is used again at the end of the test, when the stamps in the reloaded store are
  // compared with those of the original record.
  json& c = *store_get(s, "cards", "c1");
  c["due"] = 2;
  store_touch(s, "cards", "c1");
  put(s, "cards", rec("c2"));
  store_remove(s, "cards", "c2");
  put(s, "custom", rec("x", {{"v", json::array({1, json::object()})}}));
  put(s, "empty", rec("e"));
  store_remove(s, "empty", "e");
  // c1 is taken out of dirty while the other keys stay, so the round trip has to keep apart
  // records that wait to be sent and records that do not.
  s.dirty.erase("cards/c1");
  s.sync_cursor = 77;
  s.changed = true;
  int64_t gen = s.generation;

  TempDir dir;
  ASSERT_TRUE(store_save_file(s, dir.file("data.json")));
  EXPECT_TRUE(s.changed);  // saving changes nothing in the store
  EXPECT_EQ(s.generation, gen);

  // Purging leaves an empty collection, which survives as well.
  s.dirty.erase("empty/e");
  store_purge_tombstones(s, std::numeric_limits<int64_t>::max());
  ASSERT_TRUE(store_save_file(s, dir.file("data.json")));

  Store t;
  t.last_updated = 123;
  ASSERT_TRUE(store_load_file(t, dir.file("data.json")));
  EXPECT_EQ(t.collections, s.collections);
  EXPECT_EQ(t.dirty, s.dirty);
  EXPECT_EQ(written_texts(t), written_texts(s));
  EXPECT_EQ(t.sync_cursor, 77);
  EXPECT_FALSE(t.changed);
  EXPECT_EQ(t.last_updated, 123);  // not part of the document
  EXPECT_TRUE(store_was_deleted(t, "cards", "c2"));
  EXPECT_TRUE(t.collections.contains("empty"));
  EXPECT_EQ(store_to_json(t), store_to_json(s));

  // The rebuilt baseline stamps only what changes after the load.
  json& c_loaded = *store_get(t, "cards", "c1");
  c_loaded["front"] = "new";
  store_touch(t, "cards", "c1");
  EXPECT_EQ(c_loaded["_ft"]["front"], c_loaded["updated_at"]);
  EXPECT_EQ(c_loaded["_ft"]["due"], c["_ft"]["due"]);
}

TEST(StoreDocTest, LoadTakesWhatFits) {
  json doc = json::parse(R"({
    "format": 2,
    "sync_cursor": 12,
    "dirty": ["cards/a", 5, null, "nowhere/zz", ["x"]],
    "collections": {
      "cards": [
        {"id": "a", "v": 1},
        {"v": 2},
        {"id": "", "v": 3},
        {"id": 7, "v": 4},
        "text",
        null,
        [{"id": "q"}],
        {"id": "a", "v": 5},
        {"id": "b", "deleted": true, "updated_at": 3}
      ],
      "not_array": {"id": "z"},
      "odd name": [{"id": "o"}]
    }
  })");
  // The old record shows that a load replaces the content and does not add to it. "format" 2 in
  // the document does not stop the load.
  Store s;
  put(s, "old", rec("gone"));
  const StoreLoadDrops drops = store_load_json(s, doc);
  EXPECT_EQ(drops.not_objects, 3);      // "text", null, [{"id": "q"}]
  EXPECT_EQ(drops.without_id, 3);       // missing, empty, a number
  EXPECT_EQ(drops.duplicates, 1);       // "a" twice
  EXPECT_EQ(drops.bad_collections, 1);  // "not_array"
  EXPECT_EQ(drops.bad_dirty, 3);        // 5, null, ["x"]
  EXPECT_FALSE(s.collections.contains("old"));
  EXPECT_FALSE(s.collections.contains("not_array"));
  EXPECT_EQ(s.sync_cursor, 12);
  // "nowhere/zz" stays although no such record exists: a dirty entry is dropped for not being a
  // string, not for naming an unknown record.
  EXPECT_EQ(s.dirty, (std::set<std::string, std::less<>>{"cards/a", "nowhere/zz"}));
  // Of the nine elements in "cards", three are no objects, three lack a usable id and one repeats
  // "a", which leaves a and b.
  ASSERT_EQ(s.collections["cards"].size(), 2u);
  EXPECT_EQ(s.collections["cards"]["a"]["v"], 5);  // equal stamps: the greater text wins
  EXPECT_TRUE(store_was_deleted(s, "cards", "b"));
  EXPECT_NE(store_get(s, "odd name", "o"), nullptr);
  // The texts are rebuilt only for records that were kept: a and b in "cards" and o in "odd name".
  // The key is the collection and the id joined by a slash.
  EXPECT_EQ(written_texts(s).size(), 3u);
  EXPECT_EQ(written_texts(s)["cards/a"], R"({"id":"a","v":5})");

  // Without "collections": an empty store with the cursor and dirty keys.
  EXPECT_EQ(store_load_json(s, {{"sync_cursor", 4}, {"dirty", {"x/y"}}}).total(), 0);
  EXPECT_TRUE(s.collections.empty());
  EXPECT_EQ(s.sync_cursor, 4);
  EXPECT_EQ(s.dirty.size(), 1u);

  // A value that is not an object empties the store.
  for (const json& bad : {json::array({1}), json(nullptr), json("x")}) {
    // Each round fills the store again, so there is a record, a dirty key, a written text and a
    // cursor for the load to clear.
    put(s, "cards", rec("a"));
    s.sync_cursor = 3;
    int64_t gen = s.generation;
    store_load_json(s, bad);
    EXPECT_TRUE(s.collections.empty());
    EXPECT_TRUE(s.dirty.empty());
    EXPECT_TRUE(written_texts(s).empty());
    EXPECT_EQ(s.sync_cursor, 0);
    EXPECT_FALSE(s.changed);
    EXPECT_NE(s.generation, gen);
  }
}

TEST(StoreDocTest, LoadAlwaysTakesNewGeneration) {
  Store s;
  put(s, "decks", rec("d"));
  json doc = store_to_json(s);
  int64_t gen = s.generation;
  // The document is the store's own, so the content is the same before and after. The generation
  // must change all the same, while changed is cleared and the dirty keys come back from the
  // document.
  store_load_json(s, doc);
  EXPECT_NE(s.generation, gen);
  EXPECT_FALSE(s.changed);
  EXPECT_EQ(store_to_json(s), doc);
}

TEST(StoreDocTest, LoadFileFailuresLeaveStoreUntouched) {
  TempDir dir;
  // The root object, "collections", the array "c" and the record make four levels, so nested(196)
  // reaches 200, the deepest accepted, and nested(197) reaches 201, which is refused.
  std::string deep200 = "{\"collections\":{\"c\":[{\"id\":\"a\",\"v\":" + nested(196) + "}]}}";
  std::string deep201 = "{\"collections\":{\"c\":[{\"id\":\"a\",\"v\":" + nested(197) + "}]}}";
  struct Case {
    const char* what;
    std::string content;
  };
  const Case bad[] = {
      {"empty", ""},
      {"array", "[]"},
      {"text", "\"x\""},
      {"truncated", R"({"collections": {"c": [{"id": "a"})"},
      {"garbage after", "{} x"},
      {"too deep", deep201},
  };
  // The put leaves changed set, and a load that succeeds would clear it. Finding it still set
  // after each bad file is one more sign that the store was not touched.
  Store s;
  put(s, "decks", rec("d"));
  json before = store_to_json(s);
  int64_t gen = s.generation;
  for (const Case& c : bad) {
    write_file_raw(dir.file("data.json"), c.content);
    EXPECT_FALSE(store_load_file(s, dir.file("data.json"))) << c.what;
    EXPECT_EQ(store_to_json(s), before) << c.what;
    EXPECT_EQ(s.generation, gen) << c.what;
    EXPECT_TRUE(s.changed) << c.what;
  }
  // A path that does not exist and a path that is a folder must both give false, again without a
  // change to the store.
  EXPECT_FALSE(store_load_file(s, dir.file("missing.json")));
  EXPECT_FALSE(store_load_file(s, dir.path()));
  EXPECT_EQ(store_to_json(s), before);

  write_file_raw(dir.file("data.json"), deep200);
  EXPECT_TRUE(store_load_file(s, dir.file("data.json")));
  EXPECT_NE(store_get(s, "c", "a"), nullptr);

  // A byte-order mark is fine.
  write_file_raw(dir.file("data.json"), "\xEF\xBB\xBF{\"sync_cursor\": 5}");
  EXPECT_TRUE(store_load_file(s, dir.file("data.json")));
  EXPECT_EQ(s.sync_cursor, 5);
}

TEST(StoreDocTest, HostileDocumentLoadsWhatItCan) {
  // Valid JSON whose values have the wrong type or size. Stamps, flags and cursor are given as
  // text, arrays or huge numbers, and the records must still load wherever they have a usable id.
  const std::string text = R"({
    "sync_cursor": 1e300,
    "dirty": "cards/a",
    "collections": {
      "cards": [
        {"id": "a", "_ft": [1, 2], "updated_at": 1e300, "created_at": "old", "deleted": "no", "due": 1},
        {"id": "b", "_ft": {"due": "x", "ease": 18446744073709551615}, "updated_at": -1e300, "deleted": 1},
        {"id": "c", "updated_at": "soon", "created_at": 99999999999999999999999, "_ft": "t"},
        {"id": "d", "deleted": true, "updated_at": 18446744073709551615, "v": [[[[{}]]]]},
        {"id": {"x": 1}},
        17
      ],
      "decks": 5,
      "x": [[], {}, [[[]]]]
    }
  })";
  TempDir dir;
  write_file_raw(dir.file("data.json"), text);
  Store s;
  ASSERT_TRUE(store_load_file(s, dir.file("data.json")));
  // 1e300 does not fit into 64 bits, so the cursor is clamped to nine quintillion. "dirty" is a
  // string here, not an array, and gives no keys.
  EXPECT_EQ(s.sync_cursor, 9'000'000'000'000'000'000LL);
  EXPECT_TRUE(s.dirty.empty());
  // The record whose id is an object and the bare 17 are dropped, which leaves a to d. Only d
  // counts as deleted, since "no" and 1 are not the value true, so three records are live.
  EXPECT_EQ(s.collections["cards"].size(), 4u);
  EXPECT_EQ(store_count(s, "cards"), 3);

  EXPECT_NO_THROW({
    for (const char* id : {"a", "b", "c", "d"}) {
      if (json* r = store_get(s, "cards", id)) {
        (*r)["due"] = 7;
        store_touch(s, "cards", id);
        put(s, "cards", rec(id, {{"due", 8}}));
      }
      // The incoming record has a malformed "created_at" as well, so remote merging meets odd
      // values on both sides. Every operation in this block must cope with them without throwing.
      store_apply_remote(s, "cards", {{"id", id}, {"due", 9}, {"_ft", {{"due", 5}}}, {"created_at", "z"}});
      store_remove(s, "cards", id);
    }
    store_merge_document(s, json::parse(text));
    store_dirty_changes(s);
    store_purge_tombstones(s, 0);
  });
  ASSERT_TRUE(store_save_file(s, dir.file("data.json")));
  Store t;
  ASSERT_TRUE(store_load_file(t, dir.file("data.json")));
  EXPECT_EQ(store_to_json(t), store_to_json(s));

  // Numbers beyond the range of a double: either refused whole or read clamped.
  write_file_raw(dir.file("data.json"),
                 R"({"sync_cursor": 1e400, "collections": {"cards": [{"id": "a", "updated_at": -1e999}]}})");
  Store u;
  put(u, "decks", rec("d"));
  json before = store_to_json(u);
  EXPECT_NO_THROW({
    if (store_load_file(u, dir.file("data.json"))) {
      EXPECT_EQ(u.sync_cursor, 9'000'000'000'000'000'000LL);
      // If the file was accepted, the record came in with an enormous negative stamp. A touch has
      // to lift it to a positive one.
      store_touch(u, "cards", "a");
      EXPECT_GT(json_get_int64(u.collections["cards"]["a"], "updated_at", 0), 0);
    } else {
      EXPECT_EQ(store_to_json(u), before);
    }
  });
}

TEST(StoreDocTest, SaveFailureReportsFalse) {
  TempDir dir;
  Store s;
  put(s, "decks", rec("d"));
  // The parent folders do not exist, and saving does not create them. The store keeps its changed
  // flag, so the caller can still see that there is something to save.
  EXPECT_FALSE(store_save_file(s, dir.file("no/such/folder/data.json")));
  EXPECT_TRUE(s.changed);
}

TEST(StoreDocTest, FiftyThousandRecordsSaveAndLoadQuickly) {
  Store s;
  for (int i = 0; i < 50000; ++i) {
    put(s, "cards", rec("card" + std::to_string(i),
                        {{"deck", "d1"}, {"front", "Question number " + std::to_string(i)}, {"back", "Answer"},
                         {"due", i}, {"ease", 2.5}, {"tags", json::array({"a", "b"})}}));
  }
  TempDir dir;
  using Clock = std::chrono::steady_clock;
  // steady_clock never runs backwards, so setting the system time during the test cannot spoil the
  // spans. The full comparisons of texts and file come after t2 and are not timed.
  auto t0 = Clock::now();
  ASSERT_TRUE(store_save_file(s, dir.file("data.json")));
  auto t1 = Clock::now();
  Store t;
  ASSERT_TRUE(store_load_file(t, dir.file("data.json")));
  auto t2 = Clock::now();
  auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  std::printf("save %lld ms, load %lld ms\n", static_cast<long long>(ms(t1 - t0)),
              static_cast<long long>(ms(t2 - t1)));
  EXPECT_EQ(store_count(t, "cards"), 50000);
  EXPECT_EQ(written_texts(t), written_texts(s));
  EXPECT_EQ(read_file_raw(dir.file("data.json")), json_dump(store_to_json(s), 1));
  // Generous bounds so that a loaded machine does not fail the test.
  EXPECT_LT(ms(t1 - t0), 5000 * kTimeScale);
  EXPECT_LT(ms(t2 - t1), 5000 * kTimeScale);
}

// The file read finds the records with a scan of its own and parses them on
// several threads; whatever the text, it must give what a whole parse gives.
TEST(StoreDocTest, FileLoadGivesWhatAWholeParseGives) {
  Store own;
  // The strings hold quotes, brackets and a final backslash. A scan that counted brackets without
  // following strings and their escapes would end these records in the wrong place.
  put(own, "cards", rec("c1", {{"front", "a \"quoted\" ]} text\\"}, {"tags", json::array({"x", "[y"})}}));
  put(own, "cards", rec("c2", {{"ar", "نص"}, {"deep", {{"a", json::array({json::object(), 1.5})}}}}));
  store_remove(own, "cards", "c2");
  put(own, "decks", rec("d"));
  own.collections["empty"];
  own.sync_cursor = 41;
  TempDir dir;
  ASSERT_TRUE(store_save_file(own, dir.file("own.json")));

  // Many records over several batches, ids out of order and repeated.
  std::string many = "{\"collections\": {\"m\": [";
  for (int i = 0; i < 2000; ++i) {
    if (i) many += ",";
    // 7919 and 1500 share no factor, so the first 1500 steps give every id once in a scattered
    // order: r0, r419, r838, r1257, r176. The last 500 steps repeat the first 500 ids, which makes
    // 500 duplicates.
    many += "{\"id\": \"r" + std::to_string((i * 7919) % 1500) + "\", \"n\": " + std::to_string(i) + "}";
  }
  many += "]}}";

  // The texts cover escaped and repeated names, members of the wrong kind, numbers too large for a
  // double, and broken syntax. An array inside "c" starts below three levels, so nested(197) just
  // fits the limit of 200 and nested(198) does not.
  const std::string cases[] = {
      read_file_raw(dir.file("own.json")),
      many,
      "{}",
      " \t\r\n{ \"collections\" : { } } \n",
      R"({"collections": {"c": []}, "dirty": ["c/a", 1], "format": [1, {"x": 2}], "sync_cursor": 5})",
      R"({"collections": {"c": [{"id": "b"}, {"id": "a"}, {"id": "b", "v": 2}, 5, "x", null, [1], {"v": 3}]}})",
      R"({"c\u006fllections": {"c\u00e9": [{"id": "a"}]}})",
      R"({"collections": {"c": [{"id": "a"}]}, "collections": {"d": [{"id": "b"}]}})",
      R"({"collections": {"c": [{"id": "a"}], "c": [{"id": "b"}]}})",
      R"({"collections": [1, 2], "dirty": ["x"]})",
      R"({"collections": {"c": 5, "d": {"id": "z"}, "e": [{"id": "e"}]}})",
      R"({"collections": {"c": [{"id": "a", "s": "]}\"[{\\"}, {"id": "q\"]"}]}})",
      R"({"collections": {"c": [{"id": "a", "n": 1e400, "m": -1e999}]}, "sync_cursor": 1e400})",
      "{\"collections\": {\"c\": [" + nested(197) + ", {\"id\": \"a\"}]}}",
      "{\"collections\": {\"c\": [" + nested(198) + ", {\"id\": \"a\"}]}}",
      R"({"collections": {"c": [{"id": "a"} {"id": "b"}]}})",
      R"({"collections": {"c": [{"id": "a"},]}})",
      R"({"collections": {"c": [{"id": "a"}]}} x)",
      R"({"collections": {"c": [{"id": "a"]]}})",
      R"({"collections": {"c": [{"id": "a}]}})",
      R"({"collections": {c: []}})",
      R"({"sync_cursor": 01})",
      std::string("{\"collections\": {\"c\": [{\"id\": \"a\"}\0]}}", 33),
      std::string("{\"collections\": {\"c\": [{\"id\": \"a\", \"v\": \"\0\"}]}}", 44),
      "{\"collections\": {\"c\": [{\"id\": \"a\", \"v\": \"\xff\"}]}}",
      "[]",
  };
  for (const std::string& text : cases) {
    for (unsigned threads : {1u, 3u}) {
      SCOPED_TRACE(text.substr(0, 80) + " / threads " + std::to_string(threads));
      write_file_raw(dir.file("data.json"), text);
      expect_loads_as_whole_parse(dir.file("data.json"), text, threads);
    }
  }
}

// A file of many pages, which go back to the system while its records are
// parsed: odd records and members anywhere, and faults that only show near
// the end, after most of the text is gone from memory; a load that then
// falls back to the whole parse reads the file again.
TEST(StoreDocTest, LargeFileLoadsAsAWholeParse) {
  std::string records;
  for (int i = 0; i < 8000; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "r%06d", i);
    records += i ? ",\n" : "";
    // The odd elements recur at different distances, so they fall all over the file. The first are
    // 5, which is no object, 7, which has no id, and 9, which repeats r000001 with stamp 99 and so
    // beats the original's stamp 5.
    if (i % 997 == 5) {
      records += "[1, {\"id\": \"x\"}]";  // no object
    } else if (i % 1009 == 7) {
      records += R"({"v": "no id"})";
    } else if (i % 1013 == 9) {
      records += R"({"id": "r000001", "updated_at": 99, "v": "newer copy"})";
    } else {
      records += std::string(R"({"front": "card \"quoted\" ]} text", "id": ")") + id +
                 R"(", "tags": ["a", "[b"], "updated_at": 5, "v": [)" + std::to_string(i) + ", {\"x\": null}]}";
    }
  }
  // Many small elements last, so that the scan is still busy with them while
  // the workers parse (and give back) what it found before.
  std::string small = "0";
  for (int i = 0; i < 500000; ++i) small += ",0";
  // The same records stand in "c" and "d", with a member that is no array between them. The text
  // stops with "collections" and the root still open, so each case below chooses how the document
  // ends.
  const std::string head = "{\"dirty\": [\"c/r000001\", 7], \"collections\": {\"c\": [\n" + records +
                           "], \"n\": 5, \"d\": [\n" + records + "], \"z\": [" + small + "]";
  const std::string cases[] = {
      head + "}, \"sync_cursor\": 12, \"format\": 1}",
      "\xEF\xBB\xBF" + head + "}, \"sync_cursor\": 12}",
      head + ", \"c\": [{\"id\": \"last\"}]}, \"sync_cursor\": 12}",      // a name given twice: the later one wins
      head + ", \"e\": [{\"id\": \"e\"}]}, \"collections\": {}}",         // so does the later "collections"
      head + ", \"e\": [{\"id\": \"e\",}]}}",                            // a bad record at the end
      head + ", \"e\": [{\"id\": \"e\", \"v\": " + nested(197) + "}]}}",  // one too deep
      head + ", \"e\": [{\"id\": \"e\"}]",                                 // cut short
  };
  TempDir dir;
  for (const std::string& text : cases) {
    for (unsigned threads : {1u, 4u}) {
      // The cases share one long beginning, so the trace shows the last 60 characters, where they
      // differ.
      SCOPED_TRACE(text.substr(text.size() - 60) + " / threads " + std::to_string(threads));
      write_file_raw(dir.file("data.json"), text);
      expect_loads_as_whole_parse(dir.file("data.json"), text, threads);
    }
  }
}

// An id given twice in one collection keeps its newer version, wherever the
// two stand in a file big enough for every worker to take a share.
TEST(StoreDocTest, RepeatedIdKeepsTheNewerVersion) {
  struct Case {
    const char* name;
    json newer, older;
  };
  const Case cases[] = {
      {"later stamp", {{"id", "a"}, {"updated_at", 20}, {"v", "new"}}, {{"id", "a"}, {"updated_at", 10}, {"v", "old"}}},
      {"equal stamps, greater text",
       {{"id", "a"}, {"updated_at", 10}, {"v", "y"}},
       {{"id", "a"}, {"updated_at", 10}, {"v", "x"}}},
      {"newer tombstone",
       {{"id", "a"}, {"updated_at", 30}, {"deleted", true}},
       {{"id", "a"}, {"updated_at", 10}, {"v", "live"}}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    for (bool newer_first : {true, false}) {
      json records = json::array();
      for (int i = 0; i < 3000; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "f%04d", i);
        records.push_back(rec(id, {{"n", i}}));
        // The two versions stand near opposite ends of the array, at steps 100 and 2900, so a
        // threaded load may parse them in either order. The result must not depend on that.
        if (i == 100) records.push_back(newer_first ? c.newer : c.older);
        if (i == 2900) records.push_back(newer_first ? c.older : c.newer);
      }
      const json doc = {{"collections", {{"cards", records}}}};
      write_file_raw(dir.file("data.json"), json_dump(doc, 1));
      // Zero stands for loading the parsed document without a file; the other values are thread
      // counts for the file load. All of them must choose the same version.
      for (unsigned threads : {0u, 1u, 4u}) {
        SCOPED_TRACE(std::string(c.name) + (newer_first ? ", newer first" : ", older first") + ", " +
                     (threads ? std::to_string(threads) + " threads" : "in memory"));
        Store s;
        StoreLoadDrops drops;
        if (threads == 0) {
          drops = store_load_json(s, doc);
        } else {
          ASSERT_TRUE(store_load_file(s, dir.file("data.json"), {}, threads, &drops));
        }
        EXPECT_EQ(drops.duplicates, 1);
        EXPECT_EQ(drops.total(), 1);
        // The 3000 numbered records and one "a". The duplicate is counted once in drops, whichever
        // of the two versions lost.
        EXPECT_EQ(s.collections["cards"].size(), 3001u);
        // The map's value is more than plain json, as it also carries the written text, so the
        // cast picks the json part for the comparison.
        EXPECT_EQ(static_cast<const json&>(s.collections["cards"]["a"]), c.newer);
        EXPECT_EQ(written_texts(s)["cards/a"], json_dump(c.newer, -1));
      }
    }
  }
}
