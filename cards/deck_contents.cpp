/*
 * Removes cards and decks along with the records that would be left hanging, and turns pairs of
 * texts into Basic notes. Deleting a deck gathers the cards of its whole tree and hands them to
 * the card deletion, which then drops the notes left without cards; the deck records go last. Bulk
 * adding settles the target deck first, then collects the texts already in it, and sends the pairs
 * that pass through the single-note function.
 */
#include "cards/deck_contents.h"

#include <set>
#include <unordered_set>

#include "cards/decks.h"
#include "cards/notes/cardgen.h"
#include "cards/sched/card_fields.h"
#include "core/text.h"

namespace {

constexpr char kUnitSeparator = '\x1F';

// The separator keeps pairs apart that would read the same when joined: "ab" with "c" and "a" with
// "bc" both give "abc" without it.
std::string pair_key(std::string_view front, std::string_view back) {
  std::string key(front);
  key.push_back(kUnitSeparator);
  key.append(back);
  return key;
}

// The live deck of that name that the review queue studies: of decks whose
// names differ only in letter case, the last in id order.
std::string live_deck_named(Store& s, std::string_view name) {
  const std::string key = text_lower(deck_normalize_name(name));
  std::string found;
  for (const json* d : store_list(s, "decks")) {
    if (text_lower(deck_normalize_name(json_get_string(*d, "name"))) == key) found = json_get_string(*d, "id");
  }
  return found;
}

}  // namespace

void deck_delete_cards(Store& s, const std::vector<std::string>& card_ids) {
  std::set<std::string> note_ids;
  for (const std::string& id : card_ids) {
    const json* card = store_get(s, "cards", id);
    if (!card) continue;
    // Read before the removal and judged only after the loop, so a note that loses two cards in
    // one call is looked at once, when both are gone.
    note_ids.insert(json_get_string(*card, "note_id"));
    store_remove(s, "cards", id);
  }
  for (const std::string& note_id : note_ids) {
    if (!note_id.empty() && note_cards(s, note_id).empty()) store_remove(s, "cardnotes", note_id);
  }
}

void deck_delete(Store& s, std::string_view deck_id) {
  // Sub-decks are found through the deck's own name, so the tree must be read before a deck record
  // is removed.
  const std::vector<std::string> decks = deck_with_subdecks(s, deck_id);
  if (decks.empty()) return;
  const std::unordered_set<std::string> in_tree(decks.begin(), decks.end());
  std::vector<std::string> cards;
  for (const json* card : store_list(s, "cards")) {
    if (in_tree.contains(json_get_string(*card, "deck_id"))) cards.push_back(json_get_string(*card, "id"));
  }
  deck_delete_cards(s, cards);
  for (const std::string& id : decks) store_remove(s, "decks", id);
}

json& deck_add_basic_note(Store& s, std::string_view deck_id, std::string_view front, std::string_view back,
                          int32_t day) {
  const FieldMap fields = {{"Front", std::string(front)}, {"Back", std::string(back)}};
  const std::string note_id = json_get_string(note_add(s, deck_id, "nt-basic", fields, {}, day, json::object()), "id");
  // note_sync_cards builds card ids the same way, so the first card of note "n5" is "cn5-0".
  if (json* card = store_get(s, "cards", "c" + note_id + "-0")) return *card;
  json card = {{"deck_id", std::string(deck_id)},
               {"note_id", note_id},
               {"ord", 0},
               {"front", std::string(front)},
               {"back", std::string(back)}};
  sched_card_reset_to_new(card, day);
  return store_put(s, "cards", card);
}

int deck_add_basic_cards(Store& s, std::string_view deck_id,
                         const std::vector<std::pair<std::string, std::string>>& pairs, int32_t day, int* skipped,
                         std::string_view deck_name, std::string* deck_id_out) {
  std::string target;
  if (store_get(s, "decks", deck_id)) {
    target = std::string(deck_id);
  } else {
    std::string name = text_trim(deck_name);
    if (name.empty()) name = "Imported";
    // Into the deck of that name when there is one: a second deck of the same
    // name would be hidden from the review queue.
    target = live_deck_named(s, name);
    if (target.empty()) target = json_get_string(deck_create(s, name, ""), "id");
  }
  if (deck_id_out) *deck_id_out = target;

  std::unordered_set<std::string> known;
  for (const json* card : store_list(s, "cards")) {
    if (json_get_string(*card, "deck_id") == target) {
      known.insert(pair_key(json_get_string(*card, "front"), json_get_string(*card, "back")));
    }
  }

  int added = 0;
  int skip = 0;
  for (const auto& [raw_front, raw_back] : pairs) {
    const std::string front = text_trim(raw_front);
    const std::string back = text_trim(raw_back);
    // The insert both tests and records, and runs only when both sides have text. ("a", "b")
    // followed by (" a ", "b") adds one card and skips one, since the keys are equal after
    // trimming.
    if (front.empty() || back.empty() || !known.insert(pair_key(front, back)).second) {
      ++skip;
      continue;
    }
    deck_add_basic_note(s, target, front, back, day);
    ++added;
  }
  if (skipped) *skipped = skip;
  return added;
}
