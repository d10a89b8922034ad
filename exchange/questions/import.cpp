/*
 * Works out which format a question file has, has the matching reader turn it into questions, and
 * puts those into a bank of the Store. Reading and storing are separate: quizfile_import_read
 * touches no Store, while the storing runs in time-limited steps over a QuizImportStore job that
 * carries all progress between calls. A step first builds the bank's duplicate index, then saves
 * questions one by one, replacing case texts with record ids. quizfile_import runs the whole chain
 * in one call, and a shared package is rewritten with fresh ids and sent down the same path.
 */
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/text.h"
#include "core/timeid.h"
#include "exchange/questions/ai_questions.h"
#include "exchange/questions/formats.h"
#include "exchange/questions/quiz_file.h"
#include "quiz/banks.h"

namespace {

bool has_unescaped_brace(std::string_view text) { return gift_find_unescaped(text, '{', 0).has_value(); }

std::string count_words(int32_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

}  // namespace

// The order of the tests matters: file extension and signature are cheap and come first, and the
// text is decoded only when they decide nothing. The result is empty when nothing fits, which
// quizfile_import_read reports as an error.
std::string quizfile_detect_format(std::string_view path, std::string_view bytes) {
  const std::string ext = file_extension_lower(path);
  const bool zip = bytes.size() >= 5 && bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4);
  if (ext == ".json") return "json";
  if (zip || ext == ".xml" || ext == ".qti") return "qti";
  if (bytes.find("<questestinterop") != std::string_view::npos) return "qti";
  if (ext == ".gift") return "gift";
  if (ext == ".csv" || ext == ".tsv") return "csv";
  if (ext == ".md" || ext == ".markdown") return "markdown";
  const std::string text = text_decode_file_bytes(bytes);
  if (text.find("ANSWER:") != std::string::npos) return "aiken";
  // A brace alone is too common in ordinary text, so a typical answer start or a "~" must be
  // present as well.
  if (has_unescaped_brace(text) && (text.find("{=") != std::string::npos || text.find("{T") != std::string::npos ||
                                    text.find("{F") != std::string::npos || text.find('~') != std::string::npos)) {
    return "gift";
  }
  if (text.find("## ") != std::string::npos && text.find("- [") != std::string::npos) return "markdown";
  // Plain text with no other signs is tried as CSV.
  return ext == ".txt" ? "csv" : "";
}

QuizImportRead quizfile_import_read(std::string_view bytes, std::string_view path) {
  const std::string format = quizfile_detect_format(path, bytes);
  // JSON fills its own fields of the result, so it skips the check for empty `questions` below.
  if (format == "json") return quizfile_import_read_json(bytes);
  QuizImportRead read;
  read.format = format;
  QuizImportResult& r = read.result;
  if (format == "aiken") {
    read.questions = aiken_import(bytes, &r.messages);
  } else if (format == "gift") {
    read.questions = gift_import(bytes, &r.messages);
  } else if (format == "markdown") {
    read.questions = quizfile_import_markdown(bytes, &r.messages);
  } else if (format == "csv") {
    read.questions = quizfile_import_csv(bytes, &r.messages);
  } else if (format == "qti") {
    read.questions = qti_import(bytes, &r.messages);
  } else {
    r.error =
        "Couldn't tell what format this is (Vardel Dedur .json, CSV, Aiken, GIFT, QTI .zip/.xml or Markdown).";
    return read;
  }
  if (read.questions.empty()) {
    r.error = "No questions found in the file.";
    // The first rejected item usually explains why nothing was usable.
    if (!r.messages.empty()) r.error += " " + r.messages.front();
  }
  return read;
}

QuizImportStore quizfile_import_store_begin(QuizImportRead read, std::string target_bank_id,
                                            std::string default_name) {
  QuizImportStore job;
  job.read = std::move(read);
  job.target_bank_id = std::move(target_bank_id);
  job.default_name = std::move(default_name);
  // From here on the result lives in the job; the one inside `read` has been moved from.
  job.result = std::move(job.read.result);
  job.total = job.read.format != "json" ? job.read.questions.size()
              : job.read.own_file       ? job.read.file_questions.size()
                                        : job.read.reply.questions.size();
  // A failed read is finished from the start, so the first step returns true without touching the
  // Store.
  if (!job.result.error.empty()) {
    job.total = 0;
    job.finished = true;
  }
  return job;
}

