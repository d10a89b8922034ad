/*
 * Checks how one typed line becomes a task draft, and how that draft is then stored. Most tests
 * hand rows of lines and expected fields to one checker, which parses each line against a small
 * fixed set of courses and projects and a fixed day, so results don't depend on the clock. Later
 * tests call the date, weekday and text helpers directly, then store parsed results and read the
 * records back. The last ones feed random and very long lines to the parser and hold it to time
 * limits as well as to sane fields.
 */
#include "plan/quick_add.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/json_util.h"
#include "core/text.h"
#include "core/timeid.h"
#include "core/timetable_time.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

using Texts = std::vector<std::string>;

const int kWed = day_from_civil(2025, 12, 10);  // the fixed today
// Friday is kWed + 2 and Sunday is kWed + 4. Rows that expect a weekday or the end of the week
// rely on these distances, so moving kWed to another weekday would change their answers.
const int kFri = day_from_civil(2025, 12, 12);
const int kSun = day_from_civil(2025, 12, 14);
const int kNewYear = day_from_civil(2026, 1, 1);

int date(int y, int m, int d) { return day_from_civil(y, m, d); }

// Six courses (two beginning with "Calc", one with a code only a tag names,
// one too short to be found by words) and two projects, one done.
void fill_fixture(Store& s) {
  put(s, "subjects", "c1", {{"name", "Anatomy"}, {"code", "ANA"}});
  put(s, "subjects", "c2", {{"name", "Organic Chemistry"}, {"code", "OCH"}});
  put(s, "subjects", "c3", {{"name", "Calculus"}, {"code", "MTH1"}});
  put(s, "subjects", "c4", {{"name", "Calc Lab"}, {"code", "LAB2"}});
  // The code is stored in lower case while a row types #CS101, so that row also shows that codes
  // match whatever the case of their ASCII letters.
  put(s, "subjects", "c5", {{"name", "Computing"}, {"code", "cs101"}});
  put(s, "subjects", "c6", {{"name", "AI"}, {"code", "Q"}});
  // Being done keeps this project from matching, so "+Practicals" must come back as the title of a
  // new project instead of as p1.
  put(s, "projects", "p1", {{"title", "Practicals"}, {"subject_id", ""}, {"done", true}});
  // The thesis belongs to course c1, which is how "Write +thesis" ends up with a course although
  // the line names none.
  put(s, "projects", "p2", {{"title", "Thesis"}, {"subject_id", "c1"}});
}

// GoogleTest builds a new fixture object for each test, so a test may remove or add records
// without changing what the next one sees.
class QuickAddTest : public ::testing::Test {
 protected:
  QuickAddTest() { fill_fixture(s_); }
  Store s_;
};

// What a typed line should give. An empty title stands for the no-title
// error; parts are checked when given, and are always empty with the error.
struct Want {
  // These defaults describe a plain line: -1 means no due day or no clock time, 0 minutes means no
  // estimate, and 3 is the priority when none is typed. A row names just the fields that differ.
  // Designated initialisers must follow the order of declaration, so moving a field here can stop
  // the rows from compiling.
  const char* line = "";
  std::string title = {};
  int due = -1;
  int minute = -1;
  int minutes = 0;
  int priority = 3;
  std::string course = {};
  Texts tags = {};
  std::string project = {};
  std::string new_project = {};
  Texts subtasks = {};
  std::string unmatched = {};
  Texts parts = {};
  // Rows about passing dates and weekdays set their own day here; the others are read as typed on
  // Wednesday.
  int today = kWed;
};

// Expectations don't stop the loop, so one run shows the mismatches of each row, and the trace
// adds the typed line to them.
void check(Store& s, const std::vector<Want>& rows) {
  for (const Want& w : rows) {
    SCOPED_TRACE(w.line);
    const QuickAddResult r = quickadd_parse(s, w.line, w.today);
    const TaskDraft& d = r.draft;
    EXPECT_EQ(d.title, w.title);
    // The error and the title are tied together: exactly one of them is empty. A line such as
    // "tomorrow 5pm" still fills in its due day and minute beside the error.
    EXPECT_EQ(r.error.empty(), !w.title.empty());
    EXPECT_EQ(d.due_day, w.due);
    EXPECT_EQ(d.due_minute, w.minute);
    EXPECT_EQ(d.minutes, w.minutes);
    EXPECT_EQ(d.priority, w.priority);
    EXPECT_EQ(d.subject_id, w.course);
    EXPECT_EQ(d.tags, w.tags);
    EXPECT_EQ(d.project_id, w.project);
    EXPECT_EQ(r.new_project_title, w.new_project);
    EXPECT_EQ(r.subtasks, w.subtasks);
    EXPECT_EQ(r.unmatched_course, w.unmatched);
    // A typed line can't choose a parent or write notes, so both fields must stay empty for the
    // rows given here.
    EXPECT_TRUE(d.parent_id.empty() && d.notes.empty());
    // A row with a title and no listed parts skips this comparison, so such rows say nothing about
    // the summary text.
    if (w.title.empty() || !w.parts.empty()) {
      EXPECT_EQ(r.parts, w.parts);
    }
  }
}

