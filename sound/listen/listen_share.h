// Sharing a finished overview's sound: through the platform's share hook as
// ".m4a", else a ".wav" copy in the exports folder. Main thread.
#pragma once

#include <string>
#include <string_view>

#include "core/json_util.h"
#include "sound/listen/listen_state.h"

struct App;

// The file name of a shared sound, without its extension: the title made
// safe for a file name, "audio overview" when nothing of it is left.
std::string listen_share_name(std::string_view title);
void listen_share_sound(ListenState& ls, App& app, const json& record);
