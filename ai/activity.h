// What the rest of the program sees of the AI requests: how many wait or run,
// the request to show the "AI activity" screen, and the on-device model's status.
#pragma once

#include <string>

#include "ai/local/local_ai.h"  // localai_status_text

int assistant_count_active_jobs();
void assistant_request_activity_screen();
// Whether the activity screen was asked for since the last call; clears it.
bool assistant_take_activity_request();