// The first row carries one marker of each kind. From Wednesday 10 December "fri" gives the 12th,
// 5pm gives 17 * 60 = 1020 minutes after midnight, 2h gives 120 minutes and !high gives priority
// 2. What is left, "Lab report", becomes the title. Since tags are read from the end, "#a #b #a"
// meets a, then b, then a repeat of a, and gives a, b.
TEST_F(QuickAddTest, MarkersCoursesProjectsAndTitle) {
  // Small differences in the typed text decide some rows. "@5pm" is taken as a course name and
  // reported as unmatched, while "@ 5pm" is a time, due today. With nothing before the colon, the
  // first subtask moves up to be the title, as in ": plan; write". In "@ana #OCH" the @ has
  // already settled the course, so OCH stays a tag, though the same kind of tag picks a course
  // when none is given.
  check(s_, {
      {.line = "Lab report @Anatomy +Practicals fri 5pm 2h !high #writing",
       .title = "Lab report",
       .due = kFri,
       .minute = 17 * 60,
       .minutes = 120,
       .priority = 2,
       .course = "c1",
       .tags = {"writing"},
       .new_project = "Practicals",
       .parts = {"Course: Anatomy", "Project: Practicals (new)", "Due: Fri 12 Dec at 17:00", "Estimate: 2h",
                 "Priority: High", "Tags: #writing"}},
      {.line = "tomorrow 5pm", .title = "", .due = kWed + 1, .minute = 17 * 60},
      // Subtasks after the first colon, when a semicolon follows it.
      {.line = "Essay: intro; body; conclusion",
       .title = "Essay",
       .subtasks = {"intro", "body", "conclusion"},
       .parts = {"Subtasks: 3"}},
      {.line = "Essay: intro", .title = "Essay: intro"},
      {.line = ": plan; write", .title = "plan", .subtasks = {"write"}},
      {.line = "Plan: a #x; b @Anatomy; ;", .title = "Plan", .subtasks = {"a #x", "b @Anatomy"}},
      // Tags are met from the end of the line; repeats are dropped.
      {.line = "Read #a #b #a", .title = "Read", .tags = {"a", "b"}, .parts = {"Tags: #a, #b"}},
      {.line = "Read #x #y", .title = "Read", .tags = {"y", "x"}, .parts = {"Tags: #y, #x"}},
      // Priority: the first pattern that matches wins; Arabic urgent words.
      {.line = "!1 fix !2", .title = "fix !2", .priority = 1, .parts = {"Priority: Urgent"}},
      {.line = "Call mom !", .title = "Call mom", .priority = 2},
      {.line = "Read p3", .title = "Read", .parts = {}},
      {.line = "Read !low", .title = "Read", .priority = 4, .parts = {"Priority: Low"}},
      {.line = "Call asap", .title = "Call", .priority = 1},
      {.line = "Revise ضروري", .title = "Revise", .priority = 1},
      {.line = "Revise !low عاجل", .title = "Revise", .priority = 1},
      // Courses: by words (names of three bytes or more), by @ and by tags.
      {.line = "read anatomy notes", .title = "read anatomy notes", .course = "c1", .parts = {"Course: Anatomy"}},
      {.line = "revise ai notes", .title = "revise ai notes"},
      {.line = "revise @ai", .title = "revise", .course = "c6"},
      {.line = "Homework @calc",
       .title = "Homework",
       .unmatched = "calc",
       .parts = {"Course: no course called \"calc\" - left without one"}},
      {.line = "Quiz prep #CS101", .title = "Quiz prep", .course = "c5"},
      {.line = "Read #Organic_Chemistry", .title = "Read", .course = "c2"},
      {.line = "Read @ana #OCH", .title = "Read", .course = "c1", .tags = {"OCH"}},
      {.line = "Lab @\"Organic Chemistry\"", .title = "Lab", .course = "c2"},
      {.line = "Call @5pm", .title = "Call", .unmatched = "5pm"},
      {.line = "Call @ 5pm", .title = "Call", .due = kWed, .minute = 17 * 60},
      // Projects: a digit after + is no marker; done projects never match.
      {.line = "Read +3 chapters", .title = "Read +3 chapters"},
      {.line = "Write +thesis",
       .title = "Write",
       .course = "c1",
       .project = "p2",
       .parts = {"Course: Anatomy", "Project: Thesis"}},
      {.line = "Write +Thesis @Calculus", .title = "Write", .course = "c3", .project = "p2"},
      {.line = "Draw +\"Lab_book\"", .title = "Draw", .new_project = "Lab book"},
      // Filler words at the ends of the title.
      {.line = "Submit report by", .title = "Submit report"},
      {.line = "Hand in", .title = "Hand"},
      {.line = "in class quiz", .title = "in class quiz"},
      {.line = "due by Friday, essay", .title = "essay", .due = kFri},
      {.line = "- Buy   milk; ", .title = "Buy milk"},
      {.line = "Read ... ", .title = "Read"},
  });
}

