// Applying one approved change of the agent to the Store: tasks, notes,
// cards, questions, calendar dates and study blocks, and moving planned
// blocks. Every field is read tolerantly and every list is bounded. Main
// thread.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ai/assistant/agent.h"
#include "cards/decks.h"
#include "cards/notes/cardgen.h"
#include "cards/notes/notes.h"
#include "core/records.h"
#include "core/store.h"
#include "core/text.h"
#include "core/timeid.h"
#include "plan/blocks.h"
#include "plan/cal_blocks.h"
#include "plan/events.h"
#include "quiz/banks.h"
#include "quiz/question.h"

namespace {

// The limits on cards, questions and blocks count what was stored, not what was listed, so
// unusable entries don't use them up.
constexpr size_t kMaxCards = 200;
constexpr size_t kMaxQuestions = 100;
constexpr int kMaxEvents = 200;
constexpr int kMaxBlocks = 60;
constexpr size_t kMaxMoves = 60;
constexpr size_t kTitleBytes = 300;
constexpr int kPlanAheadDays = 366;
constexpr int kMaxTaskMinutes = 6000;

// Builds the result each change returns. The id stays empty where no single record stands for the
// change, as with events, blocks and moves.
AgentApplyResult done(bool ok, std::string message, std::string id = {}) {
  return {ok, std::move(message), std::move(id)};
}

std::string trimmed(const json& value, std::string_view key) { return text_trim(json_get_string(value, key)); }

// The day of "date" when it lies from today to a year ahead; -1 otherwise.
int plan_day(const json& value, std::string_view key, int32_t today) {
  // Both ends count: today and the day 366 days later pass, yesterday and day 367 give -1. The sum
  // is made in 64 bits so that a large day number can't overflow.
  int day = -1;
  if (!day_parse(json_get_string(value, key), day)) return -1;
  if (day < today || int64_t{day} > int64_t{today} + kPlanAheadDays) return -1;
  return day;
}

// Only the title is required. Unlike plan_day, nothing here bounds the due day, so a date in the
// past is passed on as it is.
AgentApplyResult apply_add_task(Store& store, const json& action) {
  const std::string title = trimmed(action, "title");
  if (title.empty()) return done(false, "It has no title.");
  int due = -1;
  day_parse(json_get_string(action, "due"), due);
  const std::string subject = agent_find_course(store, json_get_string(action, "course"));
  // Out-of-range estimates are pulled in rather than refused: 9000 becomes 6000, and -5 becomes 0.
  const int minutes = std::clamp(json_get_int(action, "minutes", 0), 0, kMaxTaskMinutes);
  const json& task = records_add_task(store, utf8_truncate(title, kTitleBytes), subject, due, minutes);
  return done(true, "Added the task \"" + agent_one_line(title, 60) + "\"", json_get_string(task, "id"));
}

// An empty title is replaced, so a note is saved even when the action has nothing but a body. The
// message takes title and id from the stored record, because the id isn't in the JSON built here.
AgentApplyResult apply_add_note(Store& store, const json& action) {
  std::string title = trimmed(action, "title");
  title = title.empty() ? std::string("From the AI") : utf8_truncate(title, kTitleBytes);
  json note = {{"title", title}, {"body", utf8_sanitize(json_get_string(action, "body"))}, {"subject_id", ""}};
  const json& stored = store_put(store, "notes", note);
  return done(true, "Saved the note \"" + json_get_string(stored, "title") + "\"", json_get_string(stored, "id"));
}

// Reads each card as a cloze or as a front and back pair and skips what is neither. The change
// succeeds as soon as one card was stored.
AgentApplyResult apply_add_cards(Store& store, const json& action, int32_t today) {
  std::string deck_name = trimmed(action, "deck");
  if (deck_name.empty()) deck_name = "AI cards";
  // The deck comes before the cards because note_add needs its id; the "no usable cards" result
  // carries that id too.
  const std::string deck_id = deck_find_or_create(store, deck_name);
  const std::vector<std::string> tags = {"ai"};
  const json no_extra = json::object();
  size_t count = 0;
  for (const json& card : agent_json_list(action, "cards")) {
    if (count >= kMaxCards) break;
    if (!card.is_object()) continue;
    const std::string cloze = trimmed(card, "cloze");
    const std::string front = trimmed(card, "front");
    const std::string back = trimmed(card, "back");
    // Cloze text counts only when it holds a numbered gap such as {{c1::heart}}. Without one the
    // card still gets its chance as front and back, and is skipped if either of those is empty.
    if (!cloze.empty() && !note_cloze_numbers(cloze).empty()) {
      note_add(store, deck_id, "nt-cloze", {{"Text", cloze}}, tags, today, no_extra);
    } else if (!front.empty() && !back.empty()) {
      note_add(store, deck_id, "nt-basic", {{"Front", front}, {"Back", back}}, tags, today, no_extra);
    } else {
      continue;
    }
    ++count;
  }
  if (count == 0) return done(false, "No usable cards in it.", deck_id);
  // The message names the deck as its record does, not as the action wrote it.
  const json* deck = store_get(store, "decks", deck_id);
  const std::string name = deck ? json_get_string(*deck, "name") : std::string();
  return done(true, "Added " + agent_count_text(count, " card", " cards") + " to " + name, deck_id);
}

// Saves each usable question as multiple choice in the named bank, which is found or created first
// because every question carries its id. One saved question is enough for success.
AgentApplyResult apply_add_questions(Store& store, const json& action) {
  std::string bank_name = trimmed(action, "quiz");
  if (bank_name.empty()) bank_name = "AI questions";
  const std::string bank_id = quiz_bank_find_or_create(store, bank_name);
  size_t saved = 0;
  for (const json& item : agent_json_list(action, "questions")) {
    if (saved >= kMaxQuestions) break;
    if (!item.is_object()) continue;
    Question q;
    q.type = "mcq";
    q.bank_id = bank_id;
    q.stem = trimmed(item, "stem");
    for (const json& option : agent_json_list(item, "options")) {
      if (!option.is_string()) continue;
      std::string text = text_trim(option.get_ref<const std::string&>());
      if (!text.empty()) q.options.push_back(std::move(text));
    }
    q.answer = json_get_int(item, "answer", 0);
    q.explanation = json_get_string(item, "explanation");
    q.source = "AI assistant";
    // The answer is a zero-based index into the options: with four of them 0 to 3 pass and 4 is
    // refused. The sign is tested before the cast, since a negative number would turn into a huge
    // size_t.
    if (q.stem.empty() || q.options.size() < 2 || q.answer < 0 || static_cast<size_t>(q.answer) >= q.options.size())
      continue;
    question_save(store, q);
    ++saved;
  }
  if (saved == 0) return done(false, "No usable questions in it.", bank_id);
  const json* bank = store_get(store, "banks", bank_id);
  const std::string name = bank ? json_get_string(*bank, "name") : std::string();
  return done(true, "Added " + agent_count_text(saved, " question", " questions") + " to " + name, bank_id);
}

// The day and lower-cased title of every live event, for telling a date
// that is already in the Calendar; the dates added are put in as they come.
using EventKeys = std::set<std::pair<int, std::string>>;

// Titles are lower-cased here and again in apply_add_events; both sides must build the key the
// same way, or dates already there would be added twice.
EventKeys event_keys(Store& store) {
  EventKeys keys;
  store_for_each_live(store, "events", [&](const json& rec) {
    keys.emplace(json_get_int(rec, "day", -1), text_lower(json_get_string(rec, "title")));
  });
  return keys;
}

// Each readable date ends in one of three ways: it sets a course's exam date, it is counted as
// already there, or it is saved as a new event. The counts make up the message, and unreadable
// dates are left out of it.
AgentApplyResult apply_add_events(Store& store, const json& action, int32_t today) {
  int added = 0, exams = 0, already = 0;
  bool capped = false;
  const json items = agent_json_list(action, "events");
  // The set is built once, before the loop, so that a long list doesn't read all events again for
  // each date.
  EventKeys there = items.empty() ? EventKeys() : event_keys(store);
  for (const json& item : items) {
    // Dates that were already there don't count towards the limit.
    if (added + exams >= kMaxEvents) {
      capped = true;
      break;
    }
    if (!item.is_object()) continue;
    const AgentEvent ev = agent_read_event(store, item, today);
    if (!ev.ok) continue;
    // An exam date of this sort is written to the course record and makes no event. The
    // dereference below relies on a true answer being given only for a course the Store holds.
    if (agent_event_sets_exam_date(store, ev, today)) {
      json& course = *store_get(store, "subjects", ev.subject_id);
      course["exam_day"] = ev.day;
      course["exam_minute"] = ev.start;
      // An exam lasts at least 30 minutes: 540 to 660 gives 120, while a start of 540 with no end
      // gives -541 and so 30. For an all-day exam the stored length is left alone.
      if (ev.start >= 0) course["exam_minutes"] = std::max(ev.end - ev.start, 30);
      // The fields were changed in place, not through store_put, so the Store has to be told.
      store_touch(store, "subjects", ev.subject_id);
      ++exams;
      continue;
    }
    const json* course = ev.subject_id.empty() ? nullptr : store_get(store, "subjects", ev.subject_id);
    std::pair<int, std::string> key(ev.day, text_lower(ev.title));
    // An exam on the course's own exam day counts as already there whatever its title. For other
    // dates the day and the lower-cased title decide.
    if ((ev.kind == "exam" && course && json_get_int(*course, "exam_day", -1) == ev.day) || there.contains(key)) {
      ++already;
      continue;
    }
    CalendarEvent saved;
    saved.title = ev.title;
    saved.kind = ev.kind;
    saved.subject_id = ev.subject_id;
    saved.location = ev.location;
    saved.notes = "Added by the AI assistant";
    saved.day = ev.day;
    saved.start = ev.start;
    saved.end = ev.end;
    // Set only for a date of several days; otherwise the field keeps its default.
    if (ev.end_day > ev.day) saved.end_day = ev.end_day;
    saved.priority = ev.kind == "exam" ? 1 : ev.kind == "deadline" ? 2 : 3;
    // Only dates with a start time take up time; all-day ones, with a start of -1, are saved as
    // not busy.
    saved.busy = ev.start >= 0;
    event_save(store, saved);
    // Makes a second listing of the same day and title within this action count as already there.
    there.insert(std::move(key));
    ++added;
  }
  const bool ok = added + exams > 0 || capped;
  if (!ok) return done(false, already > 0 ? "Those dates are already in the Calendar" : "None of the dates were valid");
  std::vector<std::string> parts;
  if (added) parts.push_back("added " + agent_count_text(added, " date", " dates") + " to the Calendar");
  if (exams) parts.push_back("set " + agent_count_text(exams, " course exam date", " course exam dates"));
  if (already) parts.push_back(std::to_string(already) + " already there");
  std::string message;
  for (const std::string& part : parts) message += (message.empty() ? "" : ", ") + part;
  // The parts begin in lower case because any of them may follow a comma: "added 3 dates to the
  // Calendar, 1 already there" gets its capital here. The cast is needed because toupper is
  // undefined for negative char values.
  if (!message.empty()) message[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(message[0])));
  return done(true, message);
}

