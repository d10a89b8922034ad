// Record helpers shared by many screens: subjects and tasks, study sessions
// with day totals and streaks, question banks with drafts and attempts, and
// the orphan sweep.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/store.h"

// Subjects, exams and tasks.

std::string records_subject_name(Store& s, std::string_view subject_id);
json& records_add_subject(Store& s, const std::string& name, int exam_day);
bool records_has_exam_estimate(const json& subject);
// Day number of the estimated exam; -1 without an estimate.
int records_exam_estimate_day(const json& subject);
json& records_add_task(Store& s, const std::string& title, const std::string& subject_id, int due_day,
                       int minutes);
void records_set_task_done(Store& s, std::string_view task_id, bool done, int day);
// Open tasks due on or before the day (overdue ones included).
int records_count_due_tasks(Store& s, int day);
std::vector<json*> records_due_tasks(Store& s, int day);

// Study sessions, day totals and streaks.

struct FocusSessionLog {
  std::string subject_id;
  std::string task_id;
  std::string block_id;
  int32_t minutes = 0;
  int32_t planned = 0;
  std::string mode;
  bool completed = false;
  int64_t started_at = 0;
  std::vector<std::string> tags;
  int32_t blocked = 0;
  int32_t permits = 0;
};

// Per-thread sums by day, rebuilt when a session or day counter changed (or
// the store's journal can't tell).
struct DayTotals {
  StoreCursor cursor;
  std::unordered_map<int, int64_t> minutes;
  std::unordered_map<int, int64_t> reviews;
};

const DayTotals& records_day_totals(const Store& s);
int64_t records_minutes_on_day(const Store& s, int day);
int64_t records_reviews_on_day(const Store& s, int day);
bool records_studied_on_day(const Store& s, int day);
// Consecutive study days ending today, or yesterday when today has none yet.
int records_streak_days(const Store& s, int today);
void records_log_minutes(Store& s, const std::string& subject_id, int minutes, int day,
                         const std::string& task_id, const std::string& block_id);
// The new session's id; empty when nothing was stored.
std::string records_save_focus_session(Store& s, const FocusSessionLog& log, int day);
void records_set_session_notes(Store& s, std::string_view session_id, int score, const std::string& note,
                               const std::vector<std::string>& tags);

// Question banks, drafts and attempts.

// A multiple-choice or true/false question before it is stored.
struct QuestionDraft {
  std::string stem;
  std::vector<std::string> options;
  int32_t answer = -1;  // index into options; -1 for none
  std::string explanation;

  bool is_valid() const;
};

// Per-thread counts by bank, following the store's journal: a changed
// question moves its count, changed attempts give the bests again; a walk
// over every question only when the journal can't be followed.
struct BankStats {
  StoreCursor cursor;
  std::unordered_map<std::string, std::string> question_bank;  // live question id -> its "bank_id"
  std::unordered_map<std::string, int64_t> question_counts;
  std::unordered_map<std::string, int> best_pct;
};

json& records_add_bank(Store& s, const std::string& name, const std::string& description);
json& records_add_bank_question(Store& s, const std::string& bank_id, const QuestionDraft& draft);
QuestionDraft records_question_draft_from_json(const json& value);
// Same stem and options in the same order, ignoring outer white space and ASCII case.
std::string records_question_key(const QuestionDraft& draft);
// Adds the valid drafts that the bank doesn't hold yet; a missing bank is made
// first. Gives the number added.
int records_add_questions(Store& s, const std::string& bank_id, const std::vector<QuestionDraft>& drafts,
                          int* skipped, const std::string& bank_name, std::string* bank_id_used = nullptr);
const BankStats& records_bank_stats(const Store& s);
int64_t records_bank_question_count(const Store& s, const std::string& bank_id);
// Best percentage over the bank's full attempts; -1 when there is none.
int records_bank_best_pct(const Store& s, const std::string& bank_id);
// What one live attempt gives its bank's best: its whole percentage, or -1
// when it doesn't count (not full, or its score doesn't fit its total).
int records_attempt_best_pct(const json& attempt);
// Up to n whole percentages of the bank's attempts, newest first.
std::vector<int> records_recent_attempt_pcts(const Store& s, std::string_view bank_id, int n);

// Records ordered by a "::" path of each (text_path_sort_key): every one
// followed directly by the ones inside it.
std::vector<json*> records_sort_by_path(std::vector<json*> records, std::string (*path)(const json&));
// Sets "done" and "done_day" (-1 when not done) of a live record and touches it.
void records_set_done(Store& s, std::string_view collection, std::string_view id, bool done, int day);

// Orphan sweep: deletes live children whose parent is a tombstone. The sweep
// takes a deleted task's study blocks only while they are still planned.

int records_remove_orphans(Store& s, std::string_view child_collection, std::string_view key,
                           std::string_view parent_collection);
int records_sweep_orphans(Store& s);
