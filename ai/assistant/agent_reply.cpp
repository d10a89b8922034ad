// Reading an agent reply: the fenced "actions" block or the JSON-only form.
#include <string>

#include "ai/assistant/agent.h"
#include "core/text.h"

namespace {

constexpr std::string_view kFence = "```actions";

bool is_lookup_kind(const std::string& kind) { return kind == "search" || kind == "read_note"; }

}  // namespace

std::string agent_action_kind(const json& action) {
  if (!action.is_object()) return {};
  // Lower-casing here lets the other code compare kinds directly. The empty kind of a non-object
  // matches none of them.
  return text_lower(json_get_string(action, "do"));
}

bool agent_action_is_lookup(const json& action) { return is_lookup_kind(agent_action_kind(action)); }

bool agent_action_is_start(const json& action) {
  const std::string kind = agent_action_kind(action);
  return kind == "start_focus" || kind == "start_review" || kind == "start_quiz";
}

bool agent_actions_need_lookup(const AgentReply& reply) {
  for (const json& action : reply.actions)
    if (agent_action_is_lookup(action)) return true;
  return false;
}

// Returns a copy, and an empty array when the member is missing or no array, so callers can loop
// without checking.
json agent_json_list(const json& action, std::string_view key) {
  const json* list = json_find_member(action, key);
  if (list && list->is_array()) return *list;
  return json::array();
}

std::string agent_one_line(std::string_view text, size_t n) {
  std::string flat(text);
  // Breaks and tabs become blanks before the trim, so the ones at either end are trimmed away too.
  for (char& c : flat)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text_one_line(text_trim(flat), n);
}

// The fenced block is tried first; only without one is the whole reply read as JSON. Text that
// fits neither form stays as the message, with no actions.
AgentReply agent_parse_actions(std::string_view reply) {
  const std::string r = utf8_sanitize(reply);
  AgentReply out;
  json candidate;  // null: nothing
  const size_t p = r.find(kFence);
  if (p != std::string::npos) {
    const size_t n = r.find('\n', p);
    std::string after;
    if (n != std::string::npos) {
      // An unclosed block is read to the end of the reply. The search starts at the line break, so
      // close is at least n + 1 and the length below can't wrap.
      const size_t close = r.find("```", n);
      const size_t end = close == std::string::npos ? r.size() : close;
      candidate = json_parse_safe(std::string_view(r).substr(n + 1, end - (n + 1)), 200);
      if (close != std::string::npos) after = text_trim(std::string_view(r).substr(close + 3));
    }
    // One blank line between the text before the block and the text after it.
    out.text = text_trim(std::string_view(r).substr(0, p));
    if (!after.empty()) out.text = text_trim(out.text + "\n\n" + after);
  } else {
    out.text = text_trim(r);
    json value = json_parse_safe(out.text, 200);
    if (value.is_object() && (value.contains("actions") || value.contains("say"))) {
      const json* say = json_find_member(value, "say");
      out.text = say && say->is_string() ? text_trim(say->get_ref<const std::string&>()) : std::string();
      const json* actions = json_find_member(value, "actions");
      candidate = actions ? *actions : json::array();
    } else if (value.is_array() && !value.empty() && value.front().is_object() && value.front().contains("do")) {
      out.text.clear();
      candidate = std::move(value);
    }
  }
  // A single action given without its list is wrapped, so the loop below handles both.
  if (candidate.is_object()) candidate = json::array({std::move(candidate)});
  if (!candidate.is_array()) return out;
  for (json& element : candidate) {
    // The limit counts accepted actions, so elements without a kind don't use it up.
    if (out.actions.size() >= kAgentMaxActions) break;
    if (element.is_object() && !agent_action_kind(element).empty()) out.actions.push_back(std::move(element));
  }
  return out;
}
