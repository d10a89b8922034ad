/*
 * Reads cards and choice questions from CSV rows whose layout is only loosely fixed. Both
 * importers take the first row as a header when its first cell is a known word, and count the rows
 * they can't use for the message. A question row goes through read_named when the header places
 * the answer column and the row reaches it, otherwise through read_positional, which searches for
 * the answer cell. Both settle the answer's index before the option labels are stripped, so
 * stripping must keep every option in its place.
 */
#include "exchange/simple_lines.h"

#include <initializer_list>

#include "core/text.h"
#include "exchange/csv.h"

namespace {

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    if (word == name) return true;
  }
  return false;
}

std::string header_word(const std::string& cell) { return text_lower(text_trim(cell)); }

void set_message(std::string* message, size_t found, int64_t skipped, const char* none, const char* why) {
  if (!message) return;
  // With nothing found the layout hint replaces the skip count; with no skipped rows the message
  // stays empty, as the importers cleared it.
  if (found == 0) {
    *message = none;
  } else if (skipped > 0) {
    *message = std::to_string(skipped) + " line(s) skipped (" + why + ").";
  }
}

// The option after its label, or false when it doesn't carry `label`.
bool strip_label(std::string_view option, char label, std::string& rest) {
  // Matches "a) red", "(A) red", "a. red", "a: red" and "a- red" for the label 'a'. The label must
  // be passed in lower case, since only the option's letter is lowered.
  const std::string text = text_trim(option);
  size_t i = 0;
  if (i < text.size() && text[i] == '(') ++i;
  if (i >= text.size()) return false;
  char c = text[i];
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (c != label) return false;
  ++i;
  if (i >= text.size() || (text[i] != ')' && text[i] != '.' && text[i] != ':' && text[i] != '-')) return false;
  ++i;
  // A blank or the end must follow the mark, so the option "1.5" isn't read as label 1 with the
  // text "5".
  if (i < text.size() && text[i] != ' ' && text[i] != '\t') return false;
  rest = text_trim(std::string_view(text).substr(i));
  return true;
}

// All or nothing: option i must carry the label first + i. The texts are gathered in a copy, so a
// failed pass leaves the options as they were.
bool strip_pass(std::vector<std::string>& options, char first, char last) {
  std::vector<std::string> stripped(options.size());
  for (size_t i = 0; i < options.size(); ++i) {
    if (i > static_cast<size_t>(last - first)) return false;
    if (!strip_label(options[i], static_cast<char>(first + i), stripped[i])) return false;
  }
  options = std::move(stripped);
  return true;
}

bool any_empty(const std::vector<std::string>& options) {
  for (const std::string& o : options) {
    if (o.empty()) return true;
  }
  return false;
}

std::vector<std::string> trimmed_cells(const CsvRow& row, size_t from, size_t to) {
  std::vector<std::string> out;
  for (size_t i = from; i < to && i < row.size(); ++i) out.push_back(text_trim(row[i]));
  return out;
}

// Under a header: question, options in cells 1..b-1, the answer in cell b.
bool read_named(const CsvRow& row, size_t b, size_t explanation_column, QuestionDraft& q) {
  // The caller makes sure that b is at least 3 and inside the row, so there are two or more
  // options.
  q.stem = text_trim(row[0]);
  q.options = trimmed_cells(row, 1, b);
  while (q.options.size() > 2 && q.options.back().empty()) q.options.pop_back();
  // The count is taken after trailing empty options were dropped, so a letter that points at a
  // dropped one is refused.
  q.answer = quizfile_answer_letter(row[b], static_cast<int64_t>(q.options.size()));
  // The cell may hold the option's text instead of its letter; labels are still on the options at
  // this point, so they take part in the comparison.
  if (q.answer < 0) q.answer = quizfile_answer_by_text(q.options, row[b]);
  // Without an explanation column the index is the largest size_t, so this test fails and the cell
  // after the answer is used.
  if (explanation_column < row.size()) {
    q.explanation = text_trim(row[explanation_column]);
  } else if (b + 1 < row.size()) {
    q.explanation = text_trim(row[b + 1]);
  }
  // An empty answer cell can match an empty option by text; the last test rejects that row.
  if (q.answer < 0 || q.stem.empty() || q.options[static_cast<size_t>(q.answer)].empty()) return false;
  quizfile_strip_option_letters(q.options);
  return !any_empty(q.options);
}

