// GIFT files: the input read as a GIFT file gives only questions that pass
// validation, without id, bank or case study, the same with and without a
// message list; escaping the input and unescaping it again gives the input
// trimmed. The questions read are written as GIFT and read back without
// harm.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"
#include "core/text.h"
#include "exchange/questions/formats.h"
#include "quiz/question.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (gift_unescape(gift_escape(text)) != text_trim(text)) std::abort();

  std::vector<std::string> messages;
  const std::vector<Question> questions = gift_import(text, &messages);
  for (const Question& q : questions) {
    if (!question_validate(q).empty()) std::abort();
    if (!q.id.empty() || !q.bank_id.empty() || !q.case_id.empty()) std::abort();
  }
  if (gift_import(text, nullptr).size() != questions.size()) std::abort();

  Store s;
  std::vector<std::string> ids;
  for (size_t i = 0; i < questions.size() && i < 20; ++i) {
    ids.push_back(json_get_string(question_save(s, questions[i]), "id"));
  }
  int32_t left_out = -1;
  const std::string written = gift_export(s, ids, &left_out);
  if (left_out < 0 || static_cast<size_t>(left_out) > ids.size()) std::abort();
  for (const Question& q : gift_import(written, nullptr)) {
    if (!question_validate(q).empty()) std::abort();
  }
  return 0;
}
