// The in-memory store of record collections, its sync merge and its document.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_util.h"
#include "core/shared_text.h"

// A stored record (live or tombstone), with its compact text as the store
// last wrote it: the baseline of the field-change stamps and what a save
// writes for an unchanged record.
struct StoreSlot : json {
  SharedText written;

  StoreSlot() = default;
  StoreSlot(const json& value) : json(value) {}
  StoreSlot(json&& value) noexcept : json(std::move(value)) {}
  StoreSlot& operator=(const json& value) {
    json::operator=(value);
    return *this;
  }
  StoreSlot& operator=(json&& value) noexcept {
    json::operator=(std::move(value));
    return *this;
  }
};

// A slot converts to a plain record by copying the record, never through the
// library's conversion of user types.
template <>
struct nlohmann::adl_serializer<StoreSlot> {
  static void to_json(json& j, const StoreSlot& slot) { j = static_cast<const json&>(slot); }
};

using StoreCollection = std::map<std::string, StoreSlot, std::less<>>;
using RecordPredicate = std::function<bool(const json&)>;

// One changed record: its collection (a key of Store::collections) and id.
struct StoreJournalEntry {
  const std::string* collection;
  std::string id;
};

struct Store {
  std::map<std::string, StoreCollection, std::less<>> collections;
  std::set<std::string, std::less<>> dirty;  // "collection/id" waiting to be sent
  int64_t last_created = 0;
  int64_t last_updated = 0;
  int64_t sync_cursor = 0;
  bool changed = false;
  int64_t generation;
  // The records changed, oldest first, for readers that follow the store
  // change by change instead of rebuilding (store_follow). A new epoch means
  // the whole content was replaced (construction, copy, load).
  int64_t epoch;
  uint64_t journal_base = 0;  // number of journal[0]
  std::vector<StoreJournalEntry> journal;

  Store();
  Store(const Store& other);             // the copy takes a new generation
  Store& operator=(const Store& other);  // so does the assigned-to store
  // Takes the other's content without copying it; both get a new epoch.
  Store& operator=(Store&& other) noexcept;
};

const std::vector<std::string>& store_collection_names();
int64_t store_next_generation();

json* store_get(Store& s, std::string_view collection, std::string_view id);
const json* store_get(const Store& s, std::string_view collection, std::string_view id);
std::vector<json*> store_list(Store& s, std::string_view collection, const RecordPredicate& pred = {});
int64_t store_count(Store& s, std::string_view collection, const RecordPredicate& pred = {});
bool store_was_deleted(const Store& s, std::string_view collection, std::string_view id);
json& store_put(Store& s, std::string_view collection, json& record);
void store_touch(Store& s, std::string_view collection, std::string_view id);
void store_patch_local(Store& s, std::string_view collection, std::string_view id, const json& patch);
void store_remove(Store& s, std::string_view collection, std::string_view id);
void store_remove_where(Store& s, std::string_view collection, std::string_view key, std::string_view value);
int store_purge_tombstones(Store& s, int64_t before);
std::string store_record_key(std::string_view collection, std::string_view id);
// Calls fn with every live record of the collection, in id order, reading a
// const store (store_list needs a store it may hand out references into).
template <class Fn>
void store_for_each_live(const Store& s, std::string_view collection, Fn fn) {
  auto c = s.collections.find(collection);
  if (c == s.collections.end()) return;
  for (const auto& [id, rec] : c->second) {
    if (rec.is_object() && !json_get_bool(rec, "deleted", false)) fn(rec);
  }
}
// The collection's map, or null when the store has none of that name. Its
// address stays while the store's content does (also when the content is
// moved into another store), so caches built from a store can tell.
inline const StoreCollection* store_collection(const Store& s, std::string_view collection) {
  auto c = s.collections.find(collection);
  return c == s.collections.end() ? nullptr : &c->second;
}
void store_remember_written(Store& s, std::string_view collection, const json& record);
// The compact text last written for the record; empty when none.
std::string_view store_written_text(const Store& s, std::string_view collection, std::string_view id);

// Some collections of a store as the texts it remembered for their records
// (shared, not copied), to be made into a store of their own on another
// thread: a cheap hand-over of part of the store to a worker.
struct StoreTexts {
  struct Collection {
    std::string name;
    std::vector<SharedText> records;  // compact texts, in id order
  };
  std::vector<Collection> collections;
  int64_t last_created = 0;
  int64_t last_updated = 0;
};
// On the store's thread; a slot without a remembered text is written here.
StoreTexts store_texts(const Store& s, std::initializer_list<std::string_view> collections);
// Any thread: fills an empty store with the records (tombstones too), each
// under its "id".
void store_from_texts(Store& s, const StoreTexts& texts);

