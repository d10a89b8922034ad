/*
 * Runs listeners' handlers on background threads, collects what they return, builds the card
 * description they are given and turns their "add_note" actions into notes. A dispatched event or
 * a chosen menu entry starts a run, whose thread stores its result and sets its done flag under
 * the registry's mutex; the main thread later takes the finished runs and applies their actions.
 * The listener and running lists have no lock of their own, so they must stay with one thread.
 */
#include "cards/plugins.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "cards/notes/cardgen.h"
#include "cards/notes/notes.h"
#include "cards/notes/notetypes.h"
#include "cards/notes/render.h"
#include "cards/sched/records.h"

namespace {

PluginListener* find_listener(PluginRegistry& registry, std::string_view id) {
  for (PluginListener& l : registry.listeners) {
    if (l.id == id) return &l;
  }
  return nullptr;
}

// The thread gets the handler by value, and the run and flag through shared pointers, which stay
// valid while entries move about in the running list. Only the registry is captured by reference,
// for its mutex, so it has to outlive the thread; its destructor sees to that by joining.
void start_run(PluginRegistry& registry, const PluginListener& listener, PluginCall call) {
  auto run = std::make_shared<PluginRun>();
  run->plugin_id = listener.id;
  run->call = std::move(call);
  auto done = std::make_shared<bool>(false);
  PluginRegistry::Running entry;
  entry.run = run;
  entry.done = done;
  // The thread gets its own copy of the handler, so unregistering while it
  // runs is safe.
  try {
    entry.thread = std::thread([&registry, handler = listener.handler, run, done] {
      // Stays an empty array when there is no handler or when the handler throws.
      json actions = json::array();
      std::string error;
      // An exception leaving a thread's function would end the whole program, so whatever is
      // thrown becomes the run's error text. An empty what() is replaced because an empty error
      // means success.
      try {
        if (handler) actions = handler(run->call);
      } catch (const std::exception& e) {
        error = e.what();
        if (error.empty()) error = "failed";
      } catch (...) {
        error = "failed";
      }
      // Results and flag change under one lock, so a reader that sees the flag set also sees the
      // results.
      std::lock_guard<std::mutex> lock(registry.mutex);
      run->actions = actions.is_array() ? std::move(actions) : json::array();
      run->error = std::move(error);
      *done = true;
    });
  } catch (const std::system_error&) {
    // No thread to be had: the run ends at once as a failure.
    run->error = "couldn't start";
    *done = true;
  }
  // Added even when no thread started, so that failure reaches the caller the same way as a
  // handler's.
  registry.running.push_back(std::move(entry));
}

bool listens_to(const PluginListener& listener, std::string_view event) {
  return std::find(listener.events.begin(), listener.events.end(), event) != listener.events.end();
}

}  // namespace

// The threads lock the registry's mutex when they finish, so they must end before it is destroyed.
// Destroying a std::thread that is still joinable would also end the program.
PluginRegistry::~PluginRegistry() {
  for (Running& r : running) {
    if (r.thread.joinable()) r.thread.join();
  }
}

// A replacement keeps the old listener's place in the list but brings its own enabled flag and
// menu. Pointers from plugin_menu_entries mustn't be kept across registering or unregistering.
void plugin_register(PluginRegistry& registry, PluginListener listener) {
  if (PluginListener* old = find_listener(registry, listener.id)) {
    *old = std::move(listener);
  } else {
    registry.listeners.push_back(std::move(listener));
  }
}

// Runs already started go on, and plugin_take_finished still returns them.
void plugin_unregister(PluginRegistry& registry, std::string_view id) {
  std::erase_if(registry.listeners, [&](const PluginListener& l) { return l.id == id; });
}

void plugin_set_enabled(PluginRegistry& registry, std::string_view id, bool enabled) {
  if (PluginListener* l = find_listener(registry, id)) l->enabled = enabled;
}

int plugin_registry_dispatch(PluginRegistry& registry, std::string_view event, const json& payload) {
  int started = 0;
  for (const PluginListener& l : registry.listeners) {
    if (!l.enabled || !listens_to(l, event)) continue;
    start_run(registry, l, PluginCall{std::string(event), payload, {}});
    ++started;
  }
  return started;
}

// Doesn't ask whether the listener's events include "menu": being registered and enabled is
// enough.
bool plugin_run_menu_entry(PluginRegistry& registry, std::string_view plugin_id, std::string_view entry_id,
                           const json& payload) {
  const PluginListener* l = find_listener(registry, plugin_id);
  if (!l || !l->enabled) return false;
  start_run(registry, *l, PluginCall{"menu", payload, std::string(entry_id)});
  return true;
}

std::vector<std::pair<const PluginListener*, const PluginMenuEntry*>> plugin_menu_entries(
    const PluginRegistry& registry, std::string_view place) {
  std::vector<std::pair<const PluginListener*, const PluginMenuEntry*>> out;
  for (const PluginListener& l : registry.listeners) {
    if (!l.enabled) continue;
    for (const PluginMenuEntry& e : l.menu) {
      if (e.place == place) out.emplace_back(&l, &e);
    }
  }
  return out;
}

