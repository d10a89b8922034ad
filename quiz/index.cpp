/*
 * Keeps parsed copies of the question and attempt records, one set per thread, and on each call
 * reads again just the records the Store reports as changed. Questions live in a map by id, with a
 * flat array of slots pointing into it, and attempt items refer to questions by slot number. When
 * a question comes or goes the layout number changes, which makes quiz_attempt_index look up the
 * slots of every attempt again. For that reason it refreshes the question index before its own
 * entries.
 */
#include "quiz/index.h"

#include <algorithm>

#include "core/text.h"
#include "quiz/question.h"

namespace {

// Versions and layouts share this counter. It starts at 1, which leaves 0 free to mean "none yet".
uint64_t next_number() {
  thread_local uint64_t n = 0;
  return ++n;
}

void read_question(QuizQuestionEntry& e, const json& rec) {
  Question q = question_from_json(rec);
  // Validation needs the whole question, so it runs before the moves below empty parts of it.
  e.valid = question_validate(q).empty();
  e.bank_id = std::move(q.bank_id);
  e.created_at = q.created_at;
  const std::vector<std::string>& kinds = question_kind_ids();
  // A type not in the list gets kinds.size(), one past the last valid index.
  e.kind = static_cast<int>(std::find(kinds.begin(), kinds.end(), q.type) - kinds.begin());
  e.type = std::move(q.type);
  e.difficulty = q.difficulty;
  e.tags = std::move(q.tags);
  e.flagged = q.flagged;
  e.reported = !text_trim(q.report).empty();
  e.version = next_number();
}

// Numbers are handed out in order of first sight, so names[number] always leads back to the text:
// the first text gets 0, the next new one 1.
uint32_t number_of(std::map<std::string, uint32_t, std::less<>>& numbers, std::vector<std::string>& names,
                   const std::string& text) {
  auto it = numbers.find(text);
  if (it != numbers.end()) return it->second;
  names.push_back(text);
  return numbers.emplace(text, static_cast<uint32_t>(names.size() - 1)).first->second;
}

// Reads the record into its entry, making the entry when the id is new.
void put_question(QuizQuestionIndex& idx, const std::string& id, const json& rec) {
  auto it = idx.entries.find(id);
  if (it == idx.entries.end()) {
    it = idx.entries.emplace_hint(idx.entries.end(), id, QuizQuestionEntry{});
    it->second.id = id;
    // A new entry takes a slot at the end; slots of removed questions are not reused before a
    // rebuild.
    it->second.slot = static_cast<uint32_t>(idx.slots.size());
    idx.slots.emplace_back();
    idx.layout = next_number();
  }
  QuizQuestionEntry& e = it->second;
  read_question(e, rec);
  QuizQuestionSlot& slot = idx.slots[e.slot];
  // Nodes of a std::map stay where they are, so this pointer holds until the entry is erased.
  slot.entry = &e;
  slot.bank = number_of(idx.bank_numbers, idx.bank_ids, e.bank_id);
  slot.kind = e.kind;
  // A question read again gets a new range; the old one is left behind until
  // the next rebuild.
  slot.tag_begin = static_cast<uint32_t>(idx.slot_tags.size());
  slot.tag_count = static_cast<uint32_t>(e.tags.size());
  for (const std::string& tag : e.tags) idx.slot_tags.push_back(number_of(idx.tag_numbers, idx.tag_names, tag));
}

double attempt_percent(const json& attempt) {
  // A "pct" that is present but not a number counts as 0; the score is used only when the key is
  // missing, so 7 of 20 gives 35.
  auto it = attempt.find("pct");
  if (it != attempt.end()) return it->is_number() ? it->get<double>() : 0.0;
  const int64_t total = json_get_int64(attempt, "total", 0);
  if (total == 0) return 0;
  return 100.0 * static_cast<double>(json_get_int64(attempt, "score", 0)) / static_cast<double>(total);
}

// Items without an answer are left out: nothing reads them.
QuizAttemptEntry read_attempt(const json& rec) {
  QuizAttemptEntry a;
  a.bank_id = json_get_string(rec, "bank_id");
  a.banks = json_get_string_list(rec, "banks");
  a.at = json_get_int64(rec, "at", 0);
  a.day = json_get_int(rec, "day", 0);
  a.pct = attempt_percent(rec);
  auto items = rec.find("items");
  if (items == rec.end() || !items->is_array()) return a;
  for (const json& item : *items) {
    // An item that isn't an object yields its own end(), which the next test skips.
    auto r = item.is_object() ? item.find("r") : item.end();
    if (r == item.end() || !json_get_bool(*r, "answered", false)) continue;
    QuizAttemptItem it;
    it.conf = std::clamp(json_get_int(*r, "conf", 0), 0, 3);
    it.f = std::clamp(json_get_double(item, "f", 0), 0.0, 1.0);
    it.ms = std::max<int64_t>(0, json_get_int64(item, "ms", 0));
    if (auto first = item.find("first"); first != item.end()) {
      // The changed answers sit in a list of their own and the item keeps just an index. Their
      // marked_version starts at 0, which no question version equals.
      it.first = static_cast<uint32_t>(a.firsts.size());
      a.firsts.push_back({answer_from_json(*first)});
    }
    a.items.push_back(it);
    // Must stay in step with items: resolve pairs the two lists by position.
    a.question_ids.push_back(json_get_string(item, "q"));
  }
  return a;
}

void resolve(const QuizQuestionIndex& questions, QuizAttemptEntry& a) {
  for (size_t i = 0; i < a.items.size(); ++i) {
    auto q = questions.entries.find(a.question_ids[i]);
    a.items[i].slot = q == questions.entries.end() ? kQuizNone : q->second.slot;
  }
}

}  // namespace

