/*
 * Checks the readers that turn loosely written values into usable ones: clock texts into minutes,
 * names into record ids, and event objects into an AgentEvent with its day, times, kind and
 * course. The tests that need records fill a Store of their own, so no state passes from one test
 * to the next. Today is passed in as a fixed day number, which keeps the results independent of
 * the real date. Unreadable input shows up as -1 for days and minutes, as an empty id, or as ok
 * being false.
 */
#include <gtest/gtest.h>

#include <string>

#include "ai/assistant/agent.h"
#include "core/timeid.h"
#include "support/store_fixture.h"

namespace {

// Day numbers are plain integers, so the cases step over the calendar with kToday + n and need no
// date arithmetic of their own.
const int kToday = day_from_civil(2026, 3, 2);

std::string date(int day) { return day_to_text(day); }

}  // namespace

// Reading stops at the first thing that doesn't fit: "9:30pm" gives 9 * 60 + 30 = 570 and the rest
// is ignored, while the blank in "12 :30" ends the reading after the hour, giving 720. A number
// that is read but out of range, as in "24:00" or "9:60", fails the whole text with -1.
TEST(AgentParseClock, HoursAndMinutesLikeScanf) {
  const std::pair<const char*, int> cases[] = {
      {"9", 540},   {"9:05", 545},  {"  07:30", 450}, {"23:59", 1439}, {"0:00", 0},   {"9:30pm", 570},
      {"9:", 540},  {"9: 05", 545}, {"12 :30", 720},  {"+9:00", 540},  {"24:00", -1}, {"", -1},
      {"9:60", -1}, {"-1:00", -1},  {"9:-5", -1},     {"noon", -1},    {":30", -1},   {"99999999999999999999:00", -1},
  };
  // The quotes keep blank and empty inputs visible in a failure message.
  for (const auto& [text, minutes] : cases) EXPECT_EQ(agent_parse_clock(text), minutes) << '"' << text << '"';
}

// Case and outer blanks don't count. An equal name wins over one that merely contains the text:
// "chem" is also part of s1's name, and s1 comes first by id, yet s2 is the answer. A blank name
// must find nothing, although an empty text is a part of any name.
TEST(AgentFindByName, ExactNameBeforeAPieceInIdOrder) {
  Store s;
  put(s, "subjects", "s1", {{"name", "Organic Chemistry"}});
  put(s, "subjects", "s2", {{"name", "Chem"}});
  put(s, "subjects", "s3", {{"name", "Biology"}});
  put(s, "subjects", "s4", {{"name", "Physics"}});
  // Removed but once named Physics: the "physics" case proves that removed records can't be found.
  store_remove(s, "subjects", "s4");
  put(s, "decks", "d1", {{"name", "Pharma::Cardio"}});
  const std::pair<const char*, const char*> cases[] = {
      {"  chem ", "s2"},  // another name contains it, but this one equals it
      {"CHEMISTRY", "s1"}, {"organic", "s1"}, {"bio", "s3"}, {"physics", ""}, {"   ", ""}, {"History", ""},
  };
  for (const auto& [name, id] : cases) EXPECT_EQ(agent_find_course(s, name), id) << name;
  EXPECT_EQ(agent_find_by_name(s, "decks", " cardio"), "d1");
  EXPECT_EQ(agent_find_by_name(s, "nothing", "cardio"), "");
}

TEST(AgentFindPlannedBlock, FirstPlannedBlockStartingThen) {
  Store s;
  put(s, "blocks", "a", {{"day", kToday}, {"start", 600}, {"end", 660}, {"status", "done"}});
  put(s, "blocks", "b", {{"day", kToday}, {"start", 600}, {"end", 630}, {"status", "planned"}});
  put(s, "blocks", "c", {{"day", kToday}, {"start", 700}, {"end", 760}});  // no status: planned
  put(s, "blocks", "d", {{"day", kToday}, {"start", 800}, {"end", 860}, {"status", "skipped"}});
  // Turns a null result into "-", so that finding no block can be compared like an id.
  const auto found = [&](int day, int minute) {
    const json* block = agent_find_planned_block(s, day, minute);
    return block ? json_get_string(*block, "id") : std::string("-");
  };
  // Blocks a and b both start at 600; a is done, so it is passed over although its id comes first.
  EXPECT_EQ(found(kToday, 600), "b");
  EXPECT_EQ(found(kToday, 700), "c");
  EXPECT_EQ(found(kToday, 800), "-");
  // 610 lies inside block b (600 to 630), but just the start minute counts.
  EXPECT_EQ(found(kToday, 610), "-");
  EXPECT_EQ(found(kToday + 1, 600), "-");
  EXPECT_EQ(found(-1, 600), "-");
  EXPECT_EQ(found(kToday, -1), "-");
}

