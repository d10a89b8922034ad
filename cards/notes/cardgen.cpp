/*
 * Makes the cards of a note and keeps their cached front and back in step with it. note_sync_cards
 * compares the ordinals the note type asks for with the cards there are, renders the texts into
 * those that stay, removes the others and creates what is missing. A version hashed from the
 * note's time and its type's content is stored with the texts; note_refresh_card_texts uses it,
 * together with a fresh render, to find stale caches and direct edits of a card, which it may
 * carry back into the note. Old cards without a note get one through the migration.
 */
#include "cards/notes/cardgen.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <tuple>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cards/notes/render.h"
#include "cards/sched/card_fields.h"
#include "core/city_hash.h"

namespace {

// What a note type contributes to rendering, as one number.
uint64_t notetype_render_hash(const NoteType& type) {
  // The length before each text keeps the borders: fields "ab", "c" give "2:ab1:c", while "a",
  // "bc" give "1:a2:bc".
  std::string digest = type.cloze ? "c" : "n";
  auto add = [&](const std::string& text) { digest += std::to_string(text.size()) + ":" + text; };
  for (const std::string& f : type.fields) add(f);
  digest += "|";
  for (const CardTemplate& t : type.templates) {
    add(t.front);
    add(t.back);
  }
  return city_hash64(digest);
}

int64_t text_version(const json& note, uint64_t type_hash) {
  const std::string key =
      std::to_string(json_get_int64(note, "updated_at", 0)) + ":" + std::to_string(type_hash);
  // The sign bit is masked off, so a version is never negative and can't equal the -1 read from a
  // card that has no text_v yet.
  return static_cast<int64_t>(city_hash64(key) & static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
}

// The time of the latest direct edit of the card's texts; 0 when none.
int64_t text_edit_time(const json& card) {
  return std::max(record_field_time(card, "front"), record_field_time(card, "back"));
}

}  // namespace

std::vector<json*> note_cards(Store& s, std::string_view note_id) {
  std::vector<json*> cards =
      store_list(s, "cards", [&](const json& c) { return json_get_string(c, "note_id") == note_id; });
  std::stable_sort(cards.begin(), cards.end(), [](const json* a, const json* b) {
    return json_get_int64(*a, "ord", 0) < json_get_int64(*b, "ord", 0);
  });
  return cards;
}

json& note_add(Store& s, std::string_view deck_id, std::string_view type_id, const FieldMap& fields,
               const std::vector<std::string>& tags, int32_t day, const json& extra) {
  json note = {{"type", std::string(type_id)}};
  note_set_fields(note, fields);
  note_set_tags(note, tags);
  if (extra.is_object()) {
    for (auto it = extra.begin(); it != extra.end(); ++it) note[it.key()] = it.value();
  }
  const std::string id = json_get_string(store_put(s, "cardnotes", note), "id");
  note_sync_cards(s, id, deck_id, day, true);
  return *store_get(s, "cardnotes", id);
}

CardCounts note_sync_cards(Store& s, std::string_view note_id, std::string_view deck_id, int32_t day,
                           bool new_note) {
  const json* note = store_get(s, "cardnotes", note_id);
  if (!note) return 0;
  const NoteType type = notetype_by_id(s, json_get_string(*note, "type"));
  const FieldMap fields = note_fields(*note);
  const int64_t version = text_version(*note, notetype_render_hash(type));
  const std::vector<int32_t> wanted = note_card_ordinals(type, fields);

  std::vector<json*> existing;
  if (!new_note) existing = note_cards(s, note_id);
  // The cards that exist decide the deck, by the lowest ord; deck_id counts only when there are
  // none. Copied out before the removals, which may take that very card.
  const std::string deck = existing.empty() ? std::string(deck_id) : json_get_string(*existing.front(), "deck_id");

  std::set<int64_t> kept;
  std::vector<std::string> removals;
  for (json* card : existing) {
    const int64_t ord = json_get_int64(*card, "ord", 0);
    // With ords 0, 0, 1 and only 0 wanted, the first card stays; the second fails the insert as a
    // duplicate, and the third isn't wanted.
    if (std::find(wanted.begin(), wanted.end(), ord) != wanted.end() && kept.insert(ord).second) {
      note_cache_card_texts(s, *card, type, fields, version, true);
    } else {
      removals.push_back(json_get_string(*card, "id"));
    }
  }
  for (const std::string& id : removals) store_remove(s, "cards", id);

  uint64_t created = 0;
  for (int32_t ord : wanted) {
    if (kept.contains(ord)) continue;
    // The id follows from note and ordinal, so a card made again, here or on another device, has
    // the same id.
    json card = {{"id", "c" + std::string(note_id) + "-" + std::to_string(ord)},
                 {"deck_id", deck},
                 {"note_id", std::string(note_id)},
                 {"ord", ord}};
    sched_card_reset_to_new(card, day);
    card["state"] = 0;
    note_cache_card_texts(s, card, type, fields, version, false);
    store_put(s, "cards", card);
    ++created;
  }
  // Created in the low 32 bits, removed in the high ones: 2 created and 1 removed give 4294967298.
  return created | (static_cast<uint64_t>(removals.size()) << 32);
}

CardCounts note_update_cards(Store& s, std::string_view note_id, std::string_view deck_id, int32_t day) {
  return note_sync_cards(s, note_id, deck_id, day, false);
}

void note_delete(Store& s, std::string_view note_id) {
  std::vector<std::string> ids;
  for (const json* card : note_cards(s, note_id)) ids.push_back(json_get_string(*card, "id"));
  for (const std::string& id : ids) store_remove(s, "cards", id);
  if (store_get(s, "cardnotes", note_id)) store_remove(s, "cardnotes", note_id);
}

void note_cache_card_texts(Store& s, json& card, const NoteType& type, const FieldMap& fields, int64_t version,
                           bool stored) {
  const RenderedCard r = note_render_card(type, fields, json_get_int(card, "ord", 0));
  json patch = {{"front", note_strip_markers(r.question)},
                {"back", note_strip_markers(r.back)},
                {"text_v", version}};
  // Remembers the latest direct edit made before this caching. With an edit at 500 recorded here,
  // only one stamped later than 500 counts as new in note_refresh_card_texts.
  if (const int64_t edited = text_edit_time(card); edited > 0) patch["text_ft"] = edited;
  if (stored) {
    store_patch_local(s, "cards", json_get_string(card, "id"), patch);
  } else {
    // A card that is still being built isn't in the store, so its fields are set directly.
    for (auto it = patch.begin(); it != patch.end(); ++it) card[it.key()] = it.value();
  }
}

int64_t note_text_version(Store& s, const json& note) {
  return text_version(note, notetype_render_hash(notetype_by_id(s, json_get_string(note, "type"))));
}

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
    // A deleted note isn't brought back by a card that outlived it; the card goes instead.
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

namespace {

// Calls fn(i) for i in 0..n-1 on up to one thread per core.
template <class Fn>
void parallel_for(size_t n, Fn fn) {
  // One thread per 256 items begun: 1000 items ask for 4, and get fewer on a machine with fewer
  // cores. hardware_concurrency may give 0, hence the lower bound of 1.
  const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), (n + 255) / 256);
  std::atomic<size_t> next{0};
  auto work = [&] {
    // fetch_add hands an index to one thread only. fn must not throw, as an exception leaving a
    // helper thread ends the program.
    for (size_t i; (i = next.fetch_add(1)) < n;) fn(i);
  };
  std::vector<std::thread> helpers;
  for (size_t k = 1; k < threads; ++k) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      // Fewer helpers only cost time: the calling thread works through whatever is left.
      break;
    }
  }
  work();
  for (std::thread& h : helpers) h.join();
}

}  // namespace

