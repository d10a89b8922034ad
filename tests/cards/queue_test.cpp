/*
 * Checks which new, review and learning cards a deck offers on a given day, in what order, and how
 * many the due counts report. Each test fills a store through the fixture's helpers, gathers a
 * queue with the fixture's clock and compares ids or sizes. The helpers date cards and log entries
 * by today_ while the gathering reads k_, so both must name the same day. Table tests start every
 * case with an empty store, so nothing logged in one case uses up the limits of the next.
 */
#include "cards/sched/queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "core/timeid.h"

#include "support/sched_clock.h"
#include "support/scoped_tz.h"

namespace {

using Ids = std::vector<std::string>;

// The same wall-clock time on the next calendar day.
SchedClock next_day(const SchedClock& k) {
  SchedClock n;
  n.today = k.today + 1;
  // Adds a calendar day, not 24 hours. From noon on 29 March 2025 in Berlin this is 23 hours,
  // because the clocks go forward in between.
  n.now_ms = sched_add_local_days_ms(k.now_ms, 1);
  n.today_start_ms = sched_local_midnight_ms(n.today);
  return n;
}

class Queue : public ::testing::Test {
 protected:
  // Must stay ahead of k_: members are initialised in the order they are declared, and the clock
  // is worked out in this zone.
  ScopedTz tz_{"Europe/Berlin"};
  Store s_;
  SchedClock k_ = clock_at(2025, 3, 29, 12, 0);
  // A copy, which does not follow k_. A test that sets another clock has to set this again before
  // it adds cards.
  int32_t today_ = k_.today;

  void put(const char* coll, json rec) { store_put(s_, coll, rec); }
  // The edit gets a Preset with default values and the id already set, so a test names only the
  // fields it is about.
  void preset(const std::string& id, const std::function<void(Preset&)>& edit) {
    Preset p;
    p.id = id;
    edit(p);
    sched_save_preset(s_, p);
  }
  void deck(const std::string& id, const std::string& name, const std::string& preset_id = "") {
    json d = {{"id", id}, {"name", name}};
    // Without a preset the field is left out altogether, not stored as an empty id.
    if (!preset_id.empty()) d["preset_id"] = preset_id;
    put("decks", d);
  }
  void card(const std::string& id, const std::string& deck_id, int state, int due, const json& extra = json::object()) {
    json c = {{"id", id}, {"deck_id", deck_id}, {"state", state}, {"due", due}};
    c["first_day"] = state == kCardNew ? -1 : today_ - 30;
    // Merged last, so extra can replace any of the fields above, first_day included.
    c.update(extra);
    put("cards", c);
  }
  void new_cards(const std::string& prefix, const std::string& deck_id, int n) {
    // Counting from 100 keeps all numbers at three digits, so the ids sort as text in the same
    // order as by number.
    for (int i = 0; i < n; ++i) card(prefix + std::to_string(100 + i), deck_id, kCardNew, today_);
  }
  void log(const std::string& card_id, const std::string& deck_id, int state, int kind = 0, int day_offset = 0,
           const std::string& note = "") {
    // The time is now even when day_offset points to another day, so only the day field can tell
    // yesterday's entry from today's.
    put("revlog", {{"card", card_id}, {"deck", deck_id}, {"note", note}, {"state", state}, {"kind", kind},
                   {"day", today_ + day_offset}, {"at", k_.now_ms}});
  }
  QueueResult gather(const std::string& deck_id, int32_t new_limit = -1) {
    return queue_gather(s_, deck_id, k_, new_limit);
  }
  Ids learning_ids(const QueueResult& q) {
    Ids out;
    for (const LearningEntry& l : q.learning) out.push_back(l.card_id);
    return out;
  }
};

}  // namespace

