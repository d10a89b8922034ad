// Scaffolding: the readers the agent's changes share (being built).
#include "ai/assistant/agent.h"

std::string agent_find_by_name(Store&, std::string_view, std::string_view) { return {}; }
std::string agent_find_course(Store& store, std::string_view name) { return agent_find_by_name(store, "subjects", name); }
json* agent_find_planned_block(Store&, int, int) { return nullptr; }
AgentEvent agent_read_event(Store&, const json&, int32_t) { return {}; }
bool agent_event_sets_exam_date(Store&, const AgentEvent&, int32_t) { return false; }
int agent_parse_clock(std::string_view) { return -1; }
int agent_block_length(Store&, std::string_view) { return 0; }
