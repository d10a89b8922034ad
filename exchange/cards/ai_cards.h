// Card drafts from the AI's card lists, accepting several names for each key
// so that a reply not quite in the asked shape still gives cards. Pure
// functions of their arguments: any thread.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"
#include "exchange/cards/import_sink.h"

// One draft per usable object of the reply's list: "nt-cloze" for a cloze
// text with a gap, else "nt-basic" or, for kind "both" or "reversed",
// "nt-basic-reversed" when front and back are both there; the item's string
// tags go with it. `error` (may be null) becomes empty when a draft was made,
// else the list finder's message or "The AI reply had no usable cards.".
std::vector<CardDraft> cardimport_from_ai_reply(std::string_view reply, std::string* error);

// The trimmed text of the first key holding a string in the object; empty
// when none does or the value is not an object.
std::string cardimport_json_first_text(const json& value, std::initializer_list<std::string_view> keys);
