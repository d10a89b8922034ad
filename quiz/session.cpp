/*
 * Builds a quiz session out of picked question ids, then keeps each item's answer, mark and
 * changed state while the quiz runs. One generator, seeded once, draws the order of cases,
 * options, pairs and items in turn, so an extra draw anywhere alters everything drawn after it.
 * Items keep a question's id and permutations of its stored indices, not its text; marking and
 * display read the question from the Store again. Storing an answer makes the item's mark stale
 * until it is marked anew.
 */
#include "quiz/session.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "core/timeid.h"

namespace {

std::vector<int32_t> identity(size_t n) {
  std::vector<int32_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<int32_t>(i);
  return out;
}

bool ascending(const std::vector<int32_t>& v) {
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != static_cast<int32_t>(i)) return false;
  }
  return true;
}

// The questions of one case study stay together, in picked order, and the
// case takes one place among the other questions.
std::vector<std::string> shuffle_by_case(Store& s, std::vector<std::string> ids, std::mt19937& rng) {
  std::vector<std::vector<std::string>> groups;
  std::map<std::string, size_t, std::less<>> case_group;
  for (std::string& id : ids) {
    const json* rec = store_get(s, "questions", id);
    const std::string case_id = rec ? json_get_string(*rec, "case_id") : std::string();
    if (case_id.empty()) {
      // A question without a case is a group of its own: a, b (case X), c, d (case X) become {a},
      // {b, d}, {c}, and the shuffle moves whole groups.
      groups.push_back({std::move(id)});
      continue;
    }
    // The index is taken before the new group is appended, so a new case points at the group about
    // to be added.
    auto [it, added] = case_group.try_emplace(case_id, groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(std::move(id));
  }
  quiz_shuffle(rng, groups);
  std::vector<std::string> out;
  out.reserve(ids.size());
  for (auto& g : groups) {
    for (std::string& id : g) out.push_back(std::move(id));
  }
  return out;
}

QuizItem build_item(const Question& q, std::string id, bool shuffle_options, std::mt19937& rng) {
  QuizItem item;
  item.question_id = std::move(id);

  item.option_order = identity(q.options.size());
  if (q.options.size() >= 2 && shuffle_options && q.type != "tf" && q.type != "tfr") {
    std::vector<int32_t> free;
    for (size_t i = 0; i < q.options.size(); ++i) {
      if (!question_has_fixed_option_order(q.options[i])) free.push_back(static_cast<int32_t>(i));
    }
    std::vector<int32_t> shuffled = free;
    quiz_shuffle(rng, shuffled);
    // Fixed options keep their place and the free ones trade places among themselves. With option
    // 3 of four fixed, free {0, 1, 2} shuffled to {2, 0, 1} gives the order {2, 0, 1, 3}.
    for (size_t k = 0; k < free.size(); ++k) item.option_order[free[k]] = shuffled[k];
  }

  item.pair_order = identity(q.pairs.size());
  quiz_shuffle(rng, item.pair_order);

  item.item_order = identity(q.items.size());
  if (item.item_order.size() >= 2) {
    // An order that comes out solved is shuffled again, up to five shuffles in all; after the
    // fifth it is kept as it is.
    for (int tries = 0; tries < 5; ++tries) {
      quiz_shuffle(rng, item.item_order);
      if (!ascending(item.item_order)) break;
    }
  }
  return item;
}

}  // namespace

bool quiz_start(QuizSession& session, Store& s, const QuizOptions& options, int today) {
  quiz_options_copy(session.options, options);
  // Settled before the picker and the generator get the options, so both work from the same seed.
  if (session.options.seed == 0) session.options.seed = quiz_random_seed();
  session.items.clear();
  session.finished = false;

  std::mt19937 rng(session.options.seed);
  std::vector<std::string> ids = quiz_pick_questions(s, session.options, today);
  if (session.options.shuffle) ids = shuffle_by_case(s, std::move(ids), rng);

  session.items.reserve(ids.size());
  for (std::string& id : ids) {
    const json* rec = store_get(s, "questions", id);
    const Question q = rec ? question_from_json(*rec) : Question{};
    session.items.push_back(build_item(q, std::move(id), session.options.shuffle_options, rng));
  }
  session.started_ms = time_now_ms();
  return !session.items.empty();
}

Question quiz_item_question(const QuizSession& session, Store& s, size_t index) {
  const json* rec = store_get(s, "questions", session.items[index].question_id);
  return rec ? question_from_json(*rec) : Question{};
}

void quiz_set_answer(QuizSession& session, size_t index, const StoredAnswer& answer) {
  QuizItem& item = session.items[index];
  if (!item.answer.answered && answer.answered) {
    item.first_answer = answer;
  } else if (item.answer.answered && answer.answered && answer_to_json(item.answer) != answer_to_json(answer)) {
    // Stays set once set: going from A to B and back to A still counts as changed.
    item.changed = true;
  }
  item.answer = answer;
  item.marked = false;
}

AnswerMark quiz_mark_item(QuizSession& session, Store& s, size_t index) {
  QuizItem& item = session.items[index];
  item.mark = answer_mark(quiz_item_question(session, s, index), item.answer, session.options.marking);
  item.marked = true;
  return item.mark;
}

int32_t quiz_seconds_left(const QuizSession& session, int64_t now_ms) {
  if (session.options.time_limit <= 0) return -1;
  // Whole seconds: with a limit of 90 and 30500 ms gone, 60 are left.
  const int64_t left = static_cast<int64_t>(session.options.time_limit) - (now_ms - session.started_ms) / 1000;
  return static_cast<int32_t>(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
}
