// Scaffolding: the agent's look-ups and reply rules (being built).
#include "ai/assistant/agent.h"

std::string agent_json_reply_rules() { return {}; }
std::string agent_run_lookups(Store&, const json&) { return {}; }
