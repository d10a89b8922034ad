// The study agent's system text: the tutor prompt, what the agent may do,
// and a bounded summary of the student's data today.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ai/assistant/agent.h"
#include "ai/prompts.h"
#include "cards/deck_counts.h"
#include "cards/decks.h"
#include "cards/sched/queue.h"
#include "cards/sched/topics.h"
#include "core/records.h"
#include "core/store.h"
#include "core/text.h"
#include "core/timeid.h"
#include "docs/notes.h"
#include "plan/blocks.h"
#include "plan/events.h"
#include "quiz/banks.h"
#include "quiz/counts.h"

namespace {

// Appended directly to the tutor prompt, hence the blank lines at the start. The names of the
// changes and their keys have to match what agent_apply_action and its helpers read; a change
// spelled differently here would be refused there.
constexpr const char kInstructions[] =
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

// These limits keep the request bounded. Each section takes entries from the front of its list, so
// the order of the list decides what is left out.
constexpr size_t kMaxDecks = 30;
constexpr size_t kMaxBanks = 30;
constexpr size_t kMaxTasks = 25;
constexpr size_t kMaxBlocks = 80;
constexpr size_t kMaxCalendar = 60;
constexpr size_t kMaxNotes = 40;
// Counted in bytes, not characters.
constexpr size_t kMaxAttached = 30000;
// Stands in for a missing due day when sorting: 2^30 is far beyond any real day number, so such
// tasks come last.
constexpr int64_t kNoDueDay = int64_t(1) << 30;

// Turns 545 into "09:05" and 1440, a block's end at midnight, into "24:00".
std::string clock_text(int minutes) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60, minutes % 60);
  return buf;
}

// Appends the heading and the lines, or nothing when there are none.
void add_section(std::string& out, std::string_view heading, const std::string& lines) {
  if (lines.empty()) return;
  out += heading;
  out += lines;
}

std::string courses_lines(Store& s, int32_t today) {
  std::string lines;
  store_for_each_live(s, "subjects", [&](const json& subject) {
    lines += "- " + json_get_string(subject, "name");
    const int exam = json_get_int(subject, "exam_day", -1);
    // An exam today is still shown, as "in 0 days"; one that is past, or a course without one,
    // adds nothing to the name.
    if (exam >= today) lines += " (exam " + day_to_text(exam) + ", in " + std::to_string(exam - today) + " days)";
    lines += "\n";
  });
  return lines;
}

// Gives lines such as "- Biology: 12 / 140", with new, learning and review cards added up in the
// first number. The heading in agent_context explains the two numbers, so both must keep the same
// order.
std::string decks_lines(Store& s, int32_t today) {
  std::string lines;
  // Taken once, so that all decks are counted for the same moment.
  const SchedClock clock = sched_clock_now();
  const std::vector<json*> decks = deck_list(s);
  for (size_t i = 0; i < decks.size() && i < kMaxDecks; ++i) {
    const std::string id = json_get_string(*decks[i], "id");
    const DueCounts due = queue_due_counts(s, id, clock, -1);
    // The first term is widened so that the whole sum is made in 64 bits.
    const int64_t due_sum = int64_t(due.new_cards) + due.learning + due.review;
    lines += "- " + json_get_string(*decks[i], "name") + ": " + std::to_string(due_sum) + " / " +
             std::to_string(deck_card_counts(s, id, today).card_count) + "\n";
  }
  return lines;
}

// The mistakes waiting per bank (its tree, as quiz_wrong_count gives them),
// kept in step with the Store's journal between requests. Read at once: the
// request needs the counts now.
const QuizCounts& quiz_counts_now(Store& s, int32_t today) {
  // Lives as long as the thread, which lets a later request refresh the counts instead of starting
  // afresh. The caller gets a reference to this object, so the next call on the thread changes
  // what it sees.
  thread_local QuizCounts counts;
  // Has to be set before the refresh, which reads it; the largest value means no bank is put off
  // for its size.
  counts.inline_limit = SIZE_MAX;
  quiz_counts_refresh(counts, s, today);
  return counts;
}

