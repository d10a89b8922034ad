// The background saver: the compact-to-indented conversion, the mirror kept
// from hand-offs, and the file it writes, byte for byte the document.
#include "core/store_saver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/store_doc.h"
#include "support/test_support.h"

namespace {

// What json_dump with indent 1 gives for the value standing depth levels deep.
std::string indented_at(const json& value, int depth) {
  // Adds depth spaces after every newline of the dump. That is correct because a newline inside a
  // string is dumped as the two characters \n, so each real newline is layout. For {"a":1} at
  // depth 3, "a" gets four spaces and the closing brace three; the opening brace gets none, since
  // the caller has already placed it.
  std::string out;
  for (char c : json_dump(value, 1)) {
    out.push_back(c);
    if (c == '\n') out.append(static_cast<size_t>(depth), ' ');
  }
  return out;
}

std::string converted(std::string_view compact, int depth) {
  // This writer has no file behind it, so the converted text can be read back from it. The text is
  // copied into a string because the writer ends with this function.
  FileWriter w;
  store_doc_indent(w, compact, depth);
  return std::string(file_writer_text(w));
}

void expect_converts(const json& value) {
  const std::string compact = json_dump(value, -1);
  // Depth 3 is where a record stands in the store's file, below the root, "collections" and its
  // collection. The other depths show that the indent is not tied to that place.
  for (int depth : {0, 1, 3, 7}) {
    EXPECT_EQ(converted(compact, depth), indented_at(value, depth)) << compact << " at depth " << depth;
  }
}

}  // namespace

// ---------------------------------------------------------------- conversion

TEST(StoreDocIndentTest, AwkwardTextsConvertLikeTheDump) {
  // These are the values where a converter that works on the text can go wrong: empty containers,
  // which stay on one line, brackets, commas and colons inside strings, and runs of backslashes
  // before a quote. In "\\" the quote ends the string, in "\\\"" the first inner quote does not.
  const json cases[] = {
      json::object(),
      json::array(),
      json("plain"),
      json(nullptr),
      json(true),
      json(-12),
      json(1.5e300),
      json(std::numeric_limits<uint64_t>::max()),
      json::parse(R"({"a":{}})"),
      json::parse(R"({"a":[]})"),
      json::parse(R"([[],{},[[]],[{}],{"x":[]}])"),
      json::parse(R"([[[1,[2,[3]]]],[[[[]]]]])"),
      json::parse(R"({"k{":"v}","[k":"]v","a,b":"c,d","e:f":"g:h"})"),
      json::parse(R"({"q":"say \"hi\", {ok}: [no]","b":"back\\slash\\","bq":"\\\"","eq":"\"","e2":"\\\\"})"),
      json::parse(R"({"s":"{}","t":"[]","u":"{\"a\":1}","v":", : { [ ] }"})"),
      json::parse(R"({"ctl":"\u0001\u001f\n\t\r\b\f","nul":"a\u0000b"})"),
      json::parse(R"({"ar":"نص عربي","emoji":"😀 ✓","mix":"a,ب:[ج]{د}"})"),
      json{{"bad", std::string("x\xff\xc3")}, {"more", std::string("\xe2\x82")}},
      json::parse(R"({"":"","  ":" ","":{"":[]}})"),
      json::parse(R"({"_ft":{"due":1,"ease":1},"created_at":0,"deleted":false,"id":"c1","updated_at":5})"),
      json::parse(R"({"n":[1,-2,3.25,1e-7,0,-0.0,null,true,false],"o":{"p":{"q":{"r":[{"s":"t"}]}}}})"),
  };
  for (const json& value : cases) expect_converts(value);

  // Two hundred levels, as deep as a load takes.
  json deep = json::array();
  // The empty array is one level and each of the 199 rounds wraps it in another, which makes 200.
  // The object beside it puts a comma and a member on every level on the way.
  for (int i = 0; i < 199; ++i) deep = json::array({deep, json::object({{"k", i}})});
  expect_converts(deep);
}