// Day and time are checked before anything is written, so a refused block leaves no task behind.
AgentApplyResult apply_add_blocks(Store& store, const json& action, int32_t today) {
  int made = 0;
  for (const json& item : agent_json_list(action, "blocks")) {
    if (made >= kMaxBlocks) break;
    const int day = plan_day(item, "date", today);
    if (day < 0) continue;
    const int start = agent_parse_clock(json_get_string(item, "start"));
    const int length = std::clamp(json_get_int(item, "minutes", 50), 10, 600);
    // A block may end at midnight but not pass it: 23:30 is 1410, so 30 minutes end at 1440 and
    // fit, while 50 would end at 1460 and the block is skipped.
    if (start < 0 || start + length > 1440) continue;
    const std::string subject = agent_find_course(store, json_get_string(item, "course"));
    const std::string title = trimmed(item, "title");
    std::string task_id;
    // A titled block gets a task of its own, due on the block's day and with its length as the
    // estimate. An untitled one has an empty task id and only its course.
    if (!title.empty())
      task_id = json_get_string(records_add_task(store, utf8_truncate(title, kTitleBytes), subject, day, length), "id");
    plan_block_create(store, day, start, start + length, task_id, subject, false, "study", {});
    ++made;
  }
  if (made == 0) return done(false, "None of the blocks had a valid date and time.");
  return done(true, "Planned " + agent_count_text(made, " study block", " study blocks"));
}

