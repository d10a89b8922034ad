// The question record of ten kinds: its JSON form, saving it into the Store,
// validation and the pinned-option test. Pure functions, any thread, except
// question_save (main thread: it changes the Store).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/store.h"

// One stem of an extended-matching question.
struct QuestionStem {
  std::string text;
  int32_t answer = 0;  // index into the question's options
};

struct Question {
  std::string id;
  std::string bank_id;
  std::string type = "mcq";  // one of question_kind_ids()
  std::string stem;
  std::string explanation;
  std::vector<std::string> options;  // "tf" and "tfr": always "True", "False"
  int32_t answer = 0;                // mcq, tf, tfr
  std::vector<int32_t> answers;      // multi
  std::vector<std::string> option_expl;
  std::vector<std::vector<std::string>> blanks;  // fill: accepted texts per gap
  std::string model;                             // short, tfr
  std::vector<std::string> keywords;             // short; alternatives split by "|"
  double value = 0;                              // numeric
  double tolerance = 0;
  double tolerance_pct = 0;
  std::string unit;
  std::vector<std::pair<std::string, std::string>> pairs;  // match, in their right pairing
  std::vector<std::string> items;                           // order, in the right order
  std::vector<QuestionStem> stems;                          // emq
  std::string theme;                                        // emq
  std::string case_id;
  std::vector<std::string> tags;
  int32_t difficulty = 0;  // 0 not set, 1 easy, 2 medium, 3 hard
  std::string bloom;
  std::string source;
  std::string notes;
  std::string report;
  bool flagged = false;
  int64_t created_at = 0;
};

// "mcq", "multi", "tf", "tfr", "fill", "short", "numeric", "match", "order", "emq".
const std::vector<std::string>& question_kind_ids();
// "Single best answer" for an unknown kind.
const char* question_kind_label(std::string_view kind);

// Never fails: missing or wrongly typed keys give the defaults.
Question question_from_json(const json& value);
// The content without "id", "bank_id" and "created_at".
json question_to_json(const Question& q);
// Updates the live record of q.id, or stores a new one (under q.id when set).
// Does not validate. Main thread.
json& question_save(Store& s, const Question& q);
// Removes the question and its "qstate" record. Main thread.
void question_delete(Store& s, const std::string& id);

// The number of "___" blanks in a text; a longer run of "_" is one blank,
// "__" none.
int32_t question_count_blanks(std::string_view text);

// Whether the option keeps its written place when options are shuffled
// ("None of the above", "Both A and C", ...).
bool question_has_fixed_option_order(std::string_view option);

// The first problem as a sentence for the student; empty when usable.
std::string question_validate(const Question& q);
// The option checks shared by mcq, multi and emq.
std::string question_check_options(const Question& q, int fewest, int most);
