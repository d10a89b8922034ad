/*
 * Keeps records as JSON in ordered maps, by collection and id, and tracks their changes for
 * saving, sending and readers that follow along. A change such as a put, touch or removal takes a
 * new updated_at, remembers the record's compact text, enters the journal, marks the record dirty
 * and moves the store to a new generation. Deleted records stay as tombstones until they are
 * purged. Replacing the whole content starts a new epoch instead, which tells readers holding a
 * cursor to rebuild.
 */
#include "core/store.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "core/timeid.h"

namespace {

// One counter serves all stores of the process, so two stores don't get the same generation or
// epoch number.
std::atomic<int64_t> g_generation{1};

// Stamps never wrap around, whatever a loaded record holds.
int64_t plus_one(int64_t v) {
  return v == std::numeric_limits<int64_t>::max() ? v : v + 1;
}

bool is_live(const json& record) {
  return record.is_object() && !json_get_bool(record, "deleted", false);
}

// Finds tombstones as well as live records, unlike store_get.
json* find_slot(Store& s, std::string_view collection, std::string_view id) {
  auto c = s.collections.find(collection);
  if (c == s.collections.end()) return nullptr;
  auto r = c->second.find(id);
  if (r == c->second.end()) return nullptr;
  return &r->second;
}

constexpr size_t kJournalCap = size_t{1} << 16;

StoreCollection& collection_of(Store& s, std::string_view collection) {
  auto c = s.collections.find(collection);
  if (c == s.collections.end()) c = s.collections.emplace(std::string(collection), StoreCollection{}).first;
  return c->second;
}

// Takes the record for sending. Changes meant to stay local must not come through here.
void note_change(Store& s, std::string key) {
  s.dirty.insert(std::move(key));
  s.changed = true;
  s.generation = store_next_generation();
}

// A new "updated_at" for a record whose last one was previous.
int64_t next_updated(Store& s, int64_t previous) {
  // Later than the record's last stamp and the store's last one, even if the clock went back: with
  // the clock at 1000, previous at 1500 and last_updated at 1200, the result is 1501.
  int64_t updated = std::max({time_now_ms(), plus_one(previous), plus_one(s.last_updated)});
  s.last_updated = updated;
  return updated;
}

}  // namespace

Store::Store() : generation(store_next_generation()), epoch(generation) {}

// The journal isn't copied, because its entries point to collection names inside the other store's
// map. The copy starts with an empty one and its own epoch.
Store::Store(const Store& other)
    : collections(other.collections),
      dirty(other.dirty),
      last_created(other.last_created),
      last_updated(other.last_updated),
      sync_cursor(other.sync_cursor),
      changed(other.changed),
      generation(store_next_generation()),
      epoch(generation) {}

Store& Store::operator=(const Store& other) {
  if (this != &other) {
    collections = other.collections;
    dirty = other.dirty;
    last_created = other.last_created;
    last_updated = other.last_updated;
    sync_cursor = other.sync_cursor;
    changed = other.changed;
  }
  // Self-assignment gets here too, so it also starts a new epoch and drops the journal.
  generation = store_next_generation();
  epoch = generation;
  journal.clear();
  journal_base = 0;
  return *this;
}

Store& Store::operator=(Store&& other) noexcept {
  if (this != &other) {
    // Swapping keeps the map nodes where they are, so pointers to the moved records stay valid.
    // The old content of this store lands in other and is cleared below.
    collections.swap(other.collections);
    dirty.swap(other.dirty);
    last_created = other.last_created;
    last_updated = other.last_updated;
    sync_cursor = other.sync_cursor;
    changed = other.changed;
    other.collections.clear();
    other.dirty.clear();
    other.changed = false;
    other.journal.clear();
    other.journal_base = 0;
    other.generation = store_next_generation();
    other.epoch = other.generation;
  }
  generation = store_next_generation();
  epoch = generation;
  // The old entries point to collection names that were just swapped away and cleared, so they
  // must go.
  journal.clear();
  journal_base = 0;
  return *this;
}

