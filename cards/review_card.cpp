/*
 * Turns a stored card into the texts the review page shows and works out the session's figures.
 * Loading renders the card and passes the result through cards_review_shown_answer, which cuts
 * what the page would otherwise show twice. The rest is arithmetic and wording on values the
 * caller hands in, with no state kept between calls.
 */
#include "cards/review_card.h"

#include <algorithm>
#include <cstdio>

#include "cards/notes/notes.h"
#include "cards/notes/notetypes.h"
#include "cards/notes/render.h"
#include "cards/sched/records.h"
#include "core/json_util.h"
#include "core/text.h"

// `out` is untouched when the card is missing and fully reset otherwise. card_id mustn't point
// into out.id, which is cleared before the id is copied.
bool cards_review_card_load(Store& s, std::string_view card_id, ReviewCard& out) {
  const json* card = store_get(s, "cards", card_id);
  if (!card) return false;
  out = ReviewCard{};
  out.id = std::string(card_id);
  out.note_id = json_get_string(*card, "note_id");
  out.deck_id = json_get_string(*card, "deck_id");
  out.state = sched_card_state(*card);
  const json* note = out.note_id.empty() ? nullptr : store_get(s, "cardnotes", out.note_id);
  out.has_note = note != nullptr;
  FieldMap fields;
  if (note) {
    fields = note_fields(*note);
  } else {
    fields["Front"] = json_get_string(*card, "front");
    fields["Back"] = json_get_string(*card, "back");
  }
  const NoteType type = notetype_by_id(s, note ? json_get_string(*note, "type") : std::string("nt-basic"));
  const RenderedCard r = note_render_card(type, fields, json_get_int(*card, "ord", 0));
  out.question = r.question.empty() ? json_get_string(*card, "front") : r.question;
  out.back = r.back;
  out.type_answer = r.type_answer;
  out.answer = cards_review_shown_answer(out.question, r.back, r.type_answer);
  // With a typed answer expected, an empty answer may be one that was cut for repeating it, and
  // falling back to "back" would show it again.
  if (out.answer.empty() && !note && out.type_answer.empty()) out.answer = json_get_string(*card, "back");
  return true;
}

// With question "Q" and back "Q\n---\nA", the rest shrinks to "---\nA" and then, trimmed, to "A".
// A back of "Quick" is no repeat of "Q" and stays whole.
std::string cards_review_shown_answer(std::string_view question, std::string_view back,
                                      std::string_view type_answer) {
  std::string_view rest = back;
  // Only a whole repeat: the question followed by a line break or nothing.
  const bool repeat = !question.empty() && rest.starts_with(question) &&
      (rest.size() == question.size() || rest[question.size()] == '\n');
  if (repeat) {
    rest.remove_prefix(question.size());
    while (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
    if (rest.starts_with("---")) rest.remove_prefix(3);
  }
  std::string answer = text_trim(rest);
  if (!type_answer.empty() && text_trim(note_strip_markers(answer)) == text_trim(type_answer)) answer.clear();
  return answer;
}

// 3 answered with 7 left gives 4 of 10; 10 answered with none left gives 10 of 10, not 11. The sum
// is made in 64 bits so it can't overflow before the cap.
ReviewPosition cards_review_position(int32_t answered, const DueCounts& left) {
  const int64_t total = std::max<int64_t>(
      1, int64_t{answered} + left.new_cards + left.learning + left.review);
  ReviewPosition p;
  p.total = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
  p.shown = static_cast<int32_t>(std::min<int64_t>(p.total, int64_t{answered} + 1));
  return p;
}

int64_t cards_review_answer_ms(int64_t now_ms, int64_t shown_at_ms) {
  return std::clamp<int64_t>(now_ms - shown_at_ms, 0, 60000);
}

// Adding half a minute before dividing does the rounding: 89,999 ms gives 1 and 90,000 ms gives 2.
// Below 30,000 ms the result is 0, which cards_session_studied_text words as "under a minute".
int32_t cards_session_minutes(int64_t now_ms, int64_t started_at_ms) {
  return static_cast<int32_t>(std::max<int64_t>(0, now_ms - started_at_ms + 30000) / 60000);
}

std::string cards_session_studied_text(int32_t answered, int32_t minutes) {
  char buf[96];
  if (minutes <= 0) {
    std::snprintf(buf, sizeof buf, "You studied %d card%s in under a minute.", answered, answered == 1 ? "" : "s");
  } else {
    std::snprintf(buf, sizeof buf, "You studied %d card%s in %d minute%s.", answered, answered == 1 ? "" : "s",
                  minutes, minutes == 1 ? "" : "s");
  }
  return buf;
}
