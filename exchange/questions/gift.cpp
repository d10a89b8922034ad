// GIFT question files: reading a file of blank-line separated blocks into
// questions, writing questions as GIFT, and the format's escapes.
//
// Every scan walks its text once from left to right, so a block of any size
// (a 10 MB line, a run of 100,000 braces) costs time in proportion to it.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "core/timeid.h"
#include "exchange/questions/formats.h"
#include "exchange/questions/quiz_file.h"
#include "quiz/marking.h"

namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Copies the stretches between matches and never rescans what it has put in, so `to` may contain
// `from`. `from` must not be empty: an empty match would never move `start` on.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  while (true) {
    const size_t at = text.find(from, start);
    if (at == std::string_view::npos) break;
    out.append(text.substr(start, at - start));
    out.append(to);
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Where the entry that starts after `from` ends: the next unescaped "=" or
// "~" (or the end).
size_t entry_end(std::string_view a, size_t from, bool tilde_too) {
  // With `tilde_too` false only "=" ends an entry, so read_matching keeps a "~" as plain text
  // inside its items.
  size_t i = from;
  while (i < a.size()) {
    const char c = a[i];
    if (c == '\\') {
      // Skips the escaped character with its backslash. A backslash at the very end takes `i` past
      // the size, which just ends the loop.
      i += 2;
      continue;
    }
    if (c == '=' || (tilde_too && c == '~')) return i;
    ++i;
  }
  return a.size();
}

// Calls f(marker, raw text) for each entry, an "=" or "~" and the text up
// to the next unescaped one, until f returns false.
template <typename F>
void for_each_entry(std::string_view a, F&& f) {
  // Text before the first marker is passed over. The callback gets the entry with its escapes
  // still in place, so it can still tell an escaped "#" from a real one.
  size_t i = 0;
  while (i < a.size()) {
    const char c = a[i];
    if (c != '=' && c != '~') {
      ++i;
      continue;
    }
    const size_t end = entry_end(a, i + 1, true);
    if (!f(c, a.substr(i + 1, end - i - 1))) return;
    // `end` is the next marker itself, so the next round starts on it and no character is searched
    // twice.
    i = end;
  }
}

// The number between the two "%" of a weight, read as strtod reads it;
// false when no number leads.
bool read_weight(std::string_view text, double& weight) {
  // The C parser needs a terminated string, which a view into the block can't promise. Text after
  // the number is ignored.
  const std::string z(text);
  char* end = nullptr;
  const double v = text_strtod_c(z.c_str(), &end);
  if (end == z.c_str()) return false;
  weight = v;
  return true;
}

std::string reject_line(std::string_view problem, std::string_view text) {
  std::string line;
  line.reserve(problem.size() + std::min<size_t>(text.size(), 53));
  line += problem;
  line += text_one_line(text, 50);
  return line;
}

// The category a "$CATEGORY:" block names, as a tag: "a/b c" -> "a::b_c".
std::string category_tag(std::string_view block) {
  // 10 is the length of "$CATEGORY:", which the caller has already matched, so the substr stays in
  // range. "$CATEGORY: $course$/Biology/Cell walls" becomes "Biology::Cell_walls".
  std::string path = text_trim(block.substr(10));
  for (std::string_view prefix : {"$course$/", "$system$/", "$module$/"}) {
    if (starts_with(path, prefix)) path.erase(0, prefix.size());
  }
  path = replace_all(path, "/", "::");
  std::replace(path.begin(), path.end(), ' ', '_');
  return path;
}

// Expects `a` to start with "#". Takes "lo..hi", "value:tolerance" or a bare value. NaN stands for
// a number that couldn't be read, and read_block then puts the question through validation.
void read_numeric(std::string_view a, Question& q) {
  q.type = "numeric";
  std::string n = gift_unescape(a.substr(1));
  // Keeps only what precedes the first "=".
  if (const size_t eq = n.find('='); eq != std::string::npos) n.resize(eq);
  if (const size_t dots = n.find(".."); dots != std::string::npos) {
    double lo = 0;
    double hi = 0;
    if (answer_parse_number(std::string_view(n).substr(0, dots), &lo) &&
        answer_parse_number(std::string_view(n).substr(dots + 2), &hi)) {
      // A range is stored as its midpoint and half its width: "1..5" gives value 3, tolerance 2.
      // The fabs makes "5..1" come out the same.
      q.value = (lo + hi) / 2;
      q.tolerance = std::fabs(hi - lo) / 2;
    } else {
      q.value = std::numeric_limits<double>::quiet_NaN();
    }
    return;
  }
  const size_t colon = n.find(':');
  double value = 0;
  // Without a colon the substr length is npos, so the whole text is the value.
  q.value = answer_parse_number(std::string_view(n).substr(0, colon), &value)
                ? value
                : std::numeric_limits<double>::quiet_NaN();
  double tolerance = 0;
  // A missing or unreadable tolerance leaves the question's default in place.
  if (colon != std::string::npos && answer_parse_number(std::string_view(n).substr(colon + 1), &tolerance)) {
    q.tolerance = tolerance;
  }
}

