/*
 * Checks that plugin listeners run on other threads, that their results are collected later, and
 * that their actions reach the store only through a separate step. A dispatch starts one run per
 * matching enabled listener and returns at once; the caller then polls or waits for the finished
 * runs, each with the plugin's id and either actions or an error. The last two tests leave threads
 * out and check the data on both sides: the payload describing a card, and the notes made from
 * returned actions.
 */
#include "cards/plugins.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cards/notes/cardgen.h"
#include "cards/notes/notes.h"

namespace {

// Records every call it gets, from whatever thread it runs on.
struct Recorder {
  // Guards both lists while handlers run. The tests read them without the lock, which is fine only
  // because they call plugin_wait_all first.
  std::mutex mutex;
  std::vector<PluginCall> calls;
  // Filled together with calls, so the same index belongs to the same run.
  std::vector<std::thread::id> threads;

  PluginListener listener(std::string id, std::vector<std::string> events, json reply = json::array()) {
    PluginListener l;
    l.id = std::move(id);
    l.events = std::move(events);
    // The handler keeps a pointer to this Recorder, which must therefore outlive the runs it
    // started. The reply is copied into the handler.
    l.handler = [this, reply](const PluginCall& call) {
      std::lock_guard<std::mutex> lock(mutex);
      calls.push_back(call);
      threads.push_back(std::this_thread::get_id());
      return reply;
    };
    return l;
  }
};

TEST(Plugins, EventsGoOnlyToEnabledListenersOfThatEvent) {
  PluginRegistry registry;
  Recorder rec;
  // The result is the number of runs started, so a registry without listeners gives 0 and doesn't
  // become busy.
  EXPECT_EQ(plugin_registry_dispatch(registry, "card_shown", json::object()), 0);
  EXPECT_FALSE(plugin_busy(registry));

  plugin_register(registry, rec.listener("shown", {"card_shown", "session_done"}));
  plugin_register(registry, rec.listener("answered", {"card_answered"}));
  plugin_register(registry, rec.listener("off", {"card_shown"}));
  // Switched off after registering: the listener stays in the registry but must be skipped, so
  // only "shown" runs out of the three.
  plugin_set_enabled(registry, "off", false);

  json payload = {{"card", {{"id", "c1"}}}};
  EXPECT_EQ(plugin_registry_dispatch(registry, "card_shown", payload), 1);
  std::vector<PluginRun> runs = plugin_wait_all(registry);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].plugin_id, "shown");
  EXPECT_FALSE(plugin_busy(registry));
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].event, "card_shown");
  EXPECT_EQ(rec.calls[0].payload, payload);
  // The handler must not run on the dispatching thread, where it would hold up the caller.
  EXPECT_NE(rec.threads[0], std::this_thread::get_id());

  plugin_unregister(registry, "shown");
  EXPECT_EQ(plugin_registry_dispatch(registry, "card_shown", payload), 0);
}

TEST(Plugins, DispatchReturnsWhileTheListenerStillRuns) {
  PluginRegistry registry;
  // The handler blocks on this promise, so the run is certain to be unfinished during the checks
  // below, with no sleeps or timing involved.
  std::promise<void> release;
  // A shared_future can be copied into the lambda, and so along with the listener; a plain future
  // could not.
  std::shared_future<void> released = release.get_future().share();
  PluginListener slow;
  slow.id = "slow";
  slow.events = {"session_done"};
  slow.handler = [released](const PluginCall&) {
    released.wait();
    return json::array();
  };
  plugin_register(registry, slow);
  EXPECT_EQ(plugin_registry_dispatch(registry, "session_done", json::object()), 1);
  EXPECT_TRUE(plugin_busy(registry));
  EXPECT_TRUE(plugin_take_finished(registry).empty());  // never waits
  plugin_unregister(registry, "slow");                  // safe while it runs
  // Must come before the wait, which would otherwise never end. The run is still handed back
  // although its listener was unregistered in the meantime.
  release.set_value();
  EXPECT_EQ(plugin_wait_all(registry).size(), 1u);
}

TEST(Plugins, AFailingListenerGivesAnErrorAndNoActions) {
  PluginRegistry registry;
  PluginListener bad;
  bad.id = "bad";
  bad.events = {"card_shown"};
  // The return type has to be written out: a body that only throws would be deduced as void, which
  // gives no json.
  bad.handler = [](const PluginCall&) -> json { throw std::runtime_error("boom"); };
  plugin_register(registry, bad);
  plugin_registry_dispatch(registry, "card_shown", json::object());
  std::vector<PluginRun> runs = plugin_wait_all(registry);
  ASSERT_EQ(runs.size(), 1u);
  // The exception ends inside the run and its what() text becomes the error, so the thrown
  // exception doesn't reach the waiting caller.
  EXPECT_EQ(runs[0].error, "boom");
  EXPECT_TRUE(runs[0].actions.empty());
}

