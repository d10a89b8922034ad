/*
 * Writes questions with their banks and cases to one JSON file and brings such a file back into
 * the Store. Import has two halves: the reader turns the bytes into plain lists without touching
 * the Store, and a step function then stores them in slices limited by a deadline. Banks go first,
 * then cases, then questions, because each later record looks up the ids of earlier ones in the
 * maps that the job carries from slice to slice. Text in another form is tried as an AI's list of
 * questions, which is saved in one go. Two helpers load questions by id and build one from a JSON
 * item.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"
#include "core/timeid.h"
#include "exchange/questions/ai_questions.h"
#include "exchange/questions/quiz_file.h"
#include "quiz/banks.h"

namespace {

// Written into each export and compared exactly on import, so a changed value would shut out the
// files already written.
constexpr const char* kFormat = "vizivudader-quiz";
// Bounds the list made from a number in the item, so that a huge count can't claim the memory for
// it.
constexpr int64_t kMostItemBlanks = 200;

bool bank_live(Store& s, const std::string& id) { return !id.empty() && store_get(s, "banks", id) != nullptr; }

// A file's id for a new record: kept when it is a record id no deleted
// record holds, else empty (the Store then gives a fresh one).
std::string usable_file_id(Store& s, std::string_view collection, const std::string& id) {
  // Both callers have already dealt with an id that is live in the Store, so an id returned here
  // is free to take.
  if (!quizfile_is_record_id(id) || store_was_deleted(s, collection, id)) return "";
  return id;
}

// The bank a file reference names: the first time, the target when it is
// live, else the bank of the default name.
std::string resolve_bank(Store& s, QuizImportStore& job, const std::string& reference) {
  // The choice is remembered, so all elements with the same reference land in the same bank. Banks
  // listed in the file are already in the map; only references to others get past this line.
  if (auto it = job.banks.find(reference); it != job.banks.end()) return it->second;
  std::string id = bank_live(s, job.target_bank_id) ? job.target_bank_id : quiz_bank_find_or_create(s, job.default_name);
  job.banks[reference] = id;
  return id;
}

QuestionDuplicateIndex& duplicates_of(Store& s, QuizImportStore& job, const std::string& bank_id) {
  // With the latest possible time as its deadline the index doesn't stop part of the way, so the
  // entry can be used right after the call.
  quizfile_import_index_ready(s, job, bank_id, std::chrono::steady_clock::time_point::max());
  return *job.duplicates[bank_id];
}

void store_file_bank(Store& s, QuizImportStore& job, const QuizFileBank& element) {
  const std::string name = element.name ? *element.name : job.default_name;
  // Below a target bank named "Biology" the file's bank "Cells" becomes "Biology::Cells"; without
  // a target it stands on its own.
  const std::string path = job.parent.empty() ? name : job.parent + "::" + name;
  const std::string id = quiz_bank_find_or_create(s, path);
  // Cases and questions refer to the bank by the file's reference, and this entry leads them to
  // the bank's id in the Store.
  job.banks[element.ref] = id;
  json* bank = store_get(s, "banks", id);
  // Options from the file go only to a bank that has none, so settings already made in an existing
  // bank stay. The record is changed in place through the pointer, hence the touch after it.
  if (element.options && bank && !json_find_member(*bank, "options")) {
    (*bank)["options"] = *element.options;
    store_touch(s, "banks", id);
  }
  // The step function counts next_bank up before it calls this, so 1 stands for the first bank of
  // the file, which becomes the bank of the result.
  if (job.next_bank == 1) job.result.bank_id = id;
}

void store_file_case(Store& s, QuizImportStore& job, const QuizFileCase& element) {
  // A case already in the Store is used as it stands; its title and text aren't overwritten from
  // the file.
  if (!element.id.empty() && store_get(s, "cases", element.id)) {
    job.cases[element.id] = element.id;
    return;
  }
  json record = {{"bank_id", resolve_bank(s, job, element.bank_ref)}, {"title", element.title}, {"text", element.text}};
  if (const std::string id = usable_file_id(s, "cases", element.id); !id.empty()) record["id"] = id;
  // The stored id can differ from the file's, so questions have to find their case through this
  // map.
  job.cases[element.id] = json_get_string(store_put(s, "cases", record), "id");
  ++job.result.cases_added;
}

void store_file_question(Store& s, QuizImportStore& job, QuizFileQuestion& element) {
  QuizImportResult& r = job.result;
  Question& q = element.q;
  q.bank_id = resolve_bank(s, job, element.bank_ref);
  if (!q.case_id.empty()) {
    // Until here case_id is the id from the file. A question whose case wasn't among the file's
    // cases goes in without one.
    auto it = job.cases.find(q.case_id);
    q.case_id = it == job.cases.end() ? "" : it->second;
  }
  const std::string& id = element.file_id;
  // The id from the file is set again only once it is known to be that of a stored record or
  // usable for a new one.
  q.id.clear();
  // An own record of this file comes back: unchanged, or saved over once
  // the changed copy is usable.
  if (quizfile_is_record_id(id)) {
    if (const json* stored = store_get(s, "questions", id)) {
      q.id = id;
      // The stored record takes the same way through Question and back, so both sides have the
      // same form and only differences in content count.
      if (question_to_json(question_from_json(*stored)) == question_to_json(q)) {
        // Tested before validation, so an unchanged question counts as already there whether or
        // not it would pass.
        ++r.already_there;
      } else if (!question_validate(q).empty()) {
        ++r.skipped;
      } else {
        // Read before the save, since the pointer leads to the very record that is about to be
        // replaced.
        const std::string old_bank = json_get_string(*stored, "bank_id");
        question_save(s, q);
        ++r.added;
        // The question may have changed its text or its bank, so the indexes of both banks are out
        // of date. They are made again when a later question needs them.
        job.duplicates.erase(old_bank);
        job.duplicates.erase(q.bank_id);
      }
      return;
    }
  }
  if (!question_validate(q).empty()) {
    ++r.skipped;
    return;
  }
  QuestionDuplicateIndex& duplicates = duplicates_of(s, job, q.bank_id);
  // A match under any id counts, so a question that was copied or typed in again isn't stored
  // twice.
  if (!duplicates.find(q, 0.95).empty()) {
    ++r.already_there;
    return;
  }
  q.id = usable_file_id(s, "questions", id);
  const std::string stored_id = json_get_string(question_save(s, q), "id");
  // Later questions of the same file are compared with this one too, so of two alike in one file
  // only the first goes in.
  duplicates.add(stored_id, q);
  ++r.added;
}

}  // namespace

bool quizfile_is_record_id(std::string_view id) {
  // Upper-case hex digits are refused, so an id has only one spelling.
  return id.size() == 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::vector<Question> quizfile_load_questions(Store& s, const std::vector<std::string>& question_ids) {
  std::vector<Question> out;
  out.reserve(question_ids.size());
  for (const std::string& id : question_ids) {
    // The order of the ids is kept, and an id without a record is passed over, so the result can
    // be shorter than the list.
    if (const json* record = store_get(s, "questions", id)) out.push_back(question_from_json(*record));
  }
  return out;
}

std::string quizfile_export_json(Store& s, const std::vector<std::string>& question_ids) {
  json questions = json::array();
  // Sets, so that a bank or case shared by many questions is written once.
  std::set<std::string> bank_ids;
  std::set<std::string> case_ids;
  for (const Question& q : quizfile_load_questions(s, question_ids)) {
    json entry = question_to_json(q);
    // The id and the bank are added beside the question's own fields; the reader takes them back
    // under these two names.
    entry["id"] = q.id;
    entry["bank"] = q.bank_id;
    questions.push_back(std::move(entry));
    bank_ids.insert(q.bank_id);
    if (!q.case_id.empty()) case_ids.insert(q.case_id);
  }
  json banks = json::array();
  for (const std::string& id : bank_ids) {
    const json* bank = store_get(s, "banks", id);
    // A bank that is gone is left out while its questions still name it. On import such a
    // reference falls to resolve_bank.
    if (!bank) continue;
    json entry = {{"id", id}, {"name", json_get_string(*bank, "name")}, {"description", json_get_string(*bank, "description")}};
    if (const json* options = json_find_member(*bank, "options")) entry["options"] = *options;
    banks.push_back(std::move(entry));
  }
  json cases = json::array();
  for (const std::string& id : case_ids) {
    const json* c = store_get(s, "cases", id);
    if (!c) continue;
    cases.push_back({{"id", id},
                     {"bank", json_get_string(*c, "bank_id")},
                     {"title", json_get_string(*c, "title")},
                     {"text", json_get_string(*c, "text")}});
  }
  json file = {{"format", kFormat},           {"version", 1}, {"exported_at", time_now_ms()},
               {"banks", std::move(banks)},   {"cases", std::move(cases)},
               {"questions", std::move(questions)}};
  return json_dump(file, 1);
}

QuizImportRead quizfile_import_read_json(std::string_view bytes) {
  QuizImportRead read;
  read.format = "json";
  const json file = json_parse_safe(text_decode_file_bytes(bytes), 200);
  if (!file.is_object() || json_get_string(file, "format") != kFormat) {
    // Not an own file: perhaps a list of questions from an AI.
    read.reply = aigen_questions_parse(bytes);
    // An error only when neither reading gave a question, so an AI's reply with at least one goes
    // on to be stored.
    if (read.reply.questions.empty()) read.result.error = "This isn't a Vardel Dedur quiz file.";
    return read;
  }
  read.own_file = true;
  const json empty = json::array();
  // A section that is missing or isn't a list acts as an empty one. The reference leads into file
  // or empty, and both outlive the loops below.
  const auto list = [&](const char* key) -> const json& {
    const json* value = json_find_member(file, key);
    return value && value->is_array() ? *value : empty;
  };
  for (const json& element : list("banks")) {
    QuizFileBank bank;
    bank.ref = json_get_string(element, "id");
    // The name stays unset unless it is a string, which lets store_file_bank fall back on the
    // default name.
    if (const json* name = json_find_member(element, "name"); name && name->is_string()) bank.name = name->get<std::string>();
    if (const json* options = json_find_member(element, "options")) bank.options = *options;
    read.file_banks.push_back(std::move(bank));
  }
  for (const json& element : list("cases")) {
    read.file_cases.push_back({json_get_string(element, "id"), json_get_string(element, "bank"),
                               json_get_string(element, "title"), json_get_string(element, "text")});
  }
  for (const json& element : list("questions")) {
    if (!element.is_object()) continue;
    read.file_questions.push_back(
        {question_from_json(element), json_get_string(element, "bank"), json_get_string(element, "id")});
  }
  return read;
}

// Returns true once everything is stored. After false it has to be called again with the same job
// and a new deadline; the counters in the job say where to go on.
bool quizfile_import_store_own_step(Store& s, QuizImportStore& job, std::chrono::steady_clock::time_point deadline) {
  QuizImportRead& read = job.read;
  QuizImportResult& r = job.result;
  if (!read.own_file) {
    // An AI reply's list goes in at once.
    r.bank_id = bank_live(s, job.target_bank_id) ? job.target_bank_id : quiz_bank_find_or_create(s, job.default_name);
    r.added = aigen_save_questions(s, r.bank_id, read.reply, &r.already_there);
    r.messages = read.reply.messages;
    job.done = job.total;
    job.finished = true;
    return true;
  }
  if (!job.begun) {
    job.begun = true;
    // Counted before the first bank can be made, so the difference at the end is the number of new
    // banks.
    job.banks_before = store_count(s, "banks");
    if (const json* bank = bank_live(s, job.target_bank_id) ? store_get(s, "banks", job.target_bank_id) : nullptr)
      job.parent = json_get_string(*bank, "name");
  }
  // The deadline is looked at after an element, not before, so a call with a deadline already past
  // still moves the work forward.
  do {
    if (job.next_bank < read.file_banks.size()) {
      ++job.next_bank;
      store_file_bank(s, job, read.file_banks[job.next_bank - 1]);
    } else if (job.next_case < read.file_cases.size()) {
      store_file_case(s, job, read.file_cases[job.next_case++]);
    } else if (job.next_question < read.file_questions.size()) {
      QuizFileQuestion& element = read.file_questions[job.next_question];
      // A question new to the Store is compared with its bank's questions:
      // their index is read first, over as many slices as it takes.
      const bool comes_back =
          quizfile_is_record_id(element.file_id) && store_get(s, "questions", element.file_id) != nullptr;
      // Returning before next_question moves means that the same question is tried again in the
      // next slice. resolve_bank remembers its choice, so the retry works on the same index.
      if (!comes_back && !quizfile_import_index_ready(s, job, resolve_bank(s, job, element.bank_ref), deadline))
        return false;
      ++job.next_question;
      store_file_question(s, job, element);
      ++job.done;
    } else {
      break;
    }
  } while (std::chrono::steady_clock::now() < deadline);
  // The loop may stop on the deadline just after the last element. Looking at what is left
  // finishes the job in this call instead of asking for an empty one.
  if (job.next_question < read.file_questions.size() || job.next_case < read.file_cases.size() ||
      job.next_bank < read.file_banks.size())
    return false;
  r.banks_made = static_cast<int32_t>(store_count(s, "banks") - job.banks_before);
  job.finished = true;
  return true;
}

QuizImportResult quizfile_import_json(Store& s, std::string_view bytes, const std::string& target_bank_id,
                                      const std::string& default_name) {
  QuizImportStore job = quizfile_import_store_begin(quizfile_import_read_json(bytes), target_bank_id, default_name);
  // Repeats the slices until the job is finished, so the caller gets the whole import from one
  // call.
  while (!quizfile_import_store_step(s, job, std::chrono::hours(1))) {
  }
  return std::move(job.result);
}

// Builds a Question from an item that holds its texts but no key: the right answers aren't set
// here, and where a field needs one it gets a filler.
Question quizfile_question_from_item(const json& item) {
  Question q;
  q.id = json_get_string(item, "id");
  q.type = json_get_string(item, "type", "mcq");
  q.stem = json_get_string(item, "stem");
  const auto texts = [&](const char* key) {
    std::vector<std::string> out;
    const json* value = json_find_member(item, key);
    if (value && value->is_array()) {
      for (const json& e : *value) {
        // Elements that aren't strings are dropped, and the texts after them move up.
        if (e.is_string()) out.push_back(e.get<std::string>());
      }
    }
    return out;
  };
  q.options = texts("options");
  if (q.type == "fill") {
    // A missing count is 1; 0 becomes 1 and 1000 becomes 200.
    const int64_t n = std::clamp<int64_t>(json_get_int64(item, "blanks", 1), 1, kMostItemBlanks);
    // Each blank gets one empty text, so the number of blanks is right although no accepted answer
    // is known.
    q.blanks.assign(static_cast<size_t>(n), std::vector<std::string>{""});
  }
  q.unit = json_get_string(item, "unit");
  q.theme = json_get_string(item, "theme");
  if (const json* stems = json_find_member(item, "stems"); stems && stems->is_array()) {
    for (const json& e : *stems) {
      // The 0 is a filler, as the item's stems are bare texts.
      if (e.is_string()) q.stems.push_back({e.get<std::string>(), 0});
    }
  }
  // Positioned texts: each element's "text" at its "i", out-of-range ones left out.
  const auto placed = [&](const json& list) {
    // The list [{i 1, "b"}, {i 0, "a"}] gives "a", "b". A place no element names stays empty, and
    // of two elements for one place the later wins.
    std::vector<std::string> out(list.size());
    for (const json& e : list) {
      const int64_t i = json_get_int64(e, "i", 0);
      if (i >= 0 && static_cast<size_t>(i) < out.size()) out[static_cast<size_t>(i)] = json_get_string(e, "text");
    }
    return out;
  };
  const json* left = json_find_member(item, "left");
  const json* right = json_find_member(item, "right");
  if (left && right && left->is_array() && right->is_array()) {
    const std::vector<std::string> rights = placed(*right);
    for (size_t k = 0; k < left->size(); ++k) {
      const json& l = (*left)[k];
      // Once the right side is put in place, left k belongs to right k. A right side that is too
      // short leaves the partner empty instead of being read past its end.
      q.pairs.emplace_back(l.is_string() ? l.get<std::string>() : "", k < rights.size() ? rights[k] : "");
    }
  }
  if (const json* items = json_find_member(item, "items"); items && items->is_array()) q.items = placed(*items);
  if (const json* c = json_find_member(item, "case")) q.case_id = c->is_string() ? c->get<std::string>() : "";
  return q;
}
