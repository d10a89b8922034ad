/*
 * Marks a session's items, counts them into a result and stores that as an attempt, whose entries
 * can later be replaced one at a time. quiz_finish must mark the items before it calls
 * quiz_result_count, which sums the marks it finds, and must set the pass mark first because the
 * count decides passing. For a mark changed afterwards, the recount has to come before
 * quiz_attempt_update_item, which copies the totals from the result as it stands. Items whose
 * question is no longer live are skipped in marking and counting alike.
 */
#include "quiz/finish.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/timeid.h"
#include "quiz/exam_settings.h"
#include "quiz/qstate.h"

namespace {

// Half away from zero.
double round_to(double x, double scale) { return std::round(x * scale) / scale; }

// The attempt index reads these short keys back. "first" and "flag" are written only when they
// apply, so a missing key means unchanged or not flagged.
json item_json(const QuizItem& item) {
  json out = json::object();
  out["q"] = item.question_id;
  out["r"] = answer_to_json(item.answer);
  out["f"] = round_to(item.mark.fraction, 1000);
  out["p"] = round_to(item.mark.points, 1000);
  out["ms"] = item.ms;
  if (item.changed) out["first"] = answer_to_json(item.first_answer);
  if (item.flagged) out["flag"] = true;
  return out;
}

// The attempt's totals; the score is the points (none below 0) rounded, at most the total.
void write_totals(json& rec, const QuizResult& r) {
  // With 2.5 points of 3 the score becomes 3 while "points" keeps 2.5; with -0.5 points the score
  // is 0 and "points" stays negative.
  const int64_t total = std::llround(r.max);
  rec["score"] = std::min<int64_t>(std::llround(std::max(r.points, 0.0)), total);
  rec["total"] = total;
  rec["points"] = round_to(r.points, 1000);
  rec["max"] = r.max;
  rec["pct"] = round_to(r.pct, 10);
  rec["correct"] = r.correct;
  rec["questions"] = r.questions;
}

void count_change(QuizResult& r, bool first_right, bool now_right) {
  if (first_right && !now_right) ++r.right_to_wrong;
  if (!first_right && now_right) ++r.wrong_to_right;
  if (!first_right && !now_right) ++r.wrong_to_wrong;
}

}  // namespace

// Counting starts from a fresh result, so a repeated call doesn't add to the earlier sums.
void quiz_result_count(QuizResult& result, const QuizSession& session, Store& s) {
  QuizResult fresh;
  fresh.ms = result.ms;
  fresh.pass_mark = result.pass_mark;
  fresh.attempt_id = std::move(result.attempt_id);
  result = std::move(fresh);
  const MarkingOptions& marking = session.options.marking;
  for (const QuizItem& item : session.items) {
    const json* rec = store_get(s, "questions", item.question_id);
    if (!rec) continue;
    const Question q = question_from_json(*rec);
    const bool right = item.mark.correct;
    ++result.questions;
    if (item.answer.answered) ++result.answered;
    result.points += item.mark.points;
    result.max += item.mark.max;
    if (right) {
      ++result.correct;
    } else {
      // An unanswered item is marked as not correct, so it lands among the mistakes too.
      result.mistakes.push_back(item.question_id);
    }
    // Only the first answer is marked here, against the question as it is now; the final answer's
    // mark is taken from the item.
    if (item.changed) count_change(result, answer_mark(q, item.first_answer, marking).correct, right);
    for (const std::string& tag : q.tags) {
      TopicTotal& t = result.topics[tag];
      t.total += item.mark.fraction;
      ++t.count;
    }
  }
  const double points = std::max(result.points, 0.0);
  result.pct = result.max != 0 ? points * 100.0 / result.max : 0.0;
  // The tiny allowance keeps a percentage that rounding left just under the pass mark from
  // failing.
  result.passed = result.pct + 0.000000001 >= result.pass_mark;
}

bool quiz_attempt_update_item(Store& s, const QuizResult& result, const QuizItem& item) {
  json* rec = result.attempt_id.empty() ? nullptr : store_get(s, "attempts", result.attempt_id);
  json* items = rec ? &(*rec)["items"] : nullptr;
  if (!items || !items->is_array()) return false;
  for (json& entry : *items) {
    if (json_get_string(entry, "q") != item.question_id) continue;
    entry = item_json(item);
    write_totals(*rec, result);
    store_touch(s, "attempts", result.attempt_id);
    return true;
  }
  return false;
}

void quiz_finish(QuizResult& result, QuizSession& session, Store& s, int today) {
  result = QuizResult{};
  const int64_t now = time_now_ms();
  result.ms = now - session.started_ms;
  const MarkingOptions& marking = session.options.marking;

  std::set<std::string> banks;
  json items = json::array();
  for (QuizItem& item : session.items) {
    const json* rec = store_get(s, "questions", item.question_id);
    if (!rec) continue;
    const Question q = question_from_json(*rec);
    banks.insert(json_get_string(*rec, "bank_id"));

    item.mark = answer_mark(q, item.answer, marking);
    item.marked = true;
    items.push_back(item_json(item));

    // Unanswered items leave the question's schedule alone, though they still count in the
    // attempt.
    if (item.answer.answered) quiz_update_qstate(s, item.question_id, item.mark.fraction, item.answer.conf, today);
    if (item.flagged) {
      json* live = store_get(s, "questions", item.question_id);
      // A question that already carries the flag is neither written nor touched.
      if (live && !json_get_bool(*live, "flagged", false)) {
        (*live)["flagged"] = true;
        store_touch(s, "questions", item.question_id);
      }
    }
  }

  std::string bank_id;
  // The bank decides the pass mark. The single bank of the live questions comes first, then the
  // single bank the session was asked for; otherwise the id stays empty and the pass mark is 50.
  if (banks.size() == 1) {
    bank_id = *banks.begin();
  } else if (session.options.bank_ids.size() == 1) {
    bank_id = session.options.bank_ids.front();
  }
  result.pass_mark = 50;
  if (const json* bank = bank_id.empty() ? nullptr : store_get(s, "banks", bank_id)) {
    result.pass_mark = exam_settings_read(*bank).pass_mark;
  }
  quiz_result_count(result, session, s);

  if (result.questions > 0) {
    json rec = json::object();
    rec["bank_id"] = bank_id;
    rec["banks"] = json(std::vector<std::string>(banks.begin(), banks.end()));
    rec["title"] = session.options.title;
    rec["mode"] = session.options.kind;
    write_totals(rec, result);
    rec["day"] = today;
    rec["at"] = now;
    rec["ms"] = result.ms;
    rec["full"] = session.options.full;
    rec["marking"] = marking_to_json(marking);
    rec["items"] = std::move(items);
    // The id is taken from the stored record, so attempt_id stays empty when no question was left
    // to count.
    result.attempt_id = json_get_string(store_put(s, "attempts", rec), "id");
  }
  session.finished = true;
}
