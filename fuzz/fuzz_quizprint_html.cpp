// Printable quizzes from outside question records: the input is JSON, either
// a list of question records or an object with "title", "questions" (list)
// and "cases" (list of case records with "id"). The paper is laid out with
// and without shuffling and written as HTML; the page must keep its frame
// and hold no unescaped script tag.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"
#include "core/text.h"
#include "exchange/print/print.h"

namespace {

constexpr size_t kMostRecords = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const json j = json_parse_safe(std::string_view(reinterpret_cast<const char*>(data), size));
  const json* questions = &j;
  json none = json::array();
  const json* cases = &none;
  PrintOptions o;
  if (j.is_object()) {
    o.title = json_get_string(j, "title", "Practice exam");
    o.subtitle = json_get_string(j, "subtitle");
    questions = j.contains("questions") ? &j["questions"] : &none;
    if (j.contains("cases")) cases = &j["cases"];
  }
  if (!questions->is_array()) return 0;

  Store s;
  std::vector<std::string> ids;
  for (const json& q : *questions) {
    if (ids.size() >= kMostRecords) break;
    if (!q.is_object()) continue;
    json rec = q;
    rec["id"] = "q" + std::to_string(ids.size());
    ids.push_back(rec["id"].get<std::string>());
    store_put(s, "questions", rec);
  }
  if (cases->is_array()) {
    size_t n = 0;
    for (const json& c : *cases) {
      if (n++ >= kMostRecords) break;
      if (!c.is_object() || !c.contains("id") || !c["id"].is_string() || c["id"].get<std::string>().empty()) continue;
      json rec = c;
      store_put(s, "cases", rec);
    }
  }
  ids.push_back("missing");

  o.seed = 977;
  const size_t plain = quizprint_layout(s, ids, o).size();
  o.shuffle = true;
  if (quizprint_layout(s, ids, o).size() != plain) std::abort();
  const std::string page = quizprint_html(s, ids, o);
  if (!page.starts_with("<!doctype html>\n") || !page.ends_with("</body></html>\n")) std::abort();
  if (text_lower(page).find("<script") != std::string::npos) std::abort();
  return 0;
}
