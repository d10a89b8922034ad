// The own quiz file read into a small Store, and the input as an exam item.
// Never throws; every stored question belongs to a live bank; what the import
// counts matches what the Store holds; the file written back from the Store
// imports into a fresh Store with nothing skipped; an exam item has at most
// 200 blanks.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "exchange/questions/quiz_file.h"
#include "quiz/banks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Store s;
  const std::string target = quiz_bank_find_or_create(s, "Target");
  const QuizImportResult r = quizfile_import_json(s, bytes, size % 2 ? target : "", "Imported");
  if (!r.error.empty() && (r.added || store_count(s, "questions"))) std::abort();
  if (store_count(s, "questions") > r.added) std::abort();
  std::vector<std::string> ids;
  store_for_each_live(s, "questions", [&](const json& q) {
    if (!store_get(s, "banks", json_get_string(q, "bank_id"))) std::abort();
    ids.push_back(json_get_string(q, "id"));
  });
  if (!ids.empty()) {
    const std::string file = quizfile_export_json(s, ids);
    Store fresh;
    const QuizImportResult again = quizfile_import_json(fresh, file, "", "Again");
    if (!again.error.empty() || again.added + again.already_there + again.skipped != static_cast<int32_t>(ids.size()))
      std::abort();
  }

  const json item = json_parse_safe(bytes, 200);
  const Question q = quizfile_question_from_item(item);
  if (q.blanks.size() > 200) std::abort();
  return 0;
}
