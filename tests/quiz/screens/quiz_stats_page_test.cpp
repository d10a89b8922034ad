// The quiz statistics page: the card, topic, score and hardest-question
// texts, when the figures are computed again, the empty state of a period
// without answers and of a deleted bank, Back, and the page drawn in Arabic,
// wide and narrow.
#include "quiz/screens/statistics_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quiz/banks.h"
#include "ui/rtl_hooks.h"
#include "ui/theme.h"
#include "ui/translate.h"

#include "support/quiz_screen_fixture.h"
#include "support/rtl_hooks_reset.h"
#include "support/store_fixture.h"
#include "support/ui_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// Checks the statistics page in two layers: the functions that turn figures into card, bar and row
// texts get hand-made QuizBankStats, and the page itself is drawn from records in a Store. The
// page keeps its computed figures in the screen state, together with a valid flag and the Store
// generation they came from, so the tests change one of these at a time and look at whether the
// figures follow. Days are plain day numbers counted from this fixed today, which keeps the
// expected figures independent of the clock.
constexpr int32_t kToday = 20000;

TEST(QuizStatsTexts, Cards) {
  struct Case {
    const char* name;
    bool enough;
    double predicted, chance;
    int32_t exam_day, streak;
    Strings texts;  // s1 value, s1 note, s2 value, s2 note, s4 value
  };
  // With too few answers the first two values are "-", but the exam note still follows exam_day,
  // where -1 stands for no linked exam. 62.5 becomes 63%, where rounding halves to even would give
  // 62%, and a chance of 0.7349 becomes 73%. An exam four days ago gives 0 days, not -4.
  const Case cases[] = {
      {"too few answers, no exam", false, 42.5, 0.445, -1, 0, {"-", "after 20 answers", "-", "link an exam in Options", "0 days"}},
      {"too few answers, an exam", false, 42.5, 0.445, kToday + 3, 1, {"-", "after 20 answers", "-", "3 days to the exam", "1 day"}},
      {"halves away from zero", true, 62.5, 0.7349, kToday + 12, 2, {"63%", "pass mark 70%", "73%", "12 days to the exam", "2 days"}},
      {"exam day gone", true, 80.49, 0.996, kToday - 4, 5, {"80%", "pass mark 70%", "100%", "0 days to the exam", "5 days"}},
  };
  for (const Case& c : cases) {
    QuizBankStats s;
    s.enough_data = c.enough;
    s.predicted = c.predicted;
    s.pass_chance = c.chance;
    s.pass_mark = 70;
    s.exam_day = c.exam_day;
    s.streak = c.streak;
    s.longest_streak = 9;
    s.coverage = 66;
    const std::array<QuizStatsCard, 4> cards = quizui_stats_cards(s, kToday);
    // Five of the eight texts vary with the case; the other three depend on coverage, longest
    // streak and fixed words, and are checked below.
    EXPECT_EQ((Strings{cards[0].value, cards[0].note, cards[1].value, cards[1].note, cards[3].value}), c.texts)
        << c.name;
    EXPECT_EQ(cards[2].value, "66%");
    EXPECT_EQ(cards[2].note, "questions answered at least once");
    EXPECT_EQ(cards[3].note, "longest 9");
  }
}

// Colours come from the theme, which needs a UI context.
using QuizStatsBars = Gui;

