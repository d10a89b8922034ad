/*
 * Decides what a sortable card table shows and what its clicks and bulk actions do. Sorting first
 * reads one key per card, side by side on long lists, then orders positions rather than records
 * and finally applies that order to ids and records. The same ordering serves lists read from the
 * Store and searches over a snapshot; the latter reuse text keys from a cache the caller owns.
 * Selection functions change only the caller's set, anchor and open id, while bulk actions write
 * through the Store. Column widths come from measurements passed in, so nothing here draws.
 */
#include "cards/card_browser.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "cards/card_labels.h"
#include "cards/sched/answer.h"
#include "cards/sched/card_fields.h"
#include "cards/sched/records.h"
#include "cards/search.h"
#include "cards/tags.h"
#include "core/parallel.h"
#include "core/text.h"

std::string cards_answer_part(const json& card) {
  const std::string back = json_get_string(card, "back");
  const size_t cut = back.find("\n---\n");
  // The 5 is the length of the separator: "Q\n---\nA" is cut at 1 and the answer starts at 6. The
  // view points into `back`, which therefore has to be a named local that outlives the call.
  return cards_plain_line(cut == std::string::npos ? std::string_view(back) : std::string_view(back).substr(cut + 5));
}

// Sets aside the text columns' share first, then fits the number columns into the budget left:
// choose the columns, shrink them together, and give the text what remains after rounding.
CardBrowserLayout cards_browser_layout(const CardBrowserMeasures& m) {
  constexpr float kPanelShare = 0.62f;
  constexpr float kTextEm = 22.0f;
  constexpr float kDueLeastEm = 3.0f;
  CardBrowserLayout out;
  out.table_width = m.panel_open && !m.narrow ? std::floor(m.width * kPanelShare) : m.width;
  const bool answer = !m.narrow && m.shown[kBrowseAnswer];
  const bool deck = !m.narrow && m.shown[kBrowseDeck];
  // The checkbox, the text columns and, narrow, the filler.
  float base = m.check + m.cell * static_cast<float>(2 + answer + deck);
  // The filler's own pixel and the cell padding it adds like any column.
  if (m.narrow) base += 1 + m.cell;
  const float room = std::max(0.0f, out.table_width - m.edge - base);
  const float due_least = std::max(m.least[kBrowseDue], kDueLeastEm * m.em);
  // Text gets half the room, or up to 22 em if Due still fits beside it. With em 16, cell 17 and
  // due_least 60, a room of 888 gives max(444, 352) = 444; a room of 400 gives max(200, 323) = 323
  // and leaves 77, exactly Due and its cell.
  const float text_floor = std::max(0.5f * room, std::min(kTextEm * m.em, room - due_least - m.cell));
  const float budget = room - text_floor;

  // Due and the sorted column, then the others the student keeps on while
  // their cells fit.
  std::vector<int32_t> kept = {kBrowseDue};
  float least_sum = due_least + m.cell;
  float natural_sum = std::max(m.natural[kBrowseDue], due_least) + m.cell;
  bool full = false;  // once one is left out, so are the ones after it
  const int32_t order[] = {m.sorted, kBrowseInterval, kBrowseReviews, kBrowseLapses, kBrowseAdded};
  // The sorted column comes first and is met again at its usual place, where the search in `kept`
  // skips it. A text column or Due as the sorted one is skipped too. In the narrow layout no
  // number column but Due is kept, and none is marked dropped.
  for (int32_t c : order) {
    if (c <= kBrowseDue || c >= kBrowseColumns || m.narrow || !m.shown[c]) continue;
    if (std::find(kept.begin(), kept.end(), c) != kept.end()) continue;
    const float least = std::min(m.least[c], m.natural[c]) + m.cell;
    // The sorted column is taken whatever the budget. With a budget of 200 and 144 used, a column
    // needing 60 is dropped, and so is a later one needing 40 that would fit, so the columns
    // vanish from the end of the order.
    full = full || (c != m.sorted && least_sum + least > budget);
    if (full) {
      out.dropped[c] = true;
      continue;
    }
    kept.push_back(c);
    least_sum += least;
    natural_sum += m.natural[c] + m.cell;
  }
  // Natural widths when they fit, else each shrunk by the same share of what
  // it has above its cells.
  const float t = natural_sum <= budget || natural_sum <= least_sum
                      ? 1.0f
                      : std::clamp((budget - least_sum) / (natural_sum - least_sum), 0.0f, 1.0f);
  float fixed = 0;
  for (int32_t c : kept) {
    const float natural = c == kBrowseDue ? std::max(m.natural[c], due_least) : m.natural[c];
    const float least = c == kBrowseDue ? due_least : std::min(m.least[c], natural);
    out.width[c] = std::floor(least + t * (natural - least));
    fixed += out.width[c] + m.cell;
  }
  // Due alone on a room too small for its cells: it gives way down to 3 em.
  if (kept.size() == 1 && fixed > budget) {
    out.width[kBrowseDue] = std::floor(std::max(kDueLeastEm * m.em, budget - m.cell));
    fixed = out.width[kBrowseDue] + m.cell;
  }
  out.text_width = std::max(0.0f, room - fixed);
  return out;
}

