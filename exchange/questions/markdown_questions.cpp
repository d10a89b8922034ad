// Markdown question files: one "## " heading per question, key lines
// ("Answer:", "Explanation:", ...), checkbox options, bullets and numbered
// lines; a heading without a kind label leaves the kind to be inferred.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cards/tags.h"
#include "core/text.h"
#include "exchange/questions/formats.h"
#include "exchange/questions/quiz_file.h"
#include "quiz/marking.h"
#include "quiz/shown.h"

namespace {

// Only the 26 ASCII letters change. Bytes of multi-byte UTF-8 characters pass through as they are,
// and the result doesn't depend on the locale.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The line loop runs once per line of files of any size, so its small tests
// work on the bytes directly.
bool begins(std::string_view text, std::string_view prefix) {
  // The size test comes first so that the pointer walk below can't run past the end of the text.
  if (text.size() < prefix.size()) return false;
  const char* a = text.data();
  for (const char c : prefix) {
    if (*a++ != c) return false;
  }
  return true;
}

// Whether the text begins with the lower-case key, ignoring ASCII case.
bool starts_with_key(std::string_view text, std::string_view key) {
  // Only the text is folded, so the key itself has to be lower-case: "answer:" matches "Answer:"
  // and "ANSWER:", while a key written "Answer:" would match nothing.
  if (text.size() < key.size()) return false;
  const char* a = text.data();
  for (const char c : key) {
    if (ascii_lower(*a++) != c) return false;
  }
  return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The result is a view into the caller's bytes and is valid only as long as they are. A range of
// nothing but space shrinks until both ends meet and gives an empty view.
std::string_view trim_view(const char* begin, const char* end) {
  while (begin < end && is_space(*begin)) ++begin;
  while (end > begin && is_space(end[-1])) --end;
  return {begin, static_cast<size_t>(end - begin)};
}

// The space is part of the mark, so "##Title" isn't a heading, and neither are "# Title" and "####
// Title". Such lines are read as content of the open question.
bool is_heading(std::string_view t) { return begins(t, "## ") || begins(t, "### "); }

// Whether the two texts are equal, ignoring ASCII case (`lower` is lower-case).
bool equals_lower(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && starts_with_key(text, lower);
}

// The line after its first n bytes, trimmed, as a view into it.
std::string_view value_view(std::string_view line, size_t n) {
  return n >= line.size() ? std::string_view() : trim_view(line.data() + n, line.data() + line.size());
}

// The kind the heading's "(label)" or "(kind id)" names, or null.
const std::string* heading_kind(std::string_view heading) {
  // Built on the first call and kept in the order of question_kind_ids(), so that labels[i] and
  // kinds[i] below name the same kind.
  static const std::vector<std::string> labels = [] {
    std::vector<std::string> lowered;
    for (const std::string& kind : question_kind_ids()) lowered.push_back(text_lower(question_kind_label(kind)));
    return lowered;
  }();
  // Searching after the first blank leaves out the "##" marks. The label then runs from the first
  // "(" to the last ")", so a label may hold parentheses itself, but "## Q (2 marks) (mcq)" gives
  // "2 marks) (mcq", which names no kind.
  const size_t blank = heading.find(' ');
  if (blank == std::string_view::npos) return nullptr;
  const std::string_view rest = heading.substr(blank + 1);
  const size_t open = rest.find('(');
  const size_t close = rest.rfind(')');
  // A ")" before the "(" has to be refused here, since the length computed below would wrap round
  // to a huge number.
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return nullptr;
  const std::string_view label = text_trim_view(rest.substr(open + 1, close - open - 1));
  const std::vector<std::string>& kinds = question_kind_ids();
  for (size_t i = 0; i < kinds.size(); ++i) {
    // The pointer leads into the list of kind ids, not to a copy. MarkdownReading keeps it until
    // the question is finished.
    if (equals_lower(label, kinds[i]) || equals_lower(label, labels[i])) return &kinds[i];
  }
  return nullptr;
}

struct PendingOption {
  bool right = false;
  std::string_view text;
  std::string_view explanation;  // of a "> " line below it
};

// What the reader gathers under one heading: views into the decoded text
// (a later key line replaces an earlier one) and the stem lines joined. It
// is cleared, not made anew, for each heading, so its buffers are reused.
struct MarkdownReading {
  // Null when the heading names no known kind; finish then goes by the ticked options or asks
  // infer_kind.
  const std::string* kind = nullptr;  // named by the heading
  std::string stem;
  std::string_view case_text, theme, answer, key_points, explanation, tags, difficulty;
  std::vector<PendingOption> options;
  std::vector<std::string_view> bullets;
  std::vector<std::string_view> numbered;

  // finish moves the stem out, which leaves that string with an unspecified value, so this has to
  // run before the next question's lines are gathered.
  void clear() {
    kind = nullptr;
    stem.clear();
    case_text = theme = answer = key_points = explanation = tags = difficulty = {};
    options.clear();
    bullets.clear();
    numbered.clear();
  }
};

// 0 means no difficulty: a missing or unknown word gives it, and write_question then leaves the
// line out.
int32_t difficulty_from(std::string_view value) {
  if (value == "1" || equals_lower(value, "easy")) return 1;
  if (value == "2" || equals_lower(value, "medium")) return 2;
  if (value == "3" || equals_lower(value, "hard")) return 3;
  return 0;
}

// Sorts one line into the reading; the first test that fits wins. The line has to be trimmed and
// not empty, since its first byte is read unchecked. Key lines come before the rest, and
// checkboxes before bullets, because "- [x] Paris" would pass as a bullet too. What fits nowhere
// is part of the stem, even below an answer line.
void read_line(MarkdownReading& r, std::string_view t) {
  static constexpr std::string_view keys[] = {"case:",        "theme:", "answer:",    "key points:",
                                              "explanation:", "tags:",  "difficulty:"};
  // In step with keys: entry k here receives the value of keys[k], so a new key needs its field at
  // the same place.
  std::string_view* const fields[] = {&r.case_text,   &r.theme, &r.answer,    &r.key_points,
                                      &r.explanation, &r.tags,  &r.difficulty};
  const char first = t[0];
  for (size_t k = 0; k < std::size(keys); ++k) {
    // Comparing the first letter rejects most lines before the longer comparison is made.
    if (keys[k][0] != ascii_lower(first) || !starts_with_key(t, keys[k])) continue;
    *fields[k] = value_view(t, keys[k].size());
    return;
  }
  // For "- [x] Paris" the tick is byte 3 and the text starts after byte 4. Anything but x or X in
  // the brackets counts as not ticked. A box without text is 5 bytes after trimming, so it fails
  // the size test and is taken as a bullet.
  if (first == '-' && t.size() >= 6 && t[1] == ' ' && t[2] == '[' && t[4] == ']') {
    r.options.push_back({t[3] == 'x' || t[3] == 'X', value_view(t, 5), {}});
    return;
  }
  // The text goes to the option read last, and a second such line replaces the first. Before the
  // first option a "> " line has nothing to belong to and stays in the stem.
  if (first == '>' && t.size() >= 2 && t[1] == ' ' && !r.options.empty()) {
    r.options.back().explanation = value_view(t, 2);
    return;
  }
  if ((first == '-' || first == '*') && t.size() >= 2 && t[1] == ' ') {
    r.bullets.push_back(value_view(t, 2));
    return;
  }
  if (first >= '0' && first <= '9') {
    // The dot may stand at byte 1, 2 or 3. "12. Rinse" has it at 2, so its text starts at byte 4;
    // "3.5 mg" has no space after the dot and "1000. x" has it too late, so both go to the stem.
    for (size_t dot = 1; dot <= 3 && dot + 1 < t.size(); ++dot) {
      if (t[dot] == '.' && t[dot + 1] == ' ') {
        r.numbered.push_back(value_view(t, dot + 2));
        return;
      }
    }
  }
  if (!r.stem.empty()) r.stem += '\n';
  r.stem += t;
}

// Guesses the kind of a question that has neither a kind in its heading nor options. The order of
// the tests matters, because one question can pass several. The stem is a parameter because finish
// has already moved it out of the reading.
std::string_view infer_kind(const MarkdownReading& r, std::string_view stem) {
  const std::string_view a = r.answer;
  if (!r.bullets.empty() && r.bullets.front().find("->") != std::string_view::npos) return "match";
  // The forms with a colon are answers that carry a reason, such as "False: it is a gas".
  if (equals_lower(a, "true") || equals_lower(a, "false") || starts_with_key(a, "true:") ||
      starts_with_key(a, "false:")) {
    return "tf";
  }
  // Blanks are tested before numbers, so "Water boils at ___ degrees" with the answer 100 is a
  // fill question and not a numeric one.
  if (stem.find("___") != std::string_view::npos) return "fill";
  double number = 0;
  if (!a.empty() && answer_parse_number(a, &number)) return "numeric";
  if (r.numbered.empty()) return "short";
  // Numbered lines are items to be put in order only when no answer is given; with an answer they
  // don't decide the kind.
  return a.empty() ? "order" : "short";
}

// Fills the fields that depend on the kind. The type and the explanation have to be set
// beforehand, as both are read here.
void fill_by_kind(const MarkdownReading& r, Question& q) {
  const std::string& k = q.type;
  const std::string_view answer = r.answer;
  if (k == "tf" || k == "tfr") {
    // The number is an index into the two options set below, 0 for True and 1 for False.
    q.answer = !answer.empty() && ascii_lower(answer[0]) == 'f' ? 1 : 0;
    if (const size_t colon = answer.find(':'); colon != std::string_view::npos) {
      q.model = markdown_line_value(answer, colon + 1);
    }
    q.options = {"True", "False"};
    // The reason after the colon becomes the explanation of a tf question unless an "Explanation:"
    // line gave one. A tfr question keeps it as its model answer.
    if (k == "tf" && q.explanation.empty()) {
      q.explanation = std::move(q.model);
      q.model.clear();
    }
  } else if (k == "fill") {
    // Semicolons part the blanks and bars the accepted answers of one blank: "colour|color; red"
    // is two blanks, the first with two answers.
    for (const std::string& blank : quizfile_split_list(answer, ";")) {
      q.blanks.push_back(quizfile_split_list(blank, "|"));
    }
  } else if (k == "short") {
    q.model = answer;
    q.keywords = quizfile_split_list(r.key_points, ";");
  } else if (k == "match") {
    for (const std::string_view bullet : r.bullets) {
      // The first arrow splits the bullet, so "a -> b -> c" pairs "a" with "b -> c". Bullets
      // without an arrow are passed over.
      const size_t arrow = bullet.find("->");
      if (arrow == std::string_view::npos) continue;
      q.pairs.emplace_back(text_trim(bullet.substr(0, arrow)), markdown_line_value(bullet, arrow + 2));
    }
  } else if (k == "order") {
    q.items.assign(r.numbered.begin(), r.numbered.end());
  } else if (k == "emq") {
    for (const std::string_view bullet : r.bullets) {
      // "B) Iron" becomes "Iron". The letter isn't read: an option's place in the list decides
      // which letter the stems use for it.
      q.options.emplace_back(bullet.size() > 3 && bullet[1] == ')' ? value_view(bullet, 2) : bullet);
    }
    for (const std::string_view line : r.numbered) {
      // The search starts at byte 1, so a line that has its only arrow at the very start, with no
      // text before it, is left out.
      if (line.find("=>", 1) == std::string_view::npos) continue;
      // The last arrow is the one before the letter: "x => y => C" gives the text "x => y" and
      // answer 2. Without a letter the answer is -1.
      const size_t arrow = line.rfind("=>");
      const std::string_view letter = value_view(line, arrow + 2);
      q.stems.push_back({text_trim(line.substr(0, arrow)), letter.empty() ? -1 : ascii_upper(letter[0]) - 'A'});
    }
  } else if (k == "numeric") {
    // NaN marks an answer that couldn't be read, so that no number already in the field passes for
    // the right one.
    if (!quizfile_parse_numeric_answer(answer, q)) q.value = std::numeric_limits<double>::quiet_NaN();
  }
}

// Closes the question under the heading: kind, kind fields, case, validation.
void finish(MarkdownReading& r, std::vector<Question>& out, std::vector<std::string>* messages) {
  Question q;
  q.stem = std::move(r.stem);
  q.theme = r.theme;
  q.explanation = r.explanation;
  q.tags = tag_parse_list(r.tags);
  q.difficulty = difficulty_from(r.difficulty);
  // A view either of the heading's kind or of a literal below; q.type takes its own copy further
  // down.
  std::string_view kind = r.kind ? std::string_view(*r.kind) : std::string_view();
  if (!r.options.empty()) {
    bool any_explanation = false;
    for (size_t i = 0; i < r.options.size(); ++i) {
      q.options.emplace_back(r.options[i].text);
      if (r.options[i].right) q.answers.push_back(static_cast<int32_t>(i));
      any_explanation = any_explanation || !r.options[i].explanation.empty();
    }
    if (any_explanation) {
      // Either every option gets an entry, empty ones included, or the list stays empty, so entry
      // i belongs to option i.
      for (const PendingOption& o : r.options) q.option_expl.emplace_back(o.explanation);
    }
    // One ticked option makes an mcq; none or several make a multi.
    if (kind.empty()) kind = q.answers.size() == 1 ? "mcq" : "multi";
    if (kind == "mcq") {
      // No ticked option is no right answer, not the first option.
      q.answer = q.answers.empty() ? -1 : q.answers.front();
      q.answers.clear();
    }
  }
  // Reached without a kind only when there were no options, so infer_kind never has to tell mcq
  // from multi.
  if (kind.empty()) kind = infer_kind(r, q.stem);
  q.type = kind;
  fill_by_kind(r, q);
  // At this stage case_id holds the text after "Case:" and not the id of a stored case.
  if (!r.case_text.empty()) q.case_id = r.case_text;
  // Validation comes last because it needs the finished question. A question with a problem is
  // left out, and its message ends with the start of the stem so that the user can find it in the
  // file.
  std::string problem = question_validate(q);
  if (problem.empty()) {
    out.push_back(std::move(q));
  } else if (messages) {
    problem += ": ";
    problem += text_one_line(q.stem, 50);
    messages->push_back(std::move(problem));
  }
}

// Each value other than 1 and 2 reads "hard", so the caller has to leave out 0 itself.
const char* difficulty_word(int32_t difficulty) {
  if (difficulty == 1) return "easy";
  if (difficulty == 2) return "medium";
  return "hard";
}

// "A" for 0; past Z (only an invalid question gets there) the number, "?" below 0.
std::string letter(int32_t index) {
  if (index < 0 || index > 25) return index < 0 ? "?" : std::to_string(index + 1);
  return std::string(1, static_cast<char>('A' + index));
}

// Writes the line forms that read_line takes back, with the kind's label in parentheses for
// heading_kind.
void write_question(Store& s, const Question& q, size_t number, std::string& out) {
  const std::string& k = q.type;
  out += "## Question " + std::to_string(number) + " (" + question_kind_label(k) + ")\n";
  if (const std::string text = quizfile_case_text(s, q); !text.empty()) out += "Case: " + text + "\n";
  if (k == "emq" && !q.theme.empty()) out += "Theme: " + q.theme + "\n";
  out += q.stem + "\n";
  if (k == "mcq" || k == "multi") {
    for (size_t i = 0; i < q.options.size(); ++i) {
      const auto index = static_cast<int32_t>(i);
      const bool right = k == "mcq" ? q.answer == index
                                    : std::find(q.answers.begin(), q.answers.end(), index) != q.answers.end();
      out += std::string("- [") + (right ? "x" : " ") + "] " + q.options[i] + "\n";
      // The list of explanations may be shorter than the options. The indent is only for looks:
      // the reader trims it off.
      if (i < q.option_expl.size() && !q.option_expl[i].empty()) out += "  > " + q.option_expl[i] + "\n";
    }
  } else if (k == "match") {
    for (const auto& [left, right] : q.pairs) out += "- " + left + " -> " + right + "\n";
  } else if (k == "order") {
    for (size_t i = 0; i < q.items.size(); ++i) out += std::to_string(i + 1) + ". " + q.items[i] + "\n";
  } else if (k == "emq") {
    for (size_t i = 0; i < q.options.size(); ++i) {
      out += "- " + letter(static_cast<int32_t>(i)) + ") " + q.options[i] + "\n";
    }
    for (size_t j = 0; j < q.stems.size(); ++j) {
      out += std::to_string(j + 1) + ". " + q.stems[j].text + " => " + letter(q.stems[j].answer) + "\n";
    }
  } else {
    // The kinds without a branch of their own put their answer on a single line.
    out += "Answer: " + quizfile_answer_cells(q, nullptr, nullptr) + "\n";
    if (k == "short" && !q.keywords.empty()) out += "Key points: " + quiz_join(q.keywords, " ; ") + "\n";
  }
  if (!q.explanation.empty()) out += "Explanation: " + q.explanation + "\n";
  if (!q.tags.empty()) out += "Tags: " + quiz_join(q.tags, " ") + "\n";
  if (q.difficulty != 0) out += std::string("Difficulty: ") + difficulty_word(q.difficulty) + "\n";
  out += "\n";
}

}  // namespace

std::string markdown_line_value(std::string_view line, size_t n) {
  return n >= line.size() ? std::string() : text_trim(line.substr(n));
}

std::vector<Question> quizfile_import_markdown(std::string_view bytes, std::vector<std::string>* messages) {
  // The reading's views point into this string, so it has to live until the last finish, which
  // copies what it keeps.
  const std::string text = text_decode_file_bytes(bytes);
  std::vector<Question> out;
  MarkdownReading r;
  // Lines before the first heading belong to no question and are ignored.
  bool open = false;
  // The lines of quizfile_split_lines, walked in place: each is trimmed
  // anyway, which drops the "\r" before its "\n".
  const char* const stop = text.data() + text.size();
  for (const char* at = text.data(); at < stop;) {
    const char* end = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(stop - at)));
    // The last line may lack its newline. The next start is then one past stop, which ends the
    // loop.
    if (!end) end = stop;
    const std::string_view t = trim_view(at, end);
    at = end + 1;
    if (t.empty()) continue;
    if (is_heading(t)) {
      // A question ends only where the next heading begins, so it has to be closed before the
      // reading is cleared for the new one.
      if (open) finish(r, out, messages);
      r.clear();
      r.kind = heading_kind(t);
      open = true;
      continue;
    }
    if (open) read_line(r, t);
  }
  // The last question has no heading after it to close it.
  if (open) finish(r, out, messages);
  return out;
}

std::string quizfile_export_markdown(Store& s, const std::vector<std::string>& question_ids) {
  std::string out;
  size_t number = 0;
  // The count covers the questions found, so an id without a record leaves no gap in the numbers.
  for (const Question& q : quizfile_load_questions(s, question_ids)) write_question(s, q, ++number, out);
  return out;
}
