// The per-question schedule ("qstate" records, FSRS with the built-in
// weights) and the counts of due and wrongly answered questions. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

// Creates or updates the question's "qstate" record after one answer.
// fraction 0..1, conf 0..3, today a day number.
void quiz_update_qstate(Store& s, std::string_view question_id, double fraction, int conf, int today);
// Questions the "due" / "wrong" pick would give for these banks (an empty
// list or an empty id means every bank).
int32_t quiz_due_count(Store& s, const std::vector<std::string>& bank_ids, int today);
int32_t quiz_wrong_count(Store& s, const std::vector<std::string>& bank_ids);
// The questions those picks give, in the pick's order.
std::vector<std::string> quiz_due_ids(Store& s, const std::vector<std::string>& bank_ids, int today);
std::vector<std::string> quiz_wrong_ids(Store& s, const std::vector<std::string>& bank_ids);
