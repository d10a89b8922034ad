// Scaffolding: the agent's study context (being built).
#include "ai/assistant/agent.h"

std::string agent_context(Store&, int32_t, std::string_view) { return {}; }
