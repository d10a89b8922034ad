/*
 * Merges records that were changed in two places and keeps track of which ones still have to be
 * sent. A local change is stamped per field in "_ft"; record_merge later compares those stamps
 * field by field, or takes the newer record whole when it cannot. store_apply_remote and
 * store_merge_store bring records in through that merge and set or clear their keys in the dirty
 * set. store_dirty_changes reads that set for sending, and store_clear_sent removes what was sent
 * and has not changed since.
 */
#include "core/store.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace {

// Field name to its index in the field groups.
const std::unordered_map<std::string, size_t>& group_index() {
  static const std::unordered_map<std::string, size_t> index = [] {
    std::unordered_map<std::string, size_t> m;
    const FieldGroups& groups = store_field_groups();
    for (size_t g = 0; g < groups.size(); ++g) {
      for (const std::string& name : groups[g]) m.emplace(name, g);
    }
    return m;
  }();
  return index;
}

// The pointer stays valid for the whole run, as the groups are a static that is never changed.
const std::vector<std::string>* group_of(const std::string& name) {
  const auto& index = group_index();
  auto it = index.find(name);
  return it == index.end() ? nullptr : &store_field_groups()[it->second];
}

const json* member(const json& record, const std::string& name) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(name);
  return it == record.end() ? nullptr : &*it;
}

// The text a side brings to a tie on one field.
std::string tie_text(const json& record, const std::string& name) {
  // A grouped field brings the text of its whole group, so a tie falls the same way for each
  // member and the group is not mixed from two sides. The separator is added for a missing member
  // too: done true without done_day gives "true", separator, separator.
  if (const auto* group = group_of(name)) {
    std::string text;
    for (const std::string& m : *group) {
      if (const json* v = member(record, m)) text += json_dump(*v, -1);
      text.push_back('\x1f');
    }
    return text;
  }
  const json* v = member(record, name);
  return v ? json_dump(*v, -1) : std::string();
}

bool is_tombstone(const json& record) { return json_get_bool(record, "deleted", false); }

}  // namespace

// Fields that only make sense together: store_stamp_changed_fields stamps a whole group when one
// of its members changes.
const FieldGroups& store_field_groups() {
  static const FieldGroups groups = {
      {"ease", "interval", "reps", "lapses", "due", "first_day", "state", "step", "due_at", "stab", "diff",
       "last_review", "seen", "right", "last_ok"},
      {"done", "done_day"},
      {"day", "weekday", "start", "end", "end_day", "rrule", "exdates"},
      {"status", "minutes_done"},
      {"type", "options", "answer", "answers", "blanks", "model", "keywords", "value", "tolerance",
       "tolerance_pct", "unit", "pairs", "items", "stems", "option_expl"},
  };
  return groups;
}

bool record_is_meta_key(std::string_view name) {
  return name == "id" || name == "_ft" || name == "deleted" || name == "created_at" || name == "updated_at";
}

bool record_has_field_times(const json& record) {
  const json* ft = member(record, "_ft");
  return ft && ft->is_object() && !ft->empty();
}

int64_t record_field_time(const json& record, std::string_view name) {
  const json* ft = member(record, "_ft");
  if (!ft) return 0;
  return json_get_int64(*ft, name, 0);
}

// Finds the changed fields by comparing the record with its remembered text, so it has to run
// before store_remember_written replaces that text. A record without such text, or one that was a
// tombstone, gets no stamps.
void store_stamp_changed_fields(Store& s, std::string_view collection, json& record, int64_t time) {
  if (!record.is_object()) return;
  const std::string_view written = store_written_text(s, collection, json_get_string(record, "id"));
  if (written.empty()) return;
  json old = json_parse_safe(written, 200);
  if (!old.is_object() || is_tombstone(old)) return;

  std::set<std::string> names;
  for (auto it = record.begin(); it != record.end(); ++it) {
    if (record_is_meta_key(it.key())) continue;
    auto o = old.find(it.key());
    if (o == old.end() || *o != it.value()) names.insert(it.key());
  }
  // A removed field is stamped as well. In record_merge its later time then beats the other side's
  // old value, and the field stays out.
  for (auto it = old.begin(); it != old.end(); ++it) {
    if (!record_is_meta_key(it.key()) && !record.contains(it.key())) names.insert(it.key());
  }
  if (names.empty()) return;

  const FieldGroups& groups = store_field_groups();
  for (const auto& group : groups) {
    // Changing only "reps" also stamps "due", "ease" and the rest of that group, even members the
    // record does not hold.
    if (std::any_of(group.begin(), group.end(), [&](const std::string& m) { return names.contains(m); })) {
      names.insert(group.begin(), group.end());
    }
  }
  // Stamps of fields that did not change now are kept.
  json& ft = record["_ft"];
  if (!ft.is_object()) ft = json::object();
  for (const std::string& name : names) ft[name] = time;
}

