/*
 * Finds translations for English interface text as it is shown, including texts whose numbers and
 * names were already filled in. tr_lookup asks the cache first; on a miss tr_translate_text strips
 * the edges and calls tr_find, which tries exact entries, end punctuation, templates, unit marks
 * and dates, in that order. A multi-line text that fails as a whole is retried line by line.
 * Language, table, cache, label limit and miss recorder share one unlocked State. Pointers from
 * tr_lookup point into the cache, so they die when tr_set_language or tr_trim_cache clears it.
 */
#include "ui/translate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_set>
#include <utility>

#include "ui/rtl.h"

namespace {

// Checked only in tr_trim_cache, so the cache can grow past this between two calls.
constexpr size_t kCacheLimit = 30000;

// Keeps the caller's pointers, not copies: both strings must stay alive until tr_unlimit. With the
// limit on and both null, tr_lookup translates nothing.
struct LabelLimit {
  bool on = false;
  const char* label = nullptr;
  const char* hint = nullptr;
};

// Texts looked up without a translation, for tests (tr_watch_misses).
struct MissRecorder {
  bool on = false;
  bool clear_cache = false;  // at the next tr_trim_cache
  int quiet = 0;             // inside a multi-line text that holds Arabic
  std::unordered_set<std::string, TrTextHash, std::equal_to<>> seen;
  std::vector<std::string> fresh;  // since the last tr_take_misses
};

struct State {
  std::string language = "en";
  const TranslationTable* table = nullptr;  // null: the empty table
  TrTextMap cache;
  LabelLimit limit;
  MissRecorder misses;
  State() { cache.max_load_factor(1.0f); }
};

// Built on first use, so it is ready even when another file's static initialiser asks for a
// translation.
State& state() {
  static State s;
  return s;
}

const TranslationTable& empty_table() {
  static const TranslationTable t;
  return t;
}

const TranslationTable& current_table() {
  const TranslationTable* t = state().table;
  return t ? *t : empty_table();
}

// strchr also finds the terminating null, so a null character has to be ruled out first.
bool is_conversion_letter(char c) { return c != 0 && std::strchr("diuxXfFeEgGcsp", c) != nullptr; }

// When s[i] == '%' begins a conversion, gives the index after its letter and
// sets `letter`; otherwise 0.
size_t conversion_end(std::string_view s, size_t i, char& letter) {
  // Walks flags, width, precision and length in printf order. For "%.1fy" at index 0 it returns 4
  // with letter 'f'. A real end is at least i + 2, so 0 is free to mean failure.
  size_t j = i + 1;
  while (j < s.size() && (s[j] == ' ' || s[j] == '#' || s[j] == '+' || s[j] == '-' || s[j] == '0')) ++j;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
  if (j < s.size() && s[j] == '.') {
    ++j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
  }
  while (j < s.size() && (s[j] == 'l' || s[j] == 'h' || s[j] == 'z' || s[j] == 'j' || s[j] == 't')) ++j;
  if (j < s.size() && is_conversion_letter(s[j])) {
    letter = s[j];
    return j + 1;
  }
  return 0;
}

// Splits an English text into pieces and conversions. Returns false when the
// text holds neither a conversion nor a "%%".
bool parse_template(std::string_view en, TranslationTemplate& t) {
  bool special = false;
  std::string piece;
  size_t i = 0;
  while (i < en.size()) {
    if (en[i] != '%') {
      piece += en[i++];
      continue;
    }
    if (i + 1 < en.size() && en[i + 1] == '%') {
      piece += '%';
      i += 2;
      special = true;
      continue;
    }
    char letter = 0;
    size_t end = conversion_end(en, i, letter);
    // A percent sign that starts no conversion is ordinary text and does not make the text a
    // template.
    if (end == 0) {
      piece += '%';
      ++i;
      continue;
    }
    // Pushed even when empty, so there is always one piece more than there are conversions, which
    // match_template relies on. "%d of %d" gives the pieces "", " of " and "", the conversions
    // "dd" and a literal length of 4.
    t.pieces.push_back(std::move(piece));
    piece.clear();
    t.conversions += letter;
    i = end;
    special = true;
  }
  t.pieces.push_back(std::move(piece));
  t.literal_length = 0;
  for (const std::string& p : t.pieces) t.literal_length += p.size();
  return special;
}

const std::string* exact_entry(std::string_view key) {
  const TrTextMap& exact = current_table().exact;
  auto it = exact.find(key);
  return it == exact.end() ? nullptr : &it->second;
}

// Accepts numbers as they look once formatted, such as "1,234.5", "12:30" or "-5%". At least one
// digit is needed, so a lone "-" fails.
bool is_numeric_value(std::string_view v) {
  if (v.empty()) return false;
  bool digit = false;
  for (char c : v) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (!(c == ' ' || c == '%' || c == '+' || c == ',' || c == '-' || c == '.' || c == ':')) {
      return false;
    }
  }
  return digit;
}

