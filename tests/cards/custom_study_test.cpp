/*
 * Checks the custom study presets in three forms, as a table, as finished query strings and as
 * real searches over a small store, then covers how filter records are read and saved. The search
 * test passes the output of deck_custom_study_query to cardsearch_run, so a wrong escape shows up
 * as wrong card ids and not only as a different string. Later tests pick presets by position, so
 * the order fixed by the first test also decides what their indexes mean.
 */
#include "cards/custom_study.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/search.h"

#include "support/store_fixture.h"

namespace {

using Ids = std::vector<std::string>;

// at() throws for an index past the end, so a shortened preset list fails the test instead of
// reading outside the list.
const CustomStudyPreset& preset(size_t i) { return deck_custom_study_presets().at(i); }

// Keeps the ids in the order the search returns them, and callers compare them with ordered lists.
// A query error is only an EXPECT failure, so the ids are still collected and shown next to it.
Ids search_ids(Store& s, const std::string& query) {
  SchedClock k;
  k.today = 100;
  const CardSearchResult r = cardsearch_run(s, query, k);
  EXPECT_EQ(r.error, "") << query;
  Ids out;
  for (const json* c : r.matches) out.push_back(json_get_string(*c, "id"));
  return out;
}

}  // namespace

TEST(CustomStudy, PresetsInOrder) {
  struct Row {
    const char* label;
    const char* rest;  // the query after the deck term
    const char* order;
    bool reschedule;
  };
  const std::vector<Row> rows = {
      {"Review the cards I forgot today", "rated:1:1", "due", true},
      {"Cards I forgot in the last 7 days", "rated:7:1", "random", true},
      {"Dedur ahead: cards due in the next 3 days", "prop:due<=3 prop:due>0", "due", true},
      {"Cram everything (practice, schedules unchanged)", "", "random", false},
      {"Difficult cards (difficulty over 7)", "prop:d>7", "difficulty", true},
      {"Cards most likely to be forgotten (under 80%)", "prop:r<0.8", "retrievability", true},
      {"Preview new cards (practice)", "is:new", "added", false},
      {"Leeches", "is:leech", "random", true},
  };
  const auto& presets = deck_custom_study_presets();
  // Has to stop the test on a mismatch, because the loop below indexes presets with the positions
  // of rows.
  ASSERT_EQ(presets.size(), rows.size());
  // Two calls must give the same object, so a reference taken once stays comparable with later
  // ones.
  EXPECT_EQ(&presets, &deck_custom_study_presets());
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string rest = rows[i].rest;
    EXPECT_EQ(presets[i].label, rows[i].label);
    // The "%s" is literal text in the stored query. A preset with no further terms must end right
    // after the closing quote, without a trailing space.
    EXPECT_EQ(presets[i].query, rest.empty() ? "deck:\"%s\"" : "deck:\"%s\" " + rest) << rows[i].label;
    EXPECT_EQ(presets[i].order, rows[i].order) << rows[i].label;
    EXPECT_EQ(presets[i].reschedule, rows[i].reschedule) << rows[i].label;
    // All decks: the deck term goes, the rest stays.
    EXPECT_EQ(deck_custom_study_query(presets[i], ""), rest) << rows[i].label;
  }
}

TEST(CustomStudy, QueryForADeck) {
  struct Case {
    size_t preset;
    const char* deck;
    const char* query;
  };
  // A quote in the name becomes \" and a star becomes \*, while "::" passes through. So "a*b" with
  // preset 6 gives deck:"a\*b" is:new.
  for (const Case& c : {
           Case{3, "Biology::Cells", "deck:\"Biology::Cells\""},
           {2, "Bio", "deck:\"Bio\" prop:due<=3 prop:due>0"},
           {0, "Ch \"A\" notes", "deck:\"Ch \\\"A\\\" notes\" rated:1:1"},
           {6, "a*b", "deck:\"a\\*b\" is:new"},
       }) {
    EXPECT_EQ(deck_custom_study_query(preset(c.preset), c.deck), c.query) << c.deck;
  }
}

