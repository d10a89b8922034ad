/*
 * Works out bank trees by comparing lower-case names and applies edits to them in the Store. Given
 * a bank, deleting, renaming and listing tags first turn its id into the ids of its whole tree;
 * other records are then matched through their "bank_id". Edits run after the walks over live
 * records, not inside them, so ids are gathered first and records are fetched by id when their
 * turn comes. No tree is kept between calls, so each call sees the current names.
 */
#include "quiz/banks.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "cards/decks.h"
#include "core/files.h"
#include "core/records.h"
#include "core/json_util.h"
#include "core/text.h"

namespace {

std::string name_key(const json& bank) { return quiz_bank_key(bank); }


bool in_tree(std::string_view key, std::string_view root) { return quiz_bank_key_in_tree(key, root); }


// The id of the last live bank, in id order, whose name equals the key.
std::string find_by_key(Store& s, const std::string& key) {
  // Stays empty when nothing matches, which the caller takes as a missing level.
  std::string found;
  store_for_each_live(s, "banks", [&](const json& b) {
    if (name_key(b) == key) found = json_get_string(b, "id");
  });
  return found;
}

std::set<std::string, std::less<>> tree_set(Store& s, std::string_view bank_id) {
  const std::vector<std::string> ids = quiz_bank_tree_ids(s, bank_id);
  return {ids.begin(), ids.end()};
}

// A record whose "bank_id" is absent or not a string belongs to no bank, so a tree delete leaves
// it alone.
bool bank_of(const std::set<std::string, std::less<>>& banks, const json& rec) {
  auto it = rec.find("bank_id");
  return it != rec.end() && it->is_string() && banks.count(it->get_ref<const std::string&>()) > 0;
}

}  // namespace

std::string quiz_bank_key(const json& bank) { return text_lower(json_get_string(bank, "name")); }

bool quiz_bank_key_in_tree(std::string_view key, std::string_view root_key) {
  return key == root_key || text_path_lies_under(key, root_key);
}

std::string quiz_bank_find_or_create(Store& s, std::string_view path) {
  std::string full = deck_normalize_name(path);
  if (full.empty()) full = "Quiz";
  std::string id;
  size_t from = 0;
  // Goes from the outermost level inwards, looking up or making one prefix per pass. "Bio::Cells"
  // gives "Bio", then "Bio::Cells"; at the last level `at` is npos, so substr takes the whole path
  // and `id` ends as the innermost bank's.
  while (true) {
    const size_t at = full.find("::", from);
    const std::string level = full.substr(0, at);
    id = find_by_key(s, text_lower(level));
    if (id.empty()) {
      json record = {{"name", level}, {"description", ""}};
      id = json_get_string(store_put(s, "banks", record), "id");
    }
    if (at == std::string::npos) break;
    from = at + 2;
  }
  return id;
}

std::vector<std::string> quiz_bank_tree_ids(Store& s, std::string_view bank_id) {
  std::vector<std::string> ids;
  const json* bank = store_get(s, "banks", bank_id);
  if (!bank) return ids;
  const std::string root = name_key(*bank);
  store_for_each_live(s, "banks", [&](const json& b) {
    // The root passes this test too, as its key equals itself, so a live bank never gives an empty
    // list. Callers rely on that to tell a missing bank.
    if (in_tree(name_key(b), root)) ids.push_back(json_get_string(b, "id"));
  });
  return ids;
}

std::vector<json*> quiz_bank_list(Store& s) { return records_sort_by_path(store_list(s, "banks"), name_key); }

void quiz_bank_delete(Store& s, std::string_view bank_id) {
  const std::vector<std::string> tree = quiz_bank_tree_ids(s, bank_id);
  if (tree.empty()) return;
  const std::set<std::string, std::less<>> banks(tree.begin(), tree.end());
  const auto belongs = [&](const json& rec) { return bank_of(banks, rec); };

  // Ids are collected before anything is removed, so the walk never runs over a collection that is
  // being changed. "qstate" records share their question's id, so this one list serves both
  // removals.
  std::vector<std::string> questions;
  store_for_each_live(s, "questions", [&](const json& q) {
    if (belongs(q)) questions.push_back(json_get_string(q, "id"));
  });
  for (const std::string& id : questions) store_remove(s, "qstate", id);
  for (const std::string& id : questions) store_remove(s, "questions", id);
  for (const char* coll : {"attempts", "cases"}) {
    std::vector<std::string> ids;
    store_for_each_live(s, coll, [&](const json& r) {
      if (belongs(r)) ids.push_back(json_get_string(r, "id"));
    });
    for (const std::string& id : ids) store_remove(s, coll, id);
  }
  for (const std::string& id : tree) store_remove(s, "banks", id);
}

