/*
 * Stores question banks and their questions, and derives figures from the attempts made on them.
 * Import trims each draft, checks it and compares its key with those already in the bank, then
 * stores what is left. Counts and bests sit in a per-thread cache that records_bank_stats brings
 * up to date before the lookups read it, while recent percentages are worked out afresh on each
 * call.
 */
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/records.h"
#include "core/text.h"

namespace {

// A percentage read from a record is held to 0..100 before it becomes an
// integer, so a wild value can't overflow the conversion.
double clamp_pct(double x) {
  if (!(x >= 0)) return 0;  // NaN too
  return std::min(x, 100.0);
}

}  // namespace

bool QuestionDraft::is_valid() const {
  if (text_trim(stem).empty()) return false;
  if (options.size() < 2 || options.size() > 10) return false;
  for (const std::string& o : options) {
    if (text_trim(o).empty()) return false;
  }
  return answer >= 0 && static_cast<size_t>(answer) < options.size();
}

json& records_add_bank(Store& s, const std::string& name, const std::string& description) {
  json bank = {{"name", name}, {"description", description}};
  return store_put(s, "banks", bank);
}

json& records_add_bank_question(Store& s, const std::string& bank_id, const QuestionDraft& draft) {
  json question = {{"bank_id", bank_id},
                   {"stem", draft.stem},
                   {"options", draft.options},
                   {"answer", draft.answer},
                   {"explanation", draft.explanation}};
  return store_put(s, "questions", question);
}

QuestionDraft records_question_draft_from_json(const json& value) {
  QuestionDraft d;
  const std::string kind = json_get_string(value, "type", "mcq");
  d.stem = json_get_string(value, "stem");
  // A kind other than these three keeps only its stem, so is_valid later refuses the draft for
  // want of options. A missing kind reads as mcq, and a missing answer as 0, the first option.
  if (kind != "mcq" && kind != "tf" && kind != "tfr") return d;
  d.explanation = json_get_string(value, "explanation");
  d.answer = json_get_int(value, "answer", 0);
  if (value.is_object()) {
    auto it = value.find("options");
    if (it != value.end() && it->is_array()) {
      for (const json& o : *it) {
        if (o.is_string()) d.options.push_back(o.get<std::string>());
      }
    }
  }
  return d;
}

std::string records_question_key(const QuestionDraft& draft) {
  std::string key = text_lower(text_trim(draft.stem));
  for (const std::string& o : draft.options) {
    // The separator marks where each option starts: without it, the options "ab", "c" and "a",
    // "bc" would give the same key. The answer is not part of the key, so drafts that differ only
    // there count as duplicates.
    key.push_back('\x1f');
    key += text_lower(text_trim(o));
  }
  return key;
}

int records_add_questions(Store& s, const std::string& bank_id, const std::vector<QuestionDraft>& drafts,
                          int* skipped, const std::string& bank_name, std::string* bank_id_used) {
  std::string id = bank_id;
  // The bank is settled before any draft is looked at, so a new one stays even when every draft is
  // rejected.
  if (id.empty() || !store_get(s, "banks", id)) {
    std::string name = text_trim(bank_name);
    if (name.empty()) name = "Imported";
    id = json_get_string(records_add_bank(s, name, ""), "id");
  }
  if (bank_id_used) *bank_id_used = id;

  std::unordered_set<std::string> keys;
  for (const json* q : store_list(s, "questions", [&](const json& r) { return json_get_string(r, "bank_id") == id; })) {
    keys.insert(records_question_key(records_question_draft_from_json(*q)));
  }

  int added = 0, rejected = 0;
  for (const QuestionDraft& draft : drafts) {
    QuestionDraft copy = draft;
    copy.stem = text_trim(copy.stem);
    copy.explanation = text_trim(copy.explanation);
    for (std::string& o : copy.options) o = text_trim(o);
    // Validity is tested first so that a bad draft's key never enters the set; the insert then
    // fails for a key from the bank or from an earlier draft in the same list.
    if (copy.is_valid() && keys.insert(records_question_key(copy)).second) {
      records_add_bank_question(s, id, copy);
      ++added;
    } else {
      ++rejected;
    }
  }
  if (skipped) *skipped = rejected;
  return added;
}

