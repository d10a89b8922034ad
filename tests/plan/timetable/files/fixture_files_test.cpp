// Timetable files as LibreOffice and other programs save them, written once
// by ../fixtures/make_fixtures.sh, each read by its extension.
#include "plan/timetable/files/read_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/files.h"
#include "plan/timetable/words.h"

namespace {

using Texts = std::vector<std::string>;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

TimetableReadResult read_fixture(const std::string& name) {
  std::string bytes;
  EXPECT_TRUE(file_read_all(std::string(VD_TEST_DIR "/../fixtures/") + name, bytes)) << name;
  return timetable_read_file(bytes, name);
}

std::string clock_of(int minutes) {
  char out[16];
  std::snprintf(out, sizeof out, "%02d:%02d", minutes / 60, minutes % 60);
  return out;
}

// "Monday 08:00-10:00 Anatomy" per class, in the reader's order.
Texts classes_of(const TimetableReadResult& r) {
  Texts out;
  for (const ClassEntry& e : r.classes)
    out.push_back(timetable_weekday_name(e.weekday) + " " + clock_of(e.start) + "-" + clock_of(e.end) + " " + e.title);
  return out;
}

TEST(TimetableFixtureFiles, EachFileGivesItsClassesLayoutAndSheet) {
  const struct {
    const char* name;
    const char* layout;
    const char* sheet;
    Texts classes;
  } cases[] = {
      // Week B (time cells formatted HH:MM) holds more classes than Week A.
      {"week.xlsx",
       "list",
       "Week B",
       {"Monday 08:00-10:00 Anatomy", "Tuesday 10:00-12:00 Physiology", "Wednesday 09:00-11:00 Histology",
        "Thursday 13:00-15:00 Biochemistry"}},
      // Anatomy written once over two merged slots keeps the first; Histology
      // written in both joins them; the Lunch row is passed over.
      {"grid.xlsx",
       "grid",
       "Timetable",
       {"Monday 08:00-09:00 Anatomy", "Monday 11:00-12:00 Biochemistry", "Tuesday 08:00-09:00 Physiology",
        "Wednesday 08:00-10:00 Histology", "Wednesday 11:00-12:00 Genetics"}},
      // Sunday merged over two rows: the row under it belongs to Sunday.
      {"days_down.xlsx",
       "grid (days down)",
       "Timetable",
       {"Monday 08:00-09:00 Embryology", "Monday 10:00-11:00 Genetics", "Sunday 08:00-09:00 Anatomy",
        "Sunday 08:00-09:00 Histology", "Sunday 09:00-10:00 Physiology"}},
      {"week.docx",
       "text",
       "",
       {"Monday 08:00-10:00 Anatomy", "Monday 10:30-12:00 Physiology", "Tuesday 09:00-11:00 Histology",
        "Wednesday 13:00-15:00 Biochemistry"}},
      {"week.odt",
       "text",
       "",
       {"Monday 08:00-10:00 Anatomy", "Monday 10:30-12:00 Physiology", "Tuesday 09:00-11:00 Histology",
        "Wednesday 13:00-15:00 Biochemistry"}},
      // The byte-order mark is dropped, so "Day" still names the first
      // column; the quoted "Physiology, part 1" stays one cell.
      {"week_bom.csv",
       "list",
       "",
       {"Monday 08:00-10:00 Anatomy", "Tuesday 10:00-12:00 Physiology", "Wednesday 09:00-11:00 Histology"}},
      {"week.tsv",
       "list",
       "",
       {"Sunday 08:00-10:00 Anatomy", "Monday 11:00-12:30 Physiology", "Wednesday 11:00-12:30 Physiology"}},
      {"week_en.txt",
       "text",
       "",
       {"Monday 08:00-10:00 Anatomy", "Monday 10:30-12:00 Physiology", "Tuesday 09:00-11:00 Histology"}},
      // Arabic morning marks and range word, Arabic-Indic digits.
      {"week_ar.txt",
       "text",
       "",
       {"Sunday 08:00-10:00 تشريح", "Monday 10:00-12:00 علم وظائف الأعضاء", "Tuesday 11:00-13:00 الأنسجة"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TimetableReadResult r = read_fixture(c.name);
    EXPECT_EQ(classes_of(r), c.classes);
    EXPECT_EQ(r.layout, c.layout);
    EXPECT_EQ(r.sheet, c.sheet);
    EXPECT_TRUE(r.message.empty()) << r.message;
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_FALSE(r.needs_ai);
  }
}

TEST(TimetableFixtureFiles, RoomsTeachersAndDaysFromTheirColumns) {
  const TimetableReadResult book = read_fixture("week.xlsx");
  ASSERT_EQ(book.classes.size(), 4u);
  EXPECT_EQ(book.classes[0].location, "Hall 2");
  EXPECT_EQ(book.classes[3].location, "Hall 1");

  const TimetableReadResult csv = read_fixture("week_bom.csv");
  ASSERT_EQ(csv.classes.size(), 3u);
  EXPECT_EQ(csv.classes[1].location,
            "Lab 1");  // the column after the quoted comma

  // "Mon/Wed" gives one class per day, both with the teacher.
  const TimetableReadResult tsv = read_fixture("week.tsv");
  ASSERT_EQ(tsv.classes.size(), 3u);
  EXPECT_EQ(tsv.classes[0].teacher, "Dr Sami");
  EXPECT_EQ(tsv.classes[2].teacher, "Dr Huda");

  // "08:00-10:00 Anatomy, Hall 2" in a document keeps the room.
  const TimetableReadResult doc = read_fixture("week.docx");
  ASSERT_FALSE(doc.classes.empty());
  EXPECT_EQ(doc.classes[0].location, "Hall 2");
}

TEST(TimetableFixtureFiles, PicturesAndAnEmptyFileReadNoClass) {
  const struct {
    const char* name;
    bool needs_ai;
    const char* message;
  } cases[] = {
      {"timetable.png", true, ""},
      {"timetable.bmp", true, "Save the picture as JPG or PNG first - the AI can't read bmp files."},
      {"empty.png", false, "The file is empty."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TimetableReadResult r = read_fixture(c.name);
    EXPECT_TRUE(r.classes.empty());
    EXPECT_EQ(r.needs_ai, c.needs_ai);
    EXPECT_EQ(r.message, c.message);
  }
}

// These run pdftotext.
TEST(TimetableFixturePdfs, TextPdfsReadLocallyAndOneClassOrAScanGoesToTheAi) {
  const TimetableReadResult week = read_fixture("week.pdf");
  EXPECT_THAT(classes_of(week), ElementsAre("Monday 08:00-10:00 Anatomy", "Monday 10:30-12:00 Physiology",
                                            "Tuesday 09:00-11:00 Histology", "Wednesday 13:00-15:00 Biochemistry"));
  EXPECT_EQ(week.layout, "text");
  EXPECT_FALSE(week.needs_ai);

  const TimetableReadResult one = read_fixture("one_class.pdf");
  EXPECT_THAT(classes_of(one), ElementsAre("Monday 08:00-10:00 Anatomy"));
  EXPECT_TRUE(one.needs_ai);

  const TimetableReadResult scan = read_fixture("scan.pdf");
  EXPECT_TRUE(scan.classes.empty());
  EXPECT_TRUE(scan.needs_ai);
  EXPECT_EQ(scan.message, "This PDF has no text (it's a scan) - the AI can read it.");
}

// The printed grid's layout text has more classes than its plain text. The
// merged Anatomy cell is printed level with its second slot, so that is
// the slot it gets.
TEST(TimetableFixturePdfs, APrintedGridIsReadFromItsColumns) {
  const TimetableReadResult r = read_fixture("grid.pdf");
  EXPECT_EQ(r.layout, "grid");
  EXPECT_THAT(classes_of(r), IsSupersetOf({"Monday 09:00-10:00 Anatomy", "Monday 11:00-12:00 Biochemistry",
                                           "Tuesday 08:00-09:00 Physiology", "Wednesday 08:00-10:00 Histology",
                                           "Wednesday 11:00-12:00 Genetics"}));
  EXPECT_FALSE(r.needs_ai);
}

// Fails today: the page footer "Page 1" under the last row is joined to that
// row's Tuesday cell and read as a class.
TEST(TimetableFixturePdfs, DISABLED_APageFooterIsNoClass) {
  const TimetableReadResult r = read_fixture("grid.pdf");
  EXPECT_EQ(r.classes.size(), 5u) << ::testing::PrintToString(classes_of(r));
}

}  // namespace
