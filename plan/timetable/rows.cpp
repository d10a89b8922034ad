/*
 * Reads a table that has its classes in rows under named columns. The top rows are searched for a
 * header, whose cells become a map from role to column index, and later rows are looked up through
 * that map. The course cell is parsed first and the dedicated columns override what it gave; then
 * row_times settles the times, and the day or date cell decides the weekdays. A row that names
 * several days becomes several classes. Unreadable times or days drop the row with a warning,
 * while blank rows and breaks are passed over silently.
 */
#include "plan/timetable/rows.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>

#include "core/text.h"
#include "core/timeid.h"
#include "core/timetable_time.h"
#include "plan/timetable/cells.h"
#include "plan/timetable/times.h"
#include "plan/timetable/words.h"

namespace {

using Row = std::vector<std::string>;

enum class Role { kDay, kDate, kStart, kEnd, kTime, kCourse, kCode, kKind, kLocation, kTeacher };
using ColumnMap = std::map<Role, size_t>;

// An English entry must equal a whole word, so "to" isn't found in "tutor". Entries in `arabic`
// also match inside longer words, so one that sits inside another heading belongs in `whole`: "من"
// is contained in "الزمن", which is a time heading.
struct RoleRule {
  Role role;
  std::initializer_list<std::string_view> words;   // English, one word equal
  std::initializer_list<std::string_view> arabic;  // contained in the cell
  std::initializer_list<std::string_view> whole;   // Arabic, the whole cell
};

// In the order tried: "Course code" is a code column, "Start time" a start.
const std::array<RoleRule, 10>& role_rules() {
  // The first rule that fits wins, so "Lecture hall" is a location although "lecture" is also a
  // course word. Moving a rule can change how such headings are read.
  static const std::array<RoleRule, 10> kRules = {{
      {Role::kCode, {"code"}, {"الرمز", "كود", "رمز المقرر"}, {}},
      {Role::kStart, {"from", "start", "starts", "begin", "begins"}, {"بداية", "يبدأ"}, {"من"}},
      {Role::kEnd, {"end", "ends", "finish", "finishes", "until", "to"}, {"نهاية", "ينتهي"}, {"إلى", "الى"}},
      {Role::kDate, {"date"}, {"التاريخ"}, {}},
      {Role::kDay, {"day", "weekday", "days"}, {"اليوم", "الأيام", "الايام"}, {"يوم"}},
      {Role::kKind, {"type", "kind", "activity", "format", "mode"}, {"النوع", "نوع"}, {}},
      {Role::kLocation, {"room", "location", "venue", "hall", "place", "building", "where"},
       {"القاعة", "المكان", "قاعة", "المدرج"}, {}},
      {Role::kTeacher,
       {"teacher", "lecturer", "instructor", "tutor", "staff", "professor", "doctor", "faculty", "by", "facilitator"},
       {"الأستاذ", "الاستاذ", "المحاضر", "الدكتور", "المدرس"}, {}},
      {Role::kCourse,
       {"course", "subject", "module", "class", "title", "unit", "lecture", "topic", "session", "name"},
       {"المادة", "المقرر", "الكورس", "الموضوع"}, {}},
      {Role::kTime, {"time", "times", "hours", "period", "slot"}, {"الزمن", "الوقت", "الساعة", "الفترة"}, {}},
  }};
  return kRules;
}

bool timetable_header_has_word(const std::vector<TimetableWord>& words,
                               std::initializer_list<std::string_view> list) {
  for (const TimetableWord& w : words)
    if (std::find(list.begin(), list.end(), w.text) != list.end()) return true;
  return false;
}

bool timetable_header_contains(std::string_view text, std::initializer_list<std::string_view> list) {
  for (std::string_view entry : list)
    if (text.find(entry) != std::string_view::npos) return true;
  return false;
}

// The role a header cell names; false for none.
bool header_role(std::string_view cell, Role& role) {
  const std::string h = text_lower(text_ascii_digits(timetable_trim_marks(cell, kTimetableSeparators)));
  if (h.empty()) return false;
  const std::vector<TimetableWord> words = timetable_words(h);
  for (const RoleRule& rule : role_rules()) {
    if (timetable_header_has_word(words, rule.words) || timetable_header_contains(h, rule.arabic) ||
        std::find(rule.whole.begin(), rule.whole.end(), h) != rule.whole.end()) {
      role = rule.role;
      return true;
    }
  }
  return false;
}

ColumnMap column_map(const Row& row) {
  ColumnMap map;
  for (size_t i = 0; i < row.size(); ++i) {
    Role role = Role::kDay;
    if (header_role(row[i], role)) map.emplace(role, i);  // the leftmost keeps it
  }
  return map;
}

// A row can't give a class without a course, a day and a time. Asking for all three also keeps a
// title line such as "Class schedule" from passing as the header.
bool is_header(const ColumnMap& map) {
  return map.count(Role::kCourse) && (map.count(Role::kDay) || map.count(Role::kDate)) &&
         (map.count(Role::kStart) || map.count(Role::kTime));
}

std::string timetable_cell_of(const ColumnMap& map, const Row& row, Role role) {
  const auto it = map.find(role);
  if (it == map.end() || it->second >= row.size()) return {};
  return text_trim(row[it->second]);
}

// Whether a time text that reads carries an am/pm mark. Such a text holds no
// other 'a' or 'p' than its marks once "midday" is set aside, and no Arabic
// sad, meem or zah but those of its day-part words.
bool has_half_mark(std::string_view time) {
  std::string t = text_lower(time);
  for (size_t at; (at = t.find("midday")) != std::string::npos;) t.erase(at, 6);
  return t.find_first_of("ap") != std::string::npos || t.find("ص") != std::string::npos ||
         t.find("م") != std::string::npos || t.find("ظ") != std::string::npos;
}

bool is_lower_word(std::string_view word, std::string_view want) {
  return text_lower(text_ascii_digits(word)) == want;
}

// The weekdays of a day cell: "Monday", "Mon-Fri", "Fri - Mon", "Mon/Wed",
// "Mon and Thu"; empty when some other word stands in it.
std::vector<int> day_list(std::string_view cell) {
  const int one = timetable_parse_weekday(cell);
  if (one >= 0) return {one};
  std::vector<int> days;
  std::vector<size_t> offsets;
  for (const TimetableWord& w : timetable_words(cell)) {
    const int d = timetable_weekday_from_name(w.text);
    if (d < 0) {
      if (is_lower_word(w.text, "and") || is_lower_word(w.text, "to") || is_lower_word(w.text, "و")) continue;
      // One foreign word rejects the whole cell, so the row falls back to its date column or gets
      // a warning instead of half its days.
      return {};
    }
    days.push_back(d);
    offsets.push_back(w.offset);
  }
  if (days.size() == 2) {
    // The slice runs from the first name up to the second, so a mark elsewhere in the cell doesn't
    // make a range. With three or more days a dash is only a separator.
    const std::string_view between = cell.substr(offsets[0], offsets[1] - offsets[0]);
    if (between.find('-') != std::string_view::npos || between.find("â") != std::string_view::npos ||
        text_lower(text_ascii_digits(between)).find(" to ") != std::string::npos) {
      // "Mon - Mon" runs round the whole week.
      std::vector<int> range = {days[0]};
      // "Fri - Mon" starts at 4 and goes on to 5, 6 and 0, where it meets the second day. The size
      // limit ends "Mon - Mon" after seven days, before the first could come twice.
      for (int d = days[0]; range.size() < 7;) {
        d = (d + 1) % 7;
        range.push_back(d);
        if (d == days[1]) break;
      }
      return range;
    }
  }
  std::vector<int> once;
  for (int d : days)
    if (std::find(once.begin(), once.end(), d) == once.end()) once.push_back(d);
  return once;
}

// The start and end of a row (steps of the row reading); false with the
// row's warning when they can't be had.
bool row_times(const ColumnMap& map, const Row& row, const std::string& prefix, int& start, int& end,
               std::string& warning) {
  const std::string start_cell = timetable_cell_of(map, row, Role::kStart);
  const std::string end_cell = timetable_cell_of(map, row, Role::kEnd);
  const std::string time_cell = timetable_cell_of(map, row, Role::kTime);
  // Becomes true when the times state their half of the day, which switches off the afternoon
  // guess further down.
  bool marked = false;
  if (!map.count(Role::kStart)) {
    if (!timetable_parse_range(time_cell, start, end)) {
      warning = prefix + "the time \"" + time_cell + "\" isn't a range like 08:00-10:00.";
      return false;
    }
    marked = has_half_mark(time_cell);
  } else if (!timetable_parse_time(start_cell, start, &marked)) {
    // The start column may hold the whole range, such as "08:00-10:00" under "From"; the end
    // column is then not used.
    if (!timetable_parse_range(start_cell, start, end)) {
      warning = prefix + "the time \"" + start_cell + "\" isn't one I can read.";
      return false;
    }
    marked = has_half_mark(start_cell);
  } else {
    bool end_marked = false;
    bool read = false;
    if (map.count(Role::kEnd)) {
      if (timetable_parse_time(end_cell, end, &end_marked)) {
        // An unmarked end at or before the start is tried as an afternoon time: 11:00 to 2:00 is
        // 660 and 120, and 120 + 720 = 840 makes it 14:00. For 14:00 to 1:00 the end stays at 60,
        // as 780 is still before 840, and the row is refused below.
        if (end <= start && !end_marked && end < 720 && end + 720 > start) end += 720;
        marked = marked || end_marked;
        read = true;
      }
    } else if (map.count(Role::kTime) && timetable_parse_range(time_cell, start, end)) {
      // The range has also replaced the start read before, so both ends come from the same cell.
      marked = has_half_mark(time_cell);
      read = true;
    }
    if (!read) {
      if (!timetable_parse_range(start_cell, start, end)) {
        warning = prefix + "no end time.";
        return false;
      }
      marked = has_half_mark(start_cell);
    }
  }
  // A bare 1:00 to 6:59 is an afternoon class; one with a stated half stays.
  if (!marked && start >= 60 && start <= 419 && start < end && end <= 720) {
    // Both ends move, which keeps the length: 2:00 to 4:00 goes from 120 and 240 to 840 and 960.
    // An end of at most 720 keeps the result within 1440.
    start += 720;
    end += 720;
  }
  if (end <= start || end - start > 840) {
    warning = prefix + "the class ends before it starts.";
    return false;
  }
  return true;
}

// Built once, on first use. Latin-1 mode takes each byte as one character, so matching doesn't
// depend on the cell being valid UTF-8.
const RE2& day_month_year_re() {
  static const RE2 re = [] {
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingLatin1);
    return RE2("([0-9]{1,2})[/.-]([0-9]{1,2})[/.-]([0-9]{4})", o);
  }();
  return re;
}

}  // namespace