std::string banks_lines(Store& s, int32_t today) {
  std::string lines;
  const std::vector<json*> banks = quiz_bank_list(s);
  // Returning here spares the refresh of the counts when there is no bank to show them for.
  if (banks.empty()) return lines;
  const QuizCounts& counts = quiz_counts_now(s, today);
  for (size_t i = 0; i < banks.size() && i < kMaxBanks; ++i) {
    const std::string id = json_get_string(*banks[i], "id");
    lines += "- " + json_get_string(*banks[i], "name") + ": " + std::to_string(records_bank_question_count(s, id)) +
             ", " + std::to_string(quiz_counts_of(counts, id).wrong) + "\n";
  }
  return lines;
}

std::string tasks_lines(Store& s) {
  // Holds pointers into the Store, which stay good because this function only reads it. Sorting
  // these pairs avoids copying whole tasks, of which at most 25 are shown.
  std::vector<std::pair<int64_t, const json*>> open;
  store_for_each_live(s, "tasks", [&](const json& task) {
    if (!json_get_bool(task, "done", false)) open.emplace_back(json_get_int64(task, "due_day", kNoDueDay), &task);
  });
  // A stable sort leaves tasks due on the same day, and those without a date, in the order the
  // Store gave them.
  std::stable_sort(open.begin(), open.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string lines;
  for (size_t i = 0; i < open.size() && i < kMaxTasks; ++i) {
    const json& task = *open[i].second;
    lines += "- " + agent_one_line(json_get_string(task, "title"), 80);
    const std::string course = records_subject_name(s, json_get_string(task, "subject_id"));
    if (!course.empty()) lines += " [" + course + "]";
    const int due = json_get_int(task, "due_day", -1);  // a missing key has no due part
    if (due >= 0) lines += " due " + day_to_text(due);
    lines += "\n";
  }
  return lines;
}

// Covers today and the 13 days after it. Day and start are written out for the AI to copy into
// from_date and from_start, from which apply_move_blocks finds the block again.
std::string blocks_lines(Store& s, int32_t today) {
  std::string lines;
  size_t count = 0;
  // One pass over the blocks: by day, then start, as day by day.
  for (json* block : plan_blocks_in_range(s, today, today + 13)) {
    if (count >= kMaxBlocks) break;
    // A record without a status counts as planned, as the changes also assume. Other blocks are
    // passed over before counting, so they don't use up the limit.
    if (json_get_string(*block, "status", "planned") != "planned") continue;
    const int day = json_get_int(*block, "day", today);
    lines += "- " + day_to_text(day) + " " + day_weekday_name(day) + " " +
             clock_text(json_get_int(*block, "start", 0)) + "-" + clock_text(json_get_int(*block, "end", 0)) + " " +
             agent_one_line(plan_block_title(s, *block), 60) + "\n";
    ++count;
  }
  return lines;
}

std::string calendar_lines(Store& s, int32_t today) {
  std::vector<std::pair<int, std::string>> entries;
  store_for_each_live(s, "events", [&](const json& record) {
    // The first day of event_days_in_range: the first occurrence touching
    // the year, from today on.
    const CalendarEvent ev = event_from_json(record);
    // Repeating and lasting events are reduced to one line each: only the first occurrence from
    // today to 365 days ahead is used, and an event with none in that time is left out.
    const std::vector<EventOccurrence> occurrences = event_occurrences(ev, today, today + 365);
    if (occurrences.empty()) return;
    // An event that began earlier and is still going on is listed under today, not under a day in
    // the past.
    const int day = std::max<int>(occurrences.front().day, today);
    entries.emplace_back(day, "- " + day_to_text(day) + " " + event_kind_label(ev.kind) + ": " +
                                  agent_one_line(ev.title, 60) + "\n");
  });
  // Sorts by day and then by the text of the line, so the order doesn't depend on the Store and
  // the limit keeps the nearest dates.
  std::sort(entries.begin(), entries.end());
  std::string lines;
  for (size_t i = 0; i < entries.size() && i < kMaxCalendar; ++i) lines += entries[i].second;
  return lines;
}

// A section's lines, kept while the day and the collections they are read
// from stay as they were.
struct KeptLines {
  // How far the Store's changes have been taken into account for these lines. Each section needs
  // its own, since each watches other collections.
  StoreCursor cursor;
  int32_t today = 0;
  std::string lines;
};

// Builds the lines again only when one of the named collections or the day has changed. The list
// must name every collection the builder reads, or a change in one left out would go on showing
// old lines.
const std::string& kept_lines(KeptLines& kept, Store& s, int32_t today,
                              std::initializer_list<std::string_view> reads,
                              std::string (*build)(Store&, int32_t)) {
  // The Store is asked first, so the call is made on a new day too and the cursor doesn't fall
  // behind; nothing else here moves it.
  if (store_changed_since(s, kept.cursor, reads) || kept.today != today) {
    kept.lines = build(s, today);
    kept.today = today;
  }
  return kept.lines;
}

// Shows titles only, at most 40; the AI can ask for a body with read_note.
std::string notes_lines(Store& s) {
  std::string lines;
  const std::vector<const json*> notes = notes_list(s, "");
  for (size_t i = 0; i < notes.size() && i < kMaxNotes; ++i)
    lines += "- " + agent_one_line(json_get_string(*notes[i], "title"), 80) + "\n";
  return lines;
}

}  // namespace