TEST_F(QuizStatsBars, TopicsAndScores) {
  struct Case {
    double mastery;
    int32_t answers;
    double at_stake;
    const char* text;
  };
  // The points at stake appear above 0.05, tested before rounding: 0.05 leaves the part out, while
  // 0.051 shows it as "0 pts". Mastery rounds to a whole percent, so 90.5 gives 91%.
  for (const Case& c : {Case{62.4, 14, 9.4, "62%  (14 answers), 9 pts at stake"}, {90.5, 3, 0.05, "91%  (3 answers)"},
                        {50, 0, 0.051, "50%  (0 answers), 0 pts at stake"}, {100, 1, 0, "100%  (1 answers)"}}) {
    TopicMastery t;
    t.mastery = c.mastery;
    t.answers = c.answers;
    t.at_stake = c.at_stake;
    EXPECT_EQ(quizui_stats_topic_text(t), c.text);
  }

  // Eleven topics: the first ten are drawn, coloured by mastery.
  QuizBankStats s;
  // The first six values sit on both sides of the colour limits: below 50 is danger, from 50 to
  // below 80 is warning, and 80 or more is success.
  const double masteries[11] = {10, 49.9, 50, 79.9, 80, 95, 60, 60, 60, 60, 60};
  for (int i = 0; i < 11; ++i) s.topics.push_back({"t" + std::to_string(i), 1, masteries[i], 0, 0});
  const std::vector<ChartBar> bars = quizui_stats_topic_bars(s);
  ASSERT_EQ(bars.size(), 10u);
  // The bars keep the order of the topics and the cut falls at the end, so "t10" is the one
  // missing.
  EXPECT_EQ(bars[0].label, "t0");
  EXPECT_EQ(bars[9].label, "t9");
  EXPECT_FLOAT_EQ(bars[3].value, 79.9f);
  EXPECT_LT(bars[3].value2, 0);
  const ThemeColors& t = ui_theme();
  const ImVec4 colors[6] = {t.danger, t.danger, t.warning, t.warning, t.success, t.success};
  for (int i = 0; i < 6; ++i) {
    // Compared as packed 8-bit colours, because ImVec4 has no equality operator of its own by
    // default.
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(bars[i].color), ImGui::ColorConvertFloat4ToU32(colors[i])) << i;
  }

  // Forty scores: the last thirty, the rightmost labelled "last".
  for (int i = 0; i < 40; ++i) s.scores.push_back(i);
  std::vector<float> values;
  Strings labels;
  quizui_stats_score_columns(s, values, labels);
  ASSERT_EQ(values.size(), 30u);
  // Scores 0 to 39 go in; dropping the first ten leaves 10 to 39, oldest on the left.
  EXPECT_FLOAT_EQ(values.front(), 10);
  EXPECT_FLOAT_EQ(values.back(), 39);
  // Thirty empty labels, one for each column, of which the last is then filled.
  Strings expected(30);
  expected.back() = "last";
  EXPECT_EQ(labels, expected);
  s.scores = {70};
  // The same two vectors are passed again: the thirty old entries must be replaced, not added to.
  quizui_stats_score_columns(s, values, labels);
  EXPECT_EQ(values, std::vector<float>{70});
  EXPECT_EQ(labels, Strings{"last"});
}