TEST_F(Queue, NewLimitsUpTheDeckTree) {
  // The parent has 5 new cards and a limit of 20, the child 30 cards and a limit of 10. With 8
  // logged in the child, 10 - 8 leaves it 2, and the parent shows its 5 and those 2, within its
  // own 20 - 8 = 12. With 20 logged in the parent its limit is used up, yet the child opened by
  // itself still gives 10.
  struct Case {
    const char* what;
    int32_t override_limit;
    int logged_in_child;
    int logged_in_parent;
    size_t parent;
    size_t child;
  } cases[] = {
      {"child keeps 10, parent keeps its 5 and those 10", -1, 0, 0, 15, 10},
      {"8 introduced in the child count against both", -1, 8, 0, 7, 2},
      {"a used-up parent shows nothing although the child has room", -1, 0, 20, 0, 10},
      {"override 0 gathers no new cards", 0, 0, 0, 0, 0},
      {"override 5 caps every level", 5, 0, 0, 5, 5},
      {"override 5 less the subtree's 3 of today", 5, 3, 0, 2, 2},
  };
  for (const Case& c : cases) {
    s_ = Store();
    preset("p20", [](Preset& p) { p.new_per_day = 20; });
    preset("p10", [](Preset& p) { p.new_per_day = 10; });
    deck("dp", "Parent", "p20");
    deck("dc", "Parent::Child", "p10");
    new_cards("p", "dp", 5);
    new_cards("c", "dc", 30);
    // These cards exist only in the log, so the used part of a limit has to come from the entries
    // and their deck. Each has its own id because a card counts once.
    for (int i = 0; i < c.logged_in_child; ++i) log("xc" + std::to_string(i), "dc", kCardNew);
    for (int i = 0; i < c.logged_in_parent; ++i) log("xp" + std::to_string(i), "dp", kCardNew);
    EXPECT_EQ(gather("dp", c.override_limit).new_ids.size(), c.parent) << c.what;
    EXPECT_EQ(gather("dc", c.override_limit).new_ids.size(), c.child) << c.what;
  }
}

TEST_F(Queue, TodaysLogCountsAgainstTheLimits) {
  struct Entry {
    std::string card;
    int state;
    int kind;
    int day_offset;
  };
  // Both limits are 5. Three entries of the new card "a" take one place, leaving 4 new cards; two
  // answers of the review card "b" take two, leaving 3 reviews.
  struct Case {
    const char* what;
    std::vector<Entry> log;
    size_t new_count;  // of new_per_day 5
    size_t reviews;    // of reviews_per_day 5
  } cases[] = {
      {"nothing today", {}, 5, 5},
      {"a new card through three learning steps counts once", {{"a", 0, 0, 0}, {"a", 0, 0, 0}, {"a", 1, 0, 0}}, 4, 5},
      {"a review card answered twice counts twice", {{"b", 2, 1, 0}, {"b", 2, 1, 0}}, 5, 3},
      {"relearning answers count nothing", {{"c", 3, 2, 0}, {"c", 3, 2, 0}}, 5, 5},
      {"practice and manual entries count nothing", {{"d", 0, 3, 0}, {"e", 2, 3, 0}, {"f", 0, 4, 0}, {"g", 2, 4, 0}},
       5, 5},
      {"yesterday counts nothing", {{"h", 0, 0, -1}, {"i", 2, 1, -1}}, 5, 5},
  };
  for (const Case& c : cases) {
    s_ = Store();
    preset("p5", [](Preset& p) {
      p.new_per_day = 5;
      p.reviews_per_day = 5;
    });
    deck("d", "Deck", "p5");
    new_cards("n", "d", 10);
    // Ten reviews, all due today or earlier: more than the limit, so the size of the result shows
    // exactly what is left of it.
    for (int i = 0; i < 10; ++i) card("r" + std::to_string(i), "d", kCardReview, today_ - i);
    for (const Entry& e : c.log) log(e.card, "d", e.state, e.kind, e.day_offset);
    const QueueResult q = gather("d");
    EXPECT_EQ(q.new_ids.size(), c.new_count) << c.what;
    EXPECT_EQ(q.review_ids.size(), c.reviews) << c.what;
  }
}

TEST_F(Queue, CandidatesByStateDueSuspensionAndBurial) {
  deck("d", "Deck");
  // Three hours ahead is 15:00 the same day. A learning card due then is already listed, with its
  // own time.
  const int64_t later = k_.now_ms + 3 * 3600000LL;
  card("n-plain", "d", kCardNew, today_);
  // The due day does not hold a new card back, while a review due tomorrow has to wait.
  card("n-future", "d", kCardNew, today_ + 100);
  card("n-susp", "d", kCardNew, today_, {{"suspended", true}});
  card("n-susp-num", "d", kCardNew, today_, {{"suspended", 1}});  // not a boolean: not suspended
  card("n-buried", "d", kCardNew, today_, {{"buried", today_}});
  card("n-buried-old", "d", kCardNew, today_, {{"buried", today_ - 1}});
  card("r-due", "d", kCardReview, today_);
  card("r-overdue", "d", kCardReview, today_ - 3);
  card("r-tomorrow", "d", kCardReview, today_ + 1);
  // The field holds the last day of the burial: today or a later day hides the card, yesterday no
  // longer does.
  card("r-buried", "d", kCardReview, today_, {{"buried", today_ + 2}});
  card("l-later", "d", kCardLearning, today_, {{"due_at", later}});
  card("l-zero", "d", kCardRelearning, today_, {{"due_at", 0}});
  // Due at 15:00 tomorrow, so it is left out, although learning cards due later today are in.
  card("l-tomorrow", "d", kCardLearning, today_ + 1, {{"due_at", later + 86400000LL}});
  card("x-nodeck", "nowhere", kCardNew, today_);

  const QueueResult q = gather("d");
  // None of these cards sets created_at; the new ones are expected in the order they were put,
  // which is not the order of their ids.
  EXPECT_EQ(q.new_ids, (Ids{"n-plain", "n-future", "n-susp-num", "n-buried-old"}));
  EXPECT_EQ(q.review_ids, (Ids{"r-overdue", "r-due"}));
  EXPECT_EQ(learning_ids(q), (Ids{"l-zero", "l-later"}));
  // A learning card with time 0 is reported as due now, which also puts it ahead of the one due in
  // three hours.
  EXPECT_EQ(q.learning[0].due_at, k_.now_ms);
  EXPECT_EQ(q.learning[1].due_at, later);
}

