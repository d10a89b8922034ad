// What the student is shown of one proposed action before approving it: a
// summary, a few detail lines and the reason it can't work as given. Reads
// the Store, never writes it. Main thread.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ai/assistant/agent.h"
#include "core/records.h"
#include "core/store.h"
#include "core/text.h"
#include "core/timeid.h"
#include "plan/blocks.h"
#include "plan/events.h"

namespace {

// The caps hold back detail lines only. The summary still gives the full count, so 20 cards read
// "Add 20 flashcards" above six lines.
constexpr size_t kCardLines = 6;
constexpr size_t kQuestionLines = 5;
constexpr size_t kDateLines = 10;
constexpr size_t kBlockLines = 8;
constexpr size_t kMoveLines = 8;

std::string text_of(const json& value, std::string_view key) { return json_get_string(value, key); }

std::string line_of(const json& value, std::string_view key, size_t n) {
  return agent_one_line(json_get_string(value, key), n);
}

// The trimmed text, or the fallback when it is empty.
std::string name_or(const json& value, std::string_view key, const char* fallback) {
  // A name made only of blanks is empty after the trim, so it gets the fallback just as a missing
  // one does.
  std::string name = text_trim(json_get_string(value, key));
  return name.empty() ? std::string(fallback) : name;
}

// " (that's in the past)" when the text is a date before today.
std::string past_note(const std::string& date, int32_t today) {
  int day = -1;
  // The parse has to come first: on text that is no date, && stops before day is compared, so the
  // -1 never counts as a past day. Today itself gets no note.
  return day_parse(date, day) && day < today ? " (that's in the past)" : "";
}

// An empty title sets the problem but doesn't end the description. The lines below are still
// added, so the student sees the rest of the task beside the reason.
void describe_task(Store& store, const json& action, int32_t today, AgentDescription& d) {
  d.summary = "Add the task \"" + line_of(action, "title", 80) + "\"";
  if (text_trim(text_of(action, "title")).empty()) d.problem = "It has no title.";
  // The name shown is that of the matched record, not the text in the action, so the student can
  // see which course a partial name such as "bio" landed on. An empty name adds no line.
  const std::string course = records_subject_name(store, agent_find_course(store, text_of(action, "course")));
  if (!course.empty()) d.lines.push_back("Course: " + course);
  int due = -1;
  if (day_parse(text_of(action, "due"), due))
    d.lines.push_back("Due " + day_to_text(due) + (due < today ? " (that's in the past)" : ""));
  const int minutes = json_get_int(action, "minutes", 0);
  // Missing, zero and negative minutes all leave the line out.
  if (minutes > 0) d.lines.push_back("About " + std::to_string(minutes) + " minutes");
}

void describe_cards(const json& action, AgentDescription& d) {
  const json cards = agent_json_list(action, "cards");
  d.summary = "Add " + agent_count_text(cards.size(), " flashcard", " flashcards") + " to the deck \"" +
              name_or(action, "deck", "AI cards") + "\"";
  if (cards.empty()) d.problem = "No cards in it.";
  for (size_t i = 0; i < cards.size() && i < kCardLines; ++i) {
    const std::string cloze = line_of(cards[i], "cloze", 140);
    // Cloze text wins: a card that has it shows that alone, even when front and back are given
    // too. Otherwise the two sides share one line, each cut at 70.
    d.lines.push_back(!cloze.empty() ? cloze
                                     : line_of(cards[i], "front", 70) + "  ->  " + line_of(cards[i], "back", 70));
  }
}

void describe_questions(const json& action, AgentDescription& d) {
  const json questions = agent_json_list(action, "questions");
  d.summary = "Add " + agent_count_text(questions.size(), " question", " questions") + " to the quiz \"" +
              name_or(action, "quiz", "AI questions") + "\"";
  if (questions.empty()) d.problem = "No questions in it.";
  for (size_t i = 0; i < questions.size() && i < kQuestionLines; ++i)
    d.lines.push_back(line_of(questions[i], "stem", 140));
}

// Call it only with an event that agent_read_event marked ok. The day and the kind are used here
// without another check.
std::string date_line(Store& store, const AgentEvent& ev, int32_t today) {
  std::string line = day_to_text(ev.day);
  if (ev.end_day > ev.day) line += " to " + day_to_text(ev.end_day);
  // A negative start means that no clock time could be read, so the line shows the day alone.
  if (ev.start >= 0) {
    line += " " + time_hhmm_from_minutes(ev.start);
    // An event over several days may end at an earlier clock time than it began, say 18:00 to
    // 09:00 (1080 and 540 minutes). The end time is then left out, since "18:00-09:00" would read
    // as one day running backwards.
    if (ev.start < ev.end) line += "-" + time_hhmm_from_minutes(ev.end);
  }
  line += "  " + event_kind_label(ev.kind) + ": " + ev.title;
  const std::string course = records_subject_name(store, ev.subject_id);
  if (!course.empty()) line += " [" + course + "]";
  // Tells the student, before approving, that this date also reaches the course's record and not
  // just the Calendar.
  if (agent_event_sets_exam_date(store, ev, today)) line += " (becomes the course's exam date)";
  return line;
}

// Each item goes through agent_read_event, which settles whether it is usable. One usable date is
// enough to leave the problem unset; the others simply get no line.
void describe_events(Store& store, const json& action, int32_t today, AgentDescription& d) {
  const json events = agent_json_list(action, "events");
  d.summary = "Add " + agent_count_text(events.size(), " date", " dates") + " to the Calendar";
  bool any_usable = false;
  // Reading stops once the lines are full and one date is known to be usable.
  for (const json& item : events) {
    if (any_usable && d.lines.size() >= kDateLines) break;
    const AgentEvent ev = agent_read_event(store, item, today);
    if (!ev.ok) continue;
    any_usable = true;
    if (d.lines.size() < kDateLines) d.lines.push_back(date_line(store, ev, today));
  }
  // The empty list is tested first because any_usable is false for it as well, and it would
  // otherwise be told that its dates are invalid.
  if (events.empty()) {
    d.problem = "No dates in it.";
  } else if (!any_usable) {
    d.problem = "None of the dates are valid (YYYY-MM-DD, within the next two years).";
  }
}

// Date, start and course are shown as given, with no parsing and no look-up in the Store. Only
// missing minutes are filled in, with 50.
void describe_blocks(const json& action, AgentDescription& d) {
  const json blocks = agent_json_list(action, "blocks");
  d.summary = "Plan " + agent_count_text(blocks.size(), " study block", " study blocks") + " in the Calendar";
  if (blocks.empty()) d.problem = "No blocks in it.";
  for (size_t i = 0; i < blocks.size() && i < kBlockLines; ++i) {
    const json& block = blocks[i];
    std::string line = text_of(block, "date") + " " + text_of(block, "start") + ", " +
                       std::to_string(json_get_int(block, "minutes", 50)) + " min: " + line_of(block, "title", 60);
    const std::string course = text_of(block, "course");
    if (!course.empty()) line += " [" + course + "]";
    d.lines.push_back(std::move(line));
  }
}

// The old place of every move: "from_date" (-1 when unreadable) and "from_start".
std::vector<std::pair<int, int>> old_places(const json& moves) {
  std::vector<std::pair<int, int>> places;
  for (const json& move : moves) {
    // Each move adds exactly one place, even an unreadable one, so place i belongs to move i.
    // Skipping a bad one would shift the later blocks onto the wrong moves.
    int day = -1;
    day_parse(text_of(move, "from_date"), day);
    places.emplace_back(day, agent_parse_clock(text_of(move, "from_start")));
  }
  return places;
}

void describe_moves(Store& store, const json& action, int32_t today, AgentDescription& d) {
  const json moves = agent_json_list(action, "moves");
  d.summary = "Move " + agent_count_text(moves.size(), " study block", " study blocks") + " in the Calendar";
  // One call looks up all the old places. The result has an entry for each move, null where no
  // planned block starts at that day and time, so blocks[i] below is in range.
  const std::vector<json*> blocks = agent_find_planned_blocks(store, old_places(moves));
  for (size_t i = 0; i < moves.size() && d.lines.size() < kMoveLines; ++i) {
    const json& move = moves[i];
    const std::string given = text_of(move, "from_date") + " " + text_of(move, "from_start") + "  ->  " +
                              text_of(move, "date") + " " + text_of(move, "start");
    if (blocks[i]) {
      // The title comes from the block in the plan, as only places are read from the move. The
      // past note looks at the new date, not the old one.
      d.lines.push_back(agent_one_line(plan_block_title(store, *blocks[i]), 60) + ": " + given +
                        past_note(text_of(move, "date"), today));
    } else {
      d.lines.push_back(given + " (no planned block there)");
    }
  }
  // none_of is true for an empty list, so that case has to be tested first to get its own reason.
  if (moves.empty()) {
    d.problem = "No moves in it.";
  } else if (std::none_of(blocks.begin(), blocks.end(), [](const json* b) { return b != nullptr; })) {
    d.problem = "None of those study blocks are in your plan.";
  }
}

// " in \"<name>\"" for a named deck or quiz; nothing for all of them.
std::string in_named(const json& action, std::string_view key) {
  // Unlike name_or there is no fallback name, because an empty name here means that the review or
  // quiz isn't limited to one deck or quiz.
  const std::string name = text_trim(text_of(action, key));
  return name.empty() ? std::string() : " in \"" + name + "\"";
}

}  // namespace