TEST(StoreDocIndentTest, RandomValuesConvertLikeTheDump) {
  // The seed is fixed, so every run tries the same 3000 values and a failure can be repeated.
  std::mt19937 rng(7);
  // Joining random pieces yields sequences that are hard to list by hand, such as a backslash
  // right before a quote or a bracket after an invalid byte.
  const std::vector<std::string> pieces = {"a", "{", "}", "[", "]", ",", ":", "\"", "\\", "\\\"", "\n", "\t",
                                           "\x01", " ", "é", "ب", "😀", "\xff", "0", "-1.5", "null"};
  auto text = [&] {
    std::string s;
    const int n = static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
    return s;
  };
  std::function<json(int)> value = [&](int depth) -> json {
    // Below depth 4 only the first four cases can be drawn, and those are scalars, so the
    // recursion ends at depth 5 at the latest. Higher up, three of the seven draws give a
    // container.
    switch (depth > 4 ? rng() % 4 : rng() % 7) {
      case 0: return json(text());
      // rng gives 0 to 2^32 - 1, so taking off 2^31 gives whole numbers from -2147483648 to
      // 2147483647, both signs equally likely.
      case 1: return json(static_cast<int64_t>(rng()) - (int64_t{1} << 31));
      case 2: return json(static_cast<double>(rng()) / 7.0);
      case 3: return rng() % 2 ? json(nullptr) : json(rng() % 2 == 0);
      case 4:
      case 5: {
        json o = json::object();
        const int n = static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i) o[text()] = value(depth + 1);
        return o;
      }
      default: {
        json a = json::array();
        const int n = static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i) a.push_back(value(depth + 1));
        return a;
      }
    }
  };
  for (int i = 0; i < 3000; ++i) {
    const json v = value(0);
    const std::string compact = json_dump(v, -1);
    ASSERT_EQ(converted(compact, 3), indented_at(v, 3)) << compact;
  }
}

TEST(StoreDocIndentTest, ConversionCrossesTheWriterBuffer) {
  // A file's buffer is written out in the middle of a record.
  TempDir dir;
  json big = json::object();
  // Each member takes about 30 bytes in compact form, so the whole is more than a megabyte. The
  // strings contain a comma and a brace, which must still be read as text when the output is
  // flushed between them.
  for (int i = 0; i < 40000; ++i) big["k" + std::to_string(i)] = json::array({i, "v,{" + std::to_string(i), json::object()});
  const std::string compact = json_dump(big, -1);
  ASSERT_TRUE(file_write_atomic_with(dir.file("out.json"), [&](FileWriter& w) { store_doc_indent(w, compact, 3); }));
  EXPECT_EQ(read_file_raw(dir.file("out.json")), indented_at(big, 3));
}

// ---------------------------------------------------------------- mirror and file

namespace {

json rec(const std::string& id, json fields = json::object()) {
  fields["id"] = id;
  return fields;
}

// Saves through the saver, waits, and checks the file against the document.
void save_and_check(StoreSaver& saver, const Store& s, const std::string& path) {
  // The save runs in the background, so the result can be polled and the file read only after the
  // wait. The store must not change in between, because the file is compared with its present
  // document. A failed ASSERT leaves only this helper, so a caller that loops has to look at
  // HasFatalFailure.
  store_saver_save(saver, s, path);
  store_saver_wait(saver);
  StoreSaverResult result;
  ASSERT_TRUE(store_saver_poll(saver, result));
  ASSERT_TRUE(result.ok);
  ASSERT_EQ(read_file_raw(path), json_dump(store_to_json(s), 1));
}

}  // namespace

TEST(StoreSaverTest, EmptyStoreAndTheSaveFileShareTheWriter) {
  TempDir dir;
  Store s;
  StoreSaver saver;
  // This saver was never primed, so its first save hands over the whole store, here an empty one.
  // The text must be the same as the one store_save_file gives for an empty store.
  save_and_check(saver, s, dir.file("data.json"));
  EXPECT_EQ(read_file_raw(dir.file("data.json")),
            "{\n \"collections\": {},\n \"dirty\": [],\n \"format\": 1,\n \"sync_cursor\": 0\n}");
  EXPECT_FALSE(std::filesystem::exists(dir.file("data.json.tmp")));
}

