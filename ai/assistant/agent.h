// The study agent's side of the conversation: the reply protocol (a fenced
// "actions" block or a JSON-only reply) read into text and actions, the
// look-ups answered from the student's data, the study context sent as
// system text, and the changes described for approval and applied on it.
// Main thread only: everything here reads (and agent_apply_action writes)
// the Store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_util.h"

struct Store;

// One parsed agent reply.
struct AgentReply {
  std::string text;  // what the student is shown, trimmed
  json actions = json::array();  // at most 20 objects with a non-empty "do", as written
};

// One calendar date of an "add_events" action, read and checked.
struct AgentEvent {
  bool ok = false;
  std::string title;  // one line of at most 200 bytes; the kind's label when empty
  std::string kind = "event";
  std::string subject_id;
  std::string location;
  int day = -1;
  int end_day = -1;  // 1..366 days after day, else -1
  int start = -1;    // minutes after midnight; -1 all-day
  int end = -1;      // -1 when start is -1
};

// What the student is shown before approving a change or a starter.
struct AgentDescription {
  std::string summary;
  std::vector<std::string> lines;
  std::string problem;  // empty when the action can be carried out
};

// The outcome of one approved change.
struct AgentApplyResult {
  bool ok = false;
  std::string message;  // one sentence for the student
  std::string id;       // the task, note, deck or bank concerned; else empty
};

inline constexpr size_t kAgentMaxActions = 20;
inline constexpr size_t kAgentLookupBudget = 14000;

// The reply protocol.
std::string agent_json_reply_rules();
AgentReply agent_parse_actions(std::string_view reply);
bool agent_actions_need_lookup(const AgentReply& reply);
// The lower-cased "do" of an object; empty for anything else.
std::string agent_action_kind(const json& action);
bool agent_action_is_lookup(const json& action);
bool agent_action_is_start(const json& action);
// A copy of the array under the key; an empty array otherwise.
json agent_json_list(const json& action, std::string_view key);
// Tabs and line breaks as blanks, trimmed, cut after n bytes with "...".
std::string agent_one_line(std::string_view text, size_t n);
// The count and its word: n + singular when n is 1, else n + plural
// (" card", " cards").
std::string agent_count_text(size_t n, const char* singular, const char* plural);

// Look-ups: the results text sent back to the AI.
std::string agent_run_lookups(Store& store, const json& actions);

// Readers the changes share.
// The id of a live record of the collection whose "name" equals the trimmed
// reference without ASCII case, else the first that contains it; "".
std::string agent_find_by_name(Store& store, std::string_view collection, std::string_view reference);
std::string agent_find_course(Store& store, std::string_view name);
// The planned block of the day starting at the minute; null when none.
json* agent_find_planned_block(Store& store, int day, int start_minute);
// The same for each (day, start minute), in one pass over the days they span.
std::vector<json*> agent_find_planned_blocks(Store& store, const std::vector<std::pair<int, int>>& places);
AgentEvent agent_read_event(Store& store, const json& item, int32_t today);
bool agent_event_sets_exam_date(Store& store, const AgentEvent& ev, int32_t today);
// "H:MM" or "H" as minutes after midnight; -1 for anything else.
int agent_parse_clock(std::string_view text);
// "end" minus "start" of the live block; 0 when missing.
int agent_block_length(Store& store, std::string_view block_id);

// The agent's system text for one request.
std::string agent_context(Store& store, int32_t today, std::string_view note_id);

// Describing and applying a change.
AgentDescription agent_describe_action(Store& store, const json& action, int32_t today);
AgentApplyResult agent_apply_action(Store& store, const json& action, int32_t today);
