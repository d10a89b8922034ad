// Question banks: named records of "banks" that nest by their "::" names
// alone. Finding, listing, renaming, moving and deleting banks with every
// bank inside them, their tags, and moving questions between banks. Main
// thread (Store access).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

// The bank of the whole path (normalised; empty becomes "Quiz"), made with
// every missing level. Names compare ignoring ASCII case.
std::string quiz_bank_find_or_create(Store& s, std::string_view path);
// A bank's tree key: its name in lower case. A bank lies in the tree of
// another when its key equals the other's or lies under it ("::" levels).
// Pure, any thread.
std::string quiz_bank_key(const json& bank);
bool quiz_bank_key_in_tree(std::string_view key, std::string_view root_key);
// The bank and every live bank inside it, in id order; empty when not live.
std::vector<std::string> quiz_bank_tree_ids(Store& s, std::string_view bank_id);
// Live banks, each followed directly by the banks inside it. The pointers are
// the Store's own records, valid until it next changes.
std::vector<json*> quiz_bank_list(Store& s);
// Tombstones the tree, its questions with their "qstate", attempts and cases.
void quiz_bank_delete(Store& s, std::string_view bank_id);
// Renames or moves the bank with the banks inside it. False, changing
// nothing, when the bank is missing, the path is empty or lies inside the
// bank, or when a new name would meet a bank outside the tree (equal
// ignoring case, or inside the new path): trees never merge.
bool quiz_bank_rename(Store& s, std::string_view bank_id, std::string_view new_path);
// Distinct tags of the tree's questions (every live question for an empty
// id), in byte order.
std::vector<std::string> quiz_bank_tags(Store& s, std::string_view bank_id);
// Moves live questions into the live bank; each keeps its case text: a case
// whose live questions all move goes with them, a case shared with questions
// that stay is copied into the bank (one copy per case). Gives the number of
// questions moved.
int quiz_questions_move(Store& s, const std::vector<std::string>& question_ids, std::string_view bank_id);