namespace {

// Takes the question out of its old bank's count, then adds it to its present one; null only takes
// it out. A question moved from a bank of 3 to one of 5 leaves 2 and 6.
void bank_stats_count(BankStats& stats, std::string_view question_id, const json* question) {
  auto at = stats.question_bank.find(std::string(question_id));
  if (at != stats.question_bank.end()) {
    auto n = stats.question_counts.find(at->second);
    // The two maps change together, so an id found in question_bank has a count of at least 1
    // here.
    if (--n->second == 0) stats.question_counts.erase(n);
    stats.question_bank.erase(at);
  }
  if (!question) return;
  std::string bank = json_get_string(*question, "bank_id");
  ++stats.question_counts[bank];
  stats.question_bank.emplace(question_id, std::move(bank));
}

void bank_stats_best(BankStats& stats, const Store& s) {
  // A maximum can't be undone when its attempt is changed or deleted, so the bests start from
  // nothing.
  stats.best_pct.clear();
  store_for_each_live(s, "attempts", [&](const json& a) {
    const int pct = records_attempt_best_pct(a);
    if (pct < 0) return;
    auto [it, inserted] = stats.best_pct.try_emplace(json_get_string(a, "bank_id"), pct);
    if (!inserted) it->second = std::max(it->second, pct);
  });
}

}  // namespace

const BankStats& records_bank_stats(const Store& s) {
  thread_local BankStats stats;
  bool attempts = false;
  const bool followed = store_follow(s, stats.cursor, [&](const std::string& collection, std::string_view id) {
    if (collection == "questions") bank_stats_count(stats, id, store_get(s, "questions", id));
    else if (collection == "attempts") attempts = true;
  });
  if (!followed) {
    stats.question_bank.clear();
    stats.question_counts.clear();
    if (const StoreCollection* questions = store_collection(s, "questions")) {
      for (const auto& [id, q] : *questions) {
        if (q.is_object() && !json_get_bool(q, "deleted", false)) bank_stats_count(stats, id, &q);
      }
    }
  }
  if (!followed || attempts) bank_stats_best(stats, s);
  return stats;
}

int records_attempt_best_pct(const json& a) {
  if (!json_get_bool(a, "full", true)) return -1;
  const int total = json_get_int(a, "total", 0);
  const int score = json_get_int(a, "score", 0);
  // The limit on total keeps score * 100 within int, at most 10,000,000.
  if (total < 1 || total > 100000 || score < 0 || score > total) return -1;
  // Rounds down, as the integer division below does: 2 of 3 gives 66, and a stored 99.9 gives 99.
  if (a.contains("pct")) return static_cast<int>(std::floor(clamp_pct(json_get_double(a, "pct", 0))));
  return score * 100 / total;
}

int64_t records_bank_question_count(const Store& s, const std::string& bank_id) {
  const auto& counts = records_bank_stats(s).question_counts;
  auto it = counts.find(bank_id);
  return it == counts.end() ? 0 : it->second;
}

int records_bank_best_pct(const Store& s, const std::string& bank_id) {
  const auto& best = records_bank_stats(s).best_pct;
  auto it = best.find(bank_id);
  return it == best.end() ? -1 : it->second;
}

std::vector<int> records_recent_attempt_pcts(const Store& s, std::string_view bank_id, int n) {
  std::vector<int> out;
  if (n <= 0) return out;
  std::vector<const json*> attempts;
  store_for_each_live(s, "attempts", [&](const json& a) {
    // A total above 0 keeps the division below defined. Attempts that are not full are taken too.
    if (json_get_string(a, "bank_id") == bank_id && json_get_double(a, "total", 0) > 0) attempts.push_back(&a);
  });
  std::sort(attempts.begin(), attempts.end(), [](const json* a, const json* b) {
    return json_get_int64(*a, "at", 0) > json_get_int64(*b, "at", 0);
  });
  for (const json* a : attempts) {
    if (static_cast<int>(out.size()) >= n) break;
    double x = a->contains("pct") ? json_get_double(*a, "pct", 0)
                                  : json_get_double(*a, "score", 0) * 100 / json_get_double(*a, "total", 0);
    // Rounds to the nearest, unlike the best: 2 of 3 gives 67 here.
    out.push_back(static_cast<int>(std::round(clamp_pct(x))));
  }
  return out;
}
