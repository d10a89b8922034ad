/*
 * Finds and repairs inconsistent card data in the Store, counting each kind of change in one
 * result. The full check first runs upkeep, removes orphans and names decks. A pass over the notes
 * then settles types, duplicates and unwanted or missing cards, and a pass over the cards left
 * settles decks and schedules. Both passes walk lists of ids and look each record up anew, because
 * records are removed and made along the way. Cards can also be remade for chosen notes without
 * the full check, through the same helper.
 */
#include "cards/db_check.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>
#include <unordered_map>
#include <utility>

#include "cards/decks.h"
#include "cards/notes/cardgen.h"
#include "cards/notes/notes.h"
#include "cards/notes/notetypes.h"
#include "cards/notes/render.h"
#include "cards/sched/records.h"
#include "cards/upkeep.h"
#include "core/records.h"
#include "core/text.h"
#include "core/timeid.h"

namespace {

constexpr int kUpkeepNewPerDay = 20;
constexpr int64_t kMaxInterval = 36500;
// A hundred days above kMaxInterval, so a card given the longest interval today, due on today +
// 36500, still passes.
constexpr int64_t kMaxDueAhead = 36600;
constexpr double kMinEase = 1.3;
constexpr double kMaxEase = 5.0;
constexpr double kMaxStability = 36500;
constexpr double kMinDifficulty = 1;
constexpr double kMaxDifficulty = 10;
constexpr int64_t kMarkerAgeMs = 7'776'000'000;  // 90 days

struct ReportRow {
  int32_t CheckDatabaseResult::*count;
  const char* text;
};

// Both the total and the report walk this table, and its order is that of the report lines. A
// counter without a row is missing from both, so the report could say that no problems were found
// although something was changed.
constexpr ReportRow kReport[] = {
    {&CheckDatabaseResult::orphans_removed, "left-over records of deleted decks, notes or quizzes removed"},
    {&CheckDatabaseResult::notes_regenerated, "notes without cards: cards made again"},
    {&CheckDatabaseResult::empty_cards_removed, "empty cards removed (their template shows nothing)"},
    {&CheckDatabaseResult::duplicates_removed, "duplicate cards removed"},
    {&CheckDatabaseResult::schedules_repaired, "cards with impossible schedule values repaired"},
    {&CheckDatabaseResult::cards_moved_to_default, "cards without a deck moved to \"Default\""},
    {&CheckDatabaseResult::notes_retyped, "notes of a missing card type changed to Basic"},
    {&CheckDatabaseResult::markers_cleared, "old deletion markers cleared"},
    {&CheckDatabaseResult::decks_named, "decks without a name given one"},
};

// What the check knows of one note type id, looked up once per check.
struct TypeEntry {
  bool known = false;  // a live stored type or a built-in
  NoteType type;
};

// Keeps entries for unknown ids too, so many notes of one missing type cost one look-up. Map nodes
// stay in place, so references from get() hold while later ids are added. Entries aren't
// refreshed, so a cache must not be used across a change to the note types.
class TypeCache {
 public:
  explicit TypeCache(Store& s) : s_(s) {}
  const TypeEntry& get(const std::string& id) {
    auto it = entries_.find(id);
    if (it != entries_.end()) return it->second;
    TypeEntry e;
    e.known = store_get(s_, "notetypes", id) != nullptr;
    for (const NoteType& b : notetype_builtins()) e.known = e.known || b.id == id;
    e.type = notetype_by_id(s_, id);
    return entries_.emplace(id, std::move(e)).first->second;
  }

