/*
 * Feeds JSON actions to agent_apply_action and checks what comes back (ok, message, id) together
 * with the records left in the store. Tests build their own Store, seed it with put where needed,
 * apply one or more actions and then read the collections, so they share nothing but the fixed day
 * and the small helpers. The inputs mix valid entries with blank, mistyped, out-of-range and
 * duplicate ones, and the expected message states how many were taken. Long lists are fed in as
 * well, to pin the limit on how much one action may add or move.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ai/assistant/agent.h"
#include "core/timeid.h"
#include "support/store_fixture.h"

namespace {

// A fixed day keeps the date windows the same on every run; agent_apply_action takes today as an
// argument, so nothing here needs the real clock.
const int kToday = day_from_civil(2026, 3, 2);

std::string date(int day) { return day_to_text(day); }

// Sets "auto" to true so that a successful move, which turns it to false, shows up in the record.
json block(int day, int start, int end, const char* title) {
  return {{"day", day}, {"start", start}, {"end", end}, {"title", title}, {"status", "planned"}, {"auto", true}};
}

// Days are turned into date text, but the two times pass through untouched, so a case can hand in
// "9:00" or "noon" as a model might write it.
json move(int from_day, const char* from_start, int day, const char* start) {
  return {{"from_date", date(from_day)}, {"from_start", from_start}, {"date", date(day)}, {"start", start}};
}

// Returns a copy, so later changes to the store don't alter what the test holds. An empty
// collection fails the size check and gives a null json instead of reading front() of an empty
// vector.
json only(Store& s, const char* collection) {
  const std::vector<json*> records = store_list(s, collection);
  EXPECT_EQ(records.size(), 1u) << collection;
  return records.empty() ? json() : *records.front();
}

size_t count(Store& s, const char* collection) { return store_list(s, collection).size(); }

}  // namespace

// The refused inputs are an unknown verb, an empty one, a look-up, a start action, an object
// without "do", an array around an action, a bare string and a verb with a leading space. Letter
// case is forgiven, as AddTask shows with "ADD_TASK", but surrounding spaces are not.
TEST(AgentApply, RefusesWhatIsNoChangeAndWritesNothing) {
  Store s;
  const json actions[] = {
      {{"do", "dance"}},      {{"do", ""}},          {{"do", "search"}, {"query", "x"}},
      {{"do", "start_quiz"}}, {{"title", "x"}},      json::array({json{{"do", "add_note"}}}),
      json("add_note"),       {{"do", " add_note"}},
  };
  for (const json& action : actions) {
    const AgentApplyResult r = agent_apply_action(s, action, kToday);
    EXPECT_FALSE(r.ok) << action.dump();
    EXPECT_EQ(r.message, "That isn't a change Vardel Dedur can make.") << action.dump();
    EXPECT_EQ(r.id, "");
  }
  // Nothing was seeded here, so an empty dirty set shows that no refused action wrote a record.
  EXPECT_TRUE(s.dirty.empty());
}

TEST(AgentApply, AddTask) {
  Store s;
  put(s, "subjects", "bio", {{"name", "Biology"}});
  // A title of spaces counts as missing once trimmed, and the action is refused before a task is
  // created.
  AgentApplyResult r = agent_apply_action(s, {{"do", "ADD_TASK"}, {"title", "   "}}, kToday);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "It has no title.");
  EXPECT_EQ(count(s, "tasks"), 0u);

  // The course is given as the subject's id here, not its name. 9000 minutes is above the limit
  // and is stored as 6000, while the title loses its outer spaces in both the record and the
  // message.
  r = agent_apply_action(
      s,
      {{"do", "Add_Task"}, {"title", " Read chapter 3 "}, {"course", "bio"}, {"due", "2026-03-09"}, {"minutes", 9000}},
      kToday);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Added the task \"Read chapter 3\"");
  json task = only(s, "tasks");
  EXPECT_EQ(r.id, task["id"]);
  EXPECT_EQ(task["title"], "Read chapter 3");
  EXPECT_EQ(task["subject_id"], "bio");
  EXPECT_EQ(task["due_day"], day_from_civil(2026, 3, 9));
  EXPECT_EQ(task["minutes"], 6000);
  EXPECT_EQ(task["done"], false);

  // An impossible due date, negative minutes, a title past 300 bytes.
  const std::string title(400, 'x');
  // 30 February doesn't exist, so due_day becomes -1 instead of rolling over into March. Minutes
  // of -5 are raised to 0, and a course that isn't given leaves subject_id empty.
  r = agent_apply_action(s, {{"do", "add_task"}, {"title", title}, {"due", "2026-02-30"}, {"minutes", -5}}, kToday);
  // The store now holds two tasks, so this one is fetched by the returned id; only() would fail
  // its size check.
  task = *store_get(s, "tasks", r.id);
  EXPECT_EQ(task["due_day"], -1);
  EXPECT_EQ(task["minutes"], 0);
  EXPECT_EQ(task["subject_id"], "");
  EXPECT_EQ(task["title"], std::string(300, 'x'));
  // The message shortens the title further than the record does: 60 characters and "..." against
  // the 300 bytes stored.
  EXPECT_EQ(r.message, "Added the task \"" + std::string(60, 'x') + "...\"");
}

TEST(AgentApply, AddNote) {
  Store s;
  // Without a title the note gets a default one. The body is kept exactly, with outer spaces and
  // line break, unlike titles, which are trimmed.
  AgentApplyResult r = agent_apply_action(s, {{"do", "add_note"}, {"body", "  Two lines\nkept as they are  "}}, kToday);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Saved the note \"From the AI\"");
  const json note = *store_get(s, "notes", r.id);
  EXPECT_EQ(note["title"], "From the AI");
  EXPECT_EQ(note["body"], "  Two lines\nkept as they are  ");
  EXPECT_EQ(note["subject_id"], "");

  // A body that isn't text, here the number 3, is stored as an empty string and doesn't stop the
  // note from being saved.
  r = agent_apply_action(s, {{"do", "add_note"}, {"title", " Enzymes "}, {"body", 3}}, kToday);
  EXPECT_EQ(r.message, "Saved the note \"Enzymes\"");
  EXPECT_EQ((*store_get(s, "notes", r.id))["body"], "");
}

TEST(AgentApply, AddCards) {
  Store s;
  // Two of the five entries are usable: the first, whose cloze text has no deletion but which has
  // both sides, and the second. The others lack a back, aren't an object or have a blank front,
  // and are skipped without failing the action.
  json cards = json::array({
      {{"cloze", "no deletion here"}, {"front", "Front"}, {"back", "Back"}},  // falls back to a basic card
      {{"cloze", "{{c1::Aspirin}} inhibits {{c2::COX}}"}},
      {{"front", "only a front"}},
      "not an object",
      {{"front", " "}, {"back", "blank front"}},
  });
  AgentApplyResult r =
      agent_apply_action(s, {{"do", "add_cards"}, {"deck", " Pharma::Cardio "}, {"cards", cards}}, kToday);
  EXPECT_TRUE(r.ok);
  // The message counts notes, not card records: 2 here, although the store ends up with 3 cards.
  EXPECT_EQ(r.message, "Added 2 cards to Pharma::Cardio");
  EXPECT_EQ(json_get_string(*store_get(s, "decks", r.id), "name"), "Pharma::Cardio");
  // A multiset compares the note types without depending on the order in which store_list returns
  // the notes.
  std::multiset<std::string> types;
  for (const json* note : store_list(s, "cardnotes")) {
    types.insert(json_get_string(*note, "type"));
    EXPECT_EQ((*note)["tags"], json::array({"ai"}));
  }
  EXPECT_EQ(types, (std::multiset<std::string>{"nt-basic", "nt-cloze"}));
  EXPECT_EQ(count(s, "cards"), 3u);  // the cloze note makes two
  for (const json* card : store_list(s, "cards")) EXPECT_EQ((*card)["deck_id"], r.id);

  // Nothing usable: no card, but the deck is there and named.
  r = agent_apply_action(s, {{"do", "add_cards"}, {"cards", json::array({{{"front", "x"}}})}}, kToday);
  // The result is a failure and yet carries an id: the deck exists even though no card went into
  // it, so callers can't read a non-empty id as success.
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "No usable cards in it.");
  // ASSERT stops the test here, because the next line dereferences the pointer.
  ASSERT_NE(store_get(s, "decks", r.id), nullptr);
  EXPECT_EQ(json_get_string(*store_get(s, "decks", r.id), "name"), "AI cards");

  // At most 200 cards from one action.
  json many = json::array();
  for (int i = 0; i < 250; ++i) many.push_back({{"front", "Q" + std::to_string(i)}, {"back", "A"}});
  r = agent_apply_action(s, {{"do", "add_cards"}, {"deck", "Big"}, {"cards", many}}, kToday);
  EXPECT_EQ(r.message, "Added 200 cards to Big");
  // 3 cards from the first action and 200 from this one; the last 50 of the 250 were dropped.
  EXPECT_EQ(count(s, "cards"), 203u);
}

TEST(AgentApply, AddQuestions) {
  Store s;
  // The blank option and the number 7 are dropped, which leaves A and C. The answer index counts
  // in that shortened list, so 1 means C.
  const json blank_second = {
      {"stem", " Which? "}, {"options", {"A", " ", 7, "C"}}, {"answer", 1}, {"explanation", " as given "}};
  json questions = json::array({blank_second});
  // Dropping the blank leaves two options, so index 2 is out of range and the question is refused,
  // although it would have fitted the list as given.
  questions.push_back({{"stem", "Past the kept options"}, {"options", {"A", "", "C"}}, {"answer", 2}});
  // This entry and the next two fail for one reason each: fewer than two options, a blank stem and
  // a negative answer. Together with the one above, four of the five are skipped.
  questions.push_back({{"stem", "One option"}, {"options", {"A"}}, {"answer", 0}});
  questions.push_back({{"stem", " "}, {"options", {"A", "B"}}});
  questions.push_back({{"stem", "Negative"}, {"options", {"A", "B"}}, {"answer", -1}});
  AgentApplyResult r =
      agent_apply_action(s, {{"do", "add_questions"}, {"quiz", "Med::Pharm"}, {"questions", questions}}, kToday);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Added 1 question to Med::Pharm");
  const json q = only(s, "questions");
  EXPECT_EQ(q["bank_id"], r.id);
  EXPECT_EQ(q["stem"], "Which?");
  EXPECT_EQ(q["options"], json::array({"A", "C"}));
  EXPECT_EQ(q["answer"], 1);
  // The explanation keeps its outer spaces, while the stem is trimmed.
  EXPECT_EQ(q["explanation"], " as given ");
  EXPECT_EQ(q["source"], "AI assistant");
  // The default makes this pass both when "type" is absent and when it is written as "mcq".
  EXPECT_EQ(json_get_string(q, "type", "mcq"), "mcq");

  r = agent_apply_action(s, {{"do", "add_questions"}, {"questions", json::array({"x"})}}, kToday);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "No usable questions in it.");
  // As with decks, the bank is created and named even when no question could be used.
  EXPECT_EQ(json_get_string(*store_get(s, "banks", r.id), "name"), "AI questions");

  json many = json::array();
  // 120 valid questions with the same text: repeats aren't merged, so the limit of 100 alone
  // decides the count.
  for (int i = 0; i < 120; ++i) many.push_back({{"stem", "Q"}, {"options", {"A", "B"}}, {"answer", 0}});
  r = agent_apply_action(s, {{"do", "add_questions"}, {"quiz", "Big"}, {"questions", many}}, kToday);
  EXPECT_EQ(r.message, "Added 100 questions to Big");
}

TEST(AgentApply, AddEventsReportsNewExamsAndDuplicates) {
  Store s;
  put(s, "subjects", "bio", {{"name", "Biology"}});
  // Chemistry already has an exam day that differs from the one in the list below. Its exam
  // therefore becomes a calendar entry and exam_day isn't the place it goes, whereas Biology has
  // none yet and takes the date itself.
  put(s, "subjects", "chem", {{"name", "Chemistry"}, {"exam_day", kToday + 40}});
  // An all-day entry, with -1 for both times; "LAB" on the same day has to match it despite the
  // different case.
  put(s, "events", "lab", {{"day", kToday + 3}, {"title", "Lab"}, {"start", -1}, {"end", -1}});
  const int exam_day = kToday + 30;
  // The course is matched by name without regard to case. The exam lasts 20 minutes as given, but
  // is stored with a length of 30.
  const json exam = {
      {"date", date(exam_day)}, {"kind", "exam"}, {"course", "biology"}, {"start", "9:00"}, {"end", "9:20"}};
  const json events = json::array({
      {{"date", date(kToday + 1)}, {"title", "Talk"}, {"start", "14:00"}, {"end", "15:30"}, {"location", "Hall"}},
      {{"date", date(kToday + 2)}, {"kind", "deadline"}, {"title", "Essay"}, {"course", "chem"}},
      exam,
      {{"date", date(kToday + 3)}, {"title", "LAB"}},                                           // already there
      exam,                                                                                     // now the exam date
      {{"date", date(kToday + 900)}, {"title", "Too far"}},                                     // unusable
      {{"date", date(kToday + 50)}, {"kind", "exam"}, {"course", "chem"}, {"title", "Final"}},  // a calendar entry
  });
  // The seven entries split into 3 added (Talk, Essay, Final), 1 exam date set, 2 already there
  // (LAB and the repeated exam) and 1 too far ahead, which the message leaves out.
  AgentApplyResult r = agent_apply_action(s, {{"do", "add_events"}, {"events", events}}, kToday);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Added 3 dates to the Calendar, set 1 course exam date, 2 already there");
  // One action can touch several records here, so no single id is returned.
  EXPECT_EQ(r.id, "");

  const json bio = *store_get(s, "subjects", "bio");
  EXPECT_EQ(bio["exam_day"], exam_day);
  // 9:00 is stored as minutes since midnight, 9 * 60 = 540.
  EXPECT_EQ(bio["exam_minute"], 540);
  EXPECT_EQ(bio["exam_minutes"], 30);
  // The seeded lab and the 3 added entries; the Biology exam lives on the subject and adds no
  // event.
  EXPECT_EQ(count(s, "events"), 4u);
  for (const json* ev : store_list(s, "events")) {
    const std::string title = json_get_string(*ev, "title");
    // The lab was seeded by the test and carries no note from the assistant.
    if (title == "Lab") continue;
    EXPECT_EQ((*ev)["notes"], "Added by the AI assistant") << title;
    if (title == "Talk") {
      // 14:00 is 14 * 60 = 840 and 15:30 is 930. The priorities checked in this loop run from 1
      // for the exam through 2 for the deadline to 3 for an ordinary event.
      EXPECT_EQ((*ev)["start"], 840);
      EXPECT_EQ((*ev)["end"], 930);
      EXPECT_EQ((*ev)["location"], "Hall");
      EXPECT_EQ(json_get_int(*ev, "priority", 0), 3);
      EXPECT_TRUE(json_get_bool(*ev, "busy", false));
    } else if (title == "Essay") {
      EXPECT_EQ((*ev)["subject_id"], "chem");
      EXPECT_EQ(json_get_int(*ev, "priority", 0), 2);
      EXPECT_FALSE(json_get_bool(*ev, "busy", false));
    } else {
      EXPECT_EQ(title, "Final");
      EXPECT_EQ((*ev)["kind"], "exam");
      EXPECT_EQ(json_get_int(*ev, "priority", 0), 1);
    }
  }

  // Applying it again finds everything there.
  r = agent_apply_action(s, {{"do", "add_events"}, {"events", events}}, kToday);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Those dates are already in the Calendar");

  // A date that can't be read and an entry that isn't an object are both passed over; with nothing
  // valid left, the message differs from the one for duplicates. A missing list, tried next, gives
  // the same message.
  r = agent_apply_action(s, {{"do", "add_events"}, {"events", json::array({{{"date", "soon"}}, 5})}}, kToday);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "None of the dates were valid");
  r = agent_apply_action(s, {{"do", "add_events"}}, kToday);
  EXPECT_EQ(r.message, "None of the dates were valid");
}

TEST(AgentApply, AddEventsStopsAt200Entries) {
  Store s;
  json events = json::array();
  // Since i stays below 300, every entry falls on its own day, from 1 to 230 days ahead. None is a
  // duplicate or too far off, so the limit alone accounts for the 30 left out.
  for (int i = 0; i < 230; ++i)
    events.push_back({{"date", date(kToday + 1 + i % 300)}, {"title", "Day " + std::to_string(i)}});
  const AgentApplyResult r = agent_apply_action(s, {{"do", "add_events"}, {"events", events}}, kToday);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Added 200 dates to the Calendar");
  EXPECT_EQ(count(s, "events"), 200u);
}

TEST(AgentApply, AddBlocks) {
  Store s;
  put(s, "subjects", "bio", {{"name", "Biology"}});
  // Days from today up to 366 ahead are accepted. The first entry starts at minute 1410 and would
  // end at 1470, past the 1440 minutes of a day, so it is refused rather than cut short. Lengths
  // are brought into range instead: 5 minutes becomes 10 and 5000 becomes 600.
  const json blocks = json::array({
      {{"date", date(kToday)}, {"start", "23:30"}, {"minutes", 60}},    // past midnight
      {{"date", date(kToday + 1)}, {"start", "9:00"}, {"minutes", 5}},  // 10 minutes, no task
      {{"date", date(kToday + 367)}, {"start", "9:00"}},                // too far ahead
      {{"date", date(kToday - 1)}, {"start", "9:00"}},                  // yesterday
      {{"date", date(kToday + 2)}, {"start", "late"}},                  // no time
      "not an object",
      {{"date", date(kToday + 2)}, {"start", "16:00"}, {"minutes", 45}, {"course", "bio"}, {"title", " Enzymes "}},
      {{"date", date(kToday + 366)}, {"start", "8"}, {"minutes", 5000}},  // 600 minutes
  });
  AgentApplyResult r = agent_apply_action(s, {{"do", "add_blocks"}, {"blocks", blocks}}, kToday);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Planned 3 study blocks");
  EXPECT_EQ(r.id, "");
  // Of the three blocks made, the one with a title gets a task, due on the block's day and as long
  // as the block.
  const json task = only(s, "tasks");
  EXPECT_EQ(task["title"], "Enzymes");
  EXPECT_EQ(task["due_day"], kToday + 2);
  EXPECT_EQ(task["minutes"], 45);
  EXPECT_EQ(task["subject_id"], "bio");
  // Collected into a set so that the comparison doesn't depend on the order of store_list.
  std::set<std::tuple<int, int, int, std::string, std::string>> made;
  for (const json* b : store_list(s, "blocks")) {
    EXPECT_EQ((*b)["status"], "planned");
    EXPECT_EQ((*b)["kind"], "study");
    // The default of true makes the check fail if the field is missing, so "auto" has to be
    // written as false.
    EXPECT_FALSE(json_get_bool(*b, "auto", true));
    made.insert({json_get_int(*b, "day", 0), json_get_int(*b, "start", 0), json_get_int(*b, "end", 0),
                 json_get_string(*b, "task_id"), json_get_string(*b, "subject_id")});
  }
  // Start and end are minutes since midnight: 16:00 is 960 and 45 minutes later is 1005; "8" is
  // read as 8:00, and 480 + 600 gives 1080.
  const std::set<std::tuple<int, int, int, std::string, std::string>> wanted = {
      {kToday + 1, 540, 550, "", ""},
      {kToday + 2, 960, 1005, json_get_string(task, "id"), "bio"},
      {kToday + 366, 480, 1080, "", ""},
  };
  EXPECT_EQ(made, wanted);

  r = agent_apply_action(s, {{"do", "add_blocks"}, {"blocks", json::array({blocks[0], blocks[2]})}}, kToday);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "None of the blocks had a valid date and time.");

  json many = json::array();
  // Each block has a valid day of its own, so the last 10 are dropped by the limit of 60 and for
  // no other reason.
  for (int i = 0; i < 70; ++i) many.push_back({{"date", date(kToday + 1 + i)}, {"start", "7:00"}});
  r = agent_apply_action(s, {{"do", "add_blocks"}, {"blocks", many}}, kToday);
  EXPECT_EQ(r.message, "Planned 60 study blocks");
}

TEST(AgentApply, MoveBlocksReportsTheFirstProblem) {
  Store s;
  const int next = kToday + 1;
  put(s, "events", "lecture", {{"day", next}, {"start", 540}, {"end", 630}, {"title", "Lecture"}});
  put(s, "blocks", "b1", block(kToday, 840, 900, "Essay plan"));
  put(s, "blocks", "b2", block(kToday, 900, 960, "Reading"));
  put(s, "blocks", "b3", block(kToday, 960, 990, "Maths"));
  // Seeding marks records dirty as well; clearing the set lets the last check show which blocks
  // the action itself wrote.
  s.dirty.clear();
  const json b1 = *store_get(s, "blocks", "b1");
  // The first move would put a 60-minute block at 9:30 to 10:30, inside the lecture that runs from
  // 9:00 to 10:30. It fails on its own and the other two still go through.
  const json moves = json::array({move(kToday, "14:00", next, "9:30"), move(kToday, "15:00", next, "12:00"),
                                  move(kToday, "16:00", next, "13:00")});
  const AgentApplyResult r = agent_apply_action(s, {{"do", "move_blocks"}, {"moves", moves}}, kToday);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message,
            "Moved 2 study blocks; 1 couldn't be moved (Essay plan: that time is taken: Lecture 09:00-10:30)");
  EXPECT_EQ(*store_get(s, "blocks", "b1"), b1) << "the failed move leaves its block as it was";
  const json b2 = *store_get(s, "blocks", "b2");
  EXPECT_EQ(b2["day"], next);
  EXPECT_EQ(b2["start"], 720);
  // A move gives a new start and no length: 12:00 is 720, and the block keeps its 60 minutes.
  EXPECT_EQ(b2["end"], 780);
  EXPECT_EQ(b2["auto"], false);
  EXPECT_EQ(b2["status"], "planned");
  EXPECT_EQ(s.dirty, (std::set<std::string, std::less<>>{"blocks/b2", "blocks/b3"}));
}

TEST(AgentApply, MoveBlocksJudgesTheMovesAgainstEachOther) {
  // Moves are judged by where the blocks would end up, so two blocks can swap places. When two
  // targets overlap, the move listed first is the one that fails: A at 14:00 to 15:00 gives way to
  // B at 14:30. A failed block is back in its old place, which can make another move fail in turn,
  // so judging has to repeat until nothing changes.
  struct Case {
    const char* name;
    json moves;
    // The count in brackets covers all the failures but the reason is that of the first one
    // listed. An entry that isn't an object, such as "x", isn't counted at all.
    std::string message;
    std::vector<std::pair<int, int>> places;  // day and start of A, B, C afterwards
  };
  const int next = kToday + 1;
  // A 9:00-10:00 and B 10:00-11:00 today, C 11:00-12:30 tomorrow.
  const Case cases[] = {
      {"two blocks swap places",
       json::array({move(kToday, "9:00", kToday, "10:00"), move(kToday, "10:00", kToday, "9:00")}),
       "Moved 2 study blocks",
       {{kToday, 600}, {kToday, 540}, {next, 660}}},
      {"two moves to one time: the first listed stays",
       json::array({move(kToday, "9:00", next, "14:00"), move(kToday, "10:00", next, "14:30")}),
       "Moved 1 study block; 1 couldn't be moved (A: it would overlap B)",
       {{kToday, 540}, {next, 870}, {next, 660}}},
      {"a block has to fit in the day",
       json::array({move(next, "11:00", next, "23:00")}),
       "No blocks were moved: 1 couldn't be moved (C: the block has to fit in the day)",
       {{kToday, 540}, {kToday, 600}, {next, 660}}},
      // B is fine until A fails and is back in its old place, which B wanted.
      {"a failure frees no place: a second pass",
       json::array({move(kToday, "10:00", kToday, "9:30"), move(kToday, "9:00", next, "23:30")}),
       "No blocks were moved: 2 couldn't be moved (B: that time is taken: A 09:00-10:00)",
       {{kToday, 540}, {kToday, 600}, {next, 660}}},
      {"a missing block, a repeated move, a bad date and time",
       json::array({move(kToday, "7:00", next, "8:00"), move(kToday, "9:00", next, "8:00"),
                    move(kToday, "9:00", next, "18:00"), move(kToday, "10:00", kToday - 1, "8:00"),
                    move(next, "11:00", next, "noon"), json("x")}),
       "Moved 1 study block; 4 couldn't be moved (" + date(kToday) + " 7:00: no planned block there)",
       {{next, 480}, {kToday, 600}, {next, 660}}},
      {"nothing listed", json::array(), "No blocks were moved", {{kToday, 540}, {kToday, 600}, {next, 660}}},
  };
  for (const Case& c : cases) {
    // A new store for each case, since the moves of one would shift the starting places of the
    // next.
    Store s;
    put(s, "blocks", "a", block(kToday, 540, 600, "A"));
    json b = block(kToday, 600, 660, "B");
    b.erase("status");  // reads as planned, and stays unwritten when it doesn't move
    put(s, "blocks", "b", b);
    put(s, "blocks", "c", block(next, 660, 750, "C"));
    const AgentApplyResult r = agent_apply_action(s, {{"do", "move_blocks"}, {"moves", c.moves}}, kToday);
    EXPECT_EQ(r.message, c.message) << c.name;
    // The expected ok is derived from the text: it is true when the message begins with "Moved",
    // so "No blocks were moved" has to come with false.
    EXPECT_EQ(r.ok, r.message.rfind("Moved", 0) == 0) << c.name;
    const char* ids[] = {"a", "b", "c"};
    // ids and places share one order, so index i stands for A, B and C in both.
    for (int i = 0; i < 3; ++i) {
      const json& rec = *store_get(s, "blocks", ids[i]);
      EXPECT_EQ(std::make_pair(json_get_int(rec, "day", 0), json_get_int(rec, "start", 0)), c.places[i])
          << c.name << " " << ids[i];
      // A and B last 60 minutes and C lasts 90, whether they moved or not.
      EXPECT_EQ(json_get_int(rec, "end", 0) - json_get_int(rec, "start", 0), i == 2 ? 90 : 60) << c.name;
      EXPECT_NE(json_get_string(rec, "status", "planned"), "skipped") << c.name;
    }
    // When B is still at its old day and time, its missing status shows that the record wasn't
    // written, not even with the same values.
    const json& unmoved_b = *store_get(s, "blocks", "b");
    if (json_get_int(unmoved_b, "start", 0) == 600 && json_get_int(unmoved_b, "day", 0) == kToday) {
      EXPECT_FALSE(unmoved_b.contains("status")) << c.name;
    }
  }
}

TEST(AgentApply, MoveBlocksListsAtMost60) {
  Store s;
  json moves = json::array();
  // The store has no blocks, so each move looked at fails in the same way; the count of 60 shows
  // that the last 10 weren't looked at. The time is quoted as it was given, "6:00" and not
  // "06:00".
  for (int i = 0; i < 70; ++i) moves.push_back(move(kToday, "6:00", kToday, "7:00"));
  const AgentApplyResult r = agent_apply_action(s, {{"do", "move_blocks"}, {"moves", moves}}, kToday);
  EXPECT_EQ(r.message,
            "No blocks were moved: 60 couldn't be moved (" + date(kToday) + " 6:00: no planned block there)");
}
