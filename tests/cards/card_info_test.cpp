#include "cards/sched/card_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/sched/fsrs.h"
#include "support/sched_clock.h"

namespace {

class CardInfoTest : public ::testing::Test {
 protected:
  Store s_;
  SchedClock k_ = clock_at(2025, 6, 10, 9, 0);

  void SetUp() override {
    put("decks", {{"id", "d1"}, {"name", "Bio::Cells"}});
    put("cardnotes", {{"id", "n1"}, {"type", "nt-basic-reversed"}, {"f:Front", "q"}, {"f:Back", "a"}});
  }
  void put(const char* collection, json rec) { store_put(s_, collection, rec); }
  void card(json rec) { put("cards", std::move(rec)); }
  void log(const std::string& card_id, int64_t at, int day, int grade, int kind, int64_t dur) {
    put("revlog", {{"card", card_id}, {"at", at}, {"day", day}, {"grade", grade}, {"kind", kind}, {"dur", dur}});
  }
};

TEST_F(CardInfoTest, ReviewCardGathersPlaceScheduleAndAnswers) {
  card({{"id", "c1"}, {"deck_id", "d1"}, {"note_id", "n1"}, {"ord", 1}, {"state", 2}, {"due", k_.today + 3},
        {"interval", 12}, {"reps", 5}, {"lapses", 1}, {"stab", 12.4}, {"diff", 5.5},
        {"last_review", k_.today - 9}, {"created_at", k_.today_start_ms - 20 * 86'400'000LL + 5}});
  // Added out of order: the history is sorted by "at"; the manual change in
  // the middle stays in the list but not in the dates or times.
  log("c1", 3000, k_.today - 9, 3, 1, 9000);
  log("c1", 1000, k_.today - 20, 1, 0, 4000);
  log("c1", 2000, k_.today - 15, 0, 4, 0);
  log("other", 1500, k_.today - 1, 3, 1, 1000);

  CardInfo info = sched_card_info(s_, "c1", k_);
  EXPECT_EQ(info.deck_name, "Bio::Cells");
  EXPECT_EQ(info.note_type_name, "Basic (and reversed card)");
  EXPECT_EQ(info.card_name, "Card 2");
  EXPECT_EQ(info.added_day, k_.today - 20);
  EXPECT_EQ(info.state, 2);
  EXPECT_EQ(info.due_day, k_.today + 3);
  EXPECT_EQ(info.interval, 12);
  EXPECT_EQ(info.reps, 5);
  EXPECT_EQ(info.lapses, 1);
  EXPECT_DOUBLE_EQ(info.ease, 2.5);  // no "ease": the default
  EXPECT_DOUBLE_EQ(info.stab, 12.4);
  EXPECT_DOUBLE_EQ(info.diff, 5.5);
  EXPECT_NEAR(info.recall_now, fsrs_retrievability(9, 12.4), 1e-12);
  ASSERT_EQ(info.history.size(), 3u);
  EXPECT_EQ(json_get_int64(info.history[0], "at", 0), 1000);
  EXPECT_EQ(json_get_int64(info.history[1], "at", 0), 2000);
  EXPECT_EQ(json_get_int64(info.history[2], "at", 0), 3000);
  EXPECT_EQ(info.first_review_day, k_.today - 20);
  EXPECT_EQ(info.last_review_day, k_.today - 9);
  EXPECT_EQ(info.total_ms, 13000);
  EXPECT_DOUBLE_EQ(info.average_seconds, 6.5);
}

TEST_F(CardInfoTest, NewCardKeepsNoDueAndNoRecall) {
  card({{"id", "c1"}, {"deck_id", "d1"}, {"note_id", "n1"}, {"state", 0}, {"due", k_.today},
        {"created_at", k_.today_start_ms + 1}});
  CardInfo info = sched_card_info(s_, "c1", k_);
  EXPECT_EQ(info.state, 0);
  EXPECT_EQ(info.due_day, -1);
  EXPECT_EQ(info.recall_now, -1);
  EXPECT_EQ(info.added_day, k_.today);
  EXPECT_EQ(info.card_name, "Card 1");
}

TEST_F(CardInfoTest, OnlyManualChangesLeaveTheAnswerFiguresEmpty) {
  card({{"id", "c1"}, {"deck_id", "d1"}, {"state", 2}, {"due", k_.today}});
  log("c1", 1000, k_.today - 2, 0, 4, 500);
  CardInfo info = sched_card_info(s_, "c1", k_);
  EXPECT_EQ(info.history.size(), 1u);
  EXPECT_EQ(info.first_review_day, -1);
  EXPECT_EQ(info.last_review_day, -1);
  EXPECT_EQ(info.total_ms, 0);
  EXPECT_EQ(info.average_seconds, 0);
}

TEST_F(CardInfoTest, MissingPlacesLeaveTextsEmpty) {
  store_remove(s_, "decks", "d1");
  card({{"id", "c1"}, {"deck_id", "d1"}, {"note_id", "gone"}, {"state", 1}});
  CardInfo info = sched_card_info(s_, "c1", k_);
  EXPECT_EQ(info.deck_name, "");
  EXPECT_EQ(info.note_type_name, "");
  EXPECT_EQ(info.card_name, "");

  // No live card: every initial value.
  store_remove(s_, "cards", "c1");
  CardInfo none = sched_card_info(s_, "c1", k_);
  EXPECT_EQ(none.added_day, -1);
  EXPECT_EQ(none.ease, 0);
  EXPECT_EQ(none.recall_now, -1);
  EXPECT_TRUE(none.history.empty());
}

}  // namespace
