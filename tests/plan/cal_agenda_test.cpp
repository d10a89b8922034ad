/*
 * Checks the agenda that cal_agenda builds from a Store, the sums of planned minutes, and two
 * calendar helpers. A test fills a fresh Store with small JSON records, calls the code, usually
 * with an explicit day and minute as "now", and compares the outcome with fixed values. Agenda
 * items are turned into one text line apiece, so a single comparison covers order, times, title,
 * status, priority and tone; other fields are read by looking an item up by id. Days are whole day
 * numbers and times are minutes from midnight.
 */
#include "plan/agenda.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/subjects.h"
#include "core/timeid.h"
#include "plan/calendars.h"
#include "plan/calexchange/tz.h"
#include "plan/prefs.h"
#include "support/scoped_tz.h"
#include "support/store_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// 2026-03-02 is a Monday, the day that weekday 0 in the class records stands for.
const int kMonday = day_from_civil(2026, 3, 2);

// "day start-end kind title [status] p<priority> <tone>", day counted from kMonday.
std::string line(const AgendaItem& i) {
  // An item without a time has -1 for both start and end, so it prints as "-1--1".
  std::string text = std::to_string(i.day - kMonday) + " " + std::to_string(i.start) + "-" + std::to_string(i.end) +
                     " " + i.kind + " " + i.title;
  // Classes, exams and events carry no status and so print no brackets.
  if (!i.status.empty()) text += " [" + i.status + "]";
  return text + " p" + std::to_string(i.priority) + " " + i.tone;
}

Lines lines(const std::vector<AgendaItem>& items) {
  Lines out;
  for (const AgendaItem& i : items) out.push_back(line(i));
  return out;
}

// Gives the first match in agenda order, so for an event spread over several days it is the
// earliest day's item. The pointer leads into `items` and is good only while that vector lives
// unchanged.
const AgendaItem* find(const std::vector<AgendaItem>& items, const std::string& id) {
  for (const AgendaItem& i : items) {
    if (i.id == id) return &i;
  }
  return nullptr;
}

}  // namespace

// The project is due on kMonday, which lies in all of these ranges but the reversed one, so a
// served range gives one item and a refused one none. The last day may be at most 400 after the
// first: 400 is served, 401 is not.
TEST(CalAgenda, RangeLimits) {
  Store s;
  put(s, "projects", "p", {{"title", "Report"}, {"due_day", kMonday}});
  struct Case {
    int first, last;
    bool served;
  };
  const Case cases[] = {
      {kMonday, kMonday, true}, {kMonday, kMonday + 400, true}, {kMonday, kMonday + 401, false},
      {kMonday, kMonday - 1, false}, {kMonday - 400, kMonday, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cal_agenda(s, c.first, c.last, kMonday, 0).size(), c.served ? 1u : 0u) << c.first - kMonday << ".." << c.last - kMonday;
  }
}

