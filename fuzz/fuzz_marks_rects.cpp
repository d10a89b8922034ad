// Document marks over arbitrary records: the input as one mark record, or as
// an array of them. marks_rects_of keeps exactly the elements of "rects" that
// are four numbers; stored again through marks_add they come back ordered and
// within the page; a list of them sorts and exports without a crash.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_util.h"
#include "groups/marks.h"

namespace {

size_t four_number_elements(const json& mark) {
  const json* rects = json_find_member(mark, "rects");
  if (!rects || !rects->is_array()) return 0;
  size_t n = 0;
  for (const json& r : *rects) {
    if (!r.is_array() || r.size() != 4) continue;
    bool numbers = true;
    for (const json& v : r) numbers = numbers && v.is_number();
    n += numbers;
  }
  return n;
}

void check_one(const json& mark) {
  const std::vector<MarkRect> rects = marks_rects_of(mark);
  fuzz_check(rects.size() == four_number_elements(mark));
  fuzz_check(!marks_before(mark, mark));

  Store s;
  const json stored = marks_add(s, "d", "D", json_get_int(mark, "page", 0), rects, json_get_string(mark, "quote"),
                                json_get_string(mark, "note"), json_get_int(mark, "color", 0));
  const std::vector<MarkRect> back = marks_rects_of(stored);
  fuzz_check(back.size() == rects.size());
  for (const MarkRect& r : back) {
    fuzz_check(r.x0 >= 0 && r.x0 <= r.x1 && r.x1 <= 1);
    fuzz_check(r.y0 >= 0 && r.y0 <= r.y1 && r.y1 <= 1);
  }
  fuzz_check(json_get_int(stored, "page", -1) >= 0);
  fuzz_check(json_get_string(stored, "quote").size() <= 2000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const json value = json_parse_safe(std::string_view(reinterpret_cast<const char*>(data), size), 50);
  if (value.is_discarded()) return 0;
  std::vector<json> marks;
  if (value.is_array()) {
    for (const json& m : value) marks.push_back(m);
  } else {
    marks.push_back(value);
  }
  if (marks.size() > 200) marks.resize(200);

  Store s;
  for (json m : marks) {
    check_one(m);
    if (!m.is_object()) continue;
    for (const char* meta : {"id", "created_at", "updated_at", "deleted", "_ft"}) m.erase(meta);
    m["doc"] = "d";
    store_put(s, "docmarks", m);
  }
  const std::vector<json> sorted = marks_for_doc(s, "d");
  fuzz_check(sorted.size() == static_cast<size_t>(std::count_if(marks.begin(), marks.end(), [](const json& m) {
               return m.is_object();
             })));
  for (size_t i = 1; i < sorted.size(); ++i) fuzz_check(!marks_before(sorted[i], sorted[i - 1]));
  const std::string md = marks_export_markdown(sorted, "D", {"Page 1", ""});
  fuzz_check(md.starts_with("# Notes on D\n"));
  return 0;
}
