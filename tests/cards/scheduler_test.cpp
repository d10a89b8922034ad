/*
 * Checks how an answer changes a card's state, interval, due day and due time, under both the sm2
 * and the FSRS algorithm. Most tests build a card as json, pass it with a grade from 0 (again) to
 * 3 (easy) to sched_next_state, and read the returned changes. Clock and time zone are fixed so
 * that due days can be worked out by hand, and fuzz is off unless its spread is under test. Other
 * tests cover the card readers, the review log, the delay labels and days with a clock change.
 */
#include "cards/sched/scheduler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

#include "cards/card_labels.h"
#include "cards/sched/card_fields.h"
#include "cards/sched/fsrs.h"
#include "core/timeid.h"

#include "support/sched_clock.h"
#include "support/scoped_tz.h"

namespace {

// A default Preset uses FSRS, so the sm2 tests must name their algorithm.
Preset sm2() {
  Preset p;
  p.algorithm = "sm2";
  return p;
}

class Sched : public ::testing::Test {
 protected:
  // Members are built in the order declared: the zone must be set before clock_at works out the
  // local time, and today_ needs k_.
  ScopedTz tz_{"UTC"};
  Store s_;
  SchedClock k_ = clock_at(2025, 1, 15, 12, 0);
  int32_t today_ = k_.today;

  // A review card due exactly today: its last review lies one interval back, so no lateness enters
  // the next interval unless a test moves due.
  json review_card(int interval, double ease, const std::string& id = "k1") {
    return {{"id", id},         {"state", 2},       {"interval", interval}, {"ease", ease},
            {"due", today_},    {"reps", 5},        {"first_day", today_ - 40}, {"last_review", today_ - interval}};
  }
  // Fuzz is off by default, so the expected intervals are exact numbers.
  SchedOutcome next(const json& card, int grade, const Preset& p, bool fuzz = false) {
    return sched_next_state(s_, card, grade, p, k_, fuzz);
  }
};

}  // namespace

TEST(SchedRecords, CardReaders) {
  struct Case {
    const char* card;
    int state;
  };
  // The state must be an integer and is held within 0 to 3, so 7 reads as 3 and -2 as 0, while 2.0
  // and "2" are not accepted. When that leaves 0, a positive first_day shows that the card has
  // been answered before, and it reads as a review card.
  for (Case c : {Case{R"({})", 0}, {R"({"first_day": 20000})", 2}, {R"({"state": 2.0})", 0}, {R"({"state": 7})", 3},
                 {R"({"state": -2})", 0}, {R"({"state": 1, "first_day": 5})", 1}, {R"({"state": 0, "first_day": 5})", 2},
                 {R"({"state": "2", "first_day": -1})", 0}}) {
    EXPECT_EQ(sched_card_state(json::parse(c.card)), c.state) << c.card;
  }
  // buried names one day, so the card is back on day 101. Suspended needs a real true; the number
  // 1 does not count.
  const json buried = {{"buried", 100}};
  EXPECT_TRUE(sched_card_is_buried(buried, 100));
  EXPECT_FALSE(sched_card_is_buried(buried, 101));
  EXPECT_FALSE(sched_card_is_buried(json::object(), 0));
  EXPECT_FALSE(sched_card_is_suspended({{"suspended", 1}}));
  EXPECT_TRUE(sched_card_is_suspended({{"suspended", true}}));
}

