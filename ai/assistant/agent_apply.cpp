// Scaffolding: applying the agent's changes (being built).
#include "ai/assistant/agent.h"

AgentApplyResult agent_apply_action(Store&, const json&, int32_t) {
  AgentApplyResult r;
  r.message = "That isn't a change Vardel Dedur can make.";
  return r;
}
