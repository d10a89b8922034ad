/*
 * Turns card data into the short strings shown for cards, keeping no state between calls; a status
 * in days is worked out only for cards past suspension, burying and the learning states.
 */
#include "cards/card_labels.h"

#include "cards/sched/card_fields.h"
#include "cards/sched/records.h"

std::string cards_plain_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\x02' || c == '\x03') continue;
    // A "\r\n" pair becomes two blanks, as each character is mapped by itself.
    out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
  }
  return out;
}

const char* cards_state_name(int state) {
  switch (state) {
    case kCardNew: return "new";
    case kCardLearning: return "learning";
    case kCardRelearning: return "relearning";
    default: return "review";
  }
}

std::string cards_card_status(const json& card, int32_t today) {
  // Tested first, so a card both suspended and buried reads "suspended".
  if (sched_card_is_suspended(card)) return "suspended";
  if (sched_card_is_buried(card, today)) return "buried";
  const int state = sched_card_state(card);
  if (state == kCardNew) return "new";
  if (state == kCardLearning || state == kCardRelearning) return "learning";
  const int64_t due = json_get_int(card, "due", 0);  // within +-1e9: the differences can't overflow
  if (due < today) return std::to_string(today - due) + "d overdue";
  if (due == today) return "due today";
  return "in " + sched_interval_label(static_cast<int32_t>(due - today));
}

std::string cards_join_words(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    // An empty word after a non-empty one still adds its blank: "a", "", "b" gives two blanks
    // between a and b.
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}