std::string cards_browser_deck_fit(std::string_view name, float width,
                                   const std::function<float(std::string_view)>& measure) {
  if (measure(name) <= width) return std::string(name);
  const size_t first_end = name.find("::");
  // A name with a single part can't be shortened here, so it comes back whole though it is too
  // wide.
  if (first_end == std::string_view::npos) return std::string(name);
  const std::string_view first = name.substr(0, first_end);
  const size_t last_start = name.rfind("::");
  static const std::string kCut = "\xE2\x80\xA6";  // U+2026
  // With just two parts nothing lies between them to leave out, so this form is skipped.
  // "Biology::Cells::Mitosis" becomes "Biology::…::Mitosis"; the tail brings its own "::" along.
  if (last_start != first_end) {
    std::string both = std::string(first) + "::" + kCut + std::string(name.substr(last_start));
    if (measure(both) <= width) return both;
  }
  std::string start = std::string(first) + "::" + kCut;
  if (measure(start) <= width) return start;
  return std::string(first);
}

CardDeckNames cards_browser_deck_names(const Store& s) {
  CardDeckNames out;
  store_for_each_live(s, "decks",
                      [&](const json& deck) { out[json_get_string(deck, "id")] = json_get_string(deck, "name"); });
  return out;
}

std::string cards_browser_text_key(int32_t column, const CardDeckNames& decks, const json& card) {
  switch (column) {
    case kBrowseQuestion: return text_lower(cards_plain_line(json_get_string(card, "front")));
    case kBrowseAnswer: return text_lower(cards_answer_part(card));
    case kBrowseDeck: {
      const auto it = decks.find(json_get_string(card, "deck_id"));
      // A card whose deck isn't among the names gets an empty key and so comes first in ascending
      // order.
      return it == decks.end() ? std::string() : text_lower(it->second);
    }
    default: return {};
  }
}

namespace {

// The members the Due key reads, found in one pass over the card's members
// (their keys are interned): cheaper than a look-up per key when a whole
// list is sorted.
struct DueFields {
  const json* due = nullptr;
  const json* first_day = nullptr;
  const json* state = nullptr;
  const json* suspended = nullptr;
};

// Two pooled keys are the same text only when they are the same key.
bool same_key(JsonKey a, JsonKey b) { return a.bits == b.bits || ((a.owned() || b.owned()) && a.str() == b.str()); }

DueFields due_fields(const json& card) {
  // Acquired once and kept for the life of the program. Sorting calls this from several threads at
  // once, which is fine for function-local statics, whose initialization the language guards.
  static const JsonKey kDue = json_key_acquire("due");
  static const JsonKey kFirstDay = json_key_acquire("first_day");
  static const JsonKey kState = json_key_acquire("state");
  static const JsonKey kSuspended = json_key_acquire("suspended");
  DueFields f;
  if (!card.is_object()) return f;
  for (const auto& m : card.get_ref<const json::object_t&>().members) {
    if (same_key(m.key, kDue)) f.due = &m.value;
    else if (same_key(m.key, kFirstDay)) f.first_day = &m.value;
    else if (same_key(m.key, kState)) f.state = &m.value;
    else if (same_key(m.key, kSuspended)) f.suspended = &m.value;
  }
  // The pointers lead into the card's own members and hold only while the card is unchanged; a
  // member not found stays null.
  return f;
}

}  // namespace

int64_t cards_browser_number_key(int32_t column, const json& card) {
  switch (column) {
    case kBrowseDue: {
      const DueFields f = due_fields(card);
      // Tested before the new state, so a suspended new card is placed with the suspended ones.
      // Ascending, the cards with a due day come first, then the new, then the suspended.
      if (json_value_bool(f.suspended, false)) return int64_t{1} << 30;
      if (sched_card_state_of(f.state, f.first_day) == kCardNew) return (int64_t{1} << 30) - 1;
      return json_value_int(f.due, 0);
    }
    case kBrowseInterval: return json_get_int(card, "interval", 0);
    case kBrowseReviews: return json_get_int(card, "reps", 0);
    case kBrowseLapses: return json_get_int(card, "lapses", 0);
    case kBrowseAdded: return json_get_int64(card, "created_at", 0);
    default: return 0;
  }
}