// One listed move of move_blocks.
struct AgentMove {
  // The record is looked up by this id at each step; no pointer to it is kept here.
  std::string block_id;
  std::string label;
  int day = 0;
  int start = 0;
  std::string reason;  // why it failed; empty while it is fine
  // What else occupies the new place, kept between passes until a block
  // that failed in the meantime lies on that day and over that time.
  std::vector<std::string> conflicts;
  bool conflicts_known = false;
  bool had_status = false;  // the record holds "status" (else it reads as "planned")
  bool away = false;        // "skipped" in memory while the moves are judged
};

// Takes the block out of the conflict search, in memory only.
void leave_old_place(Store& store, AgentMove& move) {
  json* block = store_get(store, "blocks", move.block_id);
  if (!block) return;
  // Must be read before the next line creates the key, so that back_at_old_place can tell whether
  // to restore it or erase it. There is no store_touch, because this change is not meant to last.
  move.had_status = block->contains("status");
  (*block)["status"] = "skipped";
  move.away = true;
}

// The block's "planned" as it was before leave_old_place.
void back_at_old_place(Store& store, AgentMove& move) {
  // Makes a second call harmless. A block may come here on failing, again in the final loop and
  // once more from PlannedAgain, and only the first call may alter it.
  if (!move.away) return;
  move.away = false;
  json* block = store_get(store, "blocks", move.block_id);
  if (!block) return;
  if (move.had_status) {
    (*block)["status"] = "planned";
  } else {
    block->erase("status");
  }
}

