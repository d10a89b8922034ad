// PDF layout text cut into pieces and grids: pieces stand left to right
// without blanks at their ends, every rebuilt table is as wide as its
// heading row, and the grid read holds placeable classes or one message.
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
  const TimetableReadResult r = timetable_read_pdf_grid(text);
  if (r.classes.empty()) check(r.message == "No table with the days of the week as column headings." && r.warnings.empty());
  for (const ClassEntry& e : r.classes) {
    check(e.weekday >= 0 && e.weekday <= 6);
    // A time label of 24:00 gives the grid an empty slot at the day's end.
    check(e.start >= 0 && e.start <= e.end && e.end <= 1440);
    check(!e.title.empty());
  }
  return 0;
}
