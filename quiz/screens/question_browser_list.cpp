// The question browser's filtered list and its bulk edits; no drawing.
#include <algorithm>
#include <cstdio>

#include "cards/tags.h"
#include "core/json_util.h"
#include "core/text.h"
#include "exchange/questions/quiz_file.h"
#include "quiz/banks.h"
#include "quiz/exam_settings.h"
#include "quiz/mistakes.h"
#include "quiz/question.h"
#include "quiz/question_search.h"
#include "quiz/screens/question_browser.h"

namespace {

// The place of a row in kStatuses is the browse_status value itself, and that index also goes into
// the filter key, so reordering the rows changes what a held index selects. The combo shows the
// label; ask() puts the key into the query.
struct StatusChoice {
  const char* label;
  const char* key;
};
constexpr StatusChoice kStatuses[kBrowseStatusCount] = {{"Any status", ""},        {"Never answered", "new"},
                                                        {"Wrong last time", "wrong"}, {"Right last time", "right"},
                                                        {"Flagged", "flagged"},       {"Reported", "reported"}};

// Keeps both lookups inside the table whatever index the state holds: -1 reads row 0, 9 reads row
// 5.
int32_t status_index(int32_t index) { return std::clamp(index, 0, kBrowseStatusCount - 1); }

}  // namespace

const char* quizui_browse_status_label(int32_t index) { return kStatuses[status_index(index)].label; }
const char* quizui_browse_status_key(int32_t index) { return kStatuses[status_index(index)].key; }

std::string quizui_browse_key(const QuizScreenState& st) {
  char numbers[48];
  // Two numbers of at most 11 characters, three separators and the end mark come to 26 bytes, well
  // within the buffer. Bank "b1", search "mitral", kind 2, status 3 and topic "cardio" give b1,
  // mitral, 2, 3, cardio with 0x1F between them.
  std::snprintf(numbers, sizeof numbers, "\x1f%d\x1f%d\x1f", st.browse_kind, st.browse_status);
  return st.bank_id + '\x1f' + st.browse_search + numbers + st.browse_topic;
}

namespace {

// The banks whose questions are listed: the tree of the bank, or every live
// bank; read again when the Store or the bank changed.
const std::set<std::string, std::less<>>& listed_banks(Store& s, const QuizScreenState& st, QuestionSearchWork& w) {
  // The result is a reference into the work state and is refilled in place by a later call, which
  // is why the refresh keeps its own copy in w.banks to compare with.
  if (w.banks_generation == s.generation && w.banks_for == st.bank_id) return w.bank_set;
  w.banks_generation = s.generation;
  w.banks_for = st.bank_id;
  w.bank_set.clear();
  if (st.bank_id.empty()) {
    store_for_each_live(s, "banks", [&](const json& b) { w.bank_set.insert(json_get_string(b, "id")); });
  } else {
    for (std::string& id : quiz_bank_tree_ids(s, st.bank_id)) w.bank_set.insert(std::move(id));
  }
  return w.bank_set;
}

// Builds the query on the calling thread and hands the job its own copies, so the lambda touches
// neither the Store nor the screen state. w.banks must already hold the wanted banks.
void ask(Store& s, QuizScreenState& st, QuestionSearchWork& w, std::string key) {
  QuestionSearchQuery q;
  q.banks = w.banks;
  const std::vector<std::string>& kinds = question_kind_ids();
  // browse_kind counts from 1: 1 is kinds[0]. With 0 or a number past the list no kind is set, the
  // same test by which the filter row shows "Every kind".
  if (st.browse_kind >= 1 && static_cast<size_t>(st.browse_kind) <= kinds.size()) q.kind = kinds[st.browse_kind - 1];
  q.status = quizui_browse_status_key(st.browse_status);
  q.topic = st.browse_topic;
  if (!text_trim(st.browse_search).empty()) q.words = text_split_trim(st.browse_search, ' ');
  // Each ask gets a fresh number; the refresh compares it with w.taken to take a result once.
  latest_job_ask<QuestionSearchResult>(
      w.job, ++w.asks,
      [cache = w.cache, snapshot = question_source_snapshot(w.source), q = std::move(q), key = std::move(key),
       generation = s.generation] {
        QuestionSearchResult r;
        r.ids = question_search_run(*cache, snapshot, q);
        // by_id holds positions in r.ids ordered by id, while r.ids keeps the order of the list.
        // Ids c, a, b give 1, 2, 0. Sorting here spares the main thread that work.
        r.by_id.resize(r.ids.size());
        for (uint32_t i = 0; i < r.by_id.size(); ++i) r.by_id[i] = i;
        std::sort(r.by_id.begin(), r.by_id.end(), [&](uint32_t a, uint32_t b) { return r.ids[a] < r.ids[b]; });
        r.key = key;
        // The generation at the time of asking, not of landing, so a list overtaken by a Store
        // change can be told apart.
        r.generation = generation;
        return r;
      });
}

// The landed list on show; the selection narrowed to it.
void take(QuizScreenState& st, QuestionSearchResult& r) {
  // The ids move first because the search below compares through st.browse_ids. With ids c, a, b
  // and by_id 1, 2, 0, looking up b finds position 2 and keeps its tick; looking up d runs off the
  // end and drops it.
  st.browse_ids = std::move(r.ids);
  st.browse_key = r.key;
  st.browse_generation = r.generation;
  std::erase_if(st.browse_selected, [&](const std::string& id) {
    auto at = std::lower_bound(r.by_id.begin(), r.by_id.end(), id,
                               [&](uint32_t i, const std::string& v) { return st.browse_ids[i] < v; });
    return at == r.by_id.end() || st.browse_ids[*at] != id;
  });
  r.by_id.clear();
}

}  // namespace