TEST_F(Queue, Orders) {
  // Each order gives a different sequence for the same three cards, so applying the wrong one
  // cannot pass. Difficulty puts the highest first, retrievability the card least likely to be
  // recalled.
  struct Case {
    const char* review_order;
    Ids reviews;
  } cases[] = {
      {"due", {"rc", "ra", "rb"}},
      {"difficulty", {"rb", "rc", "ra"}},
      {"retrievability", {"rb", "ra", "rc"}},
  };
  for (const Case& c : cases) {
    s_ = Store();
    preset("p", [&](Preset& p) { p.review_order = c.review_order; });
    deck("d", "Deck", "p");
    // New: created_at, then ord, then id.
    card("n1", "d", kCardNew, today_, {{"created_at", 50}, {"ord", 0}});
    card("n2", "d", kCardNew, today_, {{"created_at", 10}, {"ord", 1}});
    card("n4", "d", kCardNew, today_, {{"created_at", 10}, {"ord", 0}});
    // Equal to n4 in created_at and ord and put after it, so only the comparison of ids can bring
    // it to the front.
    card("n3", "d", kCardNew, today_, {{"created_at", 10}, {"ord", 0}});
    // Reviews: due rc < ra < rb; diff rb > rc > ra; recall rb < ra < rc.
    card("ra", "d", kCardReview, today_ - 2, {{"diff", 3.0}, {"stab", 20.0}, {"last_review", today_ - 10}});
    // All three were last reviewed ten days ago, so stab alone decides recall: 2 is the weakest,
    // then 20, then 200.
    card("rb", "d", kCardReview, today_ - 1, {{"diff", 9.0}, {"stab", 2.0}, {"last_review", today_ - 10}});
    card("rc", "d", kCardReview, today_ - 5, {{"diff", 6.0}, {"stab", 200.0}, {"last_review", today_ - 10}});
    const QueueResult q = gather("d");
    EXPECT_EQ(q.new_ids, (Ids{"n3", "n4", "n2", "n1"})) << c.review_order;
    EXPECT_EQ(q.review_ids, c.reviews) << c.review_order;
  }

  // An order name the queue does not know sorts by due day.
  std::vector<QueueEntry> entries(3);
  entries[0].id = "b", entries[0].due = 4;
  entries[1].id = "a", entries[1].due = 4;
  entries[2].id = "c", entries[2].due = 1;
  // The sort rearranges these pointers, not the entries. The vector must not grow while they are
  // in use, or they would dangle.
  std::vector<QueueEntry*> refs = {&entries[0], &entries[1], &entries[2]};
  Preset p;
  p.review_order = "ease";
  queue_order_reviews(s_, refs, p, k_);
  // c is due first, on day 4 - 3 = 1; a and b share day 4 and are ordered by id.
  EXPECT_EQ((Ids{refs[0]->id, refs[1]->id, refs[2]->id}), (Ids{"c", "a", "b"}));
}

