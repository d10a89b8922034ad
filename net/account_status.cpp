#include "net/account_status.h"

#include <memory>

#include "app/app.h"

AccountStatus& account_status(App& app) {
  if (!app.account_status) app.account_status = std::make_shared<AccountStatus>();
  return *app.account_status;
}
