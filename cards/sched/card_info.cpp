/*
 * Gathers a card's record, deck, note type and review log into a CardInfo, then formats that into
 * fixed-size text rows. The first step reads the Store; the second works from the CardInfo alone.
 * Days and the chance of recall are worked out against the clock passed in. The history has to be
 * sorted by time before the first and last review days are taken from it.
 */
#include "cards/sched/card_info.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cards/notes/notetypes.h"
#include "cards/sched/card_fields.h"
#include "cards/sched/fsrs.h"
#include "core/timeid.h"

namespace {

constexpr int64_t kDayMs = 86'400'000;

// Rounds toward minus infinity, where plain division cuts toward zero. A card created an hour
// before today's start is -3,600,000 ms away: plain division gives 0, today, but this gives -1,
// yesterday.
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

  // A missing deck or note only leaves its names empty; the rest is still filled in.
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
  // fsrs_card_retrievability_at gives a number for a new card too, so the state has to be tested
  // here.
  if (info.state != kCardNew) {
    info.due_day = json_get_int(card, "due", -1);
    info.recall_now = fsrs_card_retrievability_at(card, clock.today);
  }

  std::vector<json*> log = sched_card_revlog(s, card_id);
  info.history.reserve(log.size());
  for (const json* entry : log) info.history.push_back(*entry);
  // Stable, so records with equal times stay in the order the log gave them. The loop below takes
  // the first answer it meets as the first review and the last one as the latest.
  std::stable_sort(info.history.begin(), info.history.end(), [](const json& a, const json& b) {
    return json_get_int64(a, "at", 0) < json_get_int64(b, "at", 0);
  });

  int answers = 0;
  for (const json& entry : info.history) {
    // Manual changes stay in the history but add no time and no answer. A record without a kind
    // counts as an answer.
    if (json_get_int(entry, "kind", kRevlogLearn) == kRevlogManual) continue;
    int32_t day = json_get_int(entry, "day", 0);
    info.total_ms += json_get_int64(entry, "dur", 0);
    if (answers == 0) info.first_review_day = day;
    info.last_review_day = day;
    ++answers;
  }
  // 45,000 ms over 6 answers gives 7.5 s.
  if (answers > 0) info.average_seconds = static_cast<double>(info.total_ms) / 1000.0 / answers;
  return info;
}

namespace {

long long round_half_away(double x) { return std::llround(x); }

void copy_text(char* out, size_t size, const std::string& text) { std::snprintf(out, size, "%s", text.c_str()); }

// Takes the next row and returns its value buffer for the caller to fill. The 12 places suffice
// because sched_card_info_texts adds at most 11 rows, Memory and Ease excluding each other; keep
// within that when adding one.
char* add_row(CardInfoTexts& out, const char* label) {
  CardInfoRow& row = out.rows[out.row_count++];
  row.label = label;
  row.value[0] = 0;
  return row.value;
}

}  // namespace

const char* sched_card_state_name(int state) {
  switch (state) {
    case kCardNew: return "New";
    case kCardLearning: return "Learning";
    case kCardRelearning: return "Relearning";
    default: return "Review";
  }
}

void sched_card_info_texts(const CardInfo& info, CardInfoTexts& out) {
  constexpr size_t n = sizeof CardInfoRow::value;
  out.row_count = 0;
  out.history_count = 0;
  const bool seen = info.state != kCardNew;

  copy_text(add_row(out, "Deck"), n, info.deck_name);
  std::snprintf(add_row(out, "Card type"), n, "%s - %s", info.note_type_name.c_str(), info.card_name.c_str());
  std::snprintf(add_row(out, "State"), n, "%s", sched_card_state_name(info.state));
  if (info.added_day >= 0) copy_text(add_row(out, "Added"), n, day_to_text(info.added_day));
  if (seen && info.due_day >= 0) copy_text(add_row(out, "Due"), n, day_to_text(info.due_day));
  if (seen) copy_text(add_row(out, "Interval"), n, sched_interval_label(info.interval));
  if (seen && info.stab > 0) {
    // The rounded number also picks the plural: 1.4 gives "1 day", 1.5 gives "2 days".
    out.stability_days = static_cast<int32_t>(std::min<long long>(round_half_away(info.stab), INT32_MAX));
    out.difficulty = static_cast<int32_t>(round_half_away(info.diff));
    std::snprintf(add_row(out, "Memory"), n, "stability %d day%s, difficulty %d/10", out.stability_days,
                  out.stability_days == 1 ? "" : "s", out.difficulty);
  }
  if (seen && info.stab <= 0) std::snprintf(add_row(out, "Ease"), n, "%lld%%", round_half_away(info.ease * 100));
  if (seen && info.recall_now >= 0) {
    std::snprintf(add_row(out, "Chance of recall now"), n, "%lld%%", round_half_away(info.recall_now * 100));
  }
  std::snprintf(add_row(out, "Reviews"), n, "%d  (forgotten %dx)", info.reps, info.lapses);
  if (info.first_review_day >= 0) {
    std::snprintf(add_row(out, "First / last review"), n, "%s  /  %s", day_to_text(info.first_review_day).c_str(),
                  day_to_text(info.last_review_day).c_str());
    std::snprintf(add_row(out, "Average time"), n, "%lld s", round_half_away(info.average_seconds));
  }

  // Walks the sorted history backwards, so when there are more records than rows the oldest are
  // left out.
  for (auto it = info.history.rbegin(); it != info.history.rend() && out.history_count < kCardInfoHistoryRows;
       ++it) {
    CardInfoHistoryRow& row = out.history[out.history_count++];
    copy_text(row.day, sizeof row.day, day_to_text(json_get_int(*it, "day", 0)));
    row.grade = std::clamp(json_get_int(*it, "grade", 0), 0, 4);
    copy_text(row.next_in, sizeof row.next_in, sched_interval_label(json_get_int(*it, "ivl", 0)));
    // Whole seconds, cut and not rounded: 7,900 ms shows as "7 s".
    std::snprintf(row.time, sizeof row.time, "%lld s", static_cast<long long>(json_get_int64(*it, "dur", 0) / 1000));
  }
}
