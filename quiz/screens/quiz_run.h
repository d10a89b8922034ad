// Taking a quiz on the Quizzes screen: the server requests of the screen,
// the start page (page 2), the answer widgets, the marking of written
// answers, the run page (page 3), the results page (page 4) and the review
// of one item. Main thread, inside the screen's draw slot, except where a
// function says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ai/client.h"
#include "app/app.h"
#include "core/store.h"
#include "net/server.h"
#include "quiz/answer.h"
#include "quiz/exam_settings.h"
#include "quiz/finish.h"
#include "quiz/pick.h"
#include "quiz/question.h"
#include "quiz/screens/quiz_screen.h"
#include "quiz/session.h"
#include "quiz/shown.h"

// Server requests (server_request.cpp). At most one in flight for the
// screen; a request whose tag nobody polled in the last frame is abandoned
// by the next start.
bool quizui_server_request(App& app, QuizScreenState& st, std::string_view tag, std::string_view path,
                           const json& body);
// True exactly once per request, in the first frame its reply is there.
bool quizui_server_poll(QuizScreenState& st, std::string_view tag, ServerReply& reply);
// The request's body on its worker thread.
ServerReply quizui_server_thread(const std::string& server, const std::string& token, const std::string& path,
                                 const json& body);

// Start page (start_page.cpp).
void quizui_start_page(App& app, QuizScreenState& st);
void quizui_quick_start_page(App& app, QuizScreenState& st);
// Starts a local run; false (and the current run untouched) when nothing
// can be drawn.
bool quizui_start_run(App& app, QuizScreenState& st, const QuizOptions& options);
// Makes the session the current run, from its first question, and shows the
// run page; server_exam marks a run that the server marks.
void quizui_begin_run(QuizScreenState& st, QuizSession&& session, const std::string& title, bool server_exam);
// A copy of the options for starting again (results page).
QuizOptions quiz_options_copy_construct(const QuizOptions& options);
// A run that was started and neither handed in nor left.
bool quizui_run_unfinished(const QuizScreenState& st);
// Entry points for other screens.
void quizui_open_quiz(App& app, QuizScreenState& st, std::string_view bank_id,
                      const std::vector<std::string>& question_ids);
bool quizui_start_quick(App& app, QuizScreenState& st, std::string_view bank_id, std::string_view mode);

// start_page.cpp: what the start page knows of its bank, and the options
// each form and mode starts with; plain, so they are tested without drawing.
struct QuizStartBank {
  std::string id;    // empty: every bank
  std::string name;  // "All quizzes" for every bank
  ExamSettings settings;
  QuizBankCounts counts;
};
// The bank of start_bank from the Store and the counts cache; start_bank is
// emptied when it names no live bank.
QuizStartBank quizui_start_bank(App& app, QuizScreenState& st);
// The number the full form's Start needs: the bank's questions, due or wrong.
int32_t quizui_start_available(const QuizScreenState& st, const QuizStartBank& bank);
// Holds the fields the full form's mode shows within their ranges.
void quizui_start_hold(QuizScreenState& st, int32_t available);
QuizOptions quizui_full_form_options(const QuizScreenState& st, const QuizStartBank& bank);
// The quick form: the number of questions it offers, its options and the
// Start button's text.
int32_t quizui_quick_count(const QuizScreenState& st, const QuizStartBank& bank);
QuizOptions quizui_quick_form_options(const QuizScreenState& st, const QuizStartBank& bank);
std::string quizui_quick_start_label(const QuizScreenState& st, const QuizStartBank& bank);
// The entry points' options: a practice quiz of the bank, and one in a mode.
QuizOptions quizui_bank_quiz_options(App& app, std::string_view bank_id, const std::vector<std::string>& question_ids);
QuizOptions quizui_quick_mode_options(App& app, std::string_view bank_id, std::string_view mode);
// The "qz_replace" confirmation of a start waiting for an unfinished run;
// drawn every frame, whatever the page.
void quizui_start_pending_confirm(App& app, QuizScreenState& st);

// server_request.cpp: the poll that also shows a failed reply as an error
// notice (the one without the App leaves that to its caller).
bool quizui_server_poll(App& app, QuizScreenState& st, std::string_view tag, ServerReply& reply);

// Answer widgets (answer_widgets.cpp).
// Draws the answer area of the question into run_answer; true when Enter
// was pressed in one of its one-line fields.
bool quizui_answer_widgets(QuizScreenState& st, const Question& q, const QuizItem& item, bool locked);
bool quizui_option_row(const char* id, const std::string& text, const std::string& letter, bool selected,
                       int32_t mark, bool disabled);
// The letter of the position the item shows the option at; "?" when not
// shown (quiz_shown_letter).
std::string quizui_option_letter_at(const QuizItem& item, int32_t option);
// "True or false?" and the other instruction lines; empty for "mcq".
std::string question_kind_instruction(std::string_view kind);
// Whether the answer counts as given for the kind ("order": as stored).
bool quizui_answer_given(const Question& q, const StoredAnswer& a);
// The blank answer of the question's kind for the item.
StoredAnswer quizui_blank_answer(const Question& q, const QuizItem& item);

