#include "net/google.h"

#include <memory>

#include "app/app.h"

GoogleSignInState& google_sign_in(App& app) {
  if (!app.google) app.google = std::make_shared<GoogleSignInState>();
  return *app.google;
}
