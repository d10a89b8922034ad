// Sharing a finished overview's sound: through the platform's share hook as
// ".m4a", else a ".wav" copy in the exports folder. Main thread.
#pragma once

#include "core/json_util.h"
#include "sound/listen/listen_state.h"

struct App;

void listen_share_sound(ListenState& ls, App& app, const json& record);
