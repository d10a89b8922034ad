/*
 * Turns the text of an AI reply into questions, saves such a batch into a bank and tests questions
 * for near-duplicates. Parsing takes the reply's JSON object or salvages a list from it, and reads
 * cases before questions because a question keeps its case id only when that case was read. Saving
 * checks each question against an index of the bank, creates case records when needed and adds
 * what it saved to the index, so later questions of the batch are tested against it too. Both
 * duplicate tests compare stems first at 0.8 of the threshold, then whole texts.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <unordered_set>

#include "exchange/questions/ai_questions.h"
#include "core/text.h"
#include "exchange/ai_reply.h"
#include "exchange/simple_lines.h"
#include "quiz/marking.h"

namespace {

// The elements of a key's value: an array's elements, an object's values,
// none for null or a missing key, else the value itself.
std::vector<const json*> elements_of(const json& object, std::string_view key) {
  // The pointers lead into the given object, so it must outlive the result and stay unchanged
  // meanwhile.
  std::vector<const json*> out;
  const json* value = json_find_member(object, key);
  if (!value || value->is_null()) return out;
  if (value->is_array() || value->is_object()) {
    for (const json& element : *value) out.push_back(&element);
  } else {
    // A reply may give one bare value where a list is expected: "answers": "B" is read like
    // "answers": ["B"].
    out.push_back(value);
  }
  return out;
}

std::string trimmed(const json& object, std::string_view key) { return text_trim(json_get_string(object, key)); }

// The trimmed text of the first key that holds a text.
std::string trimmed_first(const json& object, std::string_view key, std::string_view fallback) {
  // The choice goes by the value's type, not its content: a first key holding an empty text still
  // wins over the fallback key.
  const json* value = json_find_member(object, key);
  return trimmed(object, value && value->is_string() ? key : fallback);
}

std::vector<std::string> texts_of(const json& object, std::string_view key) {
  const json* value = json_find_member(object, key);
  return value ? aigen_json_texts(*value) : std::vector<std::string>{};
}

std::string kind_of(const json& object) {
  // The spellings replies use for a kind are folded into the program's own ids. A missing type, or
  // one that is still no known id after the folding, counts as "mcq".
  std::string type = text_lower(json_get_string(object, "type", "mcq"));
  if (type == "sba" || type == "mcq_single" || type == "single") type = "mcq";
  if (type == "truefalse" || type == "true_false") type = "tf";
  if (type == "cloze" || type == "fill_in") type = "fill";
  if (type == "short_answer") type = "short";
  if (type == "matching") type = "match";
  if (type == "ordering" || type == "sequence") type = "order";
  const std::vector<std::string>& kinds = question_kind_ids();
  return std::find(kinds.begin(), kinds.end(), type) == kinds.end() ? "mcq" : type;
}

int32_t difficulty_of(const json& object) {
  const json* value = json_find_member(object, "difficulty");
  if (!value) return 0;
  if (value->is_number_integer()) {
    // Unsigned values are capped while still 64 bits wide, since a huge one read as int64_t could
    // turn negative. 7 gives 3, and in the signed branch -2 gives 0.
    if (value->is_number_unsigned()) return static_cast<int32_t>(std::min<uint64_t>(value->get<uint64_t>(), 3));
    return static_cast<int32_t>(std::clamp<int64_t>(value->get<int64_t>(), 0, 3));
  }
  if (!value->is_string()) return 0;
  const std::string word = text_lower(value->get<std::string>());
  if (word == "easy") return 1;
  if (word == "medium" || word == "moderate") return 2;
  if (word == "hard" || word == "difficult") return 3;
  return 0;
}

// NaN stands for "no number here", so an absent or unreadable value can't pass for a real 0.
double number_of(const json* value) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (!value) return nan;
  if (value->is_number()) return value->get<double>();
  double number = 0;
  if (value->is_string() && answer_parse_number(value->get_ref<const std::string&>(), &number)) return number;
  return nan;
}

Question question_of(const json& object, const std::set<std::string>& case_ids) {
  Question q;
  q.type = kind_of(object);
  q.stem = trimmed_first(object, "stem", "question");
  q.explanation = trimmed(object, "explanation");
  q.options = texts_of(object, "options");
  q.option_expl = texts_of(object, "option_explanations");
  // Explanations belong to options by position. texts_of drops empty and non-text elements, so
  // differing counts mean the positions may have shifted, and then none are kept.
  if (q.option_expl.size() != q.options.size()) q.option_expl.clear();
  q.tags = texts_of(object, "tags");
  q.difficulty = difficulty_of(object);
  q.bloom = text_lower(json_get_string(object, "bloom"));
  q.source = trimmed_first(object, "source_quote", "source");
  const std::string case_id = json_get_string(object, "case");
  // Only an id among the cases read from the same reply is kept, so a question never points to a
  // case that the batch doesn't hold.
  if (case_ids.count(case_id)) q.case_id = case_id;

  const json* answer = json_find_member(object, "answer");
  if (q.type == "tf" || q.type == "tfr") {
    q.answer = 0;
    // True is option 0 and False option 1, matching the fixed options set below, whatever options
    // the reply gave.
    if (answer && answer->is_boolean()) q.answer = answer->get<bool>() ? 0 : 1;
    if (answer && answer->is_string() && text_lower(answer->get<std::string>()) == "false") q.answer = 1;
    const std::string reason = trimmed(object, "reason");
    if (q.type == "tfr") q.model = reason;
    if (q.type == "tf" && q.explanation.empty()) q.explanation = reason;
    q.options = {"True", "False"};
  } else if (q.type == "mcq") {
    // The answer is looked up before the option letters are stripped, because a reply may repeat
    // an option exactly as it wrote it, letter included, and that text would no longer match
    // afterwards.
    q.answer = answer ? aigen_answer_index(*answer, q.options) : -1;
    quizfile_strip_option_letters(q.options);
  } else if (q.type == "multi") {
    for (const json* element : elements_of(object, "answers")) {
      const int32_t index = aigen_answer_index(*element, q.options);
      if (index >= 0) q.answers.push_back(index);
    }
    // Sorted and without repeats, since a reply can name one option twice in different ways: "C",
    // "A" and "c" give 2, 0, 2 and end as 0, 2.
    std::sort(q.answers.begin(), q.answers.end());
    q.answers.erase(std::unique(q.answers.begin(), q.answers.end()), q.answers.end());
    quizfile_strip_option_letters(q.options);
  } else if (q.type == "emq") {
    q.theme = trimmed(object, "theme");
    quizfile_strip_option_letters(q.options);
    for (const json* element : elements_of(object, "stems")) {
      if (!element->is_object()) continue;
      const json* pick = json_find_member(*element, "answer");
      // A description without a readable answer stays in the list with -1 instead of being
      // dropped.
      q.stems.push_back({trimmed(*element, "text"), pick ? aigen_answer_index(*pick, q.options) : -1});
    }
    if (q.stem.empty()) {
      q.stem = q.theme.empty() ? "For each description, choose the best option."
                               : "For each description, choose the best option (" + q.theme + ").";
    }
  } else if (q.type == "fill") {
    for (const json* element : elements_of(object, "blanks")) {
      std::vector<std::string> accepted;
      // A blank is a list of accepted texts: a plain text becomes a list of one, an array gives
      // its non-empty texts. An element that yields none adds no blank.
      if (element->is_string()) accepted = {element->get<std::string>()};
      if (element->is_array()) accepted = aigen_json_texts(*element);
      if (!accepted.empty()) q.blanks.push_back(std::move(accepted));
    }
  } else if (q.type == "short") {
    q.model = trimmed_first(object, "model", "answer");
    q.keywords = texts_of(object, "keywords");
  } else if (q.type == "match") {
    for (const json* element : elements_of(object, "pairs")) {
      // A pair comes either as an array of exactly two texts or as an object with "left" and
      // "right"; other shapes are passed over.
      if (element->is_array() && element->size() == 2 && (*element)[0].is_string() && (*element)[1].is_string()) {
        q.pairs.emplace_back(text_trim((*element)[0].get<std::string>()), text_trim((*element)[1].get<std::string>()));
      } else if (element->is_object()) {
        q.pairs.emplace_back(trimmed(*element, "left"), trimmed(*element, "right"));
      }
    }
  } else if (q.type == "order") {
    q.items = texts_of(object, "items");
  } else if (q.type == "numeric") {
    const json* value = json_find_member(object, "value");
    // "value" is preferred and "answer" used only when that key is missing. With neither a number
    // nor a text that reads as one, the value becomes NaN.
    q.value = number_of(value ? value : answer);
    const json* tolerance = json_find_member(object, "tolerance");
    // The sign is dropped, so a tolerance of -0.5 is stored as 0.5. One written as text is ignored
    // and the default stays.
    if (tolerance && tolerance->is_number()) q.tolerance = std::fabs(tolerance->get<double>());
    q.unit = trimmed(object, "unit");
  }
  return q;
}

}  // namespace

std::vector<std::string> aigen_json_texts(const json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const json& element : value) {
    if (!element.is_string()) continue;
    std::string text = text_trim(element.get_ref<const std::string&>());
    if (!text.empty()) out.push_back(std::move(text));
  }
  return out;
}

// The forms are tried in a fixed order. JSON numbers are taken as indexes from 0, while a number
// inside a text counts from 1: 2 gives index 2, but "2" gives 1 unless an option reads "2". The
// result isn't checked against the number of options, so callers can receive an index past the
// end.
int32_t aigen_answer_index(const json& value, const std::vector<std::string>& options) {
  if (value.is_number_unsigned()) {
    return static_cast<int32_t>(std::min<uint64_t>(value.get<uint64_t>(), std::numeric_limits<int32_t>::max()));
  }
  if (value.is_number_integer()) {
    return static_cast<int32_t>(std::clamp<int64_t>(value.get<int64_t>(), std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
  }
  if (!value.is_string()) return -1;
  const std::string text = text_trim(value.get_ref<const std::string&>());
  if (text.size() == 1 && ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) {
    // Clearing bit 0x20 makes an ASCII letter upper case, so "c" and "C" both give 2. This comes
    // before the option texts, so a single letter is read as a position even when an option
    // consists of that letter.
    return (text[0] & ~0x20) - 'A';
  }
  const std::string lower = text_lower(text);
  for (size_t i = 0; i < options.size(); ++i) {
    // Option texts come before written numbers, so with the options "10", "20" and "30" the answer
    // "20" gives index 1, not 19.
    if (text_lower(options[i]) == lower) return static_cast<int32_t>(i);
  }
  // Written numbers count from 1.
  const char* start = text.c_str();
  char* end = nullptr;
  const long long number = std::strtoll(start, &end, 10);
  if (end == start) return -1;
  // The lower limit is one above the smallest int32_t because 1 is subtracted afterwards, which
  // would otherwise overflow.
  return static_cast<int32_t>(std::clamp<long long>(number, std::numeric_limits<int32_t>::min() + 1LL,
                                                    std::numeric_limits<int32_t>::max()) -
                              1);
}

QuestionBatch question_batch_copy(const QuestionBatch& batch) { return batch; }

QuestionBatch aigen_questions_parse(std::string_view reply, std::string* message) {
  QuestionBatch batch;
  json root;
  const size_t open = reply.find('{');
  const size_t close = reply.rfind('}');
  const size_t bracket = reply.find('[');
  // The object is tried only when its brace comes before any square bracket. In a reply that is a
  // bare list, the first brace belongs to a question inside the list, not to a root object.
  if (open != std::string_view::npos && (bracket == std::string_view::npos || bracket > open) &&
      close != std::string_view::npos && close > open) {
    json parsed = json_parse_safe(reply.substr(open, close - open + 1), 200);
    if (parsed.is_object()) root = std::move(parsed);
  }
  // Reached when no whole object could be parsed. The salvaged list is wrapped as "questions", so
  // the loops below handle both forms alike; cases are not recovered this way.
  if (!root.is_object()) {
    json list = ai_reply_json_list(reply, nullptr);
    // A reply cut off after an empty "cases" list: the salvage would stop at
    // that list's "]", so look again from the questions' own list.
    const size_t key = reply.find("\"questions\"");
    if ((!list.is_array() || list.empty()) && key != std::string_view::npos)
      list = ai_reply_json_list(reply.substr(key), nullptr);
    root = json::object();
    root["questions"] = list.is_array() ? std::move(list) : json::array();
  }

  std::set<std::string> case_ids;
  for (const json* element : elements_of(root, "cases")) {
    if (!element->is_object()) continue;
    std::string text = trimmed(*element, "text");
    if (text.empty()) continue;
    const json* id = json_find_member(*element, "id");
    // A case without a text id is named by its place among the kept cases: if two were kept before
    // it, it becomes "c3".
    QuestionCase c{id && id->is_string() ? id->get<std::string>() : "c" + std::to_string(batch.cases.size() + 1),
                   std::move(text)};
    case_ids.insert(c.id);
    batch.cases.push_back(std::move(c));
  }
  for (const json* element : elements_of(root, "questions")) {
    if (!element->is_object()) continue;
    // Kept as it will be stored: a field its type doesn't keep (a numeric
    // question's options) would make it differ from its own saved copy.
    Question q = question_from_json(question_to_json(question_of(*element, case_ids)));
    // An unusable question costs only itself: it leaves a message with the reason and the start of
    // its stem, and the rest of the batch goes on.
    const std::string problem = question_validate(q);
    if (problem.empty()) {
      batch.questions.push_back(std::move(q));
    } else {
      batch.messages.push_back("Left out a question (" + problem + "): " + text_one_line(q.stem, 60));
    }
  }
  if (message) *message = batch.questions.empty() ? "The AI reply had no usable questions." : "";
  return batch;
}

// Splits at every ASCII character that isn't a letter or digit and lower-cases ASCII letters. "The
// pH of CO2-rich blood" gives "the", "co2", "rich" and "blood". Repeats are kept, so callers that
// need a set must remove them.
std::vector<std::string> text_similarity_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  auto finish = [&] {
    if (word.size() > 2) words.push_back(word);
    word.clear();
  };
  for (char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z')) {
      // Bytes from 0x80 up count as word characters, which keeps the UTF-8 sequences of non-ASCII
      // letters in one piece. The length limit therefore counts bytes, not letters.
      word += static_cast<char>(b + 32);
    } else if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b >= 0x80) {
      word += c;
    } else {
      finish();
    }
  }
  finish();
  return words;
}

double text_word_similarity(std::string_view a, std::string_view b) {
  const std::vector<std::string> wa = text_similarity_words(a);
  const std::vector<std::string> wb = text_similarity_words(b);
  if (wa.empty() || wb.empty()) return text_lower(text_trim(a)) == text_lower(text_trim(b)) ? 1.0 : 0.0;
  const std::unordered_set<std::string> sa(wa.begin(), wa.end());
  const std::unordered_set<std::string> sb(wb.begin(), wb.end());
  size_t shared = 0;
  for (const std::string& w : sa) shared += sb.count(w);
  // Shared words are in both sets, so they are subtracted once to get the size of the union.
  // "heart pumps blood" and "heart moves blood" share 2 of 4 different words, which gives 0.5.
  return static_cast<double>(shared) / static_cast<double>(sa.size() + sb.size() - shared);
}

// The answer is part of the text, so questions with like stems but different answers score lower.
// The spaces keep the last word of one part from joining the first of the next.
std::string question_compare_text(const Question& q) {
  std::string out = q.theme + " " + q.stem + " ";
  for (const std::string& option : q.options) out += option + " ";
  for (const QuestionStem& stem : q.stems) out += stem.text + " ";
  out += question_answer_text(q);
  return out;
}

std::string question_find_duplicate(Store& s, const std::string& bank_id, const Question& q, double threshold) {
  const std::vector<json*> records =
      store_list(s, "questions", [&](const json& r) { return json_get_string(r, "bank_id") == bank_id; });
  std::string compare;  // q's, made once it is needed
  for (const json* record : records) {
    const std::string id = json_get_string(*record, "id");
    // A question already saved in the bank must not be reported as its own duplicate.
    if (id == q.id) continue;
    // The cheap test on stems spares most records the full read. It is looser than the final test:
    // at a threshold of 0.8 a stem overlap of 0.64 is enough to go on.
    if (text_word_similarity(json_get_string(*record, "stem"), q.stem) < 0.8 * threshold) continue;
    const Question other = question_from_json(*record);
    if (other.type != q.type) continue;
    // Two different cases make two different questions even with equal wording. A question without
    // a case can still match one that has a case.
    if (!other.case_id.empty() && !q.case_id.empty() && other.case_id != q.case_id) continue;
    if (compare.empty()) compare = question_compare_text(q);
    if (text_word_similarity(question_compare_text(other), compare) >= threshold) return id;
  }
  return "";
}

int32_t aigen_save_questions(Store& s, const std::string& bank_id, const QuestionBatch& batch, int32_t* skipped) {
  std::map<std::string, std::string> stored_case;  // batch case id -> "cases" record id
  int32_t added = 0;
  int32_t duplicates = 0;
  QuestionDuplicateIndex bank(s, bank_id);
  for (const Question& from : batch.questions) {
    Question q = from;
    q.bank_id = bank_id;
    // A batch question is always saved as a new one, so an id it might carry must not reach the
    // store or exempt a bank entry from the duplicate test.
    q.id.clear();
    std::string case_text;
    const std::string batch_case = q.case_id;
    bool stored = false;  // the case id names a "cases" record, not the reply's own id
    if (!batch_case.empty()) {
      for (const QuestionCase& c : batch.cases) {
        if (c.id == batch_case) case_text = c.text;
      }
      std::string found;
      for (const json* record : store_list(s, "cases", [&](const json& r) {
             return json_get_string(r, "bank_id") == bank_id && json_get_string(r, "text") == case_text;
           })) {
        found = json_get_string(*record, "id");
      }
      // The case id is exchanged for the record id before the duplicate test. Bank questions carry
      // record ids, so a reply's "c1" would look like a different case and hide a question saved
      // earlier with the same case.
      if (auto it = stored_case.find(batch_case); it != stored_case.end()) {
        q.case_id = it->second;
        stored = true;
      } else if (!found.empty()) {
        stored_case[batch_case] = found;
        q.case_id = found;
        stored = true;
      }
    }
    if (!bank.find(q, 0.8).empty()) {
      ++duplicates;
      continue;
    }
    // The reply's case id is never taken for a record id.
    if (!q.case_id.empty() && (!stored || !store_get(s, "cases", q.case_id))) {
      std::string id;
      if (!case_text.empty()) {
        json record = {{"bank_id", bank_id}, {"title", text_one_line(case_text, 40)}, {"text", case_text}};
        id = json_get_string(store_put(s, "cases", record), "id");
      }
      // Remembered for the whole batch, so further questions on this case share one record.
      // Without a case text the id is empty and the question is saved without a case.
      stored_case[batch_case] = id;
      q.case_id = id;
    }
    // Adding the saved question under its new id lets find catch repeats within the batch as well
    // as against the bank.
    bank.add(json_get_string(question_save(s, q), "id"), q);
    ++added;
  }
  if (skipped) *skipped = duplicates;
  return added;
}

QuestionDuplicateIndex::QuestionDuplicateIndex(Store& s, const std::string& bank_id) {
  store_for_each_live(s, "questions", [&](const json& r) {
    if (json_get_string(r, "bank_id") != bank_id) return;
    add(json_get_string(r, "id"), question_from_json(r));
  });
}

void QuestionDuplicateIndex::add(const std::string& id, const Question& q) {
  Entry e;
  e.id = id;
  e.stem_words = text_similarity_words(q.stem);
  // Sorted and unique words are what find relies on: its merge needs the order, and each entry
  // must be listed once per word for the list lengths to measure rarity.
  std::sort(e.stem_words.begin(), e.stem_words.end());
  e.stem_words.erase(std::unique(e.stem_words.begin(), e.stem_words.end()), e.stem_words.end());
  e.q = q;
  // The lists hold positions in entries_, taken before the entry is appended. Entries are never
  // removed or reordered, so the positions stay valid.
  const size_t at = entries_.size();
  if (e.stem_words.empty()) {
    by_plain_stem_[text_lower(text_trim(q.stem))].push_back(at);
  } else {
    for (const std::string& w : e.stem_words) by_word_[w].push_back(at);
  }
  entries_.push_back(std::move(e));
}

std::string QuestionDuplicateIndex::find(const Question& q, double threshold) const {
  // Stems must overlap by at least 0.8 * threshold. Below that bound any
  // stem may pass (a question without words only matches an equal stem, but
  // one with words matches nothing then), so compare with every entry.
  const double bound = 0.8 * threshold;
  std::vector<std::string> words = text_similarity_words(q.stem);
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  std::vector<size_t> candidates;
  if (bound <= 0) {
    for (size_t i = 0; i < entries_.size(); ++i) candidates.push_back(i);
  } else if (words.empty()) {
    // Similarity is 1 for an equal trimmed, lower-cased stem, else 0.
    if (auto it = by_plain_stem_.find(text_lower(text_trim(q.stem))); it != by_plain_stem_.end()) candidates = it->second;
  } else {
    // A stem sharing at least bound * |words| words must hold one of the
    // |words| - floor(bound * |words|) + 1 rarest of them.
    std::vector<std::pair<size_t, const std::string*>> by_rarity;
    for (const std::string& w : words) {
      auto it = by_word_.find(w);
      // A word that no entry holds has rarity 0 and sorts first. It takes up a place in the prefix
      // but brings no candidates.
      by_rarity.emplace_back(it == by_word_.end() ? 0 : it->second.size(), &w);
    }
    std::sort(by_rarity.begin(), by_rarity.end());
    const size_t need = static_cast<size_t>(std::floor(bound * static_cast<double>(words.size())));
    // With 10 words and a bound of 0.64, need is 6 and the prefix is 5: a stem holding none of
    // those 5 could share at most the other 5, too few. The inner minimum prevents unsigned
    // wrap-around when the bound exceeds 1, the outer one caps the prefix when need is 0.
    const size_t prefix = std::min(words.size(), words.size() - std::min(need, words.size()) + 1);
    for (size_t i = 0; i < prefix; ++i) {
      auto it = by_word_.find(*by_rarity[i].second);
      if (it != by_word_.end()) candidates.insert(candidates.end(), it->second.begin(), it->second.end());
    }
    // An entry is listed once for each prefix word it holds, so repeats are removed. Ascending
    // positions also mean that the entry added first wins when several match.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  }
  std::string compare;
  for (size_t i : candidates) {
    const Entry& e = entries_[i];
    if (e.id == q.id) continue;
    // text_word_similarity of the two stems, from their sorted word sets.
    if (!words.empty() && !e.stem_words.empty()) {
      size_t shared = 0;
      for (size_t a = 0, b = 0; a < words.size() && b < e.stem_words.size();) {
        const int order = words[a].compare(e.stem_words[b]);
        if (order == 0) ++shared;
        // Merge step over two sorted lists: the side with the smaller word moves on, and equal
        // words move both, so each shared word is counted once.
        a += order <= 0;
        b += order >= 0;
      }
      const double similarity =
          static_cast<double>(shared) / static_cast<double>(words.size() + e.stem_words.size() - shared);
      if (similarity < bound) continue;
    } else if (text_word_similarity(e.q.stem, q.stem) < bound) {
      continue;
    }
    if (e.q.type != q.type) continue;
    if (!e.q.case_id.empty() && !q.case_id.empty() && e.q.case_id != q.case_id) continue;
    if (compare.empty()) compare = question_compare_text(q);
    if (text_word_similarity(question_compare_text(e.q), compare) >= threshold) return e.id;
  }
  return "";
}
