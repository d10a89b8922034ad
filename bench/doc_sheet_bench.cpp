// Budget: opening a workbook of 1.5 million cells peaks under 5 times its
// sheet XML's size in memory. Writes such a workbook (shared strings, numbers
// and dates) into a temporary folder, opens it through doc_open in a fresh
// process of its own, and prints that process's peak memory over the sheet
// XML's size and its time beside reading the same file whole (cat). The
// folder is deleted afterwards.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/peers.h"
#include "core/archive.h"
#include "core/files.h"
#include "docs/open.h"

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 15;  // 1.5 million cells
constexpr int kStrings = 20000;

std::string column_name(int col) {
  std::string out;
  // Letters count from 1, with no zero digit, hence the c - 1 in both places. Column 25 gives c =
  // 26, "Z", then 0 and stops; column 26 gives c = 27, "A", then c = 1, another "A": "AA".
  for (int c = col + 1; c > 0; c = (c - 1) / 26) out.insert(out.begin(), static_cast<char>('A' + (c - 1) % 26));
  return out;
}

// Columns 0-4 shared strings, 5-9 numbers, 10-14 dates.
std::string make_workbook(size_t& sheet_xml_size, size_t& strings_xml_size) {
  // The counts are written out by hand: 500000 is 5 string columns times kRows, 20000 is kStrings.
  // Change them along with the constants.
  std::string strings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"x\" count=\"500000\" uniqueCount=\"20000\">";
  for (int i = 0; i < kStrings; ++i) strings += "<si><t>Course " + std::to_string(i) + " lecture notes</t></si>";
  strings += "</sst>";
  std::string sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"x\"><sheetData>";
  // The XML grows to tens of MB, so reserving first spares repeated regrowth and copying.
  sheet.reserve(size_t{64} << 20);
  // A xorshift generator with a fixed start, so each run writes the same cells. The start must not
  // be zero, as zero would stay zero for good.
  uint32_t x = 2463534242u;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  std::vector<std::string> names;
  for (int c = 0; c < kColumns; ++c) names.push_back(column_name(c));
  for (int r = 1; r <= kRows; ++r) {
    const std::string row = std::to_string(r);
    sheet += "<row r=\"" + row + "\">";
    for (int c = 0; c < kColumns; ++c) {
      const std::string ref = names[static_cast<size_t>(c)] + row;
      if (c < 5) {
        // With t="s" the value is an index into the shared strings; the remainder keeps it within
        // 0 to 19999, the entries written above.
        sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(next() % kStrings) + "</v></c>";
      } else if (c < 10) {
        sheet += "<c r=\"" + ref + "\"><v>" + std::to_string(next() % 100000) + "." + std::to_string(next() % 100) + "</v></c>";
      } else {
        // s="1" picks the second xf of styles.xml, whose format 14 is a built-in date. The serials
        // 40000 to 49999 run from mid 2009 to late 2036.
        sheet += "<c r=\"" + ref + "\" s=\"1\"><v>" + std::to_string(40000 + next() % 10000) + "</v></c>";
      }
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  // Taken before zipping: the budget is measured against the uncompressed XML, not the file on
  // disk.
  sheet_xml_size = sheet.size();
  strings_xml_size = strings.size();
  // The parts find each other by relationship: .rels leads to the workbook, and the sheet's r:id
  // "rId1" must match the worksheet's Id in workbook.xml.rels.
  return zip_write(
      {{"[Content_Types].xml", "<Types/>"},
       {"_rels/.rels",
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
       {"xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels",
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"x/styles\" Target=\"styles.xml\"/></Relationships>"},
       {"xl/styles.xml", "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
       {"xl/sharedStrings.xml", strings},
       {"xl/worksheets/sheet1.xml", sheet}},
      true);
}

// The child: opens the file and says what it got.
int open_file(const char* path) {
  std::string bytes;
  if (!file_read_all(path, bytes)) return 2;
  const Document doc = doc_open(bytes, "big.xlsx", kDocPreviewWidth);
  size_t cells = 0;
  for (const DocPage& p : doc.pages) {
    for (const auto& row : p.rows) cells += row.size();
  }
  std::printf("pages %zu, cells %zu, error \"%s\", notes %zu\n", doc.pages.size(), cells, doc.error.c_str(),
              doc.notes.size());
  // The exact count of 1,500,000 cells is required, so an open that drops rows can't pass with a
  // flattering memory figure. The result becomes the exit status that the parent checks.
  return doc.error.empty() && cells == size_t{kRows} * kColumns ? 0 : 1;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  // The program runs itself again with --open; this must come before the setup, or each child
  // would write a workbook of its own.
  if (argc == 3 && std::string(argv[1]) == "--open") return open_file(argv[2]);

  // mkdtemp replaces the X's in place, so from the next line on this string is the real folder
  // name.
  std::string dir_pattern = (std::filesystem::temp_directory_path() / "vd-sheet-bench-XXXXXX").string();
  if (!mkdtemp(dir_pattern.data())) return 2;
  const std::string path = dir_pattern + "/big.xlsx";
  size_t sheet_xml = 0, strings_xml = 0;
  {
    // The inner scope frees the archive before the forks, since a forked child starts as a copy of
    // this process.
    const std::string zip = make_workbook(sheet_xml, strings_xml);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(zip.data(), 1, zip.size(), f) != zip.size()) return 2;
    std::fclose(f);
  }
  const auto file_size = std::filesystem::file_size(path);

  int rc = 0;
  double open_time = 0;
  long peak_kib = 0;
  for (int run = 0; run < 3; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      // Running the program afresh leaves the child without the parent's heap, so its peak comes
      // from the open. If that fails, _exit ends the copy without flushing the parent's buffered
      // output or running its exit handlers.
      execl("/proc/self/exe", argv[0], "--open", path.c_str(), static_cast<char*>(nullptr));
      _exit(3);
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, where RUSAGE_CHILDREN would mix in the earlier
    // runs.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 2;
    const double t = seconds_since(t0);
    // Time keeps the best run, the least disturbed one; memory keeps the worst.
    if (run == 0 || t < open_time) open_time = t;
    peak_kib = std::max(peak_kib, usage.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) rc = 1;
  }
  double cat_time = 0;
  for (int run = 0; run < 3; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    if (peers_cat(path) != static_cast<int64_t>(file_size)) rc = 1;
    const double t = seconds_since(t0);
    if (run == 0 || t < cat_time) cat_time = t;
  }
  std::filesystem::remove_all(dir_pattern);

  const double mib = 1048576.0;
  // Linux reports ru_maxrss in KiB, hence the factor of 1024.
  const double peak = static_cast<double>(peak_kib) * 1024.0;
  std::printf("workbook %.1f MB, %d cells; sheet XML %.1f MB, shared strings XML %.1f MB\n",
              static_cast<double>(file_size) / mib, kRows * kColumns, static_cast<double>(sheet_xml) / mib,
              static_cast<double>(strings_xml) / mib);
  // The ratio is only printed: a 200 MB peak over 50 MB of XML shows as 4.00. The exit code tells
  // of failed opens and of a cat whose count differs from the file size.
  std::printf("open: peak memory %.1f MB = %.2f x the sheet XML (budget: under 5)\n", peak / mib,
              peak / static_cast<double>(sheet_xml));
  std::printf("open: %.3f s (fastest of 3, process start included); cat of the file: %.4f s\n", open_time, cat_time);
  return rc;
}
