/*
 * Writes answers with the letters the student saw, by looking each stored option index up in the
 * item's option_order. Both the given and the right answer branch on the question's type and share
 * the same option helpers, so the two texts can be compared letter for letter. An index the
 * question no longer has turns into "-" or "?" and is never used to read its lists.
 */
#include "quiz/shown.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "quiz/marking.h"

namespace {

// The inverse of option_order: with {2, 0, 1}, option 0 stands at position 1 and so gets the
// letter B.
int32_t position_of(const QuizItem& item, int32_t option) {
  const auto at = std::find(item.option_order.begin(), item.option_order.end(), option);
  return at == item.option_order.end() ? -1 : static_cast<int32_t>(at - item.option_order.begin());
}

// The options among `options` as labels, in the order shown; options the
// item doesn't show come last ("?) ...").
std::string shown_list(const Question& q, const QuizItem& item, std::vector<int32_t> options) {
  std::stable_sort(options.begin(), options.end(), [&](int32_t a, int32_t b) {
    // As unsigned, -1 becomes the largest value, which puts options not shown behind every real
    // position; the stable sort keeps those in their given order.
    const uint32_t pa = static_cast<uint32_t>(position_of(item, a));
    const uint32_t pb = static_cast<uint32_t>(position_of(item, b));
    return pa < pb;
  });
  std::vector<std::string> parts;
  parts.reserve(options.size());
  for (int32_t o : options) parts.push_back(quiz_shown_option(q, item, o));
  return quiz_join(parts, "; ");
}

const char* true_false(int32_t choice) { return choice == 0 ? "True" : choice == 1 ? "False" : "-"; }

}  // namespace

std::string quiz_shown_position_letter(int32_t position) {
  return std::string(1, static_cast<char>('A' + std::clamp(position, 0, 25)));
}

std::string quiz_shown_letter(const QuizItem& item, int32_t option) {
  const int32_t p = position_of(item, option);
  return p < 0 ? std::string("?") : quiz_shown_position_letter(p);
}

std::string quiz_shown_option(const Question& q, const QuizItem& item, int32_t option) {
  // Checked before the letter is looked up: a bad index gives "-", while an existing option
  // missing from the order gives "?) text".
  if (option < 0 || static_cast<size_t>(option) >= q.options.size()) return "-";
  return quiz_shown_letter(item, option) + ") " + q.options[static_cast<size_t>(option)];
}

std::string quiz_shown_answer(const Question& q, const QuizItem& item, const StoredAnswer& a) {
  if (!a.answered) return "(not answered)";
  const std::string& kind = q.type;
  std::vector<std::string> parts;
  if (kind == "tf" || kind == "tfr") {
    std::string out = true_false(a.choice);
    if (kind == "tfr" && !a.texts.empty()) out += " - " + a.texts.front();
    return out;
  }
  if (kind == "mcq") return quiz_shown_option(q, item, a.choice);
  if (kind == "multi") {
    const std::string out = shown_list(q, item, a.choices);
    // Empty only when nothing was chosen, since even a bad index adds a "-".
    return out.empty() ? "(none)" : out;
  }
  if (kind == "emq") {
    // Entry i of choices is the option picked for stem i; stems are numbered from 1.
    for (size_t i = 0; i < a.choices.size(); ++i)
      parts.push_back(std::to_string(i + 1) + ". " + quiz_shown_option(q, item, a.choices[i]));
    return quiz_join(parts, "; ");
  }
  if (kind == "match") {
    // The question is the live one and may have fewer pairs than when it was answered, so the
    // shorter length counts. Matches {1, 0} over the pairs (a, 1) and (b, 2) read "a -> 2; b ->
    // 1".
    const size_t n = std::min(a.matches.size(), q.pairs.size());
    for (size_t i = 0; i < n; ++i) {
      const int32_t m = a.matches[i];
      const bool in = m >= 0 && static_cast<size_t>(m) < q.pairs.size();
      parts.push_back(q.pairs[i].first + " -> " + (in ? q.pairs[static_cast<size_t>(m)].second : "?"));
    }
    return quiz_join(parts, "; ");
  }
  if (kind == "order") {
    // The choices are stored item indices in the order the student put them, so item_order isn't
    // needed here.
    for (int32_t c : a.choices)
      parts.push_back(c >= 0 && static_cast<size_t>(c) < q.items.size() ? q.items[static_cast<size_t>(c)] : "?");
    return quiz_join(parts, "  >  ");
  }
  return a.texts.empty() ? "(empty)" : quiz_join(a.texts, " | ");
}

std::string quiz_shown_right_answer(const Question& q, const QuizItem& item) {
  const std::string& kind = q.type;
  if (kind == "tf") return true_false(q.answer);
  if (kind == "tfr") return std::string(true_false(q.answer)) + (q.model.empty() ? "" : " - " + q.model);
  if (kind == "multi") {
    std::vector<int32_t> right = q.answers;
    std::sort(right.begin(), right.end());
    // unique drops neighbours only, hence the sort first; an option stored twice is listed once.
    right.erase(std::unique(right.begin(), right.end()), right.end());
    return shown_list(q, item, std::move(right));
  }
  if (kind == "emq") {
    std::vector<std::string> parts;
    for (size_t i = 0; i < q.stems.size(); ++i)
      parts.push_back(std::to_string(i + 1) + ". " + quiz_shown_option(q, item, q.stems[i].answer));
    return quiz_join(parts, "; ");
  }
  if (kind == "fill" || kind == "short" || kind == "numeric" || kind == "match" || kind == "order")
    return question_answer_text(q);
  return quiz_shown_option(q, item, q.answer);  // "mcq" and any other kind with one answer
}

std::string quiz_join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  // No parts give an empty text, which the "(none)" case of quiz_shown_answer relies on.
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}
