/*
 * Reads and writes decks as JSON. deckfile_import parses the bytes and chooses by shape: an object
 * with the format mark goes to import_deck_file, while a bare array or another object's "cards"
 * list goes to the looser import_card_list, which turns entries into drafts. import_deck_file
 * stores note types, then decks, then notes with their cards, then review history; each stage maps
 * the file's ids to ids here, and later stages depend on those maps. deckfile_export writes the
 * same lists for the chosen cards.
 */
#include "exchange/cards/deck_file.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cards/decks.h"
#include "cards/notes/cardgen.h"
#include "cards/notes/notes.h"
#include "cards/notes/notetypes.h"
#include "cards/notes/render.h"
#include "core/json_util.h"
#include "core/text.h"
#include "core/timeid.h"
#include "exchange/cards/export_notes.h"

namespace {

// Written by the export and compared exactly on import. With another value here, files written
// before would no longer reach import_deck_file.
constexpr std::string_view kFormat = "vizivudader-deck";

// An id from a file is kept only when it is short and plain; any other one
// is replaced like an id that clashes.
bool id_kept(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_';
    if (!plain) return false;
  }
  return true;
}

// The list under the key walked as the file's lists are: an array by its
// elements, an object by its member values, any other value as itself; a
// missing key or null gives nothing.
const json& list_of(const json& object, std::string_view key) {
  // Static, because a reference to it is returned. A default json is null, and a loop over null
  // runs zero times.
  static const json kNone;
  const json* member = json_find_member(object, key);
  return member ? *member : kNone;
}

// Counts as a range-for over the value steps, for the progress total: null gives 0, a plain value
// such as a string counts as one element.
size_t elements_in(const json& list) {
  if (list.is_null()) return 0;
  return list.is_array() || list.is_object() ? list.size() : 1;
}

std::vector<std::string> texts_of(const json& list) {
  std::vector<std::string> texts;
  for (const json& e : list) {
    if (e.is_string()) texts.push_back(e.get<std::string>());
  }
  return texts;
}

// The card id a review entry names, moved to the note here: "c", the note,
// and the ordinal after the entry's last "-" (0 when there is none or it is
// no number).
std::string revlog_card_id(std::string_view file_card, const std::string& note_id) {
  // For the note "n9", the file's card "cold-n1-2" becomes "cn9-2", and "cold-n1-x" becomes
  // "cn9-0". Searching from the right matters because note ids may contain "-" themselves.
  std::string_view ord = "0";
  const size_t dash = file_card.rfind('-');
  if (dash != std::string_view::npos) {
    const std::string_view tail = file_card.substr(dash + 1);
    const bool digits = !tail.empty() && tail.size() <= 10 &&
                        std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) ord = tail;
  }
  return "c" + note_id + "-" + std::string(ord);
}

struct Progress {
  const ImportProgress& report;
  size_t done = 0;
  size_t total = 0;

  void step() {
    ++done;
    // Reports on every 512th element only. The test of `report` is needed because calling an empty
    // std::function throws, and a zero total would make the division meaningless.
    if (report && total > 0 && done % 512 == 0) report(static_cast<float>(done) / static_cast<float>(total));
  }
};

