// The exams page's replies read into what it shows: the "Exams I've set"
// lines, the results card's rows as owner and as taker, and a taken exam
// turned into a run store. Plain functions of JSON and a Store, no App and
// no drawing; any thread, each call on its own data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "core/store.h"
#include "quiz/answer.h"
#include "quiz/pick.h"

// "Exam set. Its code is ABC (5 questions)."
std::string exams_created_toast(const json& data);

// What an OK reply leaves in the page state: the "exams" of a "mine" reply
// (an empty array when absent or not a list); a "results" reply with the
// code it was asked for; a "take" reply (an empty object for a non-object).
json exams_mine_from_reply(const json& data);
json exams_results_from_reply(const json& data, const std::string& code);
json exams_taken_from_reply(const json& data);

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
ExamAttemptRow exams_attempt_row(const json& attempt);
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

// Everything the results card draws, read once per results reply.
struct ExamResultsView {
  std::string heading;
  std::string average;  // empty: no average line
  bool has_attempts = false;  // "attempts" is an array: the table shows
  std::vector<ExamAttemptRow> attempts;
  bool owner = false;
  std::vector<ExamStatRow> stats;
  bool closed = false;
  std::vector<ExamItemRow> items;
};
ExamResultsView exams_results_view(const json& results);

// "Start now? The clock is already running on the server.", with the
// negative-marking warning when "marking" "negative" is above 0.
std::string exams_start_message(const json& taken);
// Empties `store` and fills it with the taken exam's questions and cases
// (bank "exam", placeholders where the item carries no answer); the options
// run them in order with the server's time left, title and marking.
QuizOptions exams_taken_to_store(const json& taken, Store& store);
