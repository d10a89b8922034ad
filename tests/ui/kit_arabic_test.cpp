// Every text the widget kit draws and the flashcard model hands to screens
// has an Arabic entry: a label added later without its entry fails here.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cards/notes/notetypes.h"
#include "cards/sched/card_fields.h"
#include "cards/sched/scheduler.h"
#include "cards/sched/topics.h"
#include "cards/search.h"
#include "core/timeid.h"
#include "plan/day_load.h"
#include "plan/day_text.h"
#include "plan/events.h"
#include "plan/timetable/words.h"
#include "ui/charts.h"
#include "ui/translate.h"

namespace {

// Arabic letters (U+0600 to U+06FF lead with the bytes D8 to DB) and no Latin
// letter outside the program's name and `kept` (what the student typed).
bool is_arabic(std::string text, std::string_view kept = {}) {
  for (std::string_view keep : {std::string_view("Vardel Dedur"), kept}) {
    if (keep.empty()) continue;
    for (size_t at; (at = text.find(keep)) != std::string::npos;) text.erase(at, keep.size());
  }
  bool arabic = false;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return false;
    if (c >= 0xD8 && c <= 0xDB) arabic = true;
  }
  return arabic;
}

class KitArabic : public ::testing::Test {
 protected:
  void SetUp() override { tr_set_language("ar"); }
  void TearDown() override { tr_set_language("en"); }

  // Each English text, as drawn, comes out in Arabic.
  static void expect_translated(const std::vector<std::string>& texts) {
    for (const std::string& english : texts) {
      const std::string shown = tr_string(english);
      EXPECT_TRUE(is_arabic(shown)) << english << " -> " << shown;
    }
  }
};

TEST(KitArabicList, HasNoEnglishTextTwice) {
  std::set<std::string_view> seen;
  for (const TranslationPair& p : tr_arabic_pairs()) EXPECT_TRUE(seen.insert(p.english).second) << p.english;
}

TEST_F(KitArabic, WidgetLabelsMenusAndPickers) {
  expect_translated({
      // text selection bar and clipboard menu
      "Cut", "Copy", "Paste", "Select all", "Read aloud",
      "Nothing to paste: the clipboard is empty, or the phone didn't let Vardel Dedur read it.",
      // confirmation dialog
      "Cancel",
      // due-date, time and record pickers
      "No date", "Today", "Tomorrow", "Next week", "hh:mm", "No subject",
  });
}

TEST_F(KitArabic, DateTextsOfChartsCalendarAndPickers) {
  const int monday = day_from_civil(2026, 1, 5);
  std::vector<std::string> texts;
  for (int d = monday; d < monday + 7; ++d) {
    // Already translated by the kit; the picker button and the heat map
    // tooltip put them into longer texts that are translated when drawn.
    texts.push_back(ui_day_short_text(d));
    texts.push_back(ui_day_long_text(d));
    texts.push_back("Today, " + ui_day_short_text(d));
    texts.push_back("Tomorrow, " + ui_day_short_text(d));
    texts.push_back(ui_day_short_text(d) + ": 3 reviews");
    texts.push_back(ui_weekday_initial(d - monday));
    texts.push_back(day_weekday_name(d));  // the heat map's row labels
  }
  for (int m = 0; m < 12; ++m) {
    const int first = ui_add_months(monday, m);
    texts.push_back(ui_month_year_text(first));                // grid title
    texts.push_back(ui_month_year_text(first).substr(0, 3));   // heat map column label
  }
  texts.push_back("Mon: 25 min");  // column chart tooltip
  expect_translated(texts);
}

TEST_F(KitArabic, FlashcardTexts) {
  std::vector<std::string> texts;
  for (const NoteType& type : notetype_builtins()) {
    texts.push_back(type.name);
    for (const std::string& field : type.fields) texts.push_back(field);
    for (int32_t ord = 0; ord < 3; ++ord) texts.push_back(notetype_card_name(type, ord));
  }

  texts.push_back(sched_interval_label(0));
  for (int grade = 0; grade <= 5; ++grade) {
    texts.push_back(topic_grade_label(grade));
    texts.push_back(topic_grade_short_label(grade));
  }
  expect_translated(texts);

  // Search errors; the words not understood are quoted as typed.
  Store s;
  json card = {{"id", "c1"}, {"deck_id", "d1"}, {"front", "heart"}};
  store_put(s, "cards", card);
  SchedClock k;
  k.today = day_from_civil(2026, 1, 5);
  for (const char* query : {"(heart", "heart)", "prop:ivl", "is:Odd"}) {
    const CardSearchResult r = cardsearch_run(s, query, k);
    ASSERT_FALSE(r.error.empty()) << query;
    const std::string shown = tr_string(r.error);
    EXPECT_TRUE(is_arabic(shown, query)) << r.error << " -> " << shown;
  }
}

