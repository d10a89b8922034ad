// The mini player's plain parts: its time text and whether the sound player
// holds the Listen screen's overview. Pure; main thread (it reads ListenState).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sound/listen/listen_state.h"

// "m:ss / m:ss" of the position and the length; minutes aren't wrapped into
// hours and a negative time reads 0:00.
std::string mini_player_time_text(int32_t position_ms, int32_t duration_ms);
// The file in the sound player (`current_file`) is the player's overview's
// sound, or the hosts' answer playing in its place. Read aloud and the voice
// test load other files, which the bar must not pass off as the overview.
bool mini_player_holds_overview(const ListenState& ls, std::string_view data_folder, std::string_view current_file);
