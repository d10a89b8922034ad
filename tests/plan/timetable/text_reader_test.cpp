#include "plan/timetable/text_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/timeid.h"

namespace {

struct Want {
  int weekday, start, end;
  std::string title;
  int day = -1;  // from_day and to_day of a dated line
  bool operator==(const Want&) const = default;
};

std::vector<Want> got(const TimetableReadResult& r) {
  std::vector<Want> out;
  for (const ClassEntry& e : r.classes) {
    EXPECT_EQ(e.from_day, e.to_day) << e.title;
    out.push_back({e.weekday, e.start, e.end, e.title, e.from_day});
  }
  return out;
}

void PrintTo(const Want& w, std::ostream* os) {
  *os << "{" << w.weekday << ", " << w.start << "-" << w.end << ", " << w.title << ", " << w.day << "}";
}

const std::string kNothing = "No lines with a day and a time (like \"Monday 08:00-10:00 Anatomy\") were found.";

TEST(TimetableText, Lines) {
  const int sep2 = day_from_civil(2025, 9, 2);    // a Tuesday
  const int sep14 = day_from_civil(2025, 9, 14);  // a Sunday
  struct Case {
    std::string text;
    std::vector<Want> classes;
    std::vector<std::string> warnings = {};
  };
  const Case cases[] = {
      {"Monday 08:00-10:00 Anatomy", {{0, 480, 600, "Anatomy"}}},
      {"Friday 8 A.M. TO 10 A.M. Anatomy", {{4, 480, 600, "Anatomy"}}},
      // Day headings hold for the lines below them.
      {"Monday\n08:00-10:00 Anatomy\n10:30-12:00 Physiology\n\nTuesday:\n9:00 to 10:00 Histology",
       {{0, 480, 600, "Anatomy"}, {0, 630, 720, "Physiology"}, {1, 540, 600, "Histology"}}},
      {"\xE2\x80\x93 \xD8\xA7\xD9\x84\xD8\xA3\xD8\xAD\xD8\xAF \xE2\x80\x93\n08:00-09:00 Anatomy", {{6, 480, 540, "Anatomy"}}},
      {"Tuesday (week A)\n08:00-09:00 Anatomy", {{1, 480, 540, "Anatomy"}}},
      {"Monday morning\n08:00-09:00 Anatomy", {{0, 480, 540, "Anatomy"}}},
      // More than two words beside the day make no heading.
      {"Monday is the first day\n08:00-09:00 Anatomy",
       {},
       {"Line 2: no day for \"08:00-09:00 Anatomy\"."}},
      // A class line with one day sets the day for the lines after it.
      {"Wed 08:00-09:00 Anatomy\n09:00-10:00 Histology", {{2, 480, 540, "Anatomy"}, {2, 540, 600, "Histology"}}},
      {"Mon Wed 9:00-10:30 Physiology", {{0, 540, 630, "Physiology"}, {2, 540, 630, "Physiology"}}},
      {"Monday, Monday 9:00-10:30 Physiology", {{0, 540, 630, "Physiology"}}},
      // Two-letter codes are no days here; blank lines count in line numbers.
      {"\n\nMo 9:00-10:30 Physiology", {}, {"Line 3: no day for \"Mo 9:00-10:30 Physiology\"."}},
      // A range needs a ':', '.', am or pm.
      {"Monday\n8-10 Anatomy\n8 to 10 Histology", {}},
      {"Monday\n8am-10am Anatomy\n2 - 4 pm Histology\n9.00 - 10.30 Embryology\n11:00\xE2\x80\x93" "12:30 Genetics",
       {{0, 480, 600, "Anatomy"}, {0, 840, 960, "Histology"}, {0, 540, 630, "Embryology"}, {0, 660, 750, "Genetics"}}},
      // The first range that reads decides.
      {"Monday 9:00-25:00 ward change 10:00-11:00 Anatomy", {{0, 600, 660, "9:00-25:00 ward change Anatomy"}}},
      // Arabic: morning and evening marks, range words and Arabic-Indic digits.
      {"\xD8\xA7\xD9\x84\xD8\xA3\xD8\xAD\xD8\xAF 8 \xD8\xB5 \xD8\xA5\xD9\x84\xD9\x89 10 \xD8\xB5 "
       "\xD8\xAA\xD8\xB4\xD8\xB1\xD9\x8A\xD8\xAD",
       {{6, 480, 600, "\xD8\xAA\xD8\xB4\xD8\xB1\xD9\x8A\xD8\xAD"}}},
      {"\xD8\xA7\xD9\x84\xD8\xAE\xD9\x85\xD9\x8A\xD8\xB3 2\xD9\x85 \xD8\xAD\xD8\xAA\xD9\x89 4\xD9\x85 Physiology",
       {{3, 840, 960, "Physiology"}}},
      {"Monday \xD9\xA8:\xD9\xA0\xD9\xA0-\xD9\xA1\xD9\xA0:\xD9\xA0\xD9\xA0 Anatomy", {{0, 480, 600, "Anatomy"}}},
      // The "25-09" inside the date is a range that doesn't count; a dated line
      // leaves the current day alone.
      {"Tuesday 2025-09-02 09:00-10:00 Anatomy\n10:00-11:00 Histology",
       {{1, 540, 600, "Anatomy", sep2}},
       {"Line 2: no day for \"10:00-11:00 Histology\"."}},
      {"2025-09-02 09:00-10:00 Anatomy", {{1, 540, 600, "Anatomy", sep2}}},
      {"09:00-10:00 Anatomy 14/09/2025", {{6, 540, 600, "Anatomy", sep14}}},
      // Not a date: the text stays in the title and the current day is used.
      {"Friday\n2025-02-30 09:00-10:00 Anatomy", {{4, 540, 600, "2025-02-30 Anatomy"}}},
      // Breaks and lines without a title give nothing and no warning.
      {"Monday 12:00-13:00 Lunch\nMonday 13:00-14:00\nMonday 14:00-15:00 Hall 2", {}},
  };
  for (const Case& c : cases) {
    const TimetableReadResult r = timetable_read_text(c.text);
    EXPECT_EQ(got(r), c.classes) << c.text;
    EXPECT_EQ(r.warnings, c.warnings) << c.text;
    EXPECT_EQ(r.layout, "text");
    EXPECT_EQ(r.message, c.classes.empty() ? kNothing : "") << c.text;
    EXPECT_TRUE(r.sheet.empty());
    EXPECT_FALSE(r.needs_ai);
  }
}

TEST(TimetableText, CellPartsAndCrLf) {
  const TimetableReadResult r = timetable_read_text("Monday\r\n08:00-10:00  Anatomy (Lec) - Dr. X - Hall B12\r\n");
  ASSERT_EQ(r.classes.size(), 1u);
  const ClassEntry& e = r.classes[0];
  EXPECT_EQ(e.title, "Anatomy");
  EXPECT_EQ(e.kind, "lecture");
  EXPECT_EQ(e.teacher, "Dr. X");
  EXPECT_EQ(e.location, "Hall B12");
  EXPECT_EQ(e.weekday, 0);
  EXPECT_EQ(e.start, 480);
}

TEST(TimetableText, LongLineCutInItsWarning) {
  const std::string line = "9:00-10:00 " + std::string(80, 'a');
  const TimetableReadResult r = timetable_read_text(line);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0], "Line 1: no day for \"9:00-10:00 " + std::string(49, 'a') + "...\".");
}

TEST(TimetableText, StopsAfterSixHundredClasses) {
  std::string text;
  for (int i = 0; i < 599; ++i) text += "Monday 08:00-09:00 Anatomy\n";
  text += "Mon Tue Wed Thu Fri Sat Sun 08:00-09:00 Anatomy\n";  // begun below the limit: all seven
  text += "Monday 08:00-09:00 Anatomy\n";
  EXPECT_EQ(timetable_read_text(text).classes.size(), 606u);
}

}  // namespace