// Estimates end as whole minutes and stop at one day: 2h30 gives 2 * 60 + 30 = 150, while 30h
// would be 1800 and is held at 1440. Dates are read day first, so 3/4 is 3 April, and as that day
// has passed by 10 December 2025 it moves to 2026. A full year is kept as typed, even when it lies
// in the past.
TEST_F(QuickAddTest, EstimatesDueDaysAndTimes) {
  // A bare weekday never means today, so "fri" typed on a Friday is a week away, while "this fri"
  // is the same day. A time without a day is due today. A bare "at 5" is read as 17:00 but "at 7"
  // as 07:00, and "tonight" turns 8 into 20:00. Some impossible values, such as 31/4 or 13pm,
  // leave the title without setting anything, whereas 25:00 isn't taken as a time and stays in the
  // title.
  check(s_, {
      // Estimates.
      {.line = "Read 2h30", .title = "Read", .minutes = 150},
      {.line = "Read 2h 30m", .title = "Read", .minutes = 150},
      {.line = "Read 2 hours 30 minutes", .title = "Read", .minutes = 150},
      {.line = "Read 1.5h", .title = "Read", .minutes = 90},
      {.line = "Read 1,5h", .title = "Read", .minutes = 90},
      {.line = "Read ~2h", .title = "Read", .minutes = 120},
      {.line = "Read takes 2 hours", .title = "Read", .minutes = 120},
      {.line = "Read 90m", .title = "Read", .minutes = 90},
      {.line = "Read for 45 mins", .title = "Read", .minutes = 45},
      {.line = "Read half an hour", .title = "Read", .minutes = 30},
      {.line = "Read an hour", .title = "Read", .minutes = 60},
      {.line = "Read 30h", .title = "Read", .minutes = 1440},
      {.line = "اقرأ 3 ساعات", .title = "اقرأ", .minutes = 180},
      {.line = "اقرأ 45 دقيقة", .title = "اقرأ", .minutes = 45},
      {.line = "اقرأ نصف ساعة", .title = "اقرأ", .minutes = 30},
      {.line = "اقرأ ساعتين", .title = "اقرأ", .minutes = 120},
      {.line = "اقرأ ساعة", .title = "اقرأ", .minutes = 60},
      {.line = "اقرأ ٣ ساعات", .title = "اقرأ", .minutes = 180},
      // Due days by date; a value out of range still leaves the title.
      {.line = "Pay 3/4", .title = "Pay", .due = date(2026, 4, 3)},
      {.line = "Pay 3/4", .title = "Pay", .due = date(2026, 4, 3), .today = kNewYear},
      {.line = "Pay ٣/٤", .title = "Pay", .due = date(2026, 4, 3)},
      {.line = "Pay 3/4/27", .title = "Pay", .due = date(2027, 4, 3)},
      {.line = "Pay 3/4/2025", .title = "Pay", .due = date(2025, 4, 3)},
      {.line = "Pay 31/4", .title = "Pay"},
      {.line = "Pay 12/25", .title = "Pay"},
      {.line = "Pay 2025-02-30", .title = "Pay"},
      {.line = "Pay on 2026-01-05", .title = "Pay", .due = date(2026, 1, 5), .parts = {"Due: Mon 5 Jan 2026"}},
      {.line = "Pay 3rd May", .title = "Pay", .due = date(2026, 5, 3)},
      {.line = "Pay 3 sept.", .title = "Pay", .due = date(2026, 9, 3)},
      {.line = "Pay May 3rd", .title = "Pay", .due = date(2026, 5, 3)},
      {.line = "Pay May 3, 2027", .title = "Pay", .due = date(2027, 5, 3)},
      {.line = "Pay 31 Apr", .title = "Pay"},
      {.line = "Read 3/4 then 5/6", .title = "Read 3/4 then", .due = date(2026, 6, 5)},
      // Due days by words.
      {.line = "Gym fri", .title = "Gym", .due = kFri + 7, .today = kFri},
      {.line = "Gym this fri", .title = "Gym", .due = kFri, .today = kFri},
      {.line = "Gym next fri", .title = "Gym", .due = kFri + 7, .today = kFri},
      {.line = "Gym next fri", .title = "Gym", .due = kFri + 7},
      {.line = "Gym this mon", .title = "Gym", .due = kWed + 5},
      {.line = "Gym next mon", .title = "Gym", .due = kSun + 1, .today = kSun},
      {.line = "Gym end of week", .title = "Gym", .due = kSun, .today = kSun},
      {.line = "Gym by the end of the week", .title = "Gym", .due = kSun},
      {.line = "Pay end of month", .title = "Pay", .due = date(2025, 12, 31)},
      {.line = "Pay end of month", .title = "Pay", .due = date(2026, 1, 31), .today = kNewYear},
      {.line = "Gym in 2 weeks", .title = "Gym", .due = kWed + 14},
      {.line = "Gym in a day", .title = "Gym", .due = kWed + 1},
      {.line = "Gym in three days", .title = "Gym", .due = kWed + 3},
      {.line = "Gym the day after tomorrow", .title = "Gym", .due = kWed + 2},
      {.line = "Gym next week", .title = "Gym", .due = kWed + 7},
      {.line = "Gym tdy", .title = "Gym", .due = kWed},
      {.line = "Gym tomorrow fri", .title = "Gym fri", .due = kWed + 1},
      // Clock times.
      {.line = "5pm", .title = "", .due = kWed, .minute = 17 * 60},
      {.line = "Call 12am", .title = "Call", .due = kWed, .minute = 0},
      {.line = "Call 12pm", .title = "Call", .due = kWed, .minute = 12 * 60},
      {.line = "Call 8:15 p.m.", .title = "Call", .due = kWed, .minute = 20 * 60 + 15},
      {.line = "Call at 5", .title = "Call", .due = kWed, .minute = 17 * 60},
      {.line = "Call at 7", .title = "Call", .due = kWed, .minute = 7 * 60},
      {.line = "Call 17:30", .title = "Call", .due = kWed, .minute = 17 * 60 + 30},
      {.line = "Call 25:00", .title = "Call 25:00"},
      {.line = "Call 13pm", .title = "Call"},
      {.line = "Call at 24", .title = "Call"},
      {.line = "Call tomorrow 9:05", .title = "Call", .due = kWed + 1, .minute = 9 * 60 + 5},
      {.line = "Party tonight at 8", .title = "Party", .due = kWed, .minute = 20 * 60},
      {.line = "Party tonight 9:30", .title = "Party", .due = kWed, .minute = 21 * 60 + 30},
      {.line = "Party tonight 22:00", .title = "Party", .due = kWed, .minute = 22 * 60},
      // Arabic due days; English words win over Arabic ones.
      {.line = "ذاكر بكرة", .title = "ذاكر", .due = kWed + 1},
      {.line = "ذاكر بعد بكرة", .title = "ذاكر", .due = kWed + 2},
      {.line = "ذاكر بعد 3 أيام", .title = "ذاكر", .due = kWed + 3},
      {.line = "ذاكر اليوم", .title = "ذاكر", .due = kWed},
      {.line = "ذاكر الأسبوع الجاي", .title = "ذاكر", .due = kWed + 7},
      {.line = "ذاكر الخميس الجاي", .title = "ذاكر", .due = kWed + 8},
      {.line = "ذاكر يوم الخميس", .title = "ذاكر", .due = kWed + 1},
      {.line = "ذاكر الأربعاء", .title = "ذاكر", .due = kWed + 7},
      {.line = "Study tomorrow بعد بكرة", .title = "Study بعد بكرة", .due = kWed + 1},
      {.line = "ذاكر قبل بكرة الساعة 5pm", .title = "ذاكر", .due = kWed + 1, .minute = 17 * 60},
  });
}