// The form of a counted phrase for n: 0 one, 1 two, 2 three to ten (by the
// last two digits), 3 every other number.
size_t plural_form(long long n) {
  // The sign is ignored. 2 is compared as a whole number but the next range by its last two
  // digits: 103 gives form 2, while 0, 11 and 102 give form 3.
  const long long m = std::llabs(n);
  if (m == 1) return 0;
  if (m == 2) return 1;
  if (m % 100 >= 3 && m % 100 <= 10) return 2;
  return 3;
}

// The four forms of a "#count " entry, or none when it has fewer.
std::vector<std::string> counted_forms(std::string_view entry) {
  // Splits at each bar, so "a|b|c|d" gives four forms. An empty result tells callers to use the
  // ordinary translation; with four or more, indexes 0 to 3 from plural_form are valid.
  std::vector<std::string> forms;
  while (true) {
    const size_t bar = entry.find('|');
    forms.emplace_back(entry.substr(0, bar));
    if (bar == std::string_view::npos) break;
    entry.remove_prefix(bar + 1);
  }
  if (forms.size() < 4) forms.clear();
  return forms;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// "%dd", "%dmo", "%.1fy": one number conversion, then one to three letters.
bool is_mark_shape(const TranslationTemplate& t) {
  // The size test comes first because two pieces guarantee that conversions[0] exists.
  if (t.pieces.size() != 2 || !t.pieces[0].empty() || std::strchr("diufg", t.conversions[0]) == nullptr) return false;
  const std::string& unit = t.pieces[1];
  return !unit.empty() && unit.size() <= 3 && std::all_of(unit.begin(), unit.end(), is_ascii_letter);
}

// A whole text of digits (with at most one inner decimal point) and the
// mark's letters.
bool match_mark(const TranslationTemplate& t, std::string_view text, std::string& out) {
  const std::string& unit = t.pieces[1];
  // Requiring text longer than the unit leaves at least one character in number, which front() and
  // back() below need.
  if (text.size() <= unit.size() || !text.ends_with(unit)) return false;
  const std::string_view number = text.substr(0, text.size() - unit.size());
  // "1.5y" passes; ".5y" and "5.y" do not.
  if (!is_ascii_digit(number.front()) || !is_ascii_digit(number.back())) return false;
  if (std::count(number.begin(), number.end(), '.') > 1) return false;
  if (!std::all_of(number.begin(), number.end(), [](char c) { return is_ascii_digit(c) || c == '.'; })) return false;
  std::string r = t.translation;
  if (size_t at = r.find("{1}"); at != std::string::npos) r.replace(at, 3, number);
  out = std::move(r);
  return true;
}

// Marks separated by single blanks ("10m", "1m 10m 1d"), each translated.
bool match_marks(std::string_view text, std::string& out) {
  std::string r, one;
  size_t pos = 0;
  while (true) {
    const size_t blank = text.find(' ', pos);
    const std::string_view token = text.substr(pos, blank == std::string_view::npos ? blank : blank - pos);
    bool found = false;
    for (const TranslationTemplate& t : current_table().marks) {
      if (!token.empty() && match_mark(t, token, one)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
    r += one;
    if (blank == std::string_view::npos) break;
    r += ' ';
    pos = blank + 1;
  }
  out = std::move(r);
  return true;
}

// Matched with exact case. match_date also needs a table entry for each name it meets, while
// tr_shows_latin_mark uses the names alone.
constexpr std::string_view kDateNames[] = {
    "Mon",     "Tue",      "Wed",       "Thu",      "Fri",       "Sat",       "Sun",     "Monday",
    "Tuesday", "Wednesday", "Thursday", "Friday",   "Saturday",  "Sunday",    "Jan",     "Feb",
    "Mar",     "Apr",      "May",       "Jun",      "Jul",       "Aug",       "Sep",     "Oct",
    "Nov",     "Dec",      "January",   "February", "March",     "April",     "June",    "July",
    "August",  "September", "October",  "November", "December"};

bool is_date_name(std::string_view word) {
  return std::find(std::begin(kDateNames), std::end(kDateNames), word) != std::end(kDateNames);
}

// A date made of English weekday and month names, numbers, blanks and commas
// ("Mon 18 Nov 2024", "November 2024"), each name translated in its place.
bool match_date(std::string_view text, std::string& out) {
  std::string r;
  bool name = false;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // Tested before the plain comma below, which would copy the comma unchanged. Without a
    // separator entry ", " stays as it is.
    if (c == ',' && text.substr(i, 2) == ", ") {
      const std::string* sep = exact_entry("#separator , ");  // the list separator of the language
      r += sep ? *sep : std::string(", ");
      i += 2;
      continue;
    }
    if (c == ' ' || c == ',') {
      r += c;
      ++i;
      continue;
    }
    size_t j = i;
    if (is_ascii_digit(c)) {
      while (j < text.size() && is_ascii_digit(text[j])) ++j;
      // Four digits cover a year; a longer run means the text is not a date.
      if (j - i > 4) return false;
      r.append(text.substr(i, j - i));
    } else {
      while (j < text.size() && is_ascii_letter(text[j])) ++j;
      const std::string_view word = text.substr(i, j - i);
      // word is empty when the character is neither digit nor letter, such as '-'. Rejecting it
      // here also means i moves forward on every pass that continues.
      const std::string* e = word.empty() || !is_date_name(word) ? nullptr : exact_entry(word);
      if (!e) return false;
      r += *e;
      name = true;
    }
    i = j;
  }
  // Numbers and commas alone, such as "12, 2024", are not taken for a date.
  if (!name) return false;
  out = std::move(r);
  return true;
}

// Lines up the fixed pieces with the text, takes what lies between them as values, checks each
// value against its conversion and then fills the translation. For "3 of 5" against "%d of %d", "
// of " is found at 1, giving "3", and the empty last piece sits at the end, giving "5".
bool match_template(const TranslationTemplate& t, std::string_view text, std::string& out, int depth) {
  const size_t n = t.pieces.size();
  if (n < 2 || !text.starts_with(t.pieces[0])) return false;
  std::vector<std::string_view> values;
  values.reserve(n - 1);
  size_t e = t.pieces[0].size();
  for (size_t k = 1; k < n; ++k) {
    const std::string& p = t.pieces[k];
    size_t start;
    if (k == n - 1) {
      // The last piece is tied to the end of the text. The length test keeps it from overlapping
      // the part already matched.
      if (text.size() < e + p.size() || !text.ends_with(p)) return false;
      start = text.size() - p.size();
    } else if (p.empty()) {
      // Nothing separates these two conversions, so the left one gets an empty value and the next
      // one takes the characters.
      start = e;
    } else {
      // Searching from e + 1 gives the value at least one character. The first hit wins, so
      // earlier values are as short as possible.
      start = text.find(p, e + 1);
      if (start == std::string_view::npos) return false;
    }
    values.push_back(text.substr(e, start - e));
    e = start + p.size();
  }

  bool all_empty = true;
  for (size_t i = 0; i < values.size(); ++i) {
    const char c = t.conversions[i];
    std::string_view v = values[i];
    if (!v.empty()) all_empty = false;
    if (c == 'c' || c == 'p' || c == 's') {
      // Only %s may stand for an empty value; %c and %p need at least one character, and the other
      // conversions need a number.
      if (v.empty() && c != 's') return false;
    } else if (!is_numeric_value(v)) {
      return false;
    }
  }
  // If every value is empty the text is just the template's fixed words, which is no filled-in
  // text.
  if (all_empty) return false;

  // A template that is only words between values ("%s of %s") joins texts the
  // program made; over anything else (a student's "Which of these ...?") it
  // would translate the joining word inside their own sentence.
  if (t.pieces.front().empty() && t.pieces.back().empty() &&
      t.conversions.find_first_not_of('s') == std::string::npos &&
      std::any_of(t.pieces.begin(), t.pieces.end(),
                  [](const std::string& p) { return std::any_of(p.begin(), p.end(), is_ascii_letter); })) {
    for (std::string_view v : values) {
      // A value without ASCII letters, such as "12", is accepted as it is. One with letters must
      // have a translation of its own, otherwise the template is refused.
      if (std::none_of(v.begin(), v.end(), is_ascii_letter)) continue;
      std::string unused;
      // Each nested tr_find raises depth by one and none starts above 1, so the recursion ends
      // after two levels.
      if (depth > 1 || !tr_find(v, unused, depth + 1)) return false;
    }
  }

  // A counted phrase takes the form of its first value, as tr_count does.
  const std::string* form = &t.translation;
  if (!t.counted.empty()) {
    char* end = nullptr;
    const std::string first(values[0]);
    const long long n = std::strtoll(first.c_str(), &end, 10);
    // The whole value must parse: "5" picks form 2, while "1,234" stops at the comma and keeps the
    // general translation.
    if (end && *end == 0) form = &t.counted[plural_form(n)];
  }
  std::string result;
  const std::string& tr = *form;
  for (size_t i = 0; i < tr.size(); ++i) {
    // Placeholders run from {1} to {9} and may repeat or change order. One with no matching value
    // is dropped; other braces are copied as text.
    if (tr[i] == '{' && i + 2 < tr.size() && tr[i + 1] >= '1' && tr[i + 1] <= '9' && tr[i + 2] == '}') {
      const size_t k = static_cast<size_t>(tr[i + 1] - '1');
      if (k < values.size()) {
        std::string_view v = values[k];
        const std::string* sub = nullptr;
        std::string sub_out;
        // A %s value is translated when it can be, so a known label inside a sentence changes with
        // it. Otherwise it is inserted unchanged.
        if (t.conversions[k] == 's' && depth <= 1) sub = tr_find(v, sub_out, depth + 1);
        if (sub) {
          result += *sub;
        } else {
          result.append(v);
        }
      }
      i += 2;
      continue;
    }
    result += tr[i];
  }
  out = std::move(result);
  return true;
}

// A three-byte UTF-8 character of the Private Use Area U+E000..U+F8FF.
bool is_pua3(const unsigned char* p) {
  auto cont = [](unsigned char b) { return b >= 0x80 && b <= 0xBF; };
  if (!cont(p[1]) || !cont(p[2])) return false;
  if (p[0] == 0xEE) return true;
  return p[0] == 0xEF && p[1] <= 0xA3;
}

bool has_ascii_letter(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// A single line (trimmed, with an ASCII letter) left untranslated. A line
// that holds right-to-left letters is already translated (or typed in
// Arabic) and is not a miss.
void note_miss(std::string_view line) {
  MissRecorder& m = state().misses;
  if (!m.on || m.quiet > 0 || line.find('\n') != std::string_view::npos) return;
  if (rtl_has_rtl_letters(line.data(), line.data() + line.size())) return;
  // seen outlives tr_take_misses, so a text is reported once per watch and not again after each
  // take.
  if (m.seen.find(line) != m.seen.end()) return;
  m.seen.emplace(line);
  m.fresh.emplace_back(line);
}

// Each line of a looked-up text that is shown with a Latin unit or date,
// translated or not (the untranslated ones are noted by note_miss as well).
void note_latin_marks(std::string_view shown) {
  MissRecorder& m = state().misses;
  if (!m.on) return;
  size_t pos = 0;
  // After the last line pos becomes size + 1, which ends the loop. A trailing newline yields one
  // more empty line, which is skipped.
  while (pos <= shown.size()) {
    size_t nl = shown.find('\n', pos);
    if (nl == std::string_view::npos) nl = shown.size();
    std::string_view line = shown.substr(pos, nl - pos);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (!line.empty() && tr_shows_latin_mark(line) && m.seen.find(line) == m.seen.end()) {
      m.seen.emplace(line);
      m.fresh.emplace_back(line);
    }
    pos = nl + 1;
  }
}

}  // namespace

// Sorts each pair into exact entries, marks or templates. When an exact text appears twice the
// first pair wins, because emplace does not overwrite.
TranslationTable tr_build_table(std::span<const TranslationPair> pairs) {
  TranslationTable table;
  std::vector<std::string_view> english;  // of each template, to find its counted entry
  for (const TranslationPair& pair : pairs) {
    std::string_view en = pair.english ? pair.english : "";
    std::string_view tr = pair.translation ? pair.translation : "";
    // "#count " keys contain "%d" but must stay whole: tr_count and the loop below look them up by
    // their full text.
    if (en.empty() || en.starts_with("#count ")) {
      table.exact.emplace(en, tr);
      continue;
    }
    TranslationTemplate t;
    if (!parse_template(en, t)) {
      table.exact.emplace(en, tr);
      continue;
    }
    t.translation = tr;
    if (is_mark_shape(t) && en.find(' ') == std::string_view::npos) {
      table.marks.push_back(std::move(t));
      continue;
    }
    // With one fixed character or none, as in "%s:", a template would match nearly anything, so
    // the pair is dropped.
    if (t.literal_length <= 1) continue;  // too little text to match safely
    english.push_back(en);
    table.templates.push_back(std::move(t));
  }
  // Must run before the sort, because english[i] belongs to templates[i] only in insertion order.
  // The template "%d files" takes its forms from the key "#count %d files".
  for (size_t i = 0; i < table.templates.size(); ++i) {
    TranslationTemplate& t = table.templates[i];
    if (t.conversions[0] != 'd') continue;
    auto it = table.exact.find(std::string("#count ").append(english[i]));
    if (it != table.exact.end()) t.counted = counted_forms(it->second);
  }
  // The template with the most fixed text is tried first: "%d of %d files" has 10 fixed characters
  // and goes before "%d of %d" with 4. Templates of equal length keep the order of the pairs.
  std::stable_sort(table.templates.begin(), table.templates.end(),
                   [](const TranslationTemplate& a, const TranslationTemplate& b) {
                     return a.literal_length > b.literal_length;
                   });
  return table;
}

const TranslationTable& tr_table(std::string_view code) {
  if (code == "ar") {
    // Built once, at the first request, and kept for the whole run, so State can hold a plain
    // pointer to it.
    static const TranslationTable arabic = tr_build_table(tr_arabic_pairs());
    return arabic;
  }
  return empty_table();
}

void tr_set_language(std::string_view code) {
  State& s = state();
  // Every code other than "ar" becomes "en", so tr_is_active is true only for Arabic.
  s.language = code == "ar" ? "ar" : "en";
  s.table = &tr_table(s.language);
  // Cached results belong to the old language. Clearing them also ends the life of any pointer
  // tr_lookup returned earlier.
  s.cache.clear();
  rtl_set_direction(s.language == "ar");
}

const std::string& tr_language() { return state().language; }

bool tr_is_active() { return state().language != "en"; }

void tr_limit_to_labels(const char* label, const char* hint) {
  state().limit = LabelLimit{true, label, hint};
}

void tr_unlimit() { state().limit = LabelLimit{}; }

const std::string* tr_lookup(const char* start, const char* end) {
  State& s = state();
  // English needs no lookup, and a null or empty range is never turned into a string_view.
  if (s.language == "en" || start == nullptr || end == nullptr || start >= end) return nullptr;
  if (s.limit.on) {
    auto inside = [start](const char* text) {
      if (text == nullptr) return false;
      // The two pointers may belong to unrelated strings, where the built-in < has no specified
      // result; std::less gives a total order. The test is on addresses, not content, so a copy of
      // the label does not count as inside it.
      std::less_equal<const char*> le;
      std::less<const char*> lt;
      return le(text, start) && lt(start, text + std::strlen(text));
    };
    if (!inside(s.limit.label) && !inside(s.limit.hint)) return nullptr;
  }
  std::string_view text(start, static_cast<size_t>(end - start));
  auto it = s.cache.find(text);
  if (it == s.cache.end()) {
    // Failures are cached too, under kTrNoTranslation, so an unknown text goes through the
    // templates only once.
    it = s.cache.emplace(std::string(text), tr_translate_text(text)).first;
    if (s.misses.on) note_latin_marks(it->second == kTrNoTranslation ? text : std::string_view(it->second));
  }
  if (it->second == kTrNoTranslation) return nullptr;
  return &it->second;
}

std::string tr_translate_text(std::string_view text) {
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  size_t lead = 0;
  const size_t n = text.size();
  while (lead < n) {
    if (b[lead] == ' ' || b[lead] == '\t') {
      ++lead;
    } else if (n - lead >= 3 && is_pua3(b + lead)) {
      lead += 3;
    } else {
      break;
    }
  }
  size_t tail = n;
  while (tail > lead) {
    if (b[tail - 1] == ' ' || b[tail - 1] == '\t') {
      --tail;
    } else if (tail - lead >= 3 && is_pua3(b + tail - 3)) {
      tail -= 3;
    } else {
      break;
    }
  }
  std::string_view core = text.substr(lead, tail - lead);
  // Numbers, symbols and text already in Arabic letters stop here, before any table search.
  if (core.empty() || !has_ascii_letter(core)) return std::string(kTrNoTranslation);

  // Puts back the exact bytes removed from both edges, so spacing and private-use characters
  // survive.
  auto wrap = [&](std::string_view middle) {
    std::string r;
    r.reserve(lead + middle.size() + (n - tail));
    r.append(text.substr(0, lead));
    r.append(middle);
    r.append(text.substr(tail));
    return r;
  };

  std::string out;
  // The whole text goes first, so an entry that spans several lines wins over its separate lines.
  if (const std::string* found = tr_find(core, out, 0)) return wrap(*found);

  if (core.find('\n') != std::string_view::npos) {
    // A text that holds right-to-left letters on some line was translated
    // (or typed) already: its other lines are values (a path), not misses.
    const bool quiet = state().misses.on && rtl_has_rtl_letters(core.data(), core.data() + core.size());
    if (quiet) ++state().misses.quiet;
    std::string joined;
    bool any = false;
    size_t pos = 0;
    while (true) {
      size_t nl = core.find('\n', pos);
      std::string_view line = core.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
      if (!line.empty()) {
        // The line holds no newline, so this recursion goes one level deep. A line without a
        // translation is kept as it was beside translated ones.
        std::string t = tr_translate_text(line);
        if (t != kTrNoTranslation) {
          joined += t;
          any = true;
        } else {
          joined.append(line);
        }
      }
      if (nl == std::string_view::npos) break;
      joined += '\n';
      pos = nl + 1;
    }
    // Undone before either way out of this block; a count left above zero would silence note_miss
    // from then on.
    if (quiet) --state().misses.quiet;
    if (any) return wrap(joined);
  }
  // (The lines of a multi-line text were noted one by one above.)
  note_miss(core);
  return std::string(kTrNoTranslation);
}

// Returns a pointer either into the table or to out, so out must outlive the result and is
// meaningful only when it is what was returned.
const std::string* tr_find(std::string_view text, std::string& out, int depth) {
  if (const std::string* e = exact_entry(text)) return e;
  if (text.size() >= 2) {
    auto with_suffix = [&](size_t cut, std::string_view add) -> const std::string* {
      // Tries the text without its end mark and then adds the mark again, so an entry for "Save"
      // also serves "Save:".
      const std::string* e = exact_entry(text.substr(0, text.size() - cut));
      if (!e) return nullptr;
      std::string r = *e;
      r.append(add);
      out = std::move(r);
      return &out;
    };
    const std::string* r = nullptr;
    if (text.ends_with(':') && (r = with_suffix(1, ":"))) return r;
    // Goes before the single full stop, which would turn "Loading..." into a search for
    // "Loading..".
    if (text.size() > 3 && text.ends_with("...") && (r = with_suffix(3, "..."))) return r;
    if (text.ends_with('.') && (r = with_suffix(1, "."))) return r;
    if (text.ends_with('?') && (r = with_suffix(1, "\xD8\x9F"))) return r;  // U+061F
    if (text.ends_with('!') && (r = with_suffix(1, "!"))) return r;
  }
  for (const TranslationTemplate& t : current_table().templates) {
    if (match_template(t, text, out, depth)) return &out;
  }
  // A mark must begin with a digit, so other texts skip the token search.
  if (!text.empty() && is_ascii_digit(text.front()) && match_marks(text, out)) return &out;
  if (match_date(text, out)) return &out;
  return nullptr;
}

std::string tr_string(std::string_view text) {
  const std::string* t = tr_lookup(text.data(), text.data() + text.size());
  // Returns a copy, so unlike the pointer from tr_lookup it survives a cleared cache.
  return t ? *t : std::string(text);
}

std::string tr_in_context(std::string_view context, std::string_view text) {
  if (!tr_is_active()) return std::string(text);
  // Context "menu" with text "Open" looks for "#menu Open". Without that entry the English text
  // comes back, even if a plain entry for "Open" exists.
  std::string key = "#";
  key.append(context).append(" ").append(text);
  if (const std::string* entry = exact_entry(key)) return *entry;
  return std::string(text);
}

std::string tr_count(int n, const char* singular_format, const char* plural_format) {
  std::string_view plural = plural_format ? plural_format : "";
  std::string phrase = n == 1 ? (singular_format ? singular_format : "") : std::string(plural);
  // Only the first "%d" is replaced; no other format codes are handled.
  if (size_t at = phrase.find("%d"); at != std::string::npos) phrase.replace(at, 2, std::to_string(n));
  if (!tr_is_active()) return phrase;

  std::string key = "#count ";
  // The key uses the plural format with its "%d" still in place, whatever n is: "#count %d files".
  // For n = 5 the third form is chosen and its {1} becomes 5.
  key.append(plural);
  if (const std::string* entry = exact_entry(key)) {
    const std::vector<std::string> forms = counted_forms(*entry);
    if (!forms.empty()) {
      std::string form = forms[plural_form(n)];
      if (size_t at = form.find("{1}"); at != std::string::npos) form.replace(at, 3, std::to_string(n));
      return form;
    }
  }
  // Without four counted forms the finished phrase takes the normal path, where "5 files" can
  // match a "%d files" template.
  const std::string* t = tr_lookup(phrase.data(), phrase.data() + phrase.size());
  return t ? *t : phrase;
}

bool tr_shows_latin_mark(std::string_view text) {
  static constexpr std::string_view kUnits[] = {
      "d",    "h",     "m",    "mo",    "y",      "w",       "min",   "mins",   "sec",   "hr",    "hrs",
      "day",  "days",  "hour", "hours", "minute", "minutes", "week",  "weeks",  "month", "months", "year",
      "years"};
  auto alnum = [](char c) { return is_ascii_letter(c) || is_ascii_digit(c); };
  // A letter, digit or path character next to a number or word makes it part
  // of something else (a file name, "MP3", "x1.6").
  auto joins = [&](char c) { return alnum(c) || c == '_' || c == '/' || c == '\\' || c == '.'; };
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (is_ascii_digit(c) && (i == 0 || !joins(text[i - 1]))) {
      size_t j = i;
      while (j < n && (is_ascii_digit(text[j]) || text[j] == '.' || text[j] == ',')) ++j;
      size_t k = j;
      while (k > i && !is_ascii_digit(text[k - 1])) --k;  // "3." ends the number at the 3
      size_t u = k;
      // One blank may stand between number and unit, as in "5 min", but not after punctuation: in
      // "3. d" the number ended before j.
      if (u == j && u < n && text[u] == ' ') ++u;
      size_t e = u;
      while (e < n && is_ascii_letter(text[e])) ++e;
      // The unit must end as a word. A full stop that closes a sentence is fine, as in "5 min.",
      // but "5 d.txt" is a file name.
      const bool ends = e == n || !(alnum(text[e]) || text[e] == '_' || text[e] == '/' || text[e] == '\\' ||
                                    (text[e] == '.' && e + 1 < n && alnum(text[e + 1])));
      if (e > u && ends &&
          std::find(std::begin(kUnits), std::end(kUnits), text.substr(u, e - u)) != std::end(kUnits))
        return true;
      i = std::max(j, i + 1);
      continue;
    }
    if (is_ascii_letter(c) && (i == 0 || !alnum(text[i - 1]))) {
      size_t j = i;
      while (j < n && is_ascii_letter(text[j])) ++j;
      // Letters that run into a digit, as in "Mon3", are not a date name.
      if ((j == n || !alnum(text[j])) && is_date_name(text.substr(i, j - i))) return true;
      i = j;
      continue;
    }
    ++i;
  }
  return false;
}

void tr_trim_cache() {
  State& s = state();
  // Drops everything at once: 30000 entries stay, 30001 are cleared. Call it when no pointer from
  // tr_lookup is still in use.
  if (s.cache.size() > kCacheLimit || s.misses.clear_cache) s.cache.clear();
  s.misses.clear_cache = false;
}

size_t tr_cache_size() { return state().cache.size(); }

void tr_watch_misses(bool on) {
  MissRecorder& m = state().misses;
  // Texts already cached would never reach the recorder, so the cache has to be emptied. That
  // waits for tr_trim_cache, which keeps pointers in use now valid.
  if (on && !m.on) m.clear_cache = true;
  // Turning the watch off forgets everything, including misses not yet taken.
  if (!on) m = MissRecorder{};
  m.on = on;
}

bool tr_watching_misses() { return state().misses.on; }

// Hands over the list and leaves an empty one, so each call returns only what was noted since the
// last.
std::vector<std::string> tr_take_misses() { return std::exchange(state().misses.fresh, {}); }
