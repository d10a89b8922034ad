/*
 * Schedules the review of whole topics in the manner of SM-2, on grades 0..5 where 3 and above
 * pass. topic_add stores a topic that has no due day yet; topic_grade then rewrites its ease,
 * interval and due day and adds a "topiclog" record. The listing functions read those fields back
 * and return pointers to the Store's own records, in the order they should be studied. A day of -1
 * stands for "none" throughout, and a stored ease goes through usable_ease before it is used.
 */
#include "cards/sched/topics.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "core/timeid.h"

namespace {

constexpr int32_t kMaxInterval = 36500;

struct GradeTexts {
  const char* label;
  const char* short_label;
};

// Indexed by grade, so the order is fixed. The first three are the failing grades of topic_grade.
constexpr GradeTexts kGradeTexts[6] = {
    {"Blank - nothing came back", "Blank"},
    {"Wrong - I only remembered once I saw it", "Wrong"},
    {"Wrong - but it felt familiar when I checked", "Wrong (familiar)"},
    {"Hard - recalled, with real effort", "Hard"},
    {"Good - after a little thought", "Good"},
    {"Perfect - came back straight away", "Perfect"},
};

int clamp_grade(int grade) { return std::clamp(grade, 0, 5); }

// A stored ease outside 1.3..5 (or not a number) is taken as corrupt.
double usable_ease(double ease) { return ease >= 1.3 && ease <= 5 ? ease : 2.5; }

// max(interval, 1) x ease, halves away from zero as written in decimal (the
// ease has three decimals: 25 x 2.3 is 57.5 -> 58, although the binary
// product falls just below), held to 1..36500.
int32_t grown_interval(int32_t interval, double ease) {
  const double days = std::max(interval, 1) * ease;
  // Clamped before the conversion to int32: 30000 days x 2.5 is 75000 and becomes 36500.
  return static_cast<int32_t>(std::clamp(std::round(days + 1e-7), 1.0, static_cast<double>(kMaxInterval)));
}

// The interval of a passing grade (3..5) with the ease already made usable.
int32_t passed_interval(const Topic& t, double ease) {
  // `reps` counts the passes since the last failure. With ease 2.5 held steady, successive passes
  // give 1, 6 and then 6 x 2.5 = 15 days.
  if (t.reps <= 0) return 1;
  if (t.reps == 1) return 6;
  return grown_interval(t.interval, ease);
}

// The text under the key equals the value; a missing or non-text member
// reads as empty.
bool text_member_is(const json& record, std::string_view key, std::string_view value) {
  const json* m = json_find_member(record, key);
  if (!m || !m->is_string()) return value.empty();
  return m->get_ref<const std::string&>() == value;
}

bool is_due(const json& topic, int32_t day) {
  // Topics without a due day read as -1 and are never due, whatever `day` is.
  const int due = json_get_int(topic, "due", -1);
  return due >= 0 && due <= day;
}

}  // namespace

// The ease is taken over as stored, even when out of range, so callers must pass it through
// usable_ease.
Topic topic_from_json(const json& r) {
  Topic t;
  t.subject_id = json_get_string(r, "subject_id");
  t.title = json_get_string(r, "title");
  t.task_id = json_get_string(r, "task_id");
  t.ease = json_get_double(r, "ease", 2.5);
  t.interval = json_get_int(r, "interval", 0);
  t.reps = json_get_int(r, "reps", 0);
  t.lapses = json_get_int(r, "lapses", 0);
  t.due = json_get_int(r, "due", -1);
  t.last_review = json_get_int(r, "last_review", -1);
  t.last_q = json_get_int(r, "last_q", -1);
  return t;
}

json topic_log_entry_to_json(const TopicLogEntry& e) {
  json j = json::object();
  j["topic_id"] = e.topic_id;
  j["subject_id"] = e.subject_id;
  j["day"] = e.day;
  j["at"] = e.at;
  j["q"] = clamp_grade(e.q);
  j["interval"] = e.interval;
  j["ease"] = e.ease;
  j["reps"] = e.reps;
  return j;
}

const char* topic_grade_label(int grade) { return kGradeTexts[clamp_grade(grade)].label; }
const char* topic_grade_short_label(int grade) { return kGradeTexts[clamp_grade(grade)].short_label; }

// Day 0 is a valid day, hence >= 0. Either field is enough, so a record with just a due day also
// counts as reviewed.
bool topic_has_been_reviewed(const json& topic) {
  if (json_get_int(topic, "last_review", -1) >= 0) return true;
  return json_get_int(topic, "due", -1) >= 0;
}

std::array<int32_t, 6> topic_preview_intervals(const json& topic) {
  const Topic t = topic_from_json(topic);
  // Uses the ease from before the answer, as topic_grade does, so the preview matches what grading
  // will store. That is also why grades 3, 4 and 5 show the same interval: they differ only in the
  // ease left for the next one.
  const int32_t passed = passed_interval(t, usable_ease(t.ease));
  return {1, 1, 1, passed, passed, passed};
}

json& topic_add(Store& s, std::string_view subject_id, std::string_view title, std::string_view task_id) {
  json record = {{"subject_id", subject_id},
                 {"title", title},
                 {"task_id", task_id},
                 {"ease", 2.5},
                 {"interval", 0},
                 {"reps", 0},
                 {"lapses", 0},
                 {"due", -1},
                 {"last_review", -1}};
  return store_put(s, "topics", record);
}

