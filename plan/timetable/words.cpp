/*
 * Holds the small text helpers of the timetable readers: kind labels, blank tidying, word
 * splitting and weekday names. They work on bytes and keep no state beyond constant tables.
 */
#include "plan/timetable/words.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The cast matters where char is signed, since bytes from 0x80 would be negative there. Counting
// these bytes keeps Arabic words whole, but also joins "8–10" with an en dash into one word.
bool is_word_byte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

const std::vector<std::string>& timetable_kinds() {
  static const std::vector<std::string> kKinds = {"lecture", "lab",  "tutorial", "seminar",
                                                  "clinical", "exam", "other",    "busy"};
  return kKinds;
}

std::string timetable_kind_label(std::string_view kind) {
  if (kind.empty()) return "Lecture";
  if (kind == "busy") return "Busy (not a class)";
  if (kind == "lab") return "Lab / practical";
  std::string label(kind);
  if (label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
  return label;
}

std::string timetable_collapse_blanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool after_blank = false;
  for (char c : text) {
    if (is_blank(c)) {
      after_blank = true;
      continue;
    }
    // A blank is held back until the next byte shows whether it is needed: "a \t b\r\n c" becomes
    // "a b\nc".
    if (after_blank && c != '\n' && !out.empty() && out.back() != '\n') out += ' ';
    after_blank = false;
    out += c;
  }
  return out;
}

std::vector<TimetableWord> timetable_words(std::string_view text) {
  std::vector<TimetableWord> words;
  size_t i = 0;
  while (i < text.size()) {
    if (!is_word_byte(text[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && is_word_byte(text[i])) ++i;
    // The offset refers to the text passed in, so a caller can cut the word out of that same text.
    words.push_back({start, i - start, std::string(text.substr(start, i - start))});
  }
  return words;
}

std::string timetable_weekday_name(int weekday) {
  static constexpr const char* kNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                           "Friday", "Saturday", "Sunday"};
  if (weekday < 0 || weekday > 6) return {};
  return kNames[weekday];
}