// Unfinished runs move to a new list in their old order, so a slow run holds back none started
// after it: with A, B and C started and B still going, A and C are returned and B stays.
std::vector<PluginRun> plugin_take_finished(PluginRegistry& registry) {
  std::vector<PluginRun> out;
  std::vector<PluginRegistry::Running> still;
  for (PluginRegistry::Running& r : registry.running) {
    bool done;
    {
      // Held for the flag alone, so other threads that want to report aren't kept waiting through
      // a join.
      std::lock_guard<std::mutex> lock(registry.mutex);
      done = *r.done;
    }
    if (!done) {
      still.push_back(std::move(r));
      continue;
    }
    if (r.thread.joinable()) r.thread.join();  // the handler has returned
    // Needs no lock: the run's thread has ended, so it no longer writes here.
    out.push_back(std::move(*r.run));
  }
  registry.running = std::move(still);
  return out;
}

// After the joins every flag is set, so the take below leaves no run behind.
std::vector<PluginRun> plugin_wait_all(PluginRegistry& registry) {
  for (PluginRegistry::Running& r : registry.running) {
    if (r.thread.joinable()) r.thread.join();
  }
  return plugin_take_finished(registry);
}

// Also true for runs that have finished but haven't been taken yet.
bool plugin_busy(const PluginRegistry& registry) { return !registry.running.empty(); }

// A card without a note, or whose note is gone, is rendered as type "nt-basic", with its own
// "front" and "back" as the fields "Front" and "Back".
json plugin_card_payload(Store& s, std::string_view card_id) {
  const json* card = store_get(s, "cards", card_id);
  if (!card) return json::object();
  const std::string deck_id = json_get_string(*card, "deck_id");
  const std::string note_id = json_get_string(*card, "note_id");
  const int32_t ord = json_get_int(*card, "ord", 0);

  std::string deck_name;
  if (const json* deck = store_get(s, "decks", deck_id)) deck_name = json_get_string(*deck, "name");

  const json* note = store_get(s, "cardnotes", note_id);
  NoteType type = notetype_by_id(s, note ? json_get_string(*note, "type") : std::string("nt-basic"));
  FieldMap fields;
  std::vector<std::string> tags;
  if (note) {
    fields = note_fields(*note);
    tags = note_tags(*note);
  } else {
    fields = {{"Front", json_get_string(*card, "front")}, {"Back", json_get_string(*card, "back")}};
  }
  RenderedCard rendered = note_render_card(type, fields, ord);
  std::string question = note_strip_markers(rendered.question);
  // The question falls back to the card's "front" with or without a note, the answer to "back"
  // only without one, so a note's empty answer stays empty.
  if (question.empty()) question = json_get_string(*card, "front");
  std::string answer = note_strip_markers(rendered.answer);
  if (answer.empty() && !note) answer = json_get_string(*card, "back");

  json field_object = json::object();
  for (const auto& [name, text] : fields) field_object[name] = text;
  return json{{"id", std::string(card_id)},
              {"deck_id", deck_id},
              {"note_id", note_id},
              {"state", sched_card_state(*card)},
              {"interval", json_get_int(*card, "interval", 0)},
              {"due", json_get_int(*card, "due", 0)},
              {"deck", deck_name},
              {"note_type", type.name},
              {"ord", ord},
              {"question", question},
              {"answer", answer},
              {"fields", field_object},
              {"tags", tags}};
}

// Each action is checked by itself, so a bad one costs only its own note. Values of the wrong kind
// are dropped, not refused: fields {"Front": "a", "Back": 5} leave just Front, which is enough
// text for a note.
std::vector<std::string> plugin_apply_add_note(Store& s, const PluginRun& run, int32_t today) {
  std::vector<std::string> messages;
  if (!run.actions.is_array()) return messages;
  for (const json& action : run.actions) {
    if (!action.is_object() || json_get_string(action, "do") != "add_note") continue;
    const std::string deck_id = json_get_string(action, "deck_id");
    std::string type_id = json_get_string(action, "type");
    if (type_id.empty()) type_id = "nt-basic";
    FieldMap fields;
    if (auto it = action.find("fields"); it != action.end() && it->is_object()) {
      for (const auto& [name, text] : it->items()) {
        if (!name.empty() && text.is_string()) fields[name] = text.get<std::string>();
      }
    }
    std::vector<std::string> tags;
    if (auto it = action.find("tags"); it != action.end() && it->is_array()) {
      for (const json& t : *it) {
        if (t.is_string()) tags.push_back(t.get<std::string>());
      }
    }
    // Comes before the text check and skips the rest, so an action failing both gives one message.
    if (!store_get(s, "decks", deck_id)) {
      messages.push_back("A plug-in's note names no deck, so it wasn't added");
      continue;
    }
    // False for an empty map too, so an action without usable fields is turned down here.
    bool any_text = std::any_of(fields.begin(), fields.end(), [](const auto& f) { return !f.second.empty(); });
    if (!any_text) {
      messages.push_back("A plug-in's note has no text, so it wasn't added");
      continue;
    }
    note_add(s, deck_id, type_id, fields, tags, today, json{{"source", "plugin:" + run.plugin_id}});
  }
  return messages;
}