// The review entries are moved out of `top` into the Store.
DeckImportResult import_deck_file(Store& s, json& top, std::string_view chosen_deck, int32_t day,
                                  IfPresentPolicy policy, const ImportProgress& report) {
  DeckImportResult r;
  std::string parent;
  std::string fallback;
  // A chosen deck that no longer exists is treated as none: the file's decks keep their own names,
  // and the fallback stays empty until deckfile_deck_for first needs it.
  if (const json* deck = chosen_deck.empty() ? nullptr : store_get(s, "decks", chosen_deck)) {
    parent = json_get_string(*deck, "name");
    fallback = std::string(chosen_deck);
  }
  // Taken before anything below can create a deck, so a fallback deck made along the way is
  // counted too.
  const int64_t decks_before = store_count(s, "decks");
  // Has to come before the type comparisons, and "nt-basic" is what notes of an unknown type fall
  // back to.
  notetype_ensure_builtins(s);

  const json& note_list = list_of(top, "notes");
  json no_revlog;
  // list_of would give a const reference, but the entries are moved out of this list later. A
  // missing key leads to the local null, which loops zero times.
  auto revlog_it = top.find("revlog");
  json& revlog_list = revlog_it != top.end() ? *revlog_it : no_revlog;
  Progress progress{report, 0, elements_in(note_list) + elements_in(revlog_list)};

  // Note types: one of the same id and fields, or of a name that reads the
  // same with the same fields, is used as it is; otherwise the type is stored.
  std::unordered_map<std::string, std::string> type_map;
  for (const json& e : list_of(top, "note_types")) {
    if (!e.is_object()) continue;
    NoteType candidate = notetype_from_json(e);
    // Kept aside because candidate.id may be cleared below, while the notes still refer to the
    // type by the file's id.
    const std::string file_id = candidate.id;
    if (!file_id.empty()) {
      const bool kept = id_kept(file_id);
      const json* live = kept ? store_get(s, "notetypes", file_id) : nullptr;
      if (live || !kept) {
        // Only the field lists are compared. A type here with the same id and fields is used with
        // its own templates, whatever the file's templates say.
        if (live && notetype_from_json(*live).fields == candidate.fields) {
          type_map[file_id] = file_id;
          continue;
        }
        const std::string named = cardimport_notetype_from_name(s, candidate.name);
        if (!named.empty() && notetype_by_id(s, named).fields == candidate.fields) {
          type_map[file_id] = named;
          continue;
        }
        // An id that is taken or unfit is dropped before saving, and type_map then leads from the
        // file's id to the id the save returns. The suffix on the name is added only for a real
        // clash with a type here.
        candidate.id.clear();
        if (live) candidate.name += " (imported)";
      }
    }
    type_map[file_id] = json_get_string(notetype_save(s, candidate), "id");
    ++r.card_types_added;
  }

  // Decks, by full name under the chosen deck.
  DeckFileDeckMap decks;
  for (const json& e : list_of(top, "decks")) {
    if (!e.is_object()) continue;
    const json* name_member = json_find_member(e, "name");
    const std::string name = name_member && name_member->is_string() ? name_member->get<std::string>() : "Imported";
    // With "Spanish" chosen, the file's deck "Verbs" becomes "Spanish::Verbs".
    const std::string here = deck_find_or_create(s, parent.empty() ? name : parent + "::" + name);
    decks[json_get_string(e, "id")] = here;
    json* deck = store_get(s, "decks", here);
    // A description already present here is kept; the file's text only fills an empty one.
    if (!deck || !json_get_string(*deck, "description").empty()) continue;
    const std::string description = json_get_string(e, "description");
    if (description.empty()) continue;
    (*deck)["description"] = description;
    store_touch(s, "decks", here);
  }

  // Groups the cards once, so each note finds its own without a walk over the list. The pointers
  // reach into `top`, so its "cards" must not change while the notes are imported.
  std::unordered_map<std::string, std::vector<const json*>> cards_by_note;
  if (const json* cards = json_find_member(top, "cards"); cards && cards->is_array()) {
    for (const json& e : *cards) {
      if (e.is_object()) cards_by_note[json_get_string(e, "note")].push_back(&e);
    }
  }
  static const std::vector<const json*> kNoCards;

  ImportNoteIndex index = cardimport_index_notes(s);
  std::unordered_map<std::string, std::string> note_map;
  for (const json& e : note_list) {
    progress.step();
    if (!e.is_object()) continue;
    const std::string file_id = json_get_string(e, "id");
    const bool id_ok = id_kept(file_id);
    std::string type = json_get_string(e, "type");
    if (auto mapped = type_map.find(type); mapped != type_map.end()) type = mapped->second;
    // A type missing from the file's list still works when its id exists here; otherwise the note
    // becomes Basic.
    if (type.empty() || !store_get(s, "notetypes", type)) type = "nt-basic";

    FieldMap fields;
    if (const json* f = json_find_member(e, "fields"); f && f->is_object()) {
      for (auto it = f->begin(); it != f->end(); ++it) {
        if (it.value().is_string() && !it.key().empty()) fields[it.key()] = it.value().get<std::string>();
      }
    }
    const std::vector<std::string> tags = texts_of(list_of(e, "tags"));

    auto entries_it = cards_by_note.find(file_id);
    const std::vector<const json*>& entries = entries_it == cards_by_note.end() ? kNoCards : entries_it->second;
    // The note goes to the deck of its first listed card; the loop over entries below then moves
    // each card to its own deck.
    const std::string deck =
        deckfile_deck_for(decks, fallback, s, entries.empty() ? std::string() : json_get_string(*entries.front(), "deck"));

    const std::string key = cardimport_note_key(index, type, fields);
    std::string existing;
    // The id is tried before the content. That way a note edited since the last import is still
    // recognised as the same one, and can be updated rather than added again.
    if (id_ok && store_get(s, "cardnotes", file_id)) {
      existing = file_id;
    } else if (auto found = index.by_key.find(key); found != index.by_key.end()) {
      existing = found->second;
    }

    if (!existing.empty() && policy != kIfPresentAdd) {
      // Set for notes that were already here too, so their review history can still be merged
      // below.
      note_map[file_id] = existing;
      if (policy == kIfPresentUpdate && cardimport_update_note(s, existing, fields, tags, deck, day, r)) {
        ++r.notes_updated;
      } else {
        ++r.duplicates_skipped;
      }
      continue;
    }

    const std::vector<int32_t> ordinals = note_card_ordinals(cardimport_notetype_cached(index, type), fields);
    // A note that makes no card is left out of note_map, which also makes the history loop pass
    // over its review entries.
    if (ordinals.empty()) {
      ++r.entries_skipped;
      continue;
    }
    // The file's id unless it would clash or bring back a note deleted here.
    json extra = json::object();
    if (id_ok && existing.empty() && !store_was_deleted(s, "cardnotes", file_id)) extra["id"] = file_id;
    const std::string new_id = json_get_string(note_add(s, deck, type, fields, tags, day, extra), "id");
    note_map[file_id] = new_id;
    // Lets a second note with the same content later in the file count as present.
    index.by_key[key] = new_id;
    ++r.notes_added;

    for (const json* entry : entries) {
      // note_add has already made the cards; the entries only adjust them. For the note "n5" and
      // ordinal 1 this looks up "cn5-1", and an entry whose ordinal has no such card is ignored.
      const std::string card_id = "c" + new_id + "-" + std::to_string(json_get_int64(*entry, "ord", 0));
      json* card = store_get(s, "cards", card_id);
      if (!card) continue;
      (*card)["deck_id"] = deckfile_deck_for(decks, fallback, s, json_get_string(*entry, "deck"));
      for (const char* k : kDeckFileScheduleKeys) {
        // Copies just the keys the file has. A file exported without history carries none of them,
        // so its cards keep the schedule note_add gave them.
        if (const json* value = json_find_member(*entry, k)) (*card)[k] = *value;
      }
      store_touch(s, "cards", card_id);
    }
    // The new note's cards are exactly those of its ordinals.
    for (const int32_t ord : ordinals) {
      if (store_get(s, "cards", "c" + new_id + "-" + std::to_string(ord))) ++r.cards_added;
    }
  }

  // Review history of the notes mapped here. An entry whose id is (or was)
  // a record here is passed over, so importing again adds no copies, also
  // after the records were deleted; an id not kept gets a new one.
  std::unordered_map<std::string, const json*> live_cards;  // null: none of that id
  for (json& e : revlog_list) {
    progress.step();
    if (!e.is_object()) continue;
    auto mapped = note_map.find(json_get_string(e, "note"));
    if (mapped == note_map.end()) continue;
    const std::string id = json_get_string(e, "id");
    const bool id_ok = id_kept(id);
    if (id_ok) {
      const StoreCollection* log = store_collection(s, "revlog");
      if (log && log->find(id) != log->end()) continue;  // live or deleted
    }
    const std::string card_id = revlog_card_id(json_get_string(e, "card"), mapped->second);
    auto card = live_cards.find(card_id);
    if (card == live_cards.end()) card = live_cards.emplace(card_id, store_get(s, "cards", card_id)).first;
    // Moving leaves `e` null, so its id, note and card had to be read before this line.
    json entry = std::move(e);
    // Dropped on the way in as well as in the export, so a file that carries these keys can't
    // bring its own deletion mark or bookkeeping into the log.
    entry.erase("deleted");
    entry.erase("_ft");
    if (!id_ok) entry.erase("id");
    entry["note"] = mapped->second;
    entry["card"] = card_id;
    if (card->second) entry["deck"] = json_get_string(*card->second, "deck_id");
    store_put(s, "revlog", entry);
  }

  r.decks_made = static_cast<int32_t>(store_count(s, "decks") - decks_before);
  // step() reports only at multiples of 512, so this is what completes the bar; for a short file
  // it is the one report made.
  if (report) report(1.0);
  return r;
}

