/*
 * Marks one stored answer against its question, and renders the correct answer as text.
 * answer_mark hands the question to mark_kind, which picks the rule for its type and returns a
 * fraction, and then turns that fraction into points under the marking options. Typed text goes
 * through answer_normalize_text and a bounded edit distance, so small slips pass; typed numbers go
 * through answer_parse_number and a tolerance. question_answer_text branches on the same types and
 * shares numeric_error with the marking, so the tolerance it prints comes from the same formula.
 */
#include "quiz/marking.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <vector>

#include "core/text.h"

namespace {

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// ispunct of the "C" locale, without asking the process locale.
bool is_ascii_punct(unsigned char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

bool has_ascii_digit(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Optimal-string-alignment distance, or limit + 1 once it is certainly above
// limit. Only cells within `limit` of the diagonal can stay at or below it,
// so a row costs O(limit) and a long typed text stops at the length test.
size_t osa_distance_within(std::u16string_view a, std::u16string_view b, size_t limit) {
  const size_t n = a.size(), m = b.size();
  const size_t over = limit + 1;
  if ((n > m ? n - m : m - n) > limit) return over;
  // Three rolling rows: row is the current one, back1 the one before, and back2 the one before
  // that, needed for swaps. Cells outside the band hold over, which reads as too far.
  std::vector<size_t> back2(m + 2, over), back1(m + 2, over), row(m + 2, over);
  // Turning an empty text into the first j units takes j insertions.
  for (size_t j = 0; j <= std::min(m, limit); ++j) back1[j] = j;
  for (size_t i = 1; i <= n; ++i) {
    // With limit 2, row 5 covers columns 3 to 7.
    const size_t lo = i > limit ? i - limit : 1;
    const size_t hi = std::min(m, i + limit);
    // Column 0 costs i deletions while it is inside the band. Further down, the cell left of the
    // band must be reset, because the buffer still holds values of an older row.
    row[lo - 1] = lo == 1 && i <= limit ? i : over;
    size_t best = row[lo - 1];
    for (size_t j = lo; j <= hi; ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      size_t d = std::min({back1[j] + 1, row[j - 1] + 1, back1[j - 1] + cost});
      // Two neighbouring units swapped cost one edit instead of two: "ab" to "ba" is 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d = std::min(d, back2[j - 2] + 1);
      row[j] = std::min(d, over);
      best = std::min(best, row[j]);
    }
    // The next row reaches one column further right and reads this cell, which would otherwise be
    // left over from an older row.
    if (hi + 1 <= m) row[hi + 1] = over;
    // Later cells can't drop below this row's best. That holds for a swap from the row before as
    // well, since this row has a cell at most one above the swap's starting cell.
    if (best > limit) return over;
    // After both swaps back1 holds the row just filled, back2 the one before it, and row the
    // oldest buffer, to be overwritten.
    std::swap(back2, back1);
    std::swap(back1, row);
  }
  return std::min(back1[m], over);
}

// A lower bound of the distance in O(n + m): units that one text holds more
// often than the other (units grouped by their low byte, which only lowers
// the count). Every edit changes the tally by at most one; a swap not at all.
size_t tally_difference(std::u16string_view a, std::u16string_view b) {
  int64_t tally[256] = {};
  for (char16_t u : a) ++tally[u & 0xFF];
  for (char16_t u : b) --tally[u & 0xFF];
  size_t more = 0, fewer = 0;
  for (int64_t t : tally) (t > 0 ? more : fewer) += static_cast<size_t>(t > 0 ? t : -t);
  // One substitution settles a surplus unit on each side, so the larger side is the bound, not the
  // sum. "kitten" against "sitting" has 2 surplus and 3 missing, giving 3.
  return std::max(more, fewer);
}

std::string plain_int(size_t n) { return std::to_string(n); }

// "%g" with six significant digits, with "." whatever the locale.
std::string format_g(double v) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  return std::string(buf, res.ptr);
}

// k right of n parts.
double counted(size_t k, size_t n, bool partial) {
  // Testing equality first also keeps n == 0 away from the division. Two of three right gives
  // 0.667 with partial marks, otherwise 0.
  if (k == n) return 1;
  return partial ? static_cast<double>(k) / static_cast<double>(n) : 0;
}

const std::string& first_text(const StoredAnswer& a) {
  // A static string lets the function return a reference even when there is no text.
  static const std::string empty;
  return a.texts.empty() ? empty : a.texts.front();
}

// The wider of the two tolerances applies: a value of 200 with 5 percent and an absolute 2 allows
// 10.
double numeric_error(const Question& q) { return std::max(std::fabs(q.value) * q.tolerance_pct / 100, q.tolerance); }

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// What a kind's rule reports to answer_mark: the fraction earned, and whether a zero may cost
// negative marks.
struct KindMark {
  double fraction = 0;
  bool negative_open = false;
};

KindMark mark_multi(const Question& q, const StoredAnswer& a, const MarkingOptions& m, AnswerMark& out) {
  // Sets drop repeats, so an option ticked twice counts once.
  const std::set<int32_t> right(q.answers.begin(), q.answers.end());
  const std::set<int32_t> ticked(a.choices.begin(), a.choices.end());
  size_t k = 0, w = 0;
  for (int32_t t : ticked) (right.count(t) ? k : w)++;
  const size_t r = right.size();
  out.feedback = plain_int(k) + " of " + plain_int(r) + " right";
  if (w > 0) out.feedback += ", " + plain_int(w) + " wrong ticked";
  if (ticked == right) return {1, false};
  if (!m.partial || r == 0) return {0, false};
  // Each wrong tick cancels a right one, down to 0. With options 0, 2 and 3 right and 0, 1 and 2
  // ticked, this gives (2 - 1) / 3.
  return {std::max(0.0, (static_cast<double>(k) - static_cast<double>(w)) / static_cast<double>(r)), false};
}

KindMark mark_short(const Question& q, const StoredAnswer& a, const MarkingOptions& m, AnswerMark& out) {
  const std::string& typed = first_text(a);
  // Without key points the model answer decides. If it doesn't match, the learner's self mark
  // counts, and until there is one the answer scores 0 and asks for it.
  if (q.keywords.empty()) {
    if (answer_text_matches(typed, q.model)) return {1, false};
    if (a.self >= 0) return {static_cast<double>(a.self), false};
    out.needs_self_mark = true;
    return {0, false};
  }
  const std::string hay = " " + answer_normalize_text(typed) + " ";
  size_t k = 0;
  for (const std::string& point : q.keywords) {
    // Alternatives within a key point are separated by '|' and the point counts once, whichever is
    // found. For the points "fever|pyrexia" and "rash", typing "pyrexia" gives 1 of 2.
    size_t from = 0;
    for (;;) {
      const size_t bar = point.find('|', from);
      const std::string alt =
          answer_normalize_text(std::string_view(point).substr(from, bar == std::string::npos ? std::string::npos : bar - from));
      // An empty alternative, as in "fever||pyrexia", would be found in every text.
      if (!alt.empty() && hay.find(alt) != std::string::npos) {
        ++k;
        break;
      }
      if (bar == std::string::npos) break;
      from = bar + 1;
    }
  }
  out.feedback = plain_int(k) + " of " + plain_int(q.keywords.size()) + " key points";
  // A self mark overrides the count of key points, but the feedback still shows that count.
  if (a.self >= 0) return {static_cast<double>(a.self), false};
  return {counted(k, q.keywords.size(), m.partial), false};
}

KindMark mark_numeric(const Question& q, const StoredAnswer& a, AnswerMark& out) {
  double x = 0;
  std::string rest;
  if (!answer_parse_number(first_text(a), &x, &rest)) return {0, true};
  double e = numeric_error(q);
  // With no tolerance set, a margin relative to the value, and at least 1e-9, absorbs
  // floating-point rounding.
  if (e == 0) e = std::max(std::fabs(q.value) * 1e-9, 1e-9);
  // Written as a negation so that a NaN difference is marked wrong.
  if (!(std::fabs(x - q.value) <= e + 1e-12)) return {0, true};
  // A differing unit adds a hint but costs no marks, and a missing one passes without remark.
  if (!rest.empty() && !q.unit.empty() && text_lower(rest) != text_lower(q.unit)) {
    out.feedback = "check the unit: " + q.unit;
  }
  return {1, true};
}

KindMark mark_kind(const Question& q, const StoredAnswer& a, const MarkingOptions& m, AnswerMark& out) {
  const std::string& t = q.type;
  if (t == "tfr") {
    // With the wrong choice the reason is not looked at.
    if (a.choice != q.answer) return {0, false};
    double s = 0;
    if (a.self >= 0) {
      s = a.self;
    } else if (q.model.empty()) {
      s = 1;
    } else {
      out.needs_self_mark = true;
    }
    // With partial marks the right choice earns half and the reason the other half, so a self mark
    // of 0 gives 0.5. Without them the reason alone decides.
    return {m.partial ? 0.5 + 0.5 * s : s, false};
  }
  if (t == "fill") {
    const size_t n = q.blanks.size();
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
      // A blank with no typed text is treated as empty, which matches nothing.
      const std::string typed = i < a.texts.size() ? a.texts[i] : std::string();
      for (const std::string& accepted : q.blanks[i]) {
        if (answer_text_matches(typed, accepted)) {
          ++k;
          break;
        }
      }
    }
    if (n >= 2) out.feedback = plain_int(k) + " of " + plain_int(n) + " blanks right";
    // Only a single blank is open to negative marks; with two or more a wrong answer scores 0.
    return {counted(k, n, m.partial), n < 2};
  }
  if (t == "multi") return mark_multi(q, a, m, out);
  if (t == "short") return mark_short(q, a, m, out);
  if (t == "numeric") return mark_numeric(q, a, out);
  if (t == "match") {
    const size_t n = q.pairs.size();
    size_t k = 0;
    // Right-hand sides are numbered like their pairs, so a match is right when it equals its own
    // position. Entries missing from the answer count as unmatched.
    for (size_t i = 0; i < n && i < a.matches.size(); ++i) k += a.matches[i] == static_cast<int32_t>(i);
    out.feedback = plain_int(k) + " of " + plain_int(n) + " matched";
    return {counted(k, n, m.partial), false};
  }
  if (t == "order") {
    const size_t n = q.items.size();
    size_t k = 0;
    // Each item is judged by its exact place, not by its neighbours: the order 1, 2, 0 scores 0 of
    // 3.
    for (size_t j = 0; j < n && j < a.choices.size(); ++j) k += a.choices[j] == static_cast<int32_t>(j);
    out.feedback = plain_int(k) + " of " + plain_int(n) + " in the right place";
    return {counted(k, n, m.partial), false};
  }
  if (t == "emq") {
    const size_t n = q.stems.size();
    size_t k = 0;
    for (size_t i = 0; i < n && i < a.choices.size(); ++i) k += a.choices[i] == q.stems[i].answer;
    out.feedback = plain_int(k) + " of " + plain_int(n) + " right";
    return {counted(k, n, m.partial), false};
  }
  // "mcq", "tf" (and any unknown kind, read as "mcq").
  return {a.choice == q.answer ? 1.0 : 0.0, true};
}

}  // namespace

