#include <string>
#include <vector>

#include "exchange/questions/quiz_file.h"

std::vector<Question> quizfile_load_questions(Store& s, const std::vector<std::string>& question_ids) {
  std::vector<Question> out;
  out.reserve(question_ids.size());
  for (const std::string& id : question_ids) {
    const json* record = store_get(s, "questions", id);
    if (!record) continue;
    out.push_back(question_from_json(*record));
  }
  return out;
}
