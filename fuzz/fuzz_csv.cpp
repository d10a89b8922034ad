// CSV text: split under detection and under each separator, every row must
// hold a cell that is not blank. The input also read as rows (0x1E between
// rows, 0x1F between cells): joined, then split again, must give back the
// rows that are not all blank; with detection when no cell holds a tab or a
// semicolon (those may win the detection over the comma), else with ",".
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/csv.h"
#include "fuzz_util.h"

namespace {

bool blank(const std::string& cell) { return cell.find_first_not_of(" \t\n\v\f\r") == std::string::npos; }

bool all_blank(const CsvRow& row) {
  for (const std::string& c : row) {
    if (!blank(c)) return false;
  }
  return true;
}

void check_rows(const std::vector<CsvRow>& rows) {
  for (const CsvRow& row : rows) {
    if (row.empty() || all_blank(row)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_rows(csv_split_rows(text, 0));
  for (const char separator : {',', ';', '\t', size > 0 ? text[0] : '|'}) check_rows(csv_split_rows(text, separator));

  std::vector<CsvRow> rows, kept;
  bool tab_or_semicolon = false;
  for (const std::string_view line : fuzz_split(data, size, '\x1e', 64)) {
    CsvRow row;
    for (const std::string_view cell : fuzz_split(reinterpret_cast<const uint8_t*>(line.data()), line.size(), '\x1f', 64)) {
      row.emplace_back(cell);
      if (cell.find_first_of("\t;") != std::string_view::npos) tab_or_semicolon = true;
    }
    if (!all_blank(row)) kept.push_back(row);
    rows.push_back(std::move(row));
  }
  const std::string joined = csv_join_rows(rows);
  if (csv_split_rows(joined, ',') != kept) std::abort();
  if (!tab_or_semicolon && csv_split_rows(joined, 0) != kept) std::abort();
  return 0;
}
