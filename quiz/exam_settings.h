// A bank's exam settings (pass mark, mock exam size and time, blueprint,
// marking, course) and the status word of one question. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/store.h"
#include "quiz/answer.h"

struct ExamSettings {
  int32_t pass_mark = 50;      // percent, 1..100
  int32_t exam_minutes = 0;    // 0..1440; 0 untimed
  int32_t exam_questions = 0;  // 0..10000; 0 all questions
  std::map<std::string, int32_t> blueprint;  // topic tag -> share in percent, 0..100
  MarkingOptions marking;
  std::string subject_id;  // planner course; empty for none
};

// Pure: defaults for a non-object, missing or wrongly typed keys; clamped.
ExamSettings exam_settings_read(const json& bank);
// Replaces the bank's "options" and "subject_id"; nothing for a bank that
// isn't live.
void exam_settings_write(Store& s, std::string_view bank_id, const ExamSettings& settings);

// "flagged", "right", "wrong" or "new".
std::string question_status(Store& s, std::string_view question_id);
