// The search on a worker's snapshot gives what cardsearch_run (and the
// browser's sort of its matches) gives over the Store: for a table of
// queries, after random changes followed through the journal (also while the
// corpus is still being copied), and a snapshot stays as it was taken.
#include "cards/search_corpus.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cards/card_browser.h"
#include "cards/search.h"
#include "core/timeid.h"

namespace {

using Ids = std::vector<std::string>;

// The table mixes plain queries with malformed ones such as "(heart", "added:x" and "prop:zz>1",
// so error texts are compared as well as matches. It has no rated: term and no memory property,
// the terms for which cardsearch_reads_log gives true in the last test.
const char* const kQueries[] = {
    "", "heart", "\"heart failure\"", "dog*", "h_art", "-heart", "heart -lung", "(heart or lung) -is:suspended",
    "deck:Pharma", "deck:pharma::unit*", "deck:anat*", "tag:cardio", "tag:none", "tag:*valve*", "note:Cloze",
    "note:basic", "card:2", "card:1", "card:Card*", "front:aspirin", "front:*asp*", "back:*digoxin*", "is:new",
    "is:learn", "is:review", "is:due", "is:suspended", "is:buried", "is:leech", "is:marked", "is:bogus", "added:1",
    "added:7", "introduced:3", "edited:2", "added:x", "prop:ivl>=10", "prop:due<0", "prop:reps>2", "prop:lapses>=1",
    "prop:ease<2.5", "prop:ivl", "prop:zz>1", "cid:c3", "nid:n2", "a or", "(heart", "heart)", "-(heart lung)",
};

// Each test starts from five decks and 60 random cards. The corpus under test is always fed from
// store_, and expect_same reads its expected answers from the same store_, so a test must not
// change the Store between syncing and comparing.
class SearchCorpusTest : public ::testing::Test {
 protected:
  Store store_;
  SchedClock clock_;
  // The fixed seed lets a failing sequence of changes be repeated by running the test again with
  // the same build.
  std::mt19937 rng_{20251219};
  // Counts up and is never set back, so an id is not used again after its card was removed.
  int next_ = 0;

  void SetUp() override {
    clock_.today = day_from_civil(2024, 5, 20);
    clock_.today_start_ms = sched_local_midnight_ms(clock_.today);
    // Noon keeps the due_at values of card_fields, one minute either side of now, inside today.
    clock_.now_ms = clock_.today_start_ms + 12 * 3600000;
    // Pharmacy begins like Pharma but is not below it, which tells a subdeck match from a plain
    // prefix match.
    for (const char* name : {"Pharma", "Pharma::Unit 1", "Pharma::Unit 2", "Anatomy", "Pharmacy"}) {
      json deck = {{"id", std::string("d-") + name}, {"name", name}};
      store_put(store_, "decks", deck);
    }
    for (int i = 0; i < 60; ++i) add_card();
  }

  // Gives 0 to n - 1. n must be above zero, since the remainder by zero is undefined.
  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  std::string words() {
    // The entries hold other letter cases, a tag, an entity and "h@art", which the pattern h_art
    // can match. The 12 in the pick below has to follow the length of this table.
    static const char* const kWords[] = {"heart", "failure", "lung", "aspirin", "dog", "doggy", "hEart", "valve",
                                         "<b>digoxin</b>", "h@art", "beta", "&amp;"};
    std::string out;
    for (int k = 1 + pick(3); k > 0; --k) out += std::string(out.empty() ? "" : " ") + kWords[pick(12)];
    return out;
  }

  // Draws every member but the two ids and updated_at, so calling it again for an existing id
  // gives a wholly new version of that card.
  json card_fields(const std::string& id, const std::string& note) {
    // "d-gone" is never stored as a deck, so about one card in six points at a missing one.
    static const char* const kDecks[] = {"d-Pharma", "d-Pharma::Unit 1", "d-Pharma::Unit 2", "d-Anatomy",
                                         "d-Pharmacy", "d-gone"};
    json card = {{"id", id},
                 {"note_id", note},
                 {"deck_id", kDecks[pick(6)]},
                 {"ord", pick(3)},
                 {"front", words()},
                 {"back", words() + (pick(3) == 0 ? "\n---\n" + words() : "")},
                 {"state", pick(4)},
                 {"due", clock_.today + pick(20) - 10},
                 {"due_at", clock_.now_ms + (pick(2) ? -60000 : 60000)},
                 {"interval", pick(40)},
                 {"reps", pick(6)},
                 {"lapses", pick(3)},
                 {"ease", pick(2) ? 2.5 : 2.1},
                 {"suspended", pick(6) == 0},
                 {"created_at", clock_.now_ms - static_cast<int64_t>(pick(10)) * 86400000},
                 {"first_day", clock_.today - pick(8)},
                 {"updated_at", 5}};
    // The member is absent from the other cards, so both a missing and a present buried day are
    // searched.
    if (pick(4) == 0) card["buried"] = clock_.today;
    if (pick(2)) card["_ft"] = json{{"due", 1}};  // a member the search never reads
    return card;
  }

