// Read aloud in the shell: starting it from the text selection, and taking a
// finished request each frame to play it. Main thread.
#pragma once

#include <functional>
#include <string>

#include "app/app.h"

// Speaks the text in the background ("Reading it aloud..."); with no voices
// on the device, the error toast "This device has no voices of its own."
void read_aloud_start(App& app, const std::string& text);

// Loads a finished request's WAV into the sound player and starts it; false
// with the player's message in error when it can't.
bool read_aloud_play_finished(App& app, const std::string& wav_path, std::string& error);

// read_aloud_play_finished's form, so that tests can stand in for the player.
using ReadAloudPlay = std::function<bool(App&, const std::string& wav_path, std::string& error)>;

// When the current request is done: empties the slot and plays its WAV, or
// shows its error (the player's, else the request's, else a general one) as
// an error toast.
void app_take_read_aloud(App& app, const ReadAloudPlay& play = read_aloud_play_finished);