TEST(QuizStatsTexts, HardestRows) {
  Store store;
  QuizBankStats s;
  // Thirteen entries; "q3" is gone, and still one of the twelve looked at.
  for (int i = 0; i < 13; ++i) {
    const std::string id = "q" + std::to_string(i);
    // Odd numbers go to bank "b" and even ones to "c", so a row's bank shows which question it was
    // read from.
    if (i != 3) put(store, "questions", id, {{"bank_id", i % 2 ? "b" : "c"}, {"stem", "Stem " + id}});
    QuestionItemStats h;
    h.question_id = id;
    h.answers = 5 + i;
    // Entry 0 has 37% right, entry 2 has 39% and entry 4 has 41%, which puts them on both sides of
    // the weak mark.
    h.mean = 0.37 + i * 0.01;
    s.hardest.push_back(h);
  }
  s.hardest[0].has_discrimination = true;
  s.hardest[0].discrimination = 0.08;
  s.hardest[1].has_discrimination = true;
  s.hardest[1].discrimination = 0.35;
  s.hardest[2].has_discrimination = true;
  s.hardest[2].discrimination = -0.2;
  // Replaces q4 with a stem that has a tab and is too long for one line, and moves it from bank
  // "c" to "b".
  put(store, "questions", "q4", {{"bank_id", "b"}, {"stem", "Which\tvalve " + std::string(100, 'x')}});

  const std::vector<QuizStatsHardestRow> rows = quizui_stats_hardest_rows(store, s);
  // Entries 0 to 11 are looked at and q3 has no question, which leaves 11 rows. Entry 12 does not
  // move up to fill the place.
  ASSERT_EQ(rows.size(), 11u);
  struct Want {
    int32_t entry;
    const char* bank;
    int32_t pct;
    bool weak;
    const char* discrimination;
    int32_t tone;
  };
  // The entry is the index into s.hardest, not the row number: after the missing q3, row 3 carries
  // entry 4. A low or negative discrimination adds "check it" and tone 1, 0.35 stands plain with
  // tone 0, and an entry without a figure shows "-" with tone 2.
  const Want want[] = {{0, "c", 37, true, "0.08  check it", 1},
                       {1, "b", 38, true, "0.35", 0},
                       {2, "c", 39, true, "-0.20  check it", 1},
                       {4, "b", 41, false, "-", 2}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].entry, want[i].entry);
    EXPECT_EQ(rows[i].question_id, "q" + std::to_string(want[i].entry));
    EXPECT_EQ(rows[i].bank_id, want[i].bank);
    EXPECT_EQ(rows[i].right_pct, want[i].pct);
    EXPECT_EQ(rows[i].weak, want[i].weak);
    EXPECT_EQ(rows[i].discrimination, want[i].discrimination);
    EXPECT_EQ(rows[i].discrimination_tone, want[i].tone);
  }
  EXPECT_EQ(rows[1].line, "Stem q1");
  EXPECT_EQ(rows[1].answers, 6);
  // The tab has become a blank. "Which valve " is 12 bytes, so 78 of the 100 x's fit in 90, and
  // the dots come on top.
  EXPECT_EQ(rows[3].line, "Which valve " + std::string(78, 'x') + "...");  // one line of 90 bytes
  EXPECT_EQ(rows.back().entry, 11);
}

class QuizStatsPage : public QuizScreenFixture {
 protected:
  void SetUp() override {
    QuizScreenFixture::SetUp();
    // Set before the first draw, since the period, the streak and the days to the exam are all
    // counted from it.
    app_.today = kToday;
    st_.page = kQuizStatistics;
  }
  void draw() {
    frame([&] { quizui_draw(app_, st_); }, 900);
  }
  void escape() {
    // Press and release go into separate frames, so the key is up again before a later call
    // presses it.
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
    draw();
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
    draw();
  }
  // Whether the last frame drew the card with this id (a child window).
  static bool drew_card(const char* id) {
    // Dear ImGui names a child window after its parent, a slash, the id, an underscore and a hash.
    // With both marks in the search, "none" can't match a longer id that contains it.
    const std::string part = std::string("/") + id + "_";
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
      // Windows stay in the context's list after they are no longer drawn, so the name alone would
      // also find cards of earlier frames.
      if (w->Active && std::string(w->Name).find(part) != std::string::npos) return true;
    }
    return false;
  }
  void attempt(const std::string& id, int32_t day, json items, double pct) {
    // The widening to int64_t must come before the multiplication: 20000 * 86400000 ms is about
    // 1.7e12, far beyond 32 bits. Each attempt belongs to bank "c", so "b" has answers through its
    // sub-bank alone.
    put(app_.store, "attempts", id,
        {{"bank_id", "c"}, {"day", day}, {"at", int64_t{day} * 86400000}, {"pct", pct}, {"items", items}});
  }
  // "Bio" with "Bio::Cells" inside, linked to a course with an exam; eight
  // tagged questions of four kinds; 45 attempts over 90 days, with seconds,
  // confidence and changed answers.
  void populate() {
    put(app_.store, "subjects", "s", {{"name", "Anatomy"}, {"exam_day", kToday + 20}});
    put(app_.store, "banks", "b",
        {{"name", "Bio"}, {"subject_id", "s"}, {"options", {{"pass_mark", 60}, {"blueprint", {{"cardio", 40}}}}}});
    put(app_.store, "banks", "c", {{"name", "Bio::Cells"}});
    const char* kinds[4] = {"mcq", "tf", "multi", "short"};
    const char* tags[4] = {"cardio", "Cardio::Valves", "renal", "pharm"};
    // Kinds and tags both repeat after four, so each kind and each tag gets two questions. The
    // options and both answer fields are the same for the four kinds.
    for (int i = 0; i < 8; ++i) {
      put(app_.store, "questions", "q" + std::to_string(i),
          {{"bank_id", "c"}, {"type", kinds[i % 4]}, {"stem", "Question " + std::to_string(i)},
           {"options", {"a", "b", "c"}}, {"answer", 0}, {"answers", {0}}, {"tags", {tags[i % 4]}}});
    }
    for (int a = 0; a < 45; ++a) {
      json items = json::array();
      for (int i = 0; i < 8; ++i) {
        // The remainders by 3, 4 and 5 spread wrong answers, confidence and changed answers
        // differently over questions and attempts. In attempt 0, questions 0, 3 and 6 are wrong,
        // and 0 and 5 have an earlier choice.
        const double f = (a + i) % 3 == 0 ? 0.0 : 1.0;
        json item = {{"q", "q" + std::to_string(i)},
                     {"r", {{"answered", true}, {"choice", 0}, {"conf", (a + i) % 4}}},
                     {"f", f},
                     {"ms", 3000 + 1000 * i}};
        if ((a + i) % 5 == 0) item["first"] = {{"answered", true}, {"choice", 1}};
        items.push_back(item);
      }
      // One attempt every second day, from today back to day today - 88. No two days in a row have
      // answers, so the longest streak is 1.
      attempt("a" + std::to_string(a), kToday - 2 * a, items, 40 + a % 50);
    }
  }
};

