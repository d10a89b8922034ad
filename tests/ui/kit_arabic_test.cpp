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

// Interval and delay marks on the answer buttons ("5d", "2mo", "1.5y",
// "10m", "<1m", "3h") are too short to key a translation and stay as they are;
// any other word there needs an entry.
TEST_F(KitArabic, AnswerButtonLabelsAreArabicOrNumberAndMark) {
  const std::set<std::string> marks = {"d", "mo", "y", "m", "h"};
  std::vector<std::string> labels;
  for (int32_t days : {-3, 0, 1, 29, 30, 45, 364, 365, 400, 4000}) labels.push_back(sched_interval_label(days));
  for (int64_t ms : {0LL, 60000LL, 600000LL, 3600000LL * 5, 86400000LL * 3}) labels.push_back(sched_format_delay(ms));
  for (const std::string& label : labels) {
    const std::string shown = tr_string(label);
    if (is_arabic(shown)) continue;
    const size_t number = label.rfind('<', 0) == 0 ? 1 : 0;  // "<1m"
    const size_t unit = label.find_first_not_of("0123456789.", number);
    EXPECT_TRUE(unit > number && unit != std::string::npos && marks.count(label.substr(unit)) == 1)
        << label << " -> " << shown;
  }
}

}  // namespace