TEST_F(Queue, SiblingsAreBuriedAfterTheLimits) {
  // With both flags on, the limit leaves 4 - 1 = 3 reviews: r-b, r-c1 and r-c2. Then r-b goes
  // because note B has a learning card, and r-c2 because r-c1 comes first; r-e does not move up
  // into the gap. Among the new cards, n-answered goes because note A was answered today and n-c
  // because r-c1 is shown.
  struct Case {
    bool bury_new;
    bool bury_reviews;
    Ids news;
    Ids reviews;
  } cases[] = {
      {true, true, {"n-free", "n-practised"}, {"r-c1"}},
      {false, false, {"n-answered", "n-free", "n-practised", "n-c"}, {"r-b", "r-c1", "r-c2"}},
      // Reviews that are not buried leave their notes free for new cards.
      {true, false, {"n-free", "n-practised", "n-c"}, {"r-b", "r-c1", "r-c2"}},
  };
  for (const Case& c : cases) {
    s_ = Store();
    preset("p", [&](Preset& p) {
      p.bury_new_siblings = c.bury_new;
      p.bury_review_siblings = c.bury_reviews;
      p.reviews_per_day = 4;  // one used by today's answer of note A
    });
    deck("d", "Deck", "p");
    card("n-answered", "d", kCardNew, today_, {{"note_id", "A"}, {"created_at", 1}});
    card("n-free", "d", kCardNew, today_, {{"note_id", "F"}, {"created_at", 2}});
    card("n-practised", "d", kCardNew, today_, {{"note_id", "P"}, {"created_at", 3}});
    card("n-c", "d", kCardNew, today_, {{"note_id", "C"}, {"created_at", 4}});
    log("other-a", "d", kCardReview, kRevlogReview, 0, "A");
    // A practice entry does not count as an answer of the note, so n-practised stays in every
    // case.
    log("other-p", "d", kCardReview, kRevlogPractice, 0, "P");
    card("l-b", "d", kCardLearning, today_, {{"note_id", "B"}, {"due_at", k_.now_ms}});
    card("r-b", "d", kCardReview, today_ - 9, {{"note_id", "B"}});
    card("r-c1", "d", kCardReview, today_ - 8, {{"note_id", "C"}});
    card("r-c2", "d", kCardReview, today_ - 7, {{"note_id", "C"}});
    card("r-e", "d", kCardReview, today_ - 6, {{"note_id", "E"}});  // cut by the limit before burying
    const QueueResult q = gather("d");
    EXPECT_EQ(q.new_ids, c.news) << c.bury_new << c.bury_reviews;
    EXPECT_EQ(q.review_ids, c.reviews) << c.bury_new << c.bury_reviews;
  }
}

TEST_F(Queue, AllDecksAndDeckTree) {
  preset("by-diff", [](Preset& p) { p.review_order = "difficulty"; });
  deck("da", "Alpha", "by-diff");
  card("a-new", "da", kCardNew, today_, {{"created_at", 20}});
  card("a-easy", "da", kCardReview, today_ - 9, {{"diff", 2.0}});
  card("a-hard", "da", kCardReview, today_, {{"diff", 9.0}});

  // One top-level deck: its own order stays.
  QueueResult q = gather("");
  // Highest diff first, the deck's own order, although the preset returned for all decks is the
  // default one.
  EXPECT_EQ(q.review_ids, (Ids{"a-hard", "a-easy"}));
  EXPECT_EQ(q.preset.id, kDefaultPresetId);
  EXPECT_EQ(gather("da").preset.id, "by-diff");

  // Several top-level decks: joined and reordered by the default preset.
  deck("db", "Beta");
  card("b-new", "db", kCardNew, today_, {{"created_at", 10}});
  card("b-rev", "db", kCardReview, today_ - 4);
  q = gather("");
  EXPECT_EQ(q.new_ids, (Ids{"b-new", "a-new"}));
  // Now by due day: nine days ago, four days ago, today. The difficulty order of the first deck no
  // longer shows.
  EXPECT_EQ(q.review_ids, (Ids{"a-easy", "b-rev", "a-hard"}));

  q = gather("no-such-deck");
  EXPECT_TRUE(q.new_ids.empty() && q.review_ids.empty() && q.learning.empty());
  EXPECT_EQ(q.preset.id, kDefaultPresetId);

  // Two decks named alike: the later id holds the name and gets the sub-deck.
  deck("dl1", "Lang");
  // Names are compared without regard to case, so "Lang", "lang" and the first part of
  // "LANG::Verbs" are the same deck name.
  deck("dl2", "lang");
  deck("dl3", "LANG::Verbs");
  card("verb", "dl3", kCardNew, today_);
  card("verb-learn", "dl3", kCardLearning, today_, {{"due_at", k_.now_ms}});
  EXPECT_EQ(gather("dl2").new_ids, Ids{"verb"});
  EXPECT_EQ(learning_ids(gather("dl2")), Ids{"verb-learn"});
  EXPECT_TRUE(gather("dl1").new_ids.empty());
  EXPECT_TRUE(gather("dl1").learning.empty());
  // Over all decks the card must appear once, not once for each of the two decks with that name.
  EXPECT_EQ(learning_ids(gather("")), Ids{"verb-learn"});
}

