/*
 * Checks the description agent_describe_action builds for a proposed action: a one-line summary, a
 * list of detail lines, and a problem text that is empty when there is nothing to object to. Each
 * test loads a fresh Store with put_plan, passes actions as JSON together with kToday, and
 * compares the returned fields. The first test is a table of actions; calendar dates and moves of
 * missing blocks have tests of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/assistant/agent.h"
#include "core/timeid.h"
#include "support/store_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// Passed in as the current day, so results don't depend on the clock and expected dates can be
// written as offsets from it.
const int kToday = day_from_civil(2026, 3, 2);

std::string date(int day) { return day_to_text(day); }

// Biology without an exam date, Chemistry with one ahead, a planned block
// "Essay plan" today at 14:00.
void put_plan(Store& s) {
  // Biology's missing exam_day lets DateLines see an exam become the course's exam date, while
  // Chemistry's keeps that remark away. With the block, these are the three dirty records counted
  // after the table.
  put(s, "subjects", "bio", {{"name", "Biology"}});
  put(s, "subjects", "chem", {{"name", "Chemistry"}, {"exam_day", kToday + 40}});
  // Times are minutes after midnight: 840 is 14 * 60, so a move finds this block by from_start
  // "14:00".
  put(s, "blocks", "b1",
      {{"day", kToday}, {"start", 840}, {"end", 900}, {"title", "Essay plan"}, {"status", "planned"}});
}

json list_of(int n, const json& item) {
  json list = json::array();
  for (int i = 0; i < n; ++i) list.push_back(item);
  return list;
}

}  // namespace

TEST(AgentDescribe, SummariesLinesAndProblems) {
  Store s;
  put_plan(s);
  struct Case {
    json action;
    std::string summary;
    Strings lines;
    std::string problem;
  };
  json cards =
      json::array({{{"front", "Heart"}, {"back", "Pump"}}, {{"cloze", " {{c1::Aspirin}} "}}, "x", {{"front", "only"}}});
  // Four cards plus these five make the nine in the summary; with six lines shown, F0 and F1 are
  // the last to appear.
  for (int i = 0; i < 5; ++i) cards.push_back({{"front", "F" + std::to_string(i)}, {"back", "B"}});
  // A summary counts what was sent even when fewer lines are shown: seven questions give five
  // lines. A past due date is only remarked on, whereas a blank title sets the problem; the
  // impossible 2026-02-30 and the unknown course just leave no line. Focus minutes are held
  // between 5 and 240, so 2 becomes 5 and 500 becomes 240, with 25 when absent. Course "bio"
  // resolves to Biology, but "bio " is printed as given. Quiz mode is case-sensitive, so
  // "Mistakes" gives a plain practice quiz.
  const Case cases[] = {
      {{{"do", "add_task"}, {"title", "Essay\nplan"}, {"course", "bio"}, {"due", date(kToday - 1)}, {"minutes", 9000}},
       "Add the task \"Essay plan\"",
       {"Course: Biology", "Due " + date(kToday - 1) + " (that's in the past)", "About 9000 minutes"},
       ""},
      {{{"do", "add_task"}, {"title", "  "}, {"due", "2026-02-30"}, {"course", "nothing"}},
       "Add the task \"\"",
       {},
       "It has no title."},
      {{{"do", "add_note"}, {"title", "Enzymes"}}, "Save a note \"Enzymes\" in Materials", {""}, ""},
      // 9 cards of which 3 can't be used: all counted, the first 6 shown.
      {{{"do", "add_cards"}, {"cards", cards}},
       "Add 9 flashcards to the deck \"AI cards\"",
       {"Heart  ->  Pump", "{{c1::Aspirin}}", "  ->  ", "only  ->  ", "F0  ->  B", "F1  ->  B"},
       ""},
      {{{"do", "add_cards"}, {"deck", " Pharma "}}, "Add 0 flashcards to the deck \"Pharma\"", {}, "No cards in it."},
      {{{"do", "add_questions"}, {"quiz", "Pharm"}, {"questions", {{{"stem", "Which?"}}}}},
       "Add 1 question to the quiz \"Pharm\"",
       {"Which?"},
       ""},
      {{{"do", "add_questions"}, {"questions", list_of(7, {{"stem", "Q"}})}},
       "Add 7 questions to the quiz \"AI questions\"",
       Strings(5, "Q"),
       ""},
      {{{"do", "add_questions"}}, "Add 0 questions to the quiz \"AI questions\"", {}, "No questions in it."},
      {{{"do", "add_blocks"},
        {"blocks",
         {{{"date", "tomorrow"}, {"start", "9"}, {"title", "Enzymes"}, {"course", "bio "}},
          {{"date", date(kToday)}, {"start", "23:30"}, {"minutes", 60}}}}},
       "Plan 2 study blocks in the Calendar",
       {"tomorrow 9, 50 min: Enzymes [bio ]", date(kToday) + " 23:30, 60 min: "},
       ""},
      {{{"do", "add_blocks"}}, "Plan 0 study blocks in the Calendar", {}, "No blocks in it."},
      {{{"do", "move_blocks"},
        {"moves",
         {{{"from_date", date(kToday)}, {"from_start", "14:00"}, {"date", date(kToday - 1)}, {"start", "9:00"}},
          {{"from_date", date(kToday)}, {"from_start", "8:00"}, {"date", date(kToday + 1)}, {"start", "9:00"}}}}},
       "Move 2 study blocks in the Calendar",
       {"Essay plan: " + date(kToday) + " 14:00  ->  " + date(kToday - 1) + " 9:00 (that's in the past)",
        date(kToday) + " 8:00  ->  " + date(kToday + 1) + " 9:00 (no planned block there)"},
       ""},
      {{{"do", "move_blocks"}}, "Move 0 study blocks in the Calendar", {}, "No moves in it."},
      {{{"do", "start_focus"}, {"minutes", 2}}, "Start a 5-minute focus session", {}, ""},
      {{{"do", "start_focus"}, {"minutes", 500}, {"course", " Biology "}},
       "Start a 240-minute focus session for Biology",
       {},
       ""},
      {{{"do", "start_focus"}}, "Start a 25-minute focus session", {}, ""},
      {{{"do", "start_review"}}, "Dedur the flashcards due", {}, ""},
      {{{"do", "start_review"}, {"deck", " Pharma "}}, "Dedur the flashcards due in \"Pharma\"", {}, ""},
      {{{"do", "start_quiz"}, {"mode", "Mistakes"}}, "Start a practice quiz", {}, ""},
      {{{"do", "start_quiz"}, {"mode", "mistakes"}, {"quiz", "Pharm"}},
       "Quiz you on your mistakes in \"Pharm\"",
       {},
       ""},
      {{{"do", "start_quiz"}, {"mode", "review"}}, "Review the questions due", {}, ""},
      {{{"do", "search"}, {"query", "x"}}, "Unknown action \"search\"", {}, "Vardel Dedur can't do that."},
      {json::array(), "Unknown action \"\"", {}, "Vardel Dedur can't do that."},
  };
  for (const Case& c : cases) {
    const AgentDescription d = agent_describe_action(s, c.action, kToday);
    EXPECT_EQ(d.summary, c.summary) << c.action.dump();
    EXPECT_EQ(d.lines, c.lines) << c.action.dump();
    EXPECT_EQ(d.problem, c.problem) << c.action.dump();
  }
  EXPECT_TRUE(s.dirty.size() == 3u);  // the fixture's records only: nothing written
}

TEST(AgentDescribe, DateLines) {
  Store s;
  put_plan(s);
  // The first exam has no title, so its kind supplies one, giving "Exam: Exam". The event 900 days
  // ahead is counted in the summary but gets no line, and one bad date among good ones raises no
  // problem. Trip spans several days, so its end time is left out. The deadline has no end and is
  // shown running to midnight, printed as 00:00.
  const json events = json::array({
      {{"date", date(kToday + 10)}, {"kind", "exam"}, {"course", "biology"}, {"start", "9:00"}, {"end", "11:00"}},
      {{"date", date(kToday + 11)}, {"kind", "exam"}, {"course", "chemistry"}, {"title", "Final"}},
      {{"date", date(kToday + 900)}, {"title", "Too far"}},
      {{"date", date(kToday + 12)},
       {"end_date", date(kToday + 14)},
       {"title", "Trip"},
       {"start", "20:00"},
       {"end", "8:00"}},
      {{"date", date(kToday + 13)}, {"kind", "deadline"}, {"title", "Essay"}, {"start", "23:30"}},
  });
  AgentDescription d = agent_describe_action(s, {{"do", "add_events"}, {"events", events}}, kToday);
  EXPECT_EQ(d.summary, "Add 5 dates to the Calendar");
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(d.lines, (Strings{
                         date(kToday + 10) + " 09:00-11:00  Exam: Exam [Biology] (becomes the course's exam date)",
                         date(kToday + 11) + "  Exam: Final [Chemistry]",
                         date(kToday + 12) + " to " + date(kToday + 14) + " 20:00  Event: Trip",
                         date(kToday + 13) + " 23:30-00:00  Deadline: Essay",
                     }));
  EXPECT_EQ(d.problem, "");

  // 801 days ahead is already out of range, and with no valid date left the problem is set.
  d = agent_describe_action(s, {{"do", "add_events"}, {"events", list_of(3, {{"date", date(kToday + 801)}})}}, kToday);
  EXPECT_EQ(d.summary, "Add 3 dates to the Calendar");
  EXPECT_EQ(d.lines, Strings{});
  EXPECT_EQ(d.problem, "None of the dates are valid (YYYY-MM-DD, within the next two years).");

  // Twelve valid dates show ten lines. With neither kind nor title given, both parts of the line
  // read "Event".
  d = agent_describe_action(s, {{"do", "add_events"}, {"events", list_of(12, {{"date", date(kToday + 1)}})}}, kToday);
  EXPECT_EQ(d.lines.size(), 10u);
  EXPECT_EQ(d.lines.front(), date(kToday + 1) + "  Event: Event");

  // A string where the list belongs counts as an empty list instead of throwing.
  d = agent_describe_action(s, {{"do", "add_events"}, {"events", "not a list"}}, kToday);
  EXPECT_EQ(d.summary, "Add 0 dates to the Calendar");
  EXPECT_EQ(d.problem, "No dates in it.");
}

TEST(AgentDescribe, MovesWhoseBlocksAreAllMissing) {
  Store s;
  put_plan(s);
  // The only planned block starts at 14:00, so 7:00 matches none.
  const json missing = {{"from_date", date(kToday)}, {"from_start", "7:00"}, {"date", date(kToday)}, {"start", "8:00"}};
  const AgentDescription d = agent_describe_action(s, {{"do", "move_blocks"}, {"moves", list_of(10, missing)}}, kToday);
  EXPECT_EQ(d.summary, "Move 10 study blocks in the Calendar");
  EXPECT_EQ(d.lines, Strings(8, date(kToday) + " 7:00  ->  " + date(kToday) + " 8:00 (no planned block there)"));
  EXPECT_EQ(d.problem, "None of those study blocks are in your plan.");

  // A block found after the eighth line still counts.
  json moves = list_of(9, missing);
  // One match among ten moves is enough to clear the problem, so it can't be decided from the
  // eight printed lines alone.
  moves.push_back({{"from_date", date(kToday)}, {"from_start", "14:00"}, {"date", date(kToday)}, {"start", "16:00"}});
  EXPECT_EQ(agent_describe_action(s, {{"do", "move_blocks"}, {"moves", moves}}, kToday).problem, "");
}