void read_matching(std::string_view a, Question& q) {
  q.type = "match";
  // Starts at the first unescaped "=", so anything before it is ignored. "=cat -> meow =dog ->
  // woof" gives two pairs, and an item without "->" is dropped with no message.
  size_t i = entry_end(a, 0, false);
  while (i < a.size()) {
    const size_t end = entry_end(a, i + 1, false);
    const std::string_view item = a.substr(i + 1, end - i - 1);
    if (const size_t arrow = item.find("->"); arrow != std::string_view::npos) {
      q.pairs.emplace_back(gift_unescape(item.substr(0, arrow)), gift_unescape(item.substr(arrow + 2)));
    }
    i = end;
  }
}

// One more option than any kind may have (12): the options past it are only
// counted, as the question fails validation with the same message either way.
constexpr size_t kOptionsKept = 13;

// Choices (some "~" or weighted entry) or the accepted answers of one blank.
void read_entries_into(std::string_view a, const std::string& stem, const std::string& tail, Question& q) {
  // A first pass only settles the kind and stops at the first "~" or "%" entry. "{=Paris =paris}"
  // has neither, so it is one blank with two accepted answers; "{=Paris ~Rome}" is a choice.
  bool choice = false;
  for_each_entry(a, [&](char marker, std::string_view raw) {
    choice = marker == '~' || starts_with(text_trim_view(raw), "%");
    return !choice;
  });
  if (!choice) {
    q.type = "fill";
    // The blank stands where the answer block stood, between stem and tail, the same place
    // write_question looks for it on the way out.
    q.stem = stem + " ___";
    if (!tail.empty()) q.stem += " " + tail;
    std::vector<std::string> accepted;
    for_each_entry(a, [&](char, std::string_view raw) {
      std::string feedback;
      // Splitting is needed even though the feedback is thrown away, or "#..." would become part
      // of the accepted answer.
      accepted.push_back(gift_split_feedback(raw, feedback));
      return true;
    });
    q.blanks.push_back(std::move(accepted));
    return;
  }
  q.stem = tail.empty() ? stem : stem + " ___ " + tail;
  bool weighted = false;
  bool any_feedback = false;
  size_t count = 0;
  size_t right_count = 0;
  for_each_entry(a, [&](char marker, std::string_view raw) {
    std::string_view t = text_trim_view(raw);
    bool right = marker == '=';
    if (starts_with(t, "%")) {
      weighted = true;
      // "%50%Paris" gives weight 50 and text "Paris", and a weight above 0 makes the option right
      // whatever its marker. If the weight can't be read the marker decides; without a second "%"
      // the text stays whole.
      if (const size_t second = t.find('%', 1); second != std::string_view::npos) {
        double weight = 0;
        if (read_weight(t.substr(1, second - 1), weight)) right = weight > 0;
        t = t.substr(second + 1);
      }
    }
    const size_t index = count++;
    // Counted before the cut-off below, so the choice between one and several right answers covers
    // the options that aren't kept too.
    right_count += right ? 1 : 0;
    if (index >= kOptionsKept) return true;
    std::string feedback;
    std::string text = gift_split_feedback(t, feedback);
    if (right) q.answers.push_back(static_cast<int32_t>(index));
    any_feedback = any_feedback || !feedback.empty();
    q.options.push_back(std::move(text));
    // Pushed for each kept option, even when empty, so that option_expl[i] belongs to options[i].
    q.option_expl.push_back(std::move(feedback));
    return true;
  });
  // An empty list means no option has feedback; option_feedback copes with the short list.
  if (!any_feedback) q.option_expl.clear();
  // Weights make it "multi" even with a single right option, and so does having no right option at
  // all.
  if (right_count != 1 || weighted) {
    q.type = "multi";
  } else {
    q.type = "mcq";
    // `answers` is empty here when the only right option lies past the kept ones. The index is
    // then 13, beyond the last kept option (12), rather than pointing at a wrong one.
    q.answer = q.answers.empty() ? static_cast<int32_t>(kOptionsKept) : q.answers.front();
    q.answers.clear();
  }
}

