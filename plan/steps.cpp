/*
 * Turns a typed line into titled steps with minutes, stores such steps as subtasks, and gathers
 * the links around a calendar item. Parsing first makes the separators commas, then reads each
 * piece from its end, peeling off durations until what is left is the title. The steps go to the
 * Store through task_create, which places them under the given task. Links are gathered from the
 * nearest record outwards, and the first place that holds a link names its source.
 */
#include "plan/steps.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <utility>

#include "core/text.h"
#include "plan/events.h"
#include "plan/links.h"
#include "plan/tasks.h"

namespace {

// Caps a step's total: "Read 30h" adds up to 1800 minutes and is stored as 1440.
constexpr int kStepMinutesMax = 1440;

// Every `from` in the text becomes the one byte `to`.
std::string replace_all(std::string_view text, std::string_view from, char to) {
  // `from` must not be empty: an empty one matches everywhere and the index would never move on.
  // The result is never longer than the text, so one reserve is enough.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.substr(i).starts_with(from)) {
      out += to;
      i += from.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of the number at the start of `s` (sign, digits, fraction,
// exponent), 0 when there is none.
size_t number_length(std::string_view s) {
  // Digits on either side of the point will do: ".5" and "5." both give 2, a lone "." or "-" gives
  // 0.
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    // The exponent counts when a digit follows it: "2e3" gives 3, while "2e" gives 1 and leaves
    // the "e" to the unit.
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && is_digit(s[j])) {
      while (j < s.size() && is_digit(s[j])) ++j;
      i = j;
    }
  }
  return i;
}

bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

// A run of digits as a number, held below a bound that no duration reaches.
double digits_value(std::string_view s) {
  // The cap applies at each digit, so a very long run stays at 1e9 instead of growing to infinity.
  double v = 0;
  for (char c : s) v = std::min(v * 10 + (c - '0'), 1e9);
  return v;
}

// Minutes of one duration token such as "2h", "45min", "1:30" or "1h30";
// false when the token is no duration.
bool token_minutes(std::string_view token, double& minutes) {
  const size_t n = number_length(token);
  if (n == 0) return false;
  // from_chars takes no "+"; a value out of range is far above or below any
  // duration.
  const size_t skip = token[0] == '+' ? 1 : 0;
  double number = 0;
  const auto read = std::from_chars(token.data() + skip, token.data() + n, number);
  if (read.ec == std::errc::result_out_of_range) {
    // Looks for a small "e" alone, as read_step passes lowered text. "1e-400h" becomes 0 and
    // "1e400h" becomes 1e9.
    const bool tiny = token.substr(0, n).find("e-") != std::string_view::npos;
    number = tiny ? 0 : (token[0] == '-' ? -1e9 : 1e9);
  } else if (read.ec != std::errc()) {
    return false;
  }
  // A bare number has no unit and falls through to false, so "Chapter 5" keeps its 5 in the title.
  const std::string_view unit = token.substr(n);
  // Clock form takes plain digits on both sides and minutes below 60: "1:30" gives 90, "1:75" and
  // "1.5:30" are refused.
  if (unit.size() >= 2 && unit[0] == ':') {
    const std::string_view first = token.substr(0, n), second = unit.substr(1);
    if (!all_digits(first) || !all_digits(second) || digits_value(second) >= 60) return false;
    minutes = digits_value(first) * 60 + digits_value(second);
    return true;
  }
  if (unit == "h" || unit == "hr" || unit == "hrs" || unit == "hour" || unit == "hours") {
    minutes = std::round(number * 60);
    return true;
  }
  if (unit == "m" || unit == "min" || unit == "mins" || unit == "minute" || unit == "minutes") {
    minutes = std::round(number);
    return true;
  }
  // Tested after the plain units, because the fraction is dropped here: "1.5h" must give 90 above,
  // not 60. "1h30" gives 60 + 30 = 90, and text after the digits is ignored, so "1h30m" gives the
  // same.
  if (!unit.empty() && unit[0] == 'h') {
    size_t d = 1;
    while (d < unit.size() && is_digit(unit[d])) ++d;
    minutes = std::trunc(number) * 60 + digits_value(unit.substr(1, d - 1));
    return true;
  }
  return false;
}

// One piece of the typed line: its durations are read from the end.
bool read_step(std::string_view piece, PlanStep& step) {
  std::string rest = text_trim(piece);
  double total = 0;
  while (!rest.empty()) {
    const std::string low = text_lower(rest);
    const size_t blank = low.rfind(' ');
    size_t start = blank == std::string::npos ? 0 : blank + 1;
    std::string token = low.substr(start);
    if (blank != std::string::npos && is_letter(token[0])) {
      // "45 min" reads as "45min": the word before joins the unit.
      const std::string before = text_trim(std::string_view(low).substr(0, blank));
      const size_t prev_blank = before.rfind(' ');
      const size_t prev = prev_blank == std::string::npos ? 0 : prev_blank + 1;
      token = before.substr(prev) + token;
      start = prev;
    }
    double value = 0;
    // A negative duration ends the reading and stays in the title.
    if (!token_minutes(token, value) || value < 0) break;
    total = std::min(total + value, 1e9);
    rest = text_trim(std::string_view(rest).substr(0, start));
  }
  // Drops what joined the title to its durations: "Essay - 2h" leaves "Essay -", then "Essay".
  while (!rest.empty() && (rest.back() == '(' || rest.back() == '-' || rest.back() == ':')) {
    rest.pop_back();
    rest = text_trim(rest);
  }
  // A piece with durations but no title is no step; its minutes are dropped with it.
  if (rest.empty()) return false;
  step.title = std::move(rest);
  step.minutes = static_cast<int>(std::min<double>(total, kStepMinutesMax));
  return true;
}

}  // namespace

