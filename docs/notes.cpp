/*
 * Lists the store's notes, counts their words and saves an edit made in an editor. A listing first
 * brings the notes into display order, then picks from that order those that hold the filter, so
 * typing a new filter costs neither a store walk nor a sort. Both results belong to a store and
 * its generation and hold pointers and views into the store's own records, so they mean nothing
 * once the generation has moved on. The save compares the stored note, the fields the editor
 * started from and the edited fields, and writes what the edit changed.
 */
#include "docs/notes.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/json_util.h"
#include "core/text.h"

namespace {

constexpr const char* kNotes = "notes";
constexpr size_t kWordCacheLimit = 5000;

// The last listing on this thread, keyed by store, generation and filter. One entry only: a second
// filter replaces the first.
struct ListCache {
  const Store* store = nullptr;
  int64_t generation = 0;
  std::string filter;  // as passed, untrimmed
  bool valid = false;
  std::vector<const json*> list;
};

// The live notes of one store generation in list order, with their title
// and body: a new filter reads these rather than walking the store's records.
struct OrderCache {
  const Store* store = nullptr;
  int64_t generation = 0;
  bool valid = false;
  struct Note {
    const json* record;
    // Both views point into the record's own strings, so no body is copied; they live as long as
    // the record does.
    std::string_view title;
    std::string_view body;
  };
  std::vector<Note> notes;
};

struct WordCount {
  // The record's stamp when it was counted; another stamp makes note_word_count count again.
  int64_t updated_at = 0;
  int words = 0;
};

// One set of caches for each thread, so they need no lock.
thread_local ListCache t_list;
thread_local OrderCache t_order;
thread_local std::unordered_map<std::string, WordCount> t_words;

// Trims only to test for blank; a title with text comes back with its outer blanks kept.
std::string title_or_untitled(const std::string& title) {
  return text_trim_view(title).empty() ? std::string("Untitled") : title;
}

// Searches the two texts apart, so a wanted text that would run from the title's end into the body
// isn't found.
bool title_or_body_holds(std::string_view title, std::string_view body, std::string_view wanted) {
  return text_contains_nocase(title, wanted) || text_contains_nocase(body, wanted);
}

// Greater "updated_at" first, equal ones by the greater id.
const std::vector<OrderCache::Note>& notes_in_order(Store& store) {
  if (t_order.valid && t_order.store == &store && t_order.generation == store.generation) return t_order.notes;
  struct Keyed {
    int64_t updated_at;
    std::string_view id;
    const json* record;
  };
  // The sort keys are read once for each note, which spares a JSON lookup in every comparison.
  std::vector<Keyed> keyed;
  for (const json* r : store_list(store, kNotes))
    keyed.push_back({json_get_int64(*r, "updated_at", 0), notes_field(*r, "id"), r});
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.updated_at != b.updated_at) return a.updated_at > b.updated_at;
    return a.id > b.id;  // compares bytes as unsigned
  });
  t_order.notes.clear();
  t_order.notes.reserve(keyed.size());
  for (const Keyed& k : keyed)
    t_order.notes.push_back({k.record, notes_field(*k.record, "title"), notes_field(*k.record, "body")});
  t_order.store = &store;
  t_order.generation = store.generation;
  t_order.valid = true;
  return t_order.notes;
}

}  // namespace

std::string_view notes_field(const json& record, std::string_view key) {
  const json* m = json_find_member(record, key);
  // get_ref gives the string inside the record, so the view must not outlive the record or a
  // change of that field.
  return m && m->is_string() ? std::string_view(m->get_ref<const std::string&>()) : std::string_view();
}

unsigned text_word_count(std::string_view text) {
  unsigned words = 0;
  bool in_word = false;
  for (const char c : text) {
    const bool separator = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    // A word counts at its first byte, so runs of separators add nothing: " a  b " gives 2.
    if (!separator && !in_word) ++words;
    in_word = !separator;
  }
  return words;
}