bool quiz_bank_rename(Store& s, std::string_view bank_id, std::string_view new_path) {
  const json* bank = store_get(s, "banks", bank_id);
  const std::string target = deck_normalize_name(new_path);
  if (!bank || target.empty()) return false;
  // A copy, because the loop below overwrites this bank's own name while `old` is still needed to
  // cut the prefix from the others.
  const std::string old = json_get_string(*bank, "name");
  const std::string target_key = text_lower(target);
  // Moving a bank into its own subtree would leave it under itself. A change of case alone, "bio"
  // to "Bio", is not stopped here.
  if (text_path_lies_under(target_key, text_lower(old))) return false;

  // Names are the only tree links: a bank outside this tree that the new name
  // would take in (equal, or inside the new path) would merge the two trees.
  const std::set<std::string, std::less<>> tree = tree_set(s, bank_id);
  bool clash = false;
  store_for_each_live(s, "banks", [&](const json& b) {
    // With target "Sci::Bio", an outside bank "sci::bio::Cells" clashes even if no bank "Sci::Bio"
    // exists, while "Sci" does not, being only a parent.
    if (!clash && !tree.count(json_get_string(b, "id"))) clash = in_tree(name_key(b), target_key);
  });
  if (clash) return false;

  for (const std::string& id : tree) {
    json* b = store_get(s, "banks", id);
    if (!b) continue;
    // Only the leading part is replaced, cut by length because its case may differ from the
    // root's. Renaming "Bio" to "Sci::Bio" turns "bio::Cells" into "Sci::Bio::Cells".
    const std::string own = json_get_string(*b, "name");
    (*b)["name"] = target + own.substr(std::min(old.size(), own.size()));
    store_touch(s, "banks", id);
  }
  // Missing parent levels are made only after every refusal has been passed, so a failed rename
  // adds no banks.
  const std::string parent = text_path_parent(target);
  if (!parent.empty()) quiz_bank_find_or_create(s, parent);
  return true;
}

std::vector<std::string> quiz_bank_tags(Store& s, std::string_view bank_id) {
  std::set<std::string> tags;
  const bool all = bank_id.empty();
  const std::set<std::string, std::less<>> banks = all ? std::set<std::string, std::less<>>{} : tree_set(s, bank_id);
  // An empty set here means the bank isn't live; without the `all` flag it would look the same as
  // asking for every question.
  if (!all && banks.empty()) return {};
  store_for_each_live(s, "questions", [&](const json& q) {
    if (!all && !bank_of(banks, q)) return;
    for (std::string& t : json_get_string_list(q, "tags")) tags.insert(std::move(t));
  });
  return {tags.begin(), tags.end()};
}

int quiz_questions_move(Store& s, const std::vector<std::string>& question_ids, std::string_view bank_id) {
  if (!store_get(s, "banks", bank_id)) return 0;
  const std::string target(bank_id);

  // The live questions that change bank, and the live cases they point to.
  std::set<std::string, std::less<>> moving;
  std::map<std::string, std::vector<std::string>, std::less<>> by_case;
  for (const std::string& id : question_ids) {
    const json* q = store_get(s, "questions", id);
    // The insert comes last in the test, so `moving` takes only live questions from other banks,
    // and an id listed twice is counted once.
    if (!q || json_get_string(*q, "bank_id") == target || !moving.insert(id).second) continue;
    const std::string case_id = json_get_string(*q, "case_id");
    const json* c = case_id.empty() ? nullptr : store_get(s, "cases", case_id);
    // A case already in the target needs no work, and its question keeps the same "case_id".
    if (c && json_get_string(*c, "bank_id") != target) by_case[case_id].push_back(id);
  }

  // A case still read by a question that stays outside the target is shared.
  std::set<std::string, std::less<>> shared;
  if (!by_case.empty()) {
    store_for_each_live(s, "questions", [&](const json& q) {
      const std::string case_id = json_get_string(q, "case_id");
      if (case_id.empty() || !by_case.count(case_id)) return;
      // Questions already in the target don't count as staying behind: the case is moving to their
      // bank.
      if (!moving.count(json_get_string(q, "id")) && json_get_string(q, "bank_id") != target) {
        shared.insert(case_id);
      }
    });
  }

  std::map<std::string, std::string, std::less<>> copies;  // case id -> its copy in the target
  for (const auto& [case_id, ids] : by_case) {
    json* c = store_get(s, "cases", case_id);
    // If Q1 and Q2 in another bank both use case K, moving both carries K itself over. Moving only
    // Q1 makes a copy for it and leaves K where Q2 reads it.
    if (!shared.count(case_id)) {
      (*c)["bank_id"] = target;
      store_touch(s, "cases", case_id);
      continue;
    }
    json copy = {{"bank_id", target}, {"title", json_get_string(*c, "title")}, {"text", json_get_string(*c, "text")}};
    copies[case_id] = json_get_string(store_put(s, "cases", copy), "id");
  }

  for (const std::string& id : moving) {
    // Fetched afresh, since the writes to cases above may have ended the life of earlier record
    // pointers.
    json* q = store_get(s, "questions", id);
    (*q)["bank_id"] = target;
    // Only cases that were copied are in `copies`; questions whose case moved whole, or who have
    // none, keep their "case_id".
    auto copy = copies.find(json_get_string(*q, "case_id"));
    if (copy != copies.end()) (*q)["case_id"] = copy->second;
    store_touch(s, "questions", id);
  }
  return static_cast<int>(moving.size());
}
