// Pieces of the Listen screen's player page: its round buttons and the "Ask
// the hosts" card with its submit. ImGui, main thread, inside a frame
// (listen_ask_submit needs no frame).
#pragma once

#include "app/app.h"
#include "sound/listen/listen_state.h"

// An invisible square button with the icon in a circle: filled with the
// accent when primary, else a surface shown only while hovered. True when
// clicked.
bool listen_round_button(const char* id, const char* icon, float diameter, bool primary);

// The "Ask the hosts" card of the shown overview; submits on Enter or "Ask".
void listen_ask_dialog(ListenState& ls, App& app);
// Sends the trimmed question about the shown overview: loads it first unless
// the player holds its sound, keeps where it stopped, pauses it, starts the
// question job and closes the card. False, the card left open, for a blank
// question or a sound that can't be loaded.
bool listen_ask_submit(ListenState& ls, App& app);