TEST_F(Queue, RandomOrderIsStableWithinADayAndChangesTheNext) {
  // The local day of 26 October 2025 has 25 hours here; 24 hours after its
  // first minutes is still the same date.
  k_ = clock_at(2025, 10, 26, 0, 30);
  // The card helper dates cards by today_, which still holds the March day until it is set here.
  today_ = k_.today;
  const SchedClock tomorrow = next_day(k_);
  // 24 hours after 00:30 is 23:30 on the same date, which is why the next day has to come from the
  // calendar.
  ASSERT_EQ(day_from_ms(k_.now_ms + 86400000LL), k_.today);
  ASSERT_EQ(day_from_ms(tomorrow.now_ms), k_.today + 1);

  preset("rnd", [](Preset& p) {
    p.new_order = "random";
    p.review_order = "random";
  });
  deck("d", "Deck", "rnd");
  Ids sorted_new, sorted_rev;
  for (int i = 0; i < 20; ++i) {
    // Two-digit numbers make text order equal to creation order, so the sorted lists are also what
    // an order without shuffling would give for the new cards.
    const std::string n = "n" + std::to_string(10 + i), r = "r" + std::to_string(10 + i);
    card(n, "d", kCardNew, today_, {{"created_at", i}});
    card(r, "d", kCardReview, today_);
    sorted_new.push_back(n);
    sorted_rev.push_back(r);
  }

  const QueueResult a = gather("d");
  // Seven hours later it is 06:30, as the hour gained at the clock change is counted in. The day
  // is the same, so the shuffle must be too.
  k_.now_ms += 7 * 3600000LL;  // later the same day: a new index, the same order
  const QueueResult b = gather("d");
  // Same store, only the clock differs, so a changed order can come from the day alone.
  const QueueResult c = queue_gather(s_, "d", tomorrow, -1);
  EXPECT_EQ(a.new_ids, b.new_ids);
  EXPECT_EQ(a.review_ids, b.review_ids);
  EXPECT_NE(a.new_ids, c.new_ids);
  EXPECT_NE(a.review_ids, c.review_ids);
  EXPECT_NE(a.new_ids, sorted_new);
  EXPECT_NE(a.review_ids, sorted_rev);
  // Sorting both days' results back must give the full set: the shuffle may not lose or repeat a
  // card. This also needs default limits of at least 20.
  for (const QueueResult* q : {&a, &c}) {
    Ids n = q->new_ids, r = q->review_ids;
    std::sort(n.begin(), n.end());
    std::sort(r.begin(), r.end());
    EXPECT_EQ(n, sorted_new);
    EXPECT_EQ(r, sorted_rev);
  }

  EXPECT_EQ(queue_shuffle_seed(20480, "new"), queue_shuffle_seed(20480, "new"));
  EXPECT_NE(queue_shuffle_seed(20480, "new"), queue_shuffle_seed(20480, "rev"));
  EXPECT_NE(queue_shuffle_seed(20480, "new"), queue_shuffle_seed(20481, "new"));
  // Negative days must keep their sign in the seed, or the day before day 0 would shuffle like the
  // day after it.
  EXPECT_NE(queue_shuffle_seed(-1, "new"), queue_shuffle_seed(1, "new"));
}

TEST_F(Queue, DueCountsFollowTheStore) {
  preset("p3", [](Preset& p) { p.new_per_day = 3; });
  deck("d", "Deck", "p3");
  new_cards("n", "d", 5);
  card("r", "d", kCardReview, today_);
  card("l", "d", kCardLearning, today_, {{"due_at", k_.now_ms + 60000}});

  DueCounts dc = queue_due_counts(s_, "d", k_, -1);
  // Five new cards cut to the preset's 3. The override of 1 below replaces that limit, while the
  // empty deck id still keeps it.
  EXPECT_EQ(dc.new_cards, 3);
  EXPECT_EQ(dc.learning, 1);
  EXPECT_EQ(dc.review, 1);
  EXPECT_EQ(queue_due_counts(s_, "d", k_, 1).new_cards, 1);
  EXPECT_EQ(queue_due_counts(s_, "", k_, -1).new_cards, 3);

  // Put after the counts were first read, so an answer kept from before would still say 1.
  card("r2", "d", kCardReview, today_ - 1);
  dc = queue_due_counts(s_, "d", k_, -1);
  EXPECT_EQ(dc.review, 2);
  // The learning card was due one minute after noon the day before and is still counted, not
  // dropped when the day changes.
  EXPECT_EQ(queue_due_counts(s_, "d", next_day(k_), -1).learning, 1);
}
