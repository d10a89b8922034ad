/*
 * Drives one study session at a time over a store the fixture has seeded with a deck, its preset
 * and cards. A session is started from a request, then showing a card and answering it alternate,
 * and the checks read the shown order, the session's own fields and the stored records. Store,
 * session and clock are shared fixture members; time moves only when a test assigns the clock, so
 * due times can be checked to the millisecond. Undo is judged against snapshots taken before the
 * answers, once over fifty answers in a row and once in a random walk with a fixed seed.
 */
#include "cards/sched/session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cards/sched/answer.h"
#include "cards/sched/presets.h"
#include "core/timeid.h"

#include "support/sched_clock.h"
#include "support/scoped_tz.h"

namespace {

using Ids = std::vector<std::string>;
constexpr int64_t kMinute = 60000;

// Works on a copy and moves only now_ms. The day number in the clock stays as it was, so the
// result still belongs to the same study day however large ms is.
SchedClock later(SchedClock k, int64_t ms) {
  k.now_ms += ms;
  return k;
}

class Session : public ::testing::Test {
 protected:
  // Has to stand before k_: members are initialised in declaration order, and the clock is
  // computed from local time. The 23-hour and 25-hour days below exist only in a zone that changes
  // its clocks on those dates.
  ScopedTz tz_{"Europe/Berlin"};
  Store s_;
  // Noon leaves twelve hours to midnight, which the look-ahead cases count on: 11 hours ahead is
  // still today, 12 hours and a minute is tomorrow.
  SchedClock k_ = clock_at(2025, 5, 14, 12, 0);
  ReviewSession S_;

  void put(const char* coll, json rec) { store_put(s_, coll, rec); }
  void use_clock(const SchedClock& k) { k_ = k; }

