// The JSON list in an AI reply (fenced, wrapped in prose or cut off) and the
// cards and questions read from it. Pure functions that never throw: any
// thread.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"
#include "core/records.h"
#include "exchange/simple_lines.h"

// Always an array: the first list of objects found in a code fence, between
// brackets (at most 400 pairs tried) or, for a reply that broke off, the
// complete objects after the first "["; empty when none. Only then is
// `message` (may be null) set: "The AI reply didn't contain a JSON list."
// without any "[", else "Couldn't read the AI reply as JSON.".
json ai_reply_json_list(std::string_view reply, std::string* message);

// The candidate parsed, when it is a non-empty array starting with an object.
std::optional<json> ai_reply_try_list(std::string_view candidate);

// The trimmed text of the first key holding a string in the object; empty
// when none does or the value is not an object.
std::string ai_reply_first_string(const json& object, std::initializer_list<std::string_view> keys);

// Front ("front", "question", "q") and back ("back", "answer", "a") of each
// object with both. `message` (may be null) is cleared; with no card it keeps
// the list finder's message or gets "The AI reply had no usable cards.".
std::vector<CardPair> aigen_cards_from_reply(std::string_view reply, std::string* message);

// Stem, string options (two or more), answer (an index, or a letter, digit or
// option text) and explanation of each object that gives a whole question.
// `message` as above, with "The AI reply had no usable questions.".
std::vector<QuestionDraft> aigen_questions_from_reply(std::string_view reply, std::string* message);