// Puts the text together afresh for each request, from the fixed instructions to the student's
// data. Sections without lines lose their heading as well, so a new student gets a short text.
std::string agent_context(Store& store, int32_t today, std::string_view note_id) {
  std::string out = ai_prompt_tutor_system();
  out += kInstructions;
  out += "\nToday is " + day_to_text(today) + " (" + day_weekday_name(today) + ").\n";
  add_section(out, "\nCourses:\n", courses_lines(store, today));
  add_section(out, "\nFlashcard decks (cards due today / cards):\n", decks_lines(store, today));
  add_section(out, "\nQuizzes (questions, mistakes waiting):\n", banks_lines(store, today));
  add_section(out, "\nOpen tasks:\n", tasks_lines(store));
  // The titles of blocks come from their tasks, courses and topics.
  thread_local KeptLines blocks, calendar;
  // The reference from kept_lines points into the kept object; add_section copies the text out at
  // once.
  add_section(out, "\nStudy blocks already planned (next 14 days):\n",
              kept_lines(blocks, store, today, {"blocks", "tasks", "subjects", "topics"}, blocks_lines));
  add_section(out, "\nCalendar dates in the coming year:\n",
              kept_lines(calendar, store, today, {"events"}, calendar_lines));
  add_section(out, "\nTheir notes (titles):\n", notes_lines(store));
  int64_t minutes = 0;
  // Both ends are included, which makes seven days with today as the last.
  for (int day = today - 6; day <= today; ++day) minutes += records_minutes_on_day(store, day);
  out += "\nStudy time in the last 7 days: " + std::to_string(minutes) +
         " minutes. Revision topics due: " + std::to_string(topic_count_due(store, today)) + ".\n";
  if (!note_id.empty()) {
    // A note id the Store doesn't hold adds nothing, and the request goes on without an
    // attachment.
    if (const json* note = store_get(store, "notes", note_id)) {
      out += "\nThe student attached this note (title \"" + json_get_string(*note, "title") + "\"):\n";
      // Repaired before it is cut, so the 30000 bytes are measured on the text that is sent and
      // the cut is made in valid UTF-8.
      out += utf8_truncate(utf8_sanitize(json_get_string(*note, "body")), kMaxAttached);
      out += "\n";
    }
  }
  return out;
}