// Puts every listed block back however the change ends: the "skipped" of
// the check is never left in the Store.
struct PlannedAgain {
  // Both are references, so the list has to outlive this guard; the inner scope in
  // apply_move_blocks sees to that.
  Store& store;
  std::vector<AgentMove>& moves;
  // A destructor also runs when an exception leaves the scope, which a plain loop at the end would
  // miss.
  ~PlannedAgain() {
    for (AgentMove& move : moves) back_at_old_place(store, move);
  }
};

// The end is exclusive: 540 for 50 minutes and a start of 590 only touch, while a start of 580
// overlaps.
bool ranges_overlap(int a_start, int a_length, int b_start, int b_length) {
  return b_start < a_start + a_length && a_start < b_start + b_length;
}

// The reason the move can't be made now, judged against the other moves as
// they stand; empty when it can.
std::string move_problem(Store& store, std::vector<AgentMove>& moves, size_t i) {
  AgentMove& move = moves[i];
  // A move keeps the block's length, so the new end follows from the new start.
  const int length = agent_block_length(store, move.block_id);
  if (int64_t{move.start} + length > 1440) return "the block has to fit in the day";
  if (!move.conflicts_known) {
    // Blocks of this action that still stand to move are "skipped" at this point; they are
    // compared separately below, at their new places.
    move.conflicts = cal_time_conflicts(store, move.day, move.start, move.start + length, move.block_id);
    move.conflicts_known = true;
  }
  if (!move.conflicts.empty()) return "that time is taken: " + move.conflicts.front();
  for (size_t j = 0; j < moves.size(); ++j) {
    if (j == i) continue;
    const AgentMove& other = moves[j];
    int day = other.day, start = other.start;
    // A move that failed stays where it was, so its block is compared at the day and start still
    // in the record. One that is still fine is compared at its new place.
    if (!other.reason.empty()) {
      const json* block = store_get(store, "blocks", other.block_id);
      day = block ? json_get_int(*block, "day", 0) : 0;
      start = block ? json_get_int(*block, "start", 0) : 0;
    }
    if (day == move.day && ranges_overlap(move.start, length, start, agent_block_length(store, other.block_id)))
      return "it would overlap " + agent_one_line(other.label, 40);
  }
  return {};
}

// A block that failed is back at its old place: the kept conflicts of the
// moves whose new place it covers are read again.
void forget_conflicts_under(Store& store, std::vector<AgentMove>& moves, const AgentMove& failed) {
  // The record still has the old day and start, since new ones are written only after all moves
  // are judged.
  const json* block = store_get(store, "blocks", failed.block_id);
  if (!block) return;
  const int day = json_get_int(*block, "day", 0), start = json_get_int(*block, "start", 0);
  const int length = agent_block_length(store, failed.block_id);
  for (AgentMove& move : moves) {
    // Only the flag is cleared; move_problem reads the conflicts again on the next pass. Other
    // moves keep theirs, which saves a search for each.
    if (move.conflicts_known && move.day == day &&
        ranges_overlap(move.start, agent_block_length(store, move.block_id), start, length))
      move.conflicts_known = false;
  }
}

