// A table of cells as a timetable, the rows split from CSV text: every class
// read has a weekday, a title and a kind and ends after it starts, and a result
// without classes says why. The list reader alone: placeable classes, at
// most 606, and every warning names its row.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/csv.h"
#include "plan/timetable/rows.h"
#include "plan/timetable/table.h"
#include "fuzz/fuzz_util.h"

namespace {

void check_classes(const TimetableReadResult& r) {
  for (const ClassEntry& e : r.classes) {
    fuzz_check(e.weekday >= 0 && e.weekday <= 6 && e.start >= 0 && e.start < e.end && e.end <= 1440);
    fuzz_check(!e.title.empty() && !e.kind.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<CsvRow> rows = csv_split_rows(text, 0);
  const TimetableReadResult r = timetable_read_table(rows);
  check_classes(r);
  fuzz_check(r.classes.empty() != r.message.empty());
  const TimetableReadResult list = timetable_read_rows(rows);
  check_classes(list);
  fuzz_check(list.classes.size() <= 606);
  for (const ClassEntry& e : list.classes) fuzz_check(e.start < e.end && e.end - e.start <= 840);
  for (const std::string& w : list.warnings) fuzz_check(w.rfind("Row ", 0) == 0);
  return 0;
}