const std::vector<std::string>& store_collection_names() {
  static const std::vector<std::string> names = {
      "decks",     "cards",    "banks",  "questions", "attempts", "subjects", "tasks",
      "sessions",  "notes",    "daystats", "cardnotes", "notetypes", "presets", "revlog",
      "filters",   "cases",    "qstate", "classes",   "projects", "blocks",   "topics",
      "topiclog",  "planprefs", "events", "calendars", "docmarks", "audio"};
  return names;
}

int64_t store_next_generation() { return g_generation.fetch_add(1); }

json* store_get(Store& s, std::string_view collection, std::string_view id) {
  json* r = find_slot(s, collection, id);
  return r && is_live(*r) ? r : nullptr;
}

const json* store_get(const Store& s, std::string_view collection, std::string_view id) {
  const StoreCollection* c = store_collection(s, collection);
  if (!c) return nullptr;
  auto r = c->find(id);
  return r != c->end() && is_live(r->second) ? &r->second : nullptr;
}

// Without a predicate every live record is listed. The pointers lead into map nodes, so adding
// other records doesn't invalidate them, but purging a record does.
std::vector<json*> store_list(Store& s, std::string_view collection, const RecordPredicate& pred) {
  std::vector<json*> out;
  auto c = s.collections.find(collection);
  if (c == s.collections.end()) return out;
  for (auto& [id, rec] : c->second) {
    if (!is_live(rec)) continue;
    if (pred && !pred(rec)) continue;
    out.push_back(&rec);
  }
  return out;
}

int64_t store_count(Store& s, std::string_view collection, const RecordPredicate& pred) {
  auto c = s.collections.find(collection);
  if (c == s.collections.end()) return 0;
  int64_t n = 0;
  for (const auto& [id, rec] : c->second) {
    if (is_live(rec) && (!pred || pred(rec))) ++n;
  }
  return n;
}

// True only while a tombstone is present. An id the store doesn't know gives false, so absent and
// deleted can be told apart.
bool store_was_deleted(const Store& s, std::string_view collection, std::string_view id) {
  auto c = s.collections.find(collection);
  if (c == s.collections.end()) return false;
  auto r = c->second.find(id);
  if (r == c->second.end()) return false;
  return r->second.is_object() && json_get_bool(r->second, "deleted", false);
}

// Inserts or replaces a record and returns the stored one. The caller's object is filled in with
// id and stamps and then moved from, so go on with the returned reference. Putting a record over a
// tombstone brings it back to life.
json& store_put(Store& s, std::string_view collection, json& record) {
  std::string id = json_get_string(record, "id");
  if (id.empty()) {
    id = id_new();
    record["id"] = id;  // a value that is not an object throws here, before the store changes
  }
  record["deleted"] = false;
  if (!record.contains("created_at")) {
    // Two records created within the same millisecond still get different, rising stamps.
    int64_t created = std::max(time_now_ms(), plus_one(s.last_created));
    s.last_created = created;
    record["created_at"] = created;
  }

  // A new slot starts as JSON null, so it counts as neither an object nor live, and previous is 0.
  json& slot = collection_of(s, collection).try_emplace(id).first->second;
  int64_t previous = slot.is_object() ? json_get_int64(slot, "updated_at", 0) : 0;
  int64_t updated = next_updated(s, previous);
  record["updated_at"] = updated;

  // A caller may hand back the stored record itself; the stamping then works
  // from the remembered text alone.
  const bool same = &slot == &record;
  if (same || is_live(slot)) {
    // Carries the stored "_ft" over when the caller's record has none; otherwise replacing the
    // record would lose it.
    if (!same && slot.contains("_ft") && !record.contains("_ft")) record["_ft"] = slot["_ft"];
    store_stamp_changed_fields(s, collection, record, updated);
  }
  if (!same) slot = std::move(record);
  // Must come after the stamping, which compares with the text remembered before this change.
  store_remember_written(s, collection, slot);
  note_change(s, store_record_key(collection, id));
  return slot;
}

