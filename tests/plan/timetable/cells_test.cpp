/*
 * Pins down how the text of one timetable cell becomes a class entry, and how neighbouring entries
 * become one. Whole cells are parsed first, then the smaller decisions are tested alone: break,
 * room, teacher and the word that gives the kind. The merge test works on finished entries, whose
 * times and weekday come from outside the cell. Tables of cases carry most of the rules, so a
 * change in behaviour shows up as a named input.
 */
#include "plan/timetable/cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TimetableCells, ParseCell) {
  struct Case {
    std::string text;
    bool ok;
    // The defaults let a refused cell be written with its text and false alone.
    const char *title = "", *code = "", *kind = "", *location = "", *teacher = "";
  };
  const std::string long_title(250, 'a');
  const Case cases[] = {
      {"Anatomy (Lec) - Dr. X - Hall B12", true, "Anatomy", "", "lecture", "Hall B12", "Dr. X"},
      {"CS101 Intro to Programming (Hall 2)", true, "Intro to Programming", "CS101", "lecture", "Hall 2", ""},
      {"MATH 201 Calculus", true, "Calculus", "MATH 201", "lecture", "", ""},
      {"BIO-110L Lab", true, "BIO-110L", "", "lab", "", ""},
      // A two-letter code alone reads as a room number; three letters make a code.
      {"Anatomy | CS101", true, "Anatomy", "", "lecture", "CS101", ""},
      {"Anatomy | CSC101", true, "Anatomy", "CSC101", "lecture", "", ""},
      // A code before any title becomes the title; the piece after it is left over.
      {"CSC101 | Anatomy", true, "CSC101", "", "lecture", "", ""},
      {"PBL", true, "PBL", "", "tutorial", "", ""},
      {"Physiology (pr)\nRoom 5\nProf. Y", true, "Physiology", "", "lab", "Room 5", "Prof. Y"},
      {"Histology (Dr Z)", true, "Histology", "", "lecture", "", "Dr Z"},
      {"Seminar: Ethics", true, "Ethics", "", "seminar", "", ""},
      {"Biochemistry, Hall 4, Tutorial", true, "Biochemistry", "", "tutorial", "Hall 4", ""},
      {"تشريح - قاعة 3", true, "تشريح", "", "lecture", "قاعة 3", ""},
      {long_title, true, "", "", "lecture", "", ""},  // title checked below
      {"Lunch break", false},
      {"x", false},
      {"Lecture Hall 3", false},
      {"  ", false},
      {"-", false},
      {"Free", false},
      {"NO CLASS", false},
      {"n/a", false},
      {"استراحة", false},
      {"", false},
  };
  for (const Case& c : cases) {
    ClassEntry e;
    // Filled in beforehand to show that a refused cell leaves the entry as it was, while an
    // accepted one overwrites both fields.
    e.title = "old";
    e.kind = "old";
    const bool ok = timetable_parse_cell(c.text, e);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(e.title, "old") << c.text;
      EXPECT_EQ(e.kind, "old") << c.text;
      continue;
    }
    if (c.text == long_title) {
      // 250 bytes are cut to 200 and the dots are added after that, so the result is 203 bytes
      // long.
      EXPECT_EQ(e.title, std::string(200, 'a') + "...");
      continue;
    }
    EXPECT_EQ(e.title, c.title) << c.text;
    EXPECT_EQ(e.code, c.code) << c.text;
    EXPECT_EQ(e.kind, c.kind) << c.text;
    EXPECT_EQ(e.location, c.location) << c.text;
    EXPECT_EQ(e.teacher, c.teacher) << c.text;
  }
}

TEST(TimetableCells, LongTitleCutAtACharacter) {
  std::string title = "A";
  while (title.size() < 250) title += "ب";  // two bytes each: byte 200 is inside one
  ClassEntry e;
  ASSERT_TRUE(timetable_parse_cell(title, e));
  // After the one-byte "A" the letters start at odd offsets, so one fills bytes 199 and 200.
  // Cutting at 200 would split it; the cut steps back to 199 and the text stays valid UTF-8.
  EXPECT_EQ(e.title, title.substr(0, 199) + "...");
}

TEST(TimetableCells, BreaksRoomsTeachers) {
  // Blank text and a single character count as breaks, and dashes around the word are ignored. The
  // whole text has to match: "Lunch time" is no break.
  for (const char* t : {"", " ", "Lunch break", "LUNCH", "x", "n/a", "- Free -", "Tea break", "فسحة"})
    EXPECT_TRUE(timetable_is_break(t)) << t;
  for (const char* t : {"Lunch time", "Anatomy", "xx"}) EXPECT_FALSE(timetable_is_break(t)) << t;

  // A room word must stand whole, so "Halls" and "Labrador" fail, and "lab" needs something after
  // it though "Hall" doesn't. One letter with digits is a room; the three letters of "abc123" are
  // too many.
  for (const char* t : {"Room 5", "rm12", "Hall", "lab 3", "B12", "a-101", "g3b", "قاعة 3", "Lecture Hall 3"})
    EXPECT_TRUE(timetable_is_room(t)) << t;
  for (const char* t : {"Halls", "lab", "Labrador", "abc123", "Anatomy"}) EXPECT_FALSE(timetable_is_room(t)) << t;

  // A teacher needs a title and then a name: "Dr" alone fails, and so does "Drama", which only
  // begins like one.
  for (const char* t : {"Prof. Y", "Dr X", "Dr. X", "د. س", "الأستاذة س"}) EXPECT_TRUE(timetable_is_teacher(t)) << t;
  for (const char* t : {"Professional skills", "Drama", "Dr"}) EXPECT_FALSE(timetable_is_teacher(t)) << t;
}