// One question block, title taken off, from its answer block's braces at
// `open` and `close`; false (with its message) when it gives no question.
bool read_block(std::string_view b, size_t open, size_t close, const std::string& category, Question& q,
                std::string& message) {
  // Escapes go first, so that the HTML check and conversion see the text as it was meant.
  const std::string stem = gift_clean_text(gift_unescape(b.substr(0, open)));
  const std::string tail = gift_clean_text(gift_unescape(b.substr(close + 1)));
  std::string_view a = text_trim_view(b.substr(open + 1, close - open - 1));
  if (!category.empty()) q.tags.push_back(category);
  // Must come off before the entries are read, or the last option would take it as its own
  // feedback. gift_escape puts a backslash before each "#", so escaped text can't form "####" by
  // itself.
  if (const size_t general = a.find("####"); general != std::string_view::npos) {
    q.explanation = gift_unescape(a.substr(general + 4));
    a = text_trim_view(a.substr(0, general));
  }
  if (a.empty()) {
    message = reject_line("Essay question (no answer to check) left out: ", stem);
    return false;
  }
  // Only the part before "#" is compared, in upper case, so "true#Well done" counts as TRUE.
  const std::string word = text_trim(upper_ascii(a.substr(0, a.find('#'))));
  if (word == "TRUE" || word == "FALSE" || word == "T" || word == "F") {
    q.type = "tf";
    q.stem = stem;
    // Index into the options set below: 0 is True, 1 is False.
    q.answer = word[0] == 'T' ? 0 : 1;
    q.options = {"True", "False"};
    std::string feedback;
    // Called only for the feedback; the word itself is already known. A "####" explanation takes
    // precedence over it.
    gift_split_feedback(a, feedback);
    if (q.explanation.empty()) q.explanation = std::move(feedback);
  } else if (a.front() == '#') {
    // The form tests run in a fixed order: true/false, then a leading "#", then "->", and plain
    // entries last. `a` isn't empty here, which front() relies on.
    q.stem = tail.empty() ? stem : stem + " ___ " + tail;
    read_numeric(a, q);
  } else if (a.find("->") != std::string_view::npos) {
    q.stem = stem;
    read_matching(a, q);
  } else {
    read_entries_into(a, stem, tail, q);
  }
  // The readers above accept incomplete answers and leave it to this check to turn them down.
  if (std::string problem = question_validate(q); !problem.empty()) {
    message = reject_line(problem + ": ", q.stem);
    return false;
  }
  return true;
}

std::string weight_text(double weight) {
  char buffer[32];
  // Five significant digits, independent of the locale: three right options get "33.333" each, two
  // get "50".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, weight, std::chars_format::general, 5);
  return std::string(buffer, result.ptr);
}

// " #feedback" of option i, when it has one.
std::string option_feedback(const Question& q, size_t i) {
  // The list may be shorter than the options, or empty when no option has feedback.
  if (i >= q.option_expl.size() || q.option_expl[i].empty()) return "";
  return " #" + gift_escape(q.option_expl[i]);
}

// The tolerance written after ":": the stored one, or the margin that the
// percentage gives when that is larger.
std::string numeric_tolerance_text(const Question& q) {
  // The format is written with an absolute margin only: value 200 with 5 percent gives 10, used if
  // the stored tolerance is smaller.
  const double margin = std::fabs(q.value) * q.tolerance_pct / 100;
  if (margin > q.tolerance) return quizfile_number_text15(margin);
  return quizfile_number_text(q.tolerance);
}

