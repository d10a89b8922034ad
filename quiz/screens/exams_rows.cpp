// The exams page's replies read into lines, rows and a run store.
#include "quiz/screens/exams_rows.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "core/text.h"
#include "core/timeid.h"
#include "exchange/questions/quiz_file.h"
#include "quiz/question.h"
#include "quiz/screens/groups_model.h"

namespace {

// Applied after sorting, so the questions left out are the easiest ones.
constexpr size_t kStatsShown = 15;

// A missing member or one of another type reads as an empty list, so callers can loop without
// checking. The result is a reference into `value` or to the shared empty array: `value` must
// outlive it, so don't pass a temporary.
const json& array_of(const json& value, std::string_view key) {
  static const json empty = json::array();
  const json* a = json_find_member(value, key);
  return a && a->is_array() ? *a : empty;
}

}  // namespace

std::string exams_created_toast(const json& data) {
  return "Exam set. Its code is " + json_get_string(data, "code") + " (" +
         std::to_string(json_get_int(data, "questions", 0)) + " questions).";
}

json exams_mine_from_reply(const json& data) { return array_of(data, "exams"); }

// The asked-for code replaces any code in the reply, because closing, reopening and deleting later
// read it from here. A reply that isn't an object still becomes one holding just the code, so the
// card opens.
json exams_results_from_reply(const json& data, const std::string& code) {
  json results = data.is_object() ? data : json::object();
  results["code"] = code;
  return results;
}

json exams_taken_from_reply(const json& data) { return data.is_object() ? data : json::object(); }

bool exams_mine_empty(const json& mine) { return mine.is_null() || mine.empty(); }

std::string exams_mine_line(const json& row) {
  std::string line = json_get_string(row, "title") + "  (" + json_get_string(row, "code") + ", " +
                     std::to_string(json_get_int(row, "attempts", 0)) + " attempts";
  if (json_get_bool(row, "closed", false)) line += ", closed";
  return line + ")";
}

std::string exams_results_heading(const json& results) {
  return json_get_string(results, "title") + "  -  " + json_get_string(results, "code");
}

// The count is the length of "attempts", 0 when that is missing. "average" is already a percentage
// and is only rounded, unlike a question's "p", which is a fraction.
std::string exams_results_average(const json& results) {
  if (!json_find_member(results, "average")) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d attempts, average %d%%", static_cast<int>(array_of(results, "attempts").size()),
                groups_round_pct(json_get_double(results, "average", 0)));
  return buf;
}

