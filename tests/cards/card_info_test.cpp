/*
 * Checks the card information panel in two stages. sched_card_info collects one card's deck, note
 * type, schedule and answer log from a Store into a CardInfo, and sched_card_info_texts turns a
 * CardInfo into labelled rows and history lines. The fixture tests fill the Store first and then
 * ask for the card; the text tests build CardInfo by hand and need no Store. In both stages -1
 * stands for a day or a recall chance that doesn't apply.
 */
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
  // The clock is fixed, and the fixture tests state days relative to its today, so results don't
  // depend on when they run.
  SchedClock k_ = clock_at(2025, 6, 10, 9, 0);

  void SetUp() override {
    put("decks", {{"id", "d1"}, {"name", "Bio::Cells"}});
    put("cardnotes", {{"id", "n1"}, {"type", "nt-basic-reversed"}, {"f:Front", "q"}, {"f:Back", "a"}});
  }
  void put(const char* collection, json rec) { store_put(s_, collection, rec); }
  void card(json rec) { put("cards", std::move(rec)); }
  // Grade 0 with kind 4 is how these tests write a manual change; grades from 1 up are real
  // answers.
  void log(const std::string& card_id, int64_t at, int day, int grade, int kind, int64_t dur) {
    put("revlog", {{"card", card_id}, {"at", at}, {"day", day}, {"grade", grade}, {"kind", kind}, {"dur", dur}});
  }
};

TEST_F(CardInfoTest, ReviewCardGathersPlaceScheduleAndAnswers) {
  // "ord" counts from 0, so 1 gives "Card 2". The creation time lies 5 ms into the day 20 days
  // ago, which must still count as that day.
  card({{"id", "c1"}, {"deck_id", "d1"}, {"note_id", "n1"}, {"ord", 1}, {"state", 2}, {"due", k_.today + 3},
        {"interval", 12}, {"reps", 5}, {"lapses", 1}, {"stab", 12.4}, {"diff", 5.5},
        {"last_review", k_.today - 9}, {"created_at", k_.today_start_ms - 20 * 86'400'000LL + 5}});
  // Added out of order: the history is sorted by "at"; the manual change in
  // the middle stays in the list but not in the dates or times.
  log("c1", 3000, k_.today - 9, 3, 1, 9000);
  log("c1", 1000, k_.today - 20, 1, 0, 4000);
  log("c1", 2000, k_.today - 15, 0, 4, 0);
  // Belongs to another card. If it leaked in, the history would hold four entries and the last
  // review would be yesterday.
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
  // Nine days have passed since "last_review", and recall is worked out from that gap and the
  // stability, not from the interval of 12.
  EXPECT_NEAR(info.recall_now, fsrs_retrievability(9, 12.4), 1e-12);
  ASSERT_EQ(info.history.size(), 3u);
  EXPECT_EQ(json_get_int64(info.history[0], "at", 0), 1000);
  EXPECT_EQ(json_get_int64(info.history[1], "at", 0), 2000);
  EXPECT_EQ(json_get_int64(info.history[2], "at", 0), 3000);
  EXPECT_EQ(info.first_review_day, k_.today - 20);
  EXPECT_EQ(info.last_review_day, k_.today - 9);
  // 4000 + 9000 ms; the average divides by the two real answers, giving 6.5 s, not by the three
  // history entries.
  EXPECT_EQ(info.total_ms, 13000);
  EXPECT_DOUBLE_EQ(info.average_seconds, 6.5);
}

TEST_F(CardInfoTest, NewCardKeepsNoDueAndNoRecall) {
  card({{"id", "c1"}, {"deck_id", "d1"}, {"note_id", "n1"}, {"state", 0}, {"due", k_.today},
        {"created_at", k_.today_start_ms + 1}});
  CardInfo info = sched_card_info(s_, "c1", k_);
  EXPECT_EQ(info.state, 0);
  // The record does hold a due day, but for a new card it is not passed on.
  EXPECT_EQ(info.due_day, -1);
  EXPECT_EQ(info.recall_now, -1);
  EXPECT_EQ(info.added_day, k_.today);
  EXPECT_EQ(info.card_name, "Card 1");
}

