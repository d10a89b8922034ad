// One timetable cell or line: when it reads, the entry has a title of at most
// 203 bytes and a kind; when it doesn't, nothing is written. The smaller
// tests and the kind-word taking must hold on any text too.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plan/timetable/cells.h"
#include "plan/timetable/rows.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ClassEntry e;
  e.title = "unchanged";
  if (timetable_parse_cell(text, e)) {
    fuzz_check(!e.title.empty() && e.title.size() <= 203 && !e.kind.empty());
  } else {
    fuzz_check(e.title == "unchanged" && e.kind == "lecture" && e.code.empty());
  }
  (void)timetable_is_room(text);
  (void)timetable_is_teacher(text);
  std::string edited(text);
  const std::string kind = timetable_take_kind_word(edited);
  fuzz_check(kind.empty() ? edited == text : edited.size() <= text.size());
  (void)timetable_parse_date_cell(text);
  return 0;
}
