/*
 * Holds the fixed table of question kinds and answers two queries on it: the list of ids and the
 * label for an id.
 */
#include <string_view>

#include "quiz/question.h"

namespace {

struct KindLabel {
  std::string_view id;
  const char* label;
};

// Order matters: a kind's position is the number the question index stores, and the first row is
// the fallback label.
constexpr KindLabel kKinds[] = {
    {"mcq", "Single best answer"},
    {"multi", "Select all that apply"},
    {"tf", "True / false"},
    {"tfr", "True / false with a reason"},
    {"fill", "Fill in the blank"},
    {"short", "Short answer"},
    {"numeric", "Number"},
    {"match", "Matching"},
    {"order", "Put in order"},
    {"emq", "Extended matching (EMQ)"},
};

}  // namespace

const std::vector<std::string>& question_kind_ids() {
  // Built on the first call and kept, so callers may hold the reference.
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    for (const KindLabel& k : kKinds) out.emplace_back(k.id);
    return out;
  }();
  return ids;
}

const char* question_kind_label(std::string_view kind) {
  for (const KindLabel& k : kKinds) {
    if (k.id == kind) return k.label;
  }
  return kKinds[0].label;
}
