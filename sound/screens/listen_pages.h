// The four pages of the Listen screen and the mini player the shell draws
// under every screen. Each draws with ImGui over the screen's ListenState;
// main thread, inside a frame.
#pragma once

#include "app/app.h"
#include "core/json_util.h"
#include "sound/listen/listen_state.h"

// Page 0: every overview, being made and ready to listen, and a suggestion.
void listen_list_draw(ListenState& ls, App& app);
// Page 1: the new-overview form.
void listen_new_overview_draw(ListenState& ls, App& app);
// Page 2: one overview while it waits, is written and is recorded.
void listen_progress_draw(ListenState& ls, App& app);
// Page 3: the player with its transcript and the ask-the-hosts card.
void listen_player_draw(ListenState& ls, App& app);

// The bar under every screen while an overview is loaded in the player and
// the player page isn't shown.
bool listen_mini_player_wanted(const ListenState& ls, App& app);
float listen_mini_player_height();
void listen_mini_player_draw(ListenState& ls, App& app);