// A deck's name pasted into the term as it stands would find other decks'
// cards (a "*" is a wildcard) or break the quotes; the built term finds
// exactly the deck and its sub-decks.
TEST(CustomStudy, DeckQueriesFindExactlyTheDecksCards) {
  Store s;
  // The names are chosen to collide when escaping fails: "axb" fits "a*b" read as a wildcard, and
  // "Ch" and "Ch A notes" are near misses of the quoted name. "a*b::Sub" is the one real sub-deck.
  const std::vector<std::pair<std::string, std::string>> decks = {
      {"d1", "Ch \"A\" notes"}, {"d2", "Ch"}, {"d3", "a*b"}, {"d4", "axb"}, {"d5", "a*b::Sub"}, {"d6", "Ch A notes"},
  };
  for (const auto& [id, name] : decks) put(s, "decks", id, {{"name", name}});
  put(s, "cards", "c1", {{"deck_id", "d1"}, {"state", 2}});
  put(s, "cards", "c2", {{"deck_id", "d2"}, {"state", 2}});
  put(s, "cards", "c3", {{"deck_id", "d3"}, {"state", 0}});
  // Shares its deck with c3 but is not new, so the same deck gives c3r under preset 3 and leaves
  // it out under preset 6.
  put(s, "cards", "c3r", {{"deck_id", "d3"}, {"state", 2}});
  put(s, "cards", "c4", {{"deck_id", "d4"}, {"state", 0}});
  put(s, "cards", "c5", {{"deck_id", "d5"}, {"state", 0}});
  put(s, "cards", "c6", {{"deck_id", "d6"}, {"state", 2}});

  struct Case {
    size_t preset;
    const char* deck;
    Ids ids;
  };
  for (const Case& c : {
           Case{3, "Ch \"A\" notes", {"c1"}},
           {3, "Ch", {"c2"}},
           {3, "a*b", {"c3", "c3r", "c5"}},
           {3, "axb", {"c4"}},
           {3, "Ch A notes", {"c6"}},
           {3, "", {"c1", "c2", "c3", "c3r", "c4", "c5", "c6"}},
           {6, "a*b", {"c3", "c5"}},  // the rest of the query still applies
           {6, "", {"c3", "c4", "c5"}},
       }) {
    EXPECT_EQ(search_ids(s, deck_custom_study_query(preset(c.preset), c.deck)), c.ids) << c.deck;
  }
}

TEST(CustomStudy, ListingReadsDefaultsAndSortsByName) {
  Store s;
  put(s, "filters", "f1", {{"name", "beta"}, {"limit", 0}, {"reschedule", 0}, {"order", "sideways"}});
  put(s, "filters", "f2", {{"name", "Alpha"}, {"limit", 50000}, {"reschedule", false}, {"query", "is:new"}});
  put(s, "filters", "f3", {{"name", "alpha2"}, {"limit", "12"}, {"order", "due"}});
  put(s, "filters", "f4", {{"limit", -5}});
  // Would sort first if removed records were listed.
  put(s, "filters", "f5", {{"name", "aardvark"}});
  store_remove(s, "filters", "f5");

  struct Want {
    const char* id;
    const char* name;
    const char* query;
    int32_t limit;
    const char* order;
    bool reschedule;
  };
  // Limits are clamped to 1..9999, so 0 and -5 give 1 and 50000 gives 9999. Sorting ignores case
  // and uses the name after defaults: by plain bytes "Custom study" would come before "alpha2".
  const std::vector<Want> want = {
      {"f2", "Alpha", "is:new", 9999, "random", false},
      {"f3", "alpha2", "", 100, "due", true},  // a limit of another type reads as the default
      {"f1", "beta", "", 1, "sideways", true},  // a number is no boolean; an unknown order stays
      {"f4", "Custom study", "", 1, "random", true},
  };
  const std::vector<CustomStudyFilter> got = deck_list_filters(s);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].id, want[i].id) << i;
    EXPECT_EQ(got[i].name, want[i].name) << want[i].id;
    EXPECT_EQ(got[i].query, want[i].query) << want[i].id;
    EXPECT_EQ(got[i].limit, want[i].limit) << want[i].id;
    EXPECT_EQ(got[i].order, want[i].order) << want[i].id;
    EXPECT_EQ(got[i].reschedule, want[i].reschedule) << want[i].id;
  }
}

TEST(CustomStudy, SavingUpdatesOrAdds) {
  Store s;
  // The filter struct does not set "note", so its survival shows that saving edits the stored
  // record instead of replacing it.
  put(s, "filters", "f1", {{"name", "old"}, {"limit", 5}, {"note", "kept"}});
  put(s, "filters", "gone", {{"name", "gone"}});
  store_remove(s, "filters", "gone");
  // Emptied so that the later check on "filters/f1" can only pass through the save itself.
  s.dirty.clear();

  CustomStudyFilter f;
  f.id = "f1";
  f.name = "Heart";
  f.query = "deck:Cardio is:due";
  f.limit = 0;  // not clamped on saving
  f.order = "added";
  f.reschedule = false;
  json& updated = deck_save_filter(s, f);
  EXPECT_EQ(json_get_string(updated, "id"), "f1");
  EXPECT_EQ(updated["name"], "Heart");
  EXPECT_EQ(updated["query"], "deck:Cardio is:due");
  EXPECT_EQ(updated["limit"], 0);
  EXPECT_EQ(updated["order"], "added");
  EXPECT_EQ(updated["reschedule"], false);
  EXPECT_EQ(updated["note"], "kept");
  EXPECT_TRUE(s.dirty.contains("filters/f1"));
  EXPECT_EQ(store_count(s, "filters"), 1);

  // An id of a deleted record, of no record, or none: a new record each time.
  for (const char* id : {"gone", "never", ""}) {
    f.id = id;
    const std::string new_id = json_get_string(deck_save_filter(s, f), "id");
    EXPECT_FALSE(new_id.empty());
    EXPECT_NE(new_id, id);
    EXPECT_NE(new_id, "f1");
  }
  // Saving under a deleted id must not bring that record back.
  EXPECT_EQ(store_get(s, "filters", "gone"), nullptr);
  EXPECT_TRUE(store_was_deleted(s, "filters", "gone"));
  // f1 plus the three records added by the loop.
  EXPECT_EQ(store_count(s, "filters"), 4);
}