// Appends q as GIFT; false when the format can't hold its kind or form.
bool write_question(std::string& out, const Question& q, int number, const std::string& case_text) {
  const std::string title = "::Q" + std::to_string(number) + ":: ";
  const std::string lead = case_text.empty() ? "" : case_text + "\n\n";
  // Case text and stem are escaped together, which turns line breaks into "\n" marks. The blank
  // line between them therefore can't end the block when gift_import reads it.
  const std::string body = gift_escape(lead + q.stem);
  const std::string general = q.explanation.empty() ? "" : " ####" + gift_escape(q.explanation);
  const std::string& k = q.type;
  if (k == "tf" || k == "tfr") {
    // Without an explanation the model text serves as the reason.
    const std::string& reason = q.explanation.empty() ? q.model : q.explanation;
    out += title + body + " {" + (q.answer == 0 ? "T" : "F");
    if (!reason.empty()) out += " ####" + gift_escape(reason);
    out += "}\n\n";
  } else if (k == "mcq") {
    out += title + body + " {";
    for (size_t i = 0; i < q.options.size(); ++i) {
      out += "\n  ";
      out += static_cast<int32_t>(i) == q.answer ? "=" : "~";
      out += gift_escape(q.options[i]) + option_feedback(q, i);
    }
    out += general + "\n}\n\n";
  } else if (k == "multi") {
    const size_t right_count = q.answers.size();
    // Each wrong option costs the full mark, so ticking everything earns nothing. With 2 right of
    // 4, the right ones get 50 and the others -100.
    const std::string other = right_count == q.options.size() ? "0" : "-100";
    out += title + body + " {";
    for (size_t i = 0; i < q.options.size(); ++i) {
      const bool right = std::find(q.answers.begin(), q.answers.end(), static_cast<int32_t>(i)) != q.answers.end();
      // The division is reached only for a right option, so right_count is at least 1.
      out += "\n  ~%" + (right ? weight_text(100.0 / static_cast<double>(right_count)) : other) + "%";
      out += gift_escape(q.options[i]) + option_feedback(q, i);
    }
    out += general + "\n}\n\n";
  } else if (k == "short" && !q.model.empty()) {
    // Read back, this comes in as a "fill" question with the model as its one accepted answer.
    out += title + body + " {=" + gift_escape(q.model) + general + "}\n\n";
  } else if (k == "fill" && q.blanks.size() == 1) {
    std::string block = "{";
    for (const std::string& accepted : q.blanks.front()) block += "=" + gift_escape(accepted) + " ";
    block += general + "}";
    const size_t gap = q.stem.find("___");
    if (gap == std::string::npos) {
      out += title + body + " " + block + "\n\n";
    } else {
      // Drops the whole run of underscores, however long, and puts the answer block in its place.
      // A stem that ends with the gap has nothing after the block.
      const size_t after = q.stem.find_first_not_of('_', gap);
      out += title + gift_escape(lead + q.stem.substr(0, gap)) + block;
      out += gift_escape(after == std::string::npos ? "" : q.stem.substr(after)) + "\n\n";
    }
  } else if (k == "match") {
    out += title + body + " {";
    for (const auto& [left, right] : q.pairs) out += "\n  =" + gift_escape(left) + " -> " + gift_escape(right);
    out += general + "\n}\n\n";
  } else if (k == "numeric") {
    out += title + body;
    // The answer block holds only numbers, so the unit goes at the end of the stem.
    if (!q.unit.empty()) out += " (" + gift_escape(q.unit) + ")";
    out += " {#" + quizfile_number_text(q.value) + ":" + numeric_tolerance_text(q) + general + "}\n\n";
  } else if (k == "emq") {
    const std::string theme = q.theme.empty() ? "" : q.theme + ": ";
    // One block per stem, each repeating the full option list and numbered "Q3.1", "Q3.2". They
    // read back as separate questions.
    for (size_t j = 0; j < q.stems.size(); ++j) {
      const QuestionStem& st = q.stems[j];
      out += "::Q" + std::to_string(number) + "." + std::to_string(j + 1) + ":: " + gift_escape(theme + st.text) + " {";
      for (size_t i = 0; i < q.options.size(); ++i) {
        out += "\n  ";
        out += static_cast<int32_t>(i) == st.answer ? "=" : "~";
        out += gift_escape(q.options[i]);
      }
      out += "\n}\n\n";
    }
  } else {
    // Nothing has been appended at this point, so a question left out leaves no trace in `out`.
    return false;
  }
  return true;
}

}  // namespace

// The reverse of gift_unescape, apart from outer blanks, which that trims. Escaped line breaks
// keep any text on one line, so it can't be split into two blocks.
std::string gift_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '\\':
      case '{':
      case '}':
      case '~':
      case '=':
      case '#':
      case ':':
        out += '\\';
        out += c;
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string gift_unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the end has nothing to escape and is kept as it is.
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      out += text[i] == 'n' ? '\n' : text[i];
    } else {
      out += text[i];
    }
  }
  return text_trim(out);
}

