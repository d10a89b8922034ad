#include "ai/material/generator.h"

#include <memory>

#include "app/app.h"

AigenState& aigen_state(App& app) {
  if (!app.aigen) app.aigen = std::make_shared<AigenState>();
  return *app.aigen;
}

// Scaffolding: the generator itself is not built yet.
void aigen_items(App&, int32_t, const std::string&, std::string_view, int32_t, const std::string&) {}
void aigen_item_result(AigenState&, App&) {}
void aigen_abandon_thread(AigenState& st) { st.in_flight = std::future<AiReply>(); }
bool aigen_busy(const AigenState& st) { return st.in_flight.valid(); }