// A bad date rejects the event and leaves the other numbers at -1, while a bad time or end date
// costs just that part. The day may lie from 366 days back to 800 days ahead, both included, and
// the end date at most 366 days after the start.
TEST(AgentReadEvent, DatesTimesAndWindow) {
  Store s;
  put(s, "subjects", "bio", {{"name", "Biology"}});
  struct Case {
    const char* name;
    json item;
    bool ok;
    // end_day is -1 for an event on one day, and start and end are both -1 when it lasts all day.
    int day, end_day, start, end;
  };
  const int d = kToday + 5;
  const Case cases[] = {
      {"23:30 without an end runs to midnight", {{"date", date(d)}, {"start", "23:30"}}, true, d, -1, 1410, 1440},
      {"only the hour", {{"date", date(d)}, {"start", "9"}}, true, d, -1, 540, 600},
      {"24:00 is all-day", {{"date", date(d)}, {"start", "24:00"}, {"end", "25:00"}}, true, d, -1, -1, -1},
      {"an end before the start on one day",
       {{"date", date(d)}, {"start", "9:00"}, {"end", "8:00"}},
       true,
       d,
       -1,
       540,
       600},
      {"an end before the start on a later day",
       {{"date", date(d)}, {"end_date", date(d + 2)}, {"start", "9:00"}, {"end", "8:00"}},
       true,
       d,
       d + 2,
       540,
       480},
      {"an unreadable end", {{"date", date(d)}, {"start", "22:00"}, {"end", "soon"}}, true, d, -1, 1320, 1380},
      {"a start given as a number is all-day", {{"date", date(d)}, {"start", 9}}, true, d, -1, -1, -1},
      {"end date on the same day", {{"date", date(d)}, {"end_date", date(d)}}, true, d, -1, -1, -1},
      {"end date 366 days on", {{"date", date(d)}, {"end_date", date(d + 366)}}, true, d, d + 366, -1, -1},
      {"end date 367 days on", {{"date", date(d)}, {"end_date", date(d + 367)}}, true, d, -1, -1, -1},
      {"366 days ago", {{"date", date(kToday - 366)}}, true, kToday - 366, -1, -1, -1},
      {"367 days ago", {{"date", date(kToday - 367)}}, false, -1, -1, -1, -1},
      {"800 days ahead", {{"date", date(kToday + 800)}}, true, kToday + 800, -1, -1, -1},
      {"801 days ahead", {{"date", date(kToday + 801)}}, false, -1, -1, -1, -1},
      {"the 30th of February", {{"date", "2026-02-30"}, {"start", "9:00"}}, false, -1, -1, -1, -1},
      {"no date", {{"title", "Party"}}, false, -1, -1, -1, -1},
      {"not an object", json::array({{{"date", date(d)}}}), false, -1, -1, -1, -1},
  };
  // A missing or unusable end becomes start + 60, held to midnight: 23:30 is 1410, and 1470 is cut
  // to 1440. With a later end date the end may be smaller than the start, so 540 to 480 stands.
  for (const Case& c : cases) {
    const AgentEvent ev = agent_read_event(s, c.item, kToday);
    EXPECT_EQ(ev.ok, c.ok) << c.name;
    EXPECT_EQ(ev.day, c.day) << c.name;
    EXPECT_EQ(ev.end_day, c.end_day) << c.name;
    EXPECT_EQ(ev.start, c.start) << c.name;
    EXPECT_EQ(ev.end, c.end) << c.name;
  }
}

TEST(AgentReadEvent, KindTitleCourseAndLocation) {
  Store s;
  put(s, "subjects", "bio", {{"name", "Biology"}});
  const std::string d = date(kToday + 1);
  // The blank title falls back to the kind with a capital letter, and the course name is looked up
  // like any other, without regard to case and outer blanks.
  AgentEvent ev =
      agent_read_event(s, {{"date", d}, {"kind", " EXAM "}, {"title", " "}, {"course", " biology "}}, kToday);
  EXPECT_EQ(ev.kind, "exam");
  EXPECT_EQ(ev.title, "Exam");
  EXPECT_EQ(ev.subject_id, "bio");
  EXPECT_EQ(ev.location, "");

  // An unknown kind becomes "event" rather than failing the item.
  ev = agent_read_event(s, {{"date", d}, {"kind", "party"}, {"location", "Room\t4\n"}}, kToday);
  EXPECT_EQ(ev.kind, "event");
  EXPECT_EQ(ev.title, "Event");
  EXPECT_EQ(ev.location, "Room 4");
  EXPECT_EQ(ev.subject_id, "");

  // A long title is one line cut to 200 bytes on a character boundary.
  std::string title = "Line one\n";
  // Two bytes a turn bring the title to 9 + 240 = 249 bytes, over the limit.
  for (int i = 0; i < 120; ++i) title += "\xc3\xa9";
  ev = agent_read_event(s, {{"date", d}, {"kind", "Deadline"}, {"title", title}}, kToday);
  EXPECT_EQ(ev.kind, "deadline");
  // An upper bound, not an exact size: after the 9 bytes of "Line one " the two-byte characters
  // end at odd sizes, so byte 200 falls inside one.
  EXPECT_LE(ev.title.size(), 200u);
  EXPECT_EQ(ev.title.rfind("Line one \xc3\xa9", 0), 0u);
}

TEST(AgentEventSetsExamDate, OnlyAnExamOfACourseWithoutAnUpcomingExam) {
  Store s;
  put(s, "subjects", "none", {{"name", "Biology"}});
  put(s, "subjects", "past", {{"name", "Chemistry"}, {"exam_day", kToday - 1}});
  put(s, "subjects", "today", {{"name", "Physics"}, {"exam_day", kToday}});
  put(s, "subjects", "gone", {{"name", "History"}});
  store_remove(s, "subjects", "gone");
  // Builds the event by hand, so that kind and course are the sole things that differ between the
  // checks.
  const auto sets = [&](const char* kind, const char* subject) {
    AgentEvent ev;
    ev.ok = true;
    ev.kind = kind;
    ev.subject_id = subject;
    ev.day = kToday + 10;
    return agent_event_sets_exam_date(s, ev, kToday);
  };
  EXPECT_TRUE(sets("exam", "none"));
  EXPECT_TRUE(sets("exam", "past"));
  // An exam held today still counts as upcoming and isn't replaced; one from yesterday is.
  EXPECT_FALSE(sets("exam", "today"));
  EXPECT_FALSE(sets("exam", "gone"));
  EXPECT_FALSE(sets("exam", ""));
  EXPECT_FALSE(sets("deadline", "none"));
}