AnswerMark answer_mark(const Question& q, const StoredAnswer& a, const MarkingOptions& m) {
  AnswerMark out;
  // Three is the highest reward in the confidence table below.
  out.max = m.cbm ? 3 : 1;
  // Leaving a question out scores 0 and is never penalised, whatever the options.
  if (!a.answered) {
    out.feedback = "not answered";
    return out;
  }
  const KindMark km = mark_kind(q, a, m, out);
  // A self mark above 1 (from an outside record) still gives at most full marks.
  out.fraction = std::clamp(km.fraction, 0.0, 1.0);
  // Leaves room for a fraction that rounding put just under 1.
  out.correct = out.fraction >= 0.999;
  if (m.cbm) {
    static constexpr double kReward[] = {1, 2, 3};
    static constexpr double kPenalty[] = {0, -2, -6};
    // A confidence of 0 is treated as 1, the lowest level.
    const int c = std::clamp(a.conf, 1, 3) - 1;
    // The penalty applies only when nothing was right. At confidence 3 a wrong answer gives -6,
    // while half right gives 1.5.
    out.points = out.fraction * kReward[c] + (1 - out.fraction) * (out.fraction > 0 ? 0 : kPenalty[c]);
  } else {
    out.points = out.fraction;
    // The option holds the amount to take off, so 0.25 turns a wrong answer into -0.25 points.
    if (km.negative_open && !out.correct && out.fraction == 0) out.points = -m.negative;
  }
  return out;
}