// Items are ordered by day, then by start, with untimed ones (-1) ahead of minute 0, then by
// priority. At 540 three items tie on start: the block of the priority 1 task leads, and the class
// comes before the block that shares its priority 3.
TEST(CalAgenda, OneDayInAgendaOrder) {
  Store s;
  // With no length given the exam is listed as 1400-1440, so it doesn't run past midnight.
  put(s, "subjects", "bio", {{"name", "Biology"}, {"exam_day", kMonday}, {"exam_minute", 1400}});
  // Ten minutes are listed as 30: the expected line says 600-630.
  put(s, "subjects", "chem", {{"name", "Chemistry"}, {"exam_day", kMonday + 1}, {"exam_minute", 600}, {"exam_minutes", 10}});
  put(s, "subjects", "math", {{"name", "Maths"}, {"exam_day", kMonday + 1}});
  // A class without a title takes the name of its subject, here "Biology".
  put(s, "classes", "cl", {{"weekday", 0}, {"start", 540}, {"end", 600}, {"subject_id", "bio"}, {"location", "Hall A"}});
  put(s, "classes", "cx", {{"weekday", 0}, {"start", 660}, {"end", 720}, {"kind", "exam"}, {"title", "Midterm"}});
  put(s, "classes", "cb", {{"weekday", 0}, {"start", 1200}, {"end", 1260}, {"kind", "busy"}, {"title", "Job"}});
  // Neither this task nor "low" has a due day, so they appear only through their blocks: b-urgent
  // gets the title and priority 1 from here, b-low gets priority 4.
  put(s, "tasks", "urgent", {{"title", "Lab report"}, {"priority", 1}});
  put(s, "tasks", "low", {{"title", "Tidy notes"}, {"priority", 4}});
  put(s, "tasks", "due10", {{"title", "Hand in"}, {"due_day", kMonday}, {"due_minute", 600}, {"priority", 2}});
  // 1440 is past the last minute of the day, so this deadline is untimed, just like one without
  // due_minute.
  put(s, "tasks", "dueall", {{"title", "Quiz"}, {"due_day", kMonday}, {"due_minute", 1440}});
  put(s, "tasks", "duenone", {{"title", "Poster"}, {"due_day", kMonday}});
  put(s, "tasks", "done", {{"title", "Old"}, {"due_day", kMonday}, {"done", true}});
  // A due day that comes from the parent makes no deadline line; "Poster" is listed once, for the
  // parent.
  put(s, "tasks", "inherits", {{"title", "Part"}, {"parent_id", "duenone"}});
  put(s, "projects", "pr", {{"title", "Thesis"}, {"due_day", kMonday}});
  put(s, "projects", "prdone", {{"title", "Closed"}, {"due_day", kMonday}, {"done", true}});
  put(s, "blocks", "b-class-tie", {{"day", kMonday}, {"start", 540}, {"end", 580}, {"kind", "study"}});
  put(s, "blocks", "b-urgent", {{"day", kMonday}, {"start", 540}, {"end", 570}, {"kind", "study"}, {"task_id", "urgent"}});
  put(s, "blocks", "b-low", {{"day", kMonday}, {"start", 800}, {"end", 830}, {"kind", "learn"}, {"task_id", "low"}});
  put(s, "blocks", "b-cards", {{"day", kMonday}, {"start", 900}, {"end", 920}, {"kind", "cards"}, {"task_id", "duenone"}});
  put(s, "blocks", "b-skipped", {{"day", kMonday}, {"start", 300}, {"end", 330}, {"status", "skipped"}});
  put(s, "blocks", "b-done", {{"day", kMonday}, {"start", 400}, {"end", 430}, {"status", "done"}});
  // With now at minute 1000, a block that ends at 1000 is missed, while the next one, ending at
  // 1001, is still planned. The task doesn't exist, so the title falls back to "Dedur".
  put(s, "blocks", "b-ends-now", {{"day", kMonday}, {"start", 960}, {"end", 1000}, {"task_id", "gone"}});
  put(s, "blocks", "b-ends-later", {{"day", kMonday}, {"start", 961}, {"end", 1001}});
  put(s, "blocks", "b-tomorrow", {{"day", kMonday + 1}, {"start", 300}, {"end", 330}, {"kind", "review"}});
  put(s, "blocks", "b-yesterday", {{"day", kMonday - 1}, {"start", 300}, {"end", 330}});

  const Lines got = lines(cal_agenda(s, kMonday - 1, kMonday + 1, kMonday, 1000));
  const Lines want = {
      "-1 300-330 study Dedur [missed] p3 n",
      "0 -1--1 milestone Thesis p2 s",
      "0 -1--1 deadline Quiz [open] p3 n",
      "0 -1--1 deadline Poster [open] p3 n",
      "0 300-330 study Dedur [skipped] p3 n",
      "0 400-430 study Dedur [done] p3 n",
      "0 540-570 study Lab report [missed] p1 s",
      "0 540-600 class Biology p3 n",
      "0 540-580 study Dedur [missed] p3 n",
      "0 600-600 deadline Hand in [open] p2 s",
      "0 660-720 class Midterm p1 s",
      "0 800-830 learn Learn: a topic [missed] p4 o",
      "0 900-920 cards Reviews due [missed] p3 o",
      "0 960-1000 study Dedur [missed] p3 n",
      "0 961-1001 study Dedur [planned] p3 n",
      "0 1200-1260 busy Job p3 o",
      "0 1400-1440 exam Biology exam p1 s",
      "1 -1--1 exam Maths exam p1 s",
      "1 300-330 review Revise topics [planned] p3 n",
      "1 600-630 exam Chemistry exam p1 s",
  };
  EXPECT_EQ(got, want);

  // The same Monday again at minute 0, for the fields that the text lines leave out.
  const std::vector<AgendaItem> items = cal_agenda(s, kMonday, kMonday, kMonday, 0);
  const AgendaItem* cls = find(items, "cl");
  ASSERT_NE(cls, nullptr);
  // A class without a kind is labelled "Lecture", with the location after it.
  EXPECT_EQ(cls->detail, "Lecture, Hall A");
  EXPECT_EQ(cls->collection, "classes");
  EXPECT_EQ(cls->color, subject_pick_color(s, "bio"));
  EXPECT_GE(cls->color, 0);
  EXPECT_EQ(find(items, "cb")->detail, "");
  // The midterm has no subject, so there is no colour to take and the field is -1.
  EXPECT_EQ(find(items, "cx")->color, -1);
  const AgendaItem* exam = find(items, "bio");
  ASSERT_NE(exam, nullptr);
  EXPECT_EQ(exam->collection, "subjects");
  EXPECT_EQ(exam->subject_id, "bio");
  EXPECT_EQ(find(items, "b-urgent")->collection, "blocks");
  EXPECT_EQ(find(items, "due10")->collection, "tasks");
  EXPECT_EQ(find(items, "pr")->collection, "projects");
}