bool quizui_browse_refresh(Store& s, QuizScreenState& st, double build_ms) {
  QuestionSearchWork& w = st.browse_work;
  const std::string key = quizui_browse_key(st);
  // Just opened on another bank: the rows of the last one go.
  if (st.browse_key == "\x01" && !st.browse_ids.empty() && w.banks_for != st.bank_id) st.browse_ids.clear();
  bool changed = false;
  if (question_source_sync(w.source, s, build_ms)) {
    const std::set<std::string, std::less<>>& banks = listed_banks(s, st, w);
    // The bank set is compared besides the key, since a bank can join or leave the tree while the
    // chosen filters stay the same.
    if (!w.asked || w.key != key || w.version != w.source.version || w.banks != banks) {
      w.asked = true;
      w.key = key;
      w.version = w.source.version;
      w.banks = banks;
      ask(s, st, w, key);
    }
  } else if (!w.job.running.valid()) {
    // The worker reads what the source holds so far while the rest is taken.
    latest_job_ask<QuestionSearchResult>(w.job, ++w.asks,
                                         [cache = w.cache, snapshot = question_source_snapshot(w.source)] {
                                           question_search_prepare(*cache, snapshot);
                                           QuestionSearchResult r;
                                           // Marks a result without a list, so that the taking
                                           // step below passes over it instead of emptying the
                                           // browser.
                                           r.read_ahead = true;
                                           return r;
                                         });
  }
  latest_job_poll(w.job);
  if (w.job.result && w.job.result_key != w.taken && !w.job.result->read_ahead) {  // landed here or in a wait
    // Noted at once, because take() moves the ids out of the result and a second take would find
    // none.
    w.taken = w.job.result_key;
    take(st, *w.job.result);
    changed = true;
  }
  // The list of the newest ask holds for a Store changed elsewhere since.
  if (!quizui_browse_busy(st) && w.asked && w.key == key &&
      (st.browse_key != key || st.browse_generation != s.generation)) {
    // Reached without a new search when the Store changed but neither the source's version nor the
    // banks did, or when the browser was reopened with the filters of the last ask.
    st.browse_key = key;
    st.browse_generation = s.generation;
    changed = true;
  }
  return changed;
}

bool quizui_browse_busy(const QuizScreenState& st) {
  const QuestionSearchWork& w = st.browse_work;
  // Counts as busy before the first ask too, so a list not yet made isn't mistaken for an empty
  // one.
  return !w.source.complete || !w.asked || latest_job_busy(w.job);
}

bool quizui_browse_settled(const Store& s, const QuizScreenState& st) {
  // Not being busy isn't enough: the filters or the Store may have changed since the last refresh,
  // before any job was asked for.
  return !quizui_browse_busy(st) && st.browse_key == quizui_browse_key(st) && st.browse_generation == s.generation;
}

void quizui_browse_wait(Store& s, QuizScreenState& st) {
  for (;;) {
    // The huge budget lets the source be read without the per-frame limit. One pass usually only
    // starts the search; the next one, after the wait, takes its result.
    question_source_sync(st.browse_work.source, s, 1e9);
    quizui_browse_refresh(s, st);
    if (quizui_browse_settled(s, st)) return;
    latest_job_wait(st.browse_work.job);
  }
}

std::vector<std::string> quizui_browse_live(Store& s, const std::set<std::string>& ids) {
  std::vector<std::string> live;
  for (const std::string& id : ids)
    if (store_get(s, "questions", id)) live.push_back(id);
  return live;
}

void quizui_browse_flag(Store& s, const std::vector<std::string>& ids) {
  // The first pass decides for the whole group, so a mixed group ends up alike: one flagged of
  // three flags all three, three of three unflags them. Ids without a record don't count.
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
    // Set from the id asked for, so the save goes back to this question rather than adding
    // another.
    q.id = id;
    for (const std::string& w : words) {
      // Words apply in order, and a removal matches the whole tag: "-cardio" leaves
      // "cardio::valves" alone. A lone "-" neither adds nor removes.
      if (w.size() > 1 && w[0] == '-') {
        std::erase(q.tags, w.substr(1));
      } else if (w[0] != '-' && std::find(q.tags.begin(), q.tags.end(), w) == q.tags.end()) {
        q.tags.push_back(w);
      }
    }
    question_save(s, q);
  }
}