// Accepts loosely shaped lists by trying several key names. An entry with both a front and a back
// becomes Basic even if it also has a cloze text; otherwise the text must contain a cloze number,
// and anything else is passed over.
DeckImportResult import_card_list(Store& s, const json& list, std::string_view deck_id, int32_t day,
                                  IfPresentPolicy policy) {
  std::vector<CardDraft> drafts;
  for (const json& e : list) {
    if (!e.is_object()) continue;
    const std::string front = deckfile_first_text(e, {"front", "Front", "question", "q", "term"});
    const std::string back = deckfile_first_text(e, {"back", "Back", "answer", "a", "definition"});
    const std::string text = deckfile_first_text(e, {"cloze", "text", "Text"});
    CardDraft draft;
    if (!front.empty() && !back.empty()) {
      draft.note_type = "nt-basic";
      draft.fields = {{"Front", front}, {"Back", back}};
    } else if (!note_cloze_numbers(text).empty()) {
      draft.note_type = "nt-cloze";
      draft.fields = {{"Text", text}};
    } else {
      continue;
    }
    draft.tags = texts_of(list_of(e, "tags"));
    drafts.push_back(std::move(draft));
  }
  // deckfile_import also counts on this branch: it passes an empty list for JSON of a foreign
  // shape to get this message.
  if (drafts.empty()) {
    DeckImportResult r;
    r.error = "This isn't a Vardel Dedur deck file, and no cards were found in it.";
    return r;
  }
  return cardimport_add_drafts(s, drafts, deck_id, policy, day, json::object());
}

}  // namespace

