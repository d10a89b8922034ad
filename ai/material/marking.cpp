/*
 * Builds the texts that ask the AI to mark or explain an answer, reads its mark, and checks a
 * question's wording for habits that give answers away. Marking is a pair: aigen_marking_prompt
 * asks for JSON, and aigen_marking_reply picks that JSON out of whatever came back. The
 * explanation works on copies put into the order the student saw, so its letters agree with the
 * quiz and the caller's question stays as it was. The tips only read the question they are given.
 */
#include "ai/material/questions.h"

#include <algorithm>
#include <initializer_list>
#include <set>

#include "core/json_util.h"
#include "core/text.h"
#include "quiz/marking.h"
#include "quiz/shown.h"
#include "quiz/question.h"

namespace {

// The question with its options in the order the item showed them, and the
// answer's option indexes moved along; unchanged when the item holds no full
// order of the options.
void as_shown(const QuizItem& item, Question& q, StoredAnswer& a) {
  const size_t n = q.options.size();
  if (n == 0 || item.option_order.size() != n) return;
  // The inverse of option_order: it maps a stored index to the place where that option was shown.
  // The order {2, 0, 1} gives {1, 2, 0}, so a right answer stored as 0 was shown second and
  // becomes 1.
  std::vector<int32_t> position(n, -1);
  for (size_t i = 0; i < n; ++i) {
    const int32_t o = item.option_order[i];
    // An index out of range or met twice means the order is no full permutation. Nothing has been
    // changed yet, so returning here leaves question and answer whole.
    if (o < 0 || static_cast<size_t>(o) >= n || position[static_cast<size_t>(o)] >= 0) return;
    position[static_cast<size_t>(o)] = static_cast<int32_t>(i);
  }
  // Out-of-range values such as -1 pass through, so an unset index doesn't turn into an option.
  auto moved = [&](int32_t o) { return o >= 0 && static_cast<size_t>(o) < n ? position[static_cast<size_t>(o)] : o; };
  std::vector<std::string> options(n);
  for (size_t i = 0; i < n; ++i) options[i] = q.options[static_cast<size_t>(item.option_order[i])];
  q.options = std::move(options);
  // The explanations still follow the stored order, so they are dropped rather than left beside
  // the wrong options.
  q.option_expl.clear();
  q.answer = moved(q.answer);
  for (int32_t& o : q.answers) o = moved(o);
  // Moving can upset the ascending order: with the order above {1, 2} becomes {2, 0}, sorted to
  // {0, 2}.
  std::sort(q.answers.begin(), q.answers.end());
  for (QuestionStem& stem : q.stems) stem.answer = moved(stem.answer);
  a.choice = moved(a.choice);
  if (q.type == "multi" || q.type == "emq") {
    for (int32_t& o : a.choices) o = moved(o);
    // Only a multi answer is a set that may be sorted; for emq the sequence of the choices is
    // kept.
    if (q.type == "multi") std::sort(a.choices.begin(), a.choices.end());
  }
}

}  // namespace

std::string aigen_marking_prompt(const Question& q, std::string_view answer) {
  std::string out = "Mark a student's short answer fairly, like an examiner. Question: ";
  out += q.stem;
  out += "\nModel answer: ";
  out += q.model;
  if (!q.keywords.empty()) {
    std::string points;
    for (const std::string& k : q.keywords) {
      if (!points.empty()) points += "; ";
      points += k;
    }
    out += "\nKey points: ";
    out += points;
  }
  out += "\nStudent's answer: ";
  out += answer;
  out +=
      "\nScore 1 when the answer is right (it has the key points, in any words), 0 when it's wrong or has none of "
      "them, and a number in between only when it is partly right.\nReply with ONLY JSON: {\"score\": a number "
      "from 0 to 1, \"feedback\": \"one or two sentences: what was right, what was missing\"}";
  return out;
}

bool aigen_marking_reply(std::string_view reply, double& score, std::string& feedback) {
  // The span from the first { to the last } leaves out a code fence or chatter around the object.
  // The close < open test also keeps the length below from wrapping round.
  const size_t open = reply.find('{');
  const size_t close = reply.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
  const json parsed = json_parse_safe(reply.substr(open, close - open + 1), 200);
  if (!parsed.is_object()) return false;
  const json* value = json_find_member(parsed, "score");
  if (!value || !value->is_number()) return false;
  // A score of 1.4 counts as 1 and -0.5 as 0. Then 0.85 is raised to 1, 0.15 drops to 0, and 0.5
  // stays.
  double s = std::clamp(value->get<double>(), 0.0, 1.0);
  if (s >= 0.8) s = 1;
  if (s <= 0.2) s = 0;
  // The outputs are written only after the last failing return, so a caller's values survive a bad
  // reply.
  score = s;
  feedback = json_get_string(parsed, "feedback");
  return true;
}

