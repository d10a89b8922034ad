/*
 * Turns the text of one timetable cell into class fields by cutting it into parts and letting each
 * part claim the first field it fits. A field is filled once, so the order of the parts and of the
 * tests decides what an ambiguous text becomes. Tests run on a normal form of the text, while the
 * stored values are cut from the original. A separate pass sorts finished entries and joins
 * neighbouring slots. The shared state is constant: word tables, and patterns built on first use.
 */
#include "plan/timetable/cells.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <utility>

#include "core/text.h"
#include "core/timetable_time.h"
#include "plan/timetable/words.h"

namespace {

// What a piece is trimmed by before it is placed: blank, tab, hyphen, en
// dash, colon, bar, comma, semicolon, slash and both kinds of brackets.
constexpr std::string_view kPieceMarks = " \t-\xE2\x80\x93:|,;/()[]";

// Tried in this order, and only the first one that occurs splits the line: "Anatomy | Hall 2,
// Block C" gives "Anatomy" and "Hall 2, Block C". The blanks belong to the separators, so
// "BIO-101" stays whole.
constexpr std::array<std::string_view, 5> kPartSeparators = {" | ", " - ", " \xE2\x80\x93 ", " / ", ", "};

// Compared with the whole normal form, so entries must be in lower case. "Free" is a break, "Free
// radicals" is not.
constexpr std::array<std::string_view, 23> kBreakWords = {
    "free", "break", "lunch", "lunch break", "prayer", "prayer break", "x", "off",
    "holiday", "no class", "no classes", "none", "n/a", "na", "tea break",
    "استراحة", "فطور", "صلاة", "فراغ", "عطلة", "إجازة", "اجازة", "فسحة"};

// Compared with the start of the normal form. "lab " keeps its blank so that a bare "Lab" is not a
// room and is left for the kind search.
constexpr std::array<std::string_view, 21> kRoomWords = {
    "room", "rm", "hall", "lab ", "lt", "lecture theatre", "lecture hall", "theatre",
    "auditorium", "building", "bldg", "venue", "class ", "classroom",
    "قاعة", "القاعة", "مدرج", "المدرج", "معمل", "مبنى", "غرفة"};

// The Latin titles end in a blank or a dot, so "Drama" does not pass for "dr". There is no check
// of the next letter as there is for rooms; a new entry must carry its own ending.
constexpr std::array<std::string_view, 28> kTeacherTitles = {
    "dr ", "dr.", "prof ", "prof.", "professor ", "mr ", "mr.", "mrs ", "mrs.", "ms ", "ms.",
    "د.", "د ", "أ.", "أ ", "ا.", "الدكتور", "الدكتورة", "دكتور", "دكتورة", "بروف", "البروف",
    "الأستاذ", "الاستاذ", "استاذ", "أستاذ", "الأستاذة", "الاستاذة"};

using KindOf = std::pair<std::string_view, std::string_view>;  // text, kind

// Searched in table order, not text order: "(p) (l)" gives "lecture" and leaves "(p) " in the
// text.
constexpr std::array<KindOf, 16> kKindMarkers = {{
    {"(l)", "lecture"}, {"(lec)", "lecture"}, {"(p)", "lab"}, {"(pr)", "lab"},
    {"(prac)", "lab"}, {"(lab)", "lab"}, {"(t)", "tutorial"}, {"(tut)", "tutorial"},
    {"(s)", "seminar"}, {"(sem)", "seminar"}, {"(c)", "clinical"}, {"(cl)", "clinical"},
    {"(e)", "exam"}, {"[l]", "lecture"}, {"[p]", "lab"}, {"[t]", "tutorial"}}};

// Compared for equality with single words, never as a part of a longer word, so the order here has
// no effect.
constexpr std::array<KindOf, 36> kKindWords = {{
    {"lectures", "lecture"}, {"lecture", "lecture"}, {"lect", "lecture"}, {"lec", "lecture"},
    {"محاضرة", "lecture"}, {"محاضرات", "lecture"},
    {"laboratory", "lab"}, {"practicals", "lab"}, {"practical", "lab"}, {"prac", "lab"},
    {"labs", "lab"}, {"lab", "lab"}, {"عملي", "lab"}, {"معمل", "lab"},
    {"tutorials", "tutorial"}, {"tutorial", "tutorial"}, {"tut", "tutorial"}, {"sgl", "tutorial"},
    {"pbl", "tutorial"}, {"cbl", "tutorial"}, {"تمارين", "tutorial"},
    {"seminars", "seminar"}, {"seminar", "seminar"}, {"سمنار", "seminar"}, {"سيمنار", "seminar"},
    {"clinical", "clinical"}, {"clinics", "clinical"}, {"clinic", "clinical"},
    {"bedside", "clinical"}, {"ward", "clinical"}, {"rounds", "clinical"}, {"سريري", "clinical"},
    {"examination", "exam"}, {"exam", "exam"}, {"midterm", "exam"}, {"امتحان", "exam"}}};

// Byte patterns (Latin-1 mode, so any byte is one character); \s is spelt
// out as ASCII white space.
RE2::Options byte_options() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}

