// One action of the study agent as the AI could write it, described and
// applied to a small plan (courses, planned blocks, a busy event, a deck and
// a quiz). The first byte may give the action's kind; the rest is JSON text,
// also read as one "add_events" item and as a clock time. Nothing throws;
// the readers stay in their ranges; a description has its summary and at most
// 10 lines; applying leaves no block "skipped" that wasn't, and writes
// nothing for a refused action.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ai/assistant/agent.h"
#include "core/store.h"
#include "core/timeid.h"
#include "plan/events.h"

namespace {

const char* const kKinds[] = {"add_task",    "add_note",    "add_cards",    "add_questions", "add_events", "add_blocks",
                              "move_blocks", "start_focus", "start_review", "start_quiz",    "search",     "read_note"};

const int kToday = day_from_civil(2026, 3, 2);

Store make_store() {
  Store s;
  const auto put = [&](const char* coll, json record) { store_put(s, coll, record); };
  put("subjects", {{"id", "bio"}, {"name", "Biology"}});
  put("subjects", {{"id", "chem"}, {"name", "Chemistry"}, {"exam_day", kToday + 40}});
  put("decks", {{"id", "d1"}, {"name", "Pharma"}});
  put("banks", {{"id", "q1"}, {"name", "Pharm"}});
  put("tasks", {{"id", "t1"}, {"title", "Essay"}, {"subject_id", "bio"}});
  put("blocks",
      {{"id", "b1"}, {"day", kToday}, {"start", 540}, {"end", 600}, {"task_id", "t1"}, {"status", "planned"}});
  put("blocks", {{"id", "b2"}, {"day", kToday}, {"start", 600}, {"end", 690}, {"title", "Reading"}});
  put("blocks", {{"id", "b3"}, {"day", kToday + 1}, {"start", 1380}, {"end", 1440}, {"status", "skipped"}});
  put("blocks", {{"id", "b4"}, {"day", kToday + 1}, {"start", 480}, {"end", 540}, {"status", "done"}});
  put("events", {{"id", "e1"}, {"day", kToday + 1}, {"start", 540}, {"end", 630}, {"title", "Lecture"}});
  put("classes", {{"id", "c1"}, {"title", "Lab"}, {"weekday", 1}, {"start", 780}, {"end", 900}});
  return s;
}

long skipped_blocks(Store& s) {
  return static_cast<long>(
      store_count(s, "blocks", [](const json& b) { return json_get_string(b, "status", "planned") == "skipped"; }));
}

void check_event(const AgentEvent& ev) {
  if (!ev.ok) return;
  if (ev.day < kToday - 366 || ev.day > kToday + 800) std::abort();
  if (ev.end_day != -1 && (ev.end_day <= ev.day || ev.end_day > ev.day + 366)) std::abort();
  if (ev.start < -1 || ev.start > 1439) std::abort();
  if (ev.start == -1 && ev.end != -1) std::abort();
  if (ev.start >= 0 && (ev.end < 0 || ev.end > 1440 || (ev.end <= ev.start && ev.end_day == -1))) std::abort();
  if (ev.title.empty() || ev.title.size() > 200 || ev.location.size() > 200) std::abort();
  const std::vector<std::string>& kinds = event_kinds();
  if (std::find(kinds.begin(), kinds.end(), ev.kind) == kinds.end()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Store base = make_store();
  if (size == 0) return 0;
  const size_t kind_index = data[0] % (std::size(kKinds) + 1);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const int clock = agent_parse_clock(text);
  if (clock < -1 || clock > 1439) std::abort();

  json action = json_parse_safe(text, 200);
  Store s = base;
  check_event(agent_read_event(s, action, kToday));
  if (kind_index < std::size(kKinds) && action.is_object()) action["do"] = kKinds[kind_index];

  const AgentDescription d = agent_describe_action(s, action, kToday);
  if (d.summary.empty() || d.lines.size() > 10) std::abort();

  const long skipped = skipped_blocks(s);
  const bool change =
      !agent_action_kind(action).empty() && !agent_action_is_start(action) && !agent_action_is_lookup(action);
  const AgentApplyResult r = agent_apply_action(s, action, kToday);
  if (r.message.empty() || skipped_blocks(s) != skipped) std::abort();
  if (!change && (r.ok || s.dirty != base.dirty)) std::abort();

  // The same JSON as the one item of a list of dates.
  const json events = {{"do", "add_events"}, {"events", json::array({action})}};
  agent_apply_action(s, events, kToday);
  return 0;
}