// The patterns are ECMAScript ones run on RE2: the trailing lookahead must
// pick the same alternative and leave its byte for the next match, \s is
// ASCII white space with \v, and only ASCII letters fold.
TEST_F(QuickAddTest, PatternsMatchAsEcmaScriptWould) {
  // Two rows use letters that full Unicode case folding would treat as ASCII ones: U+017F folds to
  // s and U+212A, the Kelvin sign, folds to k. Here "ſun" must not become Sunday, nor the other
  // row become two weeks. With repeated estimates the last one is used and the earlier one stays
  // in the title, so "Read 1h 2h" gives 120 minutes and "Read 1h".
  check(s_, {
      {.line = "Read 2hrs", .title = "Read", .minutes = 120},
      {.line = "Read 2 hours", .title = "Read", .minutes = 120},
      {.line = "Gym in 2 days", .title = "Gym", .due = kWed + 2},
      {.line = "ذاكر بعد 2 يوماً", .title = "ذاكر", .due = kWed + 2},
      {.line = "Read 1h 2h", .title = "Read 1h", .minutes = 120},
      {.line = "Read 1h, 2h.", .title = "Read 1h", .minutes = 120},
      {.line = "p1 p1 p1", .title = "p1 p1", .priority = 1},
      {.line = "Read\v2h", .title = "Read", .minutes = 120},
      {.line = "READ TOMORROW AT 5 P.M.", .title = "READ", .due = kWed + 1, .minute = 17 * 60},
      {.line = "Meet ſun", .title = "Meet ſun"},
      {.line = "Meet in 2 wee\xE2\x84\xAAs", .title = "Meet in 2 wee\xE2\x84\xAAs"},
      {.line = "Read 2hx", .title = "Read 2hx"},
  });
}

