#include "plan/timetable/pdf_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Chunks = std::vector<std::pair<size_t, std::string>>;
using Table = TimetableTable;

Chunks chunks(std::string_view line) {
  Chunks out;
  for (const TimetableChunk& c : timetable_layout_chunks(line)) out.emplace_back(c.column, c.text);
  return out;
}

TEST(TimetablePdfGrid, Chunks) {
  const std::pair<std::string, Chunks> cases[] = {
      {"", {}},
      {"   ", {}},
      {"Time        Monday       Tuesday", {{0, "Time"}, {12, "Monday"}, {25, "Tuesday"}}},
      // One blank stays inside a piece; two blanks, a blank at the end or a tab end it.
      {"  Anatomy Lab  Hall 2 ", {{2, "Anatomy Lab"}, {15, "Hall 2"}}},
      {"x\ty", {{0, "x"}, {9, "y"}}},
      {"a \tb", {{0, "a"}, {10, "b"}}},
      // A character counts one column whatever its bytes.
      {"\xD8\xA7\xD9\x84\xD8\xA3\xD8\xAD\xD8\xAF  Anatomy", {{0, "\xD8\xA7\xD9\x84\xD8\xA3\xD8\xAD\xD8\xAF"}, {7, "Anatomy"}}},
      {"\xE2\x80\x94  \xF0\x9F\x93\x9A x", {{0, "\xE2\x80\x94"}, {3, "\xF0\x9F\x93\x9A x"}}},
      // A lead byte cut off at the end takes what is left.
      {"ab  \xE2\x80", {{0, "ab"}, {4, "\xE2\x80"}}},
  };
  for (const auto& [line, want] : cases) EXPECT_EQ(chunks(line), want) << line;
}

TEST(TimetablePdfGrid, Tables) {
  const std::pair<std::string, std::vector<Table>> cases[] = {
      {"Time        Monday       Tuesday\n"
       "08:00-09:00  Anatomy      Physiology\n",
       {{{"Time", "Monday", "Tuesday"}, {"08:00-09:00", "Anatomy", "Physiology"}}}},
      // Days beginning the heading get an empty first column for the times;
      // a line without a time at its left continues the row above.
      {"            Monday       Tuesday\n"
       "\n"
       "8:00        Anatomy      Physiology\n"
       "            Hall 2\n"
       "9:00                     Histology\n"
       "            Embryology   Lab 3\n",
       {{{"", "Monday", "Tuesday"},
         {"8:00", "Anatomy\nHall 2", "Physiology"},
         {"9:00", "\nEmbryology", "Histology\nLab 3"}}}},
      // Pieces meeting in one cell are joined with a blank; the nearest
      // heading takes a piece, the left one on a tie.
      {"Time     Mon     Tue\n"
       "8-9    Ana  tomy  Phys\n"
       "9-10         X\n",  // X at column 13, four from each
       {{{"Time", "Mon", "Tue"}, {"8-9", "Ana tomy", "Phys"}, {"9-10", "X", ""}}}},
      // Before any row a line without a time is a row of its own.
      {"Time  Mon  Tue\nweek 1\n8:00  A  B\n", {{{"Time", "Mon", "Tue"}, {"week 1", "", ""}, {"8:00", "A", "B"}}}},
      // Each heading line starts a table that the next one ends; form feeds
      // split lines like line feeds; Arabic-Indic digits read as times.
      {"Time   Monday   Tuesday\n"
       "8:00   A        B\f"
       "Time   Monday   Wednesday\n"
       "\xD9\xA9:\xD9\xA0\xD9\xA0   C        D\n",
       {{{"Time", "Monday", "Tuesday"}, {"8:00", "A", "B"}},
        {{"Time", "Monday", "Wednesday"}, {"9:00", "C", "D"}}}},
      // One weekday makes no heading.
      {"Monday\n8:00  Anatomy\n", {}},
      {"", {}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(timetable_layout_tables(text), want) << text;
}

struct Want {
  int weekday, start, end;
  std::string title, location = "";
  bool operator==(const Want&) const = default;
};

void PrintTo(const Want& w, std::ostream* os) {
  *os << "{" << w.weekday << ", " << w.start << "-" << w.end << ", " << w.title << ", " << w.location << "}";
}

std::vector<Want> got(const TimetableReadResult& r) {
  std::vector<Want> out;
  for (const ClassEntry& e : r.classes) out.push_back({e.weekday, e.start, e.end, e.title, e.location});
  return out;
}

const std::string kNoTable = "No table with the days of the week as column headings.";

TEST(TimetablePdfGrid, Read) {
  struct Case {
    std::string text;
    std::vector<Want> classes;
    std::vector<std::string> warnings = {};
  };
  const Case cases[] = {
      {"Time        Monday       Tuesday\n"
       "08:00-09:00  Anatomy      Physiology\n",
       {{0, 480, 540, "Anatomy"}, {1, 480, 540, "Physiology"}}},
      // The times left of days that begin the heading line; a room printed
      // under the course belongs to its cell.
      {"            Monday       Tuesday\n"
       "8:00-9:00   Anatomy      Physiology\n"
       "            Hall 2\n",
       {{0, 480, 540, "Anatomy", "Hall 2"}, {1, 480, 540, "Physiology"}}},
      // Two weeks: the fuller one is read, whole, and the other one's
      // warnings go with it.
      {"Time    Monday    Tuesday\n"
       "notes   Anatomy\n"
       "8:00    Anatomy   Physiology\n"
       "\f"
       "Time    Monday    Tuesday    Wednesday\n"
       "9:00    Histology  Embryology  Genetics\n",
       {{0, 540, 600, "Histology"}, {1, 540, 600, "Embryology"}, {2, 540, 600, "Genetics"}}},
      {"Time    Monday    Tuesday    Wednesday\n"
       "9:00    Histology  Embryology  Genetics\n"
       "Time    Monday    Tuesday\n"
       "notes   Anatomy\n"
       "8:00    Anatomy   Physiology\n"
       "9:00    Anatomy   Physiology\n"
       "10:00   Anatomy   Physiology\n"
       "11:00   Biology   Chemistry\n",
       {{0, 480, 660, "Anatomy"}, {0, 660, 720, "Biology"}, {1, 480, 660, "Physiology"}, {1, 660, 720, "Chemistry"}},
       {"Row 2: no time for this row."}},
      // On a tie the earlier week stays.
      {"Time    Monday    Tuesday\n"
       "8:00    Anatomy\n"
       "Time    Monday    Tuesday\n"
       "8:00    Histology\n",
       {{0, 480, 540, "Anatomy"}}},
  };
  for (const Case& c : cases) {
    const TimetableReadResult r = timetable_read_pdf_grid(c.text);
    EXPECT_EQ(got(r), c.classes) << c.text;
    EXPECT_EQ(r.warnings, c.warnings) << c.text;
    EXPECT_EQ(r.layout, "grid") << c.text;
    EXPECT_EQ(r.message, "") << c.text;
  }
}

TEST(TimetablePdfGrid, NothingRead) {
  // One weekday on a line is no heading; a heading over nothing readable
  // gives the same message, not the table reader's.
  for (const char* text : {"", "Monday\n8:00-9:00  Anatomy\n", "Time   Monday   Tuesday\nLunch  Free\n"}) {
    const TimetableReadResult r = timetable_read_pdf_grid(text);
    EXPECT_TRUE(r.classes.empty()) << text;
    EXPECT_TRUE(r.warnings.empty()) << text;
    EXPECT_EQ(r.message, kNoTable) << text;
  }
}

}  // namespace
