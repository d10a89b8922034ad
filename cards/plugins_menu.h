// The App's plug-in listeners: sending events, the plug-in menu items and
// taking finished runs. Main thread.
#pragma once
#include <string_view>
#include "core/json_util.h"

struct App;
struct PluginRegistry;

// The App's registry, made on first use.
PluginRegistry& plugin_registry(App& app);
// Runs every enabled listener of the event on a thread of its own; returns at
// once and does nothing when none listens.
void plugin_dispatch_event(App& app, std::string_view event, const json& payload);
// Inside an open menu: one item per menu entry of an enabled listener for the
// place (a separator before the first); choosing one runs it for "menu".
void cards_plugin_menu(App& app, std::string_view place, const json& payload);
// Takes finished runs, adds the notes they send and shows what went wrong.
// Called every frame by the Cards screen's tick.
void plugin_tick(App& app);
// Runs are still going.
bool plugin_runs_pending(App& app);