std::string aigen_explain_question_prompt(Store& s, const Question& question, const QuizItem& item,
                                          const StoredAnswer& answer) {
  Question q = question;
  StoredAnswer a = answer;
  as_shown(item, q, a);
  std::string out = "Help me understand this practice question.\n\n";
  // A case id without a record just leaves the line out.
  if (const json* c = q.case_id.empty() ? nullptr : store_get(s, "cases", q.case_id)) {
    out += "Case: " + json_get_string(*c, "text") + "\n";
  }
  out += "Question: " + q.stem + "\n";
  for (size_t i = 0; i < q.options.size(); ++i) {
    out += quiz_shown_position_letter(static_cast<int32_t>(i)) + ") " + q.options[i] + "\n";
  }
  // Has to read the reordered copy, whose indexes match the options listed just above.
  out += "Correct answer: " + question_answer_text(q) + "\n";
  std::string mine;
  if (a.choice >= 0 && static_cast<size_t>(a.choice) < q.options.size()) mine = quiz_shown_position_letter(a.choice);
  for (int32_t o : a.choices) {
    if (!mine.empty()) mine += ", ";
    mine += quiz_shown_position_letter(std::max(o, 0));
  }
  for (const std::string& text : a.texts) {
    if (!mine.empty()) mine += "; ";
    mine += text;
  }
  if (!mine.empty()) out += "My answer: " + mine + "\n";
  out += "\nExplain why the correct answer is right, why mine was wrong (if it was), and give a memory hook.";
  return out;
}

std::vector<std::string> aigen_question_tips(const Question& q) {
  std::vector<std::string> tips;
  for (const std::string& option : q.options) {
    // Searching inside the trimmed lower-case text also finds "All of the above." with its full
    // stop.
    const std::string t = text_lower(text_trim(option));
    if (t.find("all of the above") != std::string::npos)
      tips.push_back("Uses \"all of the above\" - it can often be guessed.");
    if (t.find("none of the above") != std::string::npos)
      tips.push_back("Uses \"none of the above\" - it tests what's wrong, not what's right.");
  }
  std::set<std::string> seen;
  for (const std::string& option : q.options) {
    // insert fails on a repeat, and "Iron " equals "iron" here. Three equal options give the tip
    // twice.
    if (!seen.insert(text_lower(text_trim(option))).second) tips.push_back("Two options are the same.");
  }
  // The added spaces let a word at the very end of the stem match as a whole word.
  const std::string padded = " " + q.stem + " ";
  const std::string padded_lower = text_lower(padded);
  const std::pair<std::string_view, std::string_view> negatives[] = {
      {" not ", " NOT "}, {" except ", " EXCEPT "}, {" least ", " LEAST "}};
  for (const auto& [word, capitals] : negatives) {
    // The word must occur, be spelled in lower case somewhere, and not stand in capitals anywhere.
    // "Which is not true?" gets the tip; "Which is NOT true?" doesn't, nor does a stem with both
    // spellings.
    if (padded_lower.find(word) != std::string::npos && padded.find(word.substr(1)) != std::string::npos &&
        padded.find(capitals) == std::string::npos) {
      tips.push_back("Negative wording (" + text_trim(capitals) + ") - write it in capitals so it isn't missed.");
    }
  }
  if (q.type == "mcq" && q.options.size() >= 3 && q.answer >= 0 && static_cast<size_t>(q.answer) < q.options.size()) {
    const size_t right = q.options[static_cast<size_t>(q.answer)].size();
    size_t longest = 0;
    double total = 0;
    for (size_t i = 0; i < q.options.size(); ++i) {
      if (i == static_cast<size_t>(q.answer)) continue;
      longest = std::max(longest, q.options[i].size());
      total += static_cast<double>(q.options[i].size());
    }
    // The check for three or more options above keeps this divisor at 2 or higher.
    const double mean = total / static_cast<double>(q.options.size() - 1);
    // Lengths are in bytes. Wrong options of 10, 12 and 14 have a mean of 12 and a limit of 21.6:
    // a right one of 30 gets the tip, one of 24 doesn't because it must also pass 25.
    if (right > longest && right > 25 && static_cast<double>(right) > 1.8 * mean)
      tips.push_back("The right answer is much longer than the others - a clue.");
  }
  // A lambda so that return leaves both loops at the first hit; this check adds one tip at most.
  [&] {
    for (std::string_view word : {"always", "never"}) {
      const std::string padded_word = " " + std::string(word) + " ";
      for (const std::string& option : q.options) {
        // Needs a space on both sides, so "always," with a comma isn't found.
        if (text_lower(" " + option + " ").find(padded_word) == std::string::npos) continue;
        tips.push_back("An option says \"" + std::string(word) +
                       "\" - absolute words are usually wrong, which gives it away.");
        return;
      }
    }
  }();
  if (text_trim(q.stem).size() < 15 && q.type != "emq")
    tips.push_back("The question is very short - is it clear what's being asked?");
  if (q.type == "mcq" && q.options.size() == 2)
    tips.push_back("Only 2 options - a coin toss gets half right (use True/false instead?).");
  if (q.explanation.empty() && q.option_expl.empty()) tips.push_back("No explanation yet.");
  return tips;
}