TEST(CalAgenda, EventOccurrences) {
  Store s;
  put(s, "calendars", "uni", {{"kind", "ics"}, {"name", "University"}});
  // A timed event over three days gives one item per day: 540-1440, 0-1440 and 0-1020.
  put(s, "events", "e-span", {{"title", "Conference"}, {"day", kMonday}, {"start", 540}, {"end", 1020},
                              {"end_day", kMonday + 2}, {"calendar_id", "uni"}, {"location", "Berlin"}});
  // The stored priority 4 doesn't show: an exam is listed with priority 1. Lacking a title, it is
  // named after its kind.
  put(s, "events", "e-exam", {{"kind", "exam"}, {"day", kMonday}, {"start", 600}, {"end", 660}, {"priority", 4}});
  put(s, "events", "e-allday", {{"title", "Holiday"}, {"day", kMonday + 1}});
  put(s, "events", "e-timed", {{"title", "Dentist"}, {"day", kMonday + 1}, {"start", 700}, {"end", 730}});
  put(s, "events", "e-free", {{"title", "Webinar"}, {"day", kMonday + 1}, {"start", 800}, {"end", 830}, {"busy", false}});
  // A weekly Sunday 22:00 -> Monday 02:00: each occurrence keeps that span.
  put(s, "events", "e-night", {{"title", "Night shift"}, {"day", kMonday - 8}, {"start", 1320}, {"end", 120},
                               {"end_day", kMonday - 7}, {"rrule", "FREQ=WEEKLY"}});
  // The night shift's second occurrence starts on kMonday - 1 and is split at midnight into
  // 1320-1440 and 0-120. The next one, on kMonday + 6, is out of range.
  const std::vector<AgendaItem> items = cal_agenda(s, kMonday - 1, kMonday + 2, kMonday, 0);
  const Lines want = {
      "-1 1320-1440 event Night shift p3 n",
      "0 0-120 event Night shift p3 n",
      "0 540-1440 event Conference p3 n",
      "0 600-660 exam Exam p1 s",
      "1 -1--1 event Holiday p3 o",
      "1 0-1440 event Conference p3 n",
      "1 700-730 event Dentist p3 n",
      "1 800-830 event Webinar p3 o",
      "2 0-1020 event Conference p3 n",
  };
  EXPECT_EQ(lines(items), want);
  const AgendaItem* conf = find(items, "e-span");
  ASSERT_NE(conf, nullptr);
  EXPECT_EQ(conf->calendar, "University");
  EXPECT_EQ(conf->detail, "Berlin");
  EXPECT_EQ(conf->collection, "events");
  EXPECT_EQ(find(items, "e-exam")->calendar, "");
}

