/*
 * Turns question fields into the plain text of file cells and reads such text back.
 * quizfile_answer_cells writes the answer, option and stem cells; quizfile_option_index and
 * quizfile_parse_numeric_answer understand the letter and "+-" forms it writes, so a change of
 * spelling on one side needs the same change on the other. The splitters cut lists and lines into
 * pieces. Only quizfile_case_text needs the Store; the other functions work on their arguments
 * alone.
 */
#include <charconv>
#include <cmath>
#include <system_error>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/json_util.h"
#include "core/text.h"
#include "exchange/questions/formats.h"
#include "quiz/marking.h"
#include "quiz/shown.h"

namespace {

// Indexes past "Z" give their one-based number: 26 becomes "27", which quizfile_option_index reads
// back as 26. A negative index gives "?", which reads back as -1.
std::string letter(int32_t index) {
  if (index < 0 || index > 25) return index < 0 ? "?" : std::to_string(index + 1);
  return std::string(1, static_cast<char>('A' + index));
}

std::string number_text(double value, int precision) {
  char buffer[64];
  const auto result = precision > 0
                          ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision)
                          : std::to_chars(buffer, buffer + sizeof buffer, value);  // "inf", "nan"
  return std::string(buffer, result.ptr);
}

}  // namespace

// As "%g" writes it when 6 digits hold the value, with more digits (up to
// 17) when they are needed to read back the same double.
std::string quizfile_number_text(double value) {
  // NaN never equals itself, so the read-back test below could not succeed for it.
  if (!std::isfinite(value)) return number_text(value, 0);
  // For 1234567, 6 digits give "1.23457e+06", which reads back as 1234570; the next round's 7
  // digits give "1234567" and match.
  for (int precision = 6; precision < 17; ++precision) {
    std::string text = number_text(value, precision);
    double back = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), back);
    if (read.ec == std::errc() && back == value) return text;
  }
  return number_text(value, 17);
}
// There is no read-back test here: 0.1 + 0.2 comes out as "0.3", although that is a different
// double.
std::string quizfile_number_text15(double value) { return number_text(value, 15); }

std::vector<std::string> quizfile_split_list(std::string_view text, std::string_view separator) {
  std::vector<std::string> out;
  // An empty separator would be found at start again and again without moving it, so the loop
  // below would never end.
  if (separator.empty()) {
    std::string part = text_trim(text);
    if (!part.empty()) out.push_back(std::move(part));
    return out;
  }
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    std::string part = text_trim(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    // Blank parts are dropped, so "a;;b" split at ";" gives two items and positions in the result
    // don't count separators.
    if (!part.empty()) out.push_back(std::move(part));
    if (at == std::string_view::npos) break;
    start = at + separator.size();
  }
  return out;
}