TopicGradeResult topic_grade(Store& s, std::string_view topic_id, int grade, int32_t day) {
  json* rec = store_get(s, "topics", topic_id);
  // An unknown topic gives a default result, and neither a topic nor a log record is written.
  if (!rec) return {};
  const Topic t = topic_from_json(*rec);
  const double e = usable_ease(t.ease);
  const int g = clamp_grade(grade);
  const bool failed = grade < 3;
  // Must be worked out before "due" and "last_review" are written below, or a first-ever failure
  // would count as a lapse.
  const bool lapse = failed && topic_has_been_reviewed(*rec);

  TopicGradeResult out;
  if (failed) {
    out.interval = 1;
    out.reps = 0;
  } else {
    // Grows by the old ease; the new one computed below takes effect at the next review.
    out.interval = passed_interval(t, e);
    out.reps = std::max(t.reps, 0) + 1;
  }
  const int miss = 5 - g;
  // From ease 2.5, grade 5 gives 2.6, grade 4 leaves 2.5, grade 3 gives 2.36 and grade 0 gives
  // 1.7. The floor of 1.3 is also the lowest value usable_ease accepts.
  out.ease = std::max(1.3, e + 0.1 - miss * (0.08 + 0.02 * miss));
  // Three decimals, as grown_interval's rounding relies on. The returned result keeps the
  // unrounded ease; the topic and its log get this one.
  const double stored_ease = std::round(out.ease * 1000) / 1000;

  json& r = *rec;
  r["ease"] = stored_ease;
  r["interval"] = out.interval;
  r["reps"] = out.reps;
  if (lapse) r["lapses"] = std::max(t.lapses, 0) + 1;
  r["due"] = day + out.interval;
  r["last_review"] = day;
  r["last_q"] = g;
  // The record was edited in place through the pointer and not with store_put, so this comes after
  // the last write to it.
  store_touch(s, "topics", topic_id);

  TopicLogEntry entry;
  entry.topic_id = std::string(topic_id);
  entry.subject_id = t.subject_id;
  entry.day = day;
  entry.at = time_now_ms();
  entry.q = g;
  entry.interval = out.interval;
  entry.ease = stored_ease;
  entry.reps = out.reps;
  json log = topic_log_entry_to_json(entry);
  store_put(s, "topiclog", log);
  return out;
}

std::vector<json*> topic_list_due(Store& s, int32_t day, std::string_view subject_id) {
  std::vector<json*> due = store_list(s, "topics", [&](const json& t) {
    if (!is_due(t, day)) return false;
    return subject_id.empty() || text_member_is(t, "subject_id", subject_id);
  });
  auto key = [](const json* t) {
    // Longest waiting first, then the lowest ease, meaning the hardest topic. usable_ease also
    // turns NaN into 2.5, which would otherwise break the ordering the sort requires.
    return std::make_tuple(json_get_int(*t, "due", -1), usable_ease(json_get_double(*t, "ease", 2.5)));
  };
  std::stable_sort(due.begin(), due.end(), [&](const json* a, const json* b) { return key(a) < key(b); });
  return due;
}

int64_t topic_count_due(Store& s, int32_t day) {
  // Same test as topic_list_due, so the number equals the length of that list for all subjects.
  return store_count(s, "topics", [&](const json& t) { return is_due(t, day); });
}

std::vector<json*> topic_list_of_subject(Store& s, std::string_view subject_id) {
  std::vector<json*> list =
      store_list(s, "topics", [&](const json& t) { return text_member_is(t, "subject_id", subject_id); });
  auto key = [](const json* t) {
    const int due = json_get_int(*t, "due", -1);
    // false sorts before true, so scheduled topics come first by due day, and those without a due
    // day follow in order of creation.
    return std::make_tuple(due < 0, due, json_get_int64(*t, "created_at", 0));
  };
  std::stable_sort(list.begin(), list.end(), [&](const json* a, const json* b) { return key(a) < key(b); });
  return list;
}

std::vector<json*> topic_pick_for_focus(Store& s, std::string_view subject_id, std::string_view task_id,
                                        int32_t day, int limit) {
  std::vector<json*> picked;
  auto add = [&](json* t) {
    // A limit of 0 or less picks nothing.
    if (static_cast<int>(picked.size()) >= limit) return;
    // A topic can come from more than one of the sources below; comparing record pointers keeps it
    // at its first place.
    if (std::find(picked.begin(), picked.end(), t) == picked.end()) picked.push_back(t);
  };
  if (!task_id.empty()) {
    // The task's own topics go first, due or not. Next come the subject's due topics, then its
    // unreviewed ones; reviewed topics of the subject that aren't due yet are left out.
    for (json* t : store_list(s, "topics", [&](const json& t) { return text_member_is(t, "task_id", task_id); })) {
      add(t);
    }
  }
  if (!subject_id.empty()) {
    for (json* t : topic_list_due(s, day, subject_id)) add(t);
    for (json* t : topic_list_of_subject(s, subject_id)) {
      if (!topic_has_been_reviewed(*t)) add(t);
    }
  }
  return picked;
}