// The kind arrives in lower case, so "Add_Task" matches too. An action that is no object has an
// empty kind and ends in the last branch. So do "search" and "read_note", which agent_run_lookups
// answers instead.
AgentDescription agent_describe_action(Store& store, const json& action, int32_t today) {
  AgentDescription d;
  const std::string kind = agent_action_kind(action);
  if (kind == "add_task") {
    describe_task(store, action, today, d);
  } else if (kind == "add_note") {
    d.summary = "Save a note \"" + line_of(action, "title", 80) + "\" in Materials";
    d.lines.push_back(line_of(action, "body", 200));
  } else if (kind == "add_cards") {
    describe_cards(action, d);
  } else if (kind == "add_questions") {
    describe_questions(action, d);
  } else if (kind == "add_events") {
    describe_events(store, action, today, d);
  } else if (kind == "add_blocks") {
    describe_blocks(action, d);
  } else if (kind == "move_blocks") {
    describe_moves(store, action, today, d);
  } else if (kind == "start_focus") {
    // Missing minutes become 25 and the rest is pulled into range: 2 becomes 5, 600 becomes 240.
    const int minutes = std::clamp(json_get_int(action, "minutes", 25), 5, 240);
    const std::string course = text_trim(text_of(action, "course"));
    d.summary =
        "Start a " + std::to_string(minutes) + "-minute focus session" + (course.empty() ? "" : " for " + course);
  } else if (kind == "start_review") {
    d.summary = "Dedur the flashcards due" + in_named(action, "deck");
  } else if (kind == "start_quiz") {
    const std::string mode = json_get_string(action, "mode", "practice");
    // A mode other than "mistakes" or "review" is described as practice, the same as a missing
    // one.
    d.summary = mode == "mistakes" ? "Quiz you on your mistakes"
                : mode == "review" ? "Review the questions due"
                                   : "Start a practice quiz";
    d.summary += in_named(action, "quiz");
  } else {
    d.summary = "Unknown action \"" + kind + "\"";
    d.problem = "Vardel Dedur can't do that.";
  }
  return d;
}
