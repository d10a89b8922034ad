/*
 * Checks the sample deck and quiz that a first run puts into the store. Two tests call
 * app_first_run_samples on a bare App with a fixed day, to look at the records, their stamps and
 * the effect of a second call. The last one goes through app_start and app_shutdown three times
 * over one temp folder, so each later run loads what the one before it saved. It sets the data
 * folder through an environment variable, which must be in place before the app starts and is
 * shared by the whole process, hence the small guard types.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>

#include "app/app.h"
#include "app/shell/app_run.h"
#include "support/test_support.h"

namespace {

// A fixed day number, so that the due dates don't depend on the clock.
constexpr int32_t kToday = 20000;

// Declared first in its test, so the ImGui context outlives the Apps in the inner blocks.
struct UiContext {
  UiContext() { ImGui::CreateContext(); }
  ~UiContext() { ImGui::DestroyContext(); }
};

// Unsets the variable when the test leaves, also after a failed ASSERT, so later tests in the
// process don't inherit a folder that is gone.
struct DataDirEnv {
  explicit DataDirEnv(const std::string& path) { setenv("VIZIVUDADER_DATA_DIR", path.c_str(), 1); }
  ~DataDirEnv() { unsetenv("VIZIVUDADER_DATA_DIR"); }
};

int64_t count(Store& s, const char* coll) { return store_count(s, coll); }

}  // namespace

TEST(Samples, ContentStampsAndNothingToSend) {
  App app;
  app_first_run_samples(app, kToday);
  Store& s = app.store;
  EXPECT_EQ(count(s, "decks"), 1);
  EXPECT_EQ(count(s, "cards"), 3);
  EXPECT_EQ(count(s, "banks"), 1);
  EXPECT_EQ(count(s, "questions"), 1);
  // The samples go in without being marked as edits, while the changed flag below still gets them
  // written to disk.
  EXPECT_TRUE(s.dirty.empty());
  EXPECT_TRUE(s.changed);  // saved with the data file

  const json& deck = *store_get(s, "decks", "sample-deck");
  EXPECT_EQ(json_get_string(deck, "name"), "Getting started");
  EXPECT_EQ(json_get_string(deck, "description"), "Delete me once you've made your own deck");

  const char* fronts[] = {"What does spaced repetition do?", "How do I add my own cards?",
                          "What do the answer buttons mean?"};
  for (int n = 1; n <= 3; ++n) {
    const json* card = store_get(s, "cards", "sample-card-" + std::to_string(n));
    ASSERT_NE(card, nullptr) << n;
    EXPECT_EQ(json_get_string(*card, "deck_id"), "sample-deck");
    EXPECT_EQ(json_get_string(*card, "front"), fronts[n - 1]);
    // From here on the fallback given to each getter differs from the expected value, so a missing
    // field fails. For example, state must be 0 and the fallback is -1.
    EXPECT_FALSE(json_get_string(*card, "back").empty());
    // A new card due today.
    EXPECT_EQ(json_get_int(*card, "state", -1), 0);
    EXPECT_EQ(json_get_int(*card, "due", 0), kToday);
    EXPECT_EQ(json_get_double(*card, "ease", 0), 2.5);
    EXPECT_EQ(json_get_int(*card, "interval", -1), 0);
    EXPECT_EQ(json_get_int(*card, "reps", -1), 0);
    EXPECT_EQ(json_get_int(*card, "lapses", -1), 0);
    EXPECT_EQ(json_get_int(*card, "first_day", 0), -1);
  }
  EXPECT_EQ(json_get_string(*store_get(s, "cards", "sample-card-3"), "back"),
            "Again = forgot it. Hard = got it with effort. Good = normal recall. Easy = instant.");

  const json& bank = *store_get(s, "banks", "sample-quiz");
  EXPECT_EQ(json_get_string(bank, "name"), "Sample quiz");
  // The fallback "x" tells an empty description from a missing one.
  EXPECT_EQ(json_get_string(bank, "description", "x"), "");
  const json& q = *store_get(s, "questions", "sample-question-1");
  EXPECT_EQ(json_get_string(q, "bank_id"), "sample-quiz");
  EXPECT_EQ(q["options"], json::array({"Cramming", "Spaced repetition", "Highlighting", "Re-reading"}));
  // The answer is a position counted from 0, so 1 means "Spaced repetition".
  EXPECT_EQ(json_get_int(q, "answer", -1), 1);
  EXPECT_FALSE(q.contains("type"));

  // Stamps 1..6 in the order written.
  const std::pair<const char*, const char*> order[] = {
      {"decks", "sample-deck"}, {"cards", "sample-card-1"}, {"cards", "sample-card-2"},
      {"cards", "sample-card-3"}, {"banks", "sample-quiz"}, {"questions", "sample-question-1"}};
  // The deck at i = 0 has stamp 1 and the question at i = 5 has stamp 6. Fixed small stamps give
  // the same records whatever the clock says.
  for (int i = 0; i < 6; ++i) {
    const json& r = *store_get(s, order[i].first, order[i].second);
    EXPECT_EQ(json_get_int64(r, "created_at", 0), i + 1) << order[i].second;
    EXPECT_EQ(json_get_int64(r, "updated_at", 0), i + 1) << order[i].second;
    EXPECT_FALSE(json_get_bool(r, "deleted", true));
  }
}

TEST(Samples, WritingThemAgainChangesNothingAndEditsWin) {
  App app;
  app_first_run_samples(app, kToday);
  json& deck = *store_get(app.store, "decks", "sample-deck");
  deck["name"] = "My deck";
  // Records the rename as an edit. The snapshots below are taken after it, so they include the new
  // name and its dirty mark.
  store_touch(app.store, "decks", "sample-deck");
  // These are copies, not references, so the second call can't change what it is compared with.
  const auto collections = app.store.collections;
  const auto dirty = app.store.dirty;
  const int64_t generation = app.store.generation;

  app_first_run_samples(app, kToday);
  EXPECT_EQ(app.store.collections, collections);
  EXPECT_EQ(app.store.dirty, dirty);
  // The generation must stand still too: a second call that rewrote equal records would pass the
  // content checks but could move this counter.
  EXPECT_EQ(app.store.generation, generation);
  EXPECT_EQ(json_get_string(*store_get(app.store, "decks", "sample-deck"), "name"), "My deck");
}

TEST(Samples, ANewDataFolderGetsThemExactlyOnce) {
  UiContext ui;
  TempDir dir;
  DataDirEnv env(dir.path());
  {
    App app;
    ASSERT_TRUE(app_start(app, dir.path()));
    EXPECT_EQ(count(app.store, "decks"), 1);
    EXPECT_EQ(count(app.store, "cards"), 3);
    EXPECT_EQ(count(app.store, "banks"), 1);
    EXPECT_EQ(count(app.store, "questions"), 1);
    // Here the app picks the day itself, so the card is compared with app.today and not with
    // kToday.
    EXPECT_EQ(json_get_int(*store_get(app.store, "cards", "sample-card-1"), "due", 0), app.today);
    app_shutdown(app);
  }
  {
    App app;
    ASSERT_TRUE(app_start(app, dir.path()));
    // Loading goes on after app_start returns, so the counts of an existing folder mean nothing
    // until it is done.
    app_wait_until_loaded(app);
    EXPECT_EQ(count(app.store, "decks"), 1);
    EXPECT_EQ(count(app.store, "cards"), 3);
    EXPECT_EQ(count(app.store, "banks"), 1);
    EXPECT_EQ(count(app.store, "questions"), 1);
    // The student deletes the samples; they don't come back.
    store_remove(app.store, "decks", "sample-deck");
    // The shutdown that follows saves both removals, which the third run then reads back.
    store_remove(app.store, "banks", "sample-quiz");
    app_shutdown(app);
  }
  {
    App app;
    ASSERT_TRUE(app_start(app, dir.path()));
    app_wait_until_loaded(app);
    EXPECT_EQ(count(app.store, "decks"), 0);
    EXPECT_EQ(count(app.store, "banks"), 0);
    // The deletion itself is remembered across the restart, which tells this folder from a new one
    // that never had the samples.
    EXPECT_TRUE(store_was_deleted(app.store, "decks", "sample-deck"));
    app_shutdown(app);
  }
}
