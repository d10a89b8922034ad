/*
 * Lists and counts the due and the wrongly answered questions by running the ordinary pick with
 * just the banks and a mode set. Each count is the size of its list, so the two agree. The
 * question count stays 0, so nothing is drawn at random.
 */
#include "quiz/pick.h"
#include "quiz/qstate.h"

namespace {

std::vector<std::string> pick_in_mode(Store& s, const std::vector<std::string>& bank_ids, const char* mode, int today) {
  QuizOptions options;
  options.bank_ids = bank_ids;
  options.mode = mode;
  return quiz_pick_questions(s, options, today);
}

}  // namespace

int32_t quiz_due_count(Store& s, const std::vector<std::string>& bank_ids, int today) {
  return static_cast<int32_t>(quiz_due_ids(s, bank_ids, today).size());
}

int32_t quiz_wrong_count(Store& s, const std::vector<std::string>& bank_ids) {
  return static_cast<int32_t>(quiz_wrong_ids(s, bank_ids).size());
}

std::vector<std::string> quiz_due_ids(Store& s, const std::vector<std::string>& bank_ids, int today) {
  return pick_in_mode(s, bank_ids, "due", today);
}

std::vector<std::string> quiz_wrong_ids(Store& s, const std::vector<std::string>& bank_ids) {
  // The "wrong" mode does not look at the day.
  return pick_in_mode(s, bank_ids, "wrong", 0);
}
