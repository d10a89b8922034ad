// The study agent's replies: read into text and actions, then the look-ups
// among them answered from a small store. The text is valid UTF-8 and
// trimmed; at most 20 actions, each an object with a "do"; the results stay
// within the heading and the shared budget, valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ai/assistant/agent.h"
#include "core/text.h"
#include "fuzz/fuzz_util.h"

namespace {

constexpr std::string_view kHeading = "Results of your look-ups (from Vardel Dedur, not from the student):\n";

Store& fixture() {
  static Store s = [] {
    Store out;
    fuzz_fixture_store(out);
    std::string body;
    while (body.size() < 12000) body += "Heart failure: digoxin, \xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a, aspirin. ";
    for (int i = 0; i < 3; ++i) {
      json note = {{"id", "note" + std::to_string(i)}, {"title", "Heart " + std::to_string(i)}, {"body", body},
                   {"updated_at", 100 + i}};
      store_put(out, "notes", note);
    }
    json question = {{"id", "q1"}, {"bank_id", "b1"}, {"stem", "Which drug helps heart failure?"}};
    store_put(out, "questions", question);
    return out;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const AgentReply reply = agent_parse_actions(input);
  if (!utf8_is_valid(reply.text) || reply.text != text_trim(reply.text)) std::abort();
  if (!reply.actions.is_array() || reply.actions.size() > kAgentMaxActions) std::abort();
  bool lookup = false;
  for (const json& action : reply.actions) {
    if (!action.is_object() || agent_action_kind(action).empty()) std::abort();
    lookup = lookup || agent_action_is_lookup(action);
  }
  if (lookup != agent_actions_need_lookup(reply)) std::abort();
  (void)reply.actions.dump();  // throws on invalid UTF-8
  const std::string results = agent_run_lookups(fixture(), reply.actions);
  if (results.compare(0, kHeading.size(), kHeading) != 0) std::abort();
  if (results.size() > kHeading.size() + kAgentLookupBudget || !utf8_is_valid(results)) std::abort();
  return 0;
}