// With both Calculus and Calc Lab stored, "@calc" is reported as unmatched. Once c4 is gone a
// single course begins with that text, and the same line gives c3.
TEST_F(QuickAddTest, OnlyOneCourseBeginningWithTheTextMatches) {
  store_remove(s_, "subjects", "c4");
  check(s_, {{.line = "Homework @calc", .title = "Homework", .course = "c3", .parts = {"Course: Calculus"}}});
}

TEST_F(QuickAddTest, SubtasksStopAtFiftyAndLongTitlesAreCut) {
  // The line becomes "List: item1; item2; ..." with 55 items, five more than are kept.
  std::string line = "List:";
  for (int i = 1; i <= 55; ++i) line += " item" + std::to_string(i) + ";";
  const QuickAddResult r = quickadd_parse(s_, line, kWed);
  // This has to stop the test on failure, because front() and back() on an empty vector are
  // undefined.
  ASSERT_EQ(r.subtasks.size(), 50u);
  EXPECT_EQ(r.subtasks.front(), "item1");
  EXPECT_EQ(r.subtasks.back(), "item50");
  // The summary counts the subtasks kept, not the 55 typed.
  EXPECT_EQ(r.parts.back(), "Subtasks: 50");

  // 400 bytes of two-byte letters after "ab": at most 300 bytes kept, whole
  // letters only, then "...".
  std::string long_title = "ab";
  // 2 + 199 * 2 = 400 bytes, and each letter starts at an even offset. A cut at 300 bytes
  // therefore falls between letters, while a cut at an odd offset past the first two bytes would
  // split one.
  for (int i = 0; i < 199; ++i) long_title += "\xD8\xB3";  // س
  const std::string title = quickadd_parse(s_, long_title, kWed).draft.title;
  // The lower bound catches a title cut far too short, and it also keeps the size() - 3 below from
  // wrapping around, as sizes are unsigned.
  ASSERT_GE(title.size(), 290u);
  // 300 bytes of text plus the three dots.
  EXPECT_LE(title.size(), 303u);
  EXPECT_EQ(title.substr(title.size() - 3), "...");
  // Apart from the dots, the title must be an unchanged prefix of what was typed.
  EXPECT_EQ(long_title.substr(0, title.size() - 3), title.substr(0, title.size() - 3));
  EXPECT_TRUE(utf8_is_valid(title));
}

// A taken word is replaced by one space and its neighbours are left alone, so a word between two
// spaces leaves three. Text on either side therefore never runs together.
TEST_F(QuickAddTest, TakeWordNeedsWholeWords) {
  struct Case {
    const char* work;
    const char* word;
    bool taken;
    const char* left;
  };
  // An ASCII full stop after the word counts as its end, but the Arabic comma doesn't, so that row
  // is left unchanged. In the row with the doubled word, the joined pair is passed over and the
  // separate copy after the space is taken. The last row shows that a word is not found inside a
  // longer one that begins with the article.
  const Case cases[] = {
      {" ذاكر بكرة ", "بكرة", true, " ذاكر   "},
      {" ذاكر بكرة، ", "بكرة", false, " ذاكر بكرة، "},
      {" ذاكر بكرة. ", "بكرة", true, " ذاكر  . "},
      {"بكرةبكرة بكرة", "بكرة", true, "بكرةبكرة  "},
      {" الساعة ", "ساعة", false, " الساعة "},
  };
  for (const Case& c : cases) {
    // The function edits its argument in place, so each case needs its own string; the second
    // check then sees exactly what was left behind.
    std::string work = c.work;
    EXPECT_EQ(quickadd_take_word(work, c.word), c.taken) << c.work;
    EXPECT_EQ(work, c.left) << c.work;
  }
}

