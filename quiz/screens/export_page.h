// Page 8 of the Quizzes screen, "Export or print": the selected questions or
// a quiz's tree (every quiz when none is chosen) written into the exports
// folder in one of eight formats, two of them printable. Its state is the
// export_* part of QuizScreenState and the QuizExportWork behind it. Main
// thread; a press takes the questions' texts a slice per frame, then a
// worker reads them into a private Store, runs the writer and writes the
// file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/shared_text.h"
#include "core/store.h"
#include "exchange/print/print.h"
#include "quiz/screens/quiz_screen.h"

// One entry of the "Format" combo.
struct QuizExportFormat {
  const char* label;
  const char* extension;
  const char* media_type;
  bool counts_left_out;  // the writer leaves out kinds its format can't hold
};
inline constexpr int32_t kQuizExportFormats = 8;
inline constexpr int32_t kQuizExportPdf = 0;
inline constexpr int32_t kQuizExportHtml = 1;
// The format of the index; one outside 0..7 is Markdown's.
const QuizExportFormat& quizui_export_format(int32_t index);

// What the worker hands back.
struct QuizExportOutcome {
  bool made = false;     // the writer returned bytes
  bool written = false;  // and they are in the file
  int32_t left_out = 0;
  std::string notice;  // the PDF writer's warning
};

struct QuizExportWork {
  // The quiz's question ids, oldest "created_at" first (ids_created beside
  // them), as quizfile_select_questions lists them. Read a slice per frame,
  // then kept in step with the Store's journal question by question; read
  // again when the quiz or the banks change or the journal doesn't reach
  // back.
  std::vector<std::string> ids;
  std::vector<int64_t> ids_created;
  std::string ids_bank;
  std::set<std::string, std::less<>> ids_banks;  // the quiz's tree (every live bank for none)
  StoreCursor ids_cursor;
  bool ids_started = false;
  bool ids_ready = false;  // else being read; `ids_next` is the next record id to read
  std::string ids_next;
  std::vector<std::pair<int64_t, std::string>> ids_read;  // found so far

  // A press under way: first the records are taken from the Store (texts,
  // shared, not copied), a slice per frame; then the worker runs.
  bool taking = false;
  std::vector<std::string> job_ids;
  size_t job_next = 0;  // the next of job_ids to take
  std::vector<std::pair<std::string, SharedText>> questions;
  std::set<std::string> bank_ids;
  std::set<std::string> case_ids;
  int32_t format = 0;
  PrintOptions print;
  std::string base_name;
  std::string path;
  std::future<QuizExportOutcome> outcome;
};

// Draws the page and acts on it.
void quizui_export_page(App& app, QuizScreenState& st);

// The ids the page exports: the selection, else the live questions of the
// quiz and the quizzes inside it (every quiz for none), oldest first. A
// quiz's list is read for about `budget_ms` per call (0: at once); until it
// is whole the list is empty and quizui_export_ids_ready false.
inline constexpr double kQuizExportListMs = 4.0;
const std::vector<std::string>& quizui_export_ids(App& app, QuizScreenState& st,
                                                  double budget_ms = kQuizExportListMs);
bool quizui_export_ids_ready(const QuizScreenState& st);
// "Selected questions", the quiz's leaf name, or "Vardel Dedur questions".
std::string quizui_export_base_name(App& app, const QuizScreenState& st);
// The press: false, with nothing started, when there is nothing to export,
// an export is under way or the Store is held by other work.
bool quizui_export_start(App& app, QuizScreenState& st);
// Once a frame: takes more records for about `budget_ms`, hands them to the
// worker once all are taken, and gives the notices when it is done.
inline constexpr double kQuizExportTakeMs = 4.0;
void quizui_export_step(App& app, QuizScreenState& st, double budget_ms = kQuizExportTakeMs);
// A press is being taken, written or waits to be reported.
bool quizui_export_pressed(const QuizScreenState& st);
// That, or a quiz's list is being read: frames should keep coming.
bool quizui_export_busy(const QuizScreenState& st);
// Steps until the export is done (tests, scripts).
void quizui_export_wait(App& app, QuizScreenState& st);
