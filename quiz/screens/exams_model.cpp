// The exams page's model: bodies, replies, rows and starting a taken exam.
#include "quiz/screens/exams_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "core/json_util.h"
#include "core/text.h"
#include "core/timeid.h"
#include "quiz/screens/groups_model.h"
#include "quiz/screens/quiz_run.h"

namespace {

constexpr int64_t kDayMs = 86'400'000;
constexpr size_t kStatsShown = 15;

struct ShowChoice {
  const char* label;
  const char* value;
};
constexpr ShowChoice kShow[] = {
    {"Right after handing in", "after_submit"},
    {"Once I close the exam", "after_close"},
    {"Never (scores only)", "never"},
};

int32_t clamp_index(int32_t index) { return std::clamp<int32_t>(index, 0, 2); }

const json& array_of(const json& value, std::string_view key) {
  static const json empty = json::array();
  const json* a = json_find_member(value, key);
  return a && a->is_array() ? *a : empty;
}

std::string results_code(const QuizScreenState& st) { return json_get_string(st.exam_results, "code"); }

bool send_mine(App& app, QuizScreenState& st) {
  return quizui_server_request(app, st, "mine", "exams/mine", json::object());
}

}  // namespace

const char* exams_show_label(int32_t index) { return kShow[clamp_index(index)].label; }
const char* exams_show_value(int32_t index) { return kShow[clamp_index(index)].value; }

void exams_clamp_fields(QuizScreenState& st, int32_t available) {
  st.exam_count = std::clamp<int32_t>(st.exam_count, 1, std::max<int32_t>(1, available));
  st.exam_minutes = std::clamp<int32_t>(st.exam_minutes, 0, 1440);
  st.exam_attempts = std::clamp<int32_t>(st.exam_attempts, 0, 100);
  st.exam_show_answers = clamp_index(st.exam_show_answers);
  st.exam_close_days = std::clamp<int32_t>(st.exam_close_days, 0, 365);
}

int64_t exams_closes(int32_t days, int64_t now_ms) { return days > 0 ? now_ms + days * kDayMs : 0; }

json exams_create_body(const QuizScreenState& st, const std::string& bank_name, const MarkingOptions& marking,
                       const json& package, int64_t now_ms) {
  std::string title = text_trim(st.exam_title);
  if (title.empty()) title = bank_name;
  return {{"title", title},
          {"minutes", std::clamp<int32_t>(st.exam_minutes, 0, 1440)},
          {"max_attempts", std::clamp<int32_t>(st.exam_attempts, 0, 100)},
          {"show_answers", exams_show_value(st.exam_show_answers)},
          {"closes", exams_closes(std::clamp<int32_t>(st.exam_close_days, 0, 365), now_ms)},
          {"marking", marking_to_json(marking)},
          {"shuffle", true},
          {"package", package}};
}

bool exams_set_it(App& app, QuizScreenState& st, std::string_view bank_id) {
  std::vector<std::string> ids = quizfile_select_questions(app.store, bank_id);
  if (ids.empty()) return false;
  const json* bank = bank_id.empty() ? nullptr : store_get(app.store, "banks", bank_id);
  const ExamSettings settings = exam_settings_read(bank ? *bank : json());
  if (st.exam_count < static_cast<int32_t>(ids.size())) {
    QuizOptions pick;
    pick.bank_ids = {std::string(bank_id)};
    pick.count = std::max<int32_t>(1, st.exam_count);
    pick.blueprint = settings.blueprint;
    ids = quiz_pick_questions(app.store, pick, app.today);
    if (ids.empty()) return false;
  }
  const json package = json_parse_safe(quizfile_export_json(app.store, ids), 200);
  const json body =
      exams_create_body(st, quizui_bank_name(app, bank_id), settings.marking, package, time_now_ms());
  if (!quizui_server_request(app, st, "create", "exams/create", body)) return false;
  st.exam_form_open = false;
  return true;
}

bool exams_ask(App& app, QuizScreenState& st, std::string_view code, bool take) {
  const std::string c = text_trim(code);
  if (c.empty()) return false;
  const json body = {{"code", c}};
  const bool started = take ? quizui_server_request(app, st, "take", "exams/take", body)
                            : quizui_server_request(app, st, "results", "exams/results", body);
  if (started) st.pending_action = body;
  return started;
}

bool exams_toggle_closed(App& app, QuizScreenState& st) {
  if (!st.exam_results.is_object()) return false;
  return quizui_server_request(
      app, st, "close", "exams/close",
      {{"code", results_code(st)}, {"reopen", json_get_bool(st.exam_results, "closed", false)}});
}

bool exams_delete(App& app, QuizScreenState& st) {
  if (!st.exam_results.is_object()) return false;
  return quizui_server_request(app, st, "delete", "exams/close", {{"code", results_code(st)}, {"delete", true}});
}

std::string exams_created_toast(const json& data) {
  return "Exam set. Its code is " + json_get_string(data, "code") + " (" +
         std::to_string(json_get_int(data, "questions", 0)) + " questions).";
}

