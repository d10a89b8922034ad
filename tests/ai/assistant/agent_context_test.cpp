/*
 * Checks the text that agent_context builds from a store to tell the model about the student's
 * data. The text starts with fixed instructions and the date, goes on with a section for each kind
 * of data that is present, and ends with the study-time line and, if asked for, one attached note.
 * Most tests seed a store, cut out one section and compare it exactly, which pins order, limits
 * and date windows. The last test changes a store step by step and compares the text and counts,
 * read through caches, with those computed on a new thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ai/assistant/agent.h"
#include "ai/prompts.h"
#include "cards/deck_counts.h"
#include "cards/decks.h"
#include "cards/sched/answer.h"
#include "cards/sched/records.h"
#include "core/records.h"
#include "core/timeid.h"
#include "plan/blocks.h"
#include "plan/events.h"
#include "quiz/qstate.h"

#include "support/store_fixture.h"

namespace {

// store_put stamps "updated_at"; the fixture's own stamp is set after it.
void note(Store& s, const std::string& id, json fields) {
  // The stamp has to be saved before put replaces it. Callers must give "updated_at": indexing a
  // missing key would add a null, which would then be written as the stamp.
  const json stamp = fields["updated_at"];
  put(s, "notes", id, fields);
  (*store_get(s, "notes", id))["updated_at"] = stamp;
}

// What the agent is told before any data, as it is sent.
const std::string kInstructions =
    "\n"
    "\n"
    "You are also the student's study agent inside Vardel Dedur. You can look things up in their own data and\n"
    "propose changes. When that helps, end your reply with ONE block like this (JSON, nothing else in it):\n"
    "\n"
    "```actions\n"
    "[{\"do\": \"...\", ...}]\n"
    "```\n"
    "\n"
    "Look-ups (done at once; you get the results and then answer):\n"
    "  {\"do\": \"search\", \"query\": \"words\"}            their notes, flashcards and quiz questions\n"
    "  {\"do\": \"read_note\", \"title\": \"part of a title\"}\n"
    "Changes (each is shown to the student, who approves it - never say it is done already):\n"
    "  {\"do\": \"add_cards\", \"deck\": \"Deck or Parent::Child\", \"cards\": [{\"front\": \"...\", \"back\": \"...\"}, {\"cloze\": \"The {{c1::heart}} pumps blood\"}]}\n"
    "  {\"do\": \"add_questions\", \"quiz\": \"Quiz name\", \"questions\": [{\"stem\": \"...\", \"options\": [\"A\", \"B\", \"C\", \"D\"], \"answer\": 0, \"explanation\": \"...\"}]}\n"
    "  {\"do\": \"add_task\", \"title\": \"...\", \"course\": \"course name\", \"due\": \"YYYY-MM-DD\", \"minutes\": 60}\n"
    "  {\"do\": \"add_blocks\", \"blocks\": [{\"date\": \"YYYY-MM-DD\", \"start\": \"HH:MM\", \"minutes\": 50, \"course\": \"...\", \"title\": \"what to study\"}]}\n"
    "  {\"do\": \"move_blocks\", \"moves\": [{\"from_date\": \"YYYY-MM-DD\", \"from_start\": \"HH:MM\", \"date\": \"YYYY-MM-DD\", \"start\": \"HH:MM\"}]}\n"
    "      moves study blocks that are already planned (listed below) to a new day and time\n"
    "  {\"do\": \"add_events\", \"events\": [{\"title\": \"...\", \"date\": \"YYYY-MM-DD\", \"end_date\": \"YYYY-MM-DD\", \"start\": \"HH:MM\", \"end\": \"HH:MM\", \"kind\": \"event\" | \"deadline\" | \"milestone\" | \"exam\", \"course\": \"course name\", \"location\": \"...\"}]}\n"
    "      calendar dates for the year plan: term start and end, holidays, breaks, exams, deadlines. Leave out\n"
    "      \"start\"/\"end\" for an all-day date and \"end_date\" unless it lasts several days.\n"
    "  {\"do\": \"add_note\", \"title\": \"...\", \"body\": \"...\"}\n"
    "  {\"do\": \"start_focus\", \"minutes\": 25, \"course\": \"...\"}\n"
    "  {\"do\": \"start_review\", \"deck\": \"deck name or empty for all\"}\n"
    "  {\"do\": \"start_quiz\", \"quiz\": \"quiz name or empty for all\", \"mode\": \"practice\" | \"mistakes\" | \"review\"}\n"
    "Rules: use look-ups before answering about their own material; keep cards short and accurate (one fact each);\n"
    "plan study blocks only on free days/times that make sense and before exams; to move a block, copy its\n"
    "from_date and from_start exactly from the list of planned blocks; don't add a calendar date that is already\n"
    "listed; reply in the student's language.\n"
    "If nothing needs doing, just answer without a block.\n";

// Everything up to the data. Because the instructions are written out in full above, a change to
// their wording in the program has to be repeated here.
std::string head(int today) {
  return ai_prompt_tutor_system() + kInstructions + "\nToday is " + day_to_text(today) + " (" +
         day_weekday_name(today) + ").\n";
}

// The closing lines appear even when both numbers are zero; only an attached note comes after
// them.
std::string tail(int minutes, int topics) {
  return "\nStudy time in the last 7 days: " + std::to_string(minutes) + " minutes. Revision topics due: " +
         std::to_string(topics) + ".\n";
}

// The section under the heading, up to the next blank line; "" when absent.
std::string section(const std::string& text, const std::string& heading) {
  // The heading has to fill a whole line, so the same words inside a title don't match.
  const size_t at = text.find("\n" + heading + "\n");
  if (at == std::string::npos) return {};
  // The 2 skips the newlines before and after the heading. For "\nCourses:\n- A\n\n" the heading
  // is found at 0 and has 8 characters, so the content starts at 10.
  const size_t from = at + heading.size() + 2;
  const size_t end = text.find("\n\n", from);
  // The + 1 keeps the newline of the last line and drops the blank line after it, so callers can
  // compare whole lines and count newlines to count entries.
  return text.substr(from, end == std::string::npos ? std::string::npos : end + 1 - from);
}

TEST(AgentContext, EmptyStore) {
  Store s;
  const int today = day_from_civil(2026, 3, 4);
  // Without data there are no headings at all, not even empty ones. An unknown note id gives the
  // same text as no id.
  EXPECT_EQ(agent_context(s, today, ""), head(today) + tail(0, 0));
  EXPECT_EQ(agent_context(s, today, "missing"), head(today) + tail(0, 0));
  // Pins the date line as plain text, since head() builds it with the library's own date functions
  // and would follow a mistake in them.
  EXPECT_NE(head(today).find("Today is 2026-03-04 (Wed).\n"), std::string::npos);
}

// Holds the store and the day for the tests below. The day comes from the scheduler's clock rather
// than a fixed date, because the last test answers cards at sched_clock_now() and the two have to
// agree.
class AgentContextData : public ::testing::Test {
 protected:
  Store s;
  int today = sched_clock_now().today;
  std::string context(std::string_view note = "") { return agent_context(s, today, note); }
};

TEST_F(AgentContextData, Courses) {
  // An exam today still counts and reads "in 0 days", while one from yesterday is left out and its
  // course stays in the list.
  put(s, "subjects", "s1", {{"name", "Biology"}, {"exam_day", today}});
  put(s, "subjects", "s2", {{"name", "Chemistry"}, {"exam_day", today + 12}});
  put(s, "subjects", "s3", {{"name", "History"}, {"exam_day", today - 1}});
  // A line break in a course name is passed on as it is, unlike in task and event titles, which
  // are put on one line.
  put(s, "subjects", "s4", {{"name", "Art\nwork"}});
  put(s, "subjects", "s5", {{"name", "Gone"}});
  store_remove(s, "subjects", "s5");
  EXPECT_EQ(section(context(), "Courses:"),
            "- Biology (exam " + day_to_text(today) + ", in 0 days)\n- Chemistry (exam " + day_to_text(today + 12) +
                ", in 12 days)\n- History\n- Art\nwork\n");
}

TEST_F(AgentContextData, DecksByNameWithDueAndCards) {
  for (int i = 0; i < 30; ++i) {
    // Room for three characters and the closing zero. The two-digit number makes the order by name
    // the same as the order by number, from D02 to D31.
    char name[8];
    std::snprintf(name, sizeof name, "D%02d", i + 2);
    put(s, "decks", "d" + std::to_string(i), {{"name", name}});
  }
  put(s, "decks", "p", {{"name", "Bio"}});
  put(s, "decks", "pc", {{"name", "Bio::Cells"}});
  // A deck's numbers include its sub-decks. c1 is due since yesterday and c3, with state 0, counts
  // as due too, while c2 has 5 days left. Bio therefore shows 2 of 3 and Bio::Cells 1 of 2.
  put(s, "cards", "c1", {{"deck_id", "p"}, {"note_id", "n1"}, {"state", 2}, {"due", today - 1}, {"interval", 3}});
  put(s, "cards", "c2", {{"deck_id", "pc"}, {"note_id", "n2"}, {"state", 2}, {"due", today + 5}, {"interval", 9}});
  put(s, "cards", "c3", {{"deck_id", "pc"}, {"note_id", "n3"}, {"state", 0}, {"due", 0}});
  const std::string decks = section(context(), "Flashcard decks (cards due today / cards):");
  // 32 decks: the first 30 by name, a sub-deck one of them; D30 and D31 are left out.
  EXPECT_EQ(decks.substr(0, decks.find("- D02")), "- Bio: 2 / 3\n- Bio::Cells: 1 / 2\n");
  // Bio and Bio::Cells take two of the 30 places, so the list ends 28 decks later, at D29.
  EXPECT_NE(decks.find("- D29: 0 / 0\n"), std::string::npos);
  EXPECT_EQ(decks.find("- D30"), std::string::npos);
  EXPECT_EQ(std::count(decks.begin(), decks.end(), '\n'), 30);
}

TEST_F(AgentContextData, QuizzesWithMistakes) {
  json& bank = records_add_bank(s, "Pharma", "");
  // The id is copied out at once, so nothing has to be read through the reference after more
  // records are added.
  const std::string id = json_get_string(bank, "id");
  records_add_bank(s, "Anatomy", "");
  std::vector<std::string> qs;
  for (int i = 0; i < 3; ++i) {
    QuestionDraft d{"Stem " + std::to_string(i), {"A", "B"}, 0, ""};
    qs.push_back(json_get_string(records_add_bank_question(s, id, d), "id"));
  }
  // The first question is answered wrong, the second right and the third not at all. An unanswered
  // question isn't a mistake, so one is waiting.
  quiz_update_qstate(s, qs[0], 0.0, 0, today);
  quiz_update_qstate(s, qs[1], 1.0, 2, today);
  // Checks the count itself first, so a failure here points at the counting and not at the text.
  ASSERT_EQ(quiz_wrong_count(s, {id}), 1);
  EXPECT_EQ(section(context(), "Quizzes (questions, mistakes waiting):"), "- Anatomy: 0, 0\n- Pharma: 3, 1\n");
  // A later answer is followed.
  quiz_update_qstate(s, qs[2], 0.0, 0, today);
  // The section was already read once above, so this also checks that the second answer isn't
  // hidden by a count kept from that first reading. The quizzes come in name order, although
  // Pharma was added first.
  EXPECT_EQ(section(context(), "Quizzes (questions, mistakes waiting):"), "- Anatomy: 0, 0\n- Pharma: 3, 2\n");
}

TEST_F(AgentContextData, OpenTasksByDueDay) {
  put(s, "subjects", "bio", {{"name", "Biology"}});
  // Tasks are listed by due day. A day of -1 sorts before the real days and prints no date,
  // whereas a task without the field goes to the end.
  put(s, "tasks", "t1", {{"title", "Late"}, {"due_day", today + 3}, {"subject_id", "bio"}});
  put(s, "tasks", "t2", {{"title", "No day"}});
  put(s, "tasks", "t3", {{"title", "Undated"}, {"due_day", -1}});
  put(s, "tasks", "t4", {{"title", "Done"}, {"due_day", today}, {"done", true}});
  // The tab and the line break become spaces. "Soon and long " has 14 characters, so 66 of the 100
  // x's fit before the cut at 80. The subject id has no record, so no course name is shown.
  put(s, "tasks", "t5", {{"title", "Soon\tand\nlong " + std::string(100, 'x')}, {"due_day", today}, {"subject_id", "gone"}});
  // Brings the open tasks to 34, more than the 25 that are listed; the undated one, being last,
  // drops out.
  for (int i = 0; i < 30; ++i) put(s, "tasks", "u" + std::to_string(i), {{"title", "Later"}, {"due_day", today + 100}});
  const std::string tasks = section(context(), "Open tasks:");
  const std::string first = "- Undated\n- Soon and long " + std::string(66, 'x') + "... due " + day_to_text(today) +
                            "\n- Late [Biology] due " + day_to_text(today + 3) + "\n";
  // Compares just the start of the section, since the rest is the repeated filler.
  EXPECT_EQ(tasks.substr(0, first.size()), first);
  EXPECT_EQ(std::count(tasks.begin(), tasks.end(), '\n'), 25);
  EXPECT_EQ(tasks.find("No day"), std::string::npos);  // after the 25 dated ones
  EXPECT_EQ(tasks.find("Done"), std::string::npos);

  // With few tasks the one without a day is listed. Day 0 is a real date, 1970-01-01, and must not
  // be mistaken for a missing one.
  Store few;
  put(few, "tasks", "a", {{"title", "No day"}});
  put(few, "tasks", "b", {{"title", "Day zero"}, {"due_day", 0}});
  EXPECT_EQ(section(agent_context(few, today, ""), "Open tasks:"), "- Day zero due 1970-01-01\n- No day\n");
}

TEST_F(AgentContextData, PlannedBlocksOfTwoWeeks) {
  put(s, "subjects", "bio", {{"name", "Biology"}});
  // Takes the extra fields by value and adds the common ones to that copy. The blocks last 50
  // minutes and belong to the same course.
  auto block = [&](const std::string& id, int day, int start, json more) {
    more["day"] = day;
    more["start"] = start;
    more["end"] = start + 50;
    more["subject_id"] = "bio";
    put(s, "blocks", id, more);
  };
  block("b1", today + 1, 600, {{"status", "planned"}});
  // A block without a status counts as planned, while done and skipped ones are left out. The
  // window runs from today to 13 days ahead, so b5 is in and b6 and b7 are just outside on either
  // side.
  block("b2", today, 540, json::object());
  block("b3", today, 480, {{"status", "done"}});
  block("b4", today, 420, {{"status", "skipped"}});
  block("b5", today + 13, 60, json::object());
  block("b6", today + 14, 60, json::object());
  block("b7", today - 1, 60, json::object());
  // The expected title comes from the library, so this test pins the layout, the order and the
  // window but not the wording of the title.
  const std::string title = plan_block_title(s, *store_get(s, "blocks", "b2"));
  ASSERT_FALSE(title.empty());
  auto line = [&](int day, const char* times) {
    return "- " + day_to_text(day) + " " + day_weekday_name(day) + " " + times + " " + agent_one_line(title, 60) + "\n";
  };
  // b2 comes first although b1 was stored before it: the lines follow day and time. Minute 540 is
  // printed as 09:00 and 60 as 01:00.
  EXPECT_EQ(section(context(), "Study blocks already planned (next 14 days):"),
            line(today, "09:00-09:50") + line(today + 1, "10:00-10:50") + line(today + 13, "01:00-01:50"));
}

TEST_F(AgentContextData, CalendarOfTheComingYear) {
  // The repeats fall 20, 13 and 6 days ago and then tomorrow. A repeating event gets one line,
  // dated with its next day, not one line per week.
  put(s, "events", "e1", {{"title", "Weekly\nclass"}, {"kind", "event"}, {"day", today - 20}, {"rrule", "FREQ=WEEKLY"}});
  put(s, "events", "e2", {{"title", "Final"}, {"kind", "exam"}, {"day", today + 30}});
  put(s, "events", "e3", {{"title", "Paper"}, {"kind", "deadline"}, {"day", today + 30}});
  put(s, "events", "e4", {{"title", "Old"}, {"kind", "milestone"}, {"day", today - 3}});
  // It began two days ago and is still running, so it is listed under today. The unknown kind is
  // printed as an ordinary event.
  put(s, "events", "e5", {{"title", "Trip"}, {"kind", "strange"}, {"day", today - 2}, {"end_day", today + 2}});
  // One day past the window, while the next entry, at 365 days, is the last day still inside it.
  put(s, "events", "e6", {{"title", "Far"}, {"day", today + 366}});
  put(s, "events", "e7", {{"title", "Edge"}, {"day", today + 365}, {"kind", "milestone"}});
  const int weekly = today + 1;  // 21 days after the start: the first one after today
  const std::string d = day_to_text(today);
  // e4 is over and e6 is too far off, so neither appears. On the shared day the deadline comes
  // before the exam, although the exam was stored first and its title sorts first.
  EXPECT_EQ(section(context(), "Calendar dates in the coming year:"),
            "- " + d + " Event: Trip\n- " + day_to_text(weekly) + " Event: Weekly class\n- " +
                day_to_text(today + 30) + " Deadline: Paper\n- " + day_to_text(today + 30) + " Exam: Final\n- " +
                day_to_text(today + 365) + " Milestone: Edge\n");
  // Confirms with the library's own repeat rule that tomorrow is the first day of e1 within the
  // same range, so the expected text above rests on the right date.
  const std::vector<int> days = event_days_in_range(*store_get(s, "events", "e1"), today, today + 365);
  ASSERT_FALSE(days.empty());
  EXPECT_EQ(days.front(), weekly);
}

TEST_F(AgentContextData, NotesAndTheAttachedNote) {
  // Gives the notes stamps from 1000 to 1044, so a higher number means a later change and Note 44
  // has to come first.
  for (int i = 0; i < 45; ++i)
    note(s, "n" + std::to_string(i), {{"title", "Note " + std::to_string(i)}, {"body", "b"}, {"updated_at", 1000 + i}});
  // The stamp of 1 makes this the oldest of 46 notes, so it misses the list of 40 but can still be
  // attached. The two-byte character starts after 29999 bytes and straddles a cut at 30000; the
  // expected text ends before it, because half a character would be invalid UTF-8.
  note(s, "long", {{"title", "Big \"one\""}, {"body", std::string(29999, 'a') + "\xC3\xA9" + "tail"}, {"updated_at", 1}});
  put(s, "notes", "gone", {{"title", "Gone"}, {"body", "x"}});
  store_remove(s, "notes", "gone");
  const std::string text = context("long");
  const std::string notes = section(text, "Their notes (titles):");
  // Two lines of 10 characters and the start of a third make 22, enough to show that the newest
  // notes come first.
  EXPECT_EQ(notes.substr(0, 22), "- Note 44\n- Note 43\n- ");
  EXPECT_EQ(std::count(notes.begin(), notes.end(), '\n'), 40);
  EXPECT_EQ(notes.find("Big"), std::string::npos);
  // The quotes in the title are passed on without escaping.
  const std::string attached = "\nThe student attached this note (title \"Big \"one\"\"):\n" + std::string(29999, 'a') + "\n";
  ASSERT_GE(text.size(), attached.size());
  // Comparing the end of the text shows that the attached note is the very last thing in it.
  EXPECT_EQ(text.substr(text.size() - attached.size()), attached);
  // A removed note can't be attached, even when its id is given.
  EXPECT_EQ(context("gone").find("The student attached"), std::string::npos);
}

TEST_F(AgentContextData, StudyTimeOfTheLastWeek) {
  // The week is today and the six days before it, so 25 + 10 = 35 minutes count and the 100 from
  // seven days ago don't.
  put(s, "sessions", "a", {{"day", today}, {"minutes", 25}});
  put(s, "sessions", "b", {{"day", today - 6}, {"minutes", 10}});
  put(s, "sessions", "c", {{"day", today - 7}, {"minutes", 100}});
  const std::string text = context();
  EXPECT_EQ(text.substr(text.size() - tail(35, 0).size()), tail(35, 0));
}

// The text and the counts the caches behind it give, read on this thread.
std::string text_and_counts(Store& s, int today) {
  std::string out = agent_context(s, today, "");
  // Besides the decks in the store, the counts are asked for an empty id and for one that no deck
  // has, so those lookups are compared as well.
  std::vector<std::string> decks = {""};
  for (const json* d : store_list(s, "decks")) decks.push_back(json_get_string(*d, "id"));
  decks.push_back("gone");
  for (const std::string& d : decks) {
    const DeckCounts c = deck_card_counts(s, d, today);
    // The separate counts catch differences that the agent's text doesn't show, such as new and
    // seen cards.
    out += "deck " + d + ": " + std::to_string(c.card_count) + " " + std::to_string(c.due_count) + " " +
           std::to_string(c.new_count) + " " + std::to_string(c.seen_count) + "\n";
  }
  std::vector<std::string> banks = {"", "gone"};
  for (const json* b : store_list(s, "banks")) banks.push_back(json_get_string(*b, "id"));
  for (const std::string& b : banks) {
    out += "bank " + b + ": " + std::to_string(records_bank_question_count(s, b)) + " " +
           std::to_string(records_bank_best_pct(s, b)) + "\n";
  }
  // Reads eight days, one more than the text adds up, and reads them one by one, so minutes booked
  // on the wrong day can't cancel out in a sum.
  for (int day = today - 7; day <= today; ++day) {
    out += "day " + std::to_string(records_minutes_on_day(s, day)) + " " +
           std::to_string(records_reviews_on_day(s, day)) + "\n";
  }
  return out;
}

// The same from a thread whose caches start empty.
std::string fresh_text_and_counts(Store& s, int today) {
  std::string out;
  // The caches belong to a thread, so a new one has to compute everything from the store. join()
  // waits for it, which means that the two threads never use the store at once and that out is
  // complete before it is returned.
  std::thread([&] { out = text_and_counts(s, today); }).join();
  return out;
}

// The caches follow the store change by change; after each kind of change
// they give what a fresh computation gives.
TEST_F(AgentContextData, FollowedCountsMatchAFreshComputation) {
  put(s, "subjects", "bio", {{"name", "Biology"}, {"exam_day", today + 9}});
  put(s, "topics", "t1", {{"title", "Cells"}, {"subject_id", "bio"}});
  put(s, "tasks", "k1", {{"title", "Essay"}, {"due_day", today + 2}, {"subject_id", "bio"}});
  put(s, "decks", "a", {{"name", "A"}});
  put(s, "decks", "ab", {{"name", "A::B"}});
  put(s, "decks", "c", {{"name", "C"}});
  // Spreads 12 cards evenly over the three decks. c0, c4 and c8 are in state 0, and the due days
  // are yesterday for deck a, today for ab and tomorrow for c, so the counts differ from deck to
  // deck.
  for (int i = 0; i < 12; ++i) {
    const std::string deck = i % 3 == 0 ? "a" : i % 3 == 1 ? "ab" : "c";
    json card = {{"deck_id", deck}, {"note_id", "n" + std::to_string(i)}, {"state", i % 4 == 0 ? 0 : 2},
                 {"due", today - 1 + i % 3}, {"interval", 3}, {"stab", 4.0}, {"diff", 5.0},
                 {"last_review", today - 3}};
    put(s, "cards", "c" + std::to_string(i), card);
  }
  json& bank = records_add_bank(s, "Pharma", "");
  const std::string b1 = json_get_string(bank, "id");
  const std::string b2 = json_get_string(records_add_bank(s, "Anatomy", ""), "id");
  std::vector<std::string> questions;
  for (int i = 0; i < 6; ++i) {
    QuestionDraft d{"Stem " + std::to_string(i), {"A", "B"}, 0, ""};
    // The first four questions go to b1 and the other two to b2; the steps below rely on
    // questions[0] to questions[3] being in b1.
    questions.push_back(json_get_string(records_add_bank_question(s, i < 4 ? b1 : b2, d), "id"));
  }
  put(s, "attempts", "at1", {{"bank_id", b1}, {"total", 10}, {"score", 7}});
  // The better of the two attempts, 90 against 70 percent. A later step deletes it, so the best
  // result has to go down again and can't be kept as a running maximum.
  put(s, "attempts", "at2", {{"bank_id", b1}, {"total", 10}, {"score", 9}});
  put(s, "sessions", "s1", {{"day", today}, {"minutes", 25}});
  put(s, "daystats", "d1", {{"day", today - 1}, {"reviews", 12}});
  put(s, "events", "e1", {{"title", "Final"}, {"kind", "exam"}, {"day", today + 30}});
  // The blocks point to a task, a topic and a course instead of carrying a title, so the renames
  // below can change their lines in the text without touching the blocks.
  put(s, "blocks", "bl1", {{"day", today + 1}, {"start", 600}, {"end", 650}, {"task_id", "k1"}});
  put(s, "blocks", "bl2", {{"day", today}, {"start", 540}, {"end", 590}, {"kind", "learn"},
                           {"topic_ids", {"t1"}}, {"subject_id", "bio"}});
  put(s, "blocks", "bl3", {{"day", today + 2}, {"start", 600}, {"end", 650}, {"task_id", "k1"}});
  put(s, "blocks", "bl4", {{"day", today + 2}, {"start", 700}, {"end", 750}, {"kind", "review"},
                           {"subject_id", "bio"}});

  AnswerInfo info;
  info.device_name = "laptop";
  // One named change to the store. The name is printed on a mismatch and tells which kind of
  // change the caches failed to follow.
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  // The steps run in this order on one store that isn't reset, so each works on what the earlier
  // ones left. A record used by a later step must not be removed by an earlier one: questions[3],
  // for example, is kept for the copy at the end.
  const std::vector<Step> steps = {
      {"nothing", [] {}},
      {"card answered", [&] { sched_answer_card(s, "c1", 3, sched_clock_now(), info); }},
      {"new card answered", [&] { sched_answer_card(s, "c0", 1, sched_clock_now(), info); }},
      {"card moved between decks", [&] { deck_move_cards(s, {"c2", "c5"}, "ab"); }},
      {"card suspended", [&] { sched_set_suspended(s, "c4", true); }},
      {"card buried", [&] { sched_set_buried(s, "c7", today); }},
      {"card deleted", [&] { store_remove(s, "cards", "c8"); }},
      {"card added to a new deck", [&] {
         // The new deck lies under A, so the added card has to show in the parent's totals as well
         // as in its own deck.
         put(s, "decks", "d", {{"name", "A::D"}});
         put(s, "cards", "c20", {{"deck_id", "d"}, {"note_id", "n20"}, {"state", 0}});
       }},
      {"deck renamed under another", [&] { deck_rename(s, "c", "A::C"); }},
      {"deck deleted", [&] { store_remove(s, "decks", "ab"); }},
      {"question added", [&] { records_add_bank_question(s, b2, {"Stem 9", {"A", "B"}, 1, ""}); }},
      {"question moved to another bank", [&] {
         (*store_get(s, "questions", questions[0]))["bank_id"] = b2;
         // The bank id was written straight into the record, so this call is what reports the
         // change; the counts of both banks have to follow.
         store_touch(s, "questions", questions[0]);
       }},
      {"question deleted", [&] { store_remove(s, "questions", questions[1]); }},
      {"question answered wrong", [&] { quiz_update_qstate(s, questions[2], 0.0, 0, today); }},
      {"attempt added", [&] { put(s, "attempts", "at3", {{"bank_id", b2}, {"total", 4}, {"score", 4}}); }},
      {"best attempt deleted", [&] { store_remove(s, "attempts", "at2"); }},
      {"session logged", [&] { records_log_minutes(s, "bio", 40, today - 2, "", ""); }},
      {"event added", [&] { put(s, "events", "e2", {{"title", "Trip"}, {"day", today + 3}}); }},
      {"block done", [&] { plan_block_set_status(s, "bl1", "done", 50); }},
      {"task renamed", [&] { store_patch_local(s, "tasks", "k1", {{"title", "Long essay"}}); }},
      {"topic renamed", [&] { store_patch_local(s, "topics", "t1", {{"title", "Membranes"}}); }},
      {"course renamed", [&] { store_patch_local(s, "subjects", "bio", {{"name", "Cell biology"}}); }},
      {"sync merge", [&] {
         // Edits a copy, not the stored record, so that the change reaches the store through the
         // merge alone.
         json card = *store_get(s, "cards", "c3");
         card["deck_id"] = "a";
         // Makes the incoming card newer than the stored one, so the merge takes it.
         card["updated_at"] = json_get_int64(card, "updated_at", 0) + 100000;
         json question = {{"id", "q-remote"}, {"bank_id", b1}, {"stem", "Remote"}, {"options", {"A", "B"}},
                          {"answer", 0}, {"created_at", 5}, {"updated_at", 5}, {"deleted", false}};
         // The question and the event have ids this store doesn't know. With the newer card they
         // make up the 3 changes that the merge reports.
         json event = {{"id", "e-remote"}, {"title", "Remote date"}, {"day", today + 5},
                       {"created_at", 5}, {"updated_at", 5}, {"deleted", false}};
         EXPECT_EQ(store_merge_document(s, {{"collections", {{"cards", {card}}, {"questions", {question}},
                                                             {"events", {event}}}}}),
                   3);
       }},
      {"tombstones purged", [&] {
         // Earlier steps removed cards, a deck, a question and an attempt. The purge runs with
         // nothing marked dirty and with the largest possible limit, and the counts have to stay
         // right when the records themselves go.
         s.dirty.clear();
         store_purge_tombstones(s, INT64_MAX);
       }},
  };
  // Also fills this thread's caches before the first change. Without it the first step would test
  // a first computation instead of a cache that has to catch up.
  ASSERT_EQ(text_and_counts(s, today), fresh_text_and_counts(s, today)) << "before any change";
  for (const Step& step : steps) {
    step.change();
    // ASSERT ends the test at the first mismatch, since the steps build on one another and later
    // failures would say little about their own change.
    ASSERT_EQ(text_and_counts(s, today), fresh_text_and_counts(s, today)) << step.what;
  }
  // The next day counts every card again.
  EXPECT_EQ(text_and_counts(s, today + 1), fresh_text_and_counts(s, today + 1)) << "next day";

  // A copy has a journal of its own; after a change there and back here each
  // is read as it is.
  Store copy = s;
  EXPECT_EQ(text_and_counts(copy, today), fresh_text_and_counts(copy, today)) << "copy";
  // Changes the copy alone; the original is then changed in a different way and read again. Counts
  // kept for one store must not be used for the other, although both came from the same records.
  store_remove(copy, "questions", questions[3]);
  store_remove(copy, "decks", "a");
  EXPECT_EQ(text_and_counts(copy, today), fresh_text_and_counts(copy, today)) << "copy changed";
  sched_answer_card(s, "c6", 3, sched_clock_now(), info);
  EXPECT_EQ(text_and_counts(s, today), fresh_text_and_counts(s, today)) << "back to the original";
  // The copy has lost a question and a deck that the original still has. If the two outputs were
  // equal, the comparisons above would prove nothing.
  EXPECT_NE(text_and_counts(s, today), text_and_counts(copy, today));
}

}  // namespace
