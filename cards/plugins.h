// Plug-ins: listeners registered in the program itself that receive events
// (each run on a thread of its own) and send back actions, and the card view
// they are given. No plug-in programs are loaded.
//
// The registry is used from the main thread; a listener's function runs on
// its run's thread with its own copies of the event and payload.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include "core/store.h"

// One call of a listener: the event, its payload and, for the "menu" event,
// the id of the chosen menu entry.
struct PluginCall {
  std::string event;
  json payload;
  std::string entry;
};

// What a listener sends back: an array of action objects, each with "do".
// {"do": "add_note", "deck_id": id, "type": note type id (default "nt-basic"),
//  "fields": {name: text}, "tags": [text]} adds a note.
using PluginHandler = std::function<json(const PluginCall&)>;

struct PluginMenuEntry {
  std::string id;
  std::string place;  // where it is offered, e.g. "review"
  std::string label;  // English text, translated when drawn
};

struct PluginListener {
  std::string id;
  std::vector<std::string> events;
  bool enabled = true;
  std::vector<PluginMenuEntry> menu;
  PluginHandler handler;
};

// One run of a listener; finished once its handler returned.
struct PluginRun {
  std::string plugin_id;
  PluginCall call;
  json actions = json::array();
  std::string error;  // the handler threw
};

struct PluginRegistry {
  std::vector<PluginListener> listeners;
  struct Running {
    std::thread thread;
    std::shared_ptr<PluginRun> run;
    std::shared_ptr<bool> done;
  };
  std::vector<Running> running;
  std::mutex mutex;  // guards the done flags
  PluginRegistry() = default;
  PluginRegistry(const PluginRegistry&) = delete;
  PluginRegistry& operator=(const PluginRegistry&) = delete;
  ~PluginRegistry();  // waits for the runs still going
};

// Replaces a listener with the same id.
void plugin_register(PluginRegistry& registry, PluginListener listener);
void plugin_unregister(PluginRegistry& registry, std::string_view id);
void plugin_set_enabled(PluginRegistry& registry, std::string_view id, bool enabled);

// Starts a run, on a thread of its own, of every enabled listener of the
// event; returns at once. The number of runs started.
int plugin_registry_dispatch(PluginRegistry& registry, std::string_view event, const json& payload);
// Starts a run of one listener for a menu entry: the "menu" event with the
// payload and the entry id. False when the listener is missing or disabled.
bool plugin_run_menu_entry(PluginRegistry& registry, std::string_view plugin_id, std::string_view entry_id,
                           const json& payload);
// The enabled listeners' menu entries for a place, as (listener, entry).
std::vector<std::pair<const PluginListener*, const PluginMenuEntry*>> plugin_menu_entries(
    const PluginRegistry& registry, std::string_view place);
// Takes the runs that finished, oldest first; never waits.
std::vector<PluginRun> plugin_take_finished(PluginRegistry& registry);
// Waits for every run still going, then takes them all.
std::vector<PluginRun> plugin_wait_all(PluginRegistry& registry);
bool plugin_busy(const PluginRegistry& registry);

// The card as plug-ins see it: "id", "deck_id", "note_id", "state",
// "interval", "due", "deck" (the deck's name), "note_type" (the note type's
// name), "ord", "question", "answer" (rendered, without highlight markers),
// "fields" (the note's fields) and "tags" (the note's). An empty object when
// no live card has the id.
json plugin_card_payload(Store& s, std::string_view card_id);

// Adds the notes of the run's "add_note" actions, each with "source" =
// "plugin:" + the plug-in's id; the messages for the student, one per action
// that added nothing.
std::vector<std::string> plugin_apply_add_note(Store& s, const PluginRun& run, int32_t today);