const QuizQuestionIndex& quiz_question_index(Store& s) {
  thread_local QuizQuestionIndex idx;
  std::vector<std::string> changed;
  // The callback only gathers ids; records are read once following is done. An id listed twice is
  // simply read twice.
  const bool followed = store_follow(s, idx.cursor, [&](const std::string& collection, std::string_view id) {
    if (collection == "questions") changed.emplace_back(id);
  });
  if (!followed || !idx.built) {
    idx = QuizQuestionIndex{};
    // The reset above wiped the cursor, so it is taken anew before the records are read.
    idx.cursor = store_cursor(s);
    idx.layout = next_number();
    store_for_each_live(s, "questions", [&](const json& rec) { put_question(idx, json_get_string(rec, "id"), rec); });
    idx.built = true;
    return idx;
  }
  for (const std::string& id : changed) {
    if (const json* rec = store_get(s, "questions", id)) {
      // Reading a known question again keeps its slot and the layout, so resolved attempts stay
      // valid.
      put_question(idx, id, *rec);
    } else if (auto gone = idx.entries.find(id); gone != idx.entries.end()) {
      // The slot is emptied before the erase, as its pointer would otherwise outlive the entry.
      // The slot itself stays, so the other numbers don't shift.
      idx.slots[gone->second.slot].entry = nullptr;
      idx.entries.erase(gone);
      idx.layout = next_number();
    }
  }
  return idx;
}

QuizAttemptIndex& quiz_attempt_index(Store& s) {
  thread_local QuizAttemptIndex idx;
  const QuizQuestionIndex& questions = quiz_question_index(s);
  std::vector<std::string> changed;
  const bool followed = store_follow(s, idx.cursor, [&](const std::string& collection, std::string_view id) {
    if (collection == "attempts") changed.emplace_back(id);
  });
  if (!followed || !idx.built) {
    idx.entries.clear();
    store_for_each_live(s, "attempts", [&](const json& rec) {
      idx.entries.emplace_hint(idx.entries.end(), json_get_string(rec, "id"), read_attempt(rec));
    });
    idx.built = true;
    // No layout is ever 0, so this forces the full resolve below.
    idx.resolved_layout = 0;
  } else {
    for (const std::string& id : changed) {
      if (const json* rec = store_get(s, "attempts", id)) {
        QuizAttemptEntry& a = idx.entries.insert_or_assign(id, read_attempt(*rec)).first->second;
        // If the layouts differ, the loop below resolves this attempt along with the rest.
        if (idx.resolved_layout == questions.layout) resolve(questions, a);
      } else {
        idx.entries.erase(id);
      }
    }
  }
  if (idx.resolved_layout != questions.layout) {
    for (auto& [id, a] : idx.entries) resolve(questions, a);
    idx.resolved_layout = questions.layout;
  }
  return idx;
}