// The file written from the mirror equals json_dump(store_to_json(s), 1) after
// any mix of the store's operations, handed over in deltas and in full.
TEST(StoreSaverTest, MirrorFileEqualsTheDocumentAfterRandomOperations) {
  TempDir dir;
  const std::string path = dir.file("data.json");
  std::mt19937 rng(20261217);
  // A dirty key joins collection and id with a slash, so "we/ird" gives keys with two of them,
  // such as "we/ird/id3". Code that splits or orders keys has to cope with that.
  const std::vector<std::string> colls = {"cards", "decks", "notes", "we/ird", "ب"};
  const std::vector<std::string> strings = {"x", "a,b", "{[:]}", "q\"u", "back\\", "نص", "\n", "", "😀"};
  auto pick = [&](const auto& v) { return v[rng() % v.size()]; };
  // Forty ids in five collections make only 200 different records, so the 600 steps often hit one
  // that was changed, removed or purged before.
  auto some_id = [&] { return "id" + std::to_string(rng() % 40); };
  auto fields = [&] {
    json f = json::object();
    f["front"] = pick(strings);
    if (rng() % 2) f["due"] = static_cast<int>(rng() % 100);
    if (rng() % 3 == 0) f["tags"] = json::array({pick(strings), json::object(), json::array()});
    if (rng() % 4 == 0) f["opt"] = {{"k:" + pick(strings), {{"deep", json::array({1, json::array()})}}}};
    return f;
  };

  Store s;
  // This saver is not primed and saves less often than the other one, so each of its hand-offs
  // tends to cover more steps. Both follow the same store, each with its own cursor.
  StoreSaver saver;
  StoreSaver primed;  // primed once, then only deltas unless the journal runs out
  store_saver_prime(primed, s);
  int full = 0, delta = 0;
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const std::string c = pick(colls);
    const std::string id = some_id();
    // Fifteen of the sixteen draws name an operation and the last does nothing, so a save may also
    // follow a step without a change.
    switch (rng() % 16) {
      case 0:
      case 1:
      case 2: {
        // One time in five the record is put with an empty id.
        json r = rec(rng() % 5 ? id : std::string(), fields());
        store_put(s, c, r);
        break;
      }
      case 3:
      case 4:
        if (json* r = store_get(s, c, id)) {
          (*r)["front"] = pick(strings);
          if (rng() % 2) r->erase("due");
          // An edit made through the pointer does not count until the touch: the file holds each
          // record's last written text, and the touch is what renews it.
          store_touch(s, c, id);
        }
        break;
      case 5:
        store_remove(s, c, id);
        break;
      case 6:
        store_patch_local(s, c, id, {{"cache", pick(strings)}});
        break;
      case 7: {  // part of what waits is sent, then old tombstones go
        std::vector<StoreChange> sent;
        for (StoreChange& change : store_dirty_changes(s))
          if (rng() % 2) sent.push_back(std::move(change));
        // Clearing comes before purging because a tombstone that is still dirty is kept. Only the
        // changes picked above are cleared, so some tombstones go and others stay.
        store_clear_sent(s, sent);
        store_purge_tombstones(s, std::numeric_limits<int64_t>::max());
        break;
      }
      case 8:
        store_mark_all_dirty(s);
        break;
      case 9: {  // a restore from another device's document
        Store other;
        for (int i = 0; i < 4; ++i) {
          json r = rec(some_id(), fields());
          store_put(other, pick(colls), r);
        }
        store_remove(other, c, id);
        store_merge_document(s, store_to_json(other));
        break;
      }
      case 10:
        store_apply_remote(s, c, rec(id, {{"front", pick(strings)}, {"updated_at", int64_t{1} << 50}}));
        break;
      case 11:  // a sync exchange
        // Everything waiting is cleared and the cursor is set directly, without a record being
        // written. The file must follow both, although no record's text has changed.
        store_clear_sent(s, store_dirty_changes(s));
        s.sync_cursor = static_cast<int64_t>(rng());
        break;
      case 12:
        if (rng() % 4 == 0) {  // a load gives a new content
          // The store loads its own document, sometimes with one more collection. Even if nothing
          // differs, a load counts as new content, so both savers must take the whole store next
          // time.
          json doc = store_to_json(s);
          if (rng() % 2) doc["collections"]["fresh"] = json::array({rec("f1", fields())});
          store_load_json(s, doc);
        }
        break;
      case 13:
        if (rng() % 8 == 0 && store_get(s, c, id)) {  // more changes than the journal keeps
          for (int i = 0; i < 40000; ++i) store_touch(s, c, id);
        }
        break;
      case 14:
        if (rng() % 6 == 0) {  // the whole store assigned
          Store other = s;
          json r = rec(some_id(), fields());
          store_put(other, "assigned", r);
          // The assignment replaces content that the savers have already followed. Their cursors
          // come from the earlier content, and the files must still match the new one.
          s = other;
        }
        break;
      default:
        break;
    }
    if (rng() % 3 == 0) {
      StoreSaverHandoff probe;
      {
        // Collecting moves the cursor on, so it is put back after the probe. Without that, the
        // save below would hand over an empty delta and the mirror would miss the changes that the
        // probe took.
        StoreCursor keep = primed.cursor;
        probe = store_saver_collect(primed, s);
        primed.cursor = keep;
      }
      (probe.full ? full : delta) += 1;
      save_and_check(primed, s, path);
      if (HasFatalFailure()) return;
    }
    if (rng() % 5 == 0) {
      save_and_check(saver, s, dir.file("other.json"));
      if (HasFatalFailure()) return;
    }
  }
  save_and_check(primed, s, path);
  std::printf("%d full and %d delta hand-offs checked\n", full, delta);
  // Guards the test itself: if the random steps no longer led to both kinds of hand-off, the
  // comparisons above could pass without having tested one of them.
  EXPECT_GT(full, 3);
  EXPECT_GT(delta, 100);
}

