// Questions read from an AI reply, saving such a batch into a bank, and the
// near-duplicate test every question import uses. Pure functions of their
// arguments, any thread, except those that take the Store (main thread).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json_util.h"
#include "core/store.h"
#include "quiz/question.h"

struct QuestionCase {
  std::string id;    // as the reply names it ("c1")
  std::string text;  // trimmed, never empty
};
struct QuestionBatch {
  std::vector<Question> questions;  // usable, in reply order; no id or bank id
  std::vector<QuestionCase> cases;
  std::vector<std::string> messages;  // one per question left out
};
// A full copy: questions, cases and messages.
QuestionBatch question_batch_copy(const QuestionBatch& batch);
// Never throws. `message` (may be null): "The AI reply had no usable
// questions." when the batch is empty, else empty.
QuestionBatch aigen_questions_parse(std::string_view reply, std::string* message = nullptr);
// Adds the batch's questions to the bank, skipping near-duplicates of its
// questions; case texts become "cases" records. Gives the number added.
int32_t aigen_save_questions(Store& s, const std::string& bank_id, const QuestionBatch& batch,
                             int32_t* skipped = nullptr);
// The id of a question of the bank that q duplicates at the threshold
// (word overlap of stems, then of whole texts); empty when none.
std::string question_find_duplicate(Store& s, const std::string& bank_id, const Question& q, double threshold);
std::string question_compare_text(const Question& q);
// Jaccard overlap of the words of more than 2 bytes; 1 or 0 by the whole
// trimmed, lower-cased texts when either has none.
double text_word_similarity(std::string_view a, std::string_view b);
std::vector<std::string> text_similarity_words(std::string_view text);
// An option index from a number, a letter, an option's text or a number
// counted from 1; -1 when none.
int32_t aigen_answer_index(const json& value, const std::vector<std::string>& options);
// The non-empty trimmed texts of a JSON array; empty for anything else.
std::vector<std::string> aigen_json_texts(const json& value);

// The near-duplicate test of question_find_duplicate over one bank, read
// once: each look-up compares only the questions whose stems share one of the
// rarest words of q's stem, which any near-identical stem must. Finds a
// duplicate exactly when question_find_duplicate would, while the bank
// changes only through add().
class QuestionDuplicateIndex {
 public:
  QuestionDuplicateIndex(Store& s, const std::string& bank_id);
  std::string find(const Question& q, double threshold) const;
  void add(const std::string& id, const Question& q);

 private:
  struct Entry {
    std::string id;
    std::string stem_key;  // trimmed and lower-cased, for stems without words
    std::vector<std::string> stem_words;
    Question q;
  };
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::vector<size_t>> by_word_;
  std::unordered_map<std::string, std::vector<size_t>> by_plain_stem_;  // stems without words
};