void note_refresh_card_texts(Store& s) {
  thread_local const Store* last_store = nullptr;
  thread_local int64_t last_generation = -1;
  if (last_store == &s && last_generation == s.generation) return;

  struct TypeInfo {
    NoteType type;
    uint64_t hash;
  };
  // Pointers to the entries are kept in renders while more types are added, which a map allows:
  // its elements don't move.
  std::map<std::string, TypeInfo, std::less<>> types;
  auto type_of = [&](const std::string& id) -> const TypeInfo& {
    auto it = types.find(id);
    if (it == types.end()) {
      NoteType t = notetype_by_id(s, id);
      const uint64_t hash = notetype_render_hash(t);
      it = types.emplace(id, TypeInfo{std::move(t), hash}).first;
    }
    return it->second;
  };

  // A cached text of the current version is checked against a fresh
  // render. Renders are pure, so those checks run on every core first.
  struct Check {
    json* card;
    std::string note_id;
    bool fresh = false;
  };
  std::vector<Check> checks;
  std::vector<std::tuple<const NoteType*, FieldMap, int32_t>> renders;
  for (json* card : store_list(s, "cards")) {
    std::string note_id = json_get_string(*card, "note_id");
    if (note_id.empty()) continue;
    const json* note = store_get(s, "cardnotes", note_id);
    if (!note) continue;
    const TypeInfo& info = type_of(json_get_string(*note, "type"));
    if (json_get_int64(*card, "text_v", -1) == text_version(*note, info.hash)) {
      renders.emplace_back(&info.type, note_fields(*note), json_get_int(*card, "ord", 0));
    } else {
      // An empty entry keeps renders[i] matched to checks[i]; fresh then stays false and the card
      // is rendered below.
      renders.emplace_back(nullptr, FieldMap{}, 0);
    }
    checks.push_back({card, std::move(note_id)});
  }
  // The records are only read here, and a thread writes to no check but the one at its own index,
  // so no lock is needed.
  parallel_for(checks.size(), [&](size_t i) {
    const auto& [type, fields, ord] = renders[i];
    if (!type) return;
    const RenderedCard r = note_render_card(*type, fields, ord);
    checks[i].fresh = json_get_string(*checks[i].card, "front") == note_strip_markers(r.question) &&
                      json_get_string(*checks[i].card, "back") == note_strip_markers(r.back);
  });
  renders.clear();

  std::set<std::string, std::less<>> written_back;  // notes changed by this pass
  for (Check& check : checks) {
    // fresh was found before this pass wrote anything. When card 0's edit has gone into the note,
    // card 1 of that note must be looked at again even if it was fresh.
    if (check.fresh && !written_back.contains(check.note_id)) continue;
    json* card = check.card;
    const std::string& note_id = check.note_id;
    json* note = store_get(s, "cardnotes", note_id);
    if (!note) continue;
    const TypeInfo& info = type_of(json_get_string(*note, "type"));
    const NoteType& type = info.type;
    int64_t version = text_version(*note, info.hash);
    FieldMap fields = note_fields(*note);
    const int32_t ord = json_get_int(*card, "ord", 0);

    // A card cached under another version skips this block: the note wins and its render replaces
    // the texts.
    if (json_get_int64(*card, "text_v", -1) == version) {
      const RenderedCard r = note_render_card(type, fields, ord);
      const std::string front = json_get_string(*card, "front");
      const std::string back = json_get_string(*card, "back");
      if (front == note_strip_markers(r.question) && back == note_strip_markers(r.back)) continue;
      // The texts differ. Only a direct edit of the card made after its texts
      // were cached goes into the note; anything else (a note or note type
      // that changed without a new version, say through a sync merge) is
      // just a stale cache.
      const bool edited = text_edit_time(*card) > json_get_int64(*card, "text_ft", 0);
      // An edit goes back only from ordinal 0 of a plain type with two or more fields; for cloze
      // types, other ordinals and HTML notes the note's render replaces it.
      if (edited && !type.cloze && type.fields.size() >= 2 && ord == 0 && !json_get_bool(*note, "html", false)) {
        (*note)["f:" + type.fields[0]] = front;
        (*note)["f:" + type.fields[1]] = back;
        store_touch(s, "cardnotes", note_id);
        written_back.insert(note_id);
        fields = note_fields(*note);
        // Taken after the touch, because updated_at is part of the version and the cache below
        // must carry the note's present one.
        version = text_version(*note, info.hash);
      }
    }
    note_cache_card_texts(s, *card, type, fields, version, true);
  }

  last_store = &s;
  // Read after the pass, so its own writes don't set off another.
  last_generation = s.generation;
}