TEST(StoreSaverTest, HandoffIsADeltaAfterPrimingAndFullWhenTheJournalCannotTell) {
  Store s;
  for (int i = 0; i < 100; ++i) {
    json r = rec("r" + std::to_string(i), {{"v", i}});
    store_put(s, "cards", r);
  }
  StoreSaver saver;
  store_saver_prime(saver, s);
  json& r = *store_get(s, "cards", "r5");
  r["v"] = 55;
  store_touch(s, "cards", "r5");
  store_touch(s, "cards", "r5");
  store_patch_local(s, "cards", "r6", {{"x", 1}});
  // The cursor is a plain field and setting it changes no record, so the hand-off has to carry its
  // value each time, as a delta does here.
  s.sync_cursor = 4;
  StoreSaverHandoff h = store_saver_collect(saver, s);
  EXPECT_FALSE(h.full);
  ASSERT_EQ(h.records.size(), 2u);  // r5 once, though it changed twice
  EXPECT_EQ(h.records[0].id, "r5");
  EXPECT_TRUE(h.records[0].text.same_as(s.collections["cards"]["r5"].written));  // shared, not copied
  EXPECT_TRUE(h.records[0].dirty);
  EXPECT_EQ(h.records[1].id, "r6");
  EXPECT_EQ(h.sync_cursor, 4);
  EXPECT_EQ(h.collections, std::vector<std::string>{"cards"});

  // Nothing since: an empty delta.
  h = store_saver_collect(saver, s);
  EXPECT_FALSE(h.full);
  EXPECT_TRUE(h.records.empty());

  // A purged record goes as gone.
  store_remove(s, "cards", "r7");
  s.dirty.erase("cards/r7");
  store_purge_tombstones(s, std::numeric_limits<int64_t>::max());
  h = store_saver_collect(saver, s);
  ASSERT_EQ(h.records.size(), 1u);
  EXPECT_FALSE(h.records[0].text);
  EXPECT_FALSE(h.records[0].dirty);

  // More changes than the journal keeps, or a load: the whole store.
  for (int i = 0; i < 70000; ++i) store_touch(s, "cards", "r1");
  h = store_saver_collect(saver, s);
  EXPECT_TRUE(h.full);
  ASSERT_EQ(h.snapshot.size(), 1u);
  // One hundred records were put and r7 was purged, so 99 remain. All of their keys are still
  // dirty, because nothing has been marked as sent.
  EXPECT_EQ(h.snapshot[0].texts.size(), 99u);
  EXPECT_EQ(h.snapshot[0].id_ends.size(), 99u);
  EXPECT_EQ(h.snapshot[0].ids.substr(0, 7), "r0r1r10");  // ids in byte order, one after another
  EXPECT_EQ(h.dirty.size(), 99u);
  store_load_json(s, store_to_json(s));
  EXPECT_TRUE(store_saver_collect(saver, s).full);
  // The full hand-off moved the cursor to the present state, so the next collect is a delta again.
  EXPECT_FALSE(store_saver_collect(saver, s).full);

  // A saver that never saw the store starts with the whole of it.
  StoreSaver fresh;
  EXPECT_TRUE(store_saver_collect(fresh, s).full);
}

