// The queue index, the review-log index, the cards-per-deck tally and the
// deck counts follow the store change by change, also after being built on
// another thread and handed over with the store; after every random
// operation they must give what a fresh build gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cards/deck_counts.h"
#include "cards/preload.h"
#include "cards/sched/answer.h"
#include "cards/sched/queue.h"
#include "cards/sched/revlog_index.h"
#include "core/timeid.h"

#include "support/sched_clock.h"
#include "support/scoped_tz.h"

namespace {

// The tests index this list with pick(5), so adding or removing a deck means changing that number
// in add_note and in the move operation.
const std::vector<std::string> kDecks = {"a", "ab", "ac", "d", "dd"};

// Plain text, so that a failed comparison prints the very list or count that differs. The order of
// the lines is part of the result.
struct Snapshot {
  std::vector<std::string> lines;
  bool operator==(const Snapshot&) const = default;
};

// Every deck's lists and counts, with and without a new-card override, and
// every card's review log.
Snapshot snapshot(Store& s, const SchedClock& k) {
  Snapshot out;
  std::vector<std::string> decks = kDecks;
  // The empty id asks for all decks together and "nodeck" names none of them, so both special
  // answers are compared too.
  decks.push_back("");
  decks.push_back("nodeck");
  for (const int32_t limit : {-1, 2}) {
    for (const std::string& d : decks) {
      const QueueResult q = queue_gather(s, d, k, limit);
      std::string line = d + "/" + std::to_string(limit) + " " + q.preset.id + " new:";
      for (const std::string& id : q.new_ids) line += " " + id;
      line += " rev:";
      for (const std::string& id : q.review_ids) line += " " + id;
      line += " learn:";
      for (const LearningEntry& l : q.learning) line += " " + l.card_id + "@" + std::to_string(l.due_at);
      const DueCounts c = queue_due_counts(s, d, k, limit);
      line += " counts: " + std::to_string(c.new_cards) + " " + std::to_string(c.learning) + " " +
              std::to_string(c.review);
      out.lines.push_back(line);
    }
  }
  for (const std::string& d : decks) {
    const DeckCounts c = deck_card_counts(s, d, k.today);
    out.lines.push_back("deck " + d + ": " + std::to_string(c.card_count) + " " + std::to_string(c.due_count) + " " +
                        std::to_string(c.new_count) + " " + std::to_string(c.seen_count));
  }
  const auto& tally = deck_card_tally(s);
  // Copied into an ordered map, so that the text depends on the tally's contents and not on the
  // order in which it happens to iterate.
  std::map<std::string, int32_t> per_deck(tally.begin(), tally.end());
  std::string line = "tally:";
  for (const auto& [deck, n] : per_deck) line += " " + deck + "=" + std::to_string(n);
  out.lines.push_back(line);
  // The log lines must stay last, one for each listed card: the random test cuts them off the end
  // by the number of cards.
  for (const json* c : store_list(s, "cards")) {
    const std::string id = json_get_string(*c, "id");
    std::string line = "log " + id + ":";
    for (const json* r : sched_card_revlog(s, id)) line += " " + json_get_string(*r, "id");
    out.lines.push_back(line);
  }
  return out;
}

// The same read from a thread whose caches start empty.
Snapshot fresh_snapshot(Store& s, const SchedClock& k) {
  Snapshot out;
  // The join comes before the return, so out is complete and the store is not read while the
  // caller goes on to change it.
  std::thread([&] { out = snapshot(s, k); }).join();
  return out;
}

// Every card's log, read from the whole collection.
std::vector<std::string> scanned_logs(Store& s) {
  std::vector<std::string> out;
  for (const json* c : store_list(s, "cards")) {
    const std::string id = json_get_string(*c, "id");
    std::vector<json*> log = store_list(s, "revlog", [&](const json& r) { return json_get_string(r, "card") == id; });
    // The sort has to be stable: entries with equal times keep their store order. Times 5, 3, 5
    // become 3, 5, 5 with the first 5 still ahead of the second.
    std::stable_sort(log.begin(), log.end(), [](const json* a, const json* b) {
      return json_get_int64(*a, "at", 0) < json_get_int64(*b, "at", 0);
    });
    std::string line = "log " + id + ":";
    for (const json* r : log) line += " " + json_get_string(*r, "id");
    out.push_back(line);
  }
  return out;
}

// What an undo needs: the id of the log entry the answer wrote, and a copy of the card as it was
// before.
struct Answered {
  std::string revlog_id;
  json card_before;
};

class QueueFollow : public ::testing::Test {
 protected:
  // Declared before the clock because members are initialised in this order, and clock_at has to
  // work out the local time in this zone.
  ScopedTz tz_{"Europe/Berlin"};
  Store s_;
  // The day before Berlin puts its clocks forward, so the first "next day" step enters a day of 23
  // hours.
  SchedClock k_ = clock_at(2025, 3, 29, 9, 0);
  // A fixed seed lets a failing step be reached again. One more or one less draw anywhere shifts
  // every operation after it.
  std::mt19937 rng_{20250329};
  int notes_ = 0;

