#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"
#include "core/timeid.h"
#include "exchange/questions/ai_questions.h"
#include "exchange/questions/quiz_file.h"
#include "quiz/banks.h"

namespace {

constexpr const char* kFormat = "vizivudader-quiz";
constexpr int64_t kMostItemBlanks = 200;

bool bank_live(Store& s, const std::string& id) { return !id.empty() && store_get(s, "banks", id) != nullptr; }

// A file's id for a new record: kept when it is a record id no deleted
// record holds, else empty (the Store then gives a fresh one).
std::string usable_file_id(Store& s, std::string_view collection, const std::string& id) {
  if (!quizfile_is_record_id(id) || store_was_deleted(s, collection, id)) return "";
  return id;
}

// One own-file import: the bank and case maps and the duplicate indexes of
// the banks it stores into.
struct OwnImport {
  Store& s;
  const std::string& target;
  const std::string& default_name;
  std::map<std::string, std::string> banks;  // file reference -> bank id
  std::map<std::string, std::string> cases;  // file case id -> "cases" id
  std::map<std::string, std::unique_ptr<QuestionDuplicateIndex>> duplicates;

  std::string resolve_bank(const std::string& reference) {
    if (auto it = banks.find(reference); it != banks.end()) return it->second;
    std::string id = bank_live(s, target) ? target : quiz_bank_find_or_create(s, default_name);
    banks[reference] = id;
    return id;
  }

  QuestionDuplicateIndex& duplicates_of(const std::string& bank_id) {
    std::unique_ptr<QuestionDuplicateIndex>& index = duplicates[bank_id];
    if (!index) index = std::make_unique<QuestionDuplicateIndex>(s, bank_id);
    return *index;
  }
};

}  // namespace