std::optional<size_t> gift_find_unescaped(std::string_view text, char c, size_t start) {
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
      continue;
    }
    if (text[i] == c) return i;
  }
  return std::nullopt;
}

std::string gift_split_feedback(std::string_view text, std::string& feedback) {
  // Without a "#" `feedback` is left untouched, so callers pass in an empty string. Later "#"
  // characters stay in the feedback.
  const std::optional<size_t> hash = gift_find_unescaped(text, '#', 0);
  if (!hash) return gift_unescape(text);
  feedback = gift_unescape(text.substr(*hash + 1));
  return gift_unescape(text.substr(0, *hash));
}

std::string gift_clean_text(std::string_view text) {
  std::string_view t = text_trim_view(text);
  for (std::string_view tag : {"[html]", "[moodle]", "[markdown]", "[plain]"}) {
    // Trims again after each tag, so a blank behind it doesn't remain in the text.
    if (starts_with(t, tag)) t = text_trim_view(t.substr(tag.size()));
  }
  if (html_looks_like(t)) return html_to_text(t);
  return std::string(t);
}

std::vector<Question> gift_import(std::string_view bytes, std::vector<std::string>* messages) {
  std::vector<Question> out;
  // Holds for all following blocks until another "$CATEGORY:" block replaces it.
  std::string category;
  // Each block is read as soon as a blank line (or the end) closes it.
  const auto read = [&](std::string_view block) {
    std::string_view b = text_trim_view(block);
    if (b.empty()) return;
    if (starts_with(b, "$CATEGORY:")) {
      category = category_tag(b);
      return;
    }
    if (starts_with(b, "::")) {
      // A title that is never closed stays part of the question text.
      if (const size_t end = b.find("::", 2); end != std::string_view::npos) b = text_trim_view(b.substr(end + 2));
    }
    const std::optional<size_t> open = b.empty() ? std::nullopt : gift_find_unescaped(b, '{', 0);
    // The closing brace is searched only after the opening one, so a stray "}" in the stem does no
    // harm.
    const std::optional<size_t> close = open ? gift_find_unescaped(b, '}', *open + 1) : std::nullopt;
    std::string message;
    if (!close) {
      if (messages) messages->push_back(reject_line("No answer block {...}: ", b));
      return;
    }
    Question q;
    if (read_block(b, *open, *close, category, q, message)) {
      out.push_back(std::move(q));
    } else if (messages) {
      messages->push_back(std::move(message));
    }
  };
  // The lines of quizfile_split_lines, as views: a file of millions of short
  // lines makes no copy of each.
  const std::string text = text_decode_file_bytes(bytes);
  std::string block;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // Worked out before `end` may move back over a "\r", which would make the next line start too
    // early.
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) {
      end = text.size();
    } else if (end > start && text[end - 1] == '\r') {
      --end;
    }
    const std::string_view line(text.data() + start, end - start);
    // Moved on before the `continue` statements below; otherwise a comment or blank line would
    // repeat forever.
    start = next;
    const std::string_view trimmed = text_trim_view(line);
    // A comment line doesn't close the block, so a question carries on after it. A blank line
    // does, even inside braces.
    if (starts_with(trimmed, "//")) continue;
    if (trimmed.empty()) {
      read(block);
      block.clear();
      continue;
    }
    if (!block.empty()) block += '\n';
    block += line;
  }
  // The last block may have no blank line after it. An empty block is ignored here, as it is
  // between repeated blank lines.
  read(block);
  return out;
}

std::string gift_export(Store& s, const std::vector<std::string>& question_ids, int32_t* left_out) {
  // Starts with "//", so gift_import skips this line when the file is read back.
  std::string out = "// Vardel Dedur export - " + day_to_text(day_today()) + "\n\n";
  int32_t skipped = 0;
  int number = 0;
  for (const Question& q : quizfile_load_questions(s, question_ids)) {
    // Counts the questions left out too, so titles follow the position in the export: with the
    // second left out, Q1 is followed by Q3.
    ++number;
    if (!write_question(out, q, number, quizfile_case_text(s, q))) ++skipped;
  }
  if (left_out) *left_out = skipped;
  return out;
}