// Works in three stages: find the blocks and read their new places, judge all moves together until
// no more fail, then write those that are left. Some moves may fail while others are made.
AgentApplyResult apply_move_blocks(Store& store, const json& action, int32_t today) {
  std::vector<std::string> problems;
  std::vector<AgentMove> moves;
  const json listed = agent_json_list(action, "moves");
  // Holds one entry for each listed item, even an unreadable one, because blocks[i] is later
  // matched with listed[i] by position.
  std::vector<std::pair<int, int>> old_places;
  for (const json& item : listed) {
    int from_day = -1;
    day_parse(json_get_string(item, "from_date"), from_day);
    old_places.emplace_back(from_day, agent_parse_clock(json_get_string(item, "from_start")));
  }
  const std::vector<json*> blocks = agent_find_planned_blocks(store, old_places);
  for (size_t i = 0; i < listed.size(); ++i) {
    // Items reported as problems count towards the limit just as usable moves do.
    if (problems.size() + moves.size() >= kMaxMoves) break;
    const json& item = listed[i];
    const std::string from_date = json_get_string(item, "from_date");
    const std::string from_start = json_get_string(item, "from_start");
    const json* block = blocks[i];
    if (!block) {
      problems.push_back(from_date + " " + from_start + ": no planned block there");
      continue;
    }
    AgentMove move;
    move.block_id = json_get_string(*block, "id");
    move.label = plan_block_title(store, *block);
    move.day = plan_day(item, "date", today);
    move.start = agent_parse_clock(json_get_string(item, "start"));
    if (move.day < 0) {
      problems.push_back(agent_one_line(move.label, 40) + ": not a valid new date");
    } else if (move.start < 0) {
      problems.push_back(agent_one_line(move.label, 40) + ": not a valid new time");
    } else if (std::none_of(moves.begin(), moves.end(),
                            [&](const AgentMove& m) { return m.block_id == move.block_id; })) {
      moves.push_back(std::move(move));
    }
  }

  int moved = 0;
  {
    // The blocks being moved leave their old places while they are judged.
    const PlannedAgain restore{store, moves};
    // All blocks leave before the first is judged, so that two can swap: with one going from 9:00
    // to 10:00 and the other from 10:00 to 9:00, neither finds the other's old place taken.
    for (AgentMove& move : moves) leave_old_place(store, move);
    // One failure can cause another: if A is to take B's place and B can't leave, A fails too,
    // perhaps only on the next pass. A reason is never cleared, so each further pass needs a new
    // failure and the loop ends.
    for (bool new_failure = true; new_failure;) {
      new_failure = false;
      for (size_t i = 0; i < moves.size(); ++i) {
        if (!moves[i].reason.empty()) continue;
        std::string reason = move_problem(store, moves, i);
        if (reason.empty()) continue;
        moves[i].reason = std::move(reason);
        // The block has to be "planned" again before conflicts are forgotten, so that the next
        // search finds it at its old place.
        back_at_old_place(store, moves[i]);
        forget_conflicts_under(store, moves, moves[i]);
        new_failure = true;
      }
    }
    for (AgentMove& move : moves) {
      // Also needed for the moves that succeed: it clears "away", so that PlannedAgain doesn't
      // later undo the status written below.
      back_at_old_place(store, move);
      json* block = store_get(store, "blocks", move.block_id);
      if (!block || !move.reason.empty()) continue;
      (*block)["status"] = "planned";
      // Read before the new start is written. For a block from 600 to 650 going to 840, reading it
      // afterwards would give 650 - 840 = -190.
      const int length = agent_block_length(store, move.block_id);
      (*block)["day"] = move.day;
      (*block)["start"] = move.start;
      (*block)["end"] = move.start + length;
      (*block)["auto"] = false;
      // Only blocks that really moved are reported as changed.
      store_touch(store, "blocks", move.block_id);
      ++moved;
    }
  }
  // These come after the problems found while reading the list, so the message quotes one of those
  // first if there is any.
  for (const AgentMove& move : moves)
    if (!move.reason.empty()) problems.push_back(agent_one_line(move.label, 40) + ": " + move.reason);

  // Only the first problem is spelled out, as in "Moved 2 study blocks; 1 couldn't be moved
  // (Biology: not a valid new time)".
  std::string message =
      moved > 0 ? "Moved " + agent_count_text(moved, " study block", " study blocks") : "No blocks were moved";
  if (!problems.empty())
    message +=
        (moved > 0 ? "; " : ": ") + std::to_string(problems.size()) + " couldn't be moved (" + problems.front() + ")";
  // One block moved is enough for success; the rest show only in the message.
  return done(moved > 0, message);
}

}  // namespace

int agent_block_length(Store& store, std::string_view block_id) {
  const json* block = store_get(store, "blocks", block_id);
  if (!block) return 0;
  return json_get_int(*block, "end", 0) - json_get_int(*block, "start", 0);
}

// The kind arrives lower-cased, so "Add_Task" works too. Look-ups, starters and unknown kinds fall
// through to the refusal at the end.
AgentApplyResult agent_apply_action(Store& store, const json& action, int32_t today) {
  const std::string kind = agent_action_kind(action);
  if (kind == "add_task") return apply_add_task(store, action);
  if (kind == "add_note") return apply_add_note(store, action);
  if (kind == "add_cards") return apply_add_cards(store, action, today);
  if (kind == "add_questions") return apply_add_questions(store, action);
  if (kind == "add_events") return apply_add_events(store, action, today);
  if (kind == "add_blocks") return apply_add_blocks(store, action, today);
  if (kind == "move_blocks") return apply_move_blocks(store, action, today);
  return done(false, "That isn't a change Vardel Dedur can make.");
}