 private:
  Store& s_;
  std::map<std::string, TypeEntry, std::less<>> entries_;
};

// The live cards of a note as note_cards gives them (ascending "ord", then
// id), from an index built once instead of a walk over all cards per note.
std::vector<json*> live_cards(Store& s, const std::vector<std::string>& ids) {
  std::vector<json*> cards;
  for (const std::string& id : ids) {
    // An id whose card was removed since the index was built is dropped here, so the same id list
    // can be used again once the duplicates are gone.
    if (json* card = store_get(s, "cards", id)) cards.push_back(card);
  }
  std::stable_sort(cards.begin(), cards.end(), [](const json* a, const json* b) {
    return json_get_int64(*a, "ord", 0) < json_get_int64(*b, "ord", 0);
  });
  return cards;
}

// Keeps one card per ord: the one with card generation's id, else the first.
int32_t remove_duplicates(Store& s, const std::string& note_id, const std::vector<json*>& cards) {
  int32_t removed = 0;
  // Relies on the cards being sorted by "ord", so that duplicates are neighbours. With ords 0, 0,
  // 1 the first run is [0, 2) and loses one card; the second is [2, 3) and is left alone.
  for (size_t from = 0; from < cards.size();) {
    const int64_t ord = json_get_int64(*cards[from], "ord", 0);
    size_t to = from + 1;
    while (to < cards.size() && json_get_int64(*cards[to], "ord", 0) == ord) ++to;
    if (to - from >= 2) {
      const std::string own_id = "c" + note_id + "-" + std::to_string(ord);
      size_t keep = from;
      for (size_t i = from; i < to; ++i) {
        if (json_get_string(*cards[i], "id") == own_id) {
          keep = i;
          break;
        }
      }
      std::vector<std::string> doomed;
      for (size_t i = from; i < to; ++i) {
        if (i != keep) doomed.push_back(json_get_string(*cards[i], "id"));
      }
      for (const std::string& id : doomed) store_remove(s, "cards", id);
      removed += static_cast<int32_t>(doomed.size());
    }
    from = to;
  }
  return removed;
}

// The card's whole-number fields and its numbers with a fraction.
constexpr const char* kCardWholeKeys[] = {"state", "step",       "due",         "due_at", "interval", "reps",
                                          "lapses", "first_day", "last_review", "ord",    "flags",    "queue"};
constexpr const char* kCardFractionKeys[] = {"ease", "stab", "diff"};

// A field of another JSON type than its own is read as missing everywhere:
// it is removed, so that it reads the same and has the right type; a whole
// number written with a fraction becomes the number it is read as.
bool repair_types(json& card) {
  bool changed = false;
  for (const char* key : kCardWholeKeys) {
    const auto it = card.find(key);
    if (it == card.end() || it->is_number_integer()) continue;
    // 3.0 is stored back as 3, while true, null or a text is no number and is erased.
    if (it->is_number()) {
      *it = json_get_int64(card, key, 0);
    } else {
      card.erase(it);
    }
    changed = true;
  }
  for (const char* key : kCardFractionKeys) {
    const auto it = card.find(key);
    if (it == card.end() || it->is_number()) continue;
    card.erase(it);
    changed = true;
  }
  return changed;
}

// Brings the card's scheduling values into range and type; true when any changed.
bool repair_schedule(json& card, int32_t today) {
  // Types are settled before ranges, and the result starts the flag, so a card with only a type
  // repaired still counts as changed.
  bool changed = repair_types(card);
  const int64_t interval = json_get_int64(card, "interval", 0);
  if (interval < 0 || interval > kMaxInterval) {
    card["interval"] = std::clamp<int64_t>(interval, 0, kMaxInterval);
    changed = true;
  }
  const double ease = json_get_double(card, "ease", 2.5);
  if (ease < kMinEase || ease > kMaxEase) {
    card["ease"] = ease < kMinEase ? kMinEase : kMaxEase;
    changed = true;
  }
  if (card.contains("stab")) {
    const double stab = json_get_double(card, "stab", 0);
    // Written as a negation so that NaN fails along with zero and negative values. The key is
    // erased instead of clamped, leaving the card without a stability.
    if (!(stab > 0) || stab > kMaxStability) {
      card.erase("stab");
      changed = true;
    }
  }
  if (card.contains("diff")) {
    const double diff = json_get_double(card, "diff", 0);
    if (diff < kMinDifficulty || diff > kMaxDifficulty) {
      card.erase("diff");
      changed = true;
    }
  }
  const int64_t due = json_get_int64(card, "due", 0);
  // Widening today to 64 bits keeps the sum from overflowing. With today 20000, a due of 56600
  // stays and 56601 becomes 20000.
  if (due > int64_t{today} + kMaxDueAhead || due < 0) {
    card["due"] = today;
    changed = true;
  }
  const int state = sched_card_state(card);
  // A missing "due_at" reads as 0, so a learning or relearning card without one gets 1.
  if ((state == kCardLearning || state == kCardRelearning) && json_get_int64(card, "due_at", 0) < 1) {
    card["due_at"] = 1;
    changed = true;
  }
  for (const char* key : {"lapses", "reps"}) {
    if (json_get_int64(card, key, 0) < 0) {
      card[key] = 0;
      changed = true;
    }
  }
  return changed;
}

// A deck whose name is no text, or nothing once normalised, reads as unnamed
// everywhere, and every top-level deck as one of its sub-decks. It is named
// "Deck", "Deck 2" ... after the first name no other deck has.
int32_t name_unnamed_decks(Store& s) {
  std::vector<std::string> unnamed;
  std::unordered_set<std::string> taken;
  for (const json* d : store_list(s, "decks")) {
    const auto it = d->find("name");
    const std::string name =
        it != d->end() && it->is_string() ? deck_normalize_name(it->get_ref<const std::string&>()) : std::string();
    if (name.empty()) {
      unnamed.push_back(json_get_string(*d, "id"));
    } else {
      taken.insert(text_lower(name));
    }
  }
  int number = 1;
  for (const std::string& id : unnamed) {
    std::string name;
    // The number runs on from deck to deck, so names given here can't collide even though they
    // aren't added to taken. With "Deck" and "Deck 3" taken, two unnamed decks become "Deck 2" and
    // "Deck 4".
    do {
      name = number == 1 ? std::string("Deck") : "Deck " + std::to_string(number);
      ++number;
    } while (taken.contains(text_lower(name)));
    (*store_get(s, "decks", id))["name"] = name;
    store_touch(s, "decks", id);
  }
  return static_cast<int32_t>(unnamed.size());
}

}  // namespace