int note_word_count(const json& record) {
  const std::string id = json_get_string(record, "id");
  const int64_t updated_at = json_get_int64(record, "updated_at", 0);
  // A body changed without a new "updated_at" would keep its old count here.
  if (const auto it = t_words.find(id); it != t_words.end() && it->second.updated_at == updated_at)
    return it->second.words;
  // Empties the whole map rather than dropping single entries. The test comes before the insert,
  // so the map can reach 5001 entries, and the next miss clears it.
  if (t_words.size() > kWordCacheLimit) t_words.clear();
  const int words = static_cast<int>(std::min<unsigned>(text_word_count(notes_field(record, "body")), INT32_MAX));
  t_words[id] = {updated_at, words};
  return words;
}

bool notes_filter_matches(const json& record, std::string_view filter) {
  const std::string wanted = text_trim(filter);
  if (wanted.empty()) return true;
  return title_or_body_holds(notes_field(record, "title"), notes_field(record, "body"), wanted);
}

std::vector<const json*> notes_list(Store& store, std::string_view filter) {
  // Compares the filter untrimmed, so "x" and "x " are different keys though they give the same
  // list.
  if (t_list.valid && t_list.store == &store && t_list.generation == store.generation && t_list.filter == filter)
    return t_list.list;
  t_list.store = &store;
  t_list.generation = store.generation;
  t_list.filter = std::string(filter);
  const std::string wanted = text_trim(filter);
  t_list.list.clear();
  for (const OrderCache::Note& note : notes_in_order(store))
    if (wanted.empty() || title_or_body_holds(note.title, note.body, wanted)) t_list.list.push_back(note.record);
  t_list.valid = true;
  return t_list.list;
}

NoteFields notes_read_fields(const json& record) {
  return {json_get_string(record, "title"), json_get_string(record, "body"), json_get_string(record, "subject_id")};
}

NoteSaveResult notes_merge_save(Store& store, const std::string& id, const NoteFields& base,
                                const NoteFields& edited) {
  // The title to write is never blank, whether it goes into a new note or the stored one.
  const std::string title_to_write = title_or_untitled(edited.title);
  json* stored = store_get(store, kNotes, id);
  NoteSaveResult out;
  if (!stored) {
    json note = {{"title", title_to_write}, {"body", edited.body}, {"subject_id", edited.subject_id}};
    // With the stored note gone there is nothing to merge with: all edited fields go into a new
    // note, and its id comes from the record store_put returns.
    out.id = json_get_string(store_put(store, kNotes, note), "id");
    out.created_new = true;
    return out;
  }
  out.id = id;
  const NoteFields current = notes_read_fields(*stored);
  const bool body_edited = edited.body != base.body;
  // Both sides must have changed the body, and differently. With base "a" and edited "b", a stored
  // "c" is kept in another note, while a stored "b" is the same change and needs no copy.
  if (body_edited && current.body != base.body && current.body != edited.body) {
    const std::string kept_title =
        (text_trim_view(current.title).empty() ? title_to_write : current.title) + " (other version)";
    json other = {{"title", kept_title}, {"body", current.body}, {"subject_id", current.subject_id}};
    // The other body is stored before the edit overwrites it further down.
    out.other_version_id = json_get_string(store_put(store, kNotes, other), "id");
    stored = store_get(store, kNotes, id);  // the put may have moved it
    if (!stored) return out;
  }
  // A title the student left alone keeps its stored value, even one changed elsewhere; only a
  // blank one is filled in.
  if (edited.title == base.title) {
    if (text_trim_view(current.title).empty()) (*stored)["title"] = "Untitled";
  } else {
    (*stored)["title"] = title_to_write;
  }
  if (body_edited) (*stored)["body"] = edited.body;
  if (edited.subject_id != base.subject_id) (*stored)["subject_id"] = edited.subject_id;
  // Reached even when no field differs from `base`, so a save without changes touches the note
  // too.
  store_touch(store, kNotes, id);
  return out;
}