TEST(StoreSaverTest, FailedSaveLeavesTheFileAndTheNextSaveWritesEverything) {
  TempDir dir;
  const std::string folder = dir.file("sub");
  const std::string path = folder + "/data.json";
  Store s;
  StoreSaver saver;
  int backups = 0;
  json r = rec("a", {{"v", 1}});
  store_put(s, "decks", r);
  // The folder does not exist yet, so this save must fail. The action and its tag are passed along
  // to show that a failed save does not run the action.
  store_saver_save(saver, s, path, [&] { ++backups; return true; }, 7);
  store_saver_wait(saver);
  StoreSaverResult result;
  ASSERT_TRUE(store_saver_poll(saver, result));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.seq, 1u);
  EXPECT_EQ(result.path, path);
  EXPECT_FALSE(store_saver_poll(saver, result));  // taken once
  EXPECT_EQ(backups, 0);  // the action waits for a save that works
  EXPECT_FALSE(result.after_ran);

  // The change was handed over already: a retry with nothing new writes it.
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  write_file_raw(path, "old");
  // Without write permission on the folder, the temporary file beside the target cannot be
  // created, so the save fails before it reaches the old file. Root can write there regardless,
  // which is why access is asked first.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (::access(folder.c_str(), W_OK) != 0) {  // not as root
    store_saver_save(saver, s, path);
    store_saver_wait(saver);
    ASSERT_TRUE(store_saver_poll(saver, result));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(read_file_raw(path), "old");
  }
  // Write permission has to come back before the next save, and also so that the temporary folder
  // can be removed at the end.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  // The action's outcome and tag come back with the result.
  store_saver_save(saver, s, path, [&] { ++backups; return false; }, 7);
  store_saver_wait(saver);
  ASSERT_TRUE(store_saver_poll(saver, result));
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(backups, 1);
  EXPECT_TRUE(result.after_ran);
  EXPECT_FALSE(result.after_ok);
  EXPECT_EQ(result.after_tag, 7);
  EXPECT_EQ(read_file_raw(path), json_dump(store_to_json(s), 1));
}

TEST(StoreSaverTest, FailedWriteRemovesItsTemporaryFile) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
  TempDir dir;
  const std::string path = dir.file("data.json");
  write_file_raw(path, "old");
  // The link makes the temporary name stand for a device on which every write fails as if the disk
  // were full. The failure thus comes while writing, not while creating the file, and the target
  // must keep its old text.
  std::filesystem::create_symlink("/dev/full", path + ".tmp");
  Store s;
  for (int i = 0; i < 2000; ++i) {
    json r = rec("r" + std::to_string(i), {{"text", std::string(1000, 'x')}});
    store_put(s, "notes", r);
  }
  StoreSaver saver;
  store_saver_save(saver, s, path);
  store_saver_wait(saver);
  StoreSaverResult result;
  ASSERT_TRUE(store_saver_poll(saver, result));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(read_file_raw(path), "old");
  // symlink_status looks at the link itself. A plain exists would follow it to the device, which
  // is still there, and so would never show that the link was removed.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".tmp")));
}

// Saves asked for while one runs go into the next one; the last change is
// never lost, and waiting covers everything asked for.
TEST(StoreSaverTest, ChangesHandedOverDuringASaveGoIntoTheNext) {
  TempDir dir;
  const std::string path = dir.file("data.json");
  Store s;
  for (int i = 0; i < 20000; ++i) {
    json r = rec("r" + std::to_string(i), {{"text", "some text to make the file longer"}, {"v", 0}});
    store_put(s, "cards", r);
  }
  StoreSaver saver;
  std::mt19937 rng(3);
  uint64_t last = 0;
  // None of the 300 saves is waited for, so many are asked for while an earlier one is still
  // writing the 20000 records. Each changes one record and the cursor, so a lost hand-off would
  // show in the final comparison.
  for (int v = 1; v <= 300; ++v) {
    store_patch_local(s, "cards", "r" + std::to_string(rng() % 20000), {{"v", v}});
    s.sync_cursor = v;
    last = store_saver_save(saver, s, path);
  }
  store_saver_wait(saver);
  StoreSaverResult result;
  ASSERT_TRUE(store_saver_poll(saver, result));
  EXPECT_TRUE(result.ok);
  // One result stands for all the merged saves and carries the number of the last one asked for.
  EXPECT_EQ(result.seq, last);
  EXPECT_LT(saver.finished.load(), 300u);  // saves were merged
  EXPECT_EQ(read_file_raw(path), json_dump(store_to_json(s), 1));
}

TEST(StoreSaverTest, DestroyingTheSaverFinishesWhatWasAskedFor) {
  TempDir dir;
  Store s;
  json r = rec("a", {{"v", 1}});
  store_put(s, "decks", r);
  {
    // The inner block ends the saver without a wait or a poll, so its destructor has to finish the
    // pending save before the file is read below.
    StoreSaver saver;
    store_saver_save(saver, s, dir.file("data.json"));
  }
  EXPECT_EQ(read_file_raw(dir.file("data.json")), json_dump(store_to_json(s), 1));
}
