#include "net/setup.h"

#include <memory>

#include "app/app.h"

SetupWizardState& setup_wizard_state(App& app) {
  if (!app.setup_wizard) app.setup_wizard = std::make_shared<SetupWizardState>();
  return *app.setup_wizard;
}
