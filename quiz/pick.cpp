/*
 * Chooses the question ids of a quiz. A given id list is only checked for usable questions;
 * otherwise the question index is filtered by bank, kind, difficulty, topic and mode, sorted by
 * creation time, and cut down to the wanted count. The cut follows the blueprint weights, the
 * earliest due days, or a shuffle. One generator serves all the draws of a pick, so the number and
 * order of draws decide what a given seed yields.
 */
#include "quiz/pick.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <sys/random.h>

#include "core/text.h"
#include "quiz/banks.h"
#include "quiz/exam_settings.h"
#include "quiz/index.h"
#include "quiz/question.h"

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool any_tag_matches(const std::vector<std::string>& tags, std::string_view wanted) {
  for (const std::string& t : tags) {
    if (quiz_tag_matches(t, wanted)) return true;
  }
  return false;
}

// The generator is seeded only when the pick first draws.
struct LazyRng {
  uint32_t seed;
  std::optional<std::mt19937> rng;
  std::mt19937& get() {
    // Seed 0 takes a fresh seed from the system, so such a pick cannot be repeated. The generator
    // is kept, so later calls continue the same sequence.
    if (!rng) rng.emplace(seed != 0 ? seed : quiz_random_seed());
    return *rng;
  }
};

using Candidate = const QuizQuestionEntry*;

bool passes_mode(Store& s, const std::string& id, const QuizQuestionEntry& e, const std::string& mode, int today) {
  if (mode.empty()) return true;
  if (mode == "due") {
    const json* st = store_get(s, "qstate", id);
    // The default of tomorrow keeps a record without "due" out of the pick; a question with no
    // record is not due either.
    return st && json_get_int(*st, "due", today + 1) <= today;
  }
  if (mode == "flagged") return e.flagged;
  if (mode == "reported") return e.reported;
  const std::string status = question_status(s, id);
  if (status == mode) return true;
  // A question whose status reads "flagged" may also have been answered wrongly, so its record
  // decides. A missing "last_ok" counts as wrong, a missing record does not.
  if (mode == "wrong" && status == "flagged") {
    const json* st = store_get(s, "qstate", id);
    return st && !json_get_bool(*st, "last_ok", false);
  }
  return false;
}

bool passes_filters(Store& s, const QuizOptions& o, const std::string& id, const QuizQuestionEntry& e, int today) {
  if (!e.valid) return false;
  if (!o.kinds.empty() && std::find(o.kinds.begin(), o.kinds.end(), e.type) == o.kinds.end()) return false;
  if (o.difficulty != 0 && o.difficulty != e.difficulty) return false;
  // One matching topic is enough; the wanted tags are alternatives.
  if (!o.tags.empty()) {
    bool any = false;
    for (const std::string& w : o.tags) {
      if (any_tag_matches(e.tags, w)) {
        any = true;
        break;
      }
    }
    if (!any) return false;
  }
  return passes_mode(s, id, e, o.mode, today);
}

std::vector<std::string> pick_listed(Store& s, const QuizOptions& o) {
  std::vector<std::string> out;
  // Repeated ids stay repeated, and the count, mode and other filters play no part here.
  for (const std::string& id : o.question_ids) {
    const json* rec = store_get(s, "questions", id);
    if (!rec) continue;
    if (question_validate(question_from_json(*rec)).empty()) out.push_back(id);
  }
  return out;
}

std::set<std::string, std::less<>> bank_set(Store& s, const QuizOptions& o) {
  std::set<std::string, std::less<>> banks;
  bool every = o.bank_ids.empty();
  for (const std::string& id : o.bank_ids) {
    // One empty id widens the choice to every bank, whatever else is listed.
    if (id.empty()) {
      every = true;
      continue;
    }
    // The set absorbs overlaps, as when a bank is listed together with one inside it.
    for (std::string& b : quiz_bank_tree_ids(s, id)) banks.insert(std::move(b));
  }
  if (every) {
    store_for_each_live(s, "banks", [&](const json& b) { banks.insert(json_get_string(b, "id")); });
  }
  return banks;
}