// Equal times are settled by comparing the texts, so both sides choose the same record whichever
// one they call local.
bool record_is_newer(const json& a, const json& b) {
  int64_t ua = json_get_int64(a, "updated_at", 0);
  int64_t ub = json_get_int64(b, "updated_at", 0);
  if (ua != ub) return ua > ub;
  return json_dump(a, -1) > json_dump(b, -1);
}

json record_merge(const json& local, const json& remote) {
  // Merging by field needs two live records and stamps on at least one. Otherwise, as when one
  // side is deleted, the record with the later "updated_at" wins whole.
  const bool by_field = local.is_object() && remote.is_object() && !is_tombstone(local) && !is_tombstone(remote) &&
                        (record_has_field_times(local) || record_has_field_times(remote));
  if (!by_field) return record_is_newer(remote, local) ? remote : local;

  std::set<std::string> names;
  for (auto it = local.begin(); it != local.end(); ++it) {
    if (!record_is_meta_key(it.key())) names.insert(it.key());
  }
  for (auto it = remote.begin(); it != remote.end(); ++it) {
    if (!record_is_meta_key(it.key())) names.insert(it.key());
  }

  json out = json::object();
  if (const json* id = member(local, "id"); id && id->is_string()) {
    out["id"] = *id;
  } else if (const json* rid = member(remote, "id"); rid && rid->is_string()) {
    out["id"] = *rid;
  } else {
    out["id"] = "";
  }

  json ft = json::object();
  for (const std::string& name : names) {
    int64_t tl = record_field_time(local, name);
    int64_t tr = record_field_time(remote, name);
    // A field without a stamp counts as time 0. With "title" stamped 100 here and 120 there, the
    // remote title wins even if the local record was updated later as a whole.
    bool remote_wins = tr != tl ? tr > tl : tie_text(remote, name) > tie_text(local, name);
    // When the winning side lacks the field, it was removed there, so it is left out while its
    // stamp is still kept below.
    if (const json* v = member(remote_wins ? remote : local, name)) out[name] = *v;
    int64_t t = std::max(tl, tr);
    if (t > 0) ft[name] = t;
  }

  out["deleted"] = false;
  // A missing "created_at" reads as the largest value, so min takes the side that has one; when
  // neither has, none is written.
  constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
  int64_t created = std::min(json_get_int64(local, "created_at", kNone), json_get_int64(remote, "created_at", kNone));
  if (created != kNone) out["created_at"] = created;
  out["updated_at"] = std::max(json_get_int64(local, "updated_at", 0), json_get_int64(remote, "updated_at", 0));
  if (!ft.empty()) out["_ft"] = std::move(ft);
  return out;
}

// Returns true only when the stored record changed. When the merge gives back the local record,
// its dirty flag stays as it was.
bool store_apply_remote(Store& s, std::string_view collection, const json& remote) {
  if (!remote.is_object()) return false;
  std::string id = json_get_string(remote, "id");
  if (id.empty()) return false;

  auto c = s.collections.find(collection);
  if (c == s.collections.end()) c = s.collections.emplace(std::string(collection), StoreCollection{}).first;
  std::string key = store_record_key(collection, id);

  auto r = c->second.find(id);
  if (r == c->second.end()) {
    json& slot = c->second.emplace(id, remote).first->second;
    store_remember_written(s, collection, slot);
    s.dirty.erase(key);
  } else {
    json merged = record_merge(r->second, remote);
    if (merged == r->second) return false;
    // A result equal to what was received has nothing to send back. Any other result holds
    // something the sender lacks, so it becomes dirty.
    const bool as_received = merged == remote;
    r->second = std::move(merged);
    store_remember_written(s, collection, r->second);
    if (as_received) {
      s.dirty.erase(key);
    } else {
      s.dirty.insert(key);
    }
  }
  s.changed = true;
  s.generation = store_next_generation();
  return true;
}

