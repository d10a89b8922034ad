// The Quizzes screen ("quizzes"): its one state record, the per-bank counts
// cache, the page dispatch, the moves between pages and the small widgets
// the pages share. Main thread, inside the screen's draw and badge slots.
#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/screen.h"
#include "core/store.h"
#include "net/server.h"
#include "quiz/exam_settings.h"
#include "quiz/finish.h"
#include "quiz/question.h"
#include "quiz/session.h"

// Pages of the Quizzes screen.
enum : int32_t {
  kQuizBankList = 0,
  kQuizBankPage = 1,
  kQuizStart = 2,
  kQuizRun = 3,
  kQuizResults = 4,
  kQuizEditor = 5,
  kQuizBrowser = 6,
  kQuizImport = 7,
  kQuizExport = 8,
  kQuizMakeQuestions = 9,
  kQuizStatistics = 10,
  kQuizOptions = 11,
  kQuizGroups = 12,
  kQuizExams = 13,
};

// One bank's counts; the empty id covers every bank.
struct QuizBankCounts {
  int32_t questions = 0;  // a practice pick of the bank and its sub-banks; all live questions for ""
  int32_t due = 0;
  int32_t wrong = 0;
  int32_t best_pct = -1;  // best full attempt; -1 none (always for "")
};

struct QuizScreenState {
  int32_t page = kQuizBankList;
  std::string bank_id;  // the current bank

  // Bank list (bank_list.h).
  std::set<std::string> collapsed_banks;
  std::string bank_filter;  // "Find a quiz"
  int64_t counts_generation = -1;
  int32_t counts_day = -1;
  std::map<std::string, QuizBankCounts> counts;
  std::vector<json*> banks;  // quiz_bank_list, rebuilt with counts
  bool new_quiz_open = false;
  bool rename_open = false;
  std::string new_quiz_name;
  std::string new_quiz_parent;  // full name; empty: a top-level bank
  std::string rename_bank_id;
  std::string rename_name;
  std::string delete_bank_id;  // waits for the confirmation

  // Bank page: the recent scores of recent_bank at recent_generation.
  std::string recent_bank;
  int64_t recent_generation = -1;
  std::vector<const json*> recent_attempts;

  // Start page form.
  std::string start_bank;  // empty: every bank
  int32_t start_mode = 0;
  int32_t start_count = 20;
  int32_t start_minutes = 0;
  int32_t start_seconds_each = 0;
  std::set<std::string> start_tags;
  std::set<std::string> start_kinds;
  int32_t start_difficulty = 0;
  int32_t start_status = 0;
  int32_t start_marking = 0;
  bool start_confidence = false;
  int32_t start_option_order = 0;
  bool start_exam = false;
  bool start_full_form = false;

  // Quiz run.
  QuizSession run_session;
  bool run_server_exam = false;
  Store run_store;  // a server exam's questions; never saved or synced
  std::string run_title;
  int32_t run_index = 0;  // the item shown
  StoredAnswer run_answer;  // the working answer (choice -1, self-mark -1)
  int64_t run_item_started_ms = 0;
  int64_t run_paused_ms = 0;
  bool run_checked = false;
  bool run_hand_in_open = false;
  bool run_self_marking = false;
  std::future<std::string> run_ai_mark;  // the AI marking job
  std::string run_ai_mark_item;

  // Results and mistakes review.
  QuizResult run_result;
  int32_t review_index = -1;
  json server_verdict;
  std::future<std::string> followup_job;
  std::string followup_text;

  // Question editor.
  Question editor_question;
  int32_t editor_return_page = kQuizBankPage;
  bool editor_just_opened = false;
  std::string editor_tags;
  std::string editor_key_points;
  std::string editor_value;
  std::string editor_tolerance;
  std::string editor_case_text;
  std::vector<std::string> editor_blanks;  // one text per gap, answers joined with " | "
  int32_t editor_case_mode = 0;
  bool editor_explain_options = false;

  // Question browser.
  int32_t browse_return_page = kQuizBankPage;
  std::string browse_key = "\x01";  // equals no real key: the next draw lists again
  std::string browse_search;
  std::string browse_tag;
  std::string browse_kind;
  int32_t browse_status = 0;
  std::vector<std::string> browse_ids;
  std::set<std::string> browse_selected;

