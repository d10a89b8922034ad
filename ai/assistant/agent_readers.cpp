// The readers the agent's changes share: records found by name, a planned
// block by day and time, one calendar date of "add_events", a clock time,
// and a count with its word.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <map>
#include <string>

#include "ai/assistant/agent.h"
#include "core/store.h"
#include "core/text.h"
#include "core/timeid.h"
#include "plan/blocks.h"
#include "plan/events.h"

namespace {

constexpr size_t kEventTextBytes = 200;
constexpr int kPastDays = 366;
constexpr int kFutureDays = 800;
constexpr int kSpanDays = 366;

// isspace is undefined for negative values, which a plain char can hold for bytes above 127, hence
// the cast.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// One "%d" of scanf: blanks, a sign, digits. False when no digit follows.
// A value past the int range reads as a large one (it is refused anyway).
bool scan_int(std::string_view text, size_t& at, int64_t& out) {
  while (at < text.size() && is_space(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const size_t digits = at;
  int64_t value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    // Capping at 2^40 on each digit keeps the next value * 10 well inside 64 bits, however long
    // the run of digits is.
    value = std::min<int64_t>(value * 10 + (text[at] - '0'), INT64_C(1) << 40);
    ++at;
  }
  // at has already moved past blanks and sign by now, so after a false result the caller shouldn't
  // read on from it.
  if (at == digits) return false;
  out = negative ? -value : value;
  return true;
}

// Title and location: one line of at most 200 bytes.
std::string event_text(const json& item, std::string_view key) {
  return utf8_truncate(agent_one_line(json_get_string(item, key), kEventTextBytes), kEventTextBytes);
}

}  // namespace

std::string agent_count_text(size_t n, const char* singular, const char* plural) {
  // Only 1 takes the singular; 0 gives "0 flashcards". The words bring their own leading space.
  return std::to_string(n) + (n == 1 ? singular : plural);
}

// An exact name is looked for in all records before a partial one. With "Applied Math" stored
// ahead of "Math", asking for "math" finds the second. An empty reference finds nothing, and so
// does one without a match.
std::string agent_find_by_name(Store& store, std::string_view collection, std::string_view reference) {
  const std::string wanted = text_lower(text_trim(reference));
  if (wanted.empty()) return {};
  const std::vector<json*> records = store_list(store, collection);
  for (const json* record : records)
    if (text_lower(json_get_string(*record, "name")) == wanted) return json_get_string(*record, "id");
  for (const json* record : records)
    if (text_contains_nocase(json_get_string(*record, "name"), wanted)) return json_get_string(*record, "id");
  return {};
}

std::string agent_find_course(Store& store, std::string_view name) {
  return agent_find_by_name(store, "subjects", name);
}

json* agent_find_planned_block(Store& store, int day, int start_minute) {
  // front() is valid because the result has one entry per place, even when nothing is found.
  return agent_find_planned_blocks(store, {{day, start_minute}}).front();
}

// Reads the plan once for all places: the wanted ones become map keys, and each block in the range
// is checked against them. Places on days 100 and 103 read days 100 to 103, and blocks on other
// places find no key. Two equal places get the same block.
std::vector<json*> agent_find_planned_blocks(Store& store, const std::vector<std::pair<int, int>>& places) {
  std::vector<json*> found(places.size(), nullptr);
  std::map<std::pair<int, int>, json*> first;  // the first planned block of each wanted place
  int from = INT_MAX, to = INT_MIN;
  for (const auto& [day, minute] : places) {
    // Unreadable places never enter the map, so they keep their null in the result and don't
    // stretch the range.
    if (day < 0 || minute < 0) continue;
    first.emplace(std::make_pair(day, minute), nullptr);
    from = std::min(from, day);
    to = std::max(to, day);
  }
  // Without a readable place, from and to still hold their INT_MAX and INT_MIN starting values and
  // are no range to ask for.
  if (first.empty()) return found;
  for (json* block : plan_blocks_in_range(store, from, to)) {
    const auto at = first.find({json_get_int(*block, "day", -1), json_get_int(*block, "start", 0)});
    // A block without a status counts as planned. The check on the stored pointer keeps the first
    // of several blocks at one place.
    if (at != first.end() && !at->second && json_get_string(*block, "status", "planned") == "planned")
      at->second = block;
  }
  for (size_t i = 0; i < places.size(); ++i) {
    const auto at = first.find(places[i]);
    if (at != first.end()) found[i] = at->second;
  }
  return found;
}

// Gives minutes after midnight, or -1: "9:30" is 570, "14" is 840, and "9:" is 540 because missing
// minutes count as 0. "24:00" is refused.
int agent_parse_clock(std::string_view text) {
  size_t at = 0;
  int64_t hour = 0, minute = 0;
  if (!scan_int(text, at, hour)) return -1;
  if (at < text.size() && text[at] == ':') {
    ++at;
    if (!scan_int(text, at, minute)) minute = 0;
  }
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return -1;
  return static_cast<int>(hour * 60 + minute);
}

// ok is set only at the end, so the early returns for a non-object, an unreadable date or one out
// of range leave it unset. Other bad members are replaced or dropped instead of failing the event.
AgentEvent agent_read_event(Store& store, const json& item, int32_t today) {
  AgentEvent ev;
  if (!item.is_object()) return ev;
  int day = -1;
  if (!day_parse(json_get_string(item, "date"), day)) return ev;
  // The 64-bit sums keep the limits from overflowing when today is near the end of its type.
  if (int64_t{day} < int64_t{today} - kPastDays || int64_t{day} > int64_t{today} + kFutureDays) return ev;
  ev.day = day;

  const std::string kind = text_lower(text_trim(json_get_string(item, "kind", "event")));
  const std::vector<std::string>& kinds = event_kinds();
  ev.kind = std::find(kinds.begin(), kinds.end(), kind) != kinds.end() ? kind : "event";

  ev.title = event_text(item, "title");
  if (ev.title.empty()) ev.title = event_kind_label(ev.kind);
  ev.subject_id = agent_find_course(store, json_get_string(item, "course"));
  ev.location = event_text(item, "location");

  int end_day = -1;
  // An end date that is not later, or more than 366 days on, is dropped and the event stays on its
  // single day.
  if (day_parse(json_get_string(item, "end_date"), end_day) && end_day > day && end_day - day <= kSpanDays)
    ev.end_day = end_day;

  ev.start = agent_parse_clock(json_get_string(item, "start"));
  if (ev.start >= 0) {
    ev.end = agent_parse_clock(json_get_string(item, "end"));
    // A missing end gives one hour: 540 becomes 600. From 1380 (23:00) it stops at 1440, so it
    // doesn't run past midnight. An end at or before the start is replaced only on a single day;
    // over several days it belongs to the last one.
    if ((ev.end <= ev.start && ev.end_day == -1) || ev.end == -1) ev.end = ev.start >= 1380 ? 1440 : ev.start + 60;
  }
  ev.ok = true;
  return ev;
}

bool agent_event_sets_exam_date(Store& store, const AgentEvent& ev, int32_t today) {
  if (ev.kind != "exam" || ev.subject_id.empty()) return false;
  const json* course = store_get(store, "subjects", ev.subject_id);
  // A missing exam_day reads as -1 and counts as past, so the new exam fills it. An exam set for
  // today or later stands.
  return course && json_get_int(*course, "exam_day", -1) < today;
}