// Question, options, then the first cell from the fourth on that is an answer
// letter for the options before it, then an optional explanation.
bool read_positional(const CsvRow& row, QuestionDraft& q) {
  if (row.size() < 4) return false;
  size_t k = 3;
  int32_t answer = -1;
  for (; k < row.size(); ++k) {
    // Cell k has k - 1 options before it. In "2+2?,3,4,5,B" cell 3 is "5", too high for 2 options;
    // cell 4 is "B", which fits 3 options and gives index 1.
    answer = quizfile_answer_letter(row[k], static_cast<int64_t>(k - 1));
    if (answer >= 0) break;
  }
  if (answer < 0) return false;
  q.stem = text_trim(row[0]);
  q.options = trimmed_cells(row, 1, k);
  q.answer = answer;
  if (k + 1 < row.size()) q.explanation = text_trim(row[k + 1]);
  if (q.stem.empty()) return false;
  // Trailing empty options go, but not the one the answer names: it stays, and any_empty then
  // rejects the row.
  while (q.options.size() >= 3 && q.options.back().empty() &&
         static_cast<size_t>(q.answer) + 1 != q.options.size()) {
    q.options.pop_back();
  }
  quizfile_strip_option_letters(q.options);
  return !any_empty(q.options);
}

}  // namespace

std::vector<CardPair> cardimport_csv_simple(std::string_view text, std::string* message) {
  if (message) message->clear();
  const std::vector<CsvRow> rows = csv_split_rows(text, 0);
  size_t first = 0;
  if (!rows.empty() && is_one_of(header_word(rows[0][0]), {"front", "question", "term", "q"})) first = 1;
  std::vector<CardPair> cards;
  int64_t skipped = 0;
  for (size_t r = first; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    // A row with one cell leaves both sides empty and is counted as skipped.
    std::string front = row.size() >= 2 ? text_trim(row[0]) : std::string();
    std::string back = row.size() >= 2 ? text_trim(row[1]) : std::string();
    if (front.empty() || back.empty()) {
      ++skipped;
      continue;
    }
    // Further cells become new lines of the back: "cell,unit of life,has a membrane" gives a back
    // of two lines.
    for (size_t i = 2; i < row.size(); ++i) {
      const std::string more = text_trim(row[i]);
      if (!more.empty()) back += "\n" + more;
    }
    cards.emplace_back(std::move(front), std::move(back));
  }
  set_message(message, cards.size(), skipped, "No cards found. Each line needs: front,back",
              "need at least front and back");
  return cards;
}

std::vector<QuestionDraft> quizfile_import_csv_simple(std::string_view text, std::string* message) {
  if (message) message->clear();
  const std::vector<CsvRow> rows = csv_split_rows(text, 0);
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t first = 0, answer_column = kNone, explanation_column = kNone;
  if (!rows.empty() && is_one_of(header_word(rows[0][0]), {"question", "stem", "q"})) {
    first = 1;
    const CsvRow& header = rows[0];
    for (size_t i = 1; i < header.size() && answer_column == kNone; ++i) {
      if (is_one_of(header_word(header[i]), {"key", "answer", "correct", "correct answer"})) answer_column = i;
    }
    // The explanation is looked for only to the right of the answer. Without an answer column the
    // start wraps around to 0, and the loop condition stops it at once.
    for (size_t i = answer_column + 1; answer_column != kNone && i < header.size(); ++i) {
      if (is_one_of(header_word(header[i]), {"why", "notes", "explanation"})) {
        explanation_column = i;
        break;
      }
    }
  }
  std::vector<QuestionDraft> questions;
  int64_t skipped = 0;
  for (size_t r = first; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    QuestionDraft q;
    // An answer column before cell 3 leaves fewer than two options, so such a header is passed
    // over and the row is read by position, as is a row too short to reach the column.
    const bool named = answer_column != kNone && answer_column >= 3 && row.size() > answer_column;
    if (named ? read_named(row, answer_column, explanation_column, q) : read_positional(row, q)) {
      questions.push_back(std::move(q));
    } else {
      ++skipped;
    }
  }
  set_message(message, questions.size(), skipped,
              "No questions found. Each line needs: question,A,B,...,answer letter[,explanation]",
              "couldn't find an answer letter");
  return questions;
}

// Takes a letter or a digit from 1 and checks it against n: with n = 3, "C" and "3" both give 2,
// while "d" and "4" give -1.
int32_t quizfile_answer_letter(std::string_view text, int64_t n) {
  const std::string t = text_lower(text_trim(text));
  if (t.size() != 1 || n <= 0) return -1;
  const char c = t[0];
  if (c >= 'a' && c <= 'z' && c - 'a' < n) return c - 'a';
  if (c >= '1' && c <= '9' && c - '1' < n) return c - '1';
  return -1;
}

// Only the answer is trimmed here, so the options must come in trimmed, as trimmed_cells leaves
// them.
int32_t quizfile_answer_by_text(const std::vector<std::string>& options, std::string_view answer) {
  const std::string wanted = text_lower(text_trim(answer));
  int32_t found = -1;
  for (size_t i = 0; i < options.size(); ++i) {
    if (text_lower(options[i]) == wanted) found = static_cast<int32_t>(i);
  }
  return found;
}

void quizfile_strip_option_letters(std::vector<std::string>& options) {
  // A single option can't show a run of labels, so its text is left alone.
  if (options.size() < 2) return;
  // Digits are tried only when the letters failed, so one call removes at most one label per
  // option.
  if (strip_pass(options, 'a', 'z')) return;
  strip_pass(options, '1', '9');
}
