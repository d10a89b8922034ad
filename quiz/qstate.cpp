/*
 * Works one answer into the question's schedule. The fraction and the confidence give a grade, the
 * grade and the days since the last review give the new memory state, and that gives the days
 * until the question is due. Everything is computed on a copy, which is then stored as a new
 * record or merged into the live one.
 */
#include "quiz/qstate.h"

#include <algorithm>
#include <cmath>

#include "cards/sched/fsrs.h"
#include "core/json_util.h"

namespace {

constexpr double kRight = 0.999;

double round4(double v) { return std::round(v * 10000.0) / 10000.0; }

// Confidence only lifts a right answer from 3 to 4. A fraction of 0.5 gives 2, and 0.25 gives 1.
int grade_of(double fraction, int conf) {
  if (fraction >= kRight) return conf == 3 ? 4 : 3;
  return fraction >= 0.5 ? 2 : 1;
}

}  // namespace

void quiz_update_qstate(Store& s, std::string_view question_id, double fraction, int conf, int today) {
  json* live = store_get(s, "qstate", question_id);
  json work = live ? *live : json{{"id", std::string(question_id)}};
  const int grade = grade_of(fraction, conf);
  const bool right = fraction >= kRight;

  FsrsMemory before;
  if (work.contains("stab")) {
    before.stability = json_get_double(work, "stab", 0);
    before.difficulty = json_get_double(work, "diff", 0);
    before.has_state = true;
  }
  double elapsed = 0;
  if (work.contains("last_review")) {
    elapsed = static_cast<double>(today) - static_cast<double>(json_get_int64(work, "last_review", 0));
    // A repeat on the same day, or a last review dated after today, counts as no time passed.
    if (elapsed < 1) elapsed = 0;
  }
  static const FsrsWeights weights = fsrs_default_weights();
  const FsrsMemory after = fsrs_next_memory(weights, before, grade, elapsed);
  int interval = 1;
  // Grade 1 keeps the one-day interval; the clamp bounds the others before the cast to int.
  if (grade > 1) {
    const double days = std::round(fsrs_interval_for_retention(after.stability, 0.9));
    interval = static_cast<int>(std::clamp(days, 1.0, 36500.0));
  }

  work["stab"] = round4(after.stability);
  work["diff"] = round4(after.difficulty);
  work["last_review"] = today;
  work["due"] = static_cast<int64_t>(today) + interval;
  work["interval"] = interval;
  work["state"] = 2;
  work["reps"] = json_get_int64(work, "reps", 0) + 1;
  work["lapses"] = json_get_int64(work, "lapses", 0) + (grade == 1 ? 1 : 0);
  work["seen"] = json_get_int64(work, "seen", 0) + 1;
  work["right"] = json_get_int64(work, "right", 0) + (right ? 1 : 0);
  work["last_ok"] = right;

  if (!live) {
    store_put(s, "qstate", work);
    return;
  }
  for (const auto& [key, value] : work.items()) {
    // The live record keeps its own values for these keys.
    if (key == "id" || key == "_ft" || key == "deleted" || key == "created_at" || key == "updated_at") continue;
    (*live)[key] = value;
  }
  store_touch(s, "qstate", question_id);
}