std::vector<PlanStep> cal_parse_steps(std::string_view text) {
  std::string line(text);
  for (std::string_view separator : {"->", "\u2192", "=>", ";", "\n"}) line = replace_all(line, separator, ',');
  std::vector<PlanStep> steps;
  for (const std::string& piece : cal_split_text(line, ',')) {
    PlanStep step;
    if (read_step(piece, step)) steps.push_back(std::move(step));
  }
  return steps;
}

int cal_add_project_steps(Store& s, std::string_view task_id, const std::vector<PlanStep>& steps, bool in_order) {
  const json* task = store_get(s, "tasks", task_id);
  if (!task || steps.empty()) return 0;
  // Steps are subtasks: a task already at the deepest level gets none.
  if (task_depth(s, task_id) >= kTaskMaxLevels) return 0;
  TaskDraft draft;
  draft.subject_id = json_get_string(*task, "subject_id");
  draft.project_id = json_get_string(*task, "project_id");
  draft.parent_id = std::string(task_id);
  draft.priority = task_priority(*task);
  // Counted once before the loop: with two subtasks present, three new steps get the orders 2, 3
  // and 4.
  const int before = static_cast<int>(task_subtasks(s, task_id).size());
  int added = 0;
  for (const PlanStep& step : steps) {
    draft.title = step.title;
    draft.minutes = step.minutes;
    json& sub = task_create(s, draft);
    // The order is written after task_create has stored the record, so the Store has to be told of
    // the change.
    sub["order"] = before + added;
    store_touch(s, "tasks", json_get_string(sub, "id"));
    ++added;
  }
  if (json* again = store_get(s, "tasks", task_id)) {
    (*again)["in_order"] = in_order;
    store_touch(s, "tasks", task_id);
  }
  return added;
}

namespace {

// Collects links without repeats. The first add of a kind and ref fixes its label and source, so
// the order of the calls decides what is shown.
struct RelatedList {
  Store& s;
  std::vector<RelatedItem> items;
  std::set<std::pair<std::string, std::string>> seen;

  void add(const Link& link, std::string label, const char* source) {
    if (!seen.emplace(link.kind, link.ref).second) return;
    items.push_back({link.kind, link.ref, std::move(label), source});
  }
  void add_record(std::string_view collection, std::string_view id, const char* source) {
    const json* record = id.empty() ? nullptr : store_get(s, collection, id);
    if (!record) return;
    for (const Link& link : task_links_read(*record)) add(link, task_link_label(s, link), source);
  }
  // Goes one level up, not to the top of the tree. A missing parent or project comes as an empty
  // id, which add_record skips.
  void add_task_path(std::string_view task_id) {
    const json* task = task_id.empty() ? nullptr : store_get(s, "tasks", task_id);
    if (!task) return;
    const std::string parent = task_parent_id(s, *task);
    const std::string project = json_get_string(*task, "project_id");
    add_record("tasks", task_id, "task");
    add_record("tasks", parent, "task above");
    add_record("projects", project, "project");
  }
};

}  // namespace

std::vector<RelatedItem> cal_related_items(Store& s, const AgendaItem& item) {
  RelatedList list{s, {}, {}};
  if (item.collection == "blocks") {
    list.add_record("blocks", item.id, "this session");
    if (const json* block = store_get(s, "blocks", item.id)) list.add_task_path(json_get_string(*block, "task_id"));
  } else if (item.collection == "tasks") {
    list.add_task_path(item.id);
  } else if (item.collection == "projects") {
    list.add_record("projects", item.id, "project");
  } else if (item.collection == "events") {
    list.add_record("events", item.id, "this event");
  }
  if (const json* course = item.subject_id.empty() ? nullptr : store_get(s, "subjects", item.subject_id)) {
    // The syllabus goes in before the course's own links, so a link found in both keeps the
    // "(syllabus)" label.
    const Link syllabus = task_syllabus_read(*course);
    if (!syllabus.kind.empty()) list.add(syllabus, task_link_label(s, syllabus) + " (syllabus)", "course");
    list.add_record("subjects", item.subject_id, "course");
  }
  return list.items;
}
