// The Quizzes screen's import page and its file-drop handler: the work
// under way (reading a file, telling a large content's format, reading the
// format into questions, each on a worker over its own copy) and the storing
// of what was read, a slice per frame. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/latest_job.h"
#include "exchange/questions/quiz_file.h"
#include "quiz/screens/quiz_screen.h"

// The summary of quizfile_import_summary, each phrase counted in the
// language's own plural forms.
std::string quizui_import_summary_line(const QuizImportResult& r);

// A file read for the page or for the make-questions page.
struct QuizImportFile {
  bool read = false;    // false: the file couldn't be read
  std::string bytes;    // a question file's content
  std::string format;   // its format, told on the worker
  std::string text;     // a document's text, for make-questions
};

// What to do with a read once it lands.
enum : int32_t {
  kQuizReadNone = -1,    // overtaken: nothing
  kQuizReadDropped = 0,  // a dropped question file for this page
  kQuizReadDocument,     // a dropped document: the make-questions source
  kQuizReadTyped,        // "Open" on a file the screen doesn't take
};
struct QuizImportAsk {
  std::string path;
  int32_t how = kQuizReadDropped;
  std::string bank_id;         // the make-questions page's quiz
  int32_t return_page = 0;     // its page to go back to
};

// The read stage's outcome, with the content it was given back.
struct QuizImportReadDone {
  QuizImportRead read;
  std::string content;
};

struct QuizImportWork {
  // Kept for the whole run: "From a file" (0) or "Paste text" (1), and the
  // path field.
  int source = 0;
  std::string path_field;
  // Reading a file: the newest ask counts.
  LatestJob<QuizImportFile> file;
  uint64_t file_serial = 0;
  QuizImportAsk file_ask;
  // The content's format, told once per change of content (the name
  // detection uses, the content's size and a hash of it as the key).
  uint64_t content_serial = 0;  // moves on with every change made here
  uint64_t verdict_key = 0;
  bool verdict_valid = false;
  std::string verdict;
  LatestJob<std::string> detect;  // for a large content
  // The import: the read stage on a worker, then the storing.
  LatestJob<QuizImportReadDone> reading;
  uint64_t reading_serial = 0;
  uint64_t reading_content_serial = 0;  // the content it took; given back when unchanged
  std::string reading_target;           // the bank and new quiz name of the import
  std::string reading_name;
  std::optional<QuizImportStore> storing;
};

// The typed path trimmed and, when it starts and ends with the same quote
// (' or ") and has at least two bytes, without them.
std::string quizui_import_clean_path(std::string_view typed);
// "GIFT (Moodle)" and the rest; "Unknown format" for anything else.
const char* quizui_import_format_label(std::string_view format);
// "Open" (or Enter) on the typed path.
void quizui_import_open_path(App& app, QuizScreenState& st, std::string_view typed);
// The pasted text became the content.
void quizui_import_paste(QuizScreenState& st);
// The content's format; empty while it is being told (`*telling` set) or
// when it can't be told.
std::string quizui_import_format(QuizScreenState& st, bool* telling = nullptr);
// "Import": the read stage starts on a worker.
void quizui_import_start(App& app, QuizScreenState& st);
// Every frame, whatever the page: takes landed reads and stores a slice.
void quizui_import_tick(App& app, QuizScreenState& st);
// A read, a detection or an import is under way.
bool quizui_import_busy(const QuizScreenState& st);
// The time one frame may spend storing.
inline constexpr int64_t kQuizImportSliceMicros = 4000;