CheckDatabaseResult deck_check_database(Store& s, int32_t today, bool clear_markers,
                                        const DeckCheckProgress& progress) {
  auto report = [&](float done) {
    if (progress) progress(done);
  };
  CheckDatabaseResult r;
  records_upkeep(s, kUpkeepNewPerDay);
  report(0.2f);
  r.orphans_removed = records_sweep_orphans(s);
  r.decks_named = name_unnamed_decks(s);

  // The cards of each note, in id order.
  std::unordered_map<std::string, std::vector<std::string>> cards_of;
  for (const json* card : store_list(s, "cards")) {
    cards_of[json_get_string(*card, "note_id")].push_back(json_get_string(*card, "id"));
  }
  std::vector<std::string> note_ids;
  for (const json* note : store_list(s, "cardnotes")) note_ids.push_back(json_get_string(*note, "id"));

  TypeCache types(s);
  std::string regen_deck;  // chosen at the first note that needs it
  static const std::vector<std::string> kNoCards;
  for (size_t n = 0; n < note_ids.size(); ++n) {
    // Notes fill the range from 0.3 to 0.7: at note 512 of 1024 this reports 0.5. The list can't
    // be empty inside the loop, so the division is never by zero.
    if (n % 512 == 0) report(0.3f + 0.4f * static_cast<float>(n) / static_cast<float>(note_ids.size()));
    const std::string& note_id = note_ids[n];
    json* note = store_get(s, "cardnotes", note_id);
    if (!note) continue;
    std::string type_id = json_get_string(*note, "type");
    if (!types.get(type_id).known) {
      // The local id changes along with the record, so the wanted cards below are worked out from
      // the new type.
      type_id = "nt-basic";
      (*note)["type"] = type_id;
      store_touch(s, "cardnotes", note_id);
      ++r.notes_retyped;
    }

    auto found = cards_of.find(note_id);
    const std::vector<std::string>& card_ids = found == cards_of.end() ? kNoCards : found->second;
    // Done before the unwanted cards are looked for, so that an extra card counts as a duplicate
    // and not also as an empty one.
    r.duplicates_removed += remove_duplicates(s, note_id, live_cards(s, card_ids));

    note = store_get(s, "cardnotes", note_id);
    const std::vector<int32_t> wanted = note_card_ordinals(types.get(type_id).type, note_fields(*note));
    if (wanted.empty()) continue;  // the note keeps whatever cards it has
    size_t left = 0;
    for (const json* card : live_cards(s, card_ids)) {
      const int64_t ord = json_get_int64(*card, "ord", 0);
      // With wanted ords 0 and 1 and cards at 0 and 2, the card at 2 is removed and left ends as
      // 1.
      if (std::find(wanted.begin(), wanted.end(), ord) != wanted.end()) {
        ++left;
        continue;
      }
      store_remove(s, "cards", json_get_string(*card, "id"));
      ++r.empty_cards_removed;
    }
    // One wanted card is enough to skip the remake, even if other wanted ords have none. A note
    // that lost all its cards above goes on, and can count under both removed and regenerated.
    if (left > 0) continue;
    if (deck_check_remake_cards(s, note_id, "", regen_deck, today)) ++r.notes_regenerated;
  }

  report(0.7f);
  // Listed afresh, as the note pass may have removed cards and made new ones.
  std::vector<std::string> card_ids;
  for (const json* card : store_list(s, "cards")) card_ids.push_back(json_get_string(*card, "id"));
  std::string default_deck;
  for (size_t n = 0; n < card_ids.size(); ++n) {
    if (n % 4096 == 0) report(0.7f + 0.25f * static_cast<float>(n) / static_cast<float>(card_ids.size()));
    json* card = store_get(s, "cards", card_ids[n]);
    if (!card) continue;
    bool moved = false;
    const std::string deck_id = json_get_string(*card, "deck_id");
    if (deck_id.empty() || !store_get(s, "decks", deck_id)) {
      // Looked up at the first card that needs it, so a check that moves no card doesn't create
      // the deck here.
      if (default_deck.empty()) default_deck = deck_find_or_create(s, "Default");
      card = store_get(s, "cards", card_ids[n]);
      (*card)["deck_id"] = default_deck;
      ++r.cards_moved_to_default;
      moved = true;
    }
    const bool repaired = repair_schedule(*card, today);
    if (repaired) ++r.schedules_repaired;
    if (moved || repaired) store_touch(s, "cards", card_ids[n]);
  }

  if (clear_markers) r.markers_cleared = store_purge_tombstones(s, time_now_ms() - kMarkerAgeMs);
  report(1.0f);
  return r;
}

