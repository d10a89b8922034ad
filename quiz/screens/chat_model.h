// The group chat's state, its request bodies and its replies applied. Pure;
// main thread (it lives in the Quizzes screen's state).
#pragma once

#include <cstdint>
#include <string>

#include "core/json_util.h"

struct GroupChat {
  std::string group;       // id of the open chat's group; empty: closed
  std::string group_name;  // the page title
  std::string owner;       // the group owner's user name, from the last list reply
  json messages = json::array();  // as received
  int64_t since = 0;       // the highest message number received
  double next_poll = 0;    // app time of the next list request; 0 at once
  bool scroll = false;     // new messages: scroll to the end this frame
  std::string input;       // the message field
  // The running list request's group and "since"; a reply asked for another
  // chat, or before a reload, is dropped.
  std::string asked_group;
  int64_t asked_since = -1;
  std::string sent_text;   // the running send's text
};

// Opens the chat of one group with an empty list, fetched at once.
void groupchat_open(GroupChat& c, const std::string& group_id, const std::string& group_name);

// The list is due at `now` (seconds of app time).
bool groupchat_list_due(const GroupChat& c, double now);
json groupchat_list_body(const GroupChat& c);  // {"group", "since"}
// The list request started at `now`: the next one 4 s later.
void groupchat_list_started(GroupChat& c, double now);
// An OK list reply: the owner, and each message appended with "since" the
// highest "n" seen. A reply for another chat or an older "since" is dropped.
void groupchat_apply_list(GroupChat& c, const json& data);

// {"group", "text"} of the trimmed field; false when it is blank.
bool groupchat_send_body(const GroupChat& c, json& body);
void groupchat_send_started(GroupChat& c, const json& body);
// The send's reply: on OK the field is emptied (unless it was changed since)
// and the list fetched at once; a failed send keeps the text.
void groupchat_send_done(GroupChat& c, bool ok);

json groupchat_delete_body(const GroupChat& c, const json& message);  // {"group", "n"}
json groupchat_remove_body(const GroupChat& c, const json& message);  // {"group", "user"}
// A delete or removal has finished, OK or not: the whole list is fetched again.
void groupchat_reload(GroupChat& c);

// What a message shows for the student `account_name`.
struct GroupChatButtons {
  bool own = false;     // the user in the accent colour
  bool remove = false;  // the delete button
  bool expel = false;   // "Remove from group"
};
bool groupchat_is_owner(const GroupChat& c, const std::string& account_name);
GroupChatButtons groupchat_buttons(const GroupChat& c, const std::string& account_name, const json& message);
// "%02d:%02d" on the student's local clock of the message's "at".
std::string groupchat_time(const json& message);
