/*
 * Feeds small tables of text cells to the timetable readers and checks the classes, warnings,
 * layout name and message that come back. The first tests call timetable_read_rows and
 * timetable_parse_date_cell directly, for tables with a header row and for single date cells; the
 * later ones go through timetable_read_table, which also picks the layout. Each class is flattened
 * to one line of text by describe, and classes_of does so for a whole result, so a case can list
 * what it expects as plain strings. The tests share no state, so they can run in any order.
 */
#include "plan/timetable/rows.h"
#include "plan/timetable/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/timeid.h"
#include "plan/timetable/times.h"
#include "plan/timetable/words.h"

namespace {

using Table = std::vector<std::vector<std::string>>;
using Lines = std::vector<std::string>;

// "Mon 08:00-10:00 Anatomy", then the fields that aren't the defaults.
std::string describe(const ClassEntry& e) {
  // The first three bytes of the weekday's name make the short form, "Monday" giving "Mon". The
  // title follows bare, so what comes after it has to be labelled to be told apart.
  std::string out = timetable_weekday_name(e.weekday).substr(0, 3) + " " + timetable_range_text(e.start, e.end) +
                    " " + e.title;
  if (!e.code.empty()) out += " code " + e.code;
  // A lecture is the unmarked kind. An expected line without " kind " therefore also claims that
  // the kind is "lecture", just as a line without " in " claims that no room was found.
  if (e.kind != "lecture") out += " kind " + e.kind;
  if (!e.location.empty()) out += " in " + e.location;
  if (!e.teacher.empty()) out += " by " + e.teacher;
  // A day number below zero means no date. One bound is enough to print both, so a class dated at
  // only one end still shows up as a difference. A row with a single date has that day at both
  // ends: "on 2025-09-14..2025-09-14".
  if (e.from_day >= 0 || e.to_day >= 0) out += " on " + day_to_text(e.from_day) + ".." + day_to_text(e.to_day);
  return out;
}

// Keeps the reader's order, so comparing the result with a list checks the order of the classes as
// well as their content.
Lines classes_of(const TimetableReadResult& r) {
  Lines out;
  for (const ClassEntry& e : r.classes) out.push_back(describe(e));
  return out;
}

// Goes straight to the list reader, so no other layout can step in when the header lacks a needed
// column. A table with only Day and Course simply gives no classes and no warnings here.
TEST(TimetableRows, Rows) {
  struct Case {
    const char* name;
    Table table;
    Lines classes;
    // Left out of a case, this stays empty and is still compared, so such a case claims that the
    // reader gave no warning at all.
    Lines warnings = {};
  };
  // The header is row 1 of the table, so the row added to it by the helper below is the "Row 2" of
  // the warnings.
  const Table day_start_end = {{"Day", "Start", "End", "Course"}};
  // Takes the header by value: each case adds its row to a copy, and the shared const headers keep
  // their single row.
  auto with = [](Table header, std::vector<std::string> row) {
    header.push_back(std::move(row));
    return header;
  };
  const Table day_time = {{"Day", "Time", "Course"}};
  // Unmarked hours are fitted to a teaching day: "2" to "4" becomes 14:00-16:00, "9" to "11"
  // stays, and "11:00" to "1:00" ends at 13:00. An am mark at either end stops the move, so "5-7
  // am" stays 05:00-07:00. From 6:00 to 21:00 is 15 hours, over the limit, and gets the same
  // warning as an end before the start. Row numbers count from the top of the table with empty
  // rows included: a title, an empty row, the header and one class put the bad time in row 5.
  const Case cases[] = {
      {"Day, Time, Course, Room",
       {{"Day", "Time", "Course", "Room"}, {"Monday", "08:00-10:00", "Anatomy", "Hall 2"}},
       {"Mon 08:00-10:00 Anatomy in Hall 2"}},
      {"bare hours", with(day_start_end, {"Tue", "9", "11", "Physiology"}), {"Tue 09:00-11:00 Physiology"}},
      {"end past noon", with(day_start_end, {"Tue", "11:00", "1:00", "Physiology"}), {"Tue 11:00-13:00 Physiology"}},
      {"end marked am", with(day_start_end, {"Tue", "11:00", "1:00 am", "Physiology"}), {},
       {"Row 2: the class ends before it starts."}},
      // A stated half of the day is kept: no move to the afternoon.
      {"marked morning", with(day_start_end, {"Tue", "6 am", "8 am", "Physiology"}), {"Tue 06:00-08:00 Physiology"}},
      {"start marked only", with(day_start_end, {"Tue", "2am", "4", "Physiology"}), {"Tue 02:00-04:00 Physiology"}},
      {"bare afternoon", with(day_start_end, {"Tue", "2", "4", "Physiology"}), {"Tue 14:00-16:00 Physiology"}},
      {"range in the time column", with(day_time, {"Wed", "2-4", "Histology"}), {"Wed 14:00-16:00 Histology"}},
      {"range with leading zeros", with(day_time, {"Wed", "01:00-03:00", "Histology"}),
       {"Wed 13:00-15:00 Histology"}},
      {"marked range", with(day_time, {"Wed", "6am-8am", "Histology"}), {"Wed 06:00-08:00 Histology"}},
      {"range marked at the end", with(day_time, {"Wed", "5-7 am", "Histology"}), {"Wed 05:00-07:00 Histology"}},
      {"Arabic marks", with(day_time, {"Wed", "6 ص - 8 ص", "Histology"}), {"Wed 06:00-08:00 Histology"}},
      {"midday is no mark", with(day_time, {"Wed", "01:00 to midday", "Histology"}), {"Wed 13:00-24:00 Histology"}},
      {"not a range", with(day_time, {"Wed", "morning", "Histology"}), {},
       {"Row 2: the time \"morning\" isn't a range like 08:00-10:00."}},
      {"short row", with(day_time, {"Wed"}), {}, {}},
      {"range in the start column", with(day_start_end, {"Thu", "09:00-11:00", "", "Embryology"}),
       {"Thu 09:00-11:00 Embryology"}},
      {"range in a lone start column", {{"Day", "Start", "Course"}, {"Thu", "09:00-11:00", "Embryology"}},
       {"Thu 09:00-11:00 Embryology"}},
      {"start unreadable", with(day_start_end, {"Thu", "soon", "11", "Embryology"}), {},
       {"Row 2: the time \"soon\" isn't one I can read."}},
      {"no end time", {{"Day", "Start", "Course"}, {"Thu", "8", "Embryology"}}, {}, {"Row 2: no end time."}},
      {"end cell unreadable", with(day_start_end, {"Thu", "8", "later", "Embryology"}), {}, {"Row 2: no end time."}},
      {"start and a time column", {{"Day", "Start", "Time", "Course"}, {"Fri", "8", "10:00-12:00", "Genetics"}},
       {"Fri 10:00-12:00 Genetics"}},
      {"longer than 14 hours", with(day_start_end, {"Fri", "6:00", "21:00", "Genetics"}), {},
       {"Row 2: the class ends before it starts."}},
      {"day range", with(day_time, {"Mon-Wed", "08:00-09:00", "Anatomy"}),
       {"Mon 08:00-09:00 Anatomy", "Tue 08:00-09:00 Anatomy", "Wed 08:00-09:00 Anatomy"}},
      {"day range over the weekend", with(day_time, {"Fri - Mon", "08:00-09:00", "Anatomy"}),
       {"Fri 08:00-09:00 Anatomy", "Sat 08:00-09:00 Anatomy", "Sun 08:00-09:00 Anatomy",
        "Mon 08:00-09:00 Anatomy"}},
      {"day range round the week", with(day_time, {"Sat-Sat", "08:00-09:00", "Anatomy"}),
       {"Sat 08:00-09:00 Anatomy", "Sun 08:00-09:00 Anatomy", "Mon 08:00-09:00 Anatomy", "Tue 08:00-09:00 Anatomy",
        "Wed 08:00-09:00 Anatomy", "Thu 08:00-09:00 Anatomy", "Fri 08:00-09:00 Anatomy"}},
      {"day range in words", with(day_time, {"Monday to Tuesday", "08:00-09:00", "Anatomy"}),
       {"Mon 08:00-09:00 Anatomy", "Tue 08:00-09:00 Anatomy"}},
      {"two days", with(day_time, {"Mon/Wed", "08:00-09:00", "Anatomy"}),
       {"Mon 08:00-09:00 Anatomy", "Wed 08:00-09:00 Anatomy"}},
      {"days and", with(day_time, {"Mon and Thu", "08:00-09:00", "Anatomy"}),
       {"Mon 08:00-09:00 Anatomy", "Thu 08:00-09:00 Anatomy"}},
      {"three days, one twice", with(day_time, {"Sun, Tue, Thu, Sun", "08:00-09:00", "Anatomy"}),
       {"Sun 08:00-09:00 Anatomy", "Tue 08:00-09:00 Anatomy", "Thu 08:00-09:00 Anatomy"}},
      {"Arabic days", with(day_time, {"الأحد و الثلاثاء", "08:00-09:00", "Anatomy"}),
       {"Sun 08:00-09:00 Anatomy", "Tue 08:00-09:00 Anatomy"}},
      {"not a day", with(day_time, {"Every Monday", "08:00-09:00", "Anatomy"}), {},
       {"Row 2: \"Every Monday\" isn't a day of the week."}},
      {"dated row", {{"Date", "Time", "Course"}, {"14/09/2025", "08:00-09:00", "Anatomy"}},
       {"Sun 08:00-09:00 Anatomy on 2025-09-14..2025-09-14"}},
      {"not a date", {{"Date", "Time", "Course"}, {"2025-02-30", "08:00-09:00", "Anatomy"}}, {},
       {"Row 2: \"2025-02-30\" isn't a day of the week."}},
      {"a day cell wins over the date",
       {{"Day", "Date", "Time", "Course"}, {"Mon", "14/09/2025", "08:00-09:00", "Anatomy"}},
       {"Mon 08:00-09:00 Anatomy"}},
      {"date when the day cell is empty",
       {{"Day", "Date", "Time", "Course"}, {"", "14/09/2025", "08:00-09:00", "Anatomy"}},
       {"Sun 08:00-09:00 Anatomy on 2025-09-14..2025-09-14"}},
      {"neither day nor date", {{"Day", "Date", "Time", "Course"}, {"soon", "later", "08:00-09:00", "Anatomy"}}, {},
       {"Row 2: \"soon\" isn't a day of the week."}},
      {"breaks and rows without a course",
       {{"Day", "Time", "Course"}, {"Mon", "12:00-13:00", "Lunch break"}, {"Mon", "13:00-14:00", ""},
        {" ", "", " "}, {"Mon", "morning", "x"}},
       {}, {}},
      {"kind, code and teacher columns",
       {{"Day", "Time", "Course", "Course code", "Class type", "Lecturer name"},
        {"Mon", "08:00-09:00", "Anatomy (Lab)", "ANAT 101", "Workshop", "Dr X"},
        {"Mon", "09:00-10:00", "Anatomy (Lab)", "", "", ""},
        {"Mon", "10:00-11:00", "Anatomy", "", "Tutorial", ""}},
       {"Mon 08:00-09:00 Anatomy code ANAT 101 kind other by Dr X", "Mon 09:00-10:00 Anatomy kind lab",
        "Mon 10:00-11:00 Anatomy kind tutorial"}},
      {"rows above the header count",
       {{"Timetable, term 1"}, {}, {"Day", "Time", "Course"}, {"Mon", "8-10", "Anatomy"}, {"Tue", "x-y", "Anatomy"}},
       {"Mon 08:00-10:00 Anatomy"}, {"Row 5: the time \"x-y\" isn't a range like 08:00-10:00."}},
      {"Arabic header",
       {{"اليوم", "من", "إلى", "المادة", "القاعة"}, {"الاثنين", "8", "10", "تشريح", "قاعة 2"}},
       {"Mon 08:00-10:00 تشريح in قاعة 2"}},
      {"no start or time column", {{"Day", "Course"}, {"Mon", "Anatomy"}}, {}, {}},
      {"Day/Time is a day column", {{"Day/Time", "Course"}, {"Mon 8-10", "Anatomy"}}, {}, {}},
  };
  // The checks don't stop the loop, so one run reports each failing case, and the name printed
  // with it tells which one it was.
  for (const Case& c : cases) {
    const TimetableReadResult r = timetable_read_rows(c.table);
    EXPECT_EQ(classes_of(r), c.classes) << c.name;
    EXPECT_EQ(r.warnings, c.warnings) << c.name;
    EXPECT_EQ(r.layout, "list") << c.name;
    // The list reader leaves the message empty even when it read nothing. The sentence for the
    // user is expected only from timetable_read_table, as in the "list warnings only" case further
    // down.
    EXPECT_TRUE(r.message.empty() && r.sheet.empty() && !r.needs_ai) << c.name;
  }
}

// Fourteen rows of notes put the header in the fifteenth row, the last place where it is found.
// One more row on top moves it to the sixteenth, and the same table then gives no classes.
TEST(TimetableRows, HeaderSearchStopsAtTheFifteenthRow) {
  Table table(14, std::vector<std::string>{"notes"});
  table.push_back({"Day", "Time", "Course"});
  table.push_back({"Mon", "08:00-09:00", "Anatomy"});
  EXPECT_EQ(classes_of(timetable_read_rows(table)), Lines{"Mon 08:00-09:00 Anatomy"});
  table.insert(table.begin(), {"notes"});
  EXPECT_TRUE(timetable_read_rows(table).classes.empty());
  // The leftmost of two columns of one role is read.
  const Table twice = {{"Day", "Time", "Course", "Subject"}, {"Mon", "08:00-09:00", "Anatomy", "Physiology"}};
  EXPECT_EQ(classes_of(timetable_read_rows(twice)), Lines{"Mon 08:00-09:00 Anatomy"});
}

// Each row stands for seven days. After 85 rows there are 595 classes, so the 86th row still
// starts and brings them to 602; the limit is tested between rows, not between the days of one
// row. Without it the 400 rows would give 2800.
TEST(TimetableRows, StopsAt600Classes) {
  Table table = {{"Day", "Time", "Course"}};
  for (int i = 0; i < 400; ++i) table.push_back({"Mon-Sun", "08:00-09:00", "Anatomy"});
  const TimetableReadResult r = timetable_read_rows(table);
  EXPECT_EQ(r.classes.size(), 602u);  // the row that starts below 600 adds all its days
}

// A date may begin with the year or the day, but not the month: "09/14/2025" would need a month
// 14. The year needs four digits. Text may follow after a blank or a "T", while a letter stuck to
// the date, as in "2025-09-14x", spoils it. Days are checked against the calendar, so 29 February
// passes in 2024 and fails in 2025.
TEST(TimetableRows, DateCell) {
  struct Case {
    const char* text;
    int year, month, day;  // year 0: no date
  };
  const Case cases[] = {
      {"2025-09-14", 2025, 9, 14},
      {"2025-09-14T08:00", 2025, 9, 14},
      {"2025/09/14 Monday", 2025, 9, 14},
      {"14/09/2025", 2025, 9, 14},
      {"1.9.2025", 2025, 9, 1},
      {" 14-09-2025. ", 2025, 9, 14},
      {"١٤/٠٩/٢٠٢٥", 2025, 9, 14},
      {"29/02/2024", 2024, 2, 29},
      {"31-04-2025", 0, 0, 0},
      {"29/02/2025", 0, 0, 0},
      {"2025-02-30", 0, 0, 0},
      {"09/14/2025", 0, 0, 0},
      {"2025-09-14x", 0, 0, 0},
      {"14/09/25", 0, 0, 0},
      {"Monday", 0, 0, 0},
      {"", 0, 0, 0},
  };
  // A zero year turns into the expected -1 here, so day_from_civil isn't called with the zeros of
  // the cases that hold no date.
  for (const Case& c : cases)
    EXPECT_EQ(timetable_parse_date_cell(c.text), c.year ? day_from_civil(c.year, c.month, c.day) : -1) << c.text;
}

// Expected when the table has neither a header row nor weekdays to go by. It is compared word for
// word, so a change of wording in the reader has to be made here too.
constexpr const char* kNothing =
    "I couldn't find a timetable here: no column headers like Day / Time / Course, and no grid with the days of "
    "the week along the top or down the side.";
// Expected when weekdays stand in at least two rows of the first column but no row above gives the
// hours.
constexpr const char* kNoTimesRow = "The days are down the side, but I couldn't find a row of times above them.";

// Checks which layout wins as well as what it reads. A list that gives at least one class is kept
// even if two weekdays stand side by side in one of its rows. A list that gives none yields to the
// days down the side, and its warnings are carried over. A single row with one weekday is read as
// a line of text, while two such rows count as days down the side.
TEST(TimetableTable, Layouts) {
  struct Case {
    const char* name;
    Table table;
    const char* layout;
    Lines classes;
    Lines warnings = {};
    // Empty unless a case sets it, which claims that the reader had nothing to tell the user.
    // Cases that yield no classes set it.
    const char* message = "";
  };
  // A label with only a start lasts until the next label, and the last one gets an hour: after
  // "12" the label "1" reads as 13:00 and gives 13:00-14:00. A label "24" leaves no room before
  // midnight, so its row counts as having no time. Equal titles in adjoining slots become one
  // class, but an empty cell doesn't lengthen the one above it. With the days down the side, an
  // empty day cell continues the day above, and a column whose heading is no time, such as
  // "lunch", is left out.
  const Case cases[] = {
      {"week grid, two slots joined",
       {{"Time", "Monday", "Tuesday"}, {"08:00-09:00", "Anatomy", ""}, {"09:00-10:00", "Anatomy", "Physiology"}},
       "grid",
       {"Mon 08:00-10:00 Anatomy", "Tue 09:00-10:00 Physiology"}},
      {"hourly labels into the afternoon",
       {{"", "Mon", "Tue"}, {"8", "A"}, {"9", "B"}, {"10", "C"}, {"11", "D"}, {"12", "E"}, {"1", "F"}},
       "grid",
       {"Mon 08:00-09:00 A", "Mon 09:00-10:00 B", "Mon 10:00-11:00 C", "Mon 11:00-12:00 D", "Mon 12:00-13:00 E",
        "Mon 13:00-14:00 F"}},
      {"a merged cell keeps its first slot",
       {{"Time", "Monday", "Tuesday"}, {"8:00", "Anatomy (Hall 2)", "Lunch"}, {"9:00", "", "Lunch"},
        {"10:00", "Physiology", ""}},
       "grid",
       {"Mon 08:00-09:00 Anatomy in Hall 2", "Mon 10:00-11:00 Physiology"}},
      {"rows without a time, breaks passed over",
       {{"Week 1"}, {"Time", "Monday", "Tuesday"}, {"", "Anatomy", ""}, {"12:00-13:00", "Lunch", " "},
        {"13:00-14:00", "Physiology", "x"}, {"notes", "", ""}},
       "grid",
       {"Mon 13:00-14:00 Physiology"},
       {"Row 3: no time for this row."}},
      {"a slot at midnight has no length and no time",
       {{"Time", "Monday", "Tuesday"}, {"23:00", "Anatomy", ""}, {"24", "Physiology", ""}},
       "grid",
       {"Mon 23:00-24:00 Anatomy"},
       {"Row 3: no time for this row."}},
      {"day headings in column 0",
       {{"Monday", "Tuesday"}, {"Anatomy", "Physiology"}, {"", "Histology"}},
       "grid",
       {},
       {"Row 2: no time for this row.", "Row 3: no time for this row."},
       "None of the rows could be read as classes."},
      {"days down the side",
       {{"", "8:00", "9:00"}, {"Sunday", "Anatomy", "Physiology"}, {"", "Histology", ""}, {"Monday", "Embryology", ""}},
       "grid (days down)",
       {"Mon 08:00-09:00 Embryology", "Sun 08:00-09:00 Anatomy", "Sun 08:00-09:00 Histology",
        "Sun 09:00-10:00 Physiology"}},
      {"days down, times row further up",
       {{"Term 1"}, {"", "8:00-9:30", "lunch", "13:00-14:00"}, {"Notes"}, {"Sunday", "Anatomy", "x", "Genetics"},
        {"Monday", "", "", "Embryology"}},
       "grid (days down)",
       {"Mon 13:00-14:00 Embryology", "Sun 08:00-09:30 Anatomy", "Sun 13:00-14:00 Genetics"}},
      {"days down, no times row",
       {{"Sunday", "Anatomy"}, {"Monday", "Physiology"}},
       "grid (days down)",
       {},
       {},
       kNoTimesRow},
      {"days down, no times row, with the list's warnings",
       {{"Day", "Time", "Course"}, {"Monday", "morning", "Anatomy"}, {"Tuesday", "noonish", "Physiology"}},
       "grid (days down)",
       {},
       {"Row 2: the time \"morning\" isn't a range like 08:00-10:00.",
        "Row 3: the time \"noonish\" isn't a range like 08:00-10:00."},
       kNoTimesRow},
      {"a list with weekday names along a row",
       {{"Day", "Time", "Course"}, {"Monday", "08:00-09:00", "Anatomy"}, {"Tuesday", "Wednesday", "Notes"}},
       "list",
       {"Mon 08:00-09:00 Anatomy"},
       {"Row 3: the time \"Wednesday\" isn't a range like 08:00-10:00."}},
      {"one row, read as text", {{"Monday", " 08:00-10:00 ", "", "Anatomy"}}, "text", {"Mon 08:00-10:00 Anatomy"}},
      {"two such rows, days down",
       {{"Monday", "08:00-10:00", "Anatomy"}, {"Tuesday", "08:00-10:00", "Physiology"}},
       "grid (days down)",
       {},
       {},
       kNoTimesRow},
      {"no days and no header", {{"08:00-10:00", "Anatomy"}, {"10:00-11:00", "Physiology"}}, "", {}, {}, kNothing},
      {"list warnings only",
       {{"Day", "Time", "Course"}, {"Someday", "08:00-10:00", "Anatomy"}},
       "list",
       {},
       {"Row 2: \"Someday\" isn't a day of the week."},
       "None of the rows could be read as classes."},
      {"empty", {}, "", {}, {}, kNothing},
      {"empty rows", {{}, {}}, "", {}, {}, kNothing},
  };
  for (const Case& c : cases) {
    const TimetableReadResult r = timetable_read_table(c.table);
    EXPECT_EQ(r.layout, c.layout) << c.name;
    Lines got = classes_of(r);
    // The sort works on the described text, so the short day names decide: "Fri" would come before
    // "Mon". Expected lists for this layout have to be written in that order; for the other
    // layouts the reader's own order is compared.
    if (r.layout == "grid (days down)") std::sort(got.begin(), got.end());  // by weekday number, then start
    EXPECT_EQ(got, c.classes) << c.name;
    EXPECT_EQ(r.warnings, c.warnings) << c.name;
    EXPECT_EQ(r.message, c.message) << c.name;
  }
}

// Both grid directions stop at exactly 600 here. Across, two classes a row reach it after 300 of
// the 400 rows; down, three a row reach it after 200.
TEST(TimetableTable, GridsStopAt600Classes) {
  Table across = {{"Time", "Monday", "Tuesday"}};
  // The number in each title keeps neighbouring rows different, so no joining of equal titles can
  // lower the count.
  for (int i = 0; i < 400; ++i)
    across.push_back({"08:00-09:00", "Anatomy " + std::to_string(i), "Biology " + std::to_string(i)});
  EXPECT_EQ(timetable_read_table(across).classes.size(), 600u);

  Table down = {{"", "8:00", "9:00", "10:00"}};
  // Two different weekdays in the first column make this a grid with the days down the side. The
  // empty day cells from the third row on all continue Tuesday.
  for (int i = 0; i < 400; ++i)
    down.push_back({i == 0 ? "Monday" : i == 1 ? "Tuesday" : "", "Anatomy " + std::to_string(i), "Biology " + std::to_string(i),
                    "Chemistry " + std::to_string(i)});
  EXPECT_EQ(timetable_read_table(down).classes.size(), 600u);
}

}  // namespace