int32_t quizfile_option_index(std::string_view text) {
  const std::string t = text_lower(text_trim(text));
  if (t.size() == 1 && t[0] >= 'a' && t[0] <= 'z') return t[0] - 'a';
  // Leading digits after an optional sign, as strtol reads them.
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  const size_t digits = i;
  int64_t number = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
    // The cap keeps a long run of digits from overflowing; the clamp at the end brings the result
    // into int32_t range.
    number = std::min<int64_t>(number * 10 + (t[i] - '0'), int64_t{1} << 40);
    ++i;
  }
  // Text without digits gives -1, and so does "0". The upper end isn't checked against any option
  // count, so that is left to the caller.
  if (i == digits) return -1;
  if (negative) number = -number;
  const int64_t index = number - 1;
  return static_cast<int32_t>(std::clamp<int64_t>(index, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// For "5 kg +- 2%" the value is 5, the marker is found behind "kg", the margin 2 goes to
// tolerance_pct and the unit is "kg". When no number can be read, q is left untouched.
bool quizfile_parse_numeric_answer(std::string_view text, Question& q) {
  double value = 0;
  std::string rest;
  if (!answer_parse_number(text, &value, &rest)) return false;
  q.value = value;
  size_t at = std::string::npos;
  size_t marker = 0;
  // The markers are tried in this order, not by their place in the text; the middle one is the two
  // UTF-8 bytes of the plus-minus sign.
  for (std::string_view m : {std::string_view("+-"), std::string_view("\xC2\xB1"), std::string_view("+/-")}) {
    at = rest.find(m);
    if (at != std::string::npos) {
      marker = m.size();
      break;
    }
  }
  if (at == std::string::npos) {
    q.unit = text_trim(rest);
    return true;
  }
  double margin = 0;
  std::string after;
  if (!answer_parse_number(std::string_view(rest).substr(at + marker), &margin, &after)) {
    // No number follows the marker, so the marker is kept as part of the unit text.
    q.unit = text_trim(rest);
    return true;
  }
  if (!after.empty() && after[0] == '%') {
    q.tolerance_pct = std::fabs(margin);
    after = text_trim(std::string_view(after).substr(1));
  } else {
    q.tolerance = std::fabs(margin);
  }
  // The unit may stand before the marker, after the margin or on both sides; the pieces are
  // joined, and the last trim removes the blank left when the first is empty.
  std::string unit = text_trim(std::string_view(rest).substr(0, at));
  if (!after.empty()) unit += " " + after;
  q.unit = text_trim(unit);
  return true;
}

// Types whose answer lies in the other cells (match, order, emq) return an empty answer. Either
// output pointer may be null.
std::string quizfile_answer_cells(const Question& q, std::string* options_text, std::string* stems_text) {
  std::string options;
  std::string stems;
  std::string answer;
  const std::string& k = q.type;
  if (k == "mcq" || k == "multi" || k == "emq") options = quiz_join(q.options, " | ");
  if (k == "short") options = quiz_join(q.keywords, " ; ");
  if (k == "match") {
    std::vector<std::string> pairs;
    for (const auto& [left, right] : q.pairs) pairs.push_back(left + " -> " + right);
    options = quiz_join(pairs, " | ");
  }
  if (k == "order") options = quiz_join(q.items, " | ");
  if (k == "tf" || k == "tfr") {
    answer = q.answer == 0 ? "True" : "False";
    if (k == "tfr" && !q.model.empty()) answer += ": " + q.model;
  } else if (k == "mcq") {
    answer = letter(q.answer);
  } else if (k == "multi") {
    std::vector<std::string> letters;
    for (int32_t a : q.answers) letters.push_back(letter(a));
    answer = quiz_join(letters, ",");
  } else if (k == "fill") {
    std::vector<std::string> blanks;
    // Two blanks, the first accepting red or crimson and the second blue, give "red | crimson ;
    // blue".
    for (const auto& accepted : q.blanks) blanks.push_back(quiz_join(accepted, " | "));
    answer = quiz_join(blanks, " ; ");
  } else if (k == "short") {
    answer = q.model;
  } else if (k == "numeric") {
    answer = quizfile_number_text(q.value);
    // An absolute tolerance wins over a percentage, as the cell holds just one margin.
    if (q.tolerance > 0) {
      answer += " +- " + quizfile_number_text(q.tolerance);
    } else if (q.tolerance_pct > 0) {
      answer += " +- " + quizfile_number_text(q.tolerance_pct) + "%";
    }
    if (!q.unit.empty()) answer += " " + q.unit;
  }
  if (k == "emq") {
    std::vector<std::string> parts;
    for (const QuestionStem& st : q.stems) parts.push_back(st.text + " => " + letter(st.answer));
    stems = quiz_join(parts, " | ");
  }
  if (options_text) *options_text = std::move(options);
  if (stems_text) *stems_text = std::move(stems);
  return answer;
}

std::string quizfile_case_text(Store& s, const Question& q) {
  if (q.case_id.empty()) return "";
  const json* record = store_get(s, "cases", q.case_id);
  return record ? json_get_string(*record, "text") : "";
}

std::vector<std::string> quizfile_split_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    size_t stop = end;
    // The test against start keeps an empty line from looking at the character before it.
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.emplace_back(text.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}