std::vector<std::string> pick_blueprint(const QuizOptions& o, const std::vector<Candidate>& cands, LazyRng& rng) {
  const size_t target = std::min(static_cast<size_t>(o.count), cands.size());
  int64_t sum = 0;
  for (const auto& [tag, weight] : o.blueprint) sum += weight;
  // Weights adding up to 100 or less are percentages, and what they leave open is filled from the
  // remaining questions. With a target of 20, weights 30 and 50 give 6 and 10, leaving 4. Larger
  // sums are scaled: 100 and 100 give divisor 200 and 10 each.
  const double divisor = sum >= 101 ? static_cast<double>(sum) : 100.0;

  std::vector<char> taken(cands.size(), 0);
  std::vector<std::string> out;
  std::vector<size_t> pool;
  for (const auto& [tag, weight] : o.blueprint) {
    const int64_t product = static_cast<int64_t>(weight) * static_cast<int64_t>(target);
    const double share = std::round(static_cast<double>(product) / divisor);
    pool.clear();
    for (size_t i = 0; i < cands.size(); ++i) {
      // A question with several matching tags is used up by the first topic that takes it, in the
      // map's tag order.
      if (!taken[i] && any_tag_matches(cands[i]->tags, tag)) pool.push_back(i);
    }
    // The shuffle comes before the share test, so a topic with no share still uses up draws.
    // Swapping the two steps would change the picks for existing seeds.
    quiz_shuffle(rng.get(), pool);
    // This also keeps a negative share away from the cast to size_t.
    if (share < 1) continue;
    const size_t n = std::min(pool.size(), static_cast<size_t>(share));
    for (size_t k = 0; k < n; ++k) {
      taken[pool[k]] = 1;
      out.push_back(cands[pool[k]]->id);
    }
  }
  // Topics with too few questions are made up here as well, from whatever is left.
  pool.clear();
  for (size_t i = 0; i < cands.size(); ++i) {
    if (!taken[i]) pool.push_back(i);
  }
  quiz_shuffle(rng.get(), pool);
  for (size_t k = 0; k < pool.size() && out.size() < target; ++k) out.push_back(cands[pool[k]]->id);
  return out;
}

}  // namespace

void quiz_options_copy(QuizOptions& to, const QuizOptions& from) { to = from; }

bool quiz_tag_matches(std::string_view question_tag, std::string_view wanted) {
  if (question_tag.size() == wanted.size()) return equal_nocase(question_tag, wanted);
  // "Cardio::ECG" lies under "cardio", while "Cardiology" does not, because "::" must follow the
  // wanted part.
  return question_tag.size() > wanted.size() + 1 && equal_nocase(question_tag.substr(0, wanted.size()), wanted) &&
         question_tag.substr(wanted.size(), 2) == "::";
}

uint32_t quiz_random_seed() {
  uint32_t value = 0;
  if (getrandom(&value, sizeof value, 0) == static_cast<ssize_t>(sizeof value)) return value;
  std::random_device dev;
  return static_cast<uint32_t>(dev());
}

uint32_t quiz_random_upto(std::mt19937& rng, uint32_t m) {
  if (m == 0) return 0;
  // Drawing again keeps the result uniform where a remainder would favour low values. For m = 5
  // the width is 3 and the mask 7, so 6 and 7 are thrown away. Width 32 needs its own mask because
  // shifting a 32-bit value by 32 is undefined.
  const int w = std::bit_width(m);
  const uint32_t mask = w >= 32 ? 0xFFFFFFFFu : ((1u << w) - 1u);
  for (;;) {
    const uint32_t v = static_cast<uint32_t>(rng()) & mask;
    if (v <= m) return v;
  }
}

std::vector<std::string> quiz_pick_questions(Store& s, const QuizOptions& options, int today) {
  if (!options.question_ids.empty()) return pick_listed(s, options);

  const auto banks = bank_set(s, options);
  if (banks.empty()) return {};
  // The index is in id order; a stable sort by "created_at" keeps it for ties.
  std::vector<Candidate> cands;
  for (const auto& [id, entry] : quiz_question_index(s).entries) {
    // The candidates point into the index entries, so the index must stay unchanged until their
    // ids are copied out.
    if (banks.count(entry.bank_id) && passes_filters(s, options, id, entry, today)) cands.push_back(&entry);
  }
  std::stable_sort(cands.begin(), cands.end(), [](Candidate a, Candidate b) { return a->created_at < b->created_at; });

  LazyRng rng{options.seed, {}};
  // A blueprint takes precedence over the due-day order below, even in "due" mode.
  if (!options.blueprint.empty() && options.count > 0) return pick_blueprint(options, cands, rng);

  std::vector<std::string> out;
  // When the count covers all the candidates, nothing is drawn and they stay in creation order.
  if (options.count > 0 && static_cast<size_t>(options.count) < cands.size()) {
    out.reserve(static_cast<size_t>(options.count));
    if (options.mode == "due") {
      std::vector<std::pair<int, Candidate>> by_due;
      by_due.reserve(cands.size());
      for (Candidate c : cands) {
        const json* st = store_get(s, "qstate", c->id);
        by_due.emplace_back(st ? json_get_int(*st, "due", 0) : 0, c);
      }
      // Questions due on the same day keep their creation order, so this branch needs no random
      // draw.
      std::stable_sort(by_due.begin(), by_due.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (int k = 0; k < options.count; ++k) out.push_back(by_due[k].second->id);
      return out;
    }
    quiz_shuffle(rng.get(), cands);
    for (int k = 0; k < options.count; ++k) out.push_back(cands[k]->id);
    return out;
  }
  out.reserve(cands.size());
  for (Candidate c : cands) out.push_back(c->id);
  return out;
}
