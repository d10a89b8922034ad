/*
 * Holds a group chat's state between server calls and does no networking itself. The page asks
 * whether a list is due, sends the body formed here, marks the request started, and later hands
 * the reply back to be appended. `since` ties these together: it goes out with each list request
 * and rises with the messages received. The started calls must follow an accepted request, because
 * the reply is judged against what they recorded.
 */
#include "quiz/screens/chat_model.h"

#include <algorithm>

#include "core/text.h"
#include "core/timeid.h"

void groupchat_open(GroupChat& c, const std::string& group_id, const std::string& group_name) {
  c.group = group_id;
  c.group_name = group_name;
  c.messages = json::array();
  c.since = 0;
  c.next_poll = 0;
}

bool groupchat_list_due(const GroupChat& c, double now) { return !c.group.empty() && now >= c.next_poll; }

json groupchat_list_body(const GroupChat& c) { return json{{"group", c.group}, {"since", c.since}}; }

void groupchat_list_started(GroupChat& c, double now) {
  c.next_poll = now + 4.0;
  c.asked_group = c.group;
  c.asked_since = c.since;
}

void groupchat_apply_list(GroupChat& c, const json& data) {
  // Asked with since 40, then reloaded to 0: the reply no longer matches and is dropped, or the
  // emptied list would start in the middle.
  const bool current = c.asked_group == c.group && c.asked_since == c.since;
  c.asked_group.clear();
  // -1 equals no real `since`, so nothing matches until another request starts.
  c.asked_since = -1;
  if (!current) return;
  c.owner = json_get_string(data, "owner");
  if (!data.is_object()) return;
  auto it = data.find("messages");
  if (it == data.end() || !it->is_array()) return;
  if (!c.messages.is_array()) c.messages = json::array();
  for (const json& m : *it) {
    c.messages.push_back(m);
    // The maximum, so numbers arriving as 41, 43, 42 leave 43.
    c.since = std::max(c.since, json_get_int64(m, "n", 0));
    c.scroll = true;
  }
}

bool groupchat_send_body(const GroupChat& c, json& body) {
  std::string text = text_trim(c.input);
  if (text.empty()) return false;
  body = json{{"group", c.group}, {"text", std::move(text)}};
  return true;
}

void groupchat_send_started(GroupChat& c, const json& body) { c.sent_text = json_get_string(body, "text"); }

void groupchat_send_done(GroupChat& c, bool ok) {
  if (ok) {
    // Compared trimmed, as it was sent: "hi " is cleared after sending "hi", while "hi there"
    // stays.
    if (text_trim(c.input) == c.sent_text) c.input.clear();
    c.next_poll = 0;
  }
  c.sent_text.clear();
}

json groupchat_delete_body(const GroupChat& c, const json& message) {
  return json{{"group", c.group}, {"n", json_get_int64(message, "n", 0)}};
}

json groupchat_remove_body(const GroupChat& c, const json& message) {
  return json{{"group", c.group}, {"user", json_get_string(message, "user")}};
}

void groupchat_reload(GroupChat& c) {
  // Replies only append, so a deleted message goes away only by starting from an empty list.
  c.messages = json::array();
  c.since = 0;
  c.next_poll = 0;
}

bool groupchat_is_owner(const GroupChat& c, const std::string& account_name) {
  // Without the empty test, a signed-out student would match an owner not yet received.
  return !account_name.empty() && account_name == c.owner;
}

GroupChatButtons groupchat_buttons(const GroupChat& c, const std::string& account_name, const json& message) {
  GroupChatButtons b;
  const bool owner = groupchat_is_owner(c, account_name);
  b.own = json_get_string(message, "user") == account_name;
  b.remove = b.own || owner;
  // The owner gets no button to expel themselves.
  b.expel = owner && !b.own;
  return b;
}

std::string groupchat_time(const json& message) { return time_hhmm_from_ms(json_get_int64(message, "at", 0)); }
