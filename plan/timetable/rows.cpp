#include "plan/timetable/rows.h"

#include <re2/re2.h>

#include "core/text.h"
#include "core/timeid.h"
#include "core/timetable_time.h"

namespace {

const RE2& day_month_year_re() {
  static const RE2 re = [] {
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingLatin1);
    return RE2("([0-9]{1,2})[/.-]([0-9]{1,2})[/.-]([0-9]{4})", o);
  }();
  return re;
}

}  // namespace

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
  return m2 == mm && d2 == dd ? day : -1;
}
