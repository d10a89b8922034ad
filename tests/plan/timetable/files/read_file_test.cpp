/*
 * Checks how a timetable file is routed by its extension to a reader, and what comes back:
 * classes, a layout name, a message, or a flag that the AI is needed. Most inputs are built in
 * memory by the small helpers here, so each case shows the exact bytes or rows it depends on.
 * Files that give no class come first, then text formats, workbooks and PDFs. The flag and the
 * message are separate: a picture can need the AI with no message, and an unreadable spreadsheet
 * has a message but no use for the AI.
 */
#include "plan/timetable/files/read_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plan/import_fixtures.h"
#include "plan/timetable/words.h"

namespace {

using Rows = FixtureRows;
using Texts = std::vector<std::string>;

// The three bytes of the UTF-8 byte-order mark, put in front of some inputs below.
const std::string kBom = "\xEF\xBB\xBF";

// "Monday 480-600 Anatomy" per class.
Texts classes_of(const TimetableReadResult& r) {
  // Times stay in minutes since midnight, so 480-600 is 08:00 to 10:00. The reader's order is kept
  // and is part of what the tests compare.
  Texts out;
  for (const ClassEntry& e : r.classes)
    out.push_back(timetable_weekday_name(e.weekday) + " " + std::to_string(e.start) + "-" + std::to_string(e.end) +
                  " " + e.title);
  return out;
}

// A sheet listing the first n of five classes under column headers.
Rows sheet_of(size_t n) {
  // n must be at most 5, since the copy below runs from begin() to begin() + n unchecked.
  const Rows all = {{"Monday", "08:00", "10:00", "Anatomy"},      {"Tuesday", "08:00", "10:00", "Physiology"},
                    {"Wednesday", "08:00", "10:00", "Histology"}, {"Thursday", "08:00", "10:00", "Biochemistry"},
                    {"Friday", "08:00", "10:00", "Genetics"}};
  Rows rows = {{"Day", "Start", "End", "Course"}};
  rows.insert(rows.end(), all.begin(), all.begin() + n);
  return rows;
}

// A PDF with one line of text per entry.
std::string pdf_of(const Texts& lines) {
  std::vector<FixtureText> texts;
  // PDF heights grow upwards, so each line sits 20 units under the one before: 360, 340, 320. That
  // keeps the lines in reading order.
  for (size_t i = 0; i < lines.size(); ++i) texts.push_back({40, 360 - 20 * static_cast<int>(i), lines[i]});
  return fixture_pdf(texts);
}

TEST(TimetableFile, MessagesWithoutClasses) {
  // The extension decides, in either case, and is written in lower case in the message:
  // "scan.HEIC" gives "heic". Emptiness comes before the kind, so an empty week.png isn't offered
  // to the AI although "pic" in photo.PNG is. Old spreadsheet formats are turned away with advice,
  // and a PDF without any text counts as a scan.
  const struct {
    const char* name;
    std::string bytes;
    bool needs_ai;
    std::string message;
  } cases[] = {
      {"week.png", "", false, "The file is empty."},
      {"week.csv", "", false, "The file is empty."},
      {"scan.HEIC", "pic", true, "Save the picture as JPG or PNG first - the AI can't read heic files."},
      {"scan.tiff", "pic", true, "Save the picture as JPG or PNG first - the AI can't read tiff files."},
      {"photo.jfif", "pic", true, ""},
      {"photo.PNG", "pic", true, ""},
      {"timetable.xls", "\xD0\xCF", false, "Save the spreadsheet as .xlsx or CSV first (xls files can't be read)."},
      {"timetable.numbers", "pk", false,
       "Save the spreadsheet as .xlsx or CSV first (numbers files can't be read)."},
      {"broken.xlsx", "not a zip", false,
       "This isn't an Excel (.xlsx) file - it may be an old .xls; save it as .xlsx or CSV first."},
      {"scan.pdf", fixture_pdf(), true, "This PDF has no text (it's a scan) - the AI can read it."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TimetableReadResult r = timetable_read_file(c.bytes, c.name);
    EXPECT_TRUE(r.classes.empty());
    EXPECT_EQ(r.needs_ai, c.needs_ai);
    EXPECT_EQ(r.message, c.message);
  }
  // A Word file that isn't one: the document reader's error, not for the AI.
  const TimetableReadResult word = timetable_read_file("not a zip", "week.docx");
  EXPECT_FALSE(word.needs_ai);
  EXPECT_FALSE(word.message.empty());
}

TEST(TimetableFile, TextFilesByKind) {
  // The layout tells which reader won. Semicolons in a .txt are enough for a table, and a name
  // with no extension is read as text.
  const struct {
    const char* name;
    std::string bytes;
    Texts classes;
    std::string layout;
  } cases[] = {
      // The byte-order mark would hide the "Day" header.
      {"week.csv", kBom + "Day,Start,End,Course\r\nMonday,08:00,10:00,Anatomy\r\n", {"Monday 480-600 Anatomy"}, "list"},
      {"week.tsv", "Day\tTime\tCourse\nTuesday\t9-11\tPhysiology\n", {"Tuesday 540-660 Physiology"}, "list"},
      {"week.json",
       kBom + R"({"classes": [{"course": "Anatomy", "day": "Monday", "start": "08:00", "end": "10:00"}]})",
       {"Monday 480-600 Anatomy"},
       "json"},
      {"week.txt", kBom + "Day;Start;End;Course\nFriday;13:00;14:00;Histology\n", {"Friday 780-840 Histology"},
       "list"},
      // No comma, tab or semicolon: straight to the free-text reader.
      {"week.txt", "Monday 08:00-10:00 Anatomy\nWednesday 10:00-12:00 Physiology",
       {"Monday 480-600 Anatomy", "Wednesday 600-720 Physiology"},
       "text"},
      {"notes", kBom + "Thursday 14:00-15:30 Genetics", {"Thursday 840-930 Genetics"}, "text"},
      // Tried as a table, which finds nothing, then as free text.
      {"week.txt", "Monday, 08:00-10:00, Anatomy", {"Monday 480-600 Anatomy"}, "text"},
      // Arabic: Monday (الاثنين), Arabic-Indic digits, the course in Arabic.
      {"week.md",
       "\xD8\xA7\xD9\x84\xD8\xA7\xD8\xAB\xD9\x86\xD9\x8A\xD9\x86 \xD9\xA0\xD9\xA8:\xD9\xA0\xD9\xA0-"
       "\xD9\xA1\xD9\xA0:\xD9\xA0\xD9\xA0 \xD8\xAA\xD8\xB4\xD8\xB1\xD9\x8A\xD8\xAD",
       {"Monday 480-600 \xD8\xAA\xD8\xB4\xD8\xB1\xD9\x8A\xD8\xAD"},
       "text"},
  };
  for (const auto& c : cases) {
    // Several cases share the name week.txt, so the bytes are shown as well. The parentheses make
    // a std::string first; two plain C strings can't be added.
    SCOPED_TRACE(c.name + (": " + c.bytes));
    const TimetableReadResult r = timetable_read_file(c.bytes, c.name);
    EXPECT_EQ(classes_of(r), c.classes);
    EXPECT_EQ(r.layout, c.layout);
    // One class is enough in these formats, unlike in a PDF, where a single class still asks for
    // the AI.
    EXPECT_FALSE(r.needs_ai);
    EXPECT_EQ(r.message, "");
  }
}

TEST(TimetableFile, WorkbookTakesTheSheetWithMostClasses) {
  // Week B and Week C both give five classes, and the earlier sheet wins the tie. The upper-case
  // extension is accepted too.
  const TimetableReadResult r = timetable_read_file(
      fixture_workbook({{"Week A", sheet_of(3)}, {"Week B", sheet_of(5)}, {"Week C", sheet_of(5)}}), "term.XLSX");
  EXPECT_EQ(r.classes.size(), 5u);
  EXPECT_EQ(r.sheet, "Week B");
  // Nothing on any sheet: the first sheet's result, its message kept.
  const TimetableReadResult none = timetable_read_file(fixture_workbook({{"Notes", {{"hello"}}}, {"More", {{"x"}}}}), "t.xlsm");
  EXPECT_TRUE(none.classes.empty());
  EXPECT_EQ(none.sheet, "Notes");
  EXPECT_FALSE(none.message.empty());
}

TEST(TimetableFile, PdfTextAndTheAi) {
  const TimetableReadResult one = timetable_read_file(pdf_of({"Monday 08:00-10:00 Anatomy"}), "week.pdf");
  EXPECT_EQ(classes_of(one), Texts{"Monday 480-600 Anatomy"});
  // A lone class from a PDF is kept but not trusted to be the whole timetable, so the AI is asked
  // for as well. Two classes, as below, are enough.
  EXPECT_TRUE(one.needs_ai);
  const TimetableReadResult two = timetable_read_file(
      pdf_of({"Monday 08:00-10:00 Anatomy", "Wednesday 10:00-12:00 Physiology"}), "week.pdf");
  EXPECT_EQ(classes_of(two), (Texts{"Monday 480-600 Anatomy", "Wednesday 600-720 Physiology"}));
  EXPECT_FALSE(two.needs_ai);
  EXPECT_EQ(two.message, "");
  // A grid: read by its columns, it holds more classes than as lines.
  const TimetableReadResult grid = timetable_read_file(
      fixture_pdf({{40, 360, "Time"}, {200, 360, "Monday"}, {400, 360, "Tuesday"},
                   {40, 340, "08:00-10:00"}, {200, 340, "Anatomy"}, {400, 340, "Physiology"},
                   {40, 320, "10:00-12:00"}, {200, 320, "Histology"}, {400, 320, "Genetics"}}),
      "grid.pdf");
  EXPECT_EQ(classes_of(grid), (Texts{"Monday 480-600 Anatomy", "Monday 600-720 Histology",
                                     "Tuesday 480-600 Physiology", "Tuesday 600-720 Genetics"}));
  EXPECT_FALSE(grid.needs_ai);
}

}  // namespace