bool quizfile_is_record_id(std::string_view id) {
  return id.size() == 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::vector<Question> quizfile_load_questions(Store& s, const std::vector<std::string>& question_ids) {
  std::vector<Question> out;
  out.reserve(question_ids.size());
  for (const std::string& id : question_ids) {
    if (const json* record = store_get(s, "questions", id)) out.push_back(question_from_json(*record));
  }
  return out;
}

std::string quizfile_export_json(Store& s, const std::vector<std::string>& question_ids) {
  json questions = json::array();
  std::set<std::string> bank_ids;
  std::set<std::string> case_ids;
  for (const Question& q : quizfile_load_questions(s, question_ids)) {
    json entry = question_to_json(q);
    entry["id"] = q.id;
    entry["bank"] = q.bank_id;
    questions.push_back(std::move(entry));
    bank_ids.insert(q.bank_id);
    if (!q.case_id.empty()) case_ids.insert(q.case_id);
  }
  json banks = json::array();
  for (const std::string& id : bank_ids) {
    const json* bank = store_get(s, "banks", id);
    if (!bank) continue;
    json entry = {{"id", id}, {"name", json_get_string(*bank, "name")}, {"description", json_get_string(*bank, "description")}};
    if (const json* options = json_find_member(*bank, "options")) entry["options"] = *options;
    banks.push_back(std::move(entry));
  }
  json cases = json::array();
  for (const std::string& id : case_ids) {
    const json* c = store_get(s, "cases", id);
    if (!c) continue;
    cases.push_back({{"id", id},
                     {"bank", json_get_string(*c, "bank_id")},
                     {"title", json_get_string(*c, "title")},
                     {"text", json_get_string(*c, "text")}});
  }
  json file = {{"format", kFormat},           {"version", 1}, {"exported_at", time_now_ms()},
               {"banks", std::move(banks)},   {"cases", std::move(cases)},
               {"questions", std::move(questions)}};
  return json_dump(file, 1);
}

QuizImportResult quizfile_import_json(Store& s, std::string_view bytes, const std::string& target_bank_id,
                                      const std::string& default_name) {
  QuizImportResult r;
  const json file = json_parse_safe(text_decode_file_bytes(bytes), 200);
  if (!file.is_object() || json_get_string(file, "format") != kFormat) {
    // Not an own file: perhaps a list of questions from an AI.
    const QuestionBatch batch = aigen_questions_parse(bytes);
    if (batch.questions.empty()) {
      r.error = "This isn't a Vardel Dedur quiz file.";
      return r;
    }
    r.bank_id = bank_live(s, target_bank_id) ? target_bank_id : quiz_bank_find_or_create(s, default_name);
    r.added = aigen_save_questions(s, r.bank_id, batch, &r.already_there);
    r.messages = batch.messages;
    return r;
  }

  const int64_t banks_before = store_count(s, "banks");
  OwnImport in{s, target_bank_id, default_name, {}, {}, {}};
  std::string parent;
  if (const json* bank = bank_live(s, target_bank_id) ? store_get(s, "banks", target_bank_id) : nullptr) {
    parent = json_get_string(*bank, "name");
  }

  const json empty = json::array();
  const auto list = [&](const char* key) -> const json& {
    const json* value = json_find_member(file, key);
    return value && value->is_array() ? *value : empty;
  };

  bool first = true;
  for (const json& element : list("banks")) {
    const json* name_value = json_find_member(element, "name");
    const std::string name = name_value && name_value->is_string() ? name_value->get<std::string>() : default_name;
    const std::string path = parent.empty() ? name : parent + "::" + name;
    const std::string id = quiz_bank_find_or_create(s, path);
    in.banks[json_get_string(element, "id")] = id;
    const json* options = json_find_member(element, "options");
    json* bank = store_get(s, "banks", id);
    if (options && bank && !json_find_member(*bank, "options")) {
      (*bank)["options"] = *options;
      store_touch(s, "banks", id);
    }
    if (first) r.bank_id = id;
    first = false;
  }

  for (const json& element : list("cases")) {
    const std::string old_id = json_get_string(element, "id");
    if (!old_id.empty() && store_get(s, "cases", old_id)) {
      in.cases[old_id] = old_id;
      continue;
    }
    json record = {{"bank_id", in.resolve_bank(json_get_string(element, "bank"))},
                   {"title", json_get_string(element, "title")},
                   {"text", json_get_string(element, "text")}};
    if (const std::string id = usable_file_id(s, "cases", old_id); !id.empty()) record["id"] = id;
    in.cases[old_id] = json_get_string(store_put(s, "cases", record), "id");
    ++r.cases_added;
  }

  for (const json& element : list("questions")) {
    if (!element.is_object()) continue;
    Question q = question_from_json(element);
    q.bank_id = in.resolve_bank(json_get_string(element, "bank"));
    if (!q.case_id.empty()) {
      auto it = in.cases.find(q.case_id);
      q.case_id = it == in.cases.end() ? "" : it->second;
    }
    const std::string id = json_get_string(element, "id");
    q.id.clear();
    // An own record of this file comes back: unchanged, or saved over once
    // the changed copy is usable.
    if (quizfile_is_record_id(id)) {
      if (const json* stored = store_get(s, "questions", id)) {
        q.id = id;
        if (question_to_json(question_from_json(*stored)) == question_to_json(q)) {
          ++r.already_there;
        } else if (!question_validate(q).empty()) {
          ++r.skipped;
        } else {
          const std::string old_bank = json_get_string(*stored, "bank_id");
          question_save(s, q);
          ++r.added;
          in.duplicates.erase(old_bank);
          in.duplicates.erase(q.bank_id);
        }
        continue;
      }
    }
    if (!question_validate(q).empty()) {
      ++r.skipped;
      continue;
    }
    QuestionDuplicateIndex& duplicates = in.duplicates_of(q.bank_id);
    if (!duplicates.find(q, 0.95).empty()) {
      ++r.already_there;
      continue;
    }
    q.id = usable_file_id(s, "questions", id);
    const std::string stored_id = json_get_string(question_save(s, q), "id");
    duplicates.add(stored_id, q);
    ++r.added;
  }
  r.banks_made = static_cast<int32_t>(store_count(s, "banks") - banks_before);
  return r;
}

Question quizfile_question_from_item(const json& item) {
  Question q;
  q.id = json_get_string(item, "id");
  q.type = json_get_string(item, "type", "mcq");
  q.stem = json_get_string(item, "stem");
  const auto texts = [&](const char* key) {
    std::vector<std::string> out;
    const json* value = json_find_member(item, key);
    if (value && value->is_array()) {
      for (const json& e : *value) {
        if (e.is_string()) out.push_back(e.get<std::string>());
      }
    }
    return out;
  };
  q.options = texts("options");
  if (q.type == "fill") {
    const int64_t n = std::clamp<int64_t>(json_get_int64(item, "blanks", 1), 1, kMostItemBlanks);
    q.blanks.assign(static_cast<size_t>(n), std::vector<std::string>{""});
  }
  q.unit = json_get_string(item, "unit");
  q.theme = json_get_string(item, "theme");
  if (const json* stems = json_find_member(item, "stems"); stems && stems->is_array()) {
    for (const json& e : *stems) {
      if (e.is_string()) q.stems.push_back({e.get<std::string>(), 0});
    }
  }
  // Positioned texts: each element's "text" at its "i", out-of-range ones left out.
  const auto placed = [&](const json& list) {
    std::vector<std::string> out(list.size());
    for (const json& e : list) {
      const int64_t i = json_get_int64(e, "i", 0);
      if (i >= 0 && static_cast<size_t>(i) < out.size()) out[static_cast<size_t>(i)] = json_get_string(e, "text");
    }
    return out;
  };
  const json* left = json_find_member(item, "left");
  const json* right = json_find_member(item, "right");
  if (left && right && left->is_array() && right->is_array()) {
    const std::vector<std::string> rights = placed(*right);
    for (size_t k = 0; k < left->size(); ++k) {
      const json& l = (*left)[k];
      q.pairs.emplace_back(l.is_string() ? l.get<std::string>() : "", k < rights.size() ? rights[k] : "");
    }
  }
  if (const json* items = json_find_member(item, "items"); items && items->is_array()) q.items = placed(*items);
  if (const json* c = json_find_member(item, "case")) q.case_id = c->is_string() ? c->get<std::string>() : "";
  return q;
}
