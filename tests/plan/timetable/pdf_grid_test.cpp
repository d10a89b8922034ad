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

}  // namespace