std::string answer_normalize_text(std::string_view text) {
  const std::string lowered = text_lower(text_trim(text));
  std::string out;
  out.reserve(lowered.size());
  bool space_due = false;
  for (unsigned char c : lowered) {
    if (is_space(c)) {
      // The blank is only noted here and written before the next kept character. Runs of white
      // space thus shrink to one blank, and leading ones vanish.
      space_due = !out.empty();
      continue;
    }
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters and must stay whole. Other
    // punctuation goes without leaving a blank, so "x,y" becomes "xy".
    const bool keep = c >= 0x80 || !is_ascii_punct(c) || c == '%' || c == '+' || c == '-' || c == '.';
    if (!keep) continue;
    if (space_due) out += ' ';
    space_due = false;
    out += static_cast<char>(c);
  }
  // Trailing full stops go, with a blank that stood before them ("paris ." is "paris").
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  // Each article is tried once, in this order, so "the a team" ends as "team". A lone "a" stays,
  // because the match needs the blank after it.
  for (std::string_view article : {"the ", "a ", "an "}) {
    if (std::string_view(out).starts_with(article)) out.erase(0, article.size());
  }
  return out;
}

bool answer_text_matches(std::string_view typed, std::string_view accepted) {
  const std::string t = answer_normalize_text(typed);
  const std::string acc = answer_normalize_text(accepted);
  // A text of nothing but dropped punctuation is empty by now and must not match another empty
  // one.
  if (t.empty() || acc.empty()) return false;
  if (t == acc) return true;
  // With digits one edit can change the meaning, as from 1950 to 1960, so only an exact match
  // counts.
  if (has_ascii_digit(acc)) return false;
  const std::u16string acc16 = utf8_to_utf16(acc);
  const size_t len = acc16.size();
  if (len < 6) return false;
  // One slip is allowed for every six full units: 6 to 11 allow one, 12 allow two. The test that
  // follows compares bytes with UTF-16 units, which is sound because a text never has fewer bytes
  // than units.
  const size_t allowed = len / 6;
  // Cheap length test before decoding a typed text that may be very long.
  if (t.size() + allowed < len) return false;
  const std::u16string t16 = utf8_to_utf16(t);
  // A shared start and end cost nothing (a swap across their edge would swap
  // equal units), so only the middles go through the table.
  std::u16string_view a = t16, b = acc16;
  while (!a.empty() && !b.empty() && a.front() == b.front()) a.remove_prefix(1), b.remove_prefix(1);
  while (!a.empty() && !b.empty() && a.back() == b.back()) a.remove_suffix(1), b.remove_suffix(1);
  // This linear bound rejects clearly different texts before the costlier table is built.
  if (tally_difference(a, b) > allowed) return false;
  return osa_distance_within(a, b, allowed) <= allowed;
}