const RE2& code_alone_re() {
  // Two to six letters, at most one blank and one hyphen, two to four digits and an optional
  // letter: "BIO 101L" fits, "B12" does not.
  static const RE2 re("[A-Za-z]{2,6}[\\t\\n\\x0b\\f\\r ]?-?[0-9]{2,4}[A-Za-z]?", byte_options());
  return re;
}

const RE2& code_title_re() {
  // The first group is the code, the second the title. At least one blank must part them, so a
  // code standing alone does not match.
  static const RE2 re("([A-Za-z]{2,6}[\\t\\n\\x0b\\f\\r ]?-?[0-9]{2,4}[A-Za-z]?)[\\t\\n\\x0b\\f\\r ]+(.+)",
                      byte_options());
  return re;
}

const RE2& room_number_re() {
  // Matched against the normal form, hence the lower-case letters only. "bio101" has too many
  // letters to be a room number.
  static const RE2 re("[a-z]{1,2}-?[0-9]{1,3}[a-z]?", byte_options());
  return re;
}

// Bytes of Arabic letters are not letters here, so the room test accepts an Arabic room word with
// more Arabic letters attached to it.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Trimmed of separators, digits made ASCII, ASCII lower case.
std::string normal_form(std::string_view text) {
  return text_lower(text_ascii_digits(timetable_trim_marks(text, kTimetableSeparators)));
}

template <size_t N>
bool is_one_of(std::string_view k, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), k) != list.end();
}

