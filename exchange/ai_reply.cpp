/*
 * Turns the free text of an AI reply into flashcards or quiz questions. ai_reply_json_list looks
 * for a JSON list in three steps, each more lenient than the last: the first code fence, then
 * pairs of brackets anywhere in the text, then whatever complete objects a broken list still
 * holds. The card and question readers take the usable elements of that list and drop the others.
 * They set a message only when nothing usable is left.
 */
#include "exchange/ai_reply.h"

#include <cstdint>

#include "core/text.h"

namespace {

constexpr int kJsonDepth = 200;
// Bounds the work on a long reply full of brackets, where each pair could mean parsing most of the
// text again. When it is used up, ai_reply_json_list goes on to salvage_objects.
constexpr int kMaxBracketTries = 400;

// The text between the first fence's first line and the next fence.
std::optional<json> try_fence(std::string_view reply) {
  const size_t fence = reply.find("```");
  if (fence == std::string_view::npos) return std::nullopt;
  // The rest of the fence's line, such as "json", is a language tag and not part of the list.
  const size_t line_end = reply.find('\n', fence + 3);
  if (line_end == std::string_view::npos) return std::nullopt;
  const size_t close = reply.find("```", line_end + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return ai_reply_try_list(reply.substr(line_end + 1, close - line_end - 1));
}

// Each "[" from the first, with each later "]" from the last backwards.
std::optional<json> try_brackets(std::string_view reply) {
  // Brackets inside JSON strings are collected too; a pair that starts or ends at one simply fails
  // to parse.
  std::vector<size_t> opens, closes;
  for (size_t i = 0; i < reply.size(); ++i) {
    if (reply[i] == '[') opens.push_back(i);
    else if (reply[i] == ']') closes.push_back(i);
  }
  int tries = 0;
  // Trying the last "]" first gives the longest candidate, so the end of an inner options list
  // isn't taken for the end of the whole. In "See [1]: [{...}]" the first "[" is followed by 1, so
  // its two pairs are only counted, and the second "[" succeeds on the third try.
  for (const size_t open : opens) {
    // A list whose first element is an object has "{" next: without it every
    // pair of this "[" fails, so they are only counted.
    const size_t next = reply.find_first_not_of(" \t\n\r", open + 1);
    if (next == std::string_view::npos || reply[next] != '{') {
      for (size_t j = closes.size(); j-- > 0 && closes[j] > open;) {
        if (tries == kMaxBracketTries) return std::nullopt;
        ++tries;
      }
      continue;
    }
    for (size_t j = closes.size(); j-- > 0 && closes[j] > open;) {
      if (tries == kMaxBracketTries) return std::nullopt;
      ++tries;
      if (std::optional<json> list = ai_reply_try_list(reply.substr(open, closes[j] - open + 1))) return list;
    }
  }
  return std::nullopt;
}

// The complete top-level objects after the first "[", up to a "]" outside
// them or the end: what a reply that broke off mid-list still holds.
json salvage_objects(std::string_view reply, size_t first_open) {
  // For a reply ending as [{"q":"a"},{"q":"b the first object is kept; the second never returns to
  // depth 0 and is lost.
  json found = json::array();
  bool in_string = false;
  size_t depth = 0, start = 0;
  for (size_t i = first_open + 1; i < reply.size(); ++i) {
    const char c = reply[i];
    if (in_string) {
      // Passes the escaped character, so that \" doesn't end the string. Braces and brackets
      // within strings are not counted at all.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{') {
      if (depth == 0) start = i;
      ++depth;
    } else if (c == '}') {
      // A stray "}" is ignored; counting it would wrap the unsigned depth.
      if (depth == 0) continue;
      if (--depth > 0) continue;
      json object = json_parse_safe(reply.substr(start, i - start + 1), kJsonDepth);
      if (object.is_object() && !object.empty()) found.push_back(std::move(object));
    } else if (c == ']' && depth == 0) {
      break;
    }
  }
  return found;
}

// Stem, options, answer and explanation of one element; false when it gives
// no whole question.
bool read_question(const json& item, QuestionDraft& q) {
  // q must come in fresh, since options are appended to it, and it may be half filled when false
  // is returned.
  q.stem = ai_reply_first_string(item, {"question", "stem", "q"});
  q.explanation = ai_reply_first_string(item, {"explanation", "why"});
  const json* options = json_find_member(item, "options");
  if (!options || !options->is_array()) return false;
  for (const json& option : *options) {
    if (option.is_string()) q.options.push_back(text_trim(option.get_ref<const std::string&>()));
  }
  if (q.stem.empty() || q.options.size() < 2) return false;
  const json* answer = json_find_member(item, "answer");
  if (!answer) return false;
  const uint64_t count = q.options.size();
  // Tested before the signed case, because is_number_integer is also true for unsigned numbers.
  // Indexes count from 0, so four options allow 0 to 3. The range is checked in 64 bits before
  // narrowing, as 4294967297 would otherwise turn into 1.
  if (answer->is_number_unsigned()) {
    const uint64_t index = answer->get<uint64_t>();
    if (index >= count) return false;
    q.answer = static_cast<int32_t>(index);
  } else if (answer->is_number_integer()) {
    const int64_t index = answer->get<int64_t>();
    if (index < 0 || static_cast<uint64_t>(index) >= count) return false;
    q.answer = static_cast<int32_t>(index);
  } else if (answer->is_string()) {
    const std::string& text = answer->get_ref<const std::string&>();
    q.answer = quizfile_answer_letter(text, static_cast<int64_t>(count));
    // Compared with the options as the reply wrote them, which is why their letters are stripped
    // only afterwards.
    if (q.answer < 0) q.answer = quizfile_answer_by_text(q.options, text);
    if (q.answer < 0) return false;
  } else {
    return false;
  }
  quizfile_strip_option_letters(q.options);
  // Checked last because stripping changes the texts. One blank option rejects the whole question.
  for (const std::string& option : q.options) {
    if (option.empty()) return false;
  }
  return true;
}

}  // namespace

std::optional<json> ai_reply_try_list(std::string_view candidate) {
  json parsed = json_parse_safe(candidate, kJsonDepth);
  // Only the first element is checked, which is enough to tell the wanted list from one like [1];
  // callers skip later elements that aren't objects.
  if (!parsed.is_array() || parsed.empty() || !parsed.front().is_object()) return std::nullopt;
  return parsed;
}

json ai_reply_json_list(std::string_view reply, std::string* message) {
  if (std::optional<json> list = try_fence(reply)) return std::move(*list);
  if (std::optional<json> list = try_brackets(reply)) return std::move(*list);
  const size_t first_open = reply.find('[');
  if (first_open != std::string_view::npos) {
    json salvaged = salvage_objects(reply, first_open);
    if (!salvaged.empty()) return salvaged;
  }
  if (message) {
    *message = first_open == std::string_view::npos ? "The AI reply didn't contain a JSON list."
                                                    : "Couldn't read the AI reply as JSON.";
  }
  return json::array();
}

// The first key that holds a string decides, even when its text is blank; members of another type
// are passed over.
std::string ai_reply_first_string(const json& object, std::initializer_list<std::string_view> keys) {
  for (const std::string_view key : keys) {
    const json* value = json_find_member(object, key);
    if (value && value->is_string()) return text_trim(value->get_ref<const std::string&>());
  }
  return std::string();
}

std::vector<CardPair> aigen_cards_from_reply(std::string_view reply, std::string* message) {
  // Cleared first, because an empty message further down means that a list was found but gave
  // nothing, and the more exact message of ai_reply_json_list must not be overwritten.
  if (message) message->clear();
  const json list = ai_reply_json_list(reply, message);
  std::vector<CardPair> cards;
  for (const json& item : list) {
    if (!item.is_object()) continue;
    std::string front = ai_reply_first_string(item, {"front", "question", "q"});
    std::string back = ai_reply_first_string(item, {"back", "answer", "a"});
    if (!front.empty() && !back.empty()) cards.emplace_back(std::move(front), std::move(back));
  }
  if (cards.empty() && message && message->empty()) *message = "The AI reply had no usable cards.";
  return cards;
}

std::vector<QuestionDraft> aigen_questions_from_reply(std::string_view reply, std::string* message) {
  if (message) message->clear();
  const json list = ai_reply_json_list(reply, message);
  std::vector<QuestionDraft> questions;
  for (const json& item : list) {
    if (!item.is_object()) continue;
    // A new draft for each element, so that nothing of a rejected question carries over into the
    // next.
    QuestionDraft q;
    if (read_question(item, q)) questions.push_back(std::move(q));
  }
  if (questions.empty() && message && message->empty()) *message = "The AI reply had no usable questions.";
  return questions;
}
