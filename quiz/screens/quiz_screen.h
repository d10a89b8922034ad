// The Quizzes screen ("quizzes"): its one state record, the per-bank counts
// cache, the page dispatch, the moves between pages and the small widgets
// the pages share. Main thread, inside the screen's draw and badge slots.
#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/screen.h"
#include "core/store.h"
#include "ai/client.h"
#include "ai/material/questions.h"
#include "exchange/print/print.h"
#include "exchange/questions/quiz_file.h"
#include "net/server.h"
#include "quiz/counts.h"
#include "quiz/exam_settings.h"
#include "quiz/finish.h"
#include "quiz/question.h"
#include "quiz/question_search.h"
#include "quiz/screens/chat_model.h"
#include "quiz/screens/groups_model.h"
#include "quiz/session.h"
#include "quiz/stats.h"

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

struct QuizImportWork;  // import_page.h
struct QuizExportWork;  // export_page.h
struct QuizMakeWork;    // make_questions.h

struct QuizScreenState {
  int32_t page = kQuizBankList;
  std::string bank_id;  // the current bank

  // Bank list (bank_list.h).
  std::set<std::string> collapsed_banks;
  std::string bank_filter;  // "Find a quiz"
  QuizCounts counts;          // the per-bank counts, following the Store
  std::vector<json*> banks;  // quiz_bank_list, rebuilt when the banks change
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

  // Start page form (start_page.cpp); kept between visits.
  std::string start_bank;  // empty: every bank
  bool start_full_form = false;
  int32_t start_mode = 0;  // 0 Practice, 1 Exam, 2 Mock exam, 3 Review, 4 Mistakes, 5 Custom
  int32_t start_count = 20;  // 0: all
  int32_t start_minutes = 0;
  int32_t start_seconds = 0;  // each question; 0 none
  std::set<std::string> start_topics;
  std::set<std::string> start_kinds;
  int32_t start_difficulty = 0;
  int32_t start_status = 0;
  int32_t start_marking = 0;
  bool start_confidence = false;
  bool start_keep_order = false;
  bool start_exam = false;
  // A start asked for by another screen while a run was unfinished; it waits
  // for the student's answer to "qz_replace".
  bool start_pending = false;
  QuizOptions start_pending_options;

  // Quiz run (run_page.cpp).
  QuizSession run_session;
  uint64_t run_serial = 0;  // counts runs started; an AI mark names the run it was asked for
  std::string run_title;
  size_t run_index = 0;  // the item shown
  bool run_checked = false;
  StoredAnswer run_answer;  // the working answer of the shown item
  bool run_loaded = false;
  int64_t run_shown_at = 0;  // ms since 1970
  bool run_hand_in = false;
  bool run_time_up = false;  // the time's-up notice was shown for this run
  bool run_self_marking = false;
  size_t run_self_index = 0;
  std::string run_message;
  bool run_server_exam = false;
  Store run_store;  // a server exam's questions; never saved or synced
  std::string run_exam_code;
  QuizResult run_result;
  // The AI marking request: its reply and the run and item it was asked for.
  std::future<AiReply> run_marking_job;
  uint64_t run_marking_serial = 0;
  size_t run_marking_index = 0;

  // Results and mistakes review (results_page.cpp, review_page.cpp).
  int32_t review_index = -1;
  json exam_reply;  // the server's verdict on a handed-in exam; null until it arrives
  std::shared_future<AiReply> followup;
  json pending_share;
  bool groups_requested = false;

  // Question editor (question_editor.cpp).
  Question editor_question;
  int32_t editor_return_page = kQuizBankPage;
  bool editor_just_opened = false;
  std::string editor_tags_text;
  std::string editor_keywords_text;
  std::string editor_value_text;
  std::string editor_tolerance_text;
  std::vector<std::string> editor_blank_texts;  // one text per gap, answers joined with " | "
  std::string editor_case_text;
  int32_t editor_case_mode = 0;  // 0 no case, 1 a new case, 2 an existing case
  bool editor_explain_options = false;

  // Question browser (question_browser.cpp).
  int32_t browse_return_page = kQuizBankPage;
  std::string browse_key = "\x01";  // equals no real key: the next draw lists again
  int64_t browse_generation = -1;
  std::string browse_search;
  int32_t browse_kind = 0;    // 0 every kind, n the n-th kind id
  int32_t browse_status = 0;  // 0..5
  std::string browse_topic;
  std::vector<std::string> browse_ids;
  std::set<std::string> browse_selected;
  std::string browse_move_target;
  std::string browse_tag_text;
  QuestionSearchWork browse_work;  // the source of the searches and the worker's job
  double browse_busy_since = -1;   // app time since which a newer list is awaited; -1 none

  // Import questions page (import_page.cpp).
  std::string import_path;     // the file chosen; emptied when text is pasted
  std::string import_content;  // the file's bytes or the pasted text
  std::string import_name;     // a new quiz's name
  std::string import_paste_text;
  std::string import_bank_id;  // "Into"; empty: a new quiz
  std::string import_error;
  QuizImportResult import_result;
  bool import_done = false;  // the result is shown instead of the input
  int32_t import_return_page = kQuizBankList;
  std::shared_ptr<QuizImportWork> import_work;  // reads, detection and the import under way

