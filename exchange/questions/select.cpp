/*
 * Collects the wanted bank ids into a set first, then passes once over the live questions and
 * keeps those whose bank is in it, sorted at the end.
 */
#include "exchange/questions/quiz_file.h"

#include <algorithm>
#include <set>
#include <utility>

#include "quiz/banks.h"

std::vector<std::string> quizfile_select_questions(Store& s, std::string_view bank_id) {
  std::set<std::string, std::less<>> banks;
  if (bank_id.empty()) {
    store_for_each_live(s, "banks", [&](const json& b) { banks.insert(json_get_string(b, "id")); });
  } else {
    for (std::string& id : quiz_bank_tree_ids(s, bank_id)) banks.insert(std::move(id));
  }
  std::vector<std::pair<int64_t, std::string>> found;
  if (banks.empty()) return {};
  store_for_each_live(s, "questions", [&](const json& q) {
    auto it = q.find("bank_id");
    if (it == q.end() || !it->is_string() || !banks.count(it->get_ref<const std::string&>())) return;
    // The pair's order is the sort order: time first, then id on equal times; a missing time
    // counts as 0.
    found.emplace_back(json_get_int64(q, "created_at", 0), json_get_string(q, "id"));
  });
  std::sort(found.begin(), found.end());
  std::vector<std::string> ids;
  ids.reserve(found.size());
  for (auto& [at, id] : found) ids.push_back(std::move(id));
  return ids;
}
