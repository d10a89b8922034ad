/*
 * Turns a choice of cards into the ordered list of notes to export, and a deck into such a choice
 * of cards. The ids collected from a deck and its subdecks can be handed to the note walk, which
 * reduces them to distinct notes and sorts these by deck name and age. The notes come back as
 * pointers from the Store, not as copies.
 */
#include "exchange/cards/export_notes.h"

#include <algorithm>
#include <tuple>
#include <unordered_set>

#include "cards/decks.h"
#include "core/json_util.h"
#include "core/text.h"

std::vector<json*> export_notes_of_cards(Store& s, const std::vector<std::string>& card_ids,
                                         std::map<std::string, std::string>* deck_names) {
  struct Entry {
    json* note;
    std::string lower, name;
    int64_t created;
  };
  std::vector<Entry> entries;
  std::unordered_set<std::string> seen;
  for (const std::string& card_id : card_ids) {
    const json* card = store_get(s, "cards", card_id);
    if (!card) continue;
    const std::string note_id = json_get_string(*card, "note_id");
    // Marked before the note is looked up, so a later card of the same note changes nothing: the
    // first card found settles the deck.
    if (!seen.insert(note_id).second) continue;
    json* note = store_get(s, "cardnotes", note_id);
    if (!note) continue;
    std::string name;
    const std::string deck_id = json_get_string(*card, "deck_id");
    if (const json* deck = deck_id.empty() ? nullptr : store_get(s, "decks", deck_id))
      name = json_get_string(*deck, "name");
    // Braces evaluate left to right, so the lower-case copy is made before name is moved away.
    entries.push_back({note, text_lower(name), std::move(name), json_get_int64(*note, "created_at", 0)});
  }
  // Lower-case name, then the exact name, so decks that differ only in case
  // stay apart and the order is a strict weak one.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.lower, a.name, a.created) < std::tie(b.lower, b.name, b.created);
  });
  std::vector<json*> notes;
  notes.reserve(entries.size());
  for (Entry& e : entries) {
    notes.push_back(e.note);
    // The names can be moved out only now, as the sort compares them.
    if (deck_names) (*deck_names)[json_get_string(*e.note, "id")] = std::move(e.name);
  }
  return notes;
}

std::vector<std::string> cardexport_card_ids(Store& s, std::string_view deck_id) {
  std::vector<std::string> ids;
  const StoreCollection* cards = store_collection(s, "cards");
  if (!cards) return ids;
  std::vector<std::string> decks;
  if (!deck_id.empty()) {
    decks = deck_with_subdecks(s, deck_id);
    if (decks.empty()) return ids;
    // The binary_search in the walk below needs the deck ids sorted.
    std::sort(decks.begin(), decks.end());
  }
  // The map's keys are the ids, in id order: the walk reads only "deleted"
  // and "deck_id" of each card.
  for (const auto& [id, card] : *cards) {
    if (!card.is_object() || json_get_bool(card, "deleted", false)) continue;
    if (!deck_id.empty()) {
      const json* deck = json_find_member(card, "deck_id");
      if (!deck || !deck->is_string() ||
          !std::binary_search(decks.begin(), decks.end(), deck->get_ref<const std::string&>()))
        continue;
    }
    ids.push_back(id);
  }
  return ids;
}