TEST(Plugins, MenuEntriesOfAPlaceRunTheMenuEvent) {
  PluginRegistry registry;
  Recorder rec;
  // Registered for no events at all, yet its menu entry runs below: choosing an entry addresses
  // the listener directly and needs no subscription to "menu".
  PluginListener a = rec.listener("a", {});
  a.menu = {{"speak", "review", "Read aloud"}, {"export", "browser", "Send"}};
  PluginListener off = rec.listener("off", {});
  off.menu = {{"x", "review", "Hidden"}};
  off.enabled = false;
  plugin_register(registry, a);
  plugin_register(registry, off);

  auto entries = plugin_menu_entries(registry, "review");
  // Of the three entries only one remains, since "export" belongs to another place and "x" to a
  // disabled listener.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].second->id, "speak");
  EXPECT_TRUE(plugin_menu_entries(registry, "deck").empty());

  // A disabled listener's entry is refused and starts nothing, which the single recorded call
  // below confirms.
  EXPECT_FALSE(plugin_run_menu_entry(registry, "off", "x", json::object()));
  EXPECT_TRUE(plugin_run_menu_entry(registry, "a", "speak", {{"card", "c1"}}));
  plugin_wait_all(registry);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].event, "menu");
  EXPECT_EQ(rec.calls[0].entry, "speak");
  EXPECT_EQ(rec.calls[0].payload, json({{"card", "c1"}}));
}

// GoogleTest makes a new fixture object for each test, so both start with a store holding just
// this one deck.
class PluginStore : public ::testing::Test {
 protected:
  Store s_;
  void SetUp() override {
    json deck = {{"id", "d1"}, {"name", "Bio"}};
    store_put(s_, "decks", deck);
  }
};

TEST_F(PluginStore, CardPayloadHasExactlyTheKeysWithTheCardsValues) {
  json& note = note_add(s_, "d1", "nt-basic", {{"Front", "Cell"}, {"Back", "Unit of life"}}, {"bio", "exam"}, 100,
                        json::object());
  std::string note_id = json_get_string(note, "id");
  // at(0) throws if the note got no card, which fails the test cleanly instead of reading past the
  // end.
  std::string card_id = json_get_string(*note_cards(s_, note_id).at(0), "id");
  json payload = plugin_card_payload(s_, card_id);

  std::set<std::string> keys;
  for (auto it = payload.begin(); it != payload.end(); ++it) keys.insert(it.key());
  // Comparing the whole set makes an added key fail as well as a missing one, so the payload can't
  // change shape unnoticed by plugin authors.
  EXPECT_EQ(keys, (std::set<std::string>{"id", "deck_id", "note_id", "state", "interval", "due", "deck", "note_type",
                                         "ord", "question", "answer", "fields", "tags"}));
  EXPECT_EQ(payload["id"], card_id);
  EXPECT_EQ(payload["deck_id"], "d1");
  EXPECT_EQ(payload["note_id"], note_id);
  EXPECT_EQ(payload["state"], 0);
  EXPECT_EQ(payload["due"], 100);
  EXPECT_EQ(payload["deck"], "Bio");
  EXPECT_EQ(payload["note_type"], "Basic");
  EXPECT_EQ(payload["ord"], 0);
  EXPECT_EQ(payload["question"], "Cell");
  // Only a search, because the back of a Basic card also repeats the front and a separator line.
  EXPECT_NE(payload["answer"].get<std::string>().find("Unit of life"), std::string::npos);
  EXPECT_EQ(payload["fields"], json({{"Back", "Unit of life"}, {"Front", "Cell"}}));
  EXPECT_EQ(payload["tags"], json({"bio", "exam"}));

  // A card without a note shows its own texts; a missing card gives nothing.
  json bare = {{"id", "old"}, {"deck_id", "gone"}, {"front", "Q"}, {"back", "A"}, {"state", 2}, {"interval", 7}};
  store_put(s_, "cards", bare);
  json old = plugin_card_payload(s_, "old");
  EXPECT_EQ(old["question"], "Q");
  EXPECT_NE(old["answer"].get<std::string>().find("A"), std::string::npos);
  EXPECT_EQ(old["deck"], "");
  EXPECT_EQ(old["interval"], 7);
  EXPECT_EQ(old["state"], 2);
  EXPECT_EQ(old["tags"], json::array());
  EXPECT_EQ(plugin_card_payload(s_, "nope"), json::object());
}

TEST_F(PluginStore, AddNoteActionsAddNotesMarkedWithThePlugin) {
  PluginRun run;
  run.plugin_id = "vocab";
  // One good action and three that add nothing: an unknown deck, no field text, and an unknown
  // "do". The last is skipped without a message, hence two messages and not three.
  run.actions = json::array({
      {{"do", "add_note"}, {"deck_id", "d1"}, {"fields", {{"Front", "Hola"}, {"Back", "Hello"}}}, {"tags", {"es"}}},
      {{"do", "add_note"}, {"deck_id", "missing"}, {"fields", {{"Front", "x"}}}},
      {{"do", "add_note"}, {"deck_id", "d1"}, {"fields", json::object()}},
      {{"do", "something_else"}, {"deck_id", "d1"}, {"fields", {{"Front", "y"}}}},
  });
  std::vector<std::string> messages = plugin_apply_add_note(s_, run, 50);
  EXPECT_EQ(messages.size(), 2u);  // the note without a deck and the empty one

  std::vector<json*> notes = store_list(s_, "cardnotes");
  ASSERT_EQ(notes.size(), 1u);
  const json& note = *notes[0];
  EXPECT_EQ(json_get_string(note, "source"), "plugin:vocab");
  // The action names no type, so Basic is used.
  EXPECT_EQ(json_get_string(note, "type"), "nt-basic");
  EXPECT_EQ(note_fields(note), (FieldMap{{"Back", "Hello"}, {"Front", "Hola"}}));
  EXPECT_EQ(note_tags(note), std::vector<std::string>{"es"});
  std::vector<json*> cards = note_cards(s_, json_get_string(note, "id"));
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(json_get_string(*cards[0], "deck_id"), "d1");
  // The 50 passed to the apply call becomes the new card's due day.
  EXPECT_EQ(json_get_int(*cards[0], "due", -1), 50);
}

}  // namespace