TEST(TimetableCells, TakeKindWord) {
  struct Case {
    const char* in;
    const char* kind;
    const char* out;
  };
  // The word is cut from the string in place and the spaces around it stay. It is left in when it
  // opens the text and another word follows, as in "Lecture Hall 3", but goes when punctuation
  // follows, as in "Lab: Room 5". Short forms like "(pr)" and "[t]" take their brackets along,
  // while "(Seminar)" leaves "()" behind.
  const Case cases[] = {
      {"Physiology (pr)", "lab", "Physiology "},
      {"Physiology (PR)", "lab", "Physiology "},
      {"Tutorial with Dr X", "tutorial", "Tutorial with Dr X"},
      {"Lecture Hall 3", "lecture", "Lecture Hall 3"},
      {"Anatomy lecture", "lecture", "Anatomy "},
      {"Anatomy lecture  ", "lecture", "Anatomy   "},
      {"Lab: Room 5", "lab", ": Room 5"},
      {"Exam \xE2\x80\x93 Anatomy", "exam", " \xE2\x80\x93 Anatomy"},
      {"(Seminar) Ethics", "seminar", "() Ethics"},
      {"[t] Anatomy", "tutorial", " Anatomy"},
      {"تشريح عملي", "lab", "تشريح "},
      {"Anatomy", "", "Anatomy"},
      {"Labrador", "", "Labrador"},
  };
  for (const Case& c : cases) {
    std::string t = c.in;
    EXPECT_EQ(timetable_take_kind_word(t), c.kind) << c.in;
    EXPECT_EQ(t, c.out) << c.in;
  }
}

// The defaults make two slots alike except for day and time, so each merge case changes just the
// field it is about.
ClassEntry slot(int weekday, int start, int end, const char* title = "Anatomy", const char* location = "Hall 2") {
  ClassEntry e;
  e.title = title;
  e.weekday = weekday;
  e.start = start;
  e.end = end;
  e.location = location;
  return e;
}

TEST(TimetableCells, MergeAdjacent) {
  struct Case {
    const char* name;
    std::vector<ClassEntry> in;
    std::vector<std::pair<int, int>> out;  // start, end in order
  };
  ClassEntry later_term = slot(0, 540, 600);
  later_term.from_day = 100;
  // The list comes back sorted by day and start. A gap of 10 minutes (600 to 610) still joins and
  // one of 20 (540 to 560) doesn't. An overlap is kept as two entries, since 530 lies before the
  // first one's end at 540.
  const Case cases[] = {
      {"back to back", {slot(0, 540, 600), slot(0, 480, 540)}, {{480, 600}}},
      {"three slots", {slot(0, 480, 540), slot(0, 540, 600), slot(0, 610, 660)}, {{480, 660}}},
      {"gap of 20 minutes", {slot(0, 480, 540), slot(0, 560, 620)}, {{480, 540}, {560, 620}}},
      {"other location", {slot(0, 480, 540), slot(0, 540, 600, "Anatomy", "Hall 3")}, {{480, 540}, {540, 600}}},
      {"other title", {slot(0, 480, 540), slot(0, 540, 600, "Physiology")}, {{480, 540}, {540, 600}}},
      {"overlap", {slot(0, 480, 540), slot(0, 530, 600)}, {{480, 540}, {530, 600}}},
      {"other day", {slot(1, 540, 600), slot(0, 480, 540)}, {{480, 540}, {540, 600}}},
      {"other term", {slot(0, 480, 540), later_term}, {{480, 540}, {540, 600}}},
  };
  for (const Case& c : cases) {
    std::vector<ClassEntry> list = c.in;
    timetable_merge_adjacent(list);
    std::vector<std::pair<int, int>> got;
    for (const ClassEntry& e : list) got.emplace_back(e.start, e.end);
    EXPECT_EQ(got, c.out) << c.name;
  }
  std::vector<ClassEntry> kinds = {slot(0, 480, 540), slot(0, 540, 600)};
  // The kind is what keeps these two apart: the next case differs in code alone and is joined.
  kinds[1].kind = "lab";
  kinds[1].code = "ANAT";
  timetable_merge_adjacent(kinds);
  EXPECT_EQ(kinds.size(), 2u);
  std::vector<ClassEntry> codes = {slot(0, 480, 540), slot(0, 540, 600)};
  codes[1].code = "ANAT 101";
  timetable_merge_adjacent(codes);
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0].code, "");  // the earlier entry's values remain
}

}  // namespace
