// The study groups page's request bodies, its replies applied and the texts
// and rows it shows. Main thread (they read or write the Store).
#pragma once

#include <string>
#include <vector>

#include "core/json_util.h"
#include "core/store.h"
#include "exchange/questions/quiz_file.h"

// A toast to show: empty text shows nothing.
struct GroupsToast {
  std::string text;
  bool error = false;
  // A copy stored: what it added (the text is its summary line).
  bool imported = false;
  QuizImportResult result;
};

// True for null, an empty object and an empty array.
bool groups_is_empty(const json& value);
// Nearest whole percentage; 0 for what is not a finite number.
int groups_round_pct(double pct);

// {"name"} / {"code"} of the trimmed text; false (body untouched) when blank.
bool groups_create_body(const std::string& name, json& body);
bool groups_join_body(const std::string& code, json& body);

// The "groups" of an OK list reply; an empty array when absent or not a list.
json groups_from_list_reply(const json& data);
// The "rows" of an OK board reply; an empty array when absent or not a list.
json groups_board_from_reply(const json& data);

// Information toasts of OK replies.
std::string groups_create_toast(const json& data);
std::string groups_join_toast();
std::string groups_share_toast(const json& data);
std::string groups_score_toast();

// "Code %s - share it so friends can join.  Members: %s"; members that are
// not text are left out.
std::string groups_code_line(const json& group);
// "%d questions, by %s, %s" with the student's local day of "shared_at"
// ("-" when 0 or absent).
std::string groups_shared_line(const json& shared);
// "Share \"<bank name>\" with which group?", or for a score (bank name
// empty) "Share your score (%d%%) with which group?".
std::string groups_pending_line(const std::string& bank_name, const json& score);

// One leaderboard line.
struct GroupsBoardRow {
  std::string position;  // "%d." from 1
  bool top = false;      // positions 1 to 3
  std::string user;
  std::string result;    // "best %d%%, average %d%%" or "%d right of %d, average %d%%"
};
// Empty for null, an empty object or an empty array ("No scores yet.").
std::vector<GroupsBoardRow> groups_board_rows(const json& rows);
std::string groups_board_result(const json& row);

// The package of a shared quiz: the bank and its sub-banks as the own quiz
// file, parsed back.
json groups_share_package(Store& s, const std::string& bank_id);
// {"group", "bank", "title", "package"}.
json groups_share_body(Store& s, const std::string& group_id, const std::string& bank_id, const std::string& title);

// The key a score is filed under in `group`: the bank's own link to that
// group, else the last shared quiz whose key holds ":" + the bank id, else "".
std::string groups_score_key(const Store& s, const json& score, const json& group);
// {"group", "key", "pct", "correct", "questions"}.
json groups_score_body(const Store& s, const json& score, const json& group);

// What a copy request carries: {"group", "key", "title": title + " (" +
// owner + ")"}; its body is {"group", "key"} of it.
json groups_copy_action(const std::string& group_id, const json& shared);
json groups_copy_body(const json& action);
// Applies an OK "copy" reply with the action sent with that request: copies
// the package into the bank named by "title" and links it to {"id": group,
// "key"}. An action without group, key or title makes and links nothing; a
// reply without a package object is an error.
GroupsToast groups_copy_apply(Store& s, const json& action, const json& data);

// What the group cards show, made once per list reply so that a frame only
// draws: each group's texts and its shared quizzes' lines, with the index of
// the group in "groups" and of the quiz in its "banks".
struct GroupsSharedRow {
  size_t index = 0;
  std::string key;
  std::string title;
  std::string line;  // groups_shared_line
};
struct GroupsCard {
  size_t index = 0;
  std::string id;
  std::string name;
  std::string code_line;  // groups_code_line
  std::vector<GroupsSharedRow> shared;
  float height = 0;  // the card's drawn height, kept by the page; 0 until drawn
};
struct GroupsView {
  bool valid = false;  // cleared whenever "groups" is replaced
  std::vector<GroupsCard> cards;
};
// One card for every group object of `groups`, in its order; entries that are
// not objects are left out.
void groups_view_build(GroupsView& view, const json& groups);
