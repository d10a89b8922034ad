// Two devices of one account syncing through the stand-in server.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cards/notes/cardgen.h"
#include "cards/sched/answer.h"
#include "core/timeid.h"
#include "net/standin/standin.h"
#include "net/sync.h"
#include "support/store_fixture.h"
#include "support/test_support.h"
#include "sync_fixture.h"

namespace {

class Devices : public ::testing::Test {
 protected:
  // Declared before the Apps, so it is destroyed after them.
  Standin standin;
  App a, b;

  void SetUp() override {
    ASSERT_TRUE(standin_start(standin));
    a.settings.device_id = "aaaaaaaaaaaa";
    b.settings.device_id = "bbbbbbbbbbbb";
    for (App* app : {&a, &b}) {
      SyncState& sync = sync_state(*app);
      sync.next_sync_at = 1e9;
      sync.next_ping_at = 1e9;
    }
    // The account has to exist before `b` can log in to it, so this sign-up is settled first.
    account_create(a, standin.url, "salma", "", "pw");
    ASSERT_TRUE(sync_settle(a));
    ASSERT_EQ(a.settings.account_name, "salma") << sync_state(a).account_error;
    account_log_in(b, standin.url, "salma", "pw");
    ASSERT_TRUE(sync_settle(b));
    ASSERT_EQ(b.settings.account_name, "salma") << sync_state(b).account_error;
  }