TEST(QuickAddDates, DayMonthYearAndWeekdays) {
  struct Case {
    int day, month, year, today, want;
  };
  // A year of 0 means none was typed, and the next such day counting from today is wanted. A
  // two-digit year has 2000 added, so 27 becomes 2027, and 1999 is kept. The answer is -1 when the
  // day doesn't exist, as with 31 April, day 0 or month 13.
  const Case cases[] = {
      {3, 4, 0, kWed, date(2026, 4, 3)},
      {10, 12, 0, kWed, kWed},  // today itself is not passed
      {3, 4, 27, kWed, date(2027, 4, 3)},
      {3, 4, 1999, kWed, date(1999, 4, 3)},
      {31, 4, 0, kWed, -1},
      {0, 4, 0, kWed, -1},
      {3, 13, 0, kWed, -1},
      {29, 2, 2028, kWed, date(2028, 2, 29)},
      {29, 2, 0, date(2028, 1, 10), date(2028, 2, 29)},
      // Passed in a leap year, and next year has no 29 February.
      {29, 2, 0, date(2028, 3, 5), -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(quickadd_day_from_dmy(c.day, c.month, c.year, c.today), c.want) << c.day << "/" << c.month;

  // Names match in any ASCII case and may be shortened, but "ja" is too short to name a month and
  // gives 0.
  EXPECT_EQ(quickadd_month_number("Sept"), 9);
  EXPECT_EQ(quickadd_month_number("september"), 9);
  EXPECT_EQ(quickadd_month_number("ja"), 0);
  // Weekdays count from Monday as 0, so kWed is weekday 2 and asking for 2 gives today itself.
  // Asking for 0 goes forward to the next Monday: (0 - 2 + 7) % 7 = 5 days.
  EXPECT_EQ(quickadd_this_weekday(kWed, 2), kWed);
  EXPECT_EQ(quickadd_this_weekday(kWed, 4), kFri);
  EXPECT_EQ(quickadd_this_weekday(kWed, 0), kWed + 5);
}

TEST(QuickAddText, TokenText) {
  EXPECT_EQ(quickadd_token_text("\"Organic Chemistry\""), "Organic Chemistry");
  // Underscores stand for spaces, and the space that the last one would leave is trimmed.
  EXPECT_EQ(quickadd_token_text("Organic_Chemistry_"), "Organic Chemistry");
  // A lone quote has no partner to be stripped with, so it stays as text, while an empty pair
  // gives an empty string.
  EXPECT_EQ(quickadd_token_text("\""), "\"");
  EXPECT_EQ(quickadd_token_text("\"\""), "");
}

// Follows one line from parsing to the stored records: a task, a new project and two subtasks. The
// draft holds just the title of the new project, so the project's id has to be read back from the
// stored task.
TEST_F(QuickAddTest, ApplyStoresTaskNewProjectAndSubtasks) {
  const QuickAddResult r = quickadd_parse(s_, "Lab report notes @Anatomy +Lab !! 2h fri: plan; write tomorrow", kWed);
  ASSERT_TRUE(r.error.empty());
  const std::string id = quickadd_apply(s_, r);
  const json* task = store_get(s_, "tasks", id);
  // Stops here if the task is absent, because the lines below read through the pointer.
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(json_get_string(*task, "title"), "Lab report notes");
  EXPECT_EQ(json_get_string(*task, "subject_id"), "c1");
  EXPECT_EQ(json_get_int(*task, "minutes", 0), 120);
  EXPECT_EQ(json_get_int(*task, "priority", 0), 2);
  EXPECT_EQ(json_get_int(*task, "due_day", -1), kFri);

  const std::string project_id = json_get_string(*task, "project_id");
  const json* project = store_get(s_, "projects", project_id);
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(json_get_string(*project, "title"), "Lab");
  // The new project takes over the course of the task it was typed with.
  EXPECT_EQ(json_get_string(*project, "subject_id"), "c1");
  // The fallback of 0 differs from the expected -1, so a missing field fails here too. The same
  // trick is used with true for done below and with other fallbacks for the subtasks.
  EXPECT_EQ(json_get_int(*project, "due_day", 0), -1);
  EXPECT_FALSE(json_get_bool(*project, "done", true));

  // Markers after the colon belong to the subtask titles and are not read.
  const std::vector<json*> subs = task_subtasks(s_, id);
  // The subtasks must come back in the order typed, since the next lines compare them by position.
  ASSERT_EQ(subs.size(), 2u);
  EXPECT_EQ(json_get_string(*subs[0], "title"), "plan");
  EXPECT_EQ(json_get_string(*subs[1], "title"), "write tomorrow");
  for (const json* sub : subs) {
    EXPECT_EQ(json_get_string(*sub, "subject_id"), "c1");
    EXPECT_EQ(json_get_string(*sub, "project_id"), project_id);
    EXPECT_EQ(json_get_int(*sub, "priority", 0), 2);
    EXPECT_EQ(json_get_int(*sub, "due_day", -1), kFri);
    // The 2h belongs to the parent alone; course, project, priority and due day are copied to the
    // subtasks, but the estimate is not.
    EXPECT_EQ(json_get_int(*sub, "minutes", -1), 0);
    // No clock time was typed, and the field is then absent instead of being stored as -1.
    EXPECT_FALSE(sub->contains("due_minute"));
  }
}

TEST_F(QuickAddTest, ApplyKeepsWhatTheCallerChanged) {
  // A project page files the task in its own project instead of a new one.
  QuickAddResult r = quickadd_parse(s_, "Outline +Draft fri", kWed);
  ASSERT_EQ(r.new_project_title, "Draft");
  // Both changes are needed together: the id names the project to use, and clearing the title is
  // what says that no new project is wanted.
  r.draft.project_id = "p2";
  r.new_project_title.clear();
  const size_t projects = store_list(s_, "projects").size();
  const std::string id = quickadd_apply(s_, r);
  EXPECT_EQ(store_list(s_, "projects").size(), projects);
  EXPECT_EQ(json_get_string(*store_get(s_, "tasks", id), "project_id"), "p2");
  // The line names no course and the draft was given none, so c1 comes from project p2 when the
  // task is stored.
  EXPECT_EQ(json_get_string(*store_get(s_, "tasks", id), "subject_id"), "c1");

  // Nothing is stored for a line without a title.
  const size_t tasks = store_list(s_, "tasks").size();
  const QuickAddResult bad = quickadd_parse(s_, "tomorrow 5pm +New", kWed);
  ASSERT_FALSE(bad.error.empty());
  // An empty id tells the caller that nothing was stored. The count of projects below shows that
  // "+New" didn't leave a project behind either.
  EXPECT_EQ(quickadd_apply(s_, bad), "");
  EXPECT_EQ(store_list(s_, "tasks").size(), tasks);
  EXPECT_EQ(store_list(s_, "projects").size(), projects);
}

TEST(TimetableParseWeekday, EnglishArabicAndMarks) {
  struct Case {
    const char* word;
    int weekday;
  };
  // Monday is 0 and Sunday 6, with -1 for text that names no day. Marks and spaces around the word
  // are ignored, and Arabic names are accepted in several spellings, with or without the article
  // or the word for "day" before them. English names must be a known short form or the full name:
  // "mo" passes, but "mond" and "frid" do not, so a plain prefix match would break this.
  const Case cases[] = {
      {"mo", 0},          {"Monday", 0},      {"TUES", 1},       {"tu", 1},       {"weds", 2},
      {"Thurs.", 3},      {"thur", 3},        {"- fri,", 4},     {"• Sat", 5},    {"* sun|", 6},
      {"su", 6},          {"الاثنين", 0},     {"الإثنين", 0},    {"اثنين", 0},    {"الاتنين", 0},
      {"التلات", 1},      {"الثلاثا", 1},     {"اربعاء", 2},     {"الاربعا", 2},  {"يوم الخميس", 3},
      {"يوم الجمعه.", 4}, {"سبت", 5},         {"احد", 6},        {"الأحد", 6},    {"", -1},
      {"m", -1},          {"mond", -1},       {"يوم", -1},       {"frid", -1},    {"thursdays", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(timetable_parse_weekday(c.word), c.weekday) << c.word;
}

// Random lines of mixed scripts, markers and very long words: no crash, sane
// fields, and each line parsed in under a millisecond.
std::string random_line(std::mt19937& rng) {
  // The last pieces include two letters that fold to ASCII under Unicode rules, a byte that is
  // never valid in UTF-8 and a lead byte without its second byte, so malformed text reaches the
  // parser as well.
  static const char* const kPieces[] = {
      "Read", "essay", "lab", "@", "#", "+", "!", "!!", "!!!", "p1", "p4", ":", ";", ": ", "/", ".", "-", ",", "~",
      "\"", "_", "2h", "1.5h", "30m", "half an hour", "an hour", "at", "at 5", "5pm", "12:30", "a.m.", "tonight",
      "tomorrow", "next", "this", "fri", "monday", "end of month", "in 3 weeks", "3/4", "2025-02-30", "May 3rd",
      "sept", "by", "in", "due", "@Anatomy", "#CS101", "+Thesis", "+\"Lab book\"", "ساعة", "ساعتين", "نصف ساعة",
      "دقيقة", "بعد", "بكرة", "بعد بكرة", "الخميس", "الجاي", "يوم", "عاجل", "ضروري", "أيام", "قبل", "الساعة",
      "٣", "٤٥", "١٢", "۷", "\t", "\v", "\xC5\xBF", "\xE2\x84\xAA", "\xFF", "\xD8",
  };
  // A count of zero gives an empty line, which the parser must answer with the no-title error.
  std::uniform_int_distribution<int> count(0, 24);
  std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> kind(0, 99);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string line;
  for (int n = count(rng), i = 0; i < n; ++i) {
    // One draw picks the kind of piece: 70 in 100 come from the list, 15 are numbers, 10 are
    // single raw bytes of any value, zero included, and 5 are very long words.
    const int k = kind(rng);
    if (k < 70) {
      line += kPieces[piece(rng)];
    } else if (k < 85) {
      line += std::to_string(rng() % 100000);
    } else if (k < 95) {
      line += static_cast<char>(byte(rng));
    } else {
      // A very long word of one piece, or of letters and digits.
      const size_t size = 50 + rng() % 1500;
      std::string word;
      while (word.size() < size) word += (k % 2) ? kPieces[piece(rng)] : std::string(1, "ab1#@+:"[rng() % 7]);
      line += word;
    }
    // About one piece in five is joined to the next without a space, which puts markers and words
    // in places where a word boundary is missing.
    if (kind(rng) < 80) line += ' ';
  }
  return line;
}

TEST_F(QuickAddTest, RandomLinesParseQuicklyAndSanely) {
  using Clock = std::chrono::steady_clock;
  // The seed is constant, so with the same standard library a failing line turns up again on the
  // next run. The distributions may give other values under another library.
  std::mt19937 rng(20251210);
  (void)quickadd_parse(s_, "warm up @Anatomy 2h tomorrow 5pm", kWed);  // compiles the patterns
  // Gives back the time in milliseconds and leaves the result in r. Timing a line again overwrites
  // r with a parse of the same line and day.
  const auto time_one = [&](const std::string& line, QuickAddResult& r) {
    const auto t0 = Clock::now();
    r = quickadd_parse(s_, line, kWed);
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  };
  double slowest = 0;
  std::string slowest_line;
  for (int i = 0; i < 100000; ++i) {
    const std::string line = random_line(rng);
    QuickAddResult r;
    double ms = time_one(line, r);
    // A line over budget is timed again, after giving up the processor, and
    // keeps its best time: a busy machine may stop any one run.
    for (int again = 0; again < 3 && ms >= 1.0; ++again) {
      std::this_thread::yield();
      ms = std::min(ms, time_one(line, r));
    }
    // Compares the best time of each line, after any repeats, and keeps the line so that the final
    // message can show it.
    if (ms > slowest) {
      slowest = ms;
      slowest_line = line;
    }
    const TaskDraft& d = r.draft;
    // These rules must hold for any input, so the first line that breaks one ends the test and is
    // printed.
    ASSERT_TRUE(d.minutes >= 0 && d.minutes <= 1440) << line;
    ASSERT_TRUE(d.priority >= 1 && d.priority <= 4) << line;
    ASSERT_TRUE(d.due_minute >= -1 && d.due_minute < 1440) << line;
    ASSERT_LE(r.subtasks.size(), 50u) << line;
    ASSERT_EQ(r.error.empty(), !d.title.empty()) << line;
    ASSERT_LE(d.title.size(), 303u) << line;
    ASSERT_TRUE(r.error.empty() || r.parts.empty()) << line;
    // A clock time can't stand alone: when no day was typed, the parser has to supply one.
    ASSERT_TRUE(d.due_minute < 0 || d.due_day >= 0) << line;
  }
  // Only the start of the line is printed, as one with long words can run to thousands of bytes.
  EXPECT_LT(slowest, 1.0 * kTimeScale) << slowest_line.size() << " bytes: " << slowest_line.substr(0, 200);
}

TEST_F(QuickAddTest, TwentyThousandCharacterLine) {
  // Each line strains something different: hundreds of markers to remove one by one, a single
  // unbroken run of digits, a long tail of filler words, and repeated Arabic time words.
  const std::vector<std::string> lines = {
      [] {
        // Using the current length in the tag makes each name different, beginning with t0, so
        // none is dropped as a repeat.
        std::string s;
        while (s.size() < 20000) s += "#t" + std::to_string(s.size()) + " by 2h p1 @x +y 3/4 at 5 ";
        return s;
      }(),
      std::string(20000, '1'),
      [] {
        std::string s = "Go";
        while (s.size() < 20000) s += " by";
        return s;
      }(),
      [] {
        std::string s;
        while (s.size() < 20000) s += "بعد بكرة ساعة ";
        return s;
      }(),
  };
  for (const std::string& line : lines) {
    const auto t0 = std::chrono::steady_clock::now();
    const QuickAddResult r = quickadd_parse(s_, line, kWed);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // The budget is for a whole line of about 20000 bytes. Work that grew with the square of the
    // length would be the likely way to exceed it.
    EXPECT_LT(ms, 100.0 * kTimeScale) << line.substr(0, 40);
    EXPECT_LE(r.draft.title.size(), 303u);
  }
  const QuickAddResult tags = quickadd_parse(s_, lines[0], kWed);
  // Each round adds about 32 bytes, so the line holds some 600 tags, and there is no low cap on
  // them.
  EXPECT_GT(tags.draft.tags.size(), 500u);
  // Tags are collected from the end of the line, so the first one typed comes out last.
  EXPECT_EQ(tags.draft.tags.back(), "t0");
  // Stripping must go on until no filler word is left at the end, not stop after one or two.
  EXPECT_EQ(quickadd_parse(s_, lines[2], kWed).draft.title, "Go");
}

}  // namespace