// Takes the given deck if it exists, else the caller's fallback if that exists, else the first
// listed deck, else "Default". The choice is written to fallback for later calls, and deck_id then
// views that string, so it must stay unchanged until the cards are made. Only the low 32 bits of
// the sync result decide the return value.
bool deck_check_remake_cards(Store& s, std::string_view note_id, std::string_view deck_id, std::string& fallback,
                             int32_t today) {
  if (deck_id.empty() || !store_get(s, "decks", deck_id)) {
    if (fallback.empty() || !store_get(s, "decks", fallback)) {
      const std::vector<json*> decks = store_list(s, "decks");
      fallback = decks.empty() ? deck_find_or_create(s, "Default") : json_get_string(*decks.front(), "id");
    }
    deck_id = fallback;
  }
  // The note has no live card: making its cards as for a new note is what
  // note_update_cards does then, without its walk over every card.
  return (note_sync_cards(s, note_id, deck_id, today, true) & 0xffffffffu) != 0;
}

int deck_check_remake_missing_cards(Store& s, const std::vector<std::string>& note_ids,
                                    const std::map<std::string, std::string, std::less<>>& decks, int32_t today) {
  // The views point into note_ids, which must stay unchanged meanwhile. A repeated id is held
  // once, so its note isn't handled twice.
  std::set<std::string_view> bare;  // the live ones of those notes, until a live card of theirs is seen
  for (const std::string& id : note_ids) {
    if (store_get(s, "cardnotes", id)) bare.insert(id);
  }
  if (bare.empty()) return 0;
  // One walk over the cards serves all the notes and ends early once each has shown a card.
  for (const json* card : store_list(s, "cards")) {
    const auto it = card->find("note_id");
    if (it != card->end() && it->is_string()) bare.erase(it->get_ref<const std::string&>());
    if (bare.empty()) return 0;
  }
  int made = 0;
  std::string fallback;
  for (std::string_view id : bare) {
    // The map's std::less<> lets find take the view without a string copy. A note absent from
    // decks gets an empty deck id and so the fallback, shared by the whole loop.
    const auto deck = decks.find(id);
    if (deck_check_remake_cards(s, id, deck == decks.end() ? std::string_view() : deck->second, fallback, today)) ++made;
  }
  return made;
}

int64_t deck_check_total(const CheckDatabaseResult& r) {
  int64_t total = 0;
  // Added up in 64 bits, so the sum of the int32_t counters can't overflow.
  for (const ReportRow& row : kReport) total += r.*row.count;
  return total;
}

std::string deck_check_count_line(int32_t value, std::string_view text) {
  std::string line = std::to_string(value);
  line += ' ';
  line += text;
  return line;
}

std::vector<std::string> deck_check_report(const CheckDatabaseResult& r) {
  std::vector<std::string> lines;
  for (const ReportRow& row : kReport) {
    if (r.*row.count != 0) lines.push_back(deck_check_count_line(r.*row.count, row.text));
  }
  if (lines.empty()) lines.emplace_back("No problems found.");
  return lines;
}
