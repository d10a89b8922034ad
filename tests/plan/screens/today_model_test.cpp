// The Today screen's model: greeting, the now-or-next choice, the rest of the
// day with free gaps, exams, minutes texts, the week and the tasks' details.
#include "plan/screens/today_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/records.h"
#include "core/timeid.h"
#include "support/store_fixture.h"

namespace {

// The record is taken by value, so a test can write it as a braced literal and store_put still
// gets a named copy.
void add(Store& s, const char* collection, json record) { store_put(s, collection, record); }

// The title repeats the id, and the defaults give a planned study block, which today_pick_item may
// choose. A test passes a kind or status where it needs another answer.
DayTimelineItem item(const char* id, int start, int end, const char* kind = "study", const char* status = "planned") {
  DayTimelineItem it;
  it.id = id;
  it.start = start;
  it.end = end;
  it.kind = kind;
  it.status = status;
  it.title = id;
  return it;
}

// Times here are minutes from midnight, so 17 * H + 59 is 17:59, or 1079.
constexpr int H = 60;

TEST(TodayModel, GreetingByHourAndName) {
  // The cases stand on both sides of each change of word: 719 is still morning and 720 afternoon,
  // 1079 is afternoon and 1080 evening.
  struct Case {
    int minute;
    const char* word;
  } cases[] = {{0, "Good morning"}, {11 * H + 59, "Good morning"}, {12 * H, "Good afternoon"},
               {17 * H + 59, "Good afternoon"}, {18 * H, "Good evening"}, {23 * H + 59, "Good evening"}};
  for (const Case& c : cases) EXPECT_STREQ(today_greeting_word(c.minute), c.word) << c.minute;
  EXPECT_EQ(today_greeting_name("", true), "");
  EXPECT_EQ(today_greeting_name("sara", true), ", Sara");
  // With false the name follows the Arabic comma, given as its two UTF-8 bytes, and its first
  // letter is still raised.
  EXPECT_EQ(today_greeting_name("sara", false), "\xD8\x8C Sara");
  EXPECT_EQ(today_greeting_name("\xC3\xA9lise", true), ", \xC3\xA9lise");  // not ASCII: kept
  EXPECT_EQ(today_greeting_name("9lives", true), ", 9lives");
}

// A block runs from its start up to, but not including, its end: at 10:00 the block is running, at
// 11:00 nothing is left and the index is -1.
TEST(TodayModel, NowOrNext) {
  const std::vector<DayTimelineItem> day = {item("b", 10 * H, 11 * H)};
  struct Case {
    int now;
    int index;
    bool is_now;
  } cases[] = {{10 * H + 30, 0, true}, {9 * H + 30, 0, false}, {11 * H, -1, false}, {10 * H, 0, true}};
  for (const Case& c : cases) {
    // Seeded with the wrong answer, so a call that leaves the flag unwritten fails, in the -1 case
    // too.
    bool is_now = !c.is_now;
    EXPECT_EQ(today_pick_item(day, c.now, &is_now), c.index) << c.now;
    EXPECT_EQ(is_now, c.is_now) << c.now;
  }
  // Busy classes and done or skipped blocks are never picked; the next item
  // is the first shown one after now even when another runs earlier.
  const std::vector<DayTimelineItem> mixed = {item("busy", 9 * H, 12 * H, "busy", ""),
                                              item("done", 9 * H, 12 * H, "study", "done"),
                                              item("skip", 10 * H, 12 * H, "study", "skipped"),
                                              item("c", 13 * H, 14 * H, "class", ""),
                                              item("d", 15 * H, 16 * H)};
  bool is_now = true;
  // At 10:00 the first three items run but can't be picked, so the class at 13:00 is next. The 3
  // is its place in the whole list, not among the items that qualify.
  EXPECT_EQ(today_pick_item(mixed, 10 * H, &is_now), 3);
  EXPECT_FALSE(is_now);
  EXPECT_EQ(today_pick_item(mixed, 13 * H + 5, &is_now), 3);
  EXPECT_TRUE(is_now);
}

TEST(TodayModel, LaterRowsWithFreeGaps) {
  // Writes the rows as one string, such as "free@07:30 b@09:00", so one comparison checks their
  // order, kind and time.
  auto rows_of = [](const std::vector<DayTimelineItem>& day, int now, const char* card) {
    std::string out;
    for (const TodayLaterRow& r : today_later_rows(day, now, card)) {
      if (!out.empty()) out += " ";
      out += (r.free ? "free@" : day[r.item].id + "@") + time_hhmm_from_minutes(r.time);
    }
    return out;
  };
  const std::vector<DayTimelineItem> nine = {item("b", 9 * H, 10 * H)};
  EXPECT_EQ(rows_of(nine, 7 * H + 30, ""), "free@07:30 b@09:00");
  EXPECT_EQ(rows_of(nine, 6 * H, ""), "b@09:00");  // before 07:00: no gap
  EXPECT_EQ(rows_of(nine, 8 * H + 1, ""), "b@09:00");  // 59 minutes: no gap
  // Over, shown in the card, done and skipped: left out; busy: listed; the
  // running time moves to the later end.
  const std::vector<DayTimelineItem> day = {item("over", 8 * H, 9 * H - 1),     item("card", 9 * H, 10 * H),
                                            item("busy", 9 * H, 13 * H, "busy", ""), item("done", 14 * H, 15 * H, "study", "done"),
                                            item("skip", 14 * H, 15 * H, "study", "skipped"), item("late", 14 * H, 15 * H)};
  // "over" ended at 08:59. The busy item ends at 13:00, and the 60 minutes from there to "late"
  // are just enough for a gap.
  EXPECT_EQ(rows_of(day, 9 * H, "card"), "busy@09:00 free@13:00 late@14:00");
}

TEST(TodayModel, ExamTexts) {
  const int today = day_from_civil(2026, 3, 2);
  // An exam today is still shown, yesterday's is not. An estimate becomes a day of its month: part
  // 1 is the 15th, and month 14 with part 5 is held to late December, the 25th. An exam_day of -1
  // falls back to the estimate, which is hidden here because March 2025 is past.
  struct Case {
    json subject;
    bool shown;
    std::string text;
    int day;
  } cases[] = {
      {{{"name", "Bio"}, {"exam_day", today + 7}}, true, "Bio exam: Monday 9 March", today + 7},
      {{{"name", "Bio"}, {"exam_day", today}}, true, "Bio exam: Monday 2 March", today},
      {{{"name", "Bio"}, {"exam_day", today - 1}}, false, "", -1},
      {{{"name", "Chem"}, {"exam_estimate", {{"year", 2026}, {"month", 3}, {"part", 1}}}}, true,
       "Chem exam: about mid March", day_from_civil(2026, 3, 15)},
      {{{"name", "Chem"}, {"exam_estimate", {{"year", 2026}, {"month", 14}, {"part", 5}}}}, true,
       "Chem exam: about late December", day_from_civil(2026, 12, 25)},
      {{{"name", "Chem"}, {"exam_day", -1}, {"exam_estimate", {{"year", 2025}, {"month", 3}, {"part", 0}}}}, false,
       "", -1},
      {{{"name", "None"}}, false, "", -1},
  };
  for (const Case& c : cases) {
    const TodayExam exam = today_exam_of(c.subject, today);
    EXPECT_EQ(exam.shown, c.shown) << c.subject.dump();
    // For a hidden exam the text and day aren't compared, so the "" and -1 in those cases are
    // fillers.
    if (!c.shown) continue;
    EXPECT_EQ(today_exam_text(exam), c.text);
    EXPECT_EQ(exam.day, c.day) << c.text;
  }
  EXPECT_EQ(today_days_until_text(-2), "today");
  EXPECT_EQ(today_days_until_text(0), "today");
  EXPECT_EQ(today_days_until_text(1), "tomorrow");
  EXPECT_EQ(today_days_until_text(7), "in 7 days");
}

TEST(TodayModel, MinutesAndGoalTexts) {
  // 200 is 3 * 60 + 20. A part that is zero is dropped, except that 0 itself still reads "0 min".
  EXPECT_EQ(today_minutes_text(200), "3 h 20 min");
  EXPECT_EQ(today_minutes_text(120), "2 h");
  EXPECT_EQ(today_minutes_text(45), "45 min");
  EXPECT_EQ(today_minutes_text(0), "0 min");
  EXPECT_EQ(today_goal_text(10, 30), "Today: 20 minutes to go.");
  EXPECT_EQ(today_goal_text(29, 30), "Today: 1 minute to go.");
  EXPECT_EQ(today_goal_text(45, 30), "Today's goal is done.");
  EXPECT_EQ(today_goal_text(1, 0), "Today's goal is done.");  // a goal of 0 counts as 1
  EXPECT_EQ(today_goal_text(0, 0), "Today: 1 minute to go.");
  EXPECT_EQ(today_goal(-5), 1);
}

class TodayStore : public ::testing::Test {
 protected:
  Store s;
};

TEST_F(TodayStore, WeekFromItsFirstDay) {
  const int wed = day_from_civil(2026, 12, 16);  // a Wednesday
  // Weekdays count from Monday as 0. This is an ASSERT because the day offsets and indexes below
  // rest on it.
  ASSERT_EQ(day_weekday(wed), 2);
  records_log_minutes(s, "", 45, wed, "", "");
  records_log_minutes(s, "", 20, wed - 1, "", "");
  records_log_minutes(s, "", 50, wed + 1, "", "");  // a future day counts nothing
  // The 0 starts the week on Monday and 30 is the goal, so 45 minutes light Wednesday and 20 leave
  // Tuesday unlit.
  const TodayWeek week = today_week(s, wed, 0, 30);
  EXPECT_EQ(week.days[0].day, wed - 2);
  EXPECT_EQ(week.today_index, 2);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(week.days[i].future, i > 2) << i;
  EXPECT_EQ(week.days[3].minutes, 0);
  // 45 + 20; the 50 minutes logged for Thursday are left out of the total as well as of their day.
  EXPECT_EQ(week.total, 65);
  EXPECT_TRUE(week.days[2].lit);
  EXPECT_FALSE(week.days[1].lit);
  // Weeks from Saturday: Wednesday is the fifth day.
  EXPECT_EQ(today_week(s, wed, 5, 30).today_index, 4);
  // A goal of 0 lights a day of one minute.
  records_log_minutes(s, "", 1, wed - 2, "", "");
  EXPECT_TRUE(today_week(s, wed, 0, 0).days[0].lit);
}

TEST_F(TodayStore, NearestExamAndTaskDetails) {
  const int today = day_today();
  add(s, "subjects", {{"id", "b"}, {"name", "Bio"}, {"exam_day", today + 9}});
  add(s, "subjects", {{"id", "a"}, {"name", "Anat"}, {"exam_day", today + 9}});
  add(s, "subjects", {{"id", "c"}, {"name", "Chem"}, {"exam_day", today - 3}});
  // "b" was stored before "a", so the order of storing doesn't settle the tie, and Chem's past
  // exam is passed over.
  EXPECT_EQ(today_nearest_exam(s, today).name, "Anat");  // a tie goes to the first id
  add(s, "subjects", {{"id", "d"}, {"name", "Drugs"}, {"exam_day", today + 2}});
  EXPECT_EQ(today_nearest_exam(s, today).name, "Drugs");

  bool overdue = false;
  EXPECT_EQ(today_task_detail(s, {{"subject_id", "b"}, {"due_day", today - 1}}, today, &overdue), "Bio, overdue");
  EXPECT_TRUE(overdue);
  EXPECT_EQ(today_task_detail(s, {{"subject_id", ""}, {"due_day", today - 1}}, today, &overdue), "overdue");
  // A task due today isn't overdue. The flag is still true from the calls above, so the check
  // below also proves that the call clears it.
  EXPECT_EQ(today_task_detail(s, {{"subject_id", "b"}, {"due_day", today}}, today, &overdue), "Bio");
  EXPECT_FALSE(overdue);
}

}  // namespace