namespace {

// Below this many cards per thread keys are read on the calling thread.
constexpr size_t kKeysPerThread = 4096;
constexpr size_t kMaxThreads = 8;

// The positions of `cards` in the column's order, equal keys kept in their
// order; descending turns the key order round, not the ties. The keys are
// read side by side (reading a record is mostly waiting for its memory) and
// the sort moves only positions.
std::vector<uint32_t> sorted_order(const Store& s, const std::vector<const json*>& cards, int32_t column, bool desc) {
  const size_t n = cards.size();
  // No sort column: the positions come back as they are, so callers need no case of their own.
  if (column < 0) {
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    return order;
  }
  if (column <= kBrowseDeck) {
    // The deck names are gathered once, before the threads start, and only read by them. The other
    // text columns don't use them.
    const CardDeckNames decks = column == kBrowseDeck ? cards_browser_deck_names(s) : CardDeckNames{};
    std::vector<std::string> keys(n);
    // Each part writes its own slots of a vector already at full size, so no lock is needed.
    // Appending instead would race.
    parallel_parts(n, kKeysPerThread, kMaxThreads, [&](size_t, size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) keys[i] = cards_browser_text_key(column, decks, *cards[i]);
    });
    std::vector<const std::string*> refs(n);
    for (size_t i = 0; i < n; ++i) refs[i] = &keys[i];
    return cards_browser_text_order(refs, desc);
  }
  return cards_browser_number_order(cards_browser_number_keys(column, cards), desc);
}

}  // namespace

std::vector<uint32_t> cards_browser_text_order(const std::vector<const std::string*>& keys, bool desc) {
  std::vector<uint32_t> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  // std::sort isn't stable; the position as the last test makes it act so and leaves no two
  // entries equal. Keys b, a, b give 1, 0, 2 ascending and 0, 2, 1 descending: the two b's keep
  // their order both ways.
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const int c = keys[a]->compare(*keys[b]);  // byte order; a prefix comes first
    return c != 0 ? (desc ? c > 0 : c < 0) : a < b;
  });
  return order;
}

std::vector<int64_t> cards_browser_number_keys(int32_t column, const std::vector<const json*>& cards) {
  std::vector<int64_t> keys(cards.size());
  // Dereferences each pointer, so none may be null; cards_browser_sort leaves out missing cards
  // before it gets here.
  parallel_parts(cards.size(), kKeysPerThread, kMaxThreads, [&](size_t, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) keys[i] = cards_browser_number_key(column, *cards[i]);
  });
  return keys;
}

std::vector<uint32_t> cards_browser_number_order(const std::vector<int64_t>& keys, bool desc) {
  std::vector<uint32_t> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  // The same tie rule as in the text order: equal numbers fall back to position, in both
  // directions.
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return keys[a] != keys[b] ? (desc ? keys[a] > keys[b] : keys[a] < keys[b]) : a < b;
  });
  return order;
}

void cards_browser_sort(Store& s, std::vector<std::string>& ids, int32_t column, bool desc,
                        std::vector<const json*>* records) {
  // Returns before any look-up, so here ids without a live card stay in the list.
  if (column < 0) return;
  // Records of another length can't be matched to the ids by position, so they are ignored as
  // input and each card is looked up. They are still refilled below.
  const bool given = records && records->size() == ids.size();
  std::vector<const json*> cards;
  std::vector<std::string> live;
  cards.reserve(ids.size());
  live.reserve(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    const json* card = given ? (*records)[i] : store_get(s, "cards", ids[i]);
    if (!card) continue;
    cards.push_back(card);
    // `cards` and `live` grow together, so one position names the same card in both. The id is
    // moved out and leaves `ids` unusable until it is refilled in the new order.
    live.push_back(std::move(ids[i]));
  }
  const std::vector<uint32_t> order = sorted_order(s, cards, column, desc);
  ids.clear();
  if (records) records->clear();
  for (uint32_t i : order) {
    ids.push_back(std::move(live[i]));
    if (records) records->push_back(cards[i]);
  }
}