bool answer_parse_number(std::string_view text, double* value, std::string* rest) {
  const std::string trimmed = text_trim(text);
  std::string s;
  s.reserve(trimmed.size());
  for (size_t i = 0; i < trimmed.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(trimmed[i]);
    // 0xD9 followed by 0xA0 to 0xA9 is the UTF-8 form of the Arabic-Indic digits, and 0xD9 0xAB
    // that of the Arabic decimal separator. Both become ASCII for the parser below; 0xD9 0xA3
    // turns into '3'.
    if (c == 0xD9 && i + 1 < trimmed.size()) {
      const unsigned char d = static_cast<unsigned char>(trimmed[i + 1]);
      if (d >= 0xA0 && d <= 0xA9) {
        s += static_cast<char>('0' + (d - 0xA0));
        ++i;
        continue;
      }
      if (d == 0xAB) {
        s += '.';
        ++i;
        continue;
      }
    }
    s += static_cast<char>(c);
  }
  // A single comma with no point is read as the decimal sign, so "3,5" is 3.5. Otherwise commas
  // are taken as grouping and removed, so "1,234.5" is 1234.5.
  if (s.find('.') == std::string::npos && std::count(s.begin(), s.end(), ',') == 1) {
    s[s.find(',')] = '.';
  } else {
    std::erase(s, ',');
  }
  char* end = nullptr;
  const double v = text_strtod_c(s.c_str(), &end);
  // Fails when no number stands at the start or it is too large for a double; value and rest are
  // then left untouched.
  if (end == s.c_str() || !std::isfinite(v)) return false;
  if (value) *value = v;
  // What follows the number, trimmed, is handed back for the unit check: "12 mg" leaves "mg".
  if (rest) *rest = text_trim(std::string_view(s).substr(static_cast<size_t>(end - s.c_str())));
  return true;
}