// The first key that holds a string ends the search, even when the string is empty: {"front": "",
// "question": "Q"} gives "". Values of other types are passed over.
std::string deckfile_first_text(const json& object, std::initializer_list<std::string_view> keys) {
  for (const std::string_view key : keys) {
    const json* value = json_find_member(object, key);
    if (value && value->is_string()) return value->get<std::string>();
  }
  return std::string();
}

// `fallback` is both read and written: the first unknown deck id creates or finds "Imported" and
// stores its id there, so later calls reuse it and no such deck is made unless it is needed.
std::string deckfile_deck_for(const DeckFileDeckMap& decks, std::string& fallback, Store& s,
                              std::string_view file_deck_id) {
  if (auto it = decks.find(file_deck_id); it != decks.end()) return it->second;
  if (fallback.empty()) fallback = deck_find_or_create(s, "Imported");
  return fallback;
}

std::string deckfile_export(Store& s, const std::vector<std::string>& card_ids, bool history) {
  const std::vector<json*> notes = export_notes_of_cards(s, card_ids);

  // The chosen live cards by note, in the order note_cards lists a note's
  // cards (ordinal, then id), without walking every card of the Store.
  std::unordered_map<std::string, std::vector<json*>> chosen;
  // The views point into card_ids, which outlives the set. Without this check, an id given twice
  // would put its card in the file twice.
  std::unordered_set<std::string_view> seen;
  for (const std::string& id : card_ids) {
    if (!seen.insert(id).second) continue;
    if (json* card = store_get(s, "cards", id)) chosen[json_get_string(*card, "note_id")].push_back(card);
  }
  for (auto& [note_id, cards] : chosen) {
    std::sort(cards.begin(), cards.end(), [](const json* a, const json* b) {
      const int64_t oa = json_get_int64(*a, "ord", 0), ob = json_get_int64(*b, "ord", 0);
      if (oa != ob) return oa < ob;
      return json_get_string(*a, "id") < json_get_string(*b, "id");
    });
  }

  json note_types = json::array();
  json note_entries = json::array();
  json card_entries = json::array();
  std::set<std::string> types_met;
  // An ordered set, so the decks are written sorted by id, each once, however the cards are
  // ordered.
  std::set<std::string> deck_ids;
  std::unordered_set<std::string> exported_cards;
  for (const json* note : notes) {
    const std::string note_id = json_get_string(*note, "id");
    const std::string type = json_get_string(*note, "type");
    if (types_met.insert(type).second) {
      json entry = notetype_to_json(notetype_by_id(s, type));
      // Set to the id the notes carry, so that "type" in a note and "id" in this list match when
      // the file is read back.
      entry["id"] = type;
      note_types.push_back(std::move(entry));
    }
    json fields = json::object();
    for (const auto& [name, text] : note_fields(*note)) fields[name] = text;
    note_entries.push_back({{"id", note_id},
                            {"type", type},
                            {"fields", std::move(fields)},
                            {"tags", note_tags(*note)},
                            {"created_at", json_get_int64(*note, "created_at", 0)},
                            {"updated_at", json_get_int64(*note, "updated_at", 0)}});

    auto cards = chosen.find(note_id);
    if (cards == chosen.end()) continue;
    for (const json* card : cards->second) {
      const std::string deck = json_get_string(*card, "deck_id");
      const int64_t ord = json_get_int64(*card, "ord", 0);
      deck_ids.insert(deck);
      json entry = {{"note", note_id}, {"ord", ord}, {"deck", deck}};
      if (history) {
        for (const char* key : kDeckFileScheduleKeys) {
          if (const json* value = json_find_member(*card, key)) entry[key] = *value;
        }
        // Built from note and ordinal, the form import_deck_file uses for card ids; the review log
        // is filtered by it below.
        exported_cards.insert("c" + note_id + "-" + std::to_string(ord));
      }
      card_entries.push_back(std::move(entry));
    }
  }

  json deck_entries = json::array();
  for (const std::string& id : deck_ids) {
    const json* deck = store_get(s, "decks", id);
    // Cards of a deck without a record still carry its id; on import deckfile_deck_for finds no
    // match and sends them to the fallback deck.
    if (!deck) continue;
    deck_entries.push_back(
        {{"id", id}, {"name", json_get_string(*deck, "name")}, {"description", json_get_string(*deck, "description")}});
  }

  json top = {{"format", kFormat},
              {"version", 1},
              {"exported_at", time_now_ms()},
              {"decks", std::move(deck_entries)},
              {"note_types", std::move(note_types)},
              {"notes", std::move(note_entries)},
              {"cards", std::move(card_entries)}};
  if (history) {
    json revlog = json::array();
    // Takes only entries of the exported cards and strips the Store's own keys from a copy,
    // leaving the live records untouched.
    store_for_each_live(s, "revlog", [&](const json& rec) {
      if (!exported_cards.contains(json_get_string(rec, "card"))) return;
      json copy = rec;
      copy.erase("deleted");
      copy.erase("_ft");
      revlog.push_back(std::move(copy));
    });
    top["revlog"] = std::move(revlog);
  }
  return json_dump(top, 1);
}

DeckImportResult deckfile_import(Store& s, std::string_view bytes, std::string_view deck_id, int32_t day,
                                 IfPresentPolicy policy, const ImportProgress& progress) {
  json value = json_parse_safe(text_decode_file_bytes(bytes), 200);
  if (value.is_discarded()) {
    DeckImportResult r;
    r.error = "This isn't a Vardel Dedur deck file (not valid JSON).";
    return r;
  }
  if (value.is_object()) {
    // The format must be tested before "cards": a deck file has that list too, but its entries
    // hold note, ordinal and deck rather than text, so import_card_list would find nothing in
    // them.
    const json* format = json_find_member(value, "format");
    if (format && format->is_string() && format->get_ref<const std::string&>() == kFormat) {
      return import_deck_file(s, value, deck_id, day, policy, progress);
    }
    if (const json* cards = json_find_member(value, "cards"); cards && cards->is_array()) {
      return import_card_list(s, *cards, deck_id, day, policy);
    }
  } else if (value.is_array()) {
    return import_card_list(s, value, deck_id, day, policy);
  }
  return import_card_list(s, json::array(), deck_id, day, policy);
}