// Intervals, durations and dates as the model formats them in English and
// as they are drawn in Arabic: numbers with translated units, counted
// phrases in their forms, weekday and month names translated in place.
TEST_F(KitArabic, IntervalsDurationsAndDates) {
  const int monday = day_from_civil(2024, 11, 18);
  CountdownItem all_day;
  all_day.minutes_until = 118 * 1440;
  CountdownItem timed;
  timed.minute = 600;
  timed.minutes_until = 12 * 1440 + 300;
  struct Case {
    std::string english;
    const char* expected;
  };
  const Case cases[] = {
      // grade buttons, card info, the browser's Interval column
      {sched_interval_label(0), "الآن"},
      {sched_interval_label(22), "22 ي"},
      {sched_interval_label(45), "2 شهر"},
      {sched_interval_label(400), "1.1 سنة"},
      {sched_format_delay(59'999), "<1 د"},
      {sched_format_delay(600'000), "10 د"},
      {sched_format_delay(3600'000LL * 5), "5 س"},
      {sched_format_delay(86400'000LL * 3), "3 ي"},
      // the browser's Due column and toasts
      {"in " + sched_interval_label(22), "بعد 22 ي"},
      {"in " + sched_interval_label(60), "بعد 2 شهر"},
      {"3d overdue", "متأخرة 3 ي"},
      {"Due in " + sched_interval_label(5), "مستحقة بعد 5 ي"},
      // planner durations
      {plan_format_minutes(45), "45 د"},
      {plan_format_minutes(120), "2 س"},
      {plan_format_minutes(125), "2 س 5 د"},
      {"Logged " + plan_format_minutes(45) + ".", "سُجّلت 45 د."},
      // countdowns: the counted form wins over the plain template
      {cal_countdown_text(all_day), "بعد 118 يومًا"},
      {"in 3 days", "بعد 3 أيام"},
      {"in 2 days", "بعد يومين"},
      {cal_countdown_text(timed), "بعد 12 يومًا و5 س"},
      {"in 45m", "بعد 45 د"},
      {"1d 2h 5m", "1 ي 2 س 5 د"},
      // dates
      {plan_day_label(monday, monday - 400), "الاثنين 18 نوفمبر 2024"},
      {plan_day_label(monday + 1, monday - 3), "الثلاثاء 19 نوفمبر"},
      {plan_day_label(monday, monday - 1), "غدًا"},
      {plan_day_label(monday, monday), "اليوم"},
      {plan_day_label(monday, monday + 1), "أمس"},
      {plan_day_label(-1, monday), "بلا تاريخ"},
      {"November 2024", "نوفمبر 2024"},
      // learning steps on the deck page, repeat rules of the calendar
      {"20 new and up to 200 reviews a day. Learning steps: 1m 10m 1d.",
       "20 جديدة وحتى 200 مراجعة في اليوم. خطوات التعلّم: 1 د 10 د 1 ي."},
      {"Repeats " + event_repeat_text("FREQ=WEEKLY;BYDAY=MO,WE"), "يتكرر كل أسبوع يوم الاثنين، الأربعاء"},
      {event_repeat_text("FREQ=WEEKLY;INTERVAL=2;BYDAY=FR;COUNT=5"), "كل 2 أسابيع يوم الجمعة، 5 مرة"},
      // the tray line: a duration and a date inside a template
      {plan_format_minutes(45) + " left, due " + plan_day_label(monday, monday - 400),
       "بقي 45 د، موعده الاثنين 18 نوفمبر 2024"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tr_string(c.english), c.expected) << c.english;
    EXPECT_FALSE(tr_shows_latin_mark(tr_string(c.english))) << c.english;
  }
}

// The class kinds' labels, which the Calendar and the class editor draw.
TEST_F(KitArabic, TimetableKindLabels) {
  std::vector<std::string> texts = {timetable_kind_label("")};
  for (const std::string& kind : timetable_kinds()) texts.push_back(timetable_kind_label(kind));
  expect_translated(texts);
}

}  // namespace