void store_mark_all_dirty(Store& s) {
  for (const auto& [name, coll] : s.collections) {
    for (const auto& [id, rec] : coll) {
      s.dirty.insert(store_record_key(name, id));
      // The text is unchanged, but the journal entry lets the next saver hand-off carry the new
      // dirty flag.
      store_journal(s, name, id);
    }
  }
  s.changed = true;
  s.generation = store_next_generation();
}

int store_merge_document(Store& s, const json& document) {
  Store incoming;
  store_load_json(incoming, document);
  return store_merge_store(s, incoming);
}

// Empties the incoming store while merging and returns how many records were added or changed.
int store_merge_store(Store& s, Store& incoming, const StoreMergeProgress& progress) {
  size_t total = 0;
  for (const auto& entry : incoming.collections) total += entry.second.size();
  size_t done = 0;
  int count = 0;
  // Each record leaves the incoming store as it is merged, so that a record
  // is never held twice.
  for (auto c = incoming.collections.begin(); c != incoming.collections.end(); c = incoming.collections.erase(c)) {
    const std::string& name = c->first;
    StoreCollection& from = c->second;
    auto here = s.collections.find(name);
    for (auto it = from.begin(); it != from.end(); it = from.erase(it)) {
      // With 20000 records this reports at 8192 and 16384; the call after the loops reports the
      // end.
      if (progress && ++done % 8192 == 0) progress(done, total);
      StoreSlot& rec = it->second;
      const std::string& id = it->first;
      if (!rec.is_object() || json_get_string(rec, "id") != id) continue;
      // A restore adds and updates; it never deletes a record that is live here.
      if (is_tombstone(rec) && store_get(s, name, id)) continue;
      if (here == s.collections.end()) here = s.collections.emplace(name, StoreCollection{}).first;
      auto at = here->second.find(id);
      if (at == here->second.end()) {
        // New here: moves in whole, with the text it was read from.
        const bool has_text = static_cast<bool>(rec.written);
        StoreSlot& slot = here->second.emplace_hint(here->second.end(), id, std::move(rec))->second;
        if (has_text) {
          store_journal(s, name, id);
        } else {
          store_remember_written(s, name, slot);
        }
        s.changed = true;
      } else if (!store_apply_remote(s, name, rec)) {
        continue;
      }
      // store_apply_remote clears the key when the result equals the incoming record. A restored
      // record still has to be sent, so the key is put back.
      s.dirty.insert(store_record_key(name, id));
      ++count;
    }
  }
  if (count > 0) s.generation = store_next_generation();
  if (progress) progress(total, total);
  return count;
}

std::vector<StoreChange> store_dirty_changes(const Store& s) {
  std::vector<StoreChange> out;
  for (const std::string& key : s.dirty) {
    // Keys are split at the first slash, so "notes/a/b" means id "a/b" in "notes". Keys whose
    // record is gone are skipped.
    size_t slash = key.find('/');
    if (slash == std::string::npos) continue;
    std::string_view k(key);
    auto c = s.collections.find(k.substr(0, slash));
    if (c == s.collections.end()) continue;
    auto r = c->second.find(k.substr(slash + 1));
    if (r == c->second.end()) continue;
    out.push_back(StoreChange{std::string(c->first), r->second});
  }
  return out;
}

void store_clear_sent(Store& s, const std::vector<StoreChange>& sent) {
  for (const StoreChange& change : sent) {
    std::string id = json_get_string(change.record, "id");
    auto c = s.collections.find(change.collection);
    if (c == s.collections.end()) continue;
    auto r = c->second.find(id);
    if (r == c->second.end()) continue;
    // A record edited while the request was under way has another "updated_at", say 120 against
    // the 100 that was sent, and stays dirty for the next sync.
    if (json_get_int64(r->second, "updated_at", 0) == json_get_int64(change.record, "updated_at", 0)) {
      s.dirty.erase(store_record_key(change.collection, id));
      store_journal(s, change.collection, id);
    }
  }
}