TEST_F(QuizStatsPage, KeepsTheFiguresUntilTheStoreTheBankOrThePeriodChanges) {
  populate();
  st_.stats_bank_id = "b";
  draw();
  ASSERT_TRUE(st_.stats_valid);
  EXPECT_EQ(st_.stats_generation, app_.store.generation);
  EXPECT_EQ(st_.stats.answers, 45 * 8);
  EXPECT_EQ(st_.stats.exam_day, kToday + 20);
  EXPECT_TRUE(drew_card("items"));

  // Kept while nothing changes: a marked figure survives the next frames.
  st_.stats.longest_streak = -7;
  draw();
  draw();
  EXPECT_EQ(st_.stats.longest_streak, -7);
  // False says that nothing was computed.
  EXPECT_FALSE(quizui_stats_refresh(app_, st_, "b"));

  // A new attempt moves the Store on.
  attempt("new", kToday - 1, json::array({{{"q", "q0"}, {"r", {{"answered", true}}}, {"f", 1}}}), 100);
  draw();
  EXPECT_EQ(st_.stats.answers, 45 * 8 + 1);
  EXPECT_EQ(st_.stats.longest_streak, 3);

  // The period as the choice sets it, and back again.
  st_.stats_days = 30;
  st_.stats_valid = false;
  draw();
  EXPECT_EQ(st_.stats.answers, 15 * 8 + 1);  // days today .. today - 28
  st_.stats_days = 0;
  st_.stats_valid = false;
  draw();
  // With 0 days no limit applies, so the attempts up to 88 days old count again.
  EXPECT_EQ(st_.stats.answers, 45 * 8 + 1);

  // Another bank chosen in the picker: computed again though still valid.
  st_.stats.longest_streak = -7;
  // Neither the Store nor the flag has changed here, so the other bank is the sole reason to
  // compute. "c" holds all the attempts itself and has the same streak of 3 as "b".
  EXPECT_TRUE(quizui_stats_refresh(app_, st_, "c"));
  EXPECT_EQ(st_.stats.longest_streak, 3);
}