// The parts of a cell: its lines, or the pieces of its one line between the
// first part separator that occurs in it.
std::vector<std::string_view> cell_parts(std::string_view s) {
  std::vector<std::string_view> parts;
  for (size_t from = 0;;) {
    const size_t at = s.find('\n', from);
    parts.push_back(s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  // Line breaks win over the separators: "Anatomy, part 1" above "Hall 2" gives two parts, and the
  // comma stays in the first.
  if (parts.size() != 1) return parts;
  for (std::string_view sep : kPartSeparators) {
    if (s.find(sep) == std::string_view::npos) continue;
    parts.clear();
    for (size_t from = 0;;) {
      const size_t at = s.find(sep, from);
      parts.push_back(s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
      if (at == std::string_view::npos) break;
      from = at + sep.size();
    }
    break;
  }
  return parts;
}

}  // namespace

bool timetable_is_break(std::string_view text) {
  const std::string k = normal_form(text);
  return k.empty() || is_one_of(k, kBreakWords);
}

bool timetable_is_room(std::string_view text) {
  const std::string k = normal_form(text);
  for (std::string_view word : kRoomWords) {
    if (k.compare(0, word.size(), word) != 0) continue;
    // A letter straight after the room word means another word: "hallway" is refused, "hall2"
    // passes. After "lab " this refuses "lab report" but accepts "lab 3".
    if (k.size() == word.size() || !is_ascii_letter(k[word.size()])) return true;
  }
  return RE2::FullMatch(k, room_number_re());
}

bool timetable_is_teacher(std::string_view text) {
  const std::string k = normal_form(text);
  for (std::string_view title : kTeacherTitles)
    if (k.compare(0, title.size(), title) == 0) return true;
  return false;
}

std::string timetable_take_kind_word(std::string& text) {
  // ASCII lower-casing keeps every byte in its place, so a position found in `lower` can be used
  // to erase from `text`.
  const std::string lower = text_lower(text);
  for (const auto& [marker, kind] : kKindMarkers) {
    const size_t at = lower.find(marker);
    if (at == std::string::npos) continue;
    text.erase(at, marker.size());
    return std::string(kind);
  }
  const std::vector<TimetableWord> words = timetable_words(text);
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string k = text_lower(text_ascii_digits(words[i].text));
    const auto hit = std::find_if(kKindWords.begin(), kKindWords.end(),
                                  [&](const KindOf& w) { return w.first == k; });
    if (hit == kKindWords.end()) continue;
    const size_t end = words[i].offset + words[i].length;
    const size_t next = text.find_first_not_of(' ', end);
    const std::string_view rest = next == std::string::npos ? std::string_view() : std::string_view(text).substr(next);
    // At the end or before a mark the word is only a label: "Optics Lab" becomes "Optics ". Inside
    // a title it has to stay: "Clinical Skills" gives "clinical" and keeps both words.
    const bool erase = i + 1 == words.size() || rest.empty() || rest[0] == ':' || rest[0] == '-' ||
                       rest[0] == ')' || rest[0] == ',' || rest.substr(0, 3) == "\xE2\x80\x93";
    if (erase) text.erase(words[i].offset, words[i].length);
    return std::string(hit->second);
  }
  return {};
}

bool timetable_parse_cell(std::string_view text, ClassEntry& entry) {
  const std::string s = text_trim(text);
  // Tests the cell as a whole, so a break word on one line of several does not refuse the others.
  if (timetable_is_break(s)) return false;

  std::string title, code, kind, location, teacher;
  std::vector<std::string> left_over;
  for (std::string_view part : cell_parts(s)) {
    std::string v = text_trim(part);
    if (v.empty()) continue;

    // Only the last bracket pair is examined, and only a room or teacher is lifted out: "Anatomy
    // (Hall 2)" leaves "Anatomy". A marker such as "(lec)" stays for the kind search below.
    const size_t open = v.rfind('(');
    const size_t close = v.rfind(')');
    if (open != std::string::npos && close != std::string::npos && close > open) {
      const std::string inner = v.substr(open + 1, close - open - 1);
      bool taken = false;
      if (location.empty() && timetable_is_room(inner)) {
        location = text_trim(inner);
        taken = true;
      } else if (teacher.empty() && timetable_is_teacher(inner)) {
        teacher = text_trim(inner);
        taken = true;
      }
      if (taken) v = text_trim(v.substr(0, open) + v.substr(close + 1));
    }

    // These names are the title and the kind at once. They must be caught before the kind word is
    // taken, which would erase "PBL" and leave the cell without a title.
    if (title.empty()) {
      const std::string k = normal_form(v);
      if (k == "pbl" || k == "sgl" || k == "cbl" || k == "tbl") {
        title = timetable_trim_marks(v, kTimetableSeparators);
        if (kind.empty()) kind = "tutorial";
        continue;
      }
    }
    // Comes before the kind search so that the room in "Anatomy | Lab 3" does not set the kind to
    // "lab"; that cell ends up as a lecture in "Lab 3".
    if (location.empty() && timetable_is_room(v)) {
      location = timetable_trim_marks(v, kTimetableSeparators);
      continue;
    }

    const std::string found = timetable_take_kind_word(v);
    // The first kind found wins. A later part can still lose its own kind word without changing
    // it.
    if (!found.empty() && kind.empty()) kind = found;
    v = timetable_trim_marks(timetable_collapse_blanks(v), kPieceMarks);
    // Nothing is left of a part that was only a kind word or a bracketed room, such as "(Hall 2)".
    if (v.empty()) continue;
    // Tested again because taking the kind can uncover a room: "B12 (lec)" fails the first test,
    // then shrinks to "B12".
    if (location.empty() && timetable_is_room(v)) {
      location = v;
    } else if (teacher.empty() && timetable_is_teacher(v)) {
      teacher = v;
    } else if (code.empty() && !title.empty() &&
               RE2::FullMatch(timetable_trim_marks(v, kTimetableSeparators), code_alone_re())) {
      code = v;
    } else if (!title.empty()) {
      left_over.push_back(v);
    } else {
      title = v;
    }
  }

  std::string code_part, title_part;
  // Splits "BIO101 Anatomy" into code "BIO101" and title "Anatomy". When another part has already
  // given the code, the title is left whole.
  if (code.empty() && RE2::FullMatch(title, code_title_re(), &code_part, &title_part)) {
    code = code_part;
    title = text_trim(title_part);
  }
  if (title.empty()) title = code;
  if (title.empty() && !left_over.empty()) title = left_over.front();
  // A cell holding just a room, such as "Hall 2", ends here with `entry` still untouched.
  if (title.empty()) return false;

  // The test counts bytes: an Arabic letter takes two in UTF-8, so 101 of them are already over
  // the limit.
  if (title.size() > 200) title = text_one_line(title, 200);
  if (kind.empty()) kind = "lecture";
  // Written only after the last refusal. Weekday, times, dates and ids keep what the caller put
  // there.
  entry.title = std::move(title);
  entry.code = std::move(code);
  entry.kind = std::move(kind);
  entry.location = std::move(location);
  entry.teacher = std::move(teacher);
  return true;
}

void timetable_merge_adjacent(std::vector<ClassEntry>& classes) {
  // Each entry is compared only with the last one kept, so possible neighbours must be sorted next
  // to each other. A different class sorted between two slots keeps them apart.
  std::stable_sort(classes.begin(), classes.end(), [](const ClassEntry& a, const ClassEntry& b) {
    return a.weekday != b.weekday ? a.weekday < b.weekday : a.start < b.start;
  });
  std::vector<ClassEntry> joined;
  joined.reserve(classes.size());
  for (ClassEntry& e : classes) {
    if (!joined.empty()) {
      ClassEntry& kept = joined.back();
      // 480-530 and 540-590 become 480-590, as 540 is within 530 + 15. The end has then moved, so
      // a slot from 600 joins as well. Overlapping slots stay separate. Teacher and code are not
      // compared, and the first entry's remain.
      if (kept.weekday == e.weekday && kept.title == e.title && kept.kind == e.kind &&
          kept.location == e.location && kept.from_day == e.from_day && e.start >= kept.end &&
          e.start <= kept.end + 15) {
        kept.end = e.end;
        continue;
      }
    }
    joined.push_back(std::move(e));
  }
  classes = std::move(joined);
}
