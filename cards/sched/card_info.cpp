#include "cards/sched/card_info.h"

#include <algorithm>
#include <cmath>

#include "cards/notes/notetypes.h"
#include "cards/sched/fsrs.h"

namespace {

constexpr int64_t kDayMs = 86'400'000;

int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

CardInfo sched_card_info(Store& s, std::string_view card_id, const SchedClock& clock) {
  CardInfo info;
  json* card_ptr = store_get(s, "cards", card_id);
  if (!card_ptr) return info;
  const json& card = *card_ptr;

  if (const json* deck = store_get(s, "decks", json_get_string(card, "deck_id"))) {
    info.deck_name = json_get_string(*deck, "name");
  }
  if (const json* note = store_get(s, "cardnotes", json_get_string(card, "note_id"))) {
    NoteType type = notetype_by_id(s, json_get_string(*note, "type"));
    info.note_type_name = type.name;
    info.card_name = notetype_card_name(type, json_get_int(card, "ord", 0));
  }

  int64_t created = json_get_int64(card, "created_at", 0);
  int64_t added = clock.today + floor_div(created - clock.today_start_ms, kDayMs);
  info.added_day = static_cast<int32_t>(std::clamp<int64_t>(added, INT32_MIN, INT32_MAX));

  info.state = sched_card_state(card);
  info.interval = json_get_int(card, "interval", 0);
  info.reps = json_get_int(card, "reps", 0);
  info.lapses = json_get_int(card, "lapses", 0);
  info.ease = json_get_double(card, "ease", 2.5);
  info.stab = json_get_double(card, "stab", 0);
  info.diff = json_get_double(card, "diff", 0);
  if (info.state != kCardNew) {
    info.due_day = json_get_int(card, "due", -1);
    info.recall_now = fsrs_card_retrievability_at(card, clock.today);
  }

  std::vector<json*> log = sched_card_revlog(s, card_id);
  info.history.reserve(log.size());
  for (const json* entry : log) info.history.push_back(*entry);
  std::stable_sort(info.history.begin(), info.history.end(), [](const json& a, const json& b) {
    return json_get_int64(a, "at", 0) < json_get_int64(b, "at", 0);
  });

  int answers = 0;
  for (const json& entry : info.history) {
    if (json_get_int(entry, "kind", kRevlogLearn) == kRevlogManual) continue;
    int32_t day = json_get_int(entry, "day", 0);
    info.total_ms += json_get_int64(entry, "dur", 0);
    if (answers == 0) info.first_review_day = day;
    info.last_review_day = day;
    ++answers;
  }
  if (answers > 0) info.average_seconds = static_cast<double>(info.total_ms) / 1000.0 / answers;
  return info;
}
