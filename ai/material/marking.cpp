#include "ai/material/questions.h"

#include <algorithm>
#include <initializer_list>

#include "core/json_util.h"
#include "core/text.h"
#include "quiz/marking.h"
#include "quiz/shown.h"

namespace {

bool is_word_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Whether the text holds one of the words, as a whole word in any ASCII case.
bool has_word(std::string_view text, std::initializer_list<std::string_view> words) {
  const std::string lower = text_lower(text);
  for (std::string_view w : words) {
    for (size_t at = lower.find(w); at != std::string::npos; at = lower.find(w, at + 1)) {
      const size_t end = at + w.size();
      if ((at == 0 || !is_word_byte(lower[at - 1])) && (end == lower.size() || !is_word_byte(lower[end]))) return true;
    }
  }
  return false;
}

// An option as compared by the tips: trimmed, lower-cased, without a
// trailing full stop or exclamation mark.
std::string plain_option(std::string_view option) {
  std::string t = text_lower(text_trim(option));
  while (!t.empty() && (t.back() == '.' || t.back() == '!')) t.pop_back();
  return t;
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
  const size_t open = reply.find('{');
  const size_t close = reply.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
  const json parsed = json_parse_safe(reply.substr(open, close - open + 1), 200);
  if (!parsed.is_object()) return false;
  const json* value = json_find_member(parsed, "score");
  if (!value || !value->is_number()) return false;
  double s = std::clamp(value->get<double>(), 0.0, 1.0);
  if (s >= 0.8) s = 1;
  if (s <= 0.2) s = 0;
  score = s;
  feedback = json_get_string(parsed, "feedback");
  return true;
}

std::string aigen_explain_question_prompt(Store& s, const Question& q, const QuizItem& item, const StoredAnswer& a) {
  std::string out = "Help me understand this practice question.\n\n";
  if (const json* c = q.case_id.empty() ? nullptr : store_get(s, "cases", q.case_id)) {
    out += "Case: " + json_get_string(*c, "text") + "\n";
  }
  out += "Question: " + q.stem + "\n";
  // The options as the student saw them; true/false answers read as words.
  if (q.type != "tf" && q.type != "tfr") {
    for (int32_t o : item.option_order) {
      if (o >= 0 && static_cast<size_t>(o) < q.options.size()) out += quiz_shown_option(q, item, o) + "\n";
    }
  }
  out += "Correct answer: " + quiz_shown_right_answer(q, item) + "\n";
  if (a.answered) out += "My answer: " + quiz_shown_answer(q, item, a) + "\n";
  out += "\nExplain why the correct answer is right, why mine was wrong (if it was), and give a memory hook.";
  return out;
}

std::vector<std::string> aigen_question_tips(const Question& q) {
  std::vector<std::string> tips;
  const bool choice = q.type == "mcq" || q.type == "multi";
  const bool statement = q.type == "tf" || q.type == "tfr";
  const bool options = choice || q.type == "emq";
  std::vector<std::string> plain;
  if (options)
    for (const std::string& o : q.options) plain.push_back(plain_option(o));

  bool absolute = statement && has_word(q.stem, {"always", "never"});
  for (size_t i = 0; choice && i < q.options.size(); ++i) absolute |= has_word(q.options[i], {"always", "never"});
  if (absolute) tips.push_back("Words like \"always\" and \"never\" often give the answer away.");
  if ((choice || statement) && has_word(q.stem, {"not", "except"}))
    tips.push_back("Negative wording (\"not\", \"except\") is easy to misread; ask it the positive way if you can.");
  if (choice && q.options.size() == 2) tips.push_back("Only two options: add a few believable wrong ones.");
  auto any_of = [&](std::initializer_list<std::string_view> texts) {
    for (const std::string& o : plain)
      for (std::string_view t : texts)
        if (o == t) return true;
    return false;
  };
  if (choice && any_of({"all of the above", "all of these"}))
    tips.push_back("\"All of the above\" is easy to guess; write a real option instead.");
  if (choice && any_of({"none of the above", "none of these"}))
    tips.push_back("\"None of the above\" doesn't show what the student knows; write a real option instead.");
  if (q.type == "mcq" && q.options.size() >= 3 && q.answer >= 0 && static_cast<size_t>(q.answer) < q.options.size()) {
    const size_t right = text_trim(q.options[static_cast<size_t>(q.answer)]).size();
    size_t longest = 0;
    for (size_t i = 0; i < q.options.size(); ++i)
      if (i != static_cast<size_t>(q.answer)) longest = std::max(longest, text_trim(q.options[i]).size());
    if (right >= longest + 10 && 2 * right >= 3 * longest)
      tips.push_back("The right answer is much longer than the others, which gives it away.");
  }
  bool twins = false;
  for (size_t i = 0; i < plain.size() && !twins; ++i)
    for (size_t j = i + 1; j < plain.size() && !twins; ++j) twins = !plain[i].empty() && plain[i] == plain[j];
  if (twins) tips.push_back("Two options are the same.");
  const std::string stem = text_trim(q.stem);
  if (!stem.empty() && stem.size() < 10) tips.push_back("The question is very short; does it say enough?");
  if (text_trim(q.explanation).empty()) tips.push_back("No explanation yet.");
  return tips;
}
