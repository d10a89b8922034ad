// The question browser's filtered list and its bulk edits; no drawing.
#include <algorithm>
#include <cstdio>

#include "cards/tags.h"
#include "core/json_util.h"
#include "core/text.h"
#include "exchange/quiz_file.h"
#include "quiz/exam_settings.h"
#include "quiz/mistakes.h"
#include "quiz/question.h"
#include "quiz/screens/question_browser.h"

namespace {

struct StatusChoice {
  const char* label;
  const char* key;
};
constexpr StatusChoice kStatuses[kBrowseStatusCount] = {{"Any status", ""},        {"Never answered", "new"},
                                                        {"Wrong last time", "wrong"}, {"Right last time", "right"},
                                                        {"Flagged", "flagged"},       {"Reported", "reported"}};

int32_t status_index(int32_t index) { return std::clamp(index, 0, kBrowseStatusCount - 1); }

// The tag is the topic or lies inside it ("cardio" takes "cardio::valves").
bool has_topic(const Question& q, std::string_view topic) {
  for (const std::string& tag : q.tags) {
    if (tag == topic) return true;
    if (tag.size() > topic.size() + 1 && tag.compare(0, topic.size(), topic) == 0 &&
        tag.compare(topic.size(), 2, "::") == 0)
      return true;
  }
  return false;
}

void append_joined(std::string& out, const std::vector<std::string>& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ' ';
    out += list[i];
  }
}

// Stem, explanation, options, model answer and tags; the other parts of a
// question are not searched.
std::string searched_text(const Question& q) {
  std::string text = q.stem;
  text += ' ';
  text += q.explanation;
  text += ' ';
  append_joined(text, q.options);
  text += ' ';
  text += q.model;
  text += ' ';
  append_joined(text, q.tags);
  return text;
}

struct BrowseFilter {
  std::string kind;  // empty: every kind
  std::string status;
  std::string topic;
  std::vector<std::string> words;
};

bool passes(Store& s, const Question& q, const BrowseFilter& f) {
  if (!f.kind.empty() && q.type != f.kind) return false;
  if (!f.topic.empty() && !has_topic(q, f.topic)) return false;
  if (f.status == "reported") {
    if (q.report.empty()) return false;
  } else if (!f.status.empty() && question_status(s, q.id) != f.status) {
    return false;
  }
  if (f.words.empty()) return true;
  const std::string text = searched_text(q);
  return std::all_of(f.words.begin(), f.words.end(),
                     [&](const std::string& w) { return text_contains_nocase(text, w); });
}

}  // namespace

const char* quizui_browse_status_label(int32_t index) { return kStatuses[status_index(index)].label; }
const char* quizui_browse_status_key(int32_t index) { return kStatuses[status_index(index)].key; }

std::string quizui_browse_key(const QuizScreenState& st) {
  char numbers[48];
  std::snprintf(numbers, sizeof numbers, "\x1f%d\x1f%d\x1f", st.browse_kind, st.browse_status);
  return st.bank_id + '\x1f' + st.browse_search + numbers + st.browse_topic;
}

bool quizui_browse_refresh(Store& s, QuizScreenState& st) {
  if (st.browse_generation == s.generation && st.browse_key == quizui_browse_key(st)) return false;
  quizui_browse_rebuild(s, st);
  return true;
}

void quizui_browse_rebuild(Store& s, QuizScreenState& st) {
  st.browse_key = quizui_browse_key(st);
  st.browse_generation = s.generation;
  st.browse_ids.clear();

  BrowseFilter f;
  const std::vector<std::string>& kinds = question_kind_ids();
  if (st.browse_kind >= 1 && static_cast<size_t>(st.browse_kind) <= kinds.size()) f.kind = kinds[st.browse_kind - 1];
  f.status = quizui_browse_status_key(st.browse_status);
  f.topic = st.browse_topic;
  if (!text_trim(st.browse_search).empty()) f.words = text_split_trim(st.browse_search, ' ');

  for (const std::string& id : quizfile_select_banks(s, st.bank_id)) {
    const json* record = store_get(s, "questions", id);
    if (!record) continue;
    Question q = question_from_json(*record);
    q.id = id;
    if (passes(s, q, f)) st.browse_ids.push_back(id);
  }

  if (st.browse_selected.empty()) return;
  const std::set<std::string> shown(st.browse_ids.begin(), st.browse_ids.end());
  std::erase_if(st.browse_selected, [&](const std::string& id) { return !shown.count(id); });
}

std::vector<std::string> quizui_browse_live(Store& s, const std::set<std::string>& ids) {
  std::vector<std::string> live;
  for (const std::string& id : ids)
    if (store_get(s, "questions", id)) live.push_back(id);
  return live;
}

void quizui_browse_flag(Store& s, const std::vector<std::string>& ids) {
  bool all = true;
  for (const std::string& id : ids) {
    const json* q = store_get(s, "questions", id);
    if (q && !json_get_bool(*q, "flagged", false)) all = false;
  }
  for (const std::string& id : ids) {
    json* q = store_get(s, "questions", id);
    if (!q) continue;
    (*q)["flagged"] = !all;
    store_touch(s, "questions", id);
  }
}

int32_t quizui_browse_cards(Store& s, const std::vector<std::string>& ids, int32_t day) {
  int32_t made = 0;
  for (const std::string& id : ids)
    if (!quiz_mistakes_to_cards(s, id, day, "").empty()) ++made;
  return made;
}

void quizui_browse_delete(Store& s, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    if (store_get(s, "questions", id)) question_delete(s, id);
  }
}

void quizui_browse_tag(Store& s, const std::vector<std::string>& ids, std::string_view text) {
  const std::vector<std::string> words = tag_parse_list(text);
  for (const std::string& id : ids) {
    const json* record = store_get(s, "questions", id);
    if (!record) continue;
    Question q = question_from_json(*record);
    q.id = id;
    for (const std::string& w : words) {
      if (w.size() > 1 && w[0] == '-') {
        std::erase(q.tags, w.substr(1));
      } else if (w[0] != '-' && std::find(q.tags.begin(), q.tags.end(), w) == q.tags.end()) {
        q.tags.push_back(w);
      }
    }
    question_save(s, q);
  }
}
