// The AI's timetable reply (or a ".json" file) as classes: cutting the JSON
// out of the prose around it, checking each entry and its times. The steps
// before the entries are shared with the year-calendar reply reader. Pure;
// any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"
#include "plan/timetable/classes.h"

// The JSON part of a reply: inside the first code fence when it is closed,
// from the first "{" or "[" to its matching close; empty when there is none.
std::string reply_json_text(std::string_view text);
// True with out set to the trimmed text of entry[key] (empty when missing or
// null and not required); false after appending exactly one "Entry <n>: "
// warning (missing, empty, too long past 300 bytes, or not text).
bool reply_take_text(const json& entry, const char* key, bool required, size_t n,
                     std::vector<std::string>& warnings, std::string& out);

// The entries of a reply: the array under `key` of its JSON object, or its
// bare top array, with the object's "warnings" appended to `warnings` as
// "Note: " and the one-line text (at most 200 bytes) of each non-blank string.
// Null, with `message` saying which, when the reply holds no JSON (nesting
// past 200 levels refused) or no such list; `what` names the JSON asked for.
const json* reply_open(const json& reply, const char* key, const char* what, std::string& message,
                       std::vector<std::string>& warnings);
// The reply's JSON parsed; a discarded value when there is none or it
// doesn't parse. Give it to reply_open.
json reply_parse(std::string_view text);

// "HH:MM" in 24-hour form, 0:00 to 24:00, as minutes after midnight.
std::optional<int> timetable_parse_hhmm(std::string_view text);

// The classes of a reply; never fails as a whole (see the message and the
// warnings). At most 600 classes; nesting past 200 levels is refused.
TimetableReadResult timetable_parse_reply(std::string_view text);