// Planned minutes of "t" are 45 (b1, without a status), 30 (b2) and 100 (b5); the done and skipped
// blocks add nothing. From day 48 that makes 175, and once b5 has ended, 75.
TEST(CalAgenda, TaskBlockMinutes) {
  Store s;
  put(s, "blocks", "b1", {{"task_id", "t"}, {"day", 50}, {"start", 600}, {"end", 645}});
  put(s, "blocks", "b2", {{"task_id", "t"}, {"day", 51}, {"start", 600}, {"end", 630}, {"status", "planned"}});
  put(s, "blocks", "b3", {{"task_id", "t"}, {"day", 51}, {"start", 700}, {"end", 800}, {"status", "done"}});
  put(s, "blocks", "b4", {{"task_id", "t"}, {"day", 51}, {"start", 900}, {"end", 960}, {"status", "skipped"}});
  put(s, "blocks", "b5", {{"task_id", "t"}, {"day", 49}, {"start", 600}, {"end", 700}});
  put(s, "blocks", "b6", {{"task_id", "other"}, {"day", 52}, {"start", 600}, {"end", 700}});
  struct Case {
    int day, minute, minutes;
  };
  // A block under way counts whole; one that has ended doesn't.
  const Case cases[] = {{48, 0, 175}, {49, 1439, 75}, {50, 599, 75}, {50, 644, 75}, {50, 645, 30}, {51, 629, 30}, {51, 630, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(cal_task_block_minutes(s, "t", c.day, c.minute), c.minutes) << c.day << " " << c.minute;
    // Every task at once gives the same figures.
    auto all = cal_block_minutes_by_task(s, c.day, c.minute);
    // In the last case no block of "t" counts any more, and the lookup must still give 0.
    EXPECT_EQ(all["t"], c.minutes) << c.day << " " << c.minute;
    EXPECT_EQ(all["other"], 100) << c.day << " " << c.minute;
  }
}

TEST(CalAgenda, TaskMinutesLeft) {
  Store s;
  // cal_task_minutes_left takes no day or minute, so the blocks sit a whole day before or after
  // today. That way the hour at which the test runs doesn't matter.
  const int today = day_today();
  put(s, "tasks", "t0", {{"title", "No estimate"}, {"minutes", 0}});
  put(s, "tasks", "t1", {{"title", "Estimated"}, {"minutes", 100}});
  put(s, "sessions", "s1", {{"task_id", "t1"}, {"minutes", 20}, {"day", today}});
  put(s, "blocks", "b-future", {{"task_id", "t1"}, {"day", today + 1}, {"start", 600}, {"end", 630}});
  put(s, "blocks", "b-done", {{"task_id", "t1"}, {"day", today + 1}, {"start", 700}, {"end", 800}, {"status", "done"}});
  put(s, "blocks", "b-past", {{"task_id", "t1"}, {"day", today - 1}, {"start", 600}, {"end", 700}});
  put(s, "blocks", "b-big", {{"task_id", "t0"}, {"day", today + 1}, {"start", 600}, {"end", 700}});

  PlanPrefs prefs;
  // Only b-future's 30 minutes are taken off besides the logged 20; the done block and yesterday's
  // block don't count.
  EXPECT_EQ(cal_task_minutes_left(s, *store_get(s, "tasks", "t1"), prefs), 100 - 20 - 30);
  EXPECT_EQ(cal_task_minutes_left(s, *store_get(s, "tasks", "t0"), prefs), 0);  // 60 less 100 planned
  store_remove(s, "blocks", "b-big");
  EXPECT_EQ(cal_task_minutes_left(s, *store_get(s, "tasks", "t0"), prefs), 60);
  // An estimate of 0 means the default estimate, so changing the default changes what is left.
  prefs.default_estimate = 90;
  EXPECT_EQ(cal_task_minutes_left(s, *store_get(s, "tasks", "t0"), prefs), 90);
}

TEST(CalCalendars, FeedCalendarAndLocalTime) {
  struct Case {
    json record;
    bool feed;
  };
  // The kind must be exactly "feed": another case, a missing kind or a number is no feed.
  const Case cases[] = {{{{"kind", "feed"}}, true},  {{{"kind", "Feed"}}, false}, {{{"kind", "ics"}}, false},
                        {json::object(), false},     {{{"kind", 1}}, false}};
  for (const Case& c : cases) EXPECT_EQ(calendar_is_feed_calendar(c.record), c.feed) << c.record.dump();

  ScopedTz tz("Europe/Berlin");
  const int winter = day_from_civil(2026, 1, 15), summer = day_from_civil(2026, 7, 15);
  // Berlin is one hour ahead of UTC in winter and two in summer, so 09:30 local is 08:30 or 07:30
  // UTC. The day is widened first because the milliseconds don't fit in 32 bits.
  EXPECT_EQ(ics_local_to_ms(winter, 9 * 60 + 30), (int64_t{winter} * 1440 + 8 * 60 + 30) * 60000);
  EXPECT_EQ(ics_local_to_ms(summer, 9 * 60 + 30), (int64_t{summer} * 1440 + 7 * 60 + 30) * 60000);
  // Minute 1440 is the same instant as minute 0 of the next day.
  EXPECT_EQ(ics_local_to_ms(winter, 1440), ics_local_to_ms(winter + 1, 0));
}