ExamAttemptRow exams_attempt_row(const json& a) {
  ExamAttemptRow r;
  char buf[96];
  r.user = json_get_string(a, "user");
  std::snprintf(buf, sizeof buf, "%d%%", groups_round_pct(json_get_double(a, "pct", 0)));
  r.pct = buf;
  // Whole minutes, rounded down: 125,000 ms gives "2 min" and 59,000 ms gives "0 min". A negative
  // duration counts as 0.
  std::snprintf(buf, sizeof buf, "%d/%d, %lld min", json_get_int(a, "correct", 0), json_get_int(a, "total", 0),
                static_cast<long long>(std::max<int64_t>(0, json_get_int64(a, "ms", 0)) / 60'000));
  r.detail = buf;
  const int64_t at = json_get_int64(a, "at", 0);
  // 0 stands for an unset time and must not reach day_from_ms, which would show it as a real day.
  // A late attempt without a time reads "-, late".
  r.day = at == 0 ? "-" : day_to_text(day_from_ms(at));
  r.late = json_get_bool(a, "late", false);
  if (r.late) r.day += ", late";
  return r;
}

std::vector<ExamAttemptRow> exams_attempt_rows(const json& results) {
  std::vector<ExamAttemptRow> rows;
  for (const json& a : array_of(results, "attempts")) rows.push_back(exams_attempt_row(a));
  return rows;
}

// The presence of the array decides, not its length: an exam with an empty "questions" list is
// still shown as the owner's.
bool exams_owner_view(const json& results) {
  const json* q = json_find_member(results, "questions");
  return q && q->is_array();
}

// Sorts pointers into `results` rather than copies of the questions, so `results` must stay
// unchanged until the rows are built. The sort is stable: questions with the same "p" keep the
// order of the reply.
std::vector<ExamStatRow> exams_stat_rows(const json& results) {
  std::vector<const json*> stats;
  for (const json& q : array_of(results, "questions")) stats.push_back(&q);
  const auto p_of = [](const json* q, double missing) { return json_get_double(*q, "p", missing); };
  std::stable_sort(stats.begin(), stats.end(),
                   [&](const json* a, const json* b) { return p_of(a, 1) < p_of(b, 1); });
  if (stats.size() > kStatsShown) stats.resize(kStatsShown);
  std::vector<ExamStatRow> rows;
  for (const json* q : stats) {
    ExamStatRow r;
    char buf[32];
    // A missing "p" is read as 0 here but as 1 for sorting: such a question goes last and shows "
    // 0%". The check for the member below keeps it from being marked hard. A "p" of 0.35 is hard,
    // one of 0.4 isn't.
    const double p = p_of(q, 0);
    std::snprintf(buf, sizeof buf, "%3d%%", groups_round_pct(p * 100));
    r.pct = buf;
    r.hard = json_find_member(*q, "p") && p < 0.4;
    r.stem = text_one_line(json_get_string(*q, "stem"), 120);
    // Flagged only when the value is there: 0.05 is low, 0.1 isn't, and a question without the
    // member never is.
    r.low_discrimination = json_find_member(*q, "discrimination") && json_get_double(*q, "discrimination", 1) < 0.1;
    rows.push_back(std::move(r));
  }
  return rows;
}

// Puts the items of all attempts into one flat list, in the order of the reply and with nothing
// marking where an attempt ends. The owner's view stops early, even if its attempts carry items.
std::vector<ExamItemRow> exams_item_rows(const json& results) {
  std::vector<ExamItemRow> rows;
  if (exams_owner_view(results)) return rows;
  for (const json& a : array_of(results, "attempts")) {
    for (const json& item : array_of(a, "items")) {
      ExamItemRow r;
      r.correct = json_get_bool(item, "correct", false);
      r.text = json_get_string(item, "answer");
      const std::string expl = json_get_string(item, "explanation");
      if (!expl.empty()) r.text += "  - " + text_one_line(expl, 100);
      rows.push_back(std::move(r));
    }
  }
  return rows;
}

// Fills both views' fields without choosing: `stats` comes out empty for a taker and `items` for
// the owner, because their builders look at "questions" themselves. An empty "attempts" array
// still sets `has_attempts`, so the table is drawn without rows; a missing one leaves it out.
ExamResultsView exams_results_view(const json& results) {
  ExamResultsView v;
  v.heading = exams_results_heading(results);
  v.average = exams_results_average(results);
  const json* attempts = json_find_member(results, "attempts");
  v.has_attempts = attempts && attempts->is_array();
  v.attempts = exams_attempt_rows(results);
  v.owner = exams_owner_view(results);
  v.stats = exams_stat_rows(results);
  v.closed = json_get_bool(results, "closed", false);
  v.items = exams_item_rows(results);
  return v;
}

std::string exams_start_message(const json& taken) {
  std::string text = "Start now? The clock is already running on the server.";
  // `taken` is null until an exam has been taken, and the confirmation asks for this text in every
  // frame, so the member is looked up only in an object.
  const json* marking = taken.is_object() ? json_find_member(taken, "marking") : nullptr;
  if (marking && json_get_double(*marking, "negative", 0) > 0)
    text += " Wrong answers lose marks - leave a question blank if you'd only be guessing.";
  return text;
}

QuizOptions exams_taken_to_store(const json& taken, Store& store) {
  // Drops the previous run's questions and cases, so records of two exams never mix.
  store = Store();
  QuizOptions o;
  // The questions and their options stay in the order the reply gives them.
  o.shuffle = false;
  o.shuffle_options = false;
  // The server marks it: nothing is checked here against the placeholders.
  o.exam = true;
  std::map<std::string, std::string> cases;  // case text -> its record id
  for (const json& item : array_of(taken, "questions")) {
    Question q = quizfile_question_from_item(item);
    if (!q.case_id.empty()) {
      // At this point `case_id` holds the case's text, not an id. The first question with a given
      // text stores the case, and later ones reuse its record: three questions on one text give
      // one case and three equal ids.
      auto [it, fresh] = cases.try_emplace(q.case_id);
      if (fresh) {
        json c = {{"bank_id", "exam"}, {"text", q.case_id}};
        it->second = json_get_string(store_put(store, "cases", c), "id");
      }
      q.case_id = it->second;
    }
    q.bank_id = "exam";
    // The placeholders only fill the gap where an item carries no answer. Index 0 here doesn't say
    // that the first option is correct, and "?" is no accepted answer for a blank or a short
    // question.
    if (q.type == "multi" && q.answers.empty()) q.answers = {0};
    for (auto& blank : q.blanks) {
      if (blank.empty() || blank.front().empty()) blank = {"?"};
    }
    if (q.type == "short" && q.model.empty()) q.model = "?";
    json record = question_to_json(q);
    record["bank_id"] = "exam";
    if (!q.id.empty()) record["id"] = q.id;
    // An item without an id gets one of the store's.
    o.question_ids.push_back(json_get_string(store_put(store, "questions", record), "id"));
  }
  // A missing or negative count becomes 0; 90 seconds left stays 90.
  const int seconds = json_get_int(taken, "seconds_left", 0);
  o.time_limit = seconds > 0 ? seconds : 0;
  o.title = json_get_string(taken, "title");
  const json* marking = json_find_member(taken, "marking");
  // Without a "marking" member, marking_from_json gets an empty object and so settles the values
  // itself.
  o.marking = marking_from_json(marking ? *marking : json::object());
  if (o.marking.cbm) o.confidence = true;  // as a local run asks for it
  return o;
}