// Tries YYYY-MM-DD first, alone or followed by a time, then the day-first forms: "03/04/2025" is 3
// April. Other text gives -1.
int timetable_parse_date_cell(std::string_view text) {
  const std::string t = timetable_trim_marks(text_ascii_digits(text), kTimetableSeparators);
  int day = -1;
  if (t.size() >= 10 && (t.size() == 10 || t[10] == 'T' || t[10] == ' ') &&
      day_parse(std::string_view(t).substr(0, 10), day))
    return day;
  std::string d, m, y;
  if (!RE2::FullMatch(t, day_month_year_re(), &d, &m, &y)) return -1;
  const int dd = text_to_int(d, 0), mm = text_to_int(m, 0), yy = text_to_int(y, 0);
  if (mm < 1 || mm > 12 || dd < 1 || dd > 31) return -1;
  day = day_from_civil(yy, mm, dd);
  int y2 = 0, m2 = 0, d2 = 0;
  day_to_civil(day, y2, m2, d2);
  // 31/02/2025 passes the range checks above, but no such day exists, so the conversion back can't
  // return 31 and 2 and the date is refused.
  return m2 == mm && d2 == dd ? day : -1;
}

TimetableReadResult timetable_read_rows(const std::vector<std::vector<std::string>>& table) {
  TimetableReadResult result;
  result.layout = "list";
  size_t header = table.size();
  ColumnMap map;
  // Title lines may stand above the header, but only the first 15 rows are searched. An index of
  // table.size() means none was found.
  for (size_t i = 0; i < table.size() && i < 15; ++i) {
    map = column_map(table[i]);
    if (is_header(map)) {
      header = i;
      break;
    }
  }
  if (header == table.size()) return result;

  for (size_t i = header + 1; i < table.size(); ++i) {
    // Checked per row, so the days of a row stay together: at 599 classes, a Mon-Fri row still
    // adds its five.
    if (result.classes.size() >= 600) break;
    const Row& row = table[i];
    if (std::all_of(row.begin(), row.end(), [](const std::string& c) { return text_trim_view(c).empty(); }))
      continue;
    const std::string prefix = "Row " + std::to_string(i + 1) + ": ";
    const std::string course = timetable_cell_of(map, row, Role::kCourse);
    if (course.empty() || timetable_is_break(course)) continue;
    ClassEntry e;
    if (!timetable_parse_cell(course, e)) continue;

    // A filled column wins over what the course cell gave, and an empty one leaves that value
    // alone.
    if (std::string code = timetable_cell_of(map, row, Role::kCode); !code.empty()) e.code = std::move(code);
    if (std::string room = timetable_cell_of(map, row, Role::kLocation); !room.empty()) e.location = std::move(room);
    if (std::string teacher = timetable_cell_of(map, row, Role::kTeacher); !teacher.empty())
      e.teacher = std::move(teacher);
    if (std::string kind = timetable_cell_of(map, row, Role::kKind); !kind.empty()) {
      // A filled type column without a known kind word gives "other", while an empty one leaves
      // the kind as it was.
      const std::string named = timetable_take_kind_word(kind);
      e.kind = named.empty() ? "other" : named;
    }

    int start = -1, end = -1;
    std::string warning;
    if (!row_times(map, row, prefix, start, end, warning)) {
      result.warnings.push_back(std::move(warning));
      continue;
    }
    e.start = start;
    e.end = end;

    const std::string day_cell = timetable_cell_of(map, row, Role::kDay);
    const std::string date_cell = timetable_cell_of(map, row, Role::kDate);
    std::vector<int> days;
    if (map.count(Role::kDay)) days = day_list(day_cell);
    int dated = -1;
    // The date is read only when the day cell gave no weekday, so a row with a readable day isn't
    // bound to its date.
    if (days.empty() && map.count(Role::kDate)) {
      dated = timetable_parse_date_cell(date_cell);
      if (dated >= 0) days = {day_weekday(dated)};
    }
    if (days.empty()) {
      result.warnings.push_back(prefix + "\"" + (map.count(Role::kDay) ? day_cell : date_cell) +
                                "\" isn't a day of the week.");
      continue;
    }
    for (int d : days) {
      ClassEntry copy = e;
      copy.weekday = d;
      if (dated >= 0) copy.from_day = copy.to_day = dated;
      result.classes.push_back(std::move(copy));
    }
  }
  return result;
}