void cards_browser_list(Store& s, const std::vector<json*>& matches, int32_t column, bool desc,
                        std::vector<std::string>& ids, std::vector<const json*>& records) {
  const std::vector<const json*> cards(matches.begin(), matches.end());
  const std::vector<uint32_t> order = sorted_order(s, cards, column, desc);
  const size_t n = cards.size();
  records.resize(n);
  // Records are put in order first, so the parallel pass below can read each id straight into its
  // final slot.
  for (size_t k = 0; k < n; ++k) records[k] = cards[order[k]];
  ids.resize(n);
  parallel_parts(n, kKeysPerThread, kMaxThreads, [&](size_t, size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) ids[k] = json_get_string(*records[k], "id");
  });
}

void cards_browser_click(const std::vector<std::string>& ids, int32_t row, bool shift, bool ctrl,
                         CardIdSet& selected, int32_t& anchor, std::string& open_id) {
  const int32_t n = static_cast<int32_t>(ids.size());
  if (row < 0 || row >= n) return;
  // Shift is tested before Ctrl, so both together add a range. Without an anchor, Shift falls
  // through and the click counts as Ctrl or plain.
  if (shift && anchor >= 0) {
    // The anchor may date from a longer list, so the end is held inside this one: with 5 rows,
    // anchor 8 and a click on row 2, rows 2 to 4 are added.
    const int32_t last = std::min(std::max(anchor, row), n - 1);
    for (int32_t i = std::min(anchor, row); i <= last; ++i) selected.insert(ids[static_cast<size_t>(i)]);
    return;
  }
  const std::string& id = ids[static_cast<size_t>(row)];
  if (ctrl) {
    // erase gives the number removed; 0 means the id wasn't selected, so it is added.
    if (!selected.erase(id)) selected.insert(id);
  } else {
    selected.clear();
    open_id = id;
  }
  anchor = row;
}

// Acts as a Ctrl click does and leaves the open card alone.
void cards_browser_toggle(const std::vector<std::string>& ids, int32_t row, CardIdSet& selected, int32_t& anchor) {
  if (row < 0 || row >= static_cast<int32_t>(ids.size())) return;
  const std::string& id = ids[static_cast<size_t>(row)];
  if (!selected.erase(id)) selected.insert(id);
  anchor = row;
}

void cards_browser_select_all(const std::vector<std::string>& ids, CardIdSet& selected) {
  // Adds to the selection; ids selected earlier that aren't in this list remain.
  selected.insert(ids.begin(), ids.end());
}

void cards_browser_keep_listed(const std::vector<std::string>& ids, CardIdSet& selected) {
  if (selected.empty()) return;
  // Views into `ids`, which stays unchanged here. The set spares a walk through the list for each
  // selected id.
  const std::unordered_set<std::string_view> listed(ids.begin(), ids.end());
  std::erase_if(selected, [&](const std::string& id) { return !listed.contains(id); });
}

const char* cards_browser_bulk_suspend(Store& s, const std::vector<std::string>& ids) {
  // Decided before the loop, which changes the very states it asks about. One unsuspended card
  // among many suspended ones makes the whole action a suspend. An empty list counts as all
  // suspended and gives "Unsuspended" with nothing changed.
  const bool all_suspended = std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
    const json* card = store_get(s, "cards", id);
    return !card || sched_card_is_suspended(*card);
  });
  for (const std::string& id : ids) sched_set_suspended(s, id, !all_suspended);
  return all_suspended ? "Unsuspended" : "Suspended";
}

void cards_browser_bulk_forget(Store& s, const std::vector<std::string>& ids, int32_t today) {
  for (const std::string& id : ids) sched_forget_card(s, id, today);
}

int32_t cards_browser_due_days(int32_t typed) { return std::clamp<int32_t>(typed, 0, 3650); }

std::string cards_browser_bulk_set_due(Store& s, const std::vector<std::string>& ids, int32_t days, int32_t today) {
  // Clamped here as well, so the date set and the text returned agree whatever the caller passes:
  // 5000 becomes 3650 in both.
  days = cards_browser_due_days(days);
  for (const std::string& id : ids) sched_set_due_date(s, id, today + days, today);
  return days > 0 ? "Due in " + sched_interval_label(days) : std::string("Due today");
}

std::vector<std::string> cards_browser_note_ids(Store& s, const std::vector<std::string>& ids) {
  std::vector<std::string> notes;
  for (const std::string& id : ids)
    if (const json* card = store_get(s, "cards", id)) notes.push_back(json_get_string(*card, "note_id"));
  // Cards can share a note, and unique removes only neighbouring repeats, so the sort has to come
  // first.
  std::sort(notes.begin(), notes.end());
  notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
  return notes;
}

