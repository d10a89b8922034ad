// Year calendars as LibreOffice saves them (../timetable/fixtures, written
// once by make_fixtures.sh), turned into what the AI reads.
#include "plan/calexchange/calai.h"

#include <gtest/gtest.h>

#include <string>

#include "core/files.h"
#include "core/timeid.h"

namespace {

// The name goes along with the bytes because calai_read_file picks the format by its ending. The
// read is checked with EXPECT since ASSERT can't be used in a function that returns a value.
CalendarReadResult read_fixture(const std::string& name) {
  std::string bytes;
  EXPECT_TRUE(file_read_all(std::string(VD_TEST_DIR "/../timetable/fixtures/") + name, bytes)) << name;
  return calai_read_file(bytes, name);
}

TEST(CalendarFixtureFiles, AJsonCalendarGivesItsDates) {
  const CalendarReadResult r = read_fixture("year.json");
  // Stops the test here if the count is off, before the entries are indexed.
  ASSERT_EQ(r.dates.size(), 4u);
  EXPECT_FALSE(r.send_to_ai);
  EXPECT_TRUE(r.message.empty());
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_EQ(r.dates[0].title, "Semester 1 begins");
  EXPECT_EQ(r.dates[0].kind, "milestone");
  EXPECT_EQ(r.dates[0].day, day_from_civil(2026, 9, 6));
  // -1 marks a date that lasts one day; the exams further down carry a real last day instead.
  EXPECT_EQ(r.dates[0].end_day, -1);
  EXPECT_EQ(r.dates[2].kind, "exam");
  EXPECT_EQ(r.dates[2].day, day_from_civil(2026, 10, 25));
  EXPECT_EQ(r.dates[2].end_day, day_from_civil(2026, 10, 29));
  EXPECT_EQ(r.dates[3].kind, "deadline");
}

// Date cells come out as written; the one sheet gets no "Sheet:" line.
TEST(CalendarFixtureFiles, AWorkbookBecomesRowsOfText) {
  const CalendarReadResult r = read_fixture("year.xlsx");
  EXPECT_TRUE(r.send_to_ai);
  EXPECT_TRUE(r.message.empty());
  EXPECT_TRUE(r.dates.empty());
  // Empty End date cells keep their separators, so the kind stays in the fourth column on each
  // row.
  EXPECT_EQ(r.text,
            "Event | Date | End date | Kind\n"
            "Semester 1 begins | 2026-09-06 |  | milestone\n"
            "National Day | 2026-09-23 |  | event\n"
            "Midterm exams | 2026-10-25 | 2026-10-29 | exam\n"
            "Registration closes | 2026-11-15 |  | deadline\n");
}

// These run pdftotext.
TEST(CalendarFixturePdfs, APdfGoesAsTextAndAScanAsItself) {
  const CalendarReadResult text = read_fixture("year.pdf");
  EXPECT_TRUE(text.send_to_ai);
  EXPECT_TRUE(text.message.empty());
  // Looks for one line, so the rest of pdftotext's layout may vary; a failure prints the whole
  // text.
  EXPECT_NE(text.text.find("Midterm exams: 2026-10-25 to 2026-10-29"), std::string::npos) << text.text;

  const CalendarReadResult scan = read_fixture("scan.pdf");
  EXPECT_TRUE(scan.send_to_ai);
  EXPECT_TRUE(scan.text.empty());
  // A message does not mean refusal: the scan has no text to pass on, yet send_to_ai stays true.
  EXPECT_EQ(scan.message, "This PDF has no text (it's a scan) - the AI can read it.");
}

TEST(CalendarFixtureFiles, PicturesAndAnEmptyFile) {
  // The bmp row has both a message and send_to_ai set, so the two must be checked apart. An empty
  // file is refused even though its name is that of a picture.
  const struct {
    const char* name;
    bool send_to_ai;
    const char* message;
  } cases[] = {
      {"timetable.png", true, ""},
      {"timetable.bmp", true, "Save the picture as JPG or PNG first - the AI can't read bmp files."},
      {"empty.png", false, "The file is empty."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CalendarReadResult r = read_fixture(c.name);
    EXPECT_EQ(r.send_to_ai, c.send_to_ai);
    EXPECT_TRUE(r.text.empty());
    EXPECT_EQ(r.message, c.message);
  }
}

}  // namespace