// To be called after changing a stored record in place. It works on tombstones too, and does
// nothing for an unknown id.
void store_touch(Store& s, std::string_view collection, std::string_view id) {
  json* rec = find_slot(s, collection, id);
  if (!rec || !rec->is_object()) return;
  int64_t updated = next_updated(s, json_get_int64(*rec, "updated_at", 0));
  (*rec)["updated_at"] = updated;
  store_stamp_changed_fields(s, collection, *rec, updated);
  store_remember_written(s, collection, *rec);
  note_change(s, store_record_key(collection, id));
}

// Sets fields without a new updated_at and without marking the record dirty, so the patch alone
// doesn't queue it for sending. It is still saved and journaled.
void store_patch_local(Store& s, std::string_view collection, std::string_view id, const json& patch) {
  json* rec = store_get(s, collection, id);
  if (!rec || !patch.is_object()) return;
  bool set = false;
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    auto cur = rec->find(it.key());
    // Values already in place are skipped, so a patch that alters nothing leaves the generation
    // and journal alone.
    if (cur != rec->end() && *cur == it.value()) continue;
    (*rec)[it.key()] = it.value();
    set = true;
  }
  if (!set) return;
  store_remember_written(s, collection, *rec);
  s.changed = true;
  s.generation = store_next_generation();
}

// Replaces the record with a tombstone that keeps only id, created_at and the new updated_at. The
// id must not be a view into the record itself, because it is used again after the record is
// overwritten.
void store_remove(Store& s, std::string_view collection, std::string_view id) {
  json* rec = find_slot(s, collection, id);
  if (!rec) return;
  int64_t updated = next_updated(s, json_get_int64(*rec, "updated_at", 0));
  json tomb = json::object();
  tomb["created_at"] = json_get_int64(*rec, "created_at", 0);
  tomb["deleted"] = true;
  tomb["id"] = std::string(id);
  tomb["updated_at"] = updated;
  *rec = std::move(tomb);
  store_remember_written(s, collection, *rec);
  note_change(s, store_record_key(collection, id));
}

void store_remove_where(Store& s, std::string_view collection, std::string_view key, std::string_view value) {
  // The ids are copied out first, since store_remove overwrites the records they come from.
  std::vector<std::string> ids;
  for (json* rec : store_list(s, collection, [&](const json& r) { return json_get_string(r, key) == value; })) {
    ids.push_back(json_get_string(*rec, "id"));
  }
  for (const std::string& id : ids) store_remove(s, collection, id);
}

// Erases tombstones stamped earlier than before: with 1000, one from 999 goes and one from 1000
// stays.
int store_purge_tombstones(Store& s, int64_t before) {
  int count = 0;
  for (auto& [name, coll] : s.collections) {
    for (auto it = coll.begin(); it != coll.end();) {
      const json& rec = it->second;
      if (rec.is_object() && json_get_bool(rec, "deleted", false) &&
          json_get_int64(rec, "updated_at", 0) < before) {
        std::string key = store_record_key(name, it->first);
        // A tombstone still waiting to be sent is kept, or the deletion would never reach the
        // other side.
        if (!s.dirty.contains(key)) {
          // Has to precede the erase, which destroys the id passed here. Followers then look the
          // id up and find nothing.
          store_journal(s, name, it->first);
          it = coll.erase(it);
          ++count;
          continue;
        }
      }
      ++it;
    }
  }
  if (count > 0) {
    s.changed = true;
    s.generation = store_next_generation();
  }
  return count;
}

std::string store_record_key(std::string_view collection, std::string_view id) {
  std::string key;
  key.reserve(collection.size() + 1 + id.size());
  key.append(collection);
  key.push_back('/');
  key.append(id);
  return key;
}

