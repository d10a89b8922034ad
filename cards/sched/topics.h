// Course topics under SM-2 revision ("topics") and their grading log
// ("topiclog"). The record readers, grade texts and previews are pure (any
// thread); the functions taking a Store read or change it on the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

// A "topics" record's own keys, with the readers' defaults for missing or
// wrongly typed keys.
struct Topic {
  std::string subject_id;
  std::string title;
  std::string task_id;
  double ease = 2.5;
  int32_t interval = 0;
  int32_t reps = 0;
  int32_t lapses = 0;
  int32_t due = -1;          // negative: not scheduled yet
  int32_t last_review = -1;  // negative: never graded
  int32_t last_q = -1;       // negative: absent
};

// One grading as kept in "topiclog".
struct TopicLogEntry {
  std::string topic_id;
  std::string subject_id;
  int32_t day = 0;
  int64_t at = 0;  // ms since 1970
  int q = 0;       // 0..5
  int32_t interval = 0;
  double ease = 2.5;  // as stored in the topic
  int32_t reps = 0;
};

struct TopicGradeResult {
  double ease = 2.5;  // not rounded
  int32_t interval = 0;
  int32_t reps = 0;
};

Topic topic_from_json(const json& record);
json topic_log_entry_to_json(const TopicLogEntry& entry);

// The grade's texts (0 blank .. 5 perfect; others clamped), English source
// strings to translate when drawn.
const char* topic_grade_label(int grade);
const char* topic_grade_short_label(int grade);

// True when the topic was ever revised: "last_review" or else "due" is 0 or
// more.
bool topic_has_been_reviewed(const json& topic);
// The interval each grade 0..5 would give now, in days.
std::array<int32_t, 6> topic_preview_intervals(const json& topic);

// A new unscheduled topic (store_put gives its id); no check for duplicates.
json& topic_add(Store& s, std::string_view subject_id, std::string_view title, std::string_view task_id);
// Grades the live topic on `day`, updates it and logs the grading. A missing
// topic changes nothing and gives the neutral result (2.5, 0, 0).
TopicGradeResult topic_grade(Store& s, std::string_view topic_id, int grade, int32_t day);

// The lists reference live records until the Store next changes.
// Topics due from day 0 up to `day`, of one course (all when the id is
// empty): "due" ascending, then "ease" ascending.
std::vector<json*> topic_list_due(Store& s, int32_t day, std::string_view subject_id);
int64_t topic_count_due(Store& s, int32_t day);
// The course's topics (an empty id: those without a course): scheduled ones
// first, each group by "due" then "created_at".
std::vector<json*> topic_list_of_subject(Store& s, std::string_view subject_id);
// At most `limit` topics for a focus session: the task's topics in id order,
// then the course's due topics, then its topics never graded nor scheduled.
std::vector<json*> topic_pick_for_focus(Store& s, std::string_view subject_id, std::string_view task_id,
                                        int32_t day, int limit);
