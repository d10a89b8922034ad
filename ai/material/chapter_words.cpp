/*
 * Recognises numbered headings and contents titles in English and Arabic, and cuts page text into
 * the lines, words and keywords that the chapter finders compare. Heading matching folds a line
 * with search_fold, splits it at blanks, strips punctuation and looks the pieces up in tables
 * whose Arabic entries went through the same folding; the two sides must stay folded alike or
 * lookups miss. The tables are function-local statics, built on first call and only read
 * afterwards. The line and word cutters return copies, so their results don't depend on the input
 * text staying alive.
 */
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ai/material/chapters.h"
#include "core/text.h"
#include "docs/fold.h"

namespace {

struct HeadingWord {
  std::string word;  // folded
  int kind;
};

// Several spellings share one kind, so "chap" and "chapter" headings later count as one series. A
// new word needs a kind that agrees with the numbering given in the header.
const std::vector<HeadingWord>& heading_words() {
  static const std::vector<HeadingWord> table = [] {
    const std::pair<const char*, int> raw[] = {
        {"chapter", 0}, {"chap", 0},     {"الفصل", 0},   {"unit", 1},     {"الوحدة", 1},
        {"part", 2},    {"الجزء", 2},    {"الباب", 3},   {"lesson", 4},   {"الدرس", 4},
        {"lecture", 5}, {"المحاضرة", 5}, {"module", 6},
    };
    std::vector<HeadingWord> out;
    for (const auto& [w, k] : raw) out.push_back({search_fold(w), k});
    return out;
  }();
  return table;
}

// The transparent comparator std::less<> lets find take a string_view without building a string.
// English words go in as written, already lower-case; emplace keeps the first value if two
// spellings fold to the same key.
const std::map<std::string, int, std::less<>>& number_words() {
  static const std::map<std::string, int, std::less<>> table = [] {
    std::map<std::string, int, std::less<>> m;
    const char* cardinal[] = {"one",     "two",      "three",    "four",      "five",
                              "six",     "seven",    "eight",    "nine",      "ten",
                              "eleven",  "twelve",   "thirteen", "fourteen",  "fifteen",
                              "sixteen", "seventeen", "eighteen", "nineteen", "twenty"};
    const char* ordinal[] = {"first",       "second",     "third",      "fourth",     "fifth",
                             "sixth",       "seventh",    "eighth",     "ninth",      "tenth",
                             "eleventh",    "twelfth",    "thirteenth", "fourteenth", "fifteenth",
                             "sixteenth",   "seventeenth", "eighteenth", "nineteenth", "twentieth"};
    for (int i = 0; i < 20; ++i) {
      m.emplace(cardinal[i], i + 1);
      m.emplace(ordinal[i], i + 1);
    }
    const char* masc[] = {"الأول",  "الثاني", "الثالث", "الرابع", "الخامس",
                          "السادس", "السابع", "الثامن", "التاسع", "العاشر"};
    const char* fem[] = {"الأولى",  "الثانية", "الثالثة", "الرابعة", "الخامسة",
                         "السادسة", "السابعة", "الثامنة", "التاسعة", "العاشرة"};
    for (int i = 0; i < 10; ++i) {
      m.emplace(search_fold(masc[i]), i + 1);
      m.emplace(search_fold(fem[i]), i + 1);
    }
    // Eleven has its own first word, not the one for "first", so it can't come from the loop
    // below.
    m.emplace(search_fold("الحادي عشر"), 11);
    m.emplace(search_fold("الحادية عشرة"), 11);
    // Index i holds the word for i + 1, so the teens are 11 + i: i = 1 gives 12 and i = 8 gives
    // 19. The keys hold one blank between their two words, which is how chapter_heading_match
    // joins them.
    for (int i = 1; i < 9; ++i) {
      m.emplace(search_fold(std::string(masc[i]) + " عشر"), 11 + i);
      m.emplace(search_fold(std::string(fem[i]) + " عشرة"), 11 + i);
    }
    m.emplace(search_fold("العشرون"), 20);
    m.emplace(search_fold("العشرين"), 20);
    return m;
  }();
  return table;
}

struct RomanTables {
  // Value by byte; 0 marks a byte that is not an accepted numeral letter.
  std::array<int, 256> letter{};
  // Must run from the largest value to the smallest, pairs such as "xc" included, because
  // roman_value takes the first one that still fits.
  std::vector<std::pair<int, std::string>> greedy;
};

const RomanTables& roman_tables() {
  static const RomanTables t = [] {
    RomanTables r;
    r.letter['i'] = 1;
    r.letter['v'] = 5;
    r.letter['x'] = 10;
    r.letter['l'] = 50;
    r.letter['c'] = 100;
    r.greedy = {{100, "c"}, {90, "xc"}, {50, "l"}, {40, "xl"}, {10, "x"},
                {9, "ix"},  {5, "v"},   {4, "iv"}, {1, "i"}};
    return r;
  }();
  return t;
}

const std::vector<std::string>& contents_titles() {
  static const std::vector<std::string> table = [] {
    const char* raw[] = {"contents",  "table of contents", "brief contents", "detailed contents",
                         "content",   "المحتويات",         "فهرس المحتويات", "الفهرس",
                         "فهرس",      "قائمة المحتويات"};
    std::vector<std::string> out;
    for (const char* t : raw) out.push_back(search_fold(t));
    return out;
  }();
  return table;
}

// 1..100 for a lower-case Roman numeral in its greedy form, else -1.
int roman_value(std::string_view w) {
  // Eight letters are enough: the longest numeral up to 100 is "lxxxviii", 88.
  if (w.empty() || w.size() > 8) return -1;
  const RomanTables& t = roman_tables();
  int sum = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    const int v = t.letter[static_cast<unsigned char>(w[i])];
    if (v == 0) return -1;
    const int next = i + 1 < w.size() ? t.letter[static_cast<unsigned char>(w[i + 1])] : 0;
    // A letter smaller than its right neighbour is subtracted: "xiv" gives 10 - 1 + 5 = 14.
    sum += v < next ? -v : v;
  }
  if (sum < 1 || sum > 100) return -1;
  // Writing the sum back and comparing rejects odd spellings that still add up. "iiii" sums to 4
  // but is rebuilt as "iv", and "ic" sums to 99 but is rebuilt as "xcix", so both give -1.
  std::string form;
  int rest = sum;
  for (const auto& [value, letters] : t.greedy) {
    while (rest >= value) {
      form += letters;
      rest -= value;
    }
  }
  return form == w ? sum : -1;
}

