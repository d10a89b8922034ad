// Course topics under spaced revision ("topics"). Pure; any thread.
#pragma once

#include "core/json_util.h"

// True when the topic was ever revised: "last_review" or else "due" is 0 or
// more.
bool topic_has_been_reviewed(const json& topic);
