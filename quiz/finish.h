// Finishing a quiz: marking every item, scheduling the answered questions,
// flagging, and the stored "attempts" record. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/store.h"
#include "quiz/session.h"

struct TopicTotal {
  double total = 0;   // sum of the mark fractions
  int32_t count = 0;  // marked questions carrying the tag
};

struct QuizResult {
  double points = 0;
  double max = 0;
  double pct = 0;  // points (0 when negative) x 100 / max
  int32_t correct = 0;
  int32_t questions = 0;  // items whose question still exists
  int32_t answered = 0;
  std::vector<std::string> mistakes;  // question ids not right, in quiz order
  int32_t right_to_wrong = 0;
  int32_t wrong_to_right = 0;
  int32_t wrong_to_wrong = 0;
  int64_t ms = 0;
  bool passed = false;
  int32_t pass_mark = 50;
  std::string attempt_id;  // empty when nothing was stored
  std::map<std::string, TopicTotal> topics;
};

void quiz_finish(QuizResult& result, QuizSession& session, Store& s, int today);
// Recounts the result from the items' marks, over the items whose question
// is live: points, max, pct, the counts, mistakes, changes, topics and
// passed; the pass mark, time and attempt id stay.
void quiz_result_count(QuizResult& result, const QuizSession& session, Store& s);
// Writes the item's answer and mark and the result's totals into the stored
// attempt; false when the attempt or its entry for the item is gone.
bool quiz_attempt_update_item(Store& s, const QuizResult& result, const QuizItem& item);
