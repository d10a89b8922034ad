// Markdown question files: any bytes read without a crash, every question
// kept passes validation and has no id or bank, and reading without a
// message list keeps the same questions. Each question is then stored (its
// case study as a case record), written and read again: it comes back
// equal, apart from what the written form does not hold (the theme of kinds
// other than emq, the reason of a true/false answer, option feedback of
// kinds without checkboxes). Left out of that check: a pair whose left side
// reads like a checkbox ("[x] ..."), which is written as one, and a unit
// holding a tolerance marker or beginning with "%", which read as part of
// the tolerance once written.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/questions/formats.h"

namespace {

bool reads_otherwise_once_written(const Question& q) {
  for (const auto& pair : q.pairs) {
    const std::string& left = pair.first;
    if (left.size() >= 3 && left[0] == '[' && left[2] == ']') return true;
  }
  if (q.unit.starts_with('%')) return true;
  for (const char* marker : {"+-", "\xC2\xB1", "+/-"}) {
    if (q.unit.find(marker) != std::string::npos) return true;
  }
  return false;
}

// The question as the written form carries it.
json written_form(Question q) {
  if (q.type != "emq") q.theme.clear();
  if (q.type == "tf") q.model.clear();
  if (q.type != "mcq" && q.type != "multi") q.option_expl.clear();
  return question_to_json(q);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> messages;
  const std::vector<Question> questions = quizfile_import_markdown(bytes, &messages);
  for (const Question& q : questions) {
    if (!question_validate(q).empty() || !q.id.empty() || !q.bank_id.empty()) std::abort();
  }
  if (quizfile_import_markdown(bytes, nullptr).size() != questions.size()) std::abort();

  Store s;
  std::vector<std::string> ids;
  std::vector<json> want;
  for (size_t i = 0; i < questions.size(); ++i) {
    if (reads_otherwise_once_written(questions[i])) continue;
    Question q = questions[i];
    q.id = "q" + std::to_string(i);
    if (!q.case_id.empty()) {
      json c = {{"id", "c" + std::to_string(i)}, {"bank_id", "b"}, {"text", q.case_id}};
      store_put(s, "cases", c);
      q.case_id = "c" + std::to_string(i);
    }
    question_save(s, q);
    ids.push_back(q.id);
    want.push_back(written_form(questions[i]));
  }
  std::vector<std::string> again_messages;
  const std::vector<Question> again = quizfile_import_markdown(quizfile_export_markdown(s, ids), &again_messages);
  if (!again_messages.empty() || again.size() != want.size()) std::abort();
  for (size_t i = 0; i < again.size(); ++i) {
    if (written_form(again[i]) != want[i]) std::abort();
  }
  return 0;
}
