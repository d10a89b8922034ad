#include "quiz/counts.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <utility>

#include "core/json_util.h"
#include "core/latest_job.h"
#include "core/records.h"
#include "quiz/banks.h"
#include "quiz/index.h"
#include "quiz/pick.h"
#include "quiz/qstate.h"
#include "quiz/question.h"
#include "quiz/snapshot.h"

namespace {

enum Kind : int { kNone = -1, kBanks, kQuestions, kStates, kAttempts };

const std::vector<std::string>& read_collections() {
  static const std::vector<std::string> names = {"banks", "questions", "qstate", "attempts"};
  return names;
}

Kind kind_of(const std::string& collection) {
  if (collection == "questions") return kQuestions;
  if (collection == "qstate") return kStates;
  if (collection == "attempts") return kAttempts;
  if (collection == "banks") return kBanks;
  return kNone;
}

const json* find_live(const Store& s, const std::string& collection, std::string_view id) {
  const auto c = s.collections.find(collection);
  if (c == s.collections.end()) return nullptr;
  const auto r = c->second.find(id);
  if (r == c->second.end() || !r->second.is_object() || json_get_bool(r->second, "deleted", false)) return nullptr;
  return &r->second;
}

// As the pick reads them: validity and bank through question_from_json, the
// flag as question_status reads it.
QuizCountsQuestion read_question(const json& rec) {
  Question q = question_from_json(rec);
  QuizCountsQuestion out;
  out.valid = question_validate(q).empty();
  out.bank_id = std::move(q.bank_id);
  out.flagged = json_get_bool(rec, "flagged", false);
  return out;
}

QuizCountsState read_state(const json& rec) {
  QuizCountsState out;
  // A missing or unreadable "due" gives back whichever default is asked for.
  out.due = json_get_int(rec, "due", 0);
  out.has_due = out.due == json_get_int(rec, "due", 1);
  out.last_ok = json_get_bool(rec, "last_ok", false);
  out.seen = json_get_int64(rec, "seen", 0) != 0;
  return out;
}

void add_to(std::map<int32_t, int32_t>& tally, int32_t key, int sign) {
  auto it = tally.try_emplace(key, 0).first;
  it->second += sign;
  if (it->second == 0) tally.erase(it);
}

// Adds (sign 1) or takes away (-1) what the question with this id gives its
// bank: a valid question counts; its "qstate" may make it due or wrong.
void contribute(QuizCountsData& d, const std::string& id, int sign, std::set<std::string>* touched) {
  const auto q = d.questions.find(id);
  if (q == d.questions.end() || !q->second.valid) return;
  QuizCountsOwn& own = d.own[q->second.bank_id];
  own.questions += sign;
  if (const auto st = d.states.find(id); st != d.states.end()) {
    if (st->second.has_due) {
      add_to(own.due_days, st->second.due, sign);
      own.due_cached_day = INT32_MIN;
    }
    if (!st->second.last_ok && (q->second.flagged || st->second.seen)) own.wrong += sign;
  }
  if (touched) touched->insert(q->second.bank_id);
}

void set_question(QuizCountsData& d, const std::string& id, const json* rec, std::set<std::string>* touched) {
  contribute(d, id, -1, touched);
  if (rec) {
    d.questions.insert_or_assign(id, read_question(*rec));
  } else {
    d.questions.erase(id);
  }
  contribute(d, id, 1, touched);
}

void set_state(QuizCountsData& d, const std::string& id, const json* rec, std::set<std::string>* touched) {
  contribute(d, id, -1, touched);
  if (rec) {
    d.states.insert_or_assign(id, read_state(*rec));
  } else {
    d.states.erase(id);
  }
  contribute(d, id, 1, touched);
}

void set_attempt(QuizCountsData& d, const std::string& id, const json* rec, std::set<std::string>* touched) {
  if (const auto old = d.attempts.find(id); old != d.attempts.end()) {
    if (old->second.pct >= 0) add_to(d.own[old->second.bank_id].pcts, old->second.pct, -1);
    if (touched) touched->insert(old->second.bank_id);
    d.attempts.erase(old);
  }
  if (!rec) return;
  QuizCountsAttempt a{json_get_string(*rec, "bank_id"), records_attempt_best_pct(*rec)};
  if (a.pct >= 0) add_to(d.own[a.bank_id].pcts, a.pct, 1);
  if (touched) touched->insert(a.bank_id);
  d.attempts.emplace(id, std::move(a));
}

void set_bank(QuizCountsData& d, const std::string& id, const json* rec) {
  if (rec) {
    d.banks.insert_or_assign(id, quiz_bank_key(*rec));
  } else {
    d.banks.erase(id);
  }
}

int32_t due_of(QuizCountsOwn& own, int today) {
  if (own.due_cached_day != today) {
    int32_t n = 0;
    for (auto it = own.due_days.begin(); it != own.due_days.end() && it->first <= today; ++it) n += it->second;
    own.due_cached = n;
    own.due_cached_day = today;
  }
  return own.due_cached;
}

void make_trees(QuizCounts& c) {
  c.trees.clear();
  c.holders.clear();
  for (const auto& [root, root_key] : c.data.banks) {
    std::vector<std::string>& tree = c.trees[root];
    for (const auto& [member, key] : c.data.banks) {
      if (!quiz_bank_key_in_tree(key, root_key)) continue;
      tree.push_back(member);
      c.holders[member].push_back(root);
    }
  }
}

QuizBankCounts count_bank(QuizCounts& c, const std::string& bank, int today) {
  QuizBankCounts out;
  for (const std::string& member : c.trees[bank]) {
    const auto own = c.data.own.find(member);
    if (own == c.data.own.end()) continue;
    out.questions += own->second.questions;
    out.due += due_of(own->second, today);
    out.wrong += own->second.wrong;
  }
  if (const auto own = c.data.own.find(bank); own != c.data.own.end() && !own->second.pcts.empty()) {
    out.best_pct = own->second.pcts.rbegin()->first;
  }
  return out;
}

// Every live question for "questions"; due and wrong over the live banks.
QuizBankCounts count_all(QuizCounts& c, int today) {
  QuizBankCounts out;
  out.questions = static_cast<int32_t>(c.data.questions.size());
  for (const auto& [bank, key] : c.data.banks) {
    const auto own = c.data.own.find(bank);
    if (own == c.data.own.end()) continue;
    out.due += due_of(own->second, today);
    out.wrong += own->second.wrong;
  }
  return out;
}

void count_every_bank(QuizCounts& c, int today) {
  c.banks.clear();
  c.banks[""] = count_all(c, today);
  for (const auto& [bank, key] : c.data.banks) c.banks[bank] = count_bank(c, bank, today);
  c.day = today;
}

// Reads one live record of a collection (in id order) into the data; the
// questions' contributions are added once everything is read.
void read_record(QuizCountsData& d, Kind kind, const json& rec) {
  std::string id = json_get_string(rec, "id");
  switch (kind) {
    case kBanks: set_bank(d, id, &rec); break;
    case kQuestions: d.questions.emplace_hint(d.questions.end(), std::move(id), read_question(rec)); break;
    case kStates: d.states.emplace_hint(d.states.end(), std::move(id), read_state(rec)); break;
    case kAttempts: set_attempt(d, id, &rec, nullptr); break;
    case kNone: break;
  }
}

void add_contributions(QuizCountsData& d) {
  for (const auto& [id, q] : d.questions) contribute(d, id, 1, nullptr);
}

void take_slice(QuizCounts& c, const Store& s);

// Reads everything again: at once when the store is small, else on a worker
// over a snapshot taken a slice per refresh (the last counts stay meanwhile).
void full_read(QuizCounts& c, const Store& s, int today) {
  ++c.full_reads;
  if (quiz_snapshot_size(s, read_collections()) <= c.inline_limit) {
    c.data = quiz_counts_read(s);
    c.cursor = store_cursor(s);
    c.built = true;
    make_trees(c);
    count_every_bank(c, today);
    return;
  }
  quiz_snapshot_begin(c.taker, read_collections());
  c.taking = true;
  take_slice(c, s);
}

// Takes the next slice of the snapshot; the whole one goes to a worker.
void take_slice(QuizCounts& c, const Store& s) {
  if (!quiz_snapshot_step(c.taker, s, c.slice)) return;
  c.taking = false;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto task = [snap = std::move(c.taker.snap), cancel]() mutable {
    QuizCountsRead r;
    {
      // The snapshot's handles go on this thread, not where the task is dropped.
      const QuizSnapshot mine = std::move(snap);
      r.cursor = mine.cursor;
      r.data = quiz_counts_read_snapshot(mine, cancel.get());
    }
    r.done = !cancel->load();
    quiz_worker_tidy();
    return r;
  };
  c.cancel = cancel;
  c.job = background_start<QuizCountsRead>(std::move(task));
}

}  // namespace