TEST_F(CardInfoTest, OnlyManualChangesLeaveTheAnswerFiguresEmpty) {
  card({{"id", "c1"}, {"deck_id", "d1"}, {"state", 2}, {"due", k_.today}});
  // The duration is 500 rather than 0, so a zero total shows that the entry was skipped and not
  // merely added as nothing.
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

// The panel's rows for records in each state: which rows show and how the
// numbers are rounded.
TEST(CardInfoTexts, RowsFollowTheStateAndRoundHalvesAway) {
  const int32_t day = day_from_civil(2025, 6, 10);
  struct Case {
    const char* name;
    CardInfo info;
    std::vector<std::pair<std::string, std::string>> rows;
  };
  // Each record below starts as a copy of an earlier one, so changing a value here also changes
  // the expected rows of those built from it.
  CardInfo fresh;
  fresh.deck_name = "Bio";
  fresh.added_day = day;
  fresh.ease = 2.5;
  fresh.due_day = day;  // ignored for a new card

  CardInfo fsrs = fresh;
  fsrs.note_type_name = "Basic";
  fsrs.card_name = "Card 1";
  fsrs.state = 2;
  fsrs.due_day = day + 3;
  fsrs.interval = 45;
  fsrs.stab = 12.4;
  // 5.5 is a half on purpose and shows as 6/10; likewise 0.905 becomes 91% and 6.5 s becomes 7 s.
  fsrs.diff = 5.5;
  fsrs.recall_now = 0.905;
  fsrs.reps = 7;
  fsrs.lapses = 2;
  fsrs.first_review_day = day - 30;
  fsrs.last_review_day = day - 2;
  fsrs.average_seconds = 6.5;

  CardInfo one_day = fsrs;
  // Rounds to 1, which also selects the singular "day".
  one_day.stab = 0.6;
  one_day.state = 1;

  CardInfo sm2 = fsrs;
  sm2.state = 3;
  // Without stability the Memory row gives way to Ease, where 2.5 reads 250%. The records above
  // have the same ease but don't show it.
  sm2.stab = 0;
  sm2.recall_now = -1;
  sm2.due_day = -1;
  // This one value hides both the first/last row and the average time, although last_review_day
  // and average_seconds are still set.
  sm2.first_review_day = -1;  // answered only by manual changes

  const std::vector<Case> cases = {
      {"new card", fresh,
       {{"Deck", "Bio"}, {"Card type", " - "}, {"State", "New"}, {"Added", "2025-06-10"}, {"Reviews", "0  (forgotten 0x)"}}},
      {"memory state", fsrs,
       {{"Deck", "Bio"},
        {"Card type", "Basic - Card 1"},
        {"State", "Review"},
        {"Added", "2025-06-10"},
        {"Due", "2025-06-13"},
        {"Interval", "2mo"},
        {"Memory", "stability 12 days, difficulty 6/10"},
        {"Chance of recall now", "91%"},
        {"Reviews", "7  (forgotten 2x)"},
        {"First / last review", "2025-05-11  /  2025-06-08"},
        {"Average time", "7 s"}}},
      {"a day of stability", one_day,
       {{"Deck", "Bio"},
        {"Card type", "Basic - Card 1"},
        {"State", "Learning"},
        {"Added", "2025-06-10"},
        {"Due", "2025-06-13"},
        {"Interval", "2mo"},
        {"Memory", "stability 1 day, difficulty 6/10"},
        {"Chance of recall now", "91%"},
        {"Reviews", "7  (forgotten 2x)"},
        {"First / last review", "2025-05-11  /  2025-06-08"},
        {"Average time", "7 s"}}},
      {"ease without stability", sm2,
       {{"Deck", "Bio"},
        {"Card type", "Basic - Card 1"},
        {"State", "Relearning"},
        {"Added", "2025-06-10"},
        {"Interval", "2mo"},
        {"Ease", "250%"},
        {"Reviews", "7  (forgotten 2x)"}}},
  };
  for (const Case& c : cases) {
    CardInfoTexts t;
    sched_card_info_texts(c.info, t);
    std::vector<std::pair<std::string, std::string>> rows;
    // Only the first row_count entries are compared; rows after them are not part of the result.
    for (int i = 0; i < t.row_count; ++i) rows.emplace_back(t.rows[i].label, t.rows[i].value);
    EXPECT_EQ(rows, c.rows) << c.name;
  }
}

TEST(CardInfoTexts, HistoryShowsTheNewestTwelveNewestFirst) {
  CardInfo info;
  const int32_t day = day_from_civil(2025, 6, 1);
  for (int i = 0; i < 20; ++i) {
    // Entry i falls on June 1 + i. The 4999 ms show as "4 s", since times in the history are cut
    // to whole seconds while the average is rounded.
    info.history.push_back({{"day", day + i}, {"grade", i == 19 ? 0 : 3}, {"ivl", i}, {"dur", 4999}});
  }
  CardInfoTexts t;
  sched_card_info_texts(info, t);
  ASSERT_EQ(t.history_count, 12);
  EXPECT_STREQ(t.history[0].day, "2025-06-20");
  EXPECT_EQ(t.history[0].grade, 0);  // a manual change
  EXPECT_STREQ(t.history[0].next_in, "19d");
  EXPECT_STREQ(t.history[0].time, "4 s");
  // Twelve lines run from i = 19 down to i = 8, and i = 8 is June 9.
  EXPECT_STREQ(t.history[11].day, "2025-06-09");
  EXPECT_EQ(t.history[11].grade, 3);

  info.history.resize(3);
  info.history[0]["grade"] = 9;  // out of range: clamped
  // Reuses the filled t, so the call has to replace the old count of 12.
  sched_card_info_texts(info, t);
  ASSERT_EQ(t.history_count, 3);
  EXPECT_STREQ(t.history[0].day, "2025-06-03");
  // The oldest entry, index 0 in info, comes last in the texts because they run newest first.
  EXPECT_EQ(t.history[2].grade, 4);
}

}  // namespace
