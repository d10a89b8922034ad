// PDF layout text cut into pieces and grids: pieces stand left to right
// without blanks at their ends, and every rebuilt table is as wide as its
// heading row.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/text.h"
#include "plan/timetable/pdf_grid.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view first_line = text.substr(0, text.find('\n'));
  size_t next_column = 0;
  for (const TimetableChunk& c : timetable_layout_chunks(first_line)) {
    check(c.column >= next_column && c.text == text_trim(c.text));
    next_column = c.column + 1;
  }
  for (const TimetableTable& table : timetable_layout_tables(text)) {
    check(table.size() >= 1 && table[0].size() >= 2);
    for (const auto& row : table) check(row.size() == table[0].size());
  }
  return 0;
}