bool all_ascii_digits(std::string_view s) {
  // An empty word must not count as a number, or chapter_heading_match would pass an empty string
  // to std::stoi, which throws.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool is_punct(char c) {
  return c == '(' || c == ')' || c == ',' || c == '-' || c == '.' || c == ':' || c == ';';
}

// Bytes of the leader character at s[i], or 0.
size_t leader_at(std::string_view s, size_t i, bool& ellipsis) {
  ellipsis = false;
  const char c = s[i];
  if (c == '.' || c == '_') return 1;
  if (s.compare(i, 3, "\xE2\x80\xA6") == 0) {
    ellipsis = true;
    return 3;
  }
  if (s.compare(i, 2, "\xC2\xB7") == 0) return 2;
  return 0;
}

}  // namespace

// Matches the whole text exactly, so the caller folds it and strips its punctuation first. A
// two-word number needs a single blank between the words.
int chapter_ordinal_value(std::string_view text) {
  const auto& m = number_words();
  const auto it = m.find(text);
  return it == m.end() ? -1 : it->second;
}

// The three outputs are written together just before success; on false they keep the caller's
// values. The length limit is in bytes and applies before folding, so long body lines are turned
// away cheaply.
bool chapter_heading_match(std::string_view line, int& kind, int& number, uint64_t& words_used) {
  if (line.size() > 120) return false;
  const std::vector<std::string> words = chapter_split_words(search_fold(line));
  if (words.size() < 2 || words.size() > 14) return false;
  const std::string w0 = chapter_strip_punct(words[0]);
  int k = -1;
  for (const HeadingWord& h : heading_words()) {
    if (h.word == w0) {
      k = h.kind;
      break;
    }
  }
  if (k < 0) return false;
  const std::string w1 = chapter_strip_punct(words[1]);
  int n = -1;
  // Five digits at most keep std::stoi within int; the range check further down then rejects
  // values above 999.
  if (w1.size() <= 5 && all_ascii_digits(w1)) {
    n = std::stoi(w1);
  } else {
    const std::string lower = text_lower(w1);
    // Roman numerals are tried before number words: "iv" is settled here, while "six" fails on its
    // first letter and goes on to the word table.
    if (!lower.empty() && lower.size() <= 8) n = roman_value(lower);
    if (n < 0) n = chapter_ordinal_value(w1);
  }
  uint64_t used = 2;
  if (words.size() >= 3) {
    // Tried even when the second word already gave a number, since the Arabic word for "second" is
    // 2 alone but starts the two-word form of 12. The longer reading wins, and the caller is told
    // that three words were used.
    const int c = chapter_ordinal_value(w1 + " " + chapter_strip_punct(words[2]));
    if (c > 0) {
      n = c;
      used = 3;
    }
  }
  if (n < 1 || n > 999) return false;
  kind = k;
  number = n;
  words_used = used;
  return true;
}

