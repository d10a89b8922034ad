// Question records (outside data: imported or synced questions) printed as a
// PDF: the input is JSON, a list of question objects or an object with a
// "questions" list, stored and printed with and without the key, in
// Helvetica and, on every other input, in the pinned regular font. The
// result must be a whole file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/print/pdf.h"

namespace {

void check_file(const std::string& file) {
  if (file.rfind("%PDF-1.4\n", 0) != 0) std::abort();
  if (file.size() < 6 || file.compare(file.size() - 6, 6, "%%EOF\n") != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const json j = json_parse_safe(text);
  const json* list = j.is_array() ? &j : (j.is_object() && j.contains("questions") ? &j["questions"] : nullptr);
  Store s;
  std::vector<std::string> ids;
  if (list && list->is_array()) {
    for (const json& item : *list) {
      if (!item.is_object() || ids.size() >= 64) continue;
      json record = item;
      record.erase("id");
      ids.push_back(store_put(s, "questions", record)["id"].get<std::string>());
    }
  }
  if (j.is_object() && j.contains("cases") && j["cases"].is_object()) {
    for (const auto& [id, c] : j["cases"].items()) {
      json record = {{"id", id}, {"text", c.is_string() ? c.get<std::string>() : std::string()}};
      store_put(s, "cases", record);
    }
  }
#ifdef VD_FUZZ_FONT
  const bool embedded = size % 2 == 1;
#else
  const bool embedded = false;
#endif
  setenv("VIZIVUDADER_PDF_FONT", embedded ? VD_FUZZ_FONT_PATH : "", 1);
  quizprint_font_candidates().clear();
  PrintOptions options;
  options.title = j.is_object() && j.contains("title") && j["title"].is_string() ? j["title"].get<std::string>()
                                                                                   : "Practice exam";
  options.seed = 7;
  for (const bool key : {true, false}) {
    options.answer_key = key;
    std::string warning;
    check_file(quizprint_pdf(s, ids, options, &warning));
    if (!embedded && warning.rfind("No TrueType font was found", 0) != 0) std::abort();
  }
  return 0;
}