bool exams_apply_reply(App& app, QuizScreenState& st, std::string_view tag, const ServerReply& reply) {
  if (!reply.ok) return false;
  if (tag == "create") {
    app_show_toast(app.toasts, exams_created_toast(reply.data), false, app.app_time);
    st.exams_mine = json::array();
    send_mine(app, st);
  } else if (tag == "mine") {
    st.exams_mine = array_of(reply.data, "exams");
  } else if (tag == "results") {
    st.exam_results = reply.data.is_object() ? reply.data : json::object();
    st.exam_results["code"] = json_get_string(st.pending_action, "code");
  } else if (tag == "close") {
    send_mine(app, st);
  } else if (tag == "delete") {
    st.exam_results = json();
    send_mine(app, st);
  } else if (tag == "take") {
    st.exam_taken = reply.data.is_object() ? reply.data : json::object();
    return true;
  }
  return false;
}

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

std::string exams_results_average(const json& results) {
  if (!json_find_member(results, "average")) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d attempts, average %d%%", static_cast<int>(array_of(results, "attempts").size()),
                groups_round_pct(json_get_double(results, "average", 0)));
  return buf;
}

std::vector<ExamAttemptRow> exams_attempt_rows(const json& results) {
  std::vector<ExamAttemptRow> rows;
  for (const json& a : array_of(results, "attempts")) {
    ExamAttemptRow r;
    char buf[96];
    r.user = json_get_string(a, "user");
    std::snprintf(buf, sizeof buf, "%d%%", groups_round_pct(json_get_double(a, "pct", 0)));
    r.pct = buf;
    std::snprintf(buf, sizeof buf, "%d/%d, %lld min", json_get_int(a, "correct", 0), json_get_int(a, "total", 0),
                  static_cast<long long>(std::max<int64_t>(0, json_get_int64(a, "ms", 0)) / 60'000));
    r.detail = buf;
    const int64_t at = json_get_int64(a, "at", 0);
    r.day = at == 0 ? "-" : day_to_text(day_from_ms(at));
    r.late = json_get_bool(a, "late", false);
    if (r.late) r.day += ", late";
    rows.push_back(std::move(r));
  }
  return rows;
}

bool exams_owner_view(const json& results) {
  const json* q = json_find_member(results, "questions");
  return q && q->is_array();
}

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
    const double p = p_of(q, 0);
    std::snprintf(buf, sizeof buf, "%3d%%", groups_round_pct(p * 100));
    r.pct = buf;
    r.hard = json_find_member(*q, "p") && p < 0.4;
    r.stem = text_one_line(json_get_string(*q, "stem"), 120);
    r.low_discrimination = json_find_member(*q, "discrimination") && json_get_double(*q, "discrimination", 1) < 0.1;
    rows.push_back(std::move(r));
  }
  return rows;
}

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

std::string exams_start_message(const json& taken) {
  std::string text = "Start now? The clock is already running on the server.";
  const json* marking = taken.is_object() ? json_find_member(taken, "marking") : nullptr;
  if (marking && json_get_double(*marking, "negative", 0) > 0)
    text += " Wrong answers lose marks - leave a question blank if you'd only be guessing.";
  return text;
}

QuizOptions exams_taken_to_store(const json& taken, Store& store) {
  store = Store();
  QuizOptions o;
  o.shuffle = false;
  o.shuffle_options = false;
  std::map<std::string, std::string> cases;  // case text -> its record id
  for (const json& item : array_of(taken, "questions")) {
    Question q = quizfile_question_from_item(item);
    if (!q.case_id.empty()) {
      auto [it, fresh] = cases.try_emplace(q.case_id);
      if (fresh) {
        json c = {{"bank_id", "exam"}, {"text", q.case_id}};
        it->second = json_get_string(store_put(store, "cases", c), "id");
      }
      q.case_id = it->second;
    }
    q.bank_id = "exam";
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
  const int seconds = json_get_int(taken, "seconds_left", 0);
  o.time_limit = seconds > 0 ? seconds : 0;
  o.title = json_get_string(taken, "title");
  const json* marking = json_find_member(taken, "marking");
  o.marking = marking_from_json(marking ? *marking : json::object());
  if (o.marking.cbm) o.confidence = true;  // as a local run asks for it
  return o;
}

bool exams_start(App& app, QuizScreenState& st) {
  const QuizOptions o = exams_taken_to_store(st.exam_taken, st.run_store);
  QuizSession session;
  if (!quiz_start(session, st.run_store, o, app.today)) {
    app_show_toast(app.toasts, "That exam has no questions.", true, app.app_time);
    return false;
  }
  quizui_begin_run(st, std::move(session), o.title, true);
  st.run_exam_code = json_get_string(st.exam_taken, "code");
  if (st.run_exam_code.empty()) st.run_exam_code = json_get_string(st.pending_action, "code");
  return true;
}