// Call again until it returns true. JSON jobs go to their own step function; the rest is for the
// other formats.
bool quizfile_import_store_step(Store& s, QuizImportStore& job, std::chrono::microseconds budget) {
  if (job.finished) return true;
  const auto deadline = std::chrono::steady_clock::now() + budget;
  if (job.read.format == "json") return quizfile_import_store_own_step(s, job, deadline);
  QuizImportResult& r = job.result;
  std::vector<Question>& questions = job.read.questions;
  if (!job.begun) {
    job.begun = true;
    // Counted before a bank may be created, so the difference at the end shows the new one.
    // `begun` keeps this from running again in later steps.
    job.banks_before = store_count(s, "banks");
    const bool target_live = !job.target_bank_id.empty() && store_get(s, "banks", job.target_bank_id);
    r.bank_id = target_live ? job.target_bank_id
                            : quiz_bank_find_or_create(s, job.default_name.empty() ? "Imported" : job.default_name);
  }
  // No question is saved before the index is complete, or duplicates in the unread part would be
  // missed.
  if (!quizfile_import_index_ready(s, job, r.bank_id, deadline)) return false;
  QuestionDuplicateIndex& duplicates = *job.duplicates[r.bank_id];
  // Tests the clock after the work, so each call that gets here handles at least one question even
  // with no time left.
  do {
    if (job.next_question >= questions.size()) break;
    Question& q = questions[job.next_question++];
    ++job.done;
    q.id.clear();
    q.bank_id = r.bank_id;
    if (!q.case_id.empty()) {
      // Until now `case_id` holds the case text itself. Questions with the same text share one
      // record, also across steps, because the map is part of the job.
      auto it = job.cases.find(q.case_id);
      if (it == job.cases.end()) {
        json record = {{"bank_id", r.bank_id}, {"title", text_one_line(q.case_id, 40)}, {"text", q.case_id}};
        it = job.cases.emplace(q.case_id, json_get_string(store_put(s, "cases", record), "id")).first;
        ++r.cases_added;
      }
      q.case_id = it->second;
    }
    if (!duplicates.find(q, 0.95).empty()) {
      ++r.already_there;
      continue;
    }
    // Adding the saved question to the index lets a repeat later in the same file be found too.
    duplicates.add(json_get_string(question_save(s, q), "id"), q);
    ++r.added;
  } while (std::chrono::steady_clock::now() < deadline);
  if (job.next_question < questions.size()) return false;
  // The readers leave one message per rejected item, so their number is the number skipped.
  r.skipped = static_cast<int32_t>(r.messages.size());
  r.banks_made = static_cast<int32_t>(store_count(s, "banks") - job.banks_before);
  job.finished = true;
  return true;
}

bool quizfile_import_index_ready(Store& s, QuizImportStore& job, const std::string& bank_id,
                                 std::chrono::steady_clock::time_point deadline) {
  std::unique_ptr<QuestionDuplicateIndex>& index = job.duplicates[bank_id];
  // `scan_bank` names the bank whose scan is still under way. An index that exists for any other
  // bank is complete.
  if (index && job.scan_bank != bank_id) return true;
  if (!index) {
    Store none;
    // Built on an empty Store so that the constructor has nothing to read; the loop below adds the
    // real questions in slices.
    index = std::make_unique<QuestionDuplicateIndex>(none, bank_id);
    job.scan_bank = bank_id;
    job.scan_after.clear();
    job.scan_started = false;
  }
  // The bank's questions in id order, as the index reads them at once.
  const StoreCollection* questions = store_collection(s, "questions");
  if (questions) {
    // Resumes by key, not by a kept iterator, since the Store may change between steps.
    auto it = job.scan_started ? questions->upper_bound(job.scan_after) : questions->begin();
    job.scan_started = true;
    for (size_t n = 1; it != questions->end(); ++it, ++n) {
      const json& record = it->second;
      if (record.is_object() && !json_get_bool(record, "deleted", false) &&
          json_get_string(record, "bank_id") == bank_id)
        index->add(json_get_string(record, "id"), question_from_json(record));
      // Reads the clock only every 256 records, which also guarantees progress on each call. It
      // doesn't pause after the last record, as nothing would be left to do.
      if (n % 256 == 0 && std::next(it) != questions->end() && std::chrono::steady_clock::now() >= deadline) {
        job.scan_after = it->first;
        return false;
      }
    }
  }
  job.scan_bank.clear();
  return true;
}

