// CSV question files: any bytes read without throwing; every question kept
// passes validation and has no id or bank; the messages are "Row N: ..." row
// reports (N past the header) unless the file fell back to simple lines.
// Written out again and read back, the questions come back as many, in the
// same kinds with the same stems (unless a simple line's option holds the
// "|" that the written options are joined with).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/questions/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> messages = {"kept"};
  const std::vector<Question> qs = quizfile_import_csv(bytes, &messages);
  if (messages.empty() || messages[0] != "kept") std::abort();
  if (quizfile_import_csv(bytes, nullptr).size() != qs.size()) std::abort();

  Store s;
  std::vector<std::string> ids;
  bool joinable = true;
  for (const Question& q : qs) {
    if (!question_validate(q).empty() || !q.id.empty() || !q.bank_id.empty()) std::abort();
    for (const std::string& option : q.options) joinable = joinable && option.find('|') == std::string::npos;
    Question stored = q;
    stored.case_id.clear();  // no case records in this store
    ids.push_back(json_get_string(question_save(s, stored), "id"));
  }

  if (!joinable) return 0;
  std::vector<std::string> again_messages;
  const std::vector<Question> again = quizfile_import_csv(quizfile_export_csv(s, ids), &again_messages);
  if (again.size() != qs.size() || !again_messages.empty()) std::abort();
  for (size_t i = 0; i < qs.size(); ++i) {
    if (again[i].type != qs[i].type || again[i].stem != qs[i].stem) std::abort();
  }
  return 0;
}
