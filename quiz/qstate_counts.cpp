#include "quiz/pick.h"
#include "quiz/qstate.h"

namespace {

int32_t count_in_mode(Store& s, const std::vector<std::string>& bank_ids, const char* mode, int today) {
  QuizOptions options;
  options.bank_ids = bank_ids;
  options.mode = mode;
  return static_cast<int32_t>(quiz_pick_questions(s, options, today).size());
}

}  // namespace

int32_t quiz_due_count(Store& s, const std::vector<std::string>& bank_ids, int today) {
  return count_in_mode(s, bank_ids, "due", today);
}

int32_t quiz_wrong_count(Store& s, const std::vector<std::string>& bank_ids) {
  return count_in_mode(s, bank_ids, "wrong", 0);
}
