#include "cards/notes/cardgen.h"

#include <string>
#include <vector>

#include "cards/notes/notes.h"

int note_migrate_legacy_cards(Store& s) {
  std::vector<std::string> ids;
  for (const json* card : store_list(s, "cards")) {
    const std::string note_id = json_get_string(*card, "note_id");
    if (note_id.empty() || !store_get(s, "cardnotes", note_id)) ids.push_back(json_get_string(*card, "id"));
  }

  int made = 0;
  for (const std::string& id : ids) {
    const json* card = store_get(s, "cards", id);
    if (!card) continue;
    std::string note_id = json_get_string(*card, "note_id");
    if (note_id.empty()) note_id = "n" + id;
    if (store_was_deleted(s, "cardnotes", note_id)) {
      store_remove(s, "cards", id);
      continue;
    }
    // The same card makes the same note on every device; stamped 1, so any
    // copy that was edited and synced wins.
    json note = {{"id", note_id},
                 {"type", "nt-basic"},
                 {"f:Front", json_get_string(*card, "front")},
                 {"f:Back", json_get_string(*card, "back")},
                 {"tags", note_tags(*card)},
                 {"created_at", json_get_int64(*card, "created_at", 1)},
                 {"updated_at", 1},
                 {"deleted", false}};
    store_apply_remote(s, "cardnotes", note);
    store_patch_local(s, "cards", id, {{"note_id", note_id}, {"ord", 0}});
    ++made;
  }
  return made;
}

void note_refresh_card_texts(Store& s) {
  thread_local const Store* last_store = nullptr;
  thread_local int64_t last_generation = -1;
  if (last_store == &s && last_generation == s.generation) return;

  // Placeholder until the card template renderer exists: the pass compares
  // each card's cached "front"/"back" with its rendered texts, writes direct
  // edits of ord 0 of a plain-text, non-cloze note with two or more fields
  // back into the note's first two fields, and caches fresh texts (with
  // store_patch_local) on every card whose "text_v" differs from its note's
  // text version. All of that needs rendering, so nothing is changed yet.

  last_store = &s;
  last_generation = s.generation;
}