TEST(SchedRecords, CardRevlogAndEntryKeys) {
  Store s;
  // The entries go in out of time order, with one of another card and one removed again, so the
  // expected r2, r1 shows both the filter and the sorting by time.
  for (auto [id, card, at] : {std::tuple{"r1", "k1", 300}, {"r2", "k1", 100}, {"r3", "k2", 200}, {"r4", "k1", 200}}) {
    json r = {{"id", id}, {"card", card}, {"at", at}};
    store_put(s, "revlog", r);
  }
  store_remove(s, "revlog", "r4");
  std::vector<std::string> ids;
  for (const json* r : sched_card_revlog(s, "k1")) ids.push_back(json_get_string(*r, "id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"r2", "r1"}));
  EXPECT_TRUE(sched_card_revlog(s, "none").empty());

  ReviewLogEntry e;
  e.card = "k";
  e.grade = 3;
  e.kind = kRevlogReview;
  // dur and conf are set beyond their limits to show the cuts to 3600000 and 3. r loses its last
  // digits: 0.90049 must come out as 0.9, whereas four decimals would give 0.9005. diff was not
  // set, so its key is left out.
  e.dur = 9000000;
  e.conf = 7;
  e.has_stab = true;
  e.stab = 3.5;
  e.r = 0.90049;
  const json j = sched_revlog_entry_to_json(e);
  EXPECT_EQ(j["dur"], 3600000);
  EXPECT_EQ(j["conf"], 3);
  EXPECT_DOUBLE_EQ(j["r"].get<double>(), 0.9);
  EXPECT_TRUE(j.contains("stab"));
  EXPECT_FALSE(j.contains("diff"));
  // A manual entry drops the keys that describe an answer, even though e still holds values for
  // them.
  e.kind = kRevlogManual;
  e.grade = 0;
  const json m = sched_revlog_entry_to_json(e);
  for (const char* key : {"lastivl", "dur", "conf", "stab", "r"}) EXPECT_FALSE(m.contains(key)) << key;
  EXPECT_EQ(m.size(), 9u);
}

TEST_F(Sched, Sm2LearningAndRelearningSteps) {
  // The default steps are 1 and 10 minutes for learning and 10 for relearning. Hard on the first
  // of two steps waits their mean, (1 + 10) / 2 = 5.5 minutes or 330000 ms. With a single step it
  // waits one and a half times that step: 4 minutes become 6, and 10 become 15.
  const Preset p = sm2();
  Preset one_step = p;
  one_step.learn_steps = {4};
  Preset no_steps = p;
  no_steps.learn_steps = {};
  const json fresh = {{"id", "k1"}};
  const json learning = {{"id", "k1"}, {"state", 1}, {"step", 1}, {"first_day", today_}};
  // Step 5 lies beyond the two steps, as when the preset was shortened while the card was in
  // learning. Even "again" then makes it a review card instead of reading a step that does not
  // exist.
  const json past_steps = {{"id", "k1"}, {"state", 1}, {"step", 5}, {"first_day", today_}};
  const json relearning = {{"id", "k1"}, {"state", 3}, {"step", 0}, {"interval", 3}, {"first_day", 1}};
  struct Case {
    const char* what;
    const json& card;
    const Preset& preset;
    int grade;
    int state;
    int step;          // learning cards only
    int64_t delay_ms;  // 0: a review card
    int interval;
  };
  const Case cases[] = {
      {"new again", fresh, p, 0, 1, 0, 60000, 0},
      {"new hard: mean of two steps", fresh, p, 1, 1, 0, 330000, 0},
      {"new good", fresh, p, 2, 1, 1, 600000, 0},
      {"new easy", fresh, p, 3, 2, 0, 0, 4},
      {"new hard: one step x1.5", fresh, one_step, 1, 1, 0, 360000, 0},
      {"new without steps", fresh, no_steps, 0, 2, 0, 0, 1},
      {"learning again", learning, p, 0, 1, 0, 60000, 0},
      {"learning hard", learning, p, 1, 1, 1, 600000, 0},
      {"learning good graduates", learning, p, 2, 2, 0, 0, 1},
      {"learning easy", learning, p, 3, 2, 0, 0, 4},
      {"past the last step, again", past_steps, p, 0, 2, 0, 0, 1},
      {"relearning again", relearning, p, 0, 3, 0, 600000, 3},
      {"relearning hard", relearning, p, 1, 3, 0, 900000, 3},
      {"relearning good", relearning, p, 2, 2, 0, 0, 3},
      {"relearning easy", relearning, p, 3, 2, 0, 0, 4},
  };
  for (const Case& c : cases) {
    const SchedOutcome o = next(c.card, c.grade, c.preset);
    const json& ch = o.changes;
    EXPECT_EQ(ch["state"], c.state) << c.what;
    EXPECT_EQ(o.delay_ms, c.delay_ms) << c.what;
    EXPECT_EQ(ch["interval"], c.interval) << c.what;
    EXPECT_EQ(ch["step"], c.step) << c.what;
    EXPECT_EQ(ch["last_review"], today_) << c.what;
    EXPECT_EQ(ch["reps"], json_get_int(c.card, "reps", 0) + 1) << c.what;
    EXPECT_FALSE(ch.contains("stab")) << c.what;
    // A learning card is due at a moment and keeps today as its day, which holds because these
    // delays start at noon. Its outcome interval is 0, even where the changes keep the 3 days of a
    // relearning card. A review card is due on a day, and its due_at is cleared.
    if (c.delay_ms > 0) {
      EXPECT_EQ(ch["due_at"], k_.now_ms + c.delay_ms) << c.what;
      EXPECT_EQ(ch["due"], today_) << c.what;
      EXPECT_EQ(o.interval, 0) << c.what;
    } else {
      EXPECT_EQ(ch["due_at"], 0) << c.what;
      EXPECT_EQ(ch["due"], today_ + c.interval) << c.what;
      EXPECT_EQ(o.interval, c.interval) << c.what;
    }
  }
  // The first answer sets first_day; later answers leave it as it was.
  EXPECT_EQ(next(fresh, 2, p).changes["first_day"], today_);
  EXPECT_EQ(next(relearning, 2, p).changes["first_day"], 1);

  // The buttons of a new card, and easy's 4 days spread by the fuzz.
  const auto labels = sched_button_labels(s_, fresh, p, k_);
  EXPECT_EQ(labels[0], "1m");
  // Hard waits 5.5 minutes, and the label rounds that up to 6.
  EXPECT_EQ(labels[1], "6m");
  EXPECT_EQ(labels[2], "10m");
  EXPECT_TRUE(labels[3] == "3d" || labels[3] == "4d" || labels[3] == "5d") << labels[3];
}

TEST_F(Sched, Sm2ReviewIntervalsAndEase) {
  const Preset p = sm2();
  struct Case {
    int interval;
    int late;
    int hard, good, easy;
  };
  // For 10 days at ease 2.5: hard 10 x 1.2 = 12, good 25, easy 25 x 1.3 = 32.5, rounded to 33.
  // Four days late, good counts half of them, 12 x 2.5 = 30, and easy all, 14 x 2.5 x 1.3 = 45.5,
  // so 46. From 1 day the buttons still differ: 2, 3 and 4.
  for (Case c : {Case{10, 0, 12, 25, 33}, {10, 4, 12, 30, 46}, {1, 0, 2, 3, 4}}) {
    json card = review_card(c.interval, 2.5);
    card["due"] = today_ - c.late;
    EXPECT_EQ(next(card, 1, p).interval, c.hard) << c.interval << "+" << c.late;
    EXPECT_EQ(next(card, 2, p).interval, c.good) << c.interval << "+" << c.late;
    EXPECT_EQ(next(card, 3, p).interval, c.easy) << c.interval << "+" << c.late;
  }
  const json card = review_card(10, 2.5);
  EXPECT_DOUBLE_EQ(next(card, 1, p).changes["ease"].get<double>(), 2.35);
  EXPECT_DOUBLE_EQ(next(card, 2, p).changes["ease"].get<double>(), 2.5);
  EXPECT_DOUBLE_EQ(next(card, 3, p).changes["ease"].get<double>(), 2.65);
  // 1.35 - 0.15 would be 1.2, so the lower limit of 1.3 applies.
  EXPECT_DOUBLE_EQ(next(review_card(10, 1.35), 1, p).changes["ease"].get<double>(), 1.3);

  // Again: a lapse into relearning, or a review card again without relearning steps.
  const SchedOutcome lapse = next(card, 0, p);
  EXPECT_EQ(lapse.changes["state"], 3);
  EXPECT_EQ(lapse.changes["lapses"], 1);
  EXPECT_EQ(lapse.changes["interval"], 1);
  EXPECT_DOUBLE_EQ(lapse.changes["ease"].get<double>(), 2.3);
  EXPECT_EQ(lapse.delay_ms, 600000);
  Preset no_relearn = p;
  no_relearn.relearn_steps = {};
  no_relearn.lapse_factor = 0.5;
  const SchedOutcome stay = next(card, 0, no_relearn);
  EXPECT_EQ(stay.changes["state"], 2);
  EXPECT_EQ(stay.interval, 5);  // max(lround(10 x 0.5), 1)
  // A factor of 0 still leaves one day, and the fuzz, switched on here, does not move it.
  no_relearn.lapse_factor = 0;
  const SchedOutcome tomorrow = next(card, 0, no_relearn, true);
  EXPECT_EQ(tomorrow.changes["due"], today_ + 1);
  EXPECT_EQ(tomorrow.changes["due_at"], 0);
}

TEST_F(Sched, FuzzRangesAndLabelsMatchAnswers) {
  const Preset p = sm2();
  std::set<int> goods;
  for (int i = 0; i < 40; ++i) {
    // The fuzz depends on the card id, so different ids are needed to see any spread.
    const json card = review_card(10, 2.5, "card-" + std::to_string(i));
    const int good = next(card, 2, p, true).interval;
    // The plain interval is 25, and the fuzz moves it by at most 3 days either way.
    EXPECT_GE(good, 22);
    EXPECT_LE(good, 28);
    goods.insert(good);
    EXPECT_EQ(sched_button_labels(s_, card, p, k_)[2], sched_interval_label(good));
    EXPECT_EQ(next(card, 2, p, true).interval, good);  // fixed per card and count of answers

    // 1 x 2.5 rounds to 3, and so short an interval moves by one day at most.
    const int small = next(review_card(1, 2.5, "card-" + std::to_string(i)), 2, p, true).interval;
    EXPECT_GE(small, 2);
    EXPECT_LE(small, 4);
  }
  EXPECT_GE(goods.size(), 4u);  // the seed actually spreads the cards

  // Intervals of two days or less are left alone; the cap holds through the fuzz.
  EXPECT_EQ(next(review_card(1, 2.5), 1, p, true).interval, 2);
  Preset capped = p;
  capped.max_interval = 5;
  // The preset can switch the fuzz off even when the caller asks for it: 100 x 2.5 stays at 250.
  Preset no_fuzz = p;
  no_fuzz.fuzz = false;
  for (int i = 0; i < 20; ++i) {
    const json card = review_card(100, 2.5, "c" + std::to_string(i));
    for (int g = 1; g < 4; ++g) EXPECT_LE(next(card, g, capped, true).interval, 5);
    EXPECT_EQ(next(card, 2, no_fuzz, true).interval, 250);
  }
}

TEST_F(Sched, LeechThresholds) {
  struct Case {
    int threshold;
    int lapses_after;
    bool leech;
  };
  // A card is reported at the threshold and then again after every further half of it: for 8 at 8,
  // 12 and 16. For 3 the half rounds down to 1, and for 1 it is raised to 1, so each later lapse
  // reports.
  for (Case c : {Case{8, 7, false}, {8, 8, true}, {8, 9, false}, {8, 10, false}, {8, 11, false}, {8, 12, true},
                 {8, 16, true}, {3, 2, false}, {3, 3, true}, {3, 4, true}, {3, 5, true}, {1, 1, true}, {1, 2, true}}) {
    Preset p = sm2();
    p.leech_threshold = c.threshold;
    json card = review_card(10, 2.5);
    // The answer adds one lapse, so the card starts one below the count in the table.
    card["lapses"] = c.lapses_after - 1;
    const SchedOutcome o = next(card, 0, p);
    EXPECT_EQ(o.changes["lapses"], c.lapses_after);
    EXPECT_EQ(o.leech, c.leech) << c.threshold << "/" << c.lapses_after;
    // Only a lapse of a review card counts.
    EXPECT_FALSE(next(card, 2, p).leech);
  }
}

TEST_F(Sched, FsrsIntervals) {
  const Preset p;  // fsrs, retention 0.9, built-in weights
  const json fresh = {{"id", "k1"}};
  const SchedOutcome easy = next(fresh, 3, p);
  EXPECT_EQ(easy.changes["state"], 2);
  // At a retention of 0.9 the interval is the stability in whole days, so 15.6911 gives 16. The
  // same holds below, where 32.9543 gives 33.
  EXPECT_EQ(easy.interval, 16);
  EXPECT_DOUBLE_EQ(easy.changes["stab"].get<double>(), 15.6911);
  EXPECT_TRUE(easy.changes.contains("diff"));
  // A first answer has no earlier memory to measure, which is reported as -1.
  EXPECT_DOUBLE_EQ(easy.retrievability, -1);
  const int fuzzed = next(fresh, 3, p, true).interval;
  EXPECT_GE(fuzzed, 13);
  EXPECT_LE(fuzzed, 19);
  const SchedOutcome again = next(fresh, 0, p);
  EXPECT_EQ(again.changes["state"], 1);
  EXPECT_EQ(again.changes["step"], 0);
  EXPECT_EQ(again.delay_ms, 60000);
  EXPECT_TRUE(again.changes.contains("stab") && again.changes.contains("diff"));

  json card = {{"id", "k2"}, {"state", 2}, {"stab", 10}, {"diff", 5}, {"interval", 10}, {"ease", 2.5},
               {"due", today_}, {"last_review", today_ - 10}, {"first_day", today_ - 30}, {"reps", 3}};
  // Indexed by grade; entry 0 is a filler, as the loop starts at 1 and "again" is checked on its
  // own below.
  const int expected[] = {0, 15, 33, 79};
  for (int g = 1; g < 4; ++g) {
    const SchedOutcome o = next(card, g, p);
    EXPECT_EQ(o.interval, expected[g]) << g;
    // Stability is the time in which recall falls to 90%. The card has a stability of 10 and was
    // last seen 10 days ago, hence 0.9.
    EXPECT_NEAR(o.retrievability, 0.9, 1e-9);
    EXPECT_DOUBLE_EQ(o.changes["ease"].get<double>(), 2.5);
  }
  EXPECT_DOUBLE_EQ(next(card, 2, p).changes["stab"].get<double>(), 32.9543);
  Preset no_relearn = p;
  no_relearn.relearn_steps = {};
  const SchedOutcome lapse = next(card, 0, no_relearn);
  EXPECT_EQ(lapse.changes["state"], 2);
  EXPECT_EQ(lapse.interval, 2);
  EXPECT_EQ(lapse.changes["lapses"], 1);
  const SchedOutcome relearn = next(card, 0, p);
  EXPECT_EQ(relearn.changes["state"], 3);
  EXPECT_EQ(relearn.changes["interval"], 0);
  EXPECT_EQ(relearn.delay_ms, 600000);

  // The buttons show exactly what the answers give.
  const auto labels = sched_button_labels(s_, card, no_relearn, k_);
  for (int g = 0; g < 4; ++g)
    EXPECT_EQ(labels[g], sched_interval_label(next(card, g, no_relearn, true).interval)) << g;
}

// Damaged day numbers at the ends of the range: read within +-1e9 days, so
// the card is long forgotten rather than the difference wrapping round.
TEST_F(Sched, ExtremeDaysReadAsLongAgo) {
  const Preset p;
  // A null in a patch means that the key is removed. Without last_review, the extreme due and
  // interval values are what remains to date the last review.
  for (const json& patch : {json{{"last_review", INT64_MIN}}, json{{"last_review", nullptr}, {"due", INT64_MIN}},
                            json{{"last_review", nullptr}, {"interval", INT64_MAX}, {"due", INT64_MIN}}}) {
    SCOPED_TRACE(patch.dump());
    json card = {{"id", "k2"}, {"state", 2}, {"stab", 10}, {"diff", 5}, {"interval", 10},
                 {"due", today_}, {"last_review", today_ - 10}, {"first_day", today_ - 30}};
    for (auto it = patch.begin(); it != patch.end(); ++it) {
      if (it->is_null()) {
        card.erase(it.key());
      } else {
        card[it.key()] = *it;
      }
    }
    const SchedOutcome o = next(card, 2, p);
    // Both bounds matter: a wrapped difference could look like a recent review or give a value
    // outside the range of a probability.
    EXPECT_GE(o.retrievability, 0);
    EXPECT_LT(o.retrievability, 0.5);
    EXPECT_LT(fsrs_card_retrievability_at(card, today_), 0.5);
    EXPECT_LT(fsrs_card_retrievability_now(s_, card, k_), 0.5);
  }
  // due is read as -1000000000, and from day 10 that makes 1000000010 days.
  EXPECT_EQ(cards_card_status({{"state", 2}, {"first_day", 1}, {"due", INT64_MIN}}, 10), "1000000010d overdue");
}

TEST(SchedDelay, Labels) {
  struct Case {
    int64_t ms;
    const char* label;
  };
  // Below one minute the label is "<1m", and then minutes are rounded: 330000 ms are 5.5 and give
  // 6. The unit is chosen before rounding, so 3576000 ms, or 59.6 minutes, read "60m" and not
  // "1h".
  for (Case c : {Case{0, "<1m"}, {59999, "<1m"}, {60000, "1m"}, {330000, "6m"}, {3576000, "60m"}, {3600000, "1h"},
                 {5400000 * 2, "3h"}, {86400000, "1d"}, {3 * 86400000LL, "3d"}}) {
    EXPECT_EQ(sched_format_delay(c.ms), c.label) << c.ms;
  }
}

TEST(SchedDays, WholeDayStepsKeepTheirDayAtAnyHour) {
  ScopedTz tz("UTC");
  Store s;
  Preset p = sm2();
  // 2880 minutes are exactly two days. Whether the answer comes at 0:55 or at 23:55, the card must
  // be due two days on and at the same time of day.
  p.learn_steps = {2880};
  for (int hour : {0, 12, 23}) {
    const SchedClock k = clock_at(2025, 1, 15, hour, 55);
    const SchedOutcome o = sched_next_state(s, {{"id", "k"}}, 0, p, k, true);
    EXPECT_EQ(o.changes["due"], k.today + 2) << hour;
    EXPECT_EQ(o.changes["due_at"], k.now_ms + 2 * 86400000LL) << hour;
  }
}

TEST(SchedDays, DaylightSavingChangesMoveNoDueDay) {
  // Must come before the table, as local_ms in its rows works in the zone set here.
  ScopedTz tz("Europe/Berlin");
  Store s;
  Preset p = sm2();
  struct Case {
    const char* what;
    int y, mo, d, h, mi;
    double step_minutes;
    int due_offset;
    int64_t due_at;  // local wall-clock time expected
  };
  const Case cases[] = {
      // 30 March 2025 has 23 hours: 23:50 + 20 minutes is already the 31st.
      {"short day, past midnight", 2025, 3, 30, 23, 50, 20, 1, local_ms(2025, 3, 31, 0, 10)},
      // 26 October 2025 has 25 hours: 00:30 + 23h45m is still the 26th.
      {"long day, before midnight", 2025, 10, 26, 0, 30, 1425, 0, local_ms(2025, 10, 26, 23, 15)},
      // Whole days are calendar days at the same local time.
      {"two days over the short day", 2025, 3, 29, 23, 30, 2880, 2, local_ms(2025, 3, 31, 23, 30)},
      {"one day over the short day", 2025, 3, 29, 12, 0, 1440, 1, local_ms(2025, 3, 30, 12, 0)},
      {"one day over the long day", 2025, 10, 25, 23, 30, 1440, 1, local_ms(2025, 10, 26, 23, 30)},
  };
  for (const Case& c : cases) {
    p.learn_steps = {c.step_minutes};
    const SchedClock k = clock_at(c.y, c.mo, c.d, c.h, c.mi);
    const SchedOutcome o = sched_next_state(s, {{"id", "k"}}, 0, p, k, true);
    EXPECT_EQ(o.changes["due"], k.today + c.due_offset) << c.what;
    EXPECT_EQ(o.changes["due_at"], c.due_at) << c.what;
    // The delay stays the nominal length of the step even where the clock change makes the real
    // wait differ. From noon on 29 March to noon on the 30th 23 hours pass, yet delay_ms is
    // 86400000.
    EXPECT_EQ(o.delay_ms, std::llround(c.step_minutes * 60000)) << c.what;
  }

  // Midnights come from the calendar: the short day is 23 hours long.
  const int32_t day = day_from_civil(2025, 3, 30);
  EXPECT_EQ(sched_local_midnight_ms(day + 1) - sched_local_midnight_ms(day), 23 * 3600000LL);
  EXPECT_EQ(sched_local_midnight_ms(day), local_ms(2025, 3, 30, 0, 0));
  // The real clock is read here, so the checks compare its parts with each other instead of with
  // fixed values.
  const SchedClock now = sched_clock_now();
  EXPECT_EQ(now.today, day_from_ms(now.now_ms));
  EXPECT_EQ(now.today_start_ms, sched_local_midnight_ms(now.today));
  EXPECT_LE(now.today_start_ms, now.now_ms);
}