QuizCounts::~QuizCounts() {
  if (cancel) cancel->store(true);
  if (job.valid()) job.wait();
  if (disposal.valid()) disposal.wait();
}

// The worker's read: the texts parsed one at a time, never kept.
QuizCountsData quiz_counts_read_snapshot(const QuizSnapshot& snap, const std::atomic<bool>* cancel) {
  QuizCountsData d;
  for (size_t k = 0; k < snap.collections.size(); ++k) {
    const Kind kind = kind_of(snap.collections[k].name);
    if (!quiz_snapshot_each_live(snap.collections[k], [&](const json& rec) { read_record(d, kind, rec); }, cancel)) {
      return d;
    }
  }
  add_contributions(d);
  return d;
}

QuizCountsData quiz_counts_read(const Store& s) {
  QuizCountsData d;
  for (const std::string& name : read_collections()) {
    const Kind kind = kind_of(name);
    store_for_each_live(s, name, [&](const json& rec) { read_record(d, kind, rec); });
  }
  add_contributions(d);
  return d;
}

bool quiz_counts_refresh(QuizCounts& c, const Store& s, int today) {
  bool banks_changed = false;
  if (!store_follow(s, c.watch, [&](const std::string& collection, std::string_view) {
        if (collection == "banks") banks_changed = true;
      })) {
    banks_changed = true;
  }

  if (c.taking) {
    take_slice(c, s);
    return banks_changed;
  }
  if (c.job.valid()) {
    if (c.job.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return banks_changed;
    QuizCountsRead r = c.job.get();
    c.cancel.reset();
    if (r.done) {
      // The old data is freed on a worker too: a large store's takes a while.
      if (c.disposal.valid()) c.disposal.wait();
      c.disposal = background_start<void>([old = std::move(c.data)]() mutable {
        old = QuizCountsData{};
        quiz_worker_tidy();
      });
      c.data = std::move(r.data);
      c.cursor = r.cursor;
      c.built = true;
      make_trees(c);
      c.day = INT32_MIN;  // every bank is counted below
    }
  }
  if (!c.built) {
    full_read(c, s, today);
    return banks_changed;
  }

  // What changed since the data was read (the journal may name a record more
  // than once).
  std::vector<std::pair<Kind, std::string>> changed;
  bool bulk = false;
  const bool followed = store_follow(s, c.cursor, [&](const std::string& collection, std::string_view id) {
    const Kind kind = kind_of(collection);
    if (kind == kNone || bulk) return;
    if (changed.size() >= c.bulk_limit) {
      bulk = true;
      return;
    }
    changed.emplace_back(kind, std::string(id));
  });
  if (!followed || bulk) {
    full_read(c, s, today);
    return banks_changed;
  }
  if (changed.empty() && today == c.day) return banks_changed;

  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  std::set<std::string> touched;  // bank ids whose own counts changed
  bool banks_touched = false;
  for (const auto& [kind, id] : changed) {
    const json* rec = find_live(s, read_collections()[kind], id);
    switch (kind) {
      case kBanks:
        set_bank(c.data, id, rec);
        banks_touched = true;
        break;
      case kQuestions: set_question(c.data, id, rec, &touched); break;
      case kStates: set_state(c.data, id, rec, &touched); break;
      case kAttempts: set_attempt(c.data, id, rec, &touched); break;
      case kNone: break;
    }
  }
  if (banks_touched) make_trees(c);
  if (banks_touched || today != c.day) {
    count_every_bank(c, today);
    return banks_changed;
  }
  // Only the banks whose tree holds a touched bank, and the all-banks entry
  // (its question count takes invalid questions too).
  std::set<std::string> recount;
  for (const std::string& bank : touched) {
    if (const auto h = c.holders.find(bank); h != c.holders.end()) recount.insert(h->second.begin(), h->second.end());
  }
  for (const std::string& bank : recount) c.banks[bank] = count_bank(c, bank, today);
  c.banks[""] = count_all(c, today);
  return banks_changed;
}

bool quiz_counts_pending(const QuizCounts& c) { return c.taking || c.job.valid(); }

void quiz_counts_wait(QuizCounts& c, const Store& s) {
  while (c.taking) take_slice(c, s);
  if (c.job.valid()) c.job.wait();
}

QuizBankCounts quiz_counts_of(const QuizCounts& c, const std::string& bank_id) {
  const auto it = c.banks.find(bank_id);
  return it == c.banks.end() ? QuizBankCounts{} : it->second;
}

QuizCountsMap quiz_counts_rebuild(Store& s, int today) {
  QuizCountsMap counts;
  const std::vector<json*> banks = quiz_bank_list(s);

  // One pick per count over every bank, each question then counted for its
  // bank and every listed bank whose tree holds it: the same numbers as a
  // pick per bank, without walking every question once per bank.
  std::unordered_map<std::string, std::vector<QuizBankCounts*>> holders;  // bank id -> the entries it counts for
  QuizBankCounts& all = counts[""];
  for (const json* bank : banks) {
    const std::string id = json_get_string(*bank, "id");
    QuizBankCounts& c = counts[id];
    c.best_pct = records_bank_best_pct(s, id);
    for (const std::string& member : quiz_bank_tree_ids(s, id)) holders[member].push_back(&c);
  }
  const QuizQuestionIndex& index = quiz_question_index(s);
  auto tally = [&](const std::vector<std::string>& question_ids, int32_t QuizBankCounts::*field) {
    for (const std::string& qid : question_ids) {
      const auto entry = index.entries.find(qid);
      if (entry == index.entries.end()) continue;
      const auto it = holders.find(entry->second.bank_id);
      if (it == holders.end()) continue;
      for (QuizBankCounts* c : it->second) ++(c->*field);
    }
  };
  const std::vector<std::string> due = quiz_due_ids(s, {}, today);
  const std::vector<std::string> wrong = quiz_wrong_ids(s, {});
  tally(quiz_pick_questions(s, QuizOptions{}, today), &QuizBankCounts::questions);
  tally(due, &QuizBankCounts::due);
  tally(wrong, &QuizBankCounts::wrong);
  all.questions = static_cast<int32_t>(store_count(s, "questions"));
  all.due = static_cast<int32_t>(due.size());
  all.wrong = static_cast<int32_t>(wrong.size());
  all.best_pct = -1;
  return counts;
}
