// Deck statistics: the card pass (states, forecast, buckets), the review-log
// pass (period, retention, buttons, practice), streaks, weak tags, the deck
// selection and an all-time history held to ten years.
#include "cards/sched/statistics.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/sched_clock.h"
#include "support/store_fixture.h"

namespace {

// Tests write cards and log records straight into the store and compute the statistics in one
// call. Days are written relative to t_, so the expected slots do not depend on the calendar date.
class Statistics : public ::testing::Test {
 protected:
  Store s_;
  SchedClock clock_ = clock_at(2026, 3, 10, 12, 0);
  // Read from clock_, which must therefore be declared first.
  int t_ = clock_.today;
  // Runs on when a test replaces the store, so no two log records of a test share an id and
  // overwrite each other.
  int logs_ = 0;

  // Any card without a deck goes to d1. No deck record is needed for that, since run() by default
  // selects no particular deck.
  void card(const std::string& id, json fields) {
    if (!fields.contains("deck_id")) fields["deck_id"] = "d1";
    put(s_, "cards", id, fields);
  }
  // A counted review answer of card c1 on the day unless the fields say else.
  void log(json fields) {
    // Logged grades run from 1 (Again) to 4 (Easy), one above the 0 to 3 that queue_answer takes;
    // 0 here means ungraded.
    json rec = {{"card", "c1"}, {"deck", "d1"}, {"day", t_}, {"grade", 3}, {"kind", 1}, {"state", 2},
                {"at", clock_.now_ms}};
    // Given fields replace the defaults, so a test names only what it varies.
    for (auto& [k, v] : fields.items()) rec[k] = v;
    put(s_, "revlog", "l" + std::to_string(++logs_), rec);
  }
  // An empty deck id takes in every card, and 0 days means all time, starting at the oldest
  // record.
  DeckStats run(int days = 30, const std::string& deck = "") { return sched_statistics(s_, {deck, days}, clock_); }
};

TEST_F(Statistics, EmptyStoreAndPeriodLengths) {
  const DeckStats all = run(0);
  EXPECT_EQ(all.total_cards, 0);
  EXPECT_EQ(all.forecast, (std::array<int32_t, 31>{}));
  // Even with no records the history holds today, so back() can be read without a check.
  ASSERT_EQ(all.history.size(), 1u);
  EXPECT_EQ(all.history[0].day, t_);
  EXPECT_EQ(all.streak, 0);
  EXPECT_EQ(all.longest_streak, 0);
  EXPECT_EQ(all.interval_buckets.size(), 7u);

  log({{"day", t_ - 100}});
  const DeckStats week = run(7);
  ASSERT_EQ(week.history.size(), 7u);
  // The period includes today: 7 days run from t_ - 6 to t_, and the answer from 100 days ago
  // falls outside.
  EXPECT_EQ(week.history.front().day, t_ - 6);
  EXPECT_EQ(week.history.back().day, t_);
  EXPECT_EQ(week.period_answers, 0);
}

// One card each: where it counts in the states, the forecast and overdue.
TEST_F(Statistics, CardStatesAndForecast) {
  struct Row {
    const char* name;
    json fields;
    // A forecast_at of -1 means the card must appear in no slot. Otherwise it is the number of
    // days from today, from 0 to 30.
    int young, mature, learning, forecast_at, overdue;
  };
  // Day slots are counted from local midnight, so two days and one hour past it lands in slot 2.
  const int64_t midnight = clock_.today_start_ms;
  // The rows sit on the edges: day 30 is the last slot, and an interval of 21 days makes a card
  // mature. An overdue card counts in slot 0 as well as in overdue, a suspended one in neither. A
  // card buried today keeps its later due day.
  const std::vector<Row> rows = {
      {"due in 30 days", {{"state", 2}, {"interval", 5}, {"due", t_ + 30}}, 1, 0, 0, 30, 0},
      {"due in 31 days", {{"state", 2}, {"interval", 5}, {"due", t_ + 31}}, 1, 0, 0, -1, 0},
      {"due yesterday", {{"state", 2}, {"interval", 5}, {"due", t_ - 1}}, 1, 0, 0, 0, 1},
      {"interval 20", {{"state", 2}, {"interval", 20}, {"due", t_ + 1}}, 1, 0, 0, 1, 0},
      {"interval 21", {{"state", 2}, {"interval", 21}, {"due", t_ + 1}}, 0, 1, 0, 1, 0},
      {"learning due_at 0", {{"state", 1}, {"due_at", 0}}, 0, 0, 1, 0, 0},
      {"learning due_at 1", {{"state", 3}, {"due_at", 1}}, 0, 0, 1, 0, 0},
      {"learning in 2 days", {{"state", 1}, {"due_at", midnight + 2 * 86400000LL + 3600000}}, 0, 0, 1, 2, 0},
      {"suspended", {{"state", 2}, {"interval", 5}, {"due", t_ - 3}, {"suspended", true}}, 1, 0, 0, -1, 0},
      {"buried", {{"state", 2}, {"interval", 5}, {"due", t_ + 3}, {"buried", t_}}, 1, 0, 0, 3, 0},
      {"new", {{"state", 0}, {"due", t_}}, 0, 0, 0, -1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    s_ = Store();
    card("c1", row.fields);
    const DeckStats st = run();
    EXPECT_EQ(st.total_cards, 1);
    EXPECT_EQ(st.young_cards, row.young);
    EXPECT_EQ(st.mature_cards, row.mature);
    EXPECT_EQ(st.learning_cards, row.learning);
    EXPECT_EQ(st.overdue, row.overdue);
    // Comparing the whole array also catches a card counted in two slots.
    std::array<int32_t, 31> forecast{};
    if (row.forecast_at >= 0) forecast[row.forecast_at] = 1;
    EXPECT_EQ(st.forecast, forecast);
  }
  s_ = Store();
  // Both cards have the same schedule and an expected recall of 0.9, so a sum of 1.8 shows that
  // neither is left out. In the counts, suspended takes precedence over buried.
  card("s", {{"state", 2}, {"interval", 5}, {"due", t_}, {"suspended", true}, {"buried", t_}});
  card("b", {{"state", 2}, {"interval", 5}, {"due", t_}, {"buried", t_}});
  const DeckStats st = run();
  EXPECT_EQ(st.suspended_cards, 1);
  EXPECT_EQ(st.buried_cards, 1);  // only the card that isn't suspended
  EXPECT_NEAR(st.expected_recalled, 1.8, 1e-9);  // the suspended card counts too
}

TEST_F(Statistics, RecallDifficultyIntervalAndStabilityBuckets) {
  // R = 1 (reviewed today) and R = 0.05 (t / S = 1701).
  card("sure", {{"state", 2}, {"interval", 0}, {"due", t_}, {"stab", 365.0}, {"diff", 1.5}, {"last_review", t_}});
  // The 0.05 comes from the curve (1 + 19/81 * t/S) to the power -0.5: 19/81 * 1701 is 399, and
  // one over the square root of 400 is 0.05.
  card("faded", {{"state", 2}, {"interval", 1095}, {"due", t_}, {"stab", 1.0}, {"diff", 11.0},
                 {"last_review", t_ - 1701}});
  // Lies beyond the last stability range and is counted in none, whereas the difficulty of 11
  // above is held to the last bucket. Without a last review the card has no recall value, so only
  // two cards are in the recall buckets.
  card("learn", {{"state", 1}, {"due_at", 0}, {"stab", 1e18}, {"diff", 10.0}});
  const DeckStats st = run();
  EXPECT_EQ(st.recall_buckets, (std::array<int32_t, 10>{1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(st.difficulty_buckets, (std::array<int32_t, 10>{1, 0, 0, 0, 0, 0, 0, 0, 0, 2}));
  const std::vector<int> ivl = {st.interval_buckets[0].count, st.interval_buckets[6].count};
  EXPECT_EQ(ivl, (std::vector<int>{1, 1}));  // interval 0 in "< 1 day", 1095 in "> 3 years"
  EXPECT_EQ(st.interval_buckets[0].label, "< 1 day");
  std::vector<int> stab;
  for (const StatsBucket& b : st.stability_buckets) stab.push_back(b.count);
  EXPECT_EQ(stab, (std::vector<int>{0, 1, 0, 0, 0, 1, 0}));  // 1e18 in none, 365 in "1-3 years"
  EXPECT_EQ(st.stability_buckets[5].label, "1-3 years");
  // The mean of 1 and 0.05.
  EXPECT_NEAR(st.average_recall, 0.525, 0.01);
}

// Seven records are logged. The manual change and the ungraded one drop out, leaving 5 answers, of
// which the relearning one was yesterday, so today has 4.
TEST_F(Statistics, ReviewLogRetentionButtonsAndPractice) {
  card("c1", {{"state", 2}, {"interval", 30}, {"due", t_ + 5}});
  log({{"lastivl", 20}, {"grade", 1}});               // young, Again
  log({{"lastivl", 21}, {"grade", 3}, {"dur", 4000}});  // mature, Good
  log({{"lastivl", 21}, {"grade", 7}});               // counts as Easy
  log({{"kind", 3}, {"grade", 1}, {"conf", 3}});      // practice, Again
  log({{"state", 3}, {"grade", 2}, {"day", t_ - 1}});  // relearning, Hard
  log({{"kind", 4}, {"grade", 1}});                   // manual change: never counted
  log({{"grade", 0}});                                // ungraded
  const DeckStats st = run();
  EXPECT_EQ(st.period_answers, 5);
  EXPECT_EQ(st.today_answers, 4);
  EXPECT_EQ(st.today_ms, 4000);
  // The interval before the answer decides between young and mature, not the card's present one:
  // c1 now stands at 30 days, yet the answer given at 20 counts as young.
  EXPECT_EQ(st.young_retention.count, 1);
  EXPECT_EQ(st.young_retention.passed, 0);
  EXPECT_EQ(st.mature_retention.count, 2);
  // One young and two mature answers, of which both mature ones passed. The practice answer is in
  // the totals but not in retention.
  EXPECT_EQ(st.review_retention.count, 3);
  EXPECT_EQ(st.review_retention.passed, 2);
  EXPECT_EQ(st.learning_retention.count, 1);
  // The first index is the kind of card: 0 learning, 1 young, 2 mature. The second is the grade
  // less one.
  EXPECT_EQ(st.buttons[1], (std::array<int32_t, 4>{1, 0, 0, 0}));
  EXPECT_EQ(st.buttons[2], (std::array<int32_t, 4>{0, 0, 1, 1}));
  EXPECT_EQ(st.buttons[0], (std::array<int32_t, 4>{0, 1, 0, 0}));
  EXPECT_EQ(st.history.back().practice, 1);
  EXPECT_EQ(st.history.back().review, 3);
  EXPECT_EQ(st.history[st.history.size() - 2].relearn, 1);
  // Confidence 3 is kept at index 2. The practice answer counts here and in the list of sure but
  // forgotten cards.
  EXPECT_EQ(st.confidence[2].count, 1);
  EXPECT_EQ(st.sure_but_forgot, std::vector<std::string>{"c1"});
  EXPECT_EQ(st.days_studied, 2);
}

TEST_F(Statistics, AllTimeStartsAtTheOldestRecordHeldToTenYears) {
  log({{"day", t_ - 3}, {"kind", 4}});  // a manual change still moves the start
  // Both ends count: three days ago up to today makes 4 entries.
  EXPECT_EQ(run(0).history.size(), 4u);
  log({{"day", t_ - 5}, {"grade", 0}});
  EXPECT_EQ(run(0).history.size(), 6u);
  // A damaged day can't ask for a billion entries.
  log({{"day", -1000000000}});
  const DeckStats st = run(0);
  ASSERT_EQ(st.history.size(), static_cast<size_t>(kStatsMaxHistoryDays));
  EXPECT_EQ(st.history.front().day, t_ - kStatsMaxHistoryDays + 1);
  EXPECT_EQ(st.period_answers, 0);  // the damaged answer lies before the history
  // The cap holds for a requested length too, not only for one derived from the records.
  EXPECT_EQ(run(2000000000).history.size(), static_cast<size_t>(kStatsMaxHistoryDays));
}

TEST_F(Statistics, Streaks) {
  struct Row {
    std::vector<int> days_ago;
    int streak, longest;
  };
  // A day without answers so far does not break the streak: answers yesterday and the day before
  // give 2. With only the day before yesterday it is 0. Days 0, 1, 5, 6, 7 give a current run of 2
  // and a longest of 3.
  const std::vector<Row> rows = {
      {{1, 2}, 2, 2}, {{0}, 1, 1}, {{2}, 0, 1}, {{0, 1, 5, 6, 7}, 2, 3}, {{}, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.days_ago));
    s_ = Store();
    for (int ago : row.days_ago) log({{"day", t_ - ago}});
    const DeckStats st = run();
    EXPECT_EQ(st.streak, row.streak);
    EXPECT_EQ(st.longest_streak, row.longest);
  }
}

TEST_F(Statistics, WeakTagsFromFiveAnswersAndLeeches) {
  put(s_, "cardnotes", "n4", {{"tags", {"four", "leech"}}});
  put(s_, "cardnotes", "n5", {{"tags", {"five", "leech"}}});
  card("c4", {{"state", 2}, {"note_id", "n4"}, {"lapses", 2}});
  card("c5", {{"state", 2}, {"note_id", "n5"}, {"lapses", 5}});
  card("c6", {{"state", 2}, {"note_id", "n5"}});
  for (int i = 0; i < 4; ++i) log({{"card", "c4"}, {"note", "n4"}, {"grade", 1}});
  for (int i = 0; i < 5; ++i) log({{"card", "c5"}, {"note", "n5"}, {"grade", i == 0 ? 3 : 1}});
  const DeckStats st = run();
  // "four" failed all its answers but has only 4 of them. "leech" gathers 9 from both notes and is
  // still not listed, so the marker tag does not count as a subject.
  ASSERT_EQ(st.weak_tags.size(), 1u);
  EXPECT_EQ(st.weak_tags[0].tag, "five");
  EXPECT_EQ(st.weak_tags[0].passed, 1);
  EXPECT_EQ(st.weak_tags[0].count, 5);
  EXPECT_EQ(st.leech_notes, 2);
  // Notes are counted once each: c5 and c6 share n5.
  EXPECT_EQ(st.total_notes, 2);
  // Most lapses first; c6 has none and is left out.
  EXPECT_EQ(st.most_lapsed, (std::vector<std::string>{"c5", "c4"}));
}

TEST_F(Statistics, DeckSelectionFollowsSubdecksAndMovedCards) {
  put(s_, "decks", "d1", {{"name", "Bio"}});
  put(s_, "decks", "d2", {{"name", "Bio::Cells"}});
  put(s_, "decks", "d3", {{"name", "Chem"}});
  card("c1", {{"deck_id", "d2"}, {"state", 0}});
  card("c3", {{"deck_id", "d3"}, {"state", 0}});
  log({{"card", "c1"}, {"deck", "d3"}});  // answered elsewhere, moved in since
  log({{"card", "c3"}, {"deck", "d2"}});  // answered here, moved out since
  log({{"card", "c3"}, {"deck", "d3"}});
  // Selecting d1 takes in d2, whose name lies under "Bio::". An answer counts if either its logged
  // deck or the card's present deck is selected, so the first two records count here.
  const DeckStats bio = run(30, "d1");
  EXPECT_EQ(bio.total_cards, 1);
  EXPECT_EQ(bio.period_answers, 2);
  const DeckStats chem = run(30, "d3");
  EXPECT_EQ(chem.total_cards, 1);
  // The first record counts by its logged deck, the second by the card's present one. The third
  // matches both ways and is counted once.
  EXPECT_EQ(chem.period_answers, 3);
  const DeckStats none = run(7, "gone");
  EXPECT_EQ(none.total_cards, 0);
  EXPECT_EQ(none.period_answers, 0);
  // An unknown deck selects nothing, but the days of the period are still laid out.
  EXPECT_EQ(none.history.size(), 7u);
}

TEST_F(Statistics, SureButForgotIsNewestFirstAndDistinct) {
  log({{"card", "a"}, {"conf", 3}, {"grade", 1}, {"at", 100}});
  log({{"card", "b"}, {"conf", 3}, {"grade", 1}, {"at", 300}});
  log({{"card", "a"}, {"conf", 3}, {"grade", 1}, {"at", 200}});
  log({{"card", "c"}, {"conf", 3}, {"grade", 1}, {"at", 300}});
  log({{"card", "d"}, {"conf", 2}, {"grade", 1}, {"at", 400}});
  // Card a failed twice and appears once, b and c tie at 300 with c first, and d was answered with
  // confidence 2, which is not sure enough.
  EXPECT_EQ(run().sure_but_forgot, (std::vector<std::string>{"c", "b", "a"}));
}

// A heavy collection is taken in slices; a change part way starts the work
// again, and the end equals one whole call.
TEST_F(Statistics, SlicedWorkRestartsOnAChangeAndEndsAsOneCall) {
  // Large enough that one slice cannot finish. Each card gets two answers, all within the last 20
  // days and so inside the period of 30.
  for (int i = 0; i < 300; ++i) card("k" + std::to_string(i), {{"state", 2}, {"interval", 3}, {"due", t_ + i % 9}});
  for (int i = 0; i < 600; ++i) log({{"card", "k" + std::to_string(i % 300)}, {"day", t_ - i % 20}});
  std::shared_ptr<StatsWork> w = sched_statistics_start(s_, {"", 30}, clock_);
  EXPECT_FALSE(sched_statistics_step(*w, s_, 0));  // a budget of 0: one slice of records
  EXPECT_GT(sched_statistics_progress(*w), 0.0f);
  EXPECT_LT(sched_statistics_progress(*w), 1.0f);
  // Added after the first slice, so results gathered so far no longer fit the store. The total of
  // 301 below shows that the card was taken in.
  card("late", {{"state", 0}});
  // Starts at 1 for the step already made above. The call that finishes is not added, so this
  // counts unfinished slices.
  int slices = 1;
  while (!sched_statistics_step(*w, s_, 0)) ++slices;
  EXPECT_GE(slices, 3);
  EXPECT_EQ(sched_statistics_progress(*w), 1.0f);
  const DeckStats sliced = sched_statistics_take(*w);
  // Computed after the late card was added, so both results describe the same store.
  const DeckStats whole = run();
  EXPECT_EQ(sliced.total_cards, 301);
  EXPECT_EQ(sliced.period_answers, whole.period_answers);
  EXPECT_EQ(sliced.forecast, whole.forecast);
  EXPECT_EQ(sliced.streak, whole.streak);
  ASSERT_EQ(sliced.history.size(), whole.history.size());
  for (size_t i = 0; i < whole.history.size(); ++i) EXPECT_EQ(sliced.history[i].review, whole.history[i].review) << i;
}

}  // namespace
