/*
 * Checks the reading of timetable entries: clock times as people type them, in English and Arabic,
 * names of weekdays, and the removal of marks around a word. The weekday parser accepts a name
 * with such marks around it, while the exact lookup beside it does not. Each test runs a table and
 * prints the failing text; in the time and weekday tables -1 stands for text that is refused.
 */
#include "core/timetable_time.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Three or four digits split before the last two, so 830 is 8 * 60 + 30 = 510. A day-part word
// needs an hour from 1 to 12: pm adds 720 except at 12, and 12 am is 0. 24:00 is 1440, the end of
// the day, and so differs from midnight at 0. Minutes after a colon need two digits.
TEST(TimetableTime, TypedTimes) {
  struct Case {
    const char* text;
    int minutes;  // -1: the text is no time
    bool marker;
  } const cases[] = {
      {"8", 480, false},         {"8:30", 510, false},       {"08.30", 510, false},    {"8h30", 510, false},
      {"8h", 480, false},        {"8 hrs", 480, false},      {"830", 510, false},      {"0830", 510, false},
      {"1430", 870, false},      {"24:00", 1440, false},     {"2400", 1440, false},    {"24", 1440, false},
      {"0", 0, false},           {"8am", 480, true},         {"8 a.m.", 480, true},    {"8 A.M", 480, true},
      {"8a", 480, true},         {"8p", 1200, true},         {"2 PM", 840, true},      {"12 am", 0, true},
      {"12am", 0, true},         {"12pm", 720, true},        {"12 pm", 720, true},     {"1pm", 780, true},
      {"12:30pm", 750, true},    {"Noon", 720, false},       {"12 noon", 720, false},  {"midday", 720, false},
      {"MIDNIGHT", 0, false},    {" 9:05\t", 545, false},
      // Arabic day-part words, Arabic-Indic digits.
      {"8 صباحاً", 480, true},   {"8 صباحا", 480, true},     {"8 صباح", 480, true},    {"8ص", 480, true},
      {"٨ ص", 480, true},        {"8 مساءً", 1200, true},    {"8 مساء", 1200, true},   {"8 م", 1200, true},
      {"8م", 1200, true},        {"12 ظهراً", 720, true},    {"1 ظهرا", 780, true},    {"٨:٣٠ م", 1230, true},
      {"۸:۳۰", 510, false},
      // Not times.
      {"", -1, false},           {"  ", -1, false},          {"am", -1, false},        {"pm", -1, false},
      {"م", -1, false},          {"h", -1, false},           {"25", -1, false},        {"24:30", -1, false},
      {"12:60", -1, false},      {"8:5", -1, false},         {"8:300", -1, false},     {"123:00", -1, false},
      {"12345", -1, false},      {"0 am", -1, false},        {"13 pm", -1, false},     {"h8", -1, false},
      {"8:30:00", -1, false},    {"8-30", -1, false},        {"8 ص م", -1, false},     {"8 pm م", -1, false},
      {"noon pm", -1, false},
  };
  for (const Case& c : cases) {
    int minutes = -7;
    // Starts as the opposite of what is expected, so the check passes only if the call wrote it.
    bool marker = !c.marker;
    const bool ok = timetable_parse_time(c.text, minutes, &marker);
    EXPECT_EQ(ok, c.minutes >= 0) << c.text;
    EXPECT_EQ(minutes, c.minutes >= 0 ? c.minutes : -7) << c.text;  // untouched on failure
    if (ok) EXPECT_EQ(marker, c.marker) << c.text;
    if (!ok) EXPECT_FALSE(marker) << c.text;  // cleared at the start of every call
  }
  int m = 0;
  EXPECT_TRUE(timetable_parse_time("7:15", m));  // the marker is optional
  EXPECT_EQ(m, 435);
}

TEST(TimetableTime, TrimMarks) {
  struct Case {
    const char* text;
    const char* marks;
    const char* trimmed;
  } const cases[] = {
      {" - Math: ", nullptr, "Math"},
      {"«Math»", nullptr, "«Math»"},  // guillemets are no separators
      {"\xE2\x80\x94Math\xE2\x80\x94", " ", "Math"},  // a dash goes whatever the set
      {"\xE2\x80\xA2 Math *", nullptr, "Math"},
      {"\xE2\x80\x93\xE2\x80\x93", "", ""},
      {"(Math)", nullptr, "(Math)"},
      {"(Math)", "()", "Math"},
      {"الخميس،", nullptr, "الخميس،"},  // an Arabic comma stays
      {"\xE2\x80", nullptr, "\xE2\x80"},  // a cut-off dash: its bytes stay
      {"\xE2\x80\x99x\xE2\x80\x99", nullptr, "\xE2\x80\x99x\xE2\x80\x99"},
      {"", nullptr, ""},
      {" \t\r\n-:|,;/.*", nullptr, ""},
  };
  for (const Case& c : cases) {
    // A null entry means the default set, which differs from "", a set without marks. Dashes are
    // matched as whole three-byte characters: the quote E2 80 99 shares its first two bytes with
    // them and has to stay.
    const std::string_view marks = c.marks ? std::string_view(c.marks) : kTimetableSeparators;
    EXPECT_EQ(timetable_trim_marks(c.text, marks), c.trimmed) << c.text;
  }
  // Counts bytes, not characters, and has to change along with the set.
  EXPECT_EQ(kTimetableSeparators.size(), 21u);
}

TEST(TimetableTime, Weekdays) {
  struct Case {
    const char* word;
    int weekday;
  } const cases[] = {
      {"", -1},           {"   ", -1},          {"-", -1},          {"\xE2\x80\xA2", -1},
      {" Mon. ", 0},      {"MON:", 0},          {"\xE2\x80\x93 Monday \xE2\x80\x93", 0},
      {"\xE2\x80\xA2 monday", 0},               {" monday", 0},     {"mo", 0},
      {"TH", 3},          {"Th.", 3},           {"Thurs", 3},       {"thur", 3},        {"sa", 5},
      {"su", 6},          {"tu", 1},            {"we", 2},          {"fr", 4},          {"Weds", 2},
      {"Mondays", -1},    {"M", -1},            {"ab", -1},         {"(sun)", -1},      {"mond", -1},
      {"يوم الخميس", 3},  {"يوم  الخميس", 3},   {"يوم - الخميس", 3}, {"يومالخميس", -1}, {"يوم", -1},
      {"الجمعه", 4},      {"احد", 6},           {"الأحد", 6},       {"الإثنين", 0},     {"التلات", 1},
      {"الاربعا", 2},     {"- السبت.", 5},      {"الجمعة،", -1},
  };
  // 0 is Monday and 6 Sunday. Only known short forms count, not just any beginning of a name, so
  // "mond" gives -1. The Arabic word for day may come first if something separates it from the
  // name. An Arabic comma at the end is not trimmed and so spoils the match.
  for (const Case& c : cases) EXPECT_EQ(timetable_parse_weekday(c.word), c.weekday) << c.word;

  // The exact lookup does not trim.
  EXPECT_EQ(timetable_weekday_from_name(" monday"), -1);
  EXPECT_EQ(timetable_weekday_from_name("MONDAY"), 0);
  EXPECT_EQ(timetable_weekday_from_name("Sun"), 6);
  EXPECT_EQ(timetable_weekday_from_name("mo"), -1);  // the two-letter codes are not names
  // Arabic names are found with and without the article.
  EXPECT_EQ(timetable_weekday_from_name("الخميس"), 3);
  EXPECT_EQ(timetable_weekday_from_name("خميس"), 3);
  EXPECT_EQ(timetable_weekday_from_name(""), -1);
}

}  // namespace
