// Records that load but hold wrong types: the fuzz input, three bytes at a
// time, changes a field of a record of a small valid collection (a card, a
// note, a deck, a review) to another JSON type or an extreme number; the
// result is saved as data.json and loaded as at start. Then the day's queue
// is studied (every shown card answered), the statistics are made, the
// models behind the screens (deck list counts, the card browser's list in
// every order, card info, deck contents) run, and the database check runs.
// Nothing may crash or loop; after the check every card's schedule fields
// are numbers in their ranges and its deck a named deck, and a
// second check finds nothing to repair. (The screens' frames need a window's
// libraries, which no fuzz target links: their models run instead.)
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "cards/card_browser.h"
#include "cards/db_check.h"
#include "cards/decks.h"
#include "cards/deck_contents.h"
#include "cards/deck_counts.h"
#include "cards/sched/card_info.h"
#include "cards/sched/queue.h"
#include "cards/sched/session.h"
#include "cards/sched/statistics.h"
#include "core/store.h"
#include "core/timeid.h"
#include "fuzz/fuzz_util.h"

namespace {

constexpr const char* kCollections[] = {"cards", "cards", "cardnotes", "decks", "revlog"};

constexpr const char* kFields[] = {
    "due",     "interval", "ease",  "stab",  "diff",   "state", "queue",  "reps",    "lapses", "deck_id",
    "note_id", "ord",      "flags", "last_review", "due_at", "front", "back", "name",   "type",   "tags",
    "f:Front", "f:Text",   "card_id", "at",  "ivl",    "time",  "id",     "parent",  "conf",   "mod",
};

json value_of(uint8_t kind) {
  switch (kind % 20) {
    case 0: return "19862";
    case 1: return json::object({{"a", 1}});
    case 2: return json::array({1, "x"});
    case 3: return nullptr;
    case 4: return true;
    case 5: return std::numeric_limits<int64_t>::max();
    case 6: return std::numeric_limits<int64_t>::min();
    case 7: return std::numeric_limits<uint64_t>::max();
    case 8: return 1e308;
    case 9: return -1e308;
    case 10: return -1;
    case 11: return 0;
    case 12: return 2.5;
    case 13: return "";
    case 14: return "\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a::";
    case 15: return 36500;
    case 16: return -0.0;
    case 17: return int64_t{1} << 40;
    case 18: return json::array();
    default: return "d1";
  }
}

bool is_int(const json& card, const char* key) {
  const auto it = card.find(key);
  return it == card.end() || it->is_number_integer();
}

bool is_number(const json& card, const char* key) {
  const auto it = card.find(key);
  return it == card.end() || it->is_number();
}

// What the check leaves: schedule fields of the right types in range, in a
// deck that has a name.
void check_cards(Store& s, int32_t today) {
  for (const json* deck : store_list(s, "decks")) {
    const auto name = deck->find("name");
    if (name == deck->end() || !name->is_string() || deck_normalize_name(name->get<std::string>()).empty()) std::abort();
  }
  for (const json* card : store_list(s, "cards")) {
    for (const char* key : {"due", "interval", "reps", "lapses", "state", "ord", "due_at"}) {
      if (!is_int(*card, key)) std::abort();
    }
    for (const char* key : {"ease", "stab", "diff"}) {
      if (!is_number(*card, key)) std::abort();
    }
    const int64_t due = json_get_int64(*card, "due", 0);
    const int64_t interval = json_get_int64(*card, "interval", 0);
    if (due < 0 || due > int64_t{today} + 36600 || interval < 0 || interval > 36500) std::abort();
    if (!card->contains("deck_id") || !card->at("deck_id").is_string()) std::abort();
    if (!store_get(s, "decks", card->at("deck_id").get<std::string>())) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const json kBase = [] {
    Store base;
    fuzz_fixture_store(base);
    return store_to_json(base);
  }();
  json doc = kBase;
  for (size_t i = 0; i + 3 <= size && i < 3 * 16; i += 3) {
    const char* coll = kCollections[data[i] % std::size(kCollections)];
    json* list = nullptr;
    json& all = doc["collections"];
    if (all.is_object() && all.contains(coll) && all[coll].is_array() && !all[coll].empty()) list = &all[coll];
    if (!list) continue;
    json& record = (*list)[(data[i] >> 3) % list->size()];
    if (!record.is_object()) continue;
    const char* field = kFields[data[i + 1] % std::size(kFields)];
    if (data[i + 2] == 0xff) {
      record.erase(field);
    } else {
      record[field] = value_of(data[i + 2]);
    }
  }
  const std::string path = fuzz_write_temp("data.json", json_dump(doc, -1));
  Store s;
  if (!store_load_file(s, path, {}, 1)) return 0;

  SchedClock clock;
  clock.today = 19862;
  clock.today_start_ms = sched_local_midnight_ms(clock.today);
  clock.now_ms = clock.today_start_ms + 10 * 3600 * 1000;

  // The review screen: the day's queue, each card shown answered.
  ReviewSession session;
  queue_start_session(session, s, StudyRequest{}, clock);
  for (int step = 0; step < 20; ++step) {
    const std::string id = queue_next_card(session, s, clock);
    if (id.empty()) break;
    (void)queue_remaining_counts(session, s);
    (void)queue_answer(session, s, id, 1 + step % 4, clock, 4000, 0, "dev");
  }
  (void)queue_undo(session, s);

  // The statistics page, the deck list and the card browser.
  (void)sched_statistics(s, StatsQuery{"", 0}, clock);
  for (const char* deck : {"", "d1", "d2"}) {
    (void)sched_statistics(s, StatsQuery{deck, 30}, clock);
    (void)queue_due_counts(s, deck, clock, -1);
    (void)deck_card_counts(s, deck, clock.today);
  }
  const std::vector<json*> matches = deck_cards_matching(s, "", "");
  for (int32_t column = -1; column < kBrowseColumns; ++column) {
    std::vector<std::string> ids;
    std::vector<const json*> records;
    cards_browser_list(s, matches, column, column % 2 == 0, ids, records);
  }
  const CardDeckNames names = cards_browser_deck_names(s);
  for (const json* card : store_list(s, "cards")) {
    for (int32_t column = 0; column < kBrowseColumns; ++column) {
      (void)cards_browser_text_key(column, names, *card);
      (void)cards_browser_number_key(column, *card);
    }
    CardInfoTexts texts;
    sched_card_info_texts(sched_card_info(s, json_get_string(*card, "id"), clock), texts);
  }

  // The database check mends what it can.
  (void)deck_check_database(s, clock.today, true);
  check_cards(s, clock.today);
  if (deck_check_total(deck_check_database(s, clock.today, true)) != 0) std::abort();
  return 0;
}
