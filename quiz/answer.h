// The student's answer to one question and the rules answers are scored by,
// with their JSON forms. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json_util.h"

// Indices refer to the question's stored order, never a shuffled one.
struct StoredAnswer {
  bool answered = false;
  int32_t choice = -1;            // mcq, tf, tfr
  std::vector<int32_t> choices;   // multi: ticked; order: item per position; emq: option per stem
  std::vector<std::string> texts;  // fill: per gap; short, numeric: typed; tfr: the reason
  std::vector<int32_t> matches;   // match: pair chosen for left item i
  int32_t self = -1;              // written answers: 1 right, 0 wrong, -1 not given
  int32_t conf = 0;               // 1 guessing, 2 unsure, 3 sure; 0 not given
};

struct MarkingOptions {
  bool partial = true;  // part marks for partly right answers
  double negative = 0;  // 0..1 taken off for a wrong single-answer question
  bool cbm = false;     // certainty-based marking
};

json answer_to_json(const StoredAnswer& a);
StoredAnswer answer_from_json(const json& value);
json marking_to_json(const MarkingOptions& m);
MarkingOptions marking_from_json(const json& value);
