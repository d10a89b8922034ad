/*
 * Tests the sweep that deletes records whose parent was deleted, and that passes the deletion on
 * to their own children. Each test builds a small family of records, removes the parent and checks
 * the number swept, then who is gone and who is still live. The order of the sweep's steps
 * matters, because a child can be found only once its parent is a tombstone. Most tests end with
 * another sweep that must return 0, which shows the first left nothing half done.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/records.h"

namespace {

// Fixes the id by hand so that records can name each other as parents before or after they are
// stored.
void put(Store& s, const std::string& coll, const std::string& id, json fields = json::object()) {
  fields["id"] = id;
  store_put(s, coll, fields);
}

// False means either deleted or never stored; use expect_sent_tombstone where the difference
// matters.
bool live(Store& s, const std::string& coll, const std::string& id) { return store_get(s, coll, id) != nullptr; }

// Every deleted child is a tombstone waiting to be sent.
void expect_sent_tombstone(Store& s, const std::string& coll, const std::string& id) {
  EXPECT_TRUE(store_was_deleted(s, coll, id)) << coll << "/" << id;
  EXPECT_TRUE(s.dirty.contains(coll + "/" + id)) << coll << "/" << id;
}

}  // namespace

TEST(RecordsSweep, CardsFollowDecksAndNotes) {
  Store s;
  put(s, "decks", "d-live");
  put(s, "decks", "d-gone");
  put(s, "cardnotes", "n-live");
  put(s, "cardnotes", "n-gone");
  // One deleted parent is enough: c1 loses its deck and c2 its note, though the other parent is
  // live. For c3 the deck was never in the store, and for c4 the id is empty; neither counts as a
  // deletion, so both cards stay.
  put(s, "cards", "c1", {{"deck_id", "d-gone"}, {"note_id", "n-live"}});
  put(s, "cards", "c2", {{"deck_id", "d-live"}, {"note_id", "n-gone"}});
  put(s, "cards", "c3", {{"deck_id", "never-existed"}, {"note_id", "n-live"}});
  put(s, "cards", "c4", {{"deck_id", ""}});
  put(s, "cards", "c5", {{"deck_id", "d-live"}, {"note_id", "n-live"}});
  store_remove(s, "decks", "d-gone");
  store_remove(s, "cardnotes", "n-gone");
  // Clears the marks left by the setup, so the dirty marks checked below come from the sweep
  // itself.
  s.dirty.clear();

  EXPECT_EQ(records_sweep_orphans(s), 2);
  expect_sent_tombstone(s, "cards", "c1");
  expect_sent_tombstone(s, "cards", "c2");
  EXPECT_TRUE(live(s, "cards", "c3"));
  EXPECT_TRUE(live(s, "cards", "c4"));
  EXPECT_TRUE(live(s, "cards", "c5"));
  // Tombstones made by the first sweep are not counted or deleted again.
  EXPECT_EQ(records_sweep_orphans(s), 0);
}

TEST(RecordsSweep, BankCascadesToQuestionState) {
  Store s;
  put(s, "banks", "b");
  put(s, "banks", "keep");
  put(s, "questions", "q1", {{"bank_id", "b"}});
  put(s, "questions", "q2", {{"bank_id", "keep"}});
  put(s, "attempts", "a1", {{"bank_id", "b"}});
  put(s, "cases", "k1", {{"bank_id", "b"}});
  // A qstate record has no parent field; it belongs to the question with the same id.
  put(s, "qstate", "q1");
  put(s, "qstate", "q2");
  store_remove(s, "banks", "b");

  // One question, one attempt, one case and one qstate. The qstate goes in the same sweep only
  // because its question was deleted in an earlier step.
  EXPECT_EQ(records_sweep_orphans(s), 4);
  for (auto [coll, id] : {std::pair{"questions", "q1"}, {"attempts", "a1"}, {"cases", "k1"}, {"qstate", "q1"}}) {
    expect_sent_tombstone(s, coll, id);
  }
  EXPECT_TRUE(live(s, "questions", "q2"));
  EXPECT_TRUE(live(s, "qstate", "q2"));
  EXPECT_EQ(records_sweep_orphans(s), 0);
}

TEST(RecordsSweep, ProjectCascadesThroughSubtasksToBlocks) {
  Store s;
  put(s, "projects", "p");
  put(s, "tasks", "t0", {{"project_id", "p"}});
  // A chain of 14 subtasks under t0: t1 under t0, t2 under t1, ...
  for (int i = 1; i <= 14; ++i) {
    put(s, "tasks", "t" + std::to_string(i), {{"parent_id", "t" + std::to_string(i - 1)}});
  }
  put(s, "tasks", "free", {{"project_id", "other"}});
  // The blocks hang on tasks at the top, at the last level one sweep reaches and at the first
  // level beyond it.
  put(s, "blocks", "b0", {{"task_id", "t0"}});
  put(s, "blocks", "b12", {{"task_id", "t12"}});
  put(s, "blocks", "b13", {{"task_id", "t13"}});
  put(s, "blocks", "bfree", {{"task_id", "free"}});
  store_remove(s, "projects", "p");

  // t0 in the project step, then 12 runs of one level each: t1..t12.
  EXPECT_EQ(records_sweep_orphans(s), 13 + 2);
  for (int i = 0; i <= 12; ++i) expect_sent_tombstone(s, "tasks", "t" + std::to_string(i));
  EXPECT_TRUE(live(s, "tasks", "t13"));
  EXPECT_TRUE(live(s, "tasks", "t14"));
  expect_sent_tombstone(s, "blocks", "b0");
  expect_sent_tombstone(s, "blocks", "b12");
  // Its task t13 is still live after this sweep, so the block is not an orphan yet.
  EXPECT_TRUE(live(s, "blocks", "b13"));
  EXPECT_TRUE(live(s, "blocks", "bfree"));

  // The deepest levels go on the next sweep.
  EXPECT_EQ(records_sweep_orphans(s), 3);
  EXPECT_FALSE(live(s, "tasks", "t14"));
  EXPECT_FALSE(live(s, "blocks", "b13"));
  EXPECT_TRUE(live(s, "tasks", "free"));
  EXPECT_EQ(records_sweep_orphans(s), 0);
}

TEST(RecordsSweep, SubjectTakesClassesTopicsAndTheirLog) {
  Store s;
  put(s, "subjects", "sub");
  put(s, "classes", "c", {{"subject_id", "sub"}});
  put(s, "topics", "t", {{"subject_id", "sub"}});
  // The log entry names the topic and not the subject, so topics have to be swept before it.
  put(s, "topiclog", "l", {{"topic_id", "t"}});
  put(s, "tasks", "task", {{"subject_id", "sub"}});
  put(s, "cards", "card", {{"subject_id", "sub"}});
  put(s, "sessions", "ses", {{"subject_id", "sub"}});
  store_remove(s, "subjects", "sub");

  EXPECT_EQ(records_sweep_orphans(s), 3);
  expect_sent_tombstone(s, "classes", "c");
  expect_sent_tombstone(s, "topics", "t");
  expect_sent_tombstone(s, "topiclog", "l");
  // These three name the deleted subject too but are kept, so a subject id in a record may point
  // to a tombstone.
  EXPECT_TRUE(live(s, "tasks", "task"));
  EXPECT_TRUE(live(s, "cards", "card"));
  EXPECT_TRUE(live(s, "sessions", "ses"));
  EXPECT_EQ(records_sweep_orphans(s), 0);
}

TEST(RecordsSweep, OneStepAndMissingCollections) {
  Store s;
  EXPECT_EQ(records_sweep_orphans(s), 0);
  // Unknown collections count as empty and give 0.
  EXPECT_EQ(records_remove_orphans(s, "nothing", "x", "none"), 0);
  put(s, "banks", "b");
  put(s, "questions", "q", {{"bank_id", "b"}});
  store_remove(s, "banks", "b");
  // Runs a single step: child collection, the field that names the parent, parent collection.
  // There are no attempts, so it returns 0 and leaves the orphaned question for the next call.
  EXPECT_EQ(records_remove_orphans(s, "attempts", "bank_id", "banks"), 0);
  EXPECT_EQ(records_remove_orphans(s, "questions", "bank_id", "banks"), 1);
}

TEST(RecordsSweep, DeletedTaskKeepsItsPastStudyTime) {
  Store s;
  put(s, "tasks", "t");
  put(s, "blocks", "planned", {{"task_id", "t"}, {"status", "planned"}});
  // A block without a status is treated like a planned one and goes with its task.
  put(s, "blocks", "no-status", {{"task_id", "t"}});
  // Blocks marked done or skipped record what already happened, so they outlive the task. The
  // focus session stays as well, and the block it names is still there.
  put(s, "blocks", "done", {{"task_id", "t"}, {"status", "done"}, {"minutes_done", 40}});
  put(s, "blocks", "skipped", {{"task_id", "t"}, {"status", "skipped"}});
  put(s, "sessions", "focus", {{"task_id", "t"}, {"block_id", "done"}, {"minutes", 40}});
  store_remove(s, "tasks", "t");

  EXPECT_EQ(records_sweep_orphans(s), 2);
  expect_sent_tombstone(s, "blocks", "planned");
  expect_sent_tombstone(s, "blocks", "no-status");
  for (auto [coll, id] : {std::pair{"blocks", "done"}, {"blocks", "skipped"}, {"sessions", "focus"}}) {
    EXPECT_TRUE(live(s, coll, id)) << id;
  }
  EXPECT_EQ(records_sweep_orphans(s), 0);
}
