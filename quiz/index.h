// Read-once views of the question and attempt records, kept in step with the
// Store's journal: picking and the statistics walk these instead of reading
// every record again. Only records that changed are read again. Main thread;
// each thread keeps one of each, for the last Store it was asked about.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/store.h"
#include "quiz/answer.h"

// What picking and the statistics read of one live question.
struct QuizQuestionEntry {
  std::string id;
  std::string bank_id;
  int64_t created_at = 0;
  std::string type;  // a kind id
  int kind = 0;      // its index in question_kind_ids()
  int32_t difficulty = 0;
  std::vector<std::string> tags;
  bool valid = false;  // question_validate finds no problem
  bool flagged = false;
  bool reported = false;  // the report holds more than white space
  uint64_t version = 0;   // new each time the record is read again
  uint32_t slot = 0;      // a small number of its own, kept while the entry lives
};

// The same facts by slot, packed for walks over every question: banks and
// tags as small numbers.
struct QuizQuestionSlot {
  const QuizQuestionEntry* entry = nullptr;  // null once the question is gone
  uint32_t bank = 0;       // number of its bank id (bank_ids)
  int32_t kind = 0;        // as in the entry
  uint32_t tag_begin = 0;  // its tags' numbers: slot_tags[tag_begin, + tag_count)
  uint32_t tag_count = 0;
};

struct QuizQuestionIndex {
  std::map<std::string, QuizQuestionEntry, std::less<>> entries;  // by id
  std::vector<QuizQuestionSlot> slots;
  std::vector<uint32_t> slot_tags;
  std::vector<std::string> bank_ids;  // by number
  std::vector<std::string> tag_names;  // by number
  std::map<std::string, uint32_t, std::less<>> bank_numbers;
  std::map<std::string, uint32_t, std::less<>> tag_numbers;
  uint64_t layout = 0;  // changes when an entry comes or goes (entries move)
  StoreCursor cursor;
  bool built = false;
};

// No slot, no first answer.
inline constexpr uint32_t kQuizNone = UINT32_MAX;

// An answer that was changed: the first answer given, and whether it is
// right as marked against one version of the question (filled in by readers).
struct QuizFirstAnswer {
  StoredAnswer answer;
  uint64_t marked_version = 0;
  bool right = false;
};

// One answered item of an attempt: a question and how it was answered.
struct QuizAttemptItem {
  // The question's slot; kQuizNone when it isn't live. Valid while the
  // question index keeps the layout the attempt index was resolved against.
  uint32_t slot = kQuizNone;
  int32_t conf = 0;  // of the final answer, 0..3
  uint32_t first = kQuizNone;  // index into the attempt's firsts, or none
  double f = 0;      // fraction of the marks, 0..1
  int64_t ms = 0;
};

struct QuizAttemptEntry {
  std::string bank_id;
  std::vector<std::string> banks;
  int64_t at = 0;
  int32_t day = 0;
  double pct = 0;  // "pct", else 100 x "score" / "total"
  std::vector<QuizAttemptItem> items;       // items without an answer left out
  std::vector<std::string> question_ids;    // of the items, in the same order
  std::vector<QuizFirstAnswer> firsts;
};

struct QuizAttemptIndex {
  std::map<std::string, QuizAttemptEntry, std::less<>> entries;  // by id
  uint64_t resolved_layout = 0;
  StoreCursor cursor;
  bool built = false;
};

const QuizQuestionIndex& quiz_question_index(Store& s);
// Also brings the question index up to date. The items' first-answer marks
// are filled in by their readers, hence not const.
QuizAttemptIndex& quiz_attempt_index(Store& s);
