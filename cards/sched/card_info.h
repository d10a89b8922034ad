// What the card info panel shows about one card, gathered from the Store.
// Reads only; main thread.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "cards/sched/records.h"
#include "core/store.h"

struct CardInfo {
  std::string deck_name;
  std::string note_type_name;
  std::string card_name;
  int32_t added_day = -1;
  int32_t first_review_day = -1;  // answers only: manual changes (kind 4) don't count
  int32_t last_review_day = -1;
  int32_t due_day = -1;           // -1 for a new card
  int32_t interval = 0;
  int32_t reps = 0;
  int32_t lapses = 0;
  int32_t state = 0;              // 0 new, 1 learning, 2 review, 3 relearning
  double ease = 0;
  double stab = 0;
  double diff = 0;
  double recall_now = -1;         // -1 for a new card
  int64_t total_ms = 0;
  double average_seconds = 0;
  std::vector<json> history;      // copies of the card's "revlog" records, oldest "at" first
};

// The texts the card info panel shows for a record, formatted once so that
// drawing them allocates nothing. Labels and values are English texts,
// translated when drawn.
struct CardInfoRow {
  const char* label;
  char value[160];
};
struct CardInfoHistoryRow {
  char day[16];
  int grade;  // 0 manual, 1 again .. 4 easy
  char next_in[24];
  char time[24];
};
inline constexpr int kCardInfoHistoryRows = 12;
struct CardInfoTexts {
  CardInfoRow rows[12];
  int row_count = 0;
  int32_t stability_days = 0;  // the Memory row's numbers, rounded
  int32_t difficulty = 0;
  CardInfoHistoryRow history[kCardInfoHistoryRows];  // the newest records, newest first
  int history_count = 0;
};

// Every field keeps its initial value when no live card has the id. Uses the
// clock's today and today_start_ms.
CardInfo sched_card_info(Store& s, std::string_view card_id, const SchedClock& clock);
// The rows shown for the record: only those that apply to its state and
// history (a new card has Deck, Card type, State, Added and Reviews).
void sched_card_info_texts(const CardInfo& info, CardInfoTexts& out);
// "New", "Learning", "Review" or "Relearning"; any other number "Review".
const char* sched_card_state_name(int state);
