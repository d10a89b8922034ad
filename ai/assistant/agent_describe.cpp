// Scaffolding: describing the agent's changes (being built).
#include "ai/assistant/agent.h"

AgentDescription agent_describe_action(Store&, const json& action, int32_t) {
  AgentDescription d;
  d.summary = agent_action_kind(action);
  return d;
}
