/*
 * Moves questions between JSON records and the Question struct, saves and deletes them, and tests
 * texts for blanks and pinned options. Reading fills every field whatever the kind, while writing
 * leaves out much of what the kind does not use. A save merges the written keys into the live
 * record, then erases the listed keys that were not written. A new key that is written only
 * sometimes therefore has to be added to kDroppedWhenMissing too.
 */
#include "quiz/question.h"

#include <algorithm>
#include <cmath>

#include "core/json_util.h"
#include "core/text.h"

namespace {

const json* member(const json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

std::vector<std::string> string_elements(const json& array) {
  std::vector<std::string> out;
  for (const json& e : array) {
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

bool is_kind(const std::string& type) {
  const std::vector<std::string>& ids = question_kind_ids();
  return std::find(ids.begin(), ids.end(), type) != ids.end();
}

bool has_options(const std::string& type) {
  return type == "mcq" || type == "multi" || type == "tf" || type == "tfr" || type == "emq";
}

bool uses_answer(const std::string& type) { return type == "mcq" || type == "tf" || type == "tfr"; }

// Every element adds one gap: an array its strings, a string itself, else none.
std::vector<std::vector<std::string>> read_blanks(const json& value) {
  std::vector<std::vector<std::string>> out;
  const json* m = member(value, "blanks");
  if (!m || !m->is_array()) return out;
  for (const json& e : *m) {
    if (e.is_array()) {
      out.push_back(string_elements(e));
    } else if (e.is_string()) {
      out.push_back({e.get<std::string>()});
    } else {
      // An unreadable element still takes its place, so later gaps keep their position: ["a", 5,
      // "c"] gives three gaps, the middle one with no accepted text.
      out.emplace_back();
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> read_pairs(const json& value) {
  std::vector<std::pair<std::string, std::string>> out;
  const json* m = member(value, "pairs");
  if (!m || !m->is_array()) return out;
  for (const json& e : *m) {
    // Anything but exactly two strings is dropped whole, so no pair is left with one half missing.
    if (e.is_array() && e.size() == 2 && e[0].is_string() && e[1].is_string()) {
      out.emplace_back(e[0].get<std::string>(), e[1].get<std::string>());
    }
  }
  return out;
}

std::vector<QuestionStem> read_stems(const json& value) {
  std::vector<QuestionStem> out;
  const json* m = member(value, "stems");
  if (!m || !m->is_array()) return out;
  for (const json& e : *m) {
    if (!e.is_object()) continue;
    // An object lacking its keys still becomes a stem, with empty text and answer 0; only elements
    // that are not objects are skipped.
    out.push_back({json_get_string(e, "text"), json_get_int(e, "answer", 0)});
  }
  return out;
}

// Keys a save drops from the stored record when the new content lacks them,
// so a field that was emptied or belongs to the old kind does not linger.
constexpr const char* kDroppedWhenMissing[] = {
    "answers", "blanks", "model",   "keywords",  "pairs", "items",         "stems", "theme",  "case_id",
    "value",   "tolerance", "tolerance_pct", "unit", "option_expl", "bloom", "source", "notes",
};

}  // namespace

Question question_from_json(const json& value) {
  Question q;
  if (!value.is_object()) return q;
  q.id = json_get_string(value, "id");
  q.bank_id = json_get_string(value, "bank_id");
  q.type = json_get_string(value, "type", "mcq");
  // The kind has to be settled before the options are read, since the true/false kinds replace
  // them.
  if (!is_kind(q.type)) q.type = "mcq";
  q.stem = json_get_string(value, "stem");
  q.explanation = json_get_string(value, "explanation");
  q.options = json_get_string_list(value, "options");
  // Stored options are ignored here, so answer 0 means "True" and 1 "False" for both kinds.
  if (q.type == "tf" || q.type == "tfr") q.options = {"True", "False"};
  q.answer = json_get_int(value, "answer", 0);
  q.answers = json_get_int_list(value, "answers");
  q.option_expl = json_get_string_list(value, "option_expl");
  q.blanks = read_blanks(value);
  q.model = json_get_string(value, "model");
  q.keywords = json_get_string_list(value, "keywords");
  q.value = json_get_double(value, "value", 0);
  // The sign is dropped: a stored -0.5 reads as 0.5.
  q.tolerance = std::fabs(json_get_double(value, "tolerance", 0));
  q.tolerance_pct = std::fabs(json_get_double(value, "tolerance_pct", 0));
  q.unit = json_get_string(value, "unit");
  q.pairs = read_pairs(value);
  q.items = json_get_string_list(value, "items");
  q.stems = read_stems(value);
  q.theme = json_get_string(value, "theme");
  q.case_id = json_get_string(value, "case_id");
  q.tags = json_get_string_list(value, "tags");
  // Values outside the range move to its nearest end: 7 becomes 3 and -1 becomes 0.
  q.difficulty = std::clamp(json_get_int(value, "difficulty", 0), 0, 3);
  q.bloom = json_get_string(value, "bloom");
  q.source = json_get_string(value, "source");
  q.notes = json_get_string(value, "notes");
  q.report = json_get_string(value, "report");
  q.flagged = json_get_bool(value, "flagged", false);
  q.created_at = json_get_int64(value, "created_at", 0);
  return q;
}

json question_to_json(const Question& q) {
  json j = json::object();
  j["type"] = q.type;
  j["stem"] = q.stem;
  j["explanation"] = q.explanation;
  j["tags"] = q.tags;
  j["difficulty"] = q.difficulty;
  // "options" and "answer" are written for every kind, empty or 0 where unused. They are not in
  // kDroppedWhenMissing, so this is what clears the old values when a saved question changes its
  // kind.
  j["options"] = has_options(q.type) ? json(q.options) : json::array();
  j["answer"] = uses_answer(q.type) ? q.answer : 0;
  if (q.type == "multi") j["answers"] = q.answers;
  // Explanations, the model answer and keywords depend on having content, not on the kind, so they
  // survive a change of kind.
  if (!q.option_expl.empty()) j["option_expl"] = q.option_expl;
  if (q.type == "fill") j["blanks"] = q.blanks;
  if (!q.model.empty()) j["model"] = q.model;
  if (!q.keywords.empty()) j["keywords"] = q.keywords;
  if (q.type == "numeric") {
    j["value"] = q.value;
    j["tolerance"] = q.tolerance;
    j["tolerance_pct"] = q.tolerance_pct;
    j["unit"] = q.unit;
  }
  if (q.type == "match") {
    json pairs = json::array();
    for (const auto& [left, right] : q.pairs) pairs.push_back(json::array({left, right}));
    j["pairs"] = std::move(pairs);
  }
  if (q.type == "order") j["items"] = q.items;
  if (q.type == "emq") {
    json stems = json::array();
    for (const QuestionStem& st : q.stems) stems.push_back({{"text", st.text}, {"answer", st.answer}});
    j["stems"] = std::move(stems);
    j["theme"] = q.theme;
  }
  if (!q.case_id.empty()) j["case_id"] = q.case_id;
  if (!q.bloom.empty()) j["bloom"] = q.bloom;
  if (!q.source.empty()) j["source"] = q.source;
  if (!q.notes.empty()) j["notes"] = q.notes;
  // Both are written even when empty or false, so a save overwrites the stored report and flag.
  // Start from the loaded question when they should be kept.
  j["report"] = q.report;
  j["flagged"] = q.flagged;
  return j;
}

void question_delete(Store& s, const std::string& id) {
  store_remove(s, "questions", id);
  store_remove(s, "qstate", id);
}

json& question_save(Store& s, const Question& q) {
  json j = question_to_json(q);
  j["bank_id"] = q.bank_id;
  if (!q.id.empty()) {
    if (json* rec = store_get(s, "questions", q.id)) {
      // Merging instead of replacing the record keeps the keys that question_to_json never writes,
      // such as "created_at".
      for (auto it = j.begin(); it != j.end(); ++it) (*rec)[it.key()] = it.value();
      for (const char* key : kDroppedWhenMissing) {
        if (!j.contains(key)) rec->erase(key);
      }
      store_touch(s, "questions", q.id);
      return *rec;
    }
    // With no live record under this id, the new one still takes the id, so references to it stay
    // good.
    j["id"] = q.id;
  }
  return store_put(s, "questions", j);
}

int32_t question_count_blanks(std::string_view text) {
  int32_t n = 0;
  for (size_t at = text.find("___"); at != std::string_view::npos; at = text.find("___", at)) {
    ++n;
    // The rest of a longer run is skipped as well; otherwise "______" would count as two blanks.
    // "a ___ b _____" gives 2.
    at += 3;
    while (at < text.size() && text[at] == '_') ++at;
  }
  return n;
}

bool question_has_fixed_option_order(std::string_view option) {
  // Case, outer spaces and closing dots or exclamation marks do not matter, so "None of the
  // above." matches its entry in kPinned.
  std::string t = text_lower(text_trim(option));
  while (!t.empty() && (t.back() == '.' || t.back() == '!')) t.pop_back();
  static constexpr std::string_view kPinned[] = {"all of these", "none of these", "all of the above",
                                                 "none of the above", "i don't know"};
  for (std::string_view p : kPinned) {
    if (t == p) return true;
  }
  // The space makes these whole words: "Both A and C" is pinned, "Bothrops" is not.
  return t.starts_with("both ") || t.starts_with("neither ");
}