  // Import.
  std::string import_bank_id;
  int32_t import_return_page = kQuizBankList;
  std::string import_path;
  std::string import_content;
  std::string import_paste_text;
  std::string import_error;
  bool import_done = false;
  int32_t import_added = 0;

  // Export and print.
  std::string export_bank_id;
  std::vector<std::string> export_question_ids;
  std::string export_title = "Practice exam";
  int32_t export_return_page = kQuizBankPage;
  bool export_answers = true;
  bool export_explanations = false;

  // Make questions.
  std::string make_bank_id;
  int32_t make_source_kind = 0;  // 0 "Text / a file"
  std::string make_source_text;
  std::string make_source_title;
  int32_t make_return_page = kQuizBankPage;
  int32_t make_count = 10;
  std::future<std::string> make_job;
  std::vector<Question> make_batch;

  // Statistics.
  std::string stats_bank_id;
  bool stats_valid = false;

  // Bank options.
  bool options_loaded = false;
  ExamSettings options_settings;
  std::string blueprint_text;

  // The one server request.
  std::future<ServerReply> request;
  std::string request_tag;

  // Study groups and set exams.
  std::string share_bank_id;
  bool groups_asked = false;
  std::string exam_code;
  bool exam_form_open = false;
  std::string exam_title;
  int32_t exam_count = 0;
  int32_t exam_minutes = 0;
  int32_t exam_attempts = 1;
  int32_t exam_show_answers = 0;
  int32_t exam_close_days = 0;
};

class QuizzesScreen : public Screen {
 public:
  QuizzesScreen(const char* id, const char* title, bool listed) : id_(id), title_(title), listed_(listed) {}
  const char* id() const override { return id_; }
  const char* title() const override { return title_; }
  bool listed() const override { return listed_; }
  void draw(App& app) override;
  int badge(App& app) override;
  bool busy(App& app) override;
  QuizScreenState state;

 private:
  const char* id_;
  const char* title_;
  bool listed_;
};

void quizui_draw(App& app, QuizScreenState& st);
int quizui_badge_count(App& app, QuizScreenState& st);
bool quizui_is_busy(QuizScreenState& st);
// Rebuilt only when the Store's generation or the day changes.
void quizui_refresh_counts(App& app, QuizScreenState& st);
// The bank's cached counts; zeros and no best for a bank not in the cache.
QuizBankCounts quizui_counts_of(const QuizScreenState& st, const std::string& bank_id);

void quizui_set_page(QuizScreenState& st, int32_t page);
void quizui_open_bank(QuizScreenState& st, std::string_view bank_id);
void quizui_open_import(QuizScreenState& st, std::string_view bank_id, int32_t return_page);
void quizui_open_export(QuizScreenState& st, std::string_view bank_id, const std::vector<std::string>& question_ids,
                        int32_t return_page);
void quizui_open_make_questions(QuizScreenState& st, std::string_view bank_id, int32_t return_page);
void quizui_open_statistics(QuizScreenState& st, std::string_view bank_id);
void quizui_open_editor(App& app, QuizScreenState& st, std::string_view question_id, std::string_view bank_id,
                        int32_t return_page);
// For other screens: the make-questions page on a source, then this screen.
void quizui_make_questions_from(App& app, QuizScreenState& st, std::string_view bank_id, std::string source_text,
                                std::string source_title);

// The minimum entries of the question's kind; "tf" and "tfr" get exactly
// True and False.
void question_apply_kind_defaults(Question& q);

// The borderless back button; Escape too while no field has the keyboard
// and no popup is open.
bool quizui_back_button(const char* label);
// The bank's full name; "All quizzes" for an empty id or a bank gone.
std::string quizui_bank_name(App& app, std::string_view bank_id);
// A combo of the live banks, indented by depth; returns the preview text.
std::string quizui_bank_picker(App& app, const char* label, std::string& selected, bool allow_none,
                               const char* none_label);
std::string quizui_leaf_name(std::string_view name);
int32_t quizui_name_depth(std::string_view name);
// "m:ss" below an hour, else "h:mm:ss"; negative counts as 0.
std::string quizui_time_text(int32_t seconds);
// "A".."Z", the index clamped to 0..25.
std::string quizui_option_letter(int32_t index);
void quizui_wrapped_text(const std::string& text);
std::string quizui_join(const std::vector<std::string>& list, std::string_view separator);
// True when the bank id names a live bank.
bool quizui_bank_is_live(App& app, std::string_view bank_id);
