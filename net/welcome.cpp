#include "net/welcome.h"

#include <memory>

#include "app/app.h"

WelcomeState& welcome_state(App& app) {
  if (!app.welcome) app.welcome = std::make_shared<WelcomeState>();
  return *app.welcome;
}
