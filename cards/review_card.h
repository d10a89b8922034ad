// What the review page shows of a card and its session, as plain data: the
// card rendered once when it comes up, the "4 of 10" position, answer times
// and the session's closing line. Main thread (reads the Store).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cards/sched/queue.h"
#include "core/store.h"

struct ReviewCard {
  std::string id;
  std::string note_id;  // the card's "note_id", whether or not the note exists
  std::string deck_id;
  int state = 0;
  bool has_note = false;
  std::string question;     // highlight markers kept
  std::string back;         // as rendered, for the AI explanation
  std::string answer;       // the answer as shown: the question's repeat cut off
  std::string type_answer;  // expected typed answer; empty when none is asked
};

// Renders the card through its note's type (or its own "front" and "back"
// without a note); false when the card is missing.
bool cards_review_card_load(Store& s, std::string_view card_id, ReviewCard& out);
// The answer shown under the question: `back` without a leading repeat of the
// question, the line feeds after it and a leading "---", trimmed; empty when
// it only repeats the expected typed answer.
std::string cards_review_shown_answer(std::string_view question, std::string_view back,
                                      std::string_view type_answer);

// "P of T": T counts the answers and what is left (at least 1), P the card on
// show.
struct ReviewPosition {
  int32_t shown = 1;
  int32_t total = 1;
};
ReviewPosition cards_review_position(int32_t answered, const DueCounts& left);
// The time an answer took: 0..60,000 ms (a clock gone back counts 0).
int64_t cards_review_answer_ms(int64_t now_ms, int64_t shown_at_ms);
// Whole minutes of a session for its end page, rounded to the nearest.
int32_t cards_session_minutes(int64_t now_ms, int64_t started_at_ms);
// "You studied 1 card in 1 minute.", "... 2 cards in under a minute."
std::string cards_session_studied_text(int32_t answered, int32_t minutes);