std::string question_option_text(const Question& q, int index) {
  if (index < 0 || static_cast<size_t>(index) >= q.options.size()) return "?";
  // Past Z (only an unchecked question has more than 26 options) the number.
  const std::string label = index < 26 ? std::string(1, static_cast<char>('A' + index)) : std::to_string(index + 1);
  return label + ") " + q.options[static_cast<size_t>(index)];
}

std::string question_answer_text(const Question& q) {
  const std::string& t = q.type;
  std::vector<std::string> parts;
  if (t == "tfr") {
    std::string out = question_option_text(q, q.answer);
    if (!q.model.empty()) out += " - " + q.model;
    return out;
  }
  if (t == "fill") {
    for (size_t i = 0; i < q.blanks.size(); ++i) {
      const std::string first = q.blanks[i].empty() ? std::string() : q.blanks[i].front();
      parts.push_back(q.blanks.size() >= 2 ? plain_int(i + 1) + ") " + first : first);
    }
    return join(parts, "; ");
  }
  if (t == "multi") {
    // The set lists the right options in ascending order and without repeats, whatever order the
    // question stores.
    const std::set<int32_t> right(q.answers.begin(), q.answers.end());
    for (int32_t i : right) parts.push_back(question_option_text(q, i));
    return join(parts, "; ");
  }
  if (t == "short") {
    std::string out = q.model;
    if (!q.keywords.empty()) out += (q.model.empty() ? "" : "  ") + ("(key points: " + join(q.keywords, ", ") + ")");
    return out;
  }
  if (t == "numeric") {
    std::string out = format_g(q.value);
    if (!q.unit.empty()) out += " " + q.unit;
    const double e = numeric_error(q);
    // Shown only for a tolerance the question sets; the tiny margin mark_numeric adds for rounding
    // doesn't appear. A value of 200 with 5 percent reads "200 (± 10)".
    if (e > 0) out += " (\xC2\xB1 " + format_g(e) + ")";
    return out;
  }
  if (t == "match") {
    for (const auto& [left, right] : q.pairs) parts.push_back(left + " -> " + right);
    return join(parts, "; ");
  }
  // Items are stored in their right order, the same order mark_kind compares against.
  if (t == "order") return join(q.items, " -> ");
  if (t == "emq") {
    for (size_t i = 0; i < q.stems.size(); ++i) {
      parts.push_back(plain_int(i + 1) + ") " + question_option_text(q, q.stems[i].answer));
    }
    return join(parts, "; ");
  }
  // The remaining types, unknown ones included, have a single right option, as in mark_kind.
  return question_option_text(q, q.answer);
}
