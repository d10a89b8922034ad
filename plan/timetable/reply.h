// The AI's timetable reply (or a ".json" file) as classes: cutting the JSON
// out of the prose around it, checking each entry and its times. Also the two
// steps the year-calendar reply reader shares. Pure; any thread.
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

// The reply's JSON parsed (nesting up to 200 levels); a discarded value when
// there is none or it doesn't parse.
json reply_parse(std::string_view text);
// The entries: the object's `key` array or a bare top array; null otherwise.
const json* reply_entries(const json& reply, const char* key);
// "Note: " and the one-line text (at most 200 bytes) of each non-blank string
// of an object's "warnings" array.
void reply_take_notes(const json& reply, std::vector<std::string>& warnings);

// "HH:MM" in 24-hour form, 0:00 to 24:00, as minutes after midnight.
std::optional<int> timetable_parse_hhmm(std::string_view text);

// The classes of a reply; never fails as a whole (see the message and the
// warnings). At most 600 classes; nesting past 200 levels is refused.
TimetableReadResult timetable_parse_reply(std::string_view text);