// Finds the slot by the record's own "id", so the record must already be stored under it. This is
// also where puts, touches, patches and removals enter the journal.
void store_remember_written(Store& s, std::string_view collection, const json& record) {
  const std::string id = json_get_string(record, "id");
  auto c = s.collections.find(collection);
  if (c == s.collections.end()) return;
  auto r = c->second.find(id);
  if (r == c->second.end()) return;
  r->second.written = SharedText(json_dump(record, -1));
  store_journal(s, collection, id);
}

// The view lasts only while the slot keeps this text; the next write to the record may free it.
std::string_view store_written_text(const Store& s, std::string_view collection, std::string_view id) {
  auto c = s.collections.find(collection);
  if (c == s.collections.end()) return {};
  auto r = c->second.find(id);
  return r == c->second.end() ? std::string_view() : r->second.written.view();
}

StoreTexts store_texts(const Store& s, std::initializer_list<std::string_view> collections) {
  StoreTexts out;
  out.last_created = s.last_created;
  out.last_updated = s.last_updated;
  for (std::string_view name : collections) {
    const StoreCollection* c = store_collection(s, name);
    if (!c) continue;
    StoreTexts::Collection& to = out.collections.emplace_back();
    to.name = std::string(name);
    to.records.reserve(c->size());
    // Copying a remembered text only raises its reference count; only slots without one are
    // dumped.
    for (const auto& [id, slot] : *c) to.records.push_back(slot.written ? slot.written : SharedText(json_dump(slot, -1)));
  }
  return out;
}

void store_from_texts(Store& s, const StoreTexts& texts) {
  // Taking the larger values keeps stamps made later in this store ahead of those in the loaded
  // records.
  s.last_created = std::max(s.last_created, texts.last_created);
  s.last_updated = std::max(s.last_updated, texts.last_updated);
  for (const StoreTexts::Collection& from : texts.collections) {
    StoreCollection& to = s.collections[from.name];
    for (const SharedText& text : from.records) {
      json record = json_parse_safe(text.view());
      std::string id = json_get_string(record, "id");
      // Records arrive in id order, so the end is the right hint and each insert is cheap. The id
      // was read out beforehand because the record is moved here.
      auto it = to.emplace_hint(to.end(), std::move(id), StoreSlot(std::move(record)));
      it->second.written = text;
    }
  }
  // Nothing was journaled for these records, so the new epoch makes existing cursors rebuild.
  s.generation = store_next_generation();
  s.epoch = s.generation;
}

StoreCursor store_cursor(const Store& s) { return {&s, s.epoch, s.journal_base + s.journal.size()}; }

// Reads all entries even after a match, so that the cursor reaches the end. A journal that can't
// be followed counts as a change.
bool store_changed_since(const Store& s, StoreCursor& cursor, std::initializer_list<std::string_view> collections) {
  bool changed = false;
  const bool followed = store_follow(s, cursor, [&](const std::string& collection, std::string_view) {
    if (!changed) changed = std::find(collections.begin(), collections.end(), collection) != collections.end();
  });
  return changed || !followed;
}

void store_journal(Store& s, std::string_view collection, std::string_view id) {
  auto c = s.collections.find(collection);
  if (c == s.collections.end()) return;
  // A full journal of 65536 entries loses its older half. With journal_base going from 0 to 32768,
  // a cursor at 32768 can still follow, while one at 32767 must rebuild.
  if (s.journal.size() >= kJournalCap) {
    const size_t drop = kJournalCap / 2;
    s.journal.erase(s.journal.begin(), s.journal.begin() + static_cast<std::ptrdiff_t>(drop));
    s.journal_base += drop;
  }
  // Points to the map's own key, which stays put while the collection exists, instead of copying
  // the name for each entry.
  s.journal.push_back({&c->first, std::string(id)});
}
