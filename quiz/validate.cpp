/*
 * Checks the shape of one question and returns a sentence for the first problem met, or an empty
 * string when there is none. question_validate looks at the question's own text, then kind_problem
 * picks the rules by the type string. Kinds with options run question_check_options before they
 * compare answer indexes with the list.
 */
#include <cmath>
#include <string>

#include "core/text.h"
#include "quiz/question.h"

namespace {

bool blank(const std::string& text) { return text_trim(text).empty(); }

// With 4 options, 0 to 3 pass while -1 and 4 fail; an empty list has no valid index.
bool in_range(int32_t index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }

std::string kind_problem(const Question& q) {
  const std::string& t = q.type;
  if (t == "tf" || t == "tfr") {
    if (q.answer != 0 && q.answer != 1) return "The answer must be True or False.";
  } else if (t == "mcq") {
    if (std::string m = question_check_options(q, 2, 10); !m.empty()) return m;
    if (!in_range(q.answer, q.options.size())) return "The answer isn't one of the options.";
  } else if (t == "multi") {
    if (std::string m = question_check_options(q, 2, 12); !m.empty()) return m;
    if (q.answers.empty()) return "No option is marked correct.";
    for (int32_t a : q.answers) {
      if (!in_range(a, q.options.size())) return "A correct answer isn't one of the options.";
    }
  } else if (t == "fill") {
    if (q.blanks.empty()) return "There are no blanks with answers.";
    for (const auto& gap : q.blanks) {
      // The empty test must come first, since front() on an empty list is undefined.
      if (gap.empty() || blank(gap.front())) return "A blank has no accepted answer.";
    }
  } else if (t == "short") {
    // Keywords alone are enough, so both must be missing to fail.
    if (blank(q.model) && q.keywords.empty()) return "There's no model answer.";
  } else if (t == "numeric") {
    // Rejects NaN and both infinities.
    if (!std::isfinite(q.value)) return "The answer isn't a number.";
  } else if (t == "match") {
    if (q.pairs.size() < 2) return "It needs at least 2 pairs.";
    for (const auto& [left, right] : q.pairs) {
      if (blank(left) || blank(right)) return "A pair is incomplete.";
    }
  } else if (t == "order") {
    if (q.items.size() < 2) return "It needs at least 2 items.";
  } else if (t == "emq") {
    if (std::string m = question_check_options(q, 3, 26); !m.empty()) return m;
    if (q.stems.empty()) return "It needs at least one stem.";
    for (const QuestionStem& st : q.stems) {
      if (blank(st.text) || !in_range(st.answer, q.options.size())) return "A stem has no text or no valid answer.";
    }
  }
  return {};
}

}  // namespace

std::string question_validate(const Question& q) {
  // An "emq" question may lack text of its own once it has stems, whose texts kind_problem then
  // checks one by one.
  if (blank(q.stem) && !(q.type == "emq" && !q.stems.empty())) return "The question has no text.";
  return kind_problem(q);
}

// Both limits are inclusive: with 2 and 10, one option fails, ten pass and eleven fail.
std::string question_check_options(const Question& q, int fewest, int most) {
  const size_t n = q.options.size();
  if (n < static_cast<size_t>(fewest)) return "It needs at least " + std::to_string(fewest) + " options.";
  if (n > static_cast<size_t>(most)) return "It can have at most " + std::to_string(most) + " options.";
  for (const std::string& o : q.options) {
    if (blank(o)) return "An option is empty.";
  }
  return {};
}