  // Deck "d" under preset "p"; new cards n00.., reviews r00.. (most overdue first).
  void fixture(int reviews, int news, const std::string& mix = "mixed") {
    Preset p;
    p.id = "p";
    p.mix = mix;
    // Well above the 30 new cards the largest fixture makes, so the daily allowance never shortens
    // the expected order.
    p.new_per_day = 100;
    sched_save_preset(s_, p);
    put("decks", {{"id", "d"}, {"name", "Deck"}, {"preset_id", "p"}});
    for (int i = 0; i < news; ++i) new_card(two("n", i));
    // With 10 reviews r00 is ten days overdue and r09 one day. None is due today, so a card added
    // with today's date sorts after them.
    for (int i = 0; i < reviews; ++i) review_card(two("r", i), k_.today - reviews + i);
  }
  // Two digits keep text order equal to number order up to 99: r02 comes before r10. The prefix
  // letter is what kinds() reads later.
  static std::string two(const char* prefix, int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%02d", prefix, i);
    return buf;
  }
  // The creation stamp comes from the last character of the id, so n00 gets 1048 and n01 gets
  // 1049. It repeats after ten cards: n10 has the stamp of n00.
  void new_card(const std::string& id, const std::string& note = "") {
    put("cards", {{"id", id}, {"deck_id", "d"}, {"note_id", note}, {"state", 0}, {"due", k_.today},
                  {"first_day", -1}, {"created_at", 1000 + static_cast<int>(id.back())}});
  }
  // Last review and due day lie exactly one interval of 5 days apart, so the schedule agrees with
  // itself whatever due day a test picks.
  void review_card(const std::string& id, int due, const std::string& note = "") {
    put("cards", {{"id", id}, {"deck_id", "d"}, {"note_id", note}, {"state", 2}, {"due", due},
                  {"interval", 5}, {"ease", 2.5}, {"reps", 3}, {"lapses", 0}, {"stab", 5.0},
                  {"diff", 5.0}, {"first_day", k_.today - 30}, {"last_review", due - 5}});
  }
  // Learning cards are timed by due_at, a moment in milliseconds, while due holds only the day.
  // Tests vary due_at alone.
  void learning_card(const std::string& id, int64_t due_at) {
    put("cards", {{"id", id}, {"deck_id", "d"}, {"state", 1}, {"step", 1}, {"due", k_.today},
                  {"due_at", due_at}, {"first_day", k_.today}});
  }
  // The deck is filled in only when the request names neither deck nor query; otherwise a query
  // session would be narrowed to deck "d" as well.
  void start(StudyRequest r = {}) {
    if (r.deck_id.empty() && r.query.empty()) r.deck_id = "d";
    queue_start_session(S_, s_, r, k_);
  }
  // Reads the clock as it stands at the call. An empty id means nothing can be shown now, which is
  // not the same as finished: next_learning_at tells the two apart.
  std::string next() { return queue_next_card(S_, s_, k_); }
  SchedOutcome answer(const std::string& id, int grade, const std::string& device = "laptop") {
    return queue_answer(S_, s_, id, grade, k_, 4000, 0, device);
  }
  // Shows and answers cards until the session has nothing to show now.
  Ids run(int grade, size_t max = 100) {
    Ids shown;
    // The clock stands still in here, so a card sent to learning returns only through the
    // look-ahead. The max bound ends the loop if a grade keeps bringing a card back.
    for (std::string id = next(); !id.empty() && shown.size() < max; id = next()) {
      shown.push_back(id);
      answer(id, grade);
    }
    return shown;
  }
  // Keeps the first letter of each id, so n00, r00, r01 become "nrr" and a test can state the
  // pattern without the numbers.
  std::string kinds(const Ids& ids) {
    std::string out;
    for (const std::string& id : ids) out += id[0];
    return out;
  }
  std::map<std::string, int64_t> day_counts() {
    std::map<std::string, int64_t> out;
    for (const json* r : store_list(s_, "daystats")) out[json_get_string(*r, "id")] = json_get_int64(*r, "reviews", 0);
    return out;
  }
  std::set<std::string> live_ids(const char* coll) {
    std::set<std::string> out;
    for (const json* r : store_list(s_, coll)) out.insert(json_get_string(*r, "id"));
    return out;
  }
};

TEST_F(Session, MixSpreadsNewCardsAmongReviewsOrPutsThemFirstOrLast) {
  struct Case {
    const char* mix;
    const char* request_mix;
    const char* order;
  } cases[] = {
      {"mixed", "", "rrnrrnrrnrrnrrn"},
      {"mixed", "first", "nnnnnrrrrrrrrrr"},
      {"first", "", "nnnnnrrrrrrrrrr"},
      {"last", "", "rrrrrrrrrrnnnnn"},
      {"first", "whatever", "rrnrrnrrnrrnrrn"},
  };
  // A mix in the request wins over the preset, an empty one falls back to it, and an unknown word
  // acts as "mixed". Ten reviews and five new cards give two reviews to each new card, hence "rrn"
  // five times.
  for (const Case& c : cases) {
    s_ = Store();
    fixture(10, 5, c.mix);
    StudyRequest r;
    r.mix = c.request_mix;
    start(r);
    // Grade 3 takes a new card straight past its learning steps. A lower grade would bring it back
    // and add letters to the order.
    EXPECT_EQ(kinds(run(3)), c.order) << c.mix << "/" << c.request_mix;
    EXPECT_EQ(S_.next_learning_at, 0);
  }
}

TEST_F(Session, DueLearningCardComesFirst) {
  fixture(2, 2);
  learning_card("l0", k_.now_ms - kMinute);
  start();
  EXPECT_EQ(next(), "l0");
  answer("l0", 3);
  EXPECT_EQ(kinds(run(3)), "rnrn");  // two of each left: every second card new
}

// The limit of 20 minutes is inclusive, and it applies only once the reviews are gone.
TEST_F(Session, LearningLookAheadOnlyWhenNothingElseIsLeft) {
  const SchedClock noon = k_;
  struct Case {
    const char* what;
    int64_t due_in;
    bool shown;
    bool waits;
  } cases[] = {
      {"due in 15 minutes: shown at once", 15 * kMinute, true, false},
      {"due in exactly 20 minutes: shown", 20 * kMinute, true, false},
      {"due in 25 minutes: wait for it", 25 * kMinute, false, true},
      {"due tonight: wait for it", 11 * 60 * kMinute, false, true},
      {"due after midnight: done", 12 * 60 * kMinute + kMinute, false, false},
  };
  for (const Case& c : cases) {
    s_ = Store();
    k_ = noon;
    fixture(1, 0);
    learning_card("l0", k_.now_ms + c.due_in);
    start();
    // A review still waits: the learning card is not pulled ahead of it.
    EXPECT_EQ(next(), "r00") << c.what;
    answer("r00", 2);
    const std::string id = next();
    EXPECT_EQ(id, c.shown ? "l0" : "") << c.what;
    // A waiting card reports its exact due time. Zero stands both for a card that was just shown
    // and for one due after midnight, which this session no longer waits for.
    EXPECT_EQ(S_.next_learning_at, c.waits ? k_.now_ms + c.due_in : 0) << c.what;
  }
}

// Times run from 12:00. Again puts n00 at 12:01, so at 12:02 it is due; the next answer puts it at
// 12:12, within the 20 minutes of look-ahead once the reviews are done.
TEST_F(Session, AgainOnANewCardBringsItBackAfterItsDelay) {
  fixture(3, 1, "first");
  start();
  ASSERT_EQ(next(), "n00");
  answer("n00", 0);  // first learning step: 1 minute
  EXPECT_EQ(S_.again_count, 1);
  ASSERT_EQ(S_.learning.size(), 1u);
  EXPECT_EQ(S_.learning[0].card_id, "n00");
  EXPECT_EQ(S_.learning[0].due_at, k_.now_ms + kMinute);

  // Only shown, not answered, so r00 is still the next review and appears again in the run below,
  // giving three reviews there.
  EXPECT_EQ(next(), "r00");
  k_ = later(k_, 2 * kMinute);
  EXPECT_EQ(next(), "n00");  // due now: ahead of the reviews left
  answer("n00", 2);           // second step: 10 minutes
  EXPECT_EQ(kinds(run(3)), "rrrn");  // after the reviews, pulled ahead
  EXPECT_EQ(next(), "");
  EXPECT_EQ(S_.next_learning_at, 0);
  // Three answers to n00 and one to each of the three reviews.
  EXPECT_EQ(S_.answered, 6);
}

TEST_F(Session, LearningDelayPastMidnightLeavesTheSession) {
  // Days of 23 and 25 hours: the end of the day is the next calendar midnight.
  struct Case {
    const char* what;
    // A day's end taken as start plus 24 hours would fail both ways. On 30 March it would fall at
    // 01:00 the next day and keep a card due at 00:05; on 26 October it would fall at 23:00 and
    // lose one due at 23:40.
    SchedClock clock;
    bool back;
  } cases[] = {
      {"23:55 + 10 min on a 23-hour day", clock_at(2025, 3, 30, 23, 55), false},
      {"23:45 + 10 min on a 23-hour day", clock_at(2025, 3, 30, 23, 45), true},
      {"23:30 + 10 min on a 25-hour day", clock_at(2025, 10, 26, 23, 30), true},
      {"23:55 + 10 min on an ordinary day", clock_at(2025, 5, 14, 23, 55), false},
  };
  for (const Case& c : cases) {
    s_ = Store();
    k_ = c.clock;
    fixture(0, 1);
    start();
    ASSERT_EQ(next(), "n00") << c.what;
    // Grade 2 on a new card goes to the second step, 10 minutes on.
    answer("n00", 2);
    EXPECT_EQ(S_.learning.size(), c.back ? 1u : 0u) << c.what;
    EXPECT_EQ(next(), c.back ? "n00" : "") << c.what;
  }
}

TEST_F(Session, BuriesLaterSiblingsOnly) {
  struct Case {
    bool bury_review;
    bool bury_new;
    Ids reviews;
    Ids news;
  } cases[] = {
      {true, true, {"a1", "a2", "b", "gone"}, {"n2"}},
      {true, false, {"a1", "a2", "b", "gone"}, {"n1", "n2"}},
      {false, true, {"a1", "a2", "b", "a3", "gone"}, {"n2"}},
  };
  for (const Case& c : cases) {
    s_ = Store();
    fixture(0, 0);
    for (const char* id : {"a1", "a2", "a3"}) review_card(id, k_.today, "N");
    review_card("b", k_.today, "M");
    new_card("n1", "N");
    new_card("n2", "P");
    // Built by hand: the queue itself already keeps one card per note.
    S_ = ReviewSession{};
    // Position 1 means a1 has been passed. Cards a1, a2, a3 and n1 share note N, so answering a2
    // may remove a3 and n1, while a1 stays because positions already passed must not shift. An id
    // without a card has no known note and is kept.
    S_.request.deck_id = "d";
    S_.review_ids = {"a1", "a2", "b", "a3", "gone"};  // "gone" has no card; a1 was answered
    S_.review_pos = 1;
    S_.new_ids = {"n1", "n2"};
    S_.bury_review = c.bury_review;
    S_.bury_new = c.bury_new;
    answer("a2", 2);
    EXPECT_EQ(S_.review_ids, c.reviews);
    EXPECT_EQ(S_.new_ids, c.news);
    EXPECT_EQ(S_.review_pos, 2u);
  }
}

TEST_F(Session, FiftyUndosRestoreCardsLogDayCountsAndSession) {
  fixture(30, 30);
  // The phone starts the day with 7 reviews, so undo has to subtract its own answers and leave the
  // rest of the record standing.
  put("daystats", {{"id", sched_daystats_id(k_.today, "phone")}, {"day", k_.today}, {"reviews", 7}});
  start();

  // Answers counted on two devices, every grade, the clock moving on.
  int n = 0;
  // Grades repeat every 4 answers and devices every 3, so 12 answers pair each grade with both
  // devices. A failed ASSERT leaves only this lambda, not the test.
  auto answer_next = [&] {
    const std::string id = next();
    ASSERT_FALSE(id.empty());
    answer(id, n % 4, n % 3 == 0 ? "phone" : "laptop");
    ++n;
    k_ = later(k_, 30000);
  };
  // Six answers come first so that both day records exist in the baseline, and so that 56 answers
  // overflow an undo list that holds 50.
  for (int i = 0; i < 6; ++i) answer_next();
  std::map<std::string, json> cards;
  for (const json* c : store_list(s_, "cards")) cards[json_get_string(*c, "id")] = schedule_of(*c);
  const std::set<std::string> log = live_ids("revlog");
  const auto counts = day_counts();
  const std::string shown_then = next();  // sorts the learning list
  // Taken after next(), since that call reorders the learning list; a snapshot from before it
  // could differ in order alone.
  const SessionSnapshot kept = queue_snapshot(S_);

  for (int i = 0; i < 50; ++i) answer_next();
  ASSERT_EQ(S_.undo.size(), 50u);
  EXPECT_EQ(S_.answered, 56);
  // Shows that the fifty answers did change the counts, so finding them equal after the undos
  // means something.
  EXPECT_NE(day_counts(), counts);

  const std::string newest = S_.undo.back().card_id;
  EXPECT_EQ(queue_undo(S_, s_), newest);
  for (int i = 1; i < 50; ++i) ASSERT_FALSE(queue_undo(S_, s_).empty()) << i;
  EXPECT_EQ(queue_undo(S_, s_), "");  // the sixth answer fell off the list

  for (const json* c : store_list(s_, "cards")) EXPECT_EQ(schedule_of(*c), cards[json_get_string(*c, "id")]);
  EXPECT_EQ(live_ids("revlog"), log);
  EXPECT_EQ(day_counts(), counts);
  EXPECT_EQ(S_.answered, kept.answered);
  EXPECT_EQ(S_.again_count, kept.again_count);
  EXPECT_EQ(S_.reviews_since_new, kept.reviews_since_new);
  EXPECT_EQ(S_.new_pos, kept.new_pos);
  EXPECT_EQ(S_.review_pos, kept.review_pos);
  EXPECT_EQ(S_.new_ids, kept.new_ids);
  EXPECT_EQ(S_.review_ids, kept.review_ids);
  ASSERT_EQ(S_.learning.size(), kept.learning.size());
  for (size_t i = 0; i < kept.learning.size(); ++i) {
    EXPECT_EQ(S_.learning[i].card_id, kept.learning[i].card_id);
    EXPECT_EQ(S_.learning[i].due_at, kept.learning[i].due_at);
  }
  // Undo does not turn back the clock. Fifty answers moved it by 25 minutes, so the old time is
  // passed in to ask for the same card again.
  EXPECT_EQ(queue_next_card(S_, s_, later(k_, -50 * 30000)), shown_then);
}

TEST_F(Session, UndoWithNothingToUndo) {
  fixture(1, 0);
  start();
  EXPECT_EQ(queue_undo(S_, s_), "");
  EXPECT_EQ(next(), "r00");
}

// Without rescheduling, a failed card goes behind the remaining reviews instead of into the
// learning list, and any grade above 0 finishes it.
TEST_F(Session, PracticeRequeuesAgainAndKeepsSchedules) {
  fixture(3, 0);
  const json before = schedule_of(*store_get(s_, "cards", "r01"));
  StudyRequest r;
  r.query = "deck:Deck";
  r.reschedule = false;
  start(r);
  EXPECT_EQ(S_.review_ids, (Ids{"r00", "r01", "r02"}));
  EXPECT_EQ(S_.mix, "last");
  EXPECT_FALSE(S_.bury_new || S_.bury_review);

  Ids shown;
  int grades[] = {2, 0, 3, 0, 1};  // r01 fails twice, then passes
  for (int g : grades) {
    const std::string id = next();
    ASSERT_FALSE(id.empty());
    shown.push_back(id);
    answer(id, g);
  }
  EXPECT_EQ(shown, (Ids{"r00", "r01", "r02", "r01", "r01"}));
  EXPECT_EQ(next(), "");
  EXPECT_EQ(S_.again_count, 2);
  EXPECT_TRUE(S_.learning.empty());
  EXPECT_EQ(schedule_of(*store_get(s_, "cards", "r01")), before);
  // The default of -1 makes a log record without a kind fail too.
  for (const json* e : store_list(s_, "revlog")) EXPECT_EQ(json_get_int(*e, "kind", -1), kRevlogPractice);
}

TEST_F(Session, CustomStudyOrderLimitAndSuspendedCards) {
  fixture(4, 2);
  (*store_get(s_, "cards", "r01"))["suspended"] = true;
  struct Case {
    const char* order;
    int limit;
    Ids want;
  } cases[] = {
      {"due", 0, {"r00", "r02", "r03", "n00", "n01"}},  // new cards are due today, after the overdue reviews
      {"added", 3, {"n00", "n01", "r00"}},
  };
  // Nothing is answered, so both cases can share one store. A query session puts new cards into
  // review_ids as well; the suspended r01 is left out, a limit of 0 means no limit, and a limit of
  // 3 cuts after sorting.
  for (const Case& c : cases) {
    StudyRequest r;
    r.query = "deck:Deck";
    r.order = c.order;
    r.limit = c.limit;
    start(r);
    EXPECT_EQ(S_.review_ids, c.want) << c.order;
    EXPECT_TRUE(S_.new_ids.empty());
  }
}

TEST_F(Session, DeletedDroppedAndMissingCards) {
  fixture(4, 2);
  start();
  EXPECT_EQ(queue_remaining_counts(S_, s_).review, 4);
  store_remove(s_, "cards", "r00");
  // The count follows the store: r00 is still in the list, but its card is gone.
  const DueCounts c = queue_remaining_counts(S_, s_);
  EXPECT_EQ(c.review, 3);
  EXPECT_EQ(c.new_cards, 2);
  EXPECT_EQ(next(), "r01");  // the deleted card is skipped

  // Answering a deleted card changes nothing.
  const SchedOutcome none = answer("r00", 2);
  EXPECT_TRUE(none.changes.empty());
  // -1 marks that there was no card to compute a value for.
  EXPECT_EQ(none.retrievability, -1);
  EXPECT_EQ(S_.answered, 0);
  EXPECT_TRUE(S_.undo.empty());

  // Dropping the shown review does not count it for the mixing.
  queue_drop_card(S_, "r01");
  EXPECT_EQ(S_.reviews_since_new, 0);
  EXPECT_EQ(next(), "r02");
  answer("r02", 3);
  EXPECT_EQ(next(), "n00");  // one review and two new cards left, one review since the last new
  queue_drop_card(S_, "n01");  // not next: erased from further down
  EXPECT_EQ(S_.new_ids, (Ids{"n00"}));
  EXPECT_EQ(queue_remaining_counts(S_, s_).new_cards, 1);
  // Passed are r00 (deleted), r01 (dropped while next) and r02 (answered). Dropping the next card
  // moves the position on and keeps the id; dropping a later one erases it.
  EXPECT_EQ(S_.review_pos, 3u);
}

// Answers, undo, drops and cards deleted or put back meanwhile: the remaining
// counts always match a recount, and every undo gives back the session as it
// was before that answer.
TEST_F(Session, RandomStepsKeepCountsAndUndoExact) {
  fixture(0, 0);
  Preset p = sched_preset_by_id(s_, "p");
  p.bury_new_siblings = p.bury_review_siblings = false;  // the session buries, not the queue
  sched_save_preset(s_, p);
  // Notes are shared within and across the lists: r00, r09, r18, n00, n07 and n14 all belong to
  // N0, so one answer can bury cards in both.
  for (int i = 0; i < 25; ++i) review_card(two("r", i), k_.today - 25 + i, "N" + std::to_string(i % 9));
  for (int i = 0; i < 15; ++i) new_card(two("n", i), "N" + std::to_string(i % 7));
  // Due from two minutes ago to two minutes ahead, so some are ready at once and others only
  // later.
  for (int i = 0; i < 5; ++i) learning_card(two("l", i), k_.now_ms + (i - 2) * kMinute);
  start();
  // Switched on after the start, when siblings already sit side by side in the lists.
  S_.bury_new = S_.bury_review = true;
  std::map<std::string, json> deleted;
  std::vector<SessionSnapshot> before;  // the session before each undoable answer
  // The standard fixes the output of mt19937 for a seed, so a failing step number can be
  // reproduced.
  std::mt19937 rng(7);
  // Counts the slow way, asking the store about each id from the position on, as a check on the
  // counts the session reports.
  const auto recount = [&](const Ids& ids, uint64_t pos) {
    int32_t n = 0;
    for (uint64_t i = pos; i < ids.size(); ++i) n += store_get(s_, "cards", ids[i]) ? 1 : 0;
    return n;
  };
  for (int step = 0; step < 300; ++step) {
    const unsigned op = rng() % 10;
    if (op < 5) {
      const std::string id = next();
      if (!id.empty()) {
        // Must follow next(), which may itself sort the learning list or step over deleted cards;
        // undo returns to the state after that.
        before.push_back(queue_snapshot(S_));
        answer(id, static_cast<int>(rng() % 4));
        // Forgets the oldest snapshot just as the session forgets its oldest undo, so the two
        // lists stay paired from the back.
        if (before.size() > kSessionUndoLimit) before.erase(before.begin());
      } else {
        // Nothing can be shown, so time moves on and waiting learning cards can fall due.
        k_ = later(k_, 10 * kMinute);
      }
    } else if (op < 7 && !before.empty()) {
      ASSERT_FALSE(queue_undo(S_, s_).empty());
      // Drops made since that answer are undone with it, because the lists must equal the snapshot
      // from before it.
      const SessionSnapshot& want = before.back();
      ASSERT_EQ(S_.new_ids, want.new_ids) << step;
      ASSERT_EQ(S_.review_ids, want.review_ids) << step;
      ASSERT_EQ(S_.new_pos, want.new_pos) << step;
      ASSERT_EQ(S_.review_pos, want.review_pos) << step;
      ASSERT_EQ(S_.answered, want.answered) << step;
      ASSERT_EQ(S_.learning.size(), want.learning.size()) << step;
      for (size_t i = 0; i < want.learning.size(); ++i) {
        ASSERT_EQ(S_.learning[i].card_id, want.learning[i].card_id) << step;
        ASSERT_EQ(S_.learning[i].due_at, want.learning[i].due_at) << step;
      }
      before.pop_back();
    } else if (op == 7) {
      const std::vector<json*> cards = store_list(s_, "cards");
      const std::string id = json_get_string(*cards[rng() % cards.size()], "id");
      // Copied before the removal so that a later step can put the same card back.
      deleted[id] = *store_get(s_, "cards", id);
      store_remove(s_, "cards", id);
    } else if (op == 8 && !deleted.empty()) {
      auto it = deleted.begin();
      std::advance(it, rng() % deleted.size());
      store_put(s_, "cards", it->second);
      deleted.erase(it);
    } else if (op == 9) {
      const Ids& ids = rng() % 2 ? S_.review_ids : S_.new_ids;
      // The id is copied because ids refers to the session's own list, which the call may erase
      // from. Any index may come up, including one already passed.
      if (!ids.empty()) queue_drop_card(S_, std::string(ids[rng() % ids.size()]));
    }
    const DueCounts c = queue_remaining_counts(S_, s_);
    ASSERT_EQ(c.new_cards, recount(S_.new_ids, S_.new_pos)) << step;
    ASSERT_EQ(c.review, recount(S_.review_ids, S_.review_pos)) << step;
    // Compared with the length of the learning list, not with the store.
    ASSERT_EQ(c.learning, static_cast<int32_t>(S_.learning.size())) << step;
  }
}

}  // namespace
