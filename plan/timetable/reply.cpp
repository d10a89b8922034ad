/*
 * Reads classes from JSON in stages: the JSON is cut out of its surroundings, parsed, searched for
 * the list, and the entries are then checked one by one. A problem with the reply as a whole ends
 * up in the message, while a bad entry costs only itself and leaves a warning, so the other
 * classes survive. The list is passed on as a pointer into the parsed reply and lives only as long
 * as that reply.
 */
#include "plan/timetable/reply.h"

#include <re2/re2.h>

#include <algorithm>

#include "core/text.h"
#include "core/timeid.h"
#include "plan/timetable/words.h"

namespace {

constexpr size_t kMaxClasses = 600;
constexpr int kMaxDepth = 200;
// Bytes, not characters: Arabic letters take two each in UTF-8, so about 150 of them fill a value.
constexpr size_t kMaxValueBytes = 300;
constexpr size_t kMaxNoteBytes = 200;

std::string entry_prefix(size_t n) { return "Entry " + std::to_string(n) + ": "; }

}  // namespace

std::string reply_json_text(std::string_view text) {
  // Inside a closed code fence, when there is one.
  const size_t fence = text.find("```");
  // The rest of the fence's own line is skipped because it may carry a language tag such as
  // "json". Without a closing fence the text stays whole and the bracket search below still runs
  // on it.
  if (fence != std::string_view::npos) {
    const size_t line_end = text.find('\n', fence);
    if (line_end != std::string_view::npos) {
      const size_t close = text.find("```", line_end);
      if (close != std::string_view::npos) text = text.substr(line_end + 1, close - line_end - 1);
    }
  }
  const size_t open = text.find_first_of("{[");
  if (open == std::string_view::npos) return std::string();
  int depth = 0;
  bool in_string = false;
  for (size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote doesn't end the string.
      // Brackets inside strings are not counted.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      // Both kinds of bracket share one depth, and mismatches are left to the parser. In "Here:
      // {"a": [1]} ok" the depth goes 1, 2, 1, and the last brace ends the piece {"a": [1]}.
      if (depth == 1) return std::string(text.substr(open, i - open + 1));
      --depth;
    }
  }
  // A reply cut off midway never closes its outermost bracket, so it counts as having no JSON.
  return std::string();
}

bool reply_take_text(const json& entry, const char* key, bool required, size_t n,
                     std::vector<std::string>& warnings, std::string& out) {
  out.clear();
  const auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) {
    if (!required) return true;
    warnings.push_back(entry_prefix(n) + "\"" + key + "\" is missing.");
    return false;
  }
  if (!it->is_string()) {
    warnings.push_back(entry_prefix(n) + "\"" + key + "\" must be text.");
    return false;
  }
  std::string value = text_trim(it->get_ref<const std::string&>());
  if (value.size() > kMaxValueBytes) {
    warnings.push_back(entry_prefix(n) + "\"" + key + "\" is too long.");
    return false;
  }
  if (required && value.empty()) {
    warnings.push_back(entry_prefix(n) + "\"" + key + "\" is empty.");
    return false;
  }
  out = std::move(value);
  return true;
}

json reply_parse(std::string_view text) {
  const std::string j = reply_json_text(text);
  // Discarded rather than null, because reply_open tests for it to tell missing JSON from JSON
  // without the list.
  if (j.empty()) return json(json::value_t::discarded);
  return json_parse_safe(j, kMaxDepth);
}

const json* reply_open(const json& reply, const char* key, const char* what, std::string& message,
                       std::vector<std::string>& warnings) {
  if (reply.is_discarded()) {
    message = std::string("The reply wasn't the ") + what + " JSON that was asked for.";
    return nullptr;
  }
  // Points into `reply`, so the caller must keep `reply` alive and unchanged while using the
  // result.
  const json* entries = nullptr;
  if (reply.is_array()) {
    entries = &reply;
  } else if (reply.is_object()) {
    const auto it = reply.find(key);
    if (it != reply.end() && it->is_array()) entries = &*it;
  }
  if (!entries) {
    message = std::string("The JSON has no \"") + key + "\" list.";
    return nullptr;
  }
  // A bare array has no place for notes, so end() stands in and leads to the early return.
  const auto notes = reply.is_object() ? reply.find("warnings") : reply.end();
  if (notes == reply.end() || !notes->is_array()) return entries;
  for (const json& note : *notes) {
    if (!note.is_string()) continue;
    const std::string& s = note.get_ref<const std::string&>();
    if (text_trim_view(s).empty()) continue;
    warnings.push_back("Note: " + text_one_line(s, kMaxNoteBytes));
  }
  return entries;
}

