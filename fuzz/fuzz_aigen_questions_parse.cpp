// The AI's exam questions: any text reads without throwing, every question
// kept passes validation and names only a case of the batch, and saving the
// batch twice into a small Store adds nothing the second time.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "exchange/questions/ai_questions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  std::string message = "untouched";
  const QuestionBatch batch = aigen_questions_parse(reply, &message);
  if (batch.questions.empty() != (message == "The AI reply had no usable questions.")) std::abort();
  if (!batch.questions.empty() && !message.empty()) std::abort();
  std::set<std::string> cases;
  for (const QuestionCase& c : batch.cases) {
    if (c.text.empty()) std::abort();
    cases.insert(c.id);
  }
  for (const Question& q : batch.questions) {
    if (!question_validate(q).empty() || !q.id.empty() || !q.bank_id.empty()) std::abort();
    if (!q.case_id.empty() && !cases.count(q.case_id)) std::abort();
  }

  Store s;
  int32_t skipped = -1;
  const int32_t added = aigen_save_questions(s, "b1", batch, &skipped);
  if (added < 0 || skipped < 0 || added + skipped != static_cast<int32_t>(batch.questions.size())) std::abort();
  if (store_count(s, "questions") != added) std::abort();
  const int32_t again = aigen_save_questions(s, "b1", batch, &skipped);
  if (again != 0 || skipped != static_cast<int32_t>(batch.questions.size())) std::abort();
  return 0;
}
