// The statistics page: its duration and percent texts, when it recomputes,
// Back, and the page drawn headless in Arabic (every text has its entry)
// over an empty and a populated store, wide and narrow.
#include "cards/screens/statistics_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/timeid.h"
#include "ui/rtl_hooks.h"
#include "ui/translate.h"

#include "support/rtl_hooks_reset.h"
#include "support/ui_fixture.h"

namespace {

TEST(StatisticsTexts, DurationsAndPercents) {
  const std::vector<std::pair<int64_t, std::string>> durations = {
      {0, "0 min"}, {29999, "0 min"}, {30000, "1 min"}, {3569999, "59 min"}, {3570000, "1 h 0 min"},
      {5430000, "1 h 31 min"}};
  for (const auto& [ms, text] : durations) EXPECT_EQ(stats_duration_text(ms), text) << ms;
  const std::vector<std::pair<PassCount, std::string>> percents = {
      {{0, 0}, "--"}, {{1, 3}, "33%"}, {{2, 3}, "67%"}, {{1, 8}, "13%"}, {{4, 4}, "100%"}};
  for (const auto& [pc, text] : percents) EXPECT_EQ(stats_percent_text(pc), text) << pc.passed << "/" << pc.count;
  const std::vector<int32_t> days = {7, 7, 30, 90, 365, 0, 0};
  for (int32_t p = -1; p <= 5; ++p) EXPECT_EQ(stats_period_days(p), days[static_cast<size_t>(p + 1)]) << p;
}

class StatisticsPage : public Gui {
 protected:
  App app_;
  CardsScreenState st_;

  void SetUp() override {
    Gui::SetUp();
    app_.read_only = true;
    app_.today = sched_clock_now().today;
    st_.page = kCardsStatistics;
  }
  void TearDown() override {
    tr_watch_misses(false);
    rtl_test_remove_hooks();
    Gui::TearDown();
  }
  void put(const char* collection, json rec) { store_put(app_.store, collection, rec); }
  void draw() { frame([&] { cards_draw(app_, st_); }, 900); }
  // Texts drawn without an Arabic entry, but for the library's own window.
  static std::vector<std::string> misses() {
    std::vector<std::string> out;
    for (std::string& m : tr_take_misses()) {
      if (m != "Debug") out.push_back(std::move(m));
    }
    return out;
  }

  // Two decks, cards of every state, a year of answers with confidence, a
  // weak tag and lapsed cards.
  void populate() {
    const int t = app_.today;
    const int64_t now = time_now_ms();
    put("decks", {{"id", "d1"}, {"name", "Bio"}});
    put("decks", {{"id", "d2"}, {"name", "Bio::Cells"}});
    put("cardnotes", {{"id", "n1"}, {"type", "nt-basic"}, {"tags", {"mitosis", "leech"}}});
    for (int i = 0; i < 40; ++i) {
      const std::string id = "c" + std::to_string(i);
      const int state = i % 4;
      put("cards", {{"id", id}, {"deck_id", i % 2 ? "d1" : "d2"}, {"note_id", "n1"}, {"front", "Front " + id},
                    {"state", state}, {"interval", i}, {"due", t + i % 35 - 2}, {"stab", i * 3.0}, {"diff", i % 10},
                    {"last_review", t - i}, {"lapses", i % 7}, {"due_at", 0}});
      for (int k = 0; k < 12; ++k) {
        put("revlog", {{"id", id + "-" + std::to_string(k)}, {"card", id}, {"deck", "d1"}, {"note", "n1"},
                       {"day", t - k * 3}, {"grade", 1 + (i + k) % 4}, {"kind", k == 5 ? 3 : 1},
                       {"state", k % 3 ? 2 : 1}, {"lastivl", i}, {"dur", 5000}, {"conf", k % 4},
                       {"at", now - k * 3 * 86400000LL}});
      }
    }
  }
};

TEST_F(StatisticsPage, EmptyStoreShowsOnlyTheHeaderChooserAndNoCards) {
  rtl_install_hooks();
  tr_set_language("ar");
  tr_watch_misses(true);
  draw();
  draw();
  EXPECT_EQ(misses(), std::vector<std::string>{});
  EXPECT_TRUE(st_.stats_valid);
  EXPECT_EQ(st_.stats.total_cards, 0);
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    EXPECT_EQ(std::string(w->Name).find("/forecast_"), std::string::npos) << w->Name;
  }
}