std::optional<int> timetable_parse_hhmm(std::string_view text) {
  // The hour may have one digit: "8:05" gives 485. Hour 24 passes the pattern but is accepted only
  // as 24:00, which gives 1440, the end of the day.
  static const RE2 pattern("([01]?\\d|2[0-4]):([0-5]\\d)");
  const std::string s = text_ascii_digits(text_trim(text));
  int hours = 0, minutes = 0;
  if (!RE2::FullMatch(s, pattern, &hours, &minutes)) return std::nullopt;
  if (hours == 24 && minutes != 0) return std::nullopt;
  return hours * 60 + minutes;
}

TimetableReadResult timetable_parse_reply(std::string_view text) {
  TimetableReadResult r;
  r.layout = "json";
  const json reply = reply_parse(text);
  const json* entries = reply_open(reply, "classes", "timetable", r.message, r.warnings);
  if (!entries) return r;

  size_t n = 0;
  for (const json& entry : *entries) {
    ++n;
    // Only accepted entries count towards the cap, and the warning appears only when a further
    // entry follows.
    if (r.classes.size() >= kMaxClasses) {
      r.warnings.push_back("Only the first " + std::to_string(kMaxClasses) + " classes were read.");
      break;
    }
    const std::string at = entry_prefix(n);
    if (!entry.is_object()) {
      r.warnings.push_back(at + "not an object.");
      continue;
    }
    std::string course, code, location, teacher, type, start_text, end_text, day_text, date_text;
    // The chain stops at the first field that fails, so a bad entry gives one warning here, not
    // several.
    if (!reply_take_text(entry, "course", true, n, r.warnings, course) ||
        !reply_take_text(entry, "code", false, n, r.warnings, code) ||
        !reply_take_text(entry, "location", false, n, r.warnings, location) ||
        !reply_take_text(entry, "teacher", false, n, r.warnings, teacher) ||
        !reply_take_text(entry, "type", false, n, r.warnings, type) ||
        !reply_take_text(entry, "start", true, n, r.warnings, start_text) ||
        !reply_take_text(entry, "end", true, n, r.warnings, end_text) ||
        !reply_take_text(entry, "day", false, n, r.warnings, day_text) ||
        !reply_take_text(entry, "date", false, n, r.warnings, date_text))
      continue;

    ClassEntry c;
    if (!day_text.empty()) {
      c.weekday = timetable_parse_weekday(day_text);
      if (c.weekday < 0) {
        r.warnings.push_back(at + "\"" + day_text + "\" isn't a day of the week.");
        continue;
      }
    }
    if (!date_text.empty()) {
      int day = 0;
      if (!day_parse(date_text, day)) {
        r.warnings.push_back(at + "the date \"" + date_text + "\" isn't YYYY-MM-DD.");
        continue;
      }
      // A day and a date that disagree drop the entry, since nothing tells which of them is right.
      if (c.weekday >= 0 && c.weekday != day_weekday(day)) {
        r.warnings.push_back(at + date_text + " isn't a " + day_text + ".");
        continue;
      }
      c.weekday = day_weekday(day);
      // A date pins the class to that one day; a weekday alone leaves both bounds at -1.
      c.from_day = c.to_day = day;
    }
    if (c.weekday < 0) {
      r.warnings.push_back(at + "needs a \"day\" (or a \"date\").");
      continue;
    }
    const std::optional<int> start = timetable_parse_hhmm(start_text);
    const std::optional<int> end = timetable_parse_hhmm(end_text);
    if (!start || !end) {
      r.warnings.push_back(at + "times must be 24-hour HH:MM (got \"" + start_text + "\" - \"" + end_text + "\").");
      continue;
    }
    // Both times lie on one day, so 23:00 - 01:00 (1380 and 60) is refused. The longest span is 14
    // hours: 08:00 - 22:00 is exactly 840 and passes.
    if (*start >= *end || *end - *start > 840) {
      r.warnings.push_back(at + start_text + " - " + end_text + " isn't a sensible class time.");
      continue;
    }
    std::string kind = text_lower(type);
    if (kind == "practical") kind = "lab";
    if (kind.empty()) kind = "lecture";
    const std::vector<std::string>& kinds = timetable_kinds();
    // An unknown type costs the class its kind but not its place in the result.
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) {
      r.warnings.push_back(at + "unknown type \"" + type + "\" - saved as \"other\".");
      kind = "other";
    }
    c.title = std::move(course);
    c.code = std::move(code);
    c.kind = std::move(kind);
    c.start = *start;
    c.end = *end;
    c.location = std::move(location);
    c.teacher = std::move(teacher);
    r.classes.push_back(std::move(c));
  }
  if (r.classes.empty())
    r.message = entries->empty() ? "The timetable JSON has no classes." : "No entry passed the checks.";
  return r;
}
