// A running quiz: the picked questions in the order shown with their
// shuffled options, pairs and items, the answers given, and the clock. Main
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/store.h"
#include "quiz/answer.h"
#include "quiz/marking.h"
#include "quiz/pick.h"
#include "quiz/question.h"

struct QuizItem {
  std::string question_id;
  std::vector<int32_t> option_order;  // entry i: option shown in position i
  std::vector<int32_t> pair_order;    // entry i: pair whose right side is shown in position i
  std::vector<int32_t> item_order;    // entry i: ordering item shown in position i
  StoredAnswer answer;
  StoredAnswer first_answer;
  bool changed = false;  // a later answer differed from the one before it
  bool flagged = false;  // flagged for review during the quiz
  int64_t ms = 0;        // time spent on it, kept by the run page
  AnswerMark mark;
  bool marked = false;   // mark belongs to the current answer
};

struct QuizSession {
  QuizOptions options;  // options.seed holds the seed actually used
  std::vector<QuizItem> items;
  int64_t started_ms = 0;
  bool finished = false;
};

// Replaces the session; true when it has at least one item.
bool quiz_start(QuizSession& session, Store& s, const QuizOptions& options, int today);
// The item's live question; a default "mcq" question when it is gone.
Question quiz_item_question(const QuizSession& session, Store& s, size_t index);
void quiz_set_answer(QuizSession& session, size_t index, const StoredAnswer& answer);
AnswerMark quiz_mark_item(QuizSession& session, Store& s, size_t index);
// -1 when untimed; below 0 once the time is over.
int32_t quiz_seconds_left(const QuizSession& session, int64_t now_ms);