QuizImportResult quizfile_import(Store& s, std::string_view bytes, std::string_view path,
                                 const std::string& target_bank_id, const std::string& default_name) {
  QuizImportStore job = quizfile_import_store_begin(quizfile_import_read(bytes, path), target_bank_id, default_name);
  // The hour is only a slice; the loop goes on until the job is finished.
  while (!quizfile_import_store_step(s, job, std::chrono::hours(1))) {
  }
  return std::move(job.result);
}

// An error replaces the whole summary. Otherwise the added count is always given and the others
// only when not zero, as in "3 questions added, 1 case, 2 already there."
std::string quizfile_import_summary(const QuizImportResult& r) {
  if (!r.error.empty()) return r.error;
  std::string line = count_words(r.added, " question added", " questions added");
  if (r.cases_added) line += ", " + count_words(r.cases_added, " case", " cases");
  if (r.already_there) line += ", " + std::to_string(r.already_there) + " already there";
  if (r.skipped) line += ", " + std::to_string(r.skipped) + " skipped";
  if (r.banks_made) line += ", " + count_words(r.banks_made, " quiz made", " quizzes made");
  return line + ".";
}

QuizImportResult quizfile_read_shared(Store& s, const json& package, const std::string& name) {
  json copy = package.is_object() ? package : json::object();
  copy["format"] = "vizivudader-quiz";
  // The first non-empty bank id is kept, or "b" without one. All cases and questions are then
  // assigned to that single bank, which gets the name passed in.
  std::string bank = "b";
  if (const json* banks = json_find_member(copy, "banks"); banks && banks->is_array()) {
    for (const json& b : *banks) {
      if (std::string id = json_get_string(b, "id"); !id.empty()) {
        bank = std::move(id);
        break;
      }
    }
  }
  copy["banks"] = json::array({{{"id", bank}, {"name", name}}});
  // Every case and question gets a fresh record id; questions follow their
  // cases through the map.
  std::map<std::string, std::string> fresh_case;
  if (json* cases = copy.is_object() && copy.contains("cases") ? &copy["cases"] : nullptr; cases && cases->is_array()) {
    for (json& c : *cases) {
      if (!c.is_object()) continue;
      c["bank"] = bank;
      const std::string id = json_get_string(c, "id");
      if (!id.empty()) {
        // Cases that repeat an id get the same new one, so questions pointing to it still match.
        std::string& mapped = fresh_case[id];
        if (mapped.empty()) mapped = id_new();
        c["id"] = mapped;
      }
    }
  }
  if (json* questions = copy.contains("questions") ? &copy["questions"] : nullptr; questions && questions->is_array()) {
    for (json& q : *questions) {
      if (!q.is_object()) continue;
      q["bank"] = bank;
      q["id"] = id_new();
      const std::string case_id = json_get_string(q, "case_id");
      if (case_id.empty()) continue;
      auto it = fresh_case.find(case_id);
      if (it == fresh_case.end()) {
        // The case isn't in the package, so the old id is dropped rather than left to point at
        // some unrelated record.
        q.erase("case_id");
      } else {
        q["case_id"] = it->second;
      }
    }
  }
  // The name serves only for its extension, which makes the format detection choose JSON.
  return quizfile_import(s, json_dump(copy, -1), "shared.json", "", name);
}