  // The tags are drawn one by one, so a note can carry the same tag twice, or both "leech" and
  // "LEECH", or none.
  json note_fields(const std::string& id) {
    static const char* const kTags[] = {"cardio", "cardio::valves", "leech", "marked", "Renal", "LEECH"};
    json tags = json::array();
    for (int k = pick(3); k > 0; --k) tags.push_back(kTags[pick(6)]);
    return {{"id", id},
            {"type", pick(3) == 0 ? "nt-cloze" : "nt-basic"},
            {"f:Front", pick(4) == 0 ? "Aspirin" : words()},
            {"f:Back", "<div>" + words() + "</div>"},
            {"tags", tags},
            {"updated_at", clock_.now_ms - static_cast<int64_t>(pick(4)) * 86400000}};
  }

  void add_card() {
    const std::string n = std::to_string(next_++);
    json note = note_fields("n" + n);
    if (pick(8) != 0) store_put(store_, "cardnotes", note);  // some cards lose their note
    json card = card_fields("c" + n, "n" + n);
    store_put(store_, "cards", card);
  }

  // Returns an empty id when nothing is left, because pick(0) is not allowed. Callers must cope
  // with an id that names no record.
  std::string any_id(const char* collection) {
    const auto& coll = store_.collections[collection];
    if (coll.empty()) return {};
    auto it = coll.begin();
    std::advance(it, pick(static_cast<int>(coll.size())));
    return it->first;
  }

  // One random change, as the program's own functions make them.
  void random_change() {
    switch (pick(8)) {
      case 0: add_card(); break;
      case 1: {
        const std::string id = any_id("cards");
        if (json* card = store_get(store_, "cards", id)) {
          // note_id is read from the old record before that is overwritten, so the card stays tied
          // to its note.
          json fresh = card_fields(id, json_get_string(*card, "note_id"));
          *card = fresh;
          // The record was replaced through the pointer, past store_put, so this call is what
          // tells the Store of the change.
          store_touch(store_, "cards", id);
        }
        break;
      }
      case 2: store_remove(store_, "cards", any_id("cards")); break;
      case 3: {
        const std::string id = any_id("cardnotes");
        // Without this check an empty id would be put as a new note.
        if (store_get(store_, "cardnotes", id)) {
          json fresh = note_fields(id);
          store_put(store_, "cardnotes", fresh);
        }
        break;
      }
      case 4: store_remove(store_, "cardnotes", any_id("cardnotes")); break;
      case 5: {
        // Only the deck record changes here, yet the cards in it move into or out of what
        // deck:Pharma finds. A copy that follows card changes alone would give old answers.
        json deck = {{"id", "d-Anatomy"}, {"name", pick(2) ? "Anatomy" : "Pharma::Anatomy"}};
        store_put(store_, "decks", deck);
        break;
      }
      case 6: {
        // In the same way, renaming the note type changes the answer to note:Cloze while notes and
        // cards stay as they are.
        json type = {{"id", "nt-cloze"}, {"name", pick(2) ? "Cloze" : "Gaps"}, {"cloze", true}};
        store_put(store_, "notetypes", type);
        break;
      }
      default: {
        const std::string id = any_id("cards");
        // Changes two members and leaves the rest of the card, unlike the whole replacement in
        // case 1.
        store_patch_local(store_, "cards", id, {{"suspended", pick(2) == 0}, {"interval", pick(40)}});
      }
    }
  }

  static Ids ids_of(const std::vector<json*>& matches) {
    Ids out;
    for (const json* m : matches) out.push_back(json_get_string(*m, "id"));
    return out;
  }

  static Ids ids_of(const CardSearchSnapshot& snap, const std::vector<uint32_t>& matches) {
    // A match is a position counted through all chunks in order: with chunks of 3 and 2 items,
    // match 3 is the first item of the second chunk. The list is flattened to resolve that, and
    // at() throws on a position past the end.
    std::vector<const std::string*> all;
    for (const auto& chunk : snap.cards)
      for (const auto& item : chunk->items) all.push_back(&item.first);
    Ids out;
    for (uint32_t i : matches) out.push_back(*all.at(i));
    return out;
  }