  // Gives 0 to n - 1. n must be above zero, as the remainder by zero is undefined; callers check
  // for an empty list first.
  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  // Returns an empty id when no card is left, which the operations on a card test for before they
  // use it.
  std::string random_card() {
    std::vector<json*> cards = store_list(s_, "cards");
    return cards.empty() ? std::string() : json_get_string(*cards[pick(static_cast<int>(cards.size()))], "id");
  }

  void preset(const std::string& id, int new_per_day, int reviews_per_day, const std::string& order, bool bury) {
    // Starts from a default Preset, so saving an id again also resets the fields not set here. One
    // flag drives both kinds of burying, and new cards are shuffled only when reviews are.
    Preset p;
    p.id = id;
    p.new_per_day = new_per_day;
    p.reviews_per_day = reviews_per_day;
    p.review_order = order;
    p.new_order = order == "random" ? "random" : "added";
    p.bury_new_siblings = bury;
    p.bury_review_siblings = bury;
    sched_save_preset(s_, p);
  }

  // A note of one or two cards in a random deck and state.
  void add_note() {
    // The counter only goes up, so a note added after deletions never reuses an earlier id.
    const std::string note = "n" + std::to_string(100 + notes_++);
    const int cards = 1 + pick(2);
    for (int i = 0; i < cards; ++i) {
      const int state = pick(4);
      // Due days run from three days ago to two days ahead (-3 + 0 to 5). Only 50 creation times
      // exist, so equal ones are likely and the tie-breaks get used.
      json c = {{"id", note + "c" + std::to_string(i)}, {"note_id", note}, {"deck_id", kDecks[pick(5)]},
                {"ord", i},  {"state", state},      {"due", k_.today - 3 + pick(6)},
                {"created_at", 1000 + pick(50)}};
      c["first_day"] = state == kCardNew ? -1 : k_.today - 40;
      if (state != kCardNew) {
        c["interval"] = 1 + pick(20);
        c["last_review"] = k_.today - pick(20);
        // About half of the cards that are not new go without stab and diff, so the orders based
        // on them also meet cards that lack both.
        if (pick(2)) {
          c["stab"] = 1.0 + pick(30);
          c["diff"] = 1.0 + pick(9);
        }
      }
      if (state == kCardLearning || state == kCardRelearning) {
        // One in three gets 0 as its time; the others fall between 30 minutes before now and 29
        // minutes after it, so steps that move the clock pass some of them.
        c["due_at"] = pick(3) == 0 ? 0 : k_.now_ms + (pick(60) - 30) * 60000;
      }
      store_put(s_, "cards", c);
      if (state != kCardNew) {
        // Dated 40 days back like first_day, so this entry gives the card a history without using
        // up any of today's limits.
        json r = {{"card", c["id"]}, {"deck", c["deck_id"]}, {"note", note}, {"state", kCardNew}, {"kind", 0},
                  {"grade", 3},      {"day", k_.today - 40}, {"at", k_.now_ms - 40LL * 86400000}};
        store_put(s_, "revlog", r);
      }
    }
  }
};

TEST_F(QueueFollow, RandomOperationsMatchAFreshBuild) {
  json decks[] = {{{"id", "a"}, {"name", "A"}, {"preset_id", "p1"}},
                  {{"id", "ab"}, {"name", "A::B"}, {"preset_id", "p2"}},
                  {{"id", "ac"}, {"name", "A::C"}},
                  {{"id", "d"}, {"name", "D"}, {"preset_id", "p3"}},
                  {{"id", "dd"}, {"name", "d"}, {"preset_id", "p2"}}};  // same name: only one takes part
  for (json& d : decks) store_put(s_, "decks", d);
  preset("p1", 3, 4, "due", true);
  preset("p2", 2, 3, "retrievability", true);
  preset("p3", 5, 2, "random", false);
  for (int i = 0; i < 30; ++i) add_note();

  std::vector<Answered> answered;
  AnswerInfo info;
  info.device_name = "laptop";
  for (int step = 0; step < 400; ++step) {
    // The number sets the odds: 6 of 22 for an answer, 2 for an undo. When a condition fails, the
    // later ones are still tried: 3 with no card left becomes an undo if answers are stored,
    // otherwise nothing.
    const int op = pick(22);
    const std::string card = random_card();
    std::string what;
    if (op < 6 && !card.empty()) {
      what = "answer";
      // A copy, not a reference: the answer changes the stored record, and the undo needs the old
      // one.
      const json before = *store_get(s_, "cards", card);
      const SchedOutcome out = sched_answer_card(s_, card, pick(4), k_, info);
      answered.push_back({json_get_string(out.changes, "revlog_id"), before});
    } else if (op < 8 && !answered.empty()) {
      what = "undo";
      // Takes back the latest answer first. Its card may have been moved, suspended or deleted
      // since, so the undo is also tried on cards in a changed state.
      sched_undo_answer(s_, answered.back().revlog_id, answered.back().card_before, "laptop");
      answered.pop_back();
    } else if (op == 8 && !card.empty()) {
      what = "bury";
      // Two times in three the card is buried for today; otherwise the day is -1, long past.
      sched_set_buried(s_, card, pick(3) ? k_.today : -1);
    } else if (op == 9 && !card.empty()) {
      what = "suspend";
      sched_set_suspended(s_, card, pick(2) == 0);
    } else if (op == 10 && !card.empty()) {
      what = "forget";
      sched_forget_card(s_, card, k_.today);
    } else if (op == 11 && !card.empty()) {
      what = "set due";
      sched_set_due_date(s_, card, k_.today - 1 + pick(3), k_.today);
    } else if (op == 12 && !card.empty()) {
      what = "move";
      (*store_get(s_, "cards", card))["deck_id"] = kDecks[pick(5)];
      // The line above writes into the record directly, so this call is what tells the store about
      // the change. Without it the caches would have nothing to follow.
      store_touch(s_, "cards", card);
    } else if (op == 13 && !card.empty()) {
      what = "delete";
      store_remove(s_, "cards", card);
    } else if (op == 14) {
      what = "add note";
      add_note();
    } else if (op == 15) {
      what = "minutes later";
      k_.now_ms += 60000LL * (1 + pick(30));
    } else if (op == 16 && pick(4) == 0) {
      what = "next day";
      k_.today += 1;
      k_.today_start_ms = sched_local_midnight_ms(k_.today);
      // Nine hours after midnight, not nine o'clock: on 30 March 2025 the skipped hour makes it
      // 10:00.
      k_.now_ms = k_.today_start_ms + 9 * 3600000LL;
      // Undo only ever reaches back to answers of the same day.
      answered.clear();
    } else if (op == 17 && pick(3) == 0) {
      what = "preset change";
      preset("p2", 1 + pick(4), 1 + pick(4), pick(2) ? "retrievability" : "difficulty", pick(2) == 0);
    } else if (op == 18) {
      what = "old log deleted";
      std::vector<json*> logs = store_list(s_, "revlog");
      // This may remove the entry of an answer still waiting in answered, so a later undo can meet
      // a log entry that is already deleted.
      if (!logs.empty()) store_remove(s_, "revlog", json_get_string(*logs[pick(static_cast<int>(logs.size()))], "id"));
    } else if (op == 19) {
      what = "built on another thread, handed over with the store";
      CardsPreload built;
      // The build has to finish before the store moves, and the store must be back in s_ before
      // the result is adopted for it.
      std::thread([&] { built = cards_preload(s_, k_); }).join();
      Store elsewhere;
      elsewhere = std::move(s_);  // as the loaded store moves into the App's
      s_ = std::move(elsewhere);
      cards_preload_adopt(s_, std::move(built));
    } else if (op == 21 && pick(2) == 0) {
      what = "built over a copy: not taken over";
      CardsPreload built;
      {
        // The copy is destroyed at the end of this block, before the adopt call. A result taken
        // over for s_ would then describe records that no longer exist.
        Store copy = s_;
        std::thread([&] { built = cards_preload(copy, k_); }).join();
      }
      cards_preload_adopt(s_, std::move(built));
    } else if (op == 20 && pick(3) == 0) {
      what = "tombstones purged";
      s_.dirty.clear();
      store_purge_tombstones(s_, INT64_MAX);
    } else {
      what = "nothing";
    }
    // Read at every step on the same thread, so these caches live through the whole run and take
    // each change in turn, while the fresh ones know only the final state.
    const Snapshot followed = snapshot(s_, k_);
    const Snapshot fresh = fresh_snapshot(s_, k_);
    ASSERT_EQ(followed.lines, fresh.lines) << "step " << step << ": " << what;
    // Both snapshots use the same index code and could share an error, so the log lines are also
    // held against a plain scan. With 45 cards these are the last 45 lines.
    std::vector<std::string> logs(followed.lines.end() - static_cast<std::ptrdiff_t>(store_count(s_, "cards")),
                                  followed.lines.end());
    ASSERT_EQ(logs, scanned_logs(s_)) << "step " << step << ": " << what;
  }
}

// A log large enough to be indexed by several threads at once, with ids of
// any form: each card's log and each day's records as a scan gives them,
// after the build, after changes and after a purge.
TEST(RevlogIndexLarge, ShardedBuildAndChangesMatchAScan) {
  Store s;
  std::mt19937 rng(7);
  const int kCards = 2500;
  for (int i = 0; i < 26000; ++i) {
    // About ten entries for each card, over days 20000 to 20039. With only 5000 different times,
    // ties within a card do occur.
    json r = {{"card", "c" + std::to_string(rng() % kCards)}, {"day", 20000 + static_cast<int>(rng() % 40)},
              {"at", static_cast<int64_t>(rng() % 5000)}, {"kind", 1}};
    // 1000 gives "Z-1000" and 2000 gives "-2000".
    if (i % 1000 == 0) r["id"] = (i % 2000 ? "Z-" : "-") + std::to_string(i);  // not hexadecimal
    // Entries without a card belong to their day but to no card's log.
    if (i % 1500 == 0) r.erase("card");
    store_put(s, "revlog", r);
  }
  const auto check = [&](const char* when) {
    std::map<std::string, std::vector<std::string>> by_card;
    std::map<int64_t, std::vector<std::string>> by_day;
    std::vector<json*> live = store_list(s, "revlog");
    std::stable_sort(live.begin(), live.end(), [](const json* a, const json* b) {
      return json_get_int64(*a, "at", 0) < json_get_int64(*b, "at", 0);
    });
    for (const json* r : live) {
      if (r->contains("card")) by_card[json_get_string(*r, "card")].push_back(json_get_string(*r, "id"));
    }
    // The day lists keep plain store order, unlike the card logs, which are sorted by time.
    for (const json* r : store_list(s, "revlog")) by_day[json_get_int64(*r, "day", 0)].push_back(json_get_string(*r, "id"));
    const auto ids = [](const std::vector<json*>& records) {
      std::vector<std::string> out;
      for (const json* r : records) out.push_back(json_get_string(*r, "id"));
      return out;
    };
    for (int c = 0; c < kCards; ++c) {
      const std::string card = "c" + std::to_string(c);
      // Looking up a card without entries creates an empty list in the map, so the index must give
      // an empty log for it too.
      ASSERT_EQ(ids(revlog_index_card(s, card)), by_card[card]) << when << ": " << card;
    }
    // The first and last day lie just outside the range used and must come back empty.
    for (int64_t day = 19999; day <= 20040; ++day) ASSERT_EQ(ids(revlog_index_day(s, day)), by_day[day]) << when;
  };
  check("built");
  std::vector<json*> all = store_list(s, "revlog");
  for (int i = 0; i < 300; ++i) {
    const json* r = all[rng() % all.size()];
    // The pointers were collected before the loop, so a record drawn twice is already marked
    // deleted and is skipped. They are not used again after the purge.
    if (!json_get_bool(*r, "deleted", false)) store_remove(s, "revlog", json_get_string(*r, "id"));
    // These times lie above the 0 to 4999 of the build and rise with i, so each new entry belongs
    // at the end of its card's log.
    json added = {{"card", "c" + std::to_string(rng() % kCards)}, {"day", 20000}, {"at", 7000 + i}};
    store_put(s, "revlog", added);
  }
  check("changed");
  s.dirty.clear();
  store_purge_tombstones(s, INT64_MAX);
  // Added after the purge and before the check, so the index must also follow a change made once
  // tombstones are gone.
  json after = {{"card", "c1"}, {"day", 20001}, {"at", 9000}};
  store_put(s, "revlog", after);
  check("purged");
}

}  // namespace
