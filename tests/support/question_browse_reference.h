// The question browser's list made the plain way, on the calling thread from
// the live Store: each candidate question read and filtered by kind, topic,
// status and search words. What the worker's search must equal.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"
#include "core/store.h"
#include "core/text.h"
#include "quiz/exam_settings.h"
#include "quiz/question.h"

namespace browse_reference_detail {

inline bool has_topic(const Question& q, std::string_view topic) {
  for (const std::string& tag : q.tags) {
    if (tag == topic) return true;
    if (tag.size() > topic.size() + 1 && tag.compare(0, topic.size(), topic) == 0 &&
        tag.compare(topic.size(), 2, "::") == 0)
      return true;
  }
  return false;
}

inline std::string joined(const std::vector<std::string>& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) out += (i ? " " : "") + list[i];
  return out;
}

}  // namespace browse_reference_detail

// `candidates`: the bank tree's question ids, oldest first. `kind` a kind id
// or empty; `status` "", "new", "wrong", "right", "flagged" or "reported".
inline std::vector<std::string> browse_reference(Store& s, const std::vector<std::string>& candidates,
                                                 const std::string& search, const std::string& kind,
                                                 const std::string& status, const std::string& topic) {
  using namespace browse_reference_detail;
  std::vector<std::string> words;
  if (!text_trim(search).empty()) words = text_split_trim(search, ' ');
  std::vector<std::string> ids;
  for (const std::string& id : candidates) {
    const json* record = store_get(s, "questions", id);
    if (!record) continue;
    Question q = question_from_json(*record);
    if (!kind.empty() && q.type != kind) continue;
    if (!topic.empty() && !has_topic(q, topic)) continue;
    if (status == "reported") {
      if (q.report.empty()) continue;
    } else if (!status.empty() && question_status(s, id) != status) {
      continue;
    }
    const std::string text =
        q.stem + ' ' + q.explanation + ' ' + joined(q.options) + ' ' + q.model + ' ' + joined(q.tags);
    if (std::all_of(words.begin(), words.end(), [&](const std::string& w) { return text_contains_nocase(text, w); }))
      ids.push_back(id);
  }
  return ids;
}

// The live questions of these banks, oldest first ("created_at", then id).
template <class Banks>
std::vector<std::string> browse_reference_candidates(Store& s, const Banks& banks) {
  std::vector<std::pair<int64_t, std::string>> found;
  store_for_each_live(s, "questions", [&](const json& q) {
    auto it = q.find("bank_id");
    if (it == q.end() || !it->is_string() || !banks.count(it->template get_ref<const std::string&>())) return;
    found.emplace_back(json_get_int64(q, "created_at", 0), json_get_string(q, "id"));
  });
  std::sort(found.begin(), found.end());
  std::vector<std::string> ids;
  for (auto& [at, id] : found) ids.push_back(std::move(id));
  return ids;
}
