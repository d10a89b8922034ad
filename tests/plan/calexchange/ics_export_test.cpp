/*
 * Checks which items of a plan the calendar export gives for a range of days, and that they
 * survive being written and read back. The tests fill a Store, run ics_export_set on it and look
 * items up by a uid built from the record's id. Days count from 1 January 1970 and times are
 * minutes of the day, 1440 being the midnight that ends it; -1 for start and end marks an all-day
 * item. Records meant to be left out stand beside the others, so the exact item counts matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json_util.h"
#include "core/store.h"
#include "core/timeid.h"
#include "plan/calexchange/ics.h"
#include "plan/calexchange/tz.h"
#include "support/zone_env.h"

namespace {

// Monday 2 March 2026 .. Sunday 29 March 2026.
const int kMon = day_from_civil(2026, 3, 2);

// Records are put without an id, which the tests read from the returned reference. They hold it
// over later puts into the same collection, so it has to stay valid while that grows.
json& put(Store& s, const char* collection, json record) { return store_put(s, collection, record); }

// Both days belong to the range: kMon to kMon + 27 is four whole weeks. The kinds of item stay at
// their defaults, all five on.
IcsExportOptions range(int from, int to) {
  IcsExportOptions o;
  o.from_day = from;
  o.to_day = to;
  return o;
}

// Turns the five kinds off and then the given one on. A kind added to the options must be cleared
// here too, or its items would enter the exact counts.
IcsExportOptions only(int from, int to, bool IcsExportOptions::*flag) {
  IcsExportOptions o = range(from, to);
  o.include_classes = o.include_blocks = o.include_deadlines = o.include_exams = o.include_events = false;
  o.*flag = true;
  return o;
}

// The pointer leads into items and is good only while that vector lives unchanged. Null when no
// uid matches, so the tests assert on it before reading.
const IcsEvent* find_uid(const std::vector<IcsEvent>& items, const std::string& uid) {
  for (const IcsEvent& e : items)
    if (e.uid == uid) return &e;
  return nullptr;
}

// The prefix brings its own closing dash, as in "vd-task-". An exam takes the id of its subject,
// having no record of its own.
std::string uid(const char* prefix, const json& record) {
  return std::string(prefix) + json_get_string(record, "id") + "@vizivudader";
}

}  // namespace

// A class becomes one item on its first day in the range, repeated by a weekly rule rather than
// written once per week.
TEST(IcsExportSet, Classes) {
  Store s;
  const json& anatomy = put(s, "subjects", {{"name", "Anatomy"}});
  const std::string anat_id = json_get_string(anatomy, "id");
  // Wednesday lab of Anatomy, no date span: weekly over the options' range.
  const json& lab = put(s, "classes", {{"title", "ANAT lab"}, {"subject_id", anat_id}, {"kind", "lab"},
                                       {"weekday", 2}, {"start", 540}, {"end", 630},
                                       {"location", "Room 4"}, {"teacher", "Dr Q"}});
  // A busy time with a span, ending before the range does.
  const json& busy = put(s, "classes", {{"title", "Job"}, {"kind", "busy"}, {"weekday", 0}, {"start", 600},
                                        {"end", 720}, {"from_day", kMon + 7}, {"to_day", kMon + 14}});
  // One Tuesday only.
  const json& once = put(s, "classes", {{"title", "Talk"}, {"kind", "lecture"}, {"weekday", 1}, {"start", 60},
                                        {"end", 120}, {"from_day", kMon + 1}, {"to_day", kMon + 1}});
  // Left out: no such Tuesday class on a Wednesday, bad weekdays, no length,
  // a span ending before its first weekday.
  put(s, "classes", {{"title", "x"}, {"weekday", 2}, {"start", 60}, {"end", 120}, {"from_day", kMon + 1},
                     {"to_day", kMon + 1}});
  put(s, "classes", {{"title", "x"}, {"weekday", 7}, {"start", 60}, {"end", 120}});
  put(s, "classes", {{"title", "x"}, {"start", 60}, {"end", 120}});
  put(s, "classes", {{"title", "x"}, {"weekday", 3}, {"start", 120}, {"end", 120}});
  // Weekday 0 is Monday, so this is a Friday class: its first day would be kMon + 4, one day after
  // the span ends.
  put(s, "classes", {{"title", "x"}, {"weekday", 4}, {"start", 60}, {"end", 120}, {"from_day", kMon},
                     {"to_day", kMon + 3}});

  const std::vector<IcsEvent> items = ics_export_set(s, only(kMon, kMon + 27, &IcsExportOptions::include_classes));
  ASSERT_EQ(items.size(), 3u);
  const IcsEvent* e = find_uid(items, uid("vd-class-", lab));
  ASSERT_NE(e, nullptr);
  // The subject's name takes the place of the class title, and the kind follows in brackets. Job
  // below has no subject and keeps its title, and as a busy time it gets no brackets.
  EXPECT_EQ(e->summary, "Anatomy (Lab / practical)");
  EXPECT_EQ(e->location, "Room 4");
  EXPECT_EQ(e->description, "Teacher: Dr Q");
  EXPECT_EQ(e->day, kMon + 2);
  EXPECT_EQ(e->start, 540);
  EXPECT_EQ(e->end, 630);
  // UNTIL is the last day of the range, 29 March, not the last Wednesday, 25 March.
  EXPECT_EQ(e->rrule, "FREQ=WEEKLY;UNTIL=20260329");
  EXPECT_EQ(e->kind, "class");
  EXPECT_TRUE(e->busy);
  EXPECT_EQ(e->end_day, kNoDay);
  EXPECT_EQ(e->hash, ics_event_hash(*e));

  e = find_uid(items, uid("vd-class-", busy));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->summary, "Job");
  EXPECT_EQ(e->day, kMon + 7);
  // The span ends on kMon + 14, 16 March, before the range does, and the earlier day is used.
  EXPECT_EQ(e->rrule, "FREQ=WEEKLY;UNTIL=20260316");
  EXPECT_EQ(e->kind, "busy");

  e = find_uid(items, uid("vd-class-", once));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->summary, "Talk (Lecture)");
  EXPECT_EQ(e->day, kMon + 1);
  EXPECT_EQ(e->rrule, "");

  // A range before 1970: a class without a span starts in it.
  const int old = day_from_civil(1969, 3, 3);  // a Monday
  // These days are negative (old is -304). A missing from_day taken as day 0 would start the class
  // after the range.
  const std::vector<IcsEvent> before =
      ics_export_set(s, only(old, old + 6, &IcsExportOptions::include_classes));
  e = find_uid(before, uid("vd-class-", lab));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->day, old + 2);
  EXPECT_EQ(e->rrule, "FREQ=WEEKLY;UNTIL=19690309");
}

TEST(IcsExportSet, BlocksTasksProjectsExams) {
  Store s;
  // An exam at 23:00 without a length: it has to end at 1440 and not run into the next day.
  const json& physics = put(s, "subjects", {{"name", "Physics"}, {"exam_day", kMon + 3}, {"exam_minute", 1380}});
  const std::string phys = json_get_string(physics, "id");
  // Ten minutes are stretched to half an hour: the exam is expected from 600 to 630.
  const json& short_exam =
      put(s, "subjects", {{"name", "Chem"}, {"exam_day", kMon + 4}, {"exam_minute", 600}, {"exam_minutes", 10}});
  const json& all_day_exam = put(s, "subjects", {{"name", "Bio"}, {"exam_day", kMon + 5}});
  put(s, "subjects", {{"name", "Later"}, {"exam_day", kMon + 400}});

  const json& planned = put(s, "blocks", {{"day", kMon}, {"start", 600}, {"end", 660}, {"subject_id", phys},
                                          {"title", "Mechanics"}, {"status", "planned"}});
  const json& done = put(s, "blocks", {{"day", kMon}, {"start", 700}, {"end", 760}, {"status", "done"},
                                       {"kind", "review"}});
  const json& missed = put(s, "blocks", {{"day", kMon + 1}, {"start", 60}, {"end", 90}, {"status", "missed"}});
  put(s, "blocks", {{"day", kMon}, {"start", 60}, {"end", 90}, {"status", "skipped"}});
  put(s, "blocks", {{"day", kMon}, {"start", 90}, {"end", 90}});
  put(s, "blocks", {{"day", kMon - 1}, {"start", 60}, {"end", 90}});

  // A deadline shows as the half hour before it: 1050 to 1080 for 18:00. At 00:10 midnight cuts it
  // to 0 to 10, and at 00:00 it becomes 0 to 1, so that it still has a length.
  const json& at18 = put(s, "tasks", {{"title", "Essay"}, {"subject_id", phys}, {"due_day", kMon + 2},
                                      {"due_minute", 1080}});
  const json& at0010 = put(s, "tasks", {{"title", "a"}, {"due_day", kMon + 2}, {"due_minute", 10}});
  const json& at0000 = put(s, "tasks", {{"title", "b"}, {"due_day", kMon + 2}, {"due_minute", 0}});
  const json& no_minute = put(s, "tasks", {{"title", "c"}, {"due_day", kMon + 2}});
  put(s, "tasks", {{"title", "done"}, {"due_day", kMon + 2}, {"done", true}});
  put(s, "tasks", {{"title", "no day"}});
  put(s, "tasks", {{"title", "later"}, {"due_day", kMon + 400}});
  const json& project = put(s, "projects", {{"title", "Thesis"}, {"subject_id", phys}, {"due_day", kMon + 6}});
  put(s, "projects", {{"title", "Done"}, {"due_day", kMon + 6}, {"done", true}});

  const std::vector<IcsEvent> items = ics_export_set(s, range(kMon, kMon + 27));
  // Three blocks, four tasks, one project and three exams, hence the first indexes 0, 3, 7 and 8
  // below.
  ASSERT_EQ(items.size(), 11u);
  // In kind order: blocks, tasks, projects, exams.
  EXPECT_EQ(items[0].uid.substr(0, 9), "vd-block-");
  EXPECT_EQ(items[3].uid.substr(0, 8), "vd-task-");
  EXPECT_EQ(items[7].uid.substr(0, 11), "vd-project-");
  EXPECT_EQ(items[8].uid.substr(0, 8), "vd-exam-");

  // An empty summary is not checked; the blocks without a title use this.
  struct Want {
    std::string uid;
    std::string summary, description, kind;
    int day, start, end;
    bool busy;
  };
  const Want wants[] = {
      {uid("vd-block-", planned), "Mechanics", "Physics - planned in Vardel Dedur", "study", kMon, 600, 660, true},
      {uid("vd-block-", done), "", "done", "review", kMon, 700, 760, true},
      {uid("vd-block-", missed), "", "planned in Vardel Dedur", "study", kMon + 1, 60, 90, true},
      {uid("vd-task-", at18), "Due: Essay", "Physics", "deadline", kMon + 2, 1050, 1080, false},
      {uid("vd-task-", at0010), "Due: a", "", "deadline", kMon + 2, 0, 10, false},
      {uid("vd-task-", at0000), "Due: b", "", "deadline", kMon + 2, 0, 1, false},
      {uid("vd-task-", no_minute), "Due: c", "", "deadline", kMon + 2, -1, -1, false},
      {uid("vd-project-", project), "Milestone: Thesis", "Physics", "milestone", kMon + 6, -1, -1, false},
      {uid("vd-exam-", physics), "Physics exam", "", "exam", kMon + 3, 1380, 1440, true},
      {uid("vd-exam-", short_exam), "Chem exam", "", "exam", kMon + 4, 600, 630, true},
      {uid("vd-exam-", all_day_exam), "Bio exam", "", "exam", kMon + 5, -1, -1, false},
  };
  for (const Want& w : wants) {
    const IcsEvent* e = find_uid(items, w.uid);
    ASSERT_NE(e, nullptr) << w.summary << " " << w.description;
    if (!w.summary.empty()) EXPECT_EQ(e->summary, w.summary);
    EXPECT_EQ(e->description, w.description) << w.summary;
    EXPECT_EQ(e->kind, w.kind) << w.summary;
    EXPECT_EQ(e->day, w.day) << w.summary;
    EXPECT_EQ(e->start, w.start) << w.summary;
    EXPECT_EQ(e->end, w.end) << w.summary;
    EXPECT_EQ(e->busy, w.busy) << w.summary;
    EXPECT_GT(e->last_modified, 0) << w.summary;
  }
}

TEST(IcsExportSet, OwnEvents) {
  Store s;
  const json& plain = put(s, "events", {{"title", "Party"}, {"day", kMon + 1}, {"start", 1200}, {"end", 1320},
                                        {"location", "Home"}, {"notes", "bring food"}, {"kind", "milestone"}});
  // Starts before the range and ends in it: the overlap counts, not the first day. Past, below,
  // ends before the range and is dropped.
  const json& span = put(s, "events", {{"title", "Trip"}, {"day", kMon - 3}, {"end_day", kMon + 1},
                                       {"start", -1}, {"end", -1}});
  const json& series = put(s, "events", {{"title", "Choir"}, {"day", kMon - 700}, {"start", 1140},
                                         {"end", 1200}, {"rrule", "FREQ=WEEKLY"},
                                         {"exdates", json::array({kMon + 2})}});
  const json& to_midnight = put(s, "events", {{"title", "Late"}, {"day", kMon + 3}, {"end_day", kMon + 4},
                                              {"start", 1320}, {"end", 0}});
  const json& two_nights = put(s, "events", {{"title", "Late"}, {"day", kMon + 3}, {"end_day", kMon + 5},
                                             {"start", 1320}, {"end", 0}});
  put(s, "events", {{"title", "Synced"}, {"uid", "abc@server"}, {"day", kMon}, {"start", 60}, {"end", 120}});
  // The calendar_id keeps this one out, while Synced, which has only a uid, is exported under that
  // uid.
  put(s, "events", {{"title", "Other"}, {"calendar_id", "cal1"}, {"day", kMon}, {"start", 60}, {"end", 120}});
  put(s, "events", {{"title", "Past"}, {"day", kMon - 3}, {"start", 60}, {"end", 120}});
  put(s, "events", {{"title", "Future"}, {"day", kMon + 30}, {"start", 60}, {"end", 120}});

  const std::vector<IcsEvent> items = ics_export_set(s, only(kMon, kMon + 27, &IcsExportOptions::include_events));
  ASSERT_EQ(items.size(), 6u);
  const IcsEvent* e = find_uid(items, uid("vd-event-", plain));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->summary, "Party");
  EXPECT_EQ(e->location, "Home");
  EXPECT_EQ(e->description, "bring food");
  EXPECT_EQ(e->kind, "milestone");
  EXPECT_EQ(e->start, 1200);
  EXPECT_EQ(e->end, 1320);
  EXPECT_EQ(e->end_day, kNoDay);
  EXPECT_TRUE(e->busy);

  e = find_uid(items, uid("vd-event-", span));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->end_day, kMon + 1);
  EXPECT_EQ(e->start, -1);
  EXPECT_FALSE(e->busy);

  e = find_uid(items, uid("vd-event-", series));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->rrule, "FREQ=WEEKLY");
  EXPECT_EQ(e->exdates, std::vector<int32_t>({kMon + 2}));
  // The series keeps its first day, 700 days back, as the weekly rule counts from it. The excluded
  // day is kept too, though kMon + 2 is a Wednesday and the series runs on Mondays.
  EXPECT_EQ(e->day, kMon - 700);

  EXPECT_NE(find_uid(items, "abc@server"), nullptr);

  // An end at midnight is minute 1440 of the day before, as read back.
  e = find_uid(items, uid("vd-event-", to_midnight));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->end, 1440);
  EXPECT_EQ(e->end_day, kNoDay);
  e = find_uid(items, uid("vd-event-", two_nights));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->end, 1440);
  EXPECT_EQ(e->end_day, kMon + 4);
}

TEST(IcsExportSet, NothingAndStableRuns) {
  Store s;
  put(s, "subjects", {{"name", "Physics"}, {"exam_day", kMon}});
  put(s, "classes", {{"title", "x"}, {"weekday", 1}, {"start", 60}, {"end", 120}});
  put(s, "events", {{"title", "e"}, {"day", kMon}, {"start", 60}, {"end", 120}});
  put(s, "tasks", {{"title", "t"}, {"due_day", kMon}});
  put(s, "blocks", {{"day", kMon}, {"start", 60}, {"end", 120}});
  IcsExportOptions off = range(kMon, kMon + 6);
  off.include_classes = off.include_blocks = off.include_deadlines = off.include_exams = off.include_events = false;
  EXPECT_TRUE(ics_export_set(s, off).empty());
  // kMon + 100 is a Wednesday. The choice matters: the Tuesday class has no span and would be
  // found on kMon + 99.
  EXPECT_TRUE(ics_export_set(s, range(kMon + 100, kMon + 100)).empty());
  // The generation must not move: exporting reads the plan and writes nothing to it.
  const int64_t generation = s.generation;
  const std::vector<IcsEvent> a = ics_export_set(s, range(kMon, kMon + 6));
  const std::vector<IcsEvent> b = ics_export_set(s, range(kMon, kMon + 6));
  EXPECT_EQ(s.generation, generation);
  ASSERT_EQ(a.size(), 5u);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].uid, b[i].uid);
    EXPECT_EQ(a[i].hash, b[i].hash);
    EXPECT_EQ(a[i].hash.size(), 16u);
  }
}

// The whole road: a plan exported, written and read back in its own zone
// gives every item again with the same content hash.
TEST(IcsExportSet, ReadsBackWithTheSameHashes) {
  // Set before the zone lookups below and kept to the end, so that options, writer and reader see
  // the same zone.
  ZoneEnv env(VD_TEST_DIR "/zones", "Europe/Berlin");
  Store s;
  // Dates on both sides of the change to summer time in March, so one offset used for all of them
  // would shift some by an hour.
  const int winter = day_from_civil(2026, 1, 12), summer = day_from_civil(2026, 7, 13);  // Mondays
  const json& physics = put(s, "subjects", {{"name", "Physics"}, {"exam_day", summer + 2}, {"exam_minute", 1380}});
  put(s, "classes", {{"title", "Lab"}, {"kind", "lab"}, {"subject_id", json_get_string(physics, "id")},
                     {"weekday", 1}, {"start", 1380}, {"end", 1440}, {"from_day", winter}});
  put(s, "blocks", {{"day", winter}, {"start", 30}, {"end", 90}, {"subject_id", json_get_string(physics, "id")}});
  put(s, "tasks", {{"title", "Essay"}, {"due_day", summer}, {"due_minute", 10}});
  put(s, "projects", {{"title", "Thesis"}, {"due_day", summer + 1}});
  put(s, "events", {{"title", "Late"}, {"day", summer + 3}, {"end_day", summer + 4}, {"start", 1320}, {"end", 0}});
  // The series starts on Wednesday 14 January, and the excluded Wednesday, 15 July, lies in summer
  // time: it has to come back as the same day although the offset differs.
  put(s, "events", {{"title", "Weekly"}, {"day", winter + 2}, {"start", 1410}, {"end", 1430},
                    {"rrule", "FREQ=WEEKLY"}, {"exdates", json::array({summer + 2})}});
  IcsExportOptions o = range(winter, summer + 30);
  o.calendar_name = "Vardel Dedur";
  o.tzid = tz_local_zone_name();
  // The offset at the moment of the run, which differs between summer and winter; the checks must
  // hold with either.
  o.utc_offset = tz_local_offset_now();
  const std::vector<IcsEvent> items = ics_export_set(s, o);
  ASSERT_EQ(items.size(), 7u);
  const IcsCalendar read = ics_read(ics_write(items, o));
  ASSERT_EQ(read.events.size(), items.size());
  // Compared by index, so reading must keep the written order. Exdates and busy are compared on
  // their own, whatever the hash covers.
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(read.events[i].uid, items[i].uid);
    EXPECT_EQ(ics_event_hash(read.events[i]), items[i].hash) << items[i].summary;
    EXPECT_EQ(read.events[i].exdates, items[i].exdates) << items[i].summary;
    EXPECT_EQ(read.events[i].busy, items[i].busy) << items[i].summary;
  }
}