TEST_F(QuizStatsPage, APeriodWithoutAnswersShowsOnlyTheEmptyState) {
  populate();
  for (int a = 0; a < 45; ++a) store_remove(app_.store, "attempts", "a" + std::to_string(a));
  // The one attempt left is 200 days old: outside the 90 days asked for first, and inside the
  // unlimited period after that.
  attempt("old", kToday - 200, json::array({{{"q", "q0"}, {"r", {{"answered", true}}}, {"f", 1}}}), 100);
  st_.stats_days = 90;
  draw();
  EXPECT_EQ(st_.stats.answers, 0);
  EXPECT_TRUE(drew_card("none"));
  EXPECT_FALSE(drew_card("topics"));
  EXPECT_FALSE(drew_card("heat"));
  st_.stats_days = 0;
  st_.stats_valid = false;
  draw();
  EXPECT_FALSE(drew_card("none"));
  EXPECT_TRUE(drew_card("topics"));
  EXPECT_TRUE(drew_card("heat"));
}

TEST_F(QuizStatsPage, ABankDeletedWhileShownLeavesTheEmptyStateAndBackGoesToTheList) {
  populate();
  st_.stats_bank_id = "b";
  draw();
  ASSERT_GT(st_.stats.answers, 0);
  // stats_valid is left alone: the deletion itself must make the next draw compute again, while
  // stats_bank_id still names the deleted bank.
  quiz_bank_delete(app_.store, "b");
  draw();
  EXPECT_EQ(st_.stats.answers, 0);
  EXPECT_TRUE(drew_card("none"));
  escape();
  EXPECT_EQ(st_.page, kQuizBankList);
}

TEST_F(QuizStatsPage, BackGoesToTheBankOrTheList) {
  populate();
  struct Row {
    const char* bank;
    int32_t page;
    const char* bank_after;
  };
  // Back from a bank opens that bank; back from all banks goes to the list and leaves bank_id at
  // "b". For an unknown bank bank_id does become "gone", yet the page is the list after the two
  // frames that escape() draws.
  for (const Row& row : {Row{"c", kQuizBankPage, "c"}, Row{"", kQuizBankList, "b"}, Row{"gone", kQuizBankList, "gone"}}) {
    SCOPED_TRACE(row.bank);
    st_.page = kQuizStatistics;
    st_.bank_id = "b";
    st_.stats_bank_id = row.bank;
    st_.stats_valid = false;
    escape();
    EXPECT_EQ(st_.page, row.page);
    EXPECT_EQ(st_.bank_id, row.bank_after);
  }
}

// Every text has its Arabic entry: the populated bank wide and narrow, all
// banks, and a bank with answers but no tags, confidence or changes.
TEST_F(QuizStatsPage, EveryTextHasAnArabicEntry) {
  populate();
  put(app_.store, "banks", "p", {{"name", "Plain"}});
  put(app_.store, "questions", "p0", {{"bank_id", "p"}, {"type", "mcq"}, {"stem", "Plain one"},
                                      {"options", {"a", "b"}}, {"answer", 0}});
  // One wrong answer today, without confidence or an earlier choice, on a question without tags,
  // so the page has answers but nothing for those parts to show.
  put(app_.store, "attempts", "pa",
      {{"bank_id", "p"}, {"day", kToday}, {"at", 1}, {"pct", 0},
       {"items", json::array({{{"q", "p0"}, {"r", {{"answered", true}}}, {"f", 0}, {"ms", 2000}}})}});
  rtl_install_hooks();
  tr_set_language("ar");
  tr_watch_misses(true);
  // In turn: a bank with all kinds of figures, all banks together, the plain bank, and an unknown
  // one for the empty state.
  for (const char* bank : {"b", "", "p", "gone"}) {
    st_.stats_bank_id = bank;
    st_.stats_valid = false;
    for (bool narrow : {false, true}) {
      ui_set_narrow(narrow);
      draw();
      draw();
    }
  }
  // The narrow layout is set through a free function and not in app_, so it is put back for what
  // runs next.
  ui_set_narrow(false);
  // The student's own texts stay as they are: bank names, tags and stems.
  const Strings kept = {"Debug", "Bio::Cells", "Bio", "Plain", "cardio", "Cardio::Valves", "renal", "pharm", "Plain one"};
  Strings left = tr_misses_except(kept);
  // The eight numbered stems go by their prefix, which saves listing them among the kept texts.
  std::erase_if(left, [](const std::string& m) { return m.starts_with("Question "); });
  EXPECT_EQ(left, Strings{});
}

}  // namespace
