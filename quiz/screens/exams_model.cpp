// The exams page's model: bodies, requests, replies and starting a taken exam.
#include "quiz/screens/exams_model.h"

#include <algorithm>
#include <utility>

#include "core/json_util.h"
#include "core/text.h"
#include "core/timeid.h"
#include "quiz/screens/quiz_run.h"

namespace {

// Held in 64 bits so that days * kDayMs in exams_closes is worked out in 64 bits: 365 days is
// 31,536,000,000 ms, more than an int32_t can hold.
constexpr int64_t kDayMs = 86'400'000;

struct ShowChoice {
  const char* label;
  const char* value;
};
// The position in this table is what `exam_show_answers` stores, so the order matters. A new row
// also needs the upper bound in clamp_index and the combo's loop on the page raised, both of which
// count three entries.
constexpr ShowChoice kShow[] = {
    {"Right after handing in", "after_submit"},
    {"Once I close the exam", "after_close"},
    {"Never (scores only)", "never"},
};

int32_t clamp_index(int32_t index) { return std::clamp<int32_t>(index, 0, 2); }

std::string results_code(const QuizScreenState& st) { return json_get_string(st.exam_results, "code"); }

// Asks for the student's list again. The "create", "close" and "delete" replies end with this,
// because each of them may have changed a row of that list.
bool send_mine(App& app, QuizScreenState& st) {
  return quizui_server_request(app, st, "mine", "exams/mine", json::object());
}

}  // namespace

const char* exams_show_label(int32_t index) { return kShow[clamp_index(index)].label; }
const char* exams_show_value(int32_t index) { return kShow[clamp_index(index)].value; }

void exams_clamp_fields(QuizScreenState& st, int32_t available) {
  // The inner max keeps the upper bound at 1 or more. With no questions available the range would
  // otherwise be 1..0, and std::clamp is undefined when the low bound is above the high one.
  st.exam_count = std::clamp<int32_t>(st.exam_count, 1, std::max<int32_t>(1, available));
  st.exam_minutes = std::clamp<int32_t>(st.exam_minutes, 0, 1440);
  st.exam_attempts = std::clamp<int32_t>(st.exam_attempts, 0, 100);
  st.exam_show_answers = clamp_index(st.exam_show_answers);
  st.exam_close_days = std::clamp<int32_t>(st.exam_close_days, 0, 365);
}

int64_t exams_closes(int32_t days, int64_t now_ms) { return days > 0 ? now_ms + days * kDayMs : 0; }

// Clamps the numbers again although the window does so each frame, so the body is in range whoever
// calls it. `now_ms` is passed in, which makes the result depend on the arguments alone.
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

// Sends every question of the bank unless fewer were asked for. With 40 live questions, a count of
// 10 goes through quiz_pick_questions and the bank's blueprint, while a count of 40 or more keeps
// the selected list as it is. The form stays open on each false return, so the student's entries
// are kept.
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
  // The code has to outlive the request: the "results" reply is stamped with it in
  // exams_apply_reply, and exams_start falls back to it when the taken exam carries no code.
  if (started) st.pending_action = body;
  return started;
}

bool exams_toggle_closed(App& app, QuizScreenState& st) {
  if (!st.exam_results.is_object()) return false;
  // "reopen" is the state now shown: a closed exam sends true and is opened again, an open one
  // sends false and is closed.
  return quizui_server_request(
      app, st, "close", "exams/close",
      {{"code", results_code(st)}, {"reopen", json_get_bool(st.exam_results, "closed", false)}});
}

bool exams_delete(App& app, QuizScreenState& st) {
  if (!st.exam_results.is_object()) return false;
  // Goes to the same address as closing, told apart by the "delete" flag. The tag of its own is
  // what lets exams_apply_reply drop the results card for this reply and not for a plain close.
  return quizui_server_request(app, st, "delete", "exams/close", {{"code", results_code(st)}, {"delete", true}});
}

bool exams_request_running(const QuizScreenState& st) {
  if (!st.request.valid()) return false;
  for (const char* tag : kExamsTags)
    if (st.request_tag == tag) return true;
  return false;
}

// A failed reply changes nothing here, so the list and the results card stay as they were.
bool exams_apply_reply(App& app, QuizScreenState& st, std::string_view tag, const ServerReply& reply) {
  if (!reply.ok) return false;
  if (tag == "create") {
    app_show_toast(app.toasts, exams_created_toast(reply.data), false, app.app_time);
    st.exams_mine = json::array();
    send_mine(app, st);
  } else if (tag == "mine") {
    st.exams_mine = exams_mine_from_reply(reply.data);
  } else if (tag == "results") {
    st.exam_results = exams_results_from_reply(reply.data, json_get_string(st.pending_action, "code"));
  } else if (tag == "close") {
    send_mine(app, st);
  } else if (tag == "delete") {
    // A null value is what hides the card, since draw_results_card draws only an object.
    st.exam_results = json();
    send_mine(app, st);
  } else if (tag == "take") {
    st.exam_taken = exams_taken_from_reply(reply.data);
    return true;
  }
  return false;
}

// The run store has to be filled first: the options returned name question ids that exist only
// there, and quiz_start looks them up in that store, not in the app's own.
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
