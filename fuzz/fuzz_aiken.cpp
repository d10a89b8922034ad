// Aiken files: any bytes read without throwing; every question kept passes
// validation, is a single-answer or true/false question without id or bank.
// Written out again and read back, the questions come back as many, with
// the same kinds, options and answers.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/questions/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> messages;
  const std::vector<Question> qs = aiken_import(bytes, &messages);
  if (aiken_import(bytes, nullptr).size() != qs.size()) std::abort();

  Store s;
  std::vector<std::string> ids;
  for (const Question& q : qs) {
    if (!question_validate(q).empty() || !q.id.empty() || !q.bank_id.empty()) std::abort();
    if (q.type != "mcq" && q.type != "tf") std::abort();
    ids.push_back(json_get_string(question_save(s, q), "id"));
  }

  int32_t left_out = -1;
  const std::string text = aiken_export(s, ids, &left_out);
  if (left_out != 0) std::abort();
  // A first stem that begins with U+FEFF comes out as a byte-order mark,
  // which the reader drops.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) return 0;
  const std::vector<Question> again = aiken_import(text, nullptr);
  if (again.size() != qs.size()) std::abort();
  for (size_t i = 0; i < qs.size(); ++i) {
    if (again[i].type != qs[i].type || again[i].answer != qs[i].answer) std::abort();
    if (again[i].options != question_from_json(question_to_json(qs[i])).options) std::abort();
  }
  return 0;
}