bool cards_browser_bulk_tags(Store& s, const std::vector<std::string>& ids, std::string_view typed, bool add) {
  const std::vector<std::string> tags = tag_parse_list(typed);
  if (tags.empty()) return false;
  // Tags are changed on notes, each reached once even when several of its cards are selected.
  const std::vector<std::string> notes = cards_browser_note_ids(s, ids);
  if (add) tag_add_to_notes(s, notes, tags);
  else tag_remove_from_notes(s, notes, tags);
  return true;
}

namespace {

// The cached keys of one chunk's cards for a text column, made once while
// the chunk stays (a snapshot's chunks are never changed).
const std::vector<std::string>& chunk_keys(CardBrowserKeyCache& cache, int32_t column,
                                           const std::shared_ptr<const CardSearchChunk>& chunk) {
  // Slot 1 serves any column that isn't the question, so callers must pass only Question or
  // Answer.
  auto& by_chunk = cache.text[column == kBrowseQuestion ? 0 : 1];
  auto it = by_chunk.find(chunk.get());
  if (it != by_chunk.end()) return it->second.keys;
  CardBrowserKeyCache::Keys& entry = by_chunk[chunk.get()];
  // The map is keyed by a bare address. Holding the chunk keeps that address from being reused,
  // which would bring up another chunk's keys.
  entry.chunk = chunk;
  const CardDeckNames none;
  entry.keys.resize(chunk->items.size());
  for (size_t i = 0; i < chunk->items.size(); ++i)
    entry.keys[i] = cards_browser_text_key(column, none, chunk->items[i].second);
  // References into an unordered_map survive later insertions, so the caller can hold several
  // chunks' lists while more are added.
  return entry.keys;
}

}  // namespace

CardBrowserFound cards_browser_find(const CardSearchSnapshot& snap, std::string_view query, const SchedClock& clock,
                                    int32_t column, bool desc, CardBrowserKeyCache& cache) {
  CardBrowserFound out;
  CardSearchFound found = cardsearch_run_snapshot(snap, query, clock);
  out.error = std::move(found.error);
  // Each match's chunk and place in it.
  const size_t n = found.matches.size();
  std::vector<std::pair<uint32_t, uint32_t>> at(n);
  std::vector<const json*> cards(n);
  {
    // A match is a position counted through all chunks. With chunks of 100 and 50 items, match 120
    // is item 20 of chunk 1. The chunk index only moves forward, so the matches have to come in
    // ascending order.
    size_t chunk = 0, start = 0;
    for (size_t k = 0; k < n; ++k) {
      while (found.matches[k] >= start + snap.cards[chunk]->items.size()) start += snap.cards[chunk++]->items.size();
      const uint32_t item = found.matches[k] - static_cast<uint32_t>(start);
      at[k] = {static_cast<uint32_t>(chunk), item};
      cards[k] = &snap.cards[chunk]->items[item].second;
    }
  }
  std::vector<uint32_t> order;
  // Question and Answer keys depend on the card alone, so they can stay with its chunk. A deck key
  // also depends on the deck's name, which can change while the chunk doesn't, so it is read
  // afresh.
  if (column == kBrowseQuestion || column == kBrowseAnswer) {
    // Keys of the chunks of this snapshot only; the others are let go.
    auto& by_chunk = cache.text[column == kBrowseQuestion ? 0 : 1];
    std::unordered_set<const CardSearchChunk*> current;
    for (const auto& chunk : snap.cards) current.insert(chunk.get());
    // Also releases the chunks those entries held. Only the column being sorted is cleared out;
    // the other column's keys stay until it is sorted by.
    std::erase_if(by_chunk, [&](const auto& entry) { return !current.contains(entry.first); });
    std::vector<const std::vector<std::string>*> per_chunk(snap.cards.size(), nullptr);
    std::vector<const std::string*> keys(n);
    for (size_t k = 0; k < n; ++k) {
      // Remembers each chunk's list, so the cache is asked once per chunk with a match rather than
      // once per match.
      const auto*& list = per_chunk[at[k].first];
      if (!list) list = &chunk_keys(cache, column, snap.cards[at[k].first]);
      keys[k] = &(*list)[at[k].second];
    }
    order = cards_browser_text_order(keys, desc);
  } else {
    // The snapshot's small Store is needed just for the deck names.
    order = sorted_order(*snap.small, cards, column, desc);
  }
  out.ids.resize(n);
  for (size_t k = 0; k < n; ++k) {
    // order[k] is a place among the matches, and `at` turns it into the chunk and item that hold
    // the id.
    const auto [chunk, item] = at[order[k]];
    out.ids[k] = snap.cards[chunk]->items[item].first;
  }
  return out;
}