  // Every query over the snapshot against the Store it copies; with `sorts`,
  // the browser's list in every column's order too.
  void expect_same(const CardSearchSnapshot& snap, bool sorts, CardBrowserKeyCache& keys) {
    for (const char* q : kQueries) {
      SCOPED_TRACE(q);
      const CardSearchResult live = cardsearch_run(store_, q, clock_);
      const CardSearchFound found = cardsearch_run_snapshot(snap, q, clock_);
      // Compares order as well as content. A mismatch leaves this function at once, skipping the
      // remaining queries, but the calling test goes on.
      ASSERT_EQ(ids_of(snap, found.matches), ids_of(live.matches));
      EXPECT_EQ(found.error, live.error);
      if (!sorts) continue;
      // Starts at -1, one below the numbered columns, so that value is compared too.
      for (int32_t column = -1; column < kBrowseColumns; ++column) {
        for (bool desc : {false, true}) {
          // Puts column and direction into one number: -2 is column -1 ascending, 3 is column 1
          // descending.
          SCOPED_TRACE(column * 2 + desc);
          Ids ids;
          std::vector<const json*> records;
          cards_browser_list(store_, live.matches, column, desc, ids, records);
          // The key cache belongs to the caller and lives on across snapshots, so sort keys kept
          // from before a change would show up here as a wrong order.
          const CardBrowserFound listed = cards_browser_find(snap, q, clock_, column, desc, keys);
          ASSERT_EQ(listed.ids, ids);
          EXPECT_EQ(listed.error, live.error);
        }
      }
    }
  }

  CardSearchSnapshot synced(CardSearchCorpus& corpus) {
    // A false result means the copy is not complete yet, so the call is repeated until the corpus
    // has caught up with store_.
    while (!card_search_corpus_sync(corpus, store_, 1000)) {
    }
    return card_search_corpus_snapshot(corpus);
  }
};

TEST_F(SearchCorpusTest, QueriesAndSortsMatchTheStore) {
  CardSearchCorpus corpus;
  CardBrowserKeyCache keys;
  expect_same(synced(corpus), true, keys);
}

TEST_F(SearchCorpusTest, RandomChangesFollowedThroughTheJournal) {
  CardSearchCorpus corpus;
  CardBrowserKeyCache keys;
  CardSearchSnapshot first = synced(corpus);
  const Store first_store = store_;  // what the first snapshot holds
  for (int round = 0; round < 40; ++round) {
    // Every fifth round makes 1 to 40 changes, the others 1 to 4, so both small and larger batches
    // reach one sync.
    for (int k = 1 + pick(round % 5 == 0 ? 40 : 4); k > 0; --k) random_change();
    expect_same(synced(corpus), round % 8 == 0, keys);
  }
  // Many cards: chunks split; the first snapshot still holds the old Store.
  for (int i = 0; i < 1500; ++i) add_card();
  expect_same(synced(corpus), true, keys);
  // expect_same reads store_, so the old copy is put in its place for this one comparison and the
  // current content is moved back afterwards.
  Store now = std::move(store_);
  store_ = first_store;
  expect_same(first, false, keys);
  store_ = std::move(now);
}

TEST_F(SearchCorpusTest, CopiedASliceAtATimeWhileTheStoreChanges) {
  for (int i = 0; i < 3000; ++i) add_card();
  CardSearchCorpus corpus;
  int slices = 0;
  // No time at all per call: a few records each, changes in between.
  while (!card_search_corpus_sync(corpus, store_, 0)) {
    // The loop ends in its condition, so no change comes after the sync that returned true and the
    // snapshot below must equal store_.
    ++slices;
    random_change();
  }
  // Guards the test itself: if the copy finished in a call or two, hardly any change would have
  // fallen into the middle of it.
  EXPECT_GT(slices, 3);
  CardBrowserKeyCache keys;
  expect_same(card_search_corpus_snapshot(corpus), false, keys);

  // A bulk change past what is patched, and a new content: copied again.
  for (int i = 0; i < 5000; ++i) random_change();
  expect_same(synced(corpus), false, keys);
  // The content comes back equal, but through an assignment of the whole Store rather than through
  // single changes. The five changes after it must then be found on top of the new content.
  Store loaded = store_;
  store_ = std::move(loaded);
  for (int i = 0; i < 5; ++i) random_change();
  expect_same(synced(corpus), false, keys);
}

TEST(SearchReadsLogTest, OnlyRatedAndMemoryProperties) {
  // A property counts only with a comparison, so "prop:r" alone gives false, and a quoted
  // "rated:1" is plain text. Negation, groups and capital letters make no difference.
  const std::pair<const char*, bool> cases[] = {
      {"rated:1:1", true},  {"heart (rated:3 or lung)", true}, {"-prop:r<0.8", true}, {"prop:S>2", true},
      {"prop:difficulty>=5", true}, {"prop:ivl>3", false},  {"prop:ease<2", false}, {"prop:r", false},
      {"\"rated:1\"", false},      {"is:due", false},       {"", false},
  };
  for (const auto& [query, reads] : cases) EXPECT_EQ(cardsearch_reads_log(query), reads) << query;
}

}  // namespace