// The whole line has to equal a title once end punctuation is gone, so "Contents:" matches but a
// sentence that starts with the word doesn't.
bool chapter_is_contents_title(std::string_view line) {
  const std::string folded = search_fold(chapter_strip_punct(line));
  for (const std::string& t : contents_titles())
    if (t == folded) return true;
  return false;
}

// Text without a line feed gives one line, and a final line feed adds an empty last line, so the
// result has at least one element.
std::vector<std::string> chapter_text_lines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out.push_back(text_trim(text.substr(start)));
      break;
    }
    out.push_back(text_trim(text.substr(start, nl - start)));
    start = nl + 1;
  }
  return out;
}

std::vector<std::string> chapter_first_lines(std::string_view text, size_t n) {
  std::vector<std::string> out;
  size_t start = 0;
  while (out.size() < n && start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    std::string line = text_trim(text.substr(start, nl - start));
    if (!line.empty()) out.push_back(std::move(line));
    // When no line feed was left, nl is the text's size, so this steps past the end and stops the
    // loop.
    start = nl + 1;
  }
  return out;
}

std::vector<std::string> chapter_split_words(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

std::string chapter_strip_punct(std::string_view text) {
  while (!text.empty() && is_punct(text.back())) text.remove_suffix(1);
  while (!text.empty() && is_punct(text.front())) text.remove_prefix(1);
  return std::string(text);
}

// A run needs two leader characters, or one ellipsis, so the single dot in "2.1" survives. Blanks
// after the first leader belong to the run: "Intro . . . 5" loses all its dots and keeps "Intro"
// and "5" as separate words.
std::string chapter_replace_leaders(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  size_t i = 0;
  while (i < line.size()) {
    size_t j = i;
    int leaders = 0;
    bool ellipsis = false;
    while (j < line.size()) {
      bool e = false;
      const size_t len = leader_at(line, j, e);
      if (len > 0) {
        ++leaders;
        ellipsis = ellipsis || e;
        j += len;
      } else if (line[j] == ' ' && leaders > 0) {
        ++j;
      } else {
        break;
      }
    }
    if (leaders >= 2 || ellipsis) {
      out += ' ';
      i = j;
    } else {
      // Copies one byte and looks again from the next; a lone middle dot is passed on whole this
      // way, as its second byte isn't a leader.
      out += line[i];
      ++i;
    }
  }
  return out;
}

std::vector<std::string> chapters_title_keywords(std::string_view text, size_t n) {
  std::vector<std::string> out;
  // Needed because the loop below adds a keyword before it compares the count with n.
  if (n == 0) return out;
  // The added blank ends the last run; without it a keyword at the very end of the text would be
  // lost.
  const std::string folded = search_fold(text) + " ";
  size_t start = 0;
  for (size_t i = 0; i < folded.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(folded[i]);
    // Bytes from 0x80 up count as letters, which keeps UTF-8 words such as Arabic ones in one
    // piece.
    const bool word = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
    if (word) continue;
    const std::string_view run(folded.data() + start, i - start);
    // In "2020 in the cell" the year is dropped as all digits and "in" as too short, leaving "the"
    // and "cell". The limit is in bytes, so two Arabic letters, four bytes, pass.
    if (run.size() >= 3 && !all_ascii_digits(run)) {
      out.emplace_back(run);
      if (out.size() >= n) break;
    }
    start = i + 1;
  }
  return out;
}