TEST_F(StatisticsPage, EveryTextHasAnArabicEntryWideAndNarrow) {
  populate();
  rtl_install_hooks();
  tr_set_language("ar");
  tr_watch_misses(true);
  for (const int32_t period : {0, 4}) {
    st_.stats_period = period;
    st_.stats_valid = false;
    draw();
    draw();
  }
  ui_set_narrow(true);
  draw();
  draw();
  ui_set_narrow(false);
  const std::vector<std::string> left = misses();
  // Only the student's own texts stay English: deck, tag and card fronts.
  for (const std::string& m : left) {
    EXPECT_TRUE(m == "Bio" || m == "mitosis" || m.rfind("Front c", 0) == 0) << m;
  }
  EXPECT_NE(std::find(left.begin(), left.end(), "mitosis"), left.end());
  EXPECT_EQ(st_.stats.total_cards, 40);
  EXPECT_EQ(st_.stats.history.size(), st_.stats.history.back().day - st_.stats.history.front().day + 1u);
  EXPECT_EQ(st_.stats_query.days, 0);
  // The padded confidence line translates with its label.
  EXPECT_EQ(tr_string("Working... 40%"), "جارٍ العمل... 40%");
  const std::string line = tr_string("Sure       50% right  (3)");
  EXPECT_EQ(line.find("Sure"), std::string::npos) << line;
  EXPECT_EQ(line.find("right"), std::string::npos) << line;
}

TEST_F(StatisticsPage, RecomputesOnAChoiceAtOnceAndOnStoreChangesAfterTwoSeconds) {
  populate();
  // Without time to spare the figures come over several calls.
  int calls = 1;
  while (stats_refresh(app_, st_, 0, 0)) {
    EXPECT_FALSE(st_.stats_valid);
    ++calls;
  }
  EXPECT_GT(calls, 1);
  EXPECT_EQ(st_.stats.total_cards, 40);
  // A slow (sanitized) build may need more than one slice: each refresh
  // below runs until its work is done.
  auto refresh = [&](int64_t now_ms) {
    for (int i = 0; i < 1000 && stats_refresh(app_, st_, now_ms); ++i) {
    }
  };
  st_.stats_valid = false;
  st_.stats_query.deck_id = "d2";
  refresh(10000);
  EXPECT_EQ(st_.stats.total_cards, 20);
  put("cards", {{"id", "x"}, {"deck_id", "d2"}, {"state", 0}});
  refresh(11000);
  EXPECT_EQ(st_.stats.total_cards, 20);  // within two seconds of the last run
  refresh(12001);
  EXPECT_EQ(st_.stats.total_cards, 21);
  st_.stats_query.deck_id.clear();  // "All decks": the chooser clears stats_valid
  st_.stats_valid = false;
  refresh(12002);
  EXPECT_EQ(st_.stats.total_cards, 41);
}

TEST_F(StatisticsPage, BackGoesToTheDeckOrTheList) {
  populate();
  struct Row {
    const char* deck;
    int32_t page;
    const char* deck_after;
  };
  for (const Row& row : {Row{"d2", kCardsDeckPage, "d2"}, Row{"", kCardsDeckList, "d1"},
                         Row{"gone", kCardsDeckList, "gone"}}) {
    SCOPED_TRACE(row.deck);
    st_.page = kCardsStatistics;
    st_.deck_id = "d1";
    st_.stats_query.deck_id = row.deck;
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
    draw();
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
    draw();
    EXPECT_EQ(st_.page, row.page);
    EXPECT_EQ(st_.deck_id, row.deck_after);
  }
}

}  // namespace
