// Question files: the own quiz file ("vizivudader-quiz"), telling a file's
// format, the one import every question file goes through, its summary line,
// quizzes shared in a study group, and choosing the questions of a bank tree.
// Main thread (Store access), except the import's read stage
// (quizfile_import_read) and quizfile_detect_format: any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"
#include "core/store.h"
#include "exchange/questions/ai_questions.h"
#include "quiz/question.h"

// What one question import did.
struct QuizImportResult {
  int32_t added = 0;          // stored: new and changed questions
  int32_t already_there = 0;  // the same or a near-identical question was there
  int32_t skipped = 0;        // rejected
  int32_t cases_added = 0;
  int32_t banks_made = 0;             // live banks after minus before
  std::vector<std::string> messages;  // one per rejected item, from the readers
  std::string error;                  // set when nothing could be imported
  std::string bank_id;                // where the import went
};

// The own quiz file of the live questions of the ids (in their order), with
// their banks and case studies: sorted keys, one blank of indent.
std::string quizfile_export_json(Store& s, const std::vector<std::string>& question_ids);
// The live questions of the ids, in their order; others are passed over.
std::vector<Question> quizfile_load_questions(Store& s, const std::vector<std::string>& question_ids);
// Imports an own quiz file into the target bank (or empty: a bank named by
// the file's banks, or by `default_name`); any other text is read as an AI
// reply. A file's question or case id is kept only when it is a record id
// (32 lower-case hex digits) that no deleted record holds.
QuizImportResult quizfile_import_json(Store& s, std::string_view bytes, const std::string& target_bank_id,
                                      const std::string& default_name);
// A question of an exam as the server hands it out (no answers).
Question quizfile_question_from_item(const json& item);

// "json", "qti", "gift", "csv", "markdown", "aiken", or "" when not told,
// from the path's extension and the bytes.
std::string quizfile_detect_format(std::string_view path, std::string_view bytes);
// Reads the file in its format and stores its questions and case studies
// into the target bank (or the bank `default_name` names, "Imported" when
// empty), leaving out near-duplicates.
QuizImportResult quizfile_import(Store& s, std::string_view bytes, std::string_view path,
                                 const std::string& target_bank_id, const std::string& default_name);

// The import in two stages: quizfile_import_read reads the file into
// questions without the Store (any thread); quizfile_import_store_step then
// stores them a slice at a time (main thread). Run back to back they are
// quizfile_import.

// An own quiz file's entries as read.
struct QuizFileBank {
  std::string ref;                  // the file's "id"
  std::optional<std::string> name;  // none: the import's default name
  std::optional<json> options;
};
struct QuizFileCase {
  std::string id, bank_ref, title, text;
};
struct QuizFileQuestion {
  Question q;  // the bank and case ids still the file's
  std::string bank_ref;
  std::string file_id;
};

// A question file read, nothing stored.
struct QuizImportRead {
  std::string format;               // quizfile_detect_format's
  QuizImportResult result;          // the readers' messages; error set when nothing is to be stored
  std::vector<Question> questions;  // a reader's questions (every format but "json")
  bool own_file = false;            // "json": an own quiz file (else an AI reply)
  std::vector<QuizFileBank> file_banks;
  std::vector<QuizFileCase> file_cases;
  std::vector<QuizFileQuestion> file_questions;
  QuestionBatch reply;  // "json" that is no own file: an AI reply's questions
};
QuizImportRead quizfile_import_read(std::string_view bytes, std::string_view path);
// The own-file half of it (also an AI reply's list).
QuizImportRead quizfile_import_read_json(std::string_view bytes);

// A read file being stored.
struct QuizImportStore {
  QuizImportRead read;
  std::string target_bank_id;
  std::string default_name;
  QuizImportResult result;  // final once `finished`
  size_t done = 0;          // questions handled so far
  size_t total = 0;         // questions to handle
  bool finished = false;
  // Where the storing is.
  bool begun = false;
  size_t next_bank = 0, next_case = 0, next_question = 0;
  int64_t banks_before = 0;
  std::string parent;                          // own file: the target bank's name
  std::map<std::string, std::string> banks;    // own file: file reference -> bank id
  std::map<std::string, std::string> cases;    // case text (own file: file case id) -> "cases" id
  std::map<std::string, std::unique_ptr<QuestionDuplicateIndex>> duplicates;  // by bank id
  std::string scan_bank;   // the bank whose index is being read; empty when none
  std::string scan_after;  // the last question id read into it
  bool scan_started = false;
};
QuizImportStore quizfile_import_store_begin(QuizImportRead read, std::string target_bank_id,
                                            std::string default_name);
// Stores items until the budget is spent (at least one item per call);
// true once everything is stored and `result` is final.
bool quizfile_import_store_step(Store& s, QuizImportStore& job, std::chrono::microseconds budget);
// Reads the bank's questions into its duplicate index a slice at a time;
// true once the index is whole. Shared by both halves of the step.
bool quizfile_import_index_ready(Store& s, QuizImportStore& job, const std::string& bank_id,
                                 std::chrono::steady_clock::time_point deadline);
// The own-file half of the step.
bool quizfile_import_store_own_step(Store& s, QuizImportStore& job, std::chrono::steady_clock::time_point deadline);

// "3 questions added, 1 case, 2 already there, 1 skipped, 1 quiz made." or
// the error.
std::string quizfile_import_summary(const QuizImportResult& r);
// Copies a quiz shared in a study group into the bank `name` names, every
// question and case under a fresh id, links between them kept.
QuizImportResult quizfile_read_shared(Store& s, const json& package, const std::string& name);

// Ids of the live questions of the bank and every bank inside it; for an
// empty id, of every live bank. Oldest "created_at" first, then by id.
std::vector<std::string> quizfile_select_questions(Store& s, std::string_view bank_id);

// True for a record id as id_new makes them: 32 lower-case hex digits.
bool quizfile_is_record_id(std::string_view id);
