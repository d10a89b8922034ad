// Aiken question files: a stem, lettered options and an "ANSWER:" line per
// single-answer question.
#include <string>

#include "core/text.h"
#include "exchange/questions/formats.h"
#include "exchange/questions/quiz_file.h"

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Tests the start of the line without regard to ASCII case, so "Answer: b" counts too. The caller
// must have trimmed the line, as leading blanks would fail the test.
bool is_answer_line(std::string_view line) {
  constexpr std::string_view kAnswer = "ANSWER:";
  if (line.size() < kAnswer.size()) return false;
  for (size_t i = 0; i < kAnswer.size(); ++i) {
    if (upper(line[i]) != kAnswer[i]) return false;
  }
  return true;
}

// "A. text" or "A) text" whose letter comes next after `count` options.
bool is_option_line(std::string_view line, size_t count) {
  // Demanding the next letter in turn keeps other text from becoming an option: after two options
  // only "C. " or "C) " is accepted.
  return line.size() >= 3 && line[0] >= 'A' && line[0] <= 'Z' && (line[1] == '.' || line[1] == ')') && line[2] == ' ' &&
         static_cast<size_t>(line[0] - 'A') == count;
}

// Collects one question at a time from lines fed in file order. An answer line closes the
// question; q and started then begin afresh for the next stem.
struct AikenReader {
  std::vector<Question> out;
  std::vector<std::string>* messages = nullptr;
  Question q;
  bool started = false;

  // An answer line before any stem only sets the answer of a question that
  // is dropped here.
  void finish() {
    if (started) {
      if (std::string problem = question_validate(q); problem.empty()) {
        out.push_back(std::move(q));
      } else if (messages) {
        messages->push_back(problem + ": " + text_one_line(q.stem, 50));
      }
    }
    q = Question();
    started = false;
  }

  void line(std::string_view raw) {
    const std::string_view t = text_trim_view(raw);
    if (t.empty()) return;
    if (is_answer_line(t)) {
      const std::string_view rest = text_trim_view(t.substr(7));
      // A character that isn't a letter gives an index validation rejects.
      if (!rest.empty()) q.answer = static_cast<unsigned char>(upper(rest[0])) - 'A';
      finish();
    } else if (started && is_option_line(t, q.options.size())) {
      // Skips the letter, its mark and the space, which is_option_line has just checked.
      q.options.push_back(text_trim(t.substr(3)));
    } else if (!started) {
      // The first line of a question is its stem even if it looks like an option.
      q.stem = std::string(t);
      started = true;
    } else if (q.options.empty()) {
      // Further lines extend the stem only until the first option; after that, a line that is
      // neither the next option nor an answer is ignored.
      q.stem += '\n';
      q.stem += t;
    }
  }
};

std::string answer_letter(int32_t index) {
  if (index < 0) return "?";
  return index < 26 ? std::string(1, static_cast<char>('A' + index)) : std::to_string(index + 1);
}

}  // namespace

std::vector<Question> aiken_import(std::string_view bytes, std::vector<std::string>* messages) {
  AikenReader reader;
  reader.messages = messages;
  for (const std::string& line : quizfile_split_lines(text_decode_file_bytes(bytes))) reader.line(line);
  // Closes a last question that has no answer line, so it goes through validation like the others.
  reader.finish();
  for (Question& q : reader.out) {
    // Only this order qualifies: "tf" questions count index 0 as True, so the answer index stays
    // right without conversion.
    if (q.options.size() == 2 && text_lower(q.options[0]) == "true" && text_lower(q.options[1]) == "false") {
      q.type = "tf";
    }
  }
  return std::move(reader.out);
}

std::string aiken_export(Store& s, const std::vector<std::string>& question_ids, int32_t* left_out) {
  std::string out;
  int32_t skipped = 0;
  for (const Question& q : quizfile_load_questions(s, question_ids)) {
    if (q.type != "mcq" && q.type != "tf") {
      ++skipped;
      continue;
    }
    // The case text goes in front of the stem, as an Aiken question has no separate place for it.
    std::string stem = quizfile_case_text(s, q);
    if (!stem.empty()) stem += ' ';
    stem += q.stem;
    // Keeps the stem on one line, since a later line starting with "A. " would be read back as an
    // option.
    for (char& c : stem) {
      if (c == '\n') c = ' ';
    }
    out += stem;
    out += '\n';
    for (size_t i = 0; i < q.options.size(); ++i) {
      out += answer_letter(static_cast<int32_t>(i));
      out += ". ";
      out += q.options[i];
      out += '\n';
    }
    out += "ANSWER: ";
    out += answer_letter(q.answer);
    out += "\n\n";
  }
  if (left_out) *left_out = skipped;
  return out;
}
