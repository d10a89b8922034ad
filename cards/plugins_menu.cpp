/*
 * Ties the App to its plug-in registry: events and menu picks start runs, and a per-frame tick
 * collects the finished ones, adds their notes to the App's store and shows problems as toasts.
 * The registry exists only once plugin_registry has been called, so the other functions take a
 * missing one as nothing to do.
 */
#include "cards/plugins_menu.h"

#include <imgui.h>

#include <cstdio>

#include "app/app.h"
#include "cards/plugins.h"

PluginRegistry& plugin_registry(App& app) {
  if (!app.plugins) app.plugins = std::make_shared<PluginRegistry>();
  return *app.plugins;
}

void plugin_dispatch_event(App& app, std::string_view event, const json& payload) {
  if (!app.plugins) return;  // none registered
  plugin_registry_dispatch(*app.plugins, event, payload);
}

void cards_plugin_menu(App& app, std::string_view place, const json& payload) {
  if (!app.plugins) return;
  auto entries = plugin_menu_entries(*app.plugins, place);
  if (entries.empty()) return;
  ImGui::Separator();
  char label[256];
  for (const auto& [listener, entry] : entries) {
    // ImGui draws only the text before "##" but makes the item's id from the whole string, so
    // equal labels from different plug-ins stay separate items.
    std::snprintf(label, sizeof label, "%s##plugin/%s/%s", entry->label.c_str(), listener->id.c_str(),
                  entry->id.c_str());
    // Starting a run leaves the listeners (and so these pointers) as they are.
    if (ImGui::MenuItem(label)) plugin_run_menu_entry(*app.plugins, listener->id, entry->id, payload);
  }
}

void plugin_tick(App& app) {
  if (!app.plugins || !plugin_busy(*app.plugins)) return;
  for (const PluginRun& run : plugin_take_finished(*app.plugins)) {
    if (!run.error.empty()) {
      app_show_toast(app.toasts, "A plug-in failed: " + run.error, true, app.app_time);
      continue;
    }
    for (const std::string& message : plugin_apply_add_note(app.store, run, app.today)) {
      app_show_toast(app.toasts, message, true, app.app_time);
    }
  }
}

// Stays true until plugin_tick has taken the last run, even if its handler returned earlier.
bool plugin_runs_pending(App& app) { return app.plugins && plugin_busy(*app.plugins); }
