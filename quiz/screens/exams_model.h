// The exams page's model: its request bodies, its replies applied to the
// screen state, the lines and rows it shows, and starting a taken exam from
// the run store. No drawing; main thread (it changes the screen state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quiz/answer.h"
#include "quiz/pick.h"
#include "quiz/screens/quiz_screen.h"

// "Right after handing in", "Once I close the exam", "Never (scores only)".
const char* exams_show_label(int32_t index);
// "after_submit", "after_close", "never"; the index is kept within 0..2.
const char* exams_show_value(int32_t index);

// The "Set an exam" fields kept in range: questions 1..available (at least
// 1), minutes 0..1440, attempts 0..100, show 0..2, days 0..365.
void exams_clamp_fields(QuizScreenState& st, int32_t available);
// now + days x 86,400,000 when days > 0, else 0.
int64_t exams_closes(int32_t days, int64_t now_ms);
// The "create" body; the title is the trimmed field, else `bank_name`.
json exams_create_body(const QuizScreenState& st, const std::string& bank_name, const MarkingOptions& marking,
                       const json& package, int64_t now_ms);
// "Set it": sends the exam made from the bank's questions (every live one
// for an empty id); the window closes only when the request started.
bool exams_set_it(App& app, QuizScreenState& st, std::string_view bank_id);

// "Start" (take) or "My result" (results) for a code; `pending_action`
// becomes {"code"} only when the request started. A blank code sends nothing.
bool exams_ask(App& app, QuizScreenState& st, std::string_view code, bool take);
// "Close it now" / "Reopen it" of the shown results.
bool exams_toggle_closed(App& app, QuizScreenState& st);
// "Delete" of the confirmation; the card stays until the OK reply.
bool exams_delete(App& app, QuizScreenState& st);

// "Exam set. Its code is ABC (5 questions)."
std::string exams_created_toast(const json& data);
// Replies of the tags "create", "mine", "results", "close", "delete" and
// "take". True for an OK "take" reply: the start confirmation is wanted.
bool exams_apply_reply(App& app, QuizScreenState& st, std::string_view tag, const ServerReply& reply);

// The "Exams I've set" card: true when there is nothing to list.
bool exams_mine_empty(const json& mine);
// "Title  (ABC, 3 attempts, closed)".
std::string exams_mine_line(const json& row);

// The results card.
std::string exams_results_heading(const json& results);  // "title  -  code"
// "%d attempts, average %d%%"; empty without "average".
std::string exams_results_average(const json& results);
struct ExamAttemptRow {
  std::string user;
  std::string pct;     // "80%"
  std::string detail;  // "4/5, 2 min"
  std::string day;     // the local day of "at", "-" when unset; ", late" after
  bool late = false;
};
std::vector<ExamAttemptRow> exams_attempt_rows(const json& results);
// The owner's view: results with a "questions" array.
bool exams_owner_view(const json& results);
struct ExamStatRow {
  std::string pct;  // "%3d%%"
  bool hard = false;  // "p" below 0.4
  std::string stem;   // on one line, cut after 120 bytes
  bool low_discrimination = false;
};
// The 15 hardest questions, lowest "p" first (a missing "p" sorts as 1).
std::vector<ExamStatRow> exams_stat_rows(const json& results);
struct ExamItemRow {
  bool correct = false;
  std::string text;  // the answer, then "  - " and the explanation
};
// The taker's view: the items of every attempt that has them; none for the
// owner's view.
std::vector<ExamItemRow> exams_item_rows(const json& results);

// "Start now? The clock is already running on the server.", with the
// negative-marking warning when "marking" "negative" is above 0.
std::string exams_start_message(const json& taken);
// Empties `store` and fills it with the taken exam's questions and cases
// (bank "exam", placeholders where the item carries no answer); the options
// run them in order with the server's time left, title and marking.
QuizOptions exams_taken_to_store(const json& taken, Store& store);
// Starts the run on `run_store`; false (with the "That exam has no
// questions." toast) when nothing could start.
bool exams_start(App& app, QuizScreenState& st);