  // Export and print page (export_page.cpp).
  int32_t export_format = 0;
  std::string export_bank_id;  // empty: every quiz
  std::vector<std::string> export_question_ids;
  PrintOptions export_print;  // title, subtitle, answer key, explanations, shuffle, seed
  int32_t export_return_page = kQuizBankPage;
  std::shared_ptr<QuizExportWork> export_work;  // the writer under way

  // Make-questions page (make_questions_page.cpp).
  int32_t make_source_kind = 0;  // 0 "Text / a file", 1 "A note", 2 "Flashcards", 3 "Like my mistakes"
  std::string make_source_text;
  std::string make_source_title;
  std::string make_bank_id;  // "Into"; empty: a new quiz
  std::string make_note_id;
  std::string make_deck_id;
  ExamQuestionRequest make_request;  // count .. cases; its kinds stay empty
  std::set<std::string> make_kinds;
  std::shared_future<AiReply> make_reply;  // the request out, until the check step takes it
  int32_t make_return_page = kQuizBankPage;
  std::shared_ptr<QuizMakeWork> make_work;  // a file's read, a deck's questions, the page's look-ups

  // Checking new questions (check_questions.cpp).
  QuestionBatch check_batch;
  std::vector<uint8_t> check_ticks;  // one per question: 1 add, 0 leave out
  bool check_open = false;

  // Statistics (statistics_page.cpp).
  std::string stats_bank_id;
  int32_t stats_days = 0;  // 0 all time, 30 or 90
  QuizBankStats stats;
  int64_t stats_generation = 0;
  bool stats_valid = false;
  QuizStatsWorker stats_worker;  // works them out off the frame
  std::string stats_shown_bank;  // the bank and period `stats` is of
  int32_t stats_shown_days = -1;

  // Bank options (options_page.cpp).
  bool options_loaded = false;
  ExamSettings options_settings;
  std::string blueprint_text;

  // The one server request (server_request.cpp).
  std::future<ServerReply> request;
  std::string request_tag;
  int32_t request_polled_frame = 0;  // last frame that started or polled it

  // Study groups and set exams.
  std::string share_bank_id;
  // The groups page (groups_model.h); pending_share is the score to share.
  json groups;  // the last list reply's "groups"; null before the first
  GroupsView groups_view;  // the cards drawn from groups
  std::string new_group_name;
  std::string join_code;
  json pending_action = json::object();  // what a confirmation refers to; {"code"} of the exam last asked for
  json groups_copy_sent;  // {"group", "key", "title"} of the running copy
  json board_rows;
  std::string board_title;
  GroupChat chat;  // the group chat (chat_model.h)
  std::string exam_code;
  bool exam_form_open = false;
  std::string exam_title;
  int32_t exam_count = 0;
  int32_t exam_minutes = 0;
  int32_t exam_attempts = 1;
  int32_t exam_show_answers = 0;
  int32_t exam_close_days = 0;

  // Server-marked exams (exams_model.cpp).
  json exams_mine;      // "exams" of the last "mine" reply; null until one came
  json exam_results;    // the last "results" reply with its "code"; null shows none
  json exam_taken;      // the last "take" reply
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
// The pages of their own files, one frame each.
void quizui_question_editor(App& app, QuizScreenState& st);
void quizui_question_browser(App& app, QuizScreenState& st);
void quizui_options_page(App& app, QuizScreenState& st);
void quizui_statistics_page(App& app, QuizScreenState& st);
void quizui_import_page(App& app, QuizScreenState& st);
void quizui_export_page(App& app, QuizScreenState& st);
void quizui_make_questions_page(App& app, QuizScreenState& st);
// Study groups (page 12): the groups page, or the open group chat instead.
void groups_page(App& app, QuizScreenState& st);
void groups_chat(App& app, QuizScreenState& st);
// True when the student is connected to their server; otherwise draws the
// "Connect to your server first" card and returns false.
bool groups_connect_first(App& app);
// Set exams (page 13), and the confirmation that starts a taken exam.
void exams_page(App& app, QuizScreenState& st);
void exams_start_confirmation(App& app, QuizScreenState& st);
// Takes a finished make-questions reply and draws "Check the new questions";
// every frame after the page, whatever the page.
void quizui_check_new_questions(App& app, QuizScreenState& st);
// The Quizzes screen's file-drop handler: question files go to the import
// page, documents (on the import or make-questions page) to make-questions.
// True when the screen took the file.
bool quizui_take_dropped_file(App& app, QuizScreenState& st, const std::string& path);
int quizui_badge_count(App& app, QuizScreenState& st);
bool quizui_is_busy(QuizScreenState& st);
// Brings the counts up to the Store and the day (quiz/counts.h): a change
// elsewhere costs next to nothing, a full read runs on a worker.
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
// Rounded half away from zero; 0 for what isn't a number.
int32_t quizui_round_whole(double x);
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