// Marking written answers (answer_feedback.cpp).
void quizui_answer_feedback(App& app, QuizScreenState& st, Store& store, const Question& q, const QuizItem& item);
void quizui_self_marking_page(App& app, QuizScreenState& st);
// Writes the student's self-mark (1 matched, 0 not) into item `index` of the
// run; once the run is finished also into its stored attempt and "qstate".
void quizui_apply_self_mark(App& app, QuizScreenState& st, Store& store, size_t index, int32_t self);
// The AI marking worker's body: one AI job, blocking until it ends.
struct QuizAiMarkRequest {
  AiConfig config;
  std::string prompt;
};
AiReply quizui_ai_mark_request(const QuizAiMarkRequest& request);
// answer_feedback.cpp: the verdict of a mark, "Correct!", "Partly right (67%)",
// "Not quite" or "Not answered".
std::string quizui_verdict_text(const AnswerMark& mark, bool answered);
// Takes a finished AI mark and applies it to the run and item it was asked
// for; called every frame.
void quizui_poll_ai_mark(App& app, QuizScreenState& st);

// Run page (run_page.cpp).
void quizui_run_page(App& app, QuizScreenState& st);
void quizui_run_keep_answer(QuizScreenState& st);
void quizui_run_go_to(QuizScreenState& st, size_t index);
int32_t quizui_run_palette(QuizScreenState& st, size_t current);
void quizui_hand_in(App& app, QuizScreenState& st);
// Seconds left for the shown question; only meaningful with seconds_each.
int32_t quizui_question_seconds_left(const QuizScreenState& st, int64_t now_ms);
// run_page.cpp: the page's actions, callable without drawing it.
// Items answered, the working answer counting for the shown one.
size_t quizui_run_answered(const QuizScreenState& st);
// The Store the run's questions live in: the server exam's own, else the App's.
Store& quizui_run_store(App& app, QuizScreenState& st);
// Practice "Stop": hands in when anything was answered, else drops the run.
void quizui_run_stop(App& app, QuizScreenState& st);
// Exam "Leave", confirmed: drops the run.
void quizui_run_leave(App& app, QuizScreenState& st);
// "Make a flashcard of it" for the shown item.
void quizui_run_make_card(App& app, QuizScreenState& st);
// "Flag it": the shown item and its question's record in the store.
void quizui_run_toggle_flag(QuizScreenState& st, Store& store);
// Writes the trimmed text as the question's "report" and empties the text;
// false (text kept) when it is blank or the question is gone.
bool quizui_run_save_report(Store& store, std::string_view question_id, std::string& text);

// Results page and review (results_page.cpp, review_page.cpp).
void quizui_results_page(App& app, QuizScreenState& st);
void quizui_review_page(App& app, QuizScreenState& st, size_t index);
// The student's answer and one option under the letters shown
// (quiz_shown_answer, quiz_shown_option).
std::string quizui_answer_text(const Question& q, const QuizItem& item, const StoredAnswer& a);
std::string quizui_option_label(const Question& q, const QuizItem& item, int32_t option);
std::string quizui_strip_option_letters(std::string_view text);
// "150", "13.4", "13.33": at most two decimals, trailing zeros dropped.
std::string quizui_points_text(double points);

// results_page.cpp: the texts of the ordinary form, built without drawing.
// The whole percentage of the newest attempt stored before this run's own
// with the same "bank_id"; -1 when the run isn't of exactly one bank, wasn't
// stored, has no bank or none came before it.
int32_t quizui_previous_attempt_pct(Store& s, const QuizSession& session, const QuizResult& r);
// "72%, up from 60% last time. 14 minutes.", translated.
std::string quizui_results_summary(Store& s, const QuizSession& session, const QuizResult& r);
// "14 minutes." (rounded, halves up) or "Under a minute.", translated.
std::string quizui_minutes_text(int64_t ms);
// "13.4 of 20 points (part marks)"; empty when the line is left out.
std::string quizui_points_line(const QuizResult& r, const MarkingOptions& marking);
struct QuizTopicRow {
  std::string tag;
  double average = 0;  // total / count
  double total = 0;
  int32_t count = 0;
};
// Weakest first, ties by tag.
std::vector<QuizTopicRow> quizui_topic_rows(const QuizResult& r);
// One row of the questions to go over or of the ones got right.
struct QuizResultRow {
  size_t item = 0;
  int32_t state = 0;  // mistakes: 0 not answered, 1 part right, 2 wrong
  std::string stem;   // one line
  std::string line;   // mistakes: "You: ... . Answer: ...", translated
};
struct QuizResultRows {
  std::vector<QuizResultRow> mistakes;
  std::vector<QuizResultRow> right;
};
QuizResultRows quizui_result_rows(Store& s, const QuizSession& session);
// Cards of the missed questions; gives the notice to show.
std::string quizui_cards_of_mistakes(Store& s, const std::vector<std::string>& question_ids, int day);
// The score offered for sharing with a study group.
json quizui_share_payload(const QuizSession& session, const QuizResult& r);
// Hand-in form: the stem of a handed-in question from the exam's own
// questions; "Question" when it is unknown or has no stem.
std::string quizui_handed_in_stem(Store& exam_store, std::string_view question_id);