  static void run(App& app) { sync_run_settled(app); }
  void converge() { sync_converge(a, b); }
  // Leaves out the rest of the store's JSON, so the devices are compared by their records alone.
  static json records(const App& app) { return store_to_json(app.store)["collections"]; }
  static std::string text(App& app, const char* collection, const std::string& id, const char* field) {
    const json* r = store_get(app.store, collection, id);
    return r ? json_get_string(*r, field) : "<none>";
  }
  static void edit(App& app, const std::string& collection, const std::string& id, const char* field, json value) {
    json* record = store_get(app.store, collection, id);
    // A failed ASSERT returns from this helper only. The test is marked as failed but carries on.
    ASSERT_NE(record, nullptr);
    (*record)[field] = std::move(value);
    // Writing into the JSON goes unnoticed by the store. This call gives the record its new change
    // time and marks it dirty; without it the edit would not be sent.
    store_touch(app.store, collection, id);
  }
  static std::string add(App& app, const char* collection, json fields) {
    return json_get_string(store_put(app.store, collection, fields), "id");
  }
  // Waits until the clock is past every change time the store gave out, so
  // that what the other device changes next is later.
  static void wait_past(const Store& store) {
    while (time_now_ms() <= store.last_updated) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

TEST_F(Devices, ChangesOnEitherSideReachBoth) {
  const std::string deck = add(a, "decks", {{"name", "Biology"}});
  const std::string note_id =
      json_get_string(note_add(a.store, deck, "nt-basic", {{"Front", "Cell"}, {"Back", "Unit of life"}}, {}, day_today(),
                               json::object()),
                      "id");
  const std::string card = json_get_string(*note_cards(a.store, note_id).at(0), "id");
  const std::string study_note = add(a, "notes", {{"title", "Mitosis"}, {"body", "Four phases"}});
  const std::string old_note = add(a, "notes", {{"title", "Scratch"}});
  const std::string subject = add(b, "subjects", {{"name", "Biology"}, {"color", "red"}, {"exam_day", 100}});
  converge();
  ASSERT_EQ(text(b, "cards", card, "id"), card);
  ASSERT_EQ(text(a, "subjects", subject, "name"), "Biology");

  // A card answered on one, a note edited on the other, a note deleted.
  AnswerInfo info;
  info.device_name = "a";
  // One answer raises `reps` from 0 to 1 and adds one revlog entry. Both numbers are checked on
  // both devices, so an entry doubled by the sync would show.
  sched_answer_card(a.store, card, 2, sched_clock_now(), info);
  edit(b, "notes", study_note, "body", "Prophase, metaphase, anaphase, telophase");
  store_remove(a.store, "notes", old_note);
  // One record changed on both: field by field, the later change of a field wins.
  edit(a, "subjects", subject, "name", "Cell biology");
  edit(a, "subjects", subject, "color", "blue");
  // Makes "green" later than "blue". `name` was changed only on a and `exam_day` only on b, so the
  // merged record must have "Cell biology", "green" and 120.
  wait_past(a.store);
  edit(b, "subjects", subject, "exam_day", 120);
  edit(b, "subjects", subject, "color", "green");
  converge();

  for (App* app : {&a, &b}) {
    const json* c = store_get(app->store, "cards", card);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(json_get_int(*c, "reps", 0), 1);
    EXPECT_EQ(store_count(app->store, "revlog", [&](const json& r) { return json_get_string(r, "card") == card; }),
              1);
    EXPECT_EQ(text(*app, "notes", study_note, "body"), "Prophase, metaphase, anaphase, telophase");
    EXPECT_EQ(store_get(app->store, "notes", old_note), nullptr);
    // The tombstone has to stay on both sides; a plain absence would not tell the other device
    // about the deletion.
    EXPECT_TRUE(store_was_deleted(app->store, "notes", old_note));
    EXPECT_EQ(text(*app, "subjects", subject, "name"), "Cell biology");
    EXPECT_EQ(text(*app, "subjects", subject, "color"), "green");
    EXPECT_EQ(json_get_int(*store_get(app->store, "subjects", subject), "exam_day", 0), 120);
  }
  EXPECT_EQ(records(a), records(b));
}

// Deleted on one device, edited later on the other: the newer note comes back
// on both, and the merge gives it its cards again, in its deck.
TEST_F(Devices, AnEditAfterADeleteBringsTheNoteBackWithItsCards) {
  const std::string deck = add(a, "decks", {{"name", "Biology"}});
  const std::string note_id = json_get_string(
      note_add(a.store, deck, "nt-basic", {{"Front", "Cell"}, {"Back", "Unit of life"}}, {}, day_today(), json::object()),
      "id");
  converge();
  ASSERT_EQ(note_cards(b.store, note_id).size(), 1u);

  // Takes the card along with the note, so after the merge this device has to get both back.
  note_delete(a.store, note_id);
  // The edit must carry a later time than the deletion, or the tombstone would win.
  wait_past(a.store);
  edit(b, "cardnotes", note_id, "f:Front", "Cell membrane");
  // Cards hold text made from the note's fields, so the card has to be brought up to date after
  // the field was edited.
  note_update_cards(b.store, note_id, deck, day_today());
  converge();

  for (App* app : {&a, &b}) {
    SCOPED_TRACE(app == &a ? "where it was deleted" : "where it was edited");
    EXPECT_EQ(text(*app, "cardnotes", note_id, "f:Front"), "Cell membrane");
    const std::vector<json*> cards = note_cards(app->store, note_id);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(json_get_string(*cards[0], "deck_id"), deck);
    EXPECT_EQ(json_get_string(*cards[0], "front"), "Cell membrane");
    EXPECT_NE(store_get(app->store, "decks", deck), nullptr);
  }
  EXPECT_EQ(records(a)["cards"], records(b)["cards"]);
  EXPECT_EQ(records(a)["cardnotes"], records(b)["cardnotes"]);
}

TEST_F(Devices, AResetPushesEverythingAgainWithinASecond) {
  const std::string subject = add(a, "subjects", {{"name", "Maths"}});
  converge();
  // The server loses the account's records while both devices still hold cursors into them, so the
  // next run is answered with a reset.
  standin_forget_records(standin, "salma");
  // Emptied so that whatever is dirty after the run can only come from the reset.
  a.store.dirty.clear();

  SyncState& sync = sync_state(a);
  a.app_time = 100;
  sync.next_sync_at = 100;
  sync_tick(a);  // the automatic run
  ASSERT_TRUE(sync.running);
  // Settling does not move the App clock, so the follow-up run stays unstarted and its delay can
  // be checked by hand.
  ASSERT_TRUE(sync_settle(a));
  EXPECT_FALSE(a.store.dirty.empty());  // everything waits to go again
  EXPECT_TRUE(a.store.dirty.contains("subjects/" + subject));
  // The reset was taken at 100, so the next run is due at 101: a tick at 100.9 must start nothing.
  a.app_time = 100.9;
  sync_tick(a);
  EXPECT_FALSE(sync.running);
  a.app_time = 101;
  sync_tick(a);
  EXPECT_TRUE(sync.running);
  ASSERT_TRUE(sync_settle(a));
  EXPECT_TRUE(a.store.dirty.empty());

  // The other device pushes its records again too and both end equal.
  const std::string task = add(b, "tasks", {{"title", "Read"}});
  converge();
  EXPECT_EQ(text(a, "tasks", task, "title"), "Read");
  EXPECT_EQ(records(a), records(b));
}

TEST_F(Devices, ARefusedTokenShowsOffline) {
  a.settings.token = "not-a-token";
  sync_now(a, false);
  ASSERT_TRUE(sync_settle(a));
  EXPECT_STREQ(sync_short_status(sync_state(a)), "Offline, will sync when connected");
  // Both devices use the same account, so b's token works for a as well.
  a.settings.token = b.settings.token;
  run(a);
  EXPECT_STREQ(sync_short_status(sync_state(a)), "Synced");
}

TEST_F(Devices, ALargeReplyIsMergedOnAWorkerWithTheStoreHandedOver) {
  // Gives b's first pull at least as many records as the limit, so its merge goes to a worker.
  for (size_t i = 0; i < kSyncMergeOnWorker; ++i) add(a, "notes", {{"title", "n" + std::to_string(i)}});
  run(a);
  sync_now(b, false);
  SyncState& sync = sync_state(b);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Waits on the future itself. Calling sync_settle here would tick through the merge as well and
  // miss the state checked below.
  while (sync.sync_result.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
    ASSERT_LT(std::chrono::steady_clock::now(), end);
  // This one tick takes the reply and hands the store to the worker, so the store must not be used
  // until sync_settle has brought it back.
  sync_tick(b);
  EXPECT_TRUE(b.data_loading);  // the frame loop shows the progress meanwhile
  EXPECT_TRUE(b.data_syncing);
  ASSERT_TRUE(sync_settle(b, 30));
  EXPECT_FALSE(b.data_syncing);
  EXPECT_STREQ(sync_short_status(sync), "Synced");
  EXPECT_EQ(store_count(b.store, "notes"), static_cast<int64_t>(kSyncMergeOnWorker));
  converge();
  // (The built-in note types and presets that the merge's upkeep adds stay
  // local to b here; the program's start-up adds them on every device.)
  EXPECT_TRUE(records(a)["notes"] == records(b)["notes"]);
}

TEST_F(Devices, ManyRandomEditsOnBothSidesEndEqual) {
  const char* const kCollections[] = {"notes", "tasks", "events"};
  const char* const kFields[] = {"title", "body", "color", "n"};
  // The fixed seed repeats the same sequence of choices, though ids and change times still differ
  // between runs.
  std::mt19937 rng(20260217);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Collects what was ever created, so the end can show that no record was lost, not merely that
  // both sides agree.
  std::set<std::string> created;  // "collection/id"

  auto create = [&](App& app) {
    const char* coll = kCollections[pick(3)];
    created.insert(std::string(coll) + "/" +
                   add(app, coll, {{"title", "t" + std::to_string(rng())}, {"n", pick(1000)}}));
  };
  for (int i = 0; i < 2500; ++i) {
    create(a);
    create(b);
  }
  converge();

  for (int round = 0; round < 20; ++round) {
    for (App* app : {&a, &b}) {
      // Keeps ids rather than record pointers, because the edits and removals below change the
      // store the pointers lead into.
      std::vector<std::pair<std::string, std::string>> live;
      for (const char* coll : kCollections)
        for (json* r : store_list(app->store, coll)) live.emplace_back(coll, json_get_string(*r, "id"));
      for (int i = 0; i < 40; ++i) {
        const auto& [coll, id] = live[static_cast<size_t>(pick(static_cast<int>(live.size())))];
        const char* field = kFields[pick(4)];
        if (store_get(app->store, coll, id)) edit(*app, coll, id, field, "v" + std::to_string(rng()));
      }
      for (int i = 0; i < 3; ++i) {
        const auto& [coll, id] = live[static_cast<size_t>(pick(static_cast<int>(live.size())))];
        store_remove(app->store, coll, id);
      }
      for (int i = 0; i < 5; ++i) create(*app);
    }
    // Now and then a record is edited while its run is in flight.
    if (round % 4 == 3) {
      sync_now(a, false);
      for (json* r : store_list(a.store, "notes")) {
        // Looks for a note that the request already contains. Its edit must outlive the reply,
        // which clears only what was sent, so something has to be dirty afterwards.
        if (!a.store.dirty.contains("notes/" + json_get_string(*r, "id"))) continue;
        edit(a, "notes", json_get_string(*r, "id"), "body", "during");
        break;
      }
      ASSERT_TRUE(sync_settle(a));
      EXPECT_FALSE(a.store.dirty.empty());
    }
    run(a);
    run(b);
  }
  converge();

  EXPECT_EQ(records(a), records(b));
  for (const std::string& key : created) {
    const size_t slash = key.find('/');
    // Looks into the collections directly, because a removed record is still there as a tombstone
    // while store_get would not return it.
    const std::string coll = key.substr(0, slash), id = key.substr(slash + 1);
    EXPECT_TRUE(a.store.collections[coll].contains(id)) << key;
    EXPECT_TRUE(b.store.collections[coll].contains(id)) << key;
  }
  // 2500 from each device at the start, then 5 per device in 20 rounds: 5200 in all. An id given
  // out twice would make the set smaller.
  EXPECT_EQ(created.size(), 5000u + 20u * 2u * 5u);
}

}  // namespace