// Where a reader stands in a store's journal.
struct StoreCursor {
  const Store* store = nullptr;
  int64_t epoch = 0;
  uint64_t seq = 0;
};
StoreCursor store_cursor(const Store& s);
// Puts a record into the journal; the store's own changes do this already.
void store_journal(Store& s, std::string_view collection, std::string_view id);
// Calls fn(collection, id) for every record changed since the cursor, oldest
// first (a record may come more than once), and moves the cursor to now.
// False, calling nothing, when the cursor is of another store or content or
// the journal no longer reaches back to it: the reader then rebuilds from the
// whole store; the cursor is moved to now all the same.
template <class Fn>
bool store_follow(const Store& s, StoreCursor& cursor, Fn fn) {
  const uint64_t end = s.journal_base + s.journal.size();
  if (cursor.store != &s || cursor.epoch != s.epoch || cursor.seq < s.journal_base || cursor.seq > end) {
    cursor = store_cursor(s);
    return false;
  }
  for (size_t i = static_cast<size_t>(cursor.seq - s.journal_base); i < s.journal.size(); ++i) {
    fn(*s.journal[i].collection, std::string_view(s.journal[i].id));
  }
  cursor.seq = end;
  return true;
}

// For a reader rebuilt whole when one of a few collections changes: true
// when a record of one of them changed since the cursor, or when the journal
// can't be followed from it; the cursor is moved to now.
bool store_changed_since(const Store& s, StoreCursor& cursor, std::initializer_list<std::string_view> collections);

// Sync merge.
struct StoreChange {
  std::string collection;
  json record;
};
using FieldGroups = std::vector<std::vector<std::string>>;

void store_stamp_changed_fields(Store& s, std::string_view collection, json& record, int64_t time);
const FieldGroups& store_field_groups();
bool record_is_meta_key(std::string_view name);
bool record_has_field_times(const json& record);
int64_t record_field_time(const json& record, std::string_view name);
bool record_is_newer(const json& a, const json& b);
json record_merge(const json& local, const json& remote);
bool store_apply_remote(Store& s, std::string_view collection, const json& remote);
void store_mark_all_dirty(Store& s);
int store_merge_document(Store& s, const json& document);
// store_merge_document of a store loaded aside (a backup file read with
// store_load_file): its records move over or merge, leaving incoming empty.
// progress(done, total) is called now and then with records merged so far.
using StoreMergeProgress = std::function<void(size_t done, size_t total)>;
int store_merge_store(Store& s, Store& incoming, const StoreMergeProgress& progress = {});
std::vector<StoreChange> store_dirty_changes(const Store& s);
void store_clear_sent(Store& s, const std::vector<StoreChange>& sent);

// The "data.json" document.
json store_to_json(const Store& s);
// What a load left out because it doesn't fit the document's form.
struct StoreLoadDrops {
  int64_t not_objects = 0;      // collection elements that are no objects
  int64_t without_id = 0;       // objects whose "id" is missing, empty or no text
  int64_t duplicates = 0;       // older versions of an id given twice in one collection
  int64_t bad_collections = 0;  // collections that are no arrays ("collections" itself no object)
  int64_t bad_dirty = 0;        // "dirty" keys that are no texts ("dirty" itself no array)

  int64_t total() const { return not_objects + without_id + duplicates + bad_collections + bad_dirty; }
  bool operator==(const StoreLoadDrops&) const = default;
};
// Of an id given twice in one collection the newer version (record_is_newer)
// is kept.
StoreLoadDrops store_load_json(Store& s, const json& document);
// Reads the file, of any size memory allows, with `threads` workers (0: one
// per processor). False, the store untouched, when it can't be read, holds no
// JSON object, nests deeper than 200 levels or doesn't fit in memory. The
// progress (0 to 1) may be reported from any of the workers' threads. A file
// over max_bytes (UINT64_MAX: no cap) is refused as unreadable.
using StoreLoadProgress = std::function<void(double)>;
// `drops` (when given) gets what the load left out.
bool store_load_file(Store& s, const std::string& path, const StoreLoadProgress& progress = {},
                     unsigned threads = 0, StoreLoadDrops* drops = nullptr,
                     uint64_t max_bytes = UINT64_MAX);
// Writes the document as json_dump(store_to_json(s), 1) would, from each
// record's remembered text (StoreSlot::written): a record changed in place is
// saved once store_touch or store_patch_local has remembered it. The one
// writer, shared with the background saver (core/store_saver.h).
bool store_save_file(const Store& s, const std::string& path);
