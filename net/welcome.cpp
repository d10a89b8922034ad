/*
 * Runs the welcome form: checks what was typed, asks the server at the typed address about itself,
 * and starts a log-in or sign-up. The per-frame tick starts a probe on a worker and later stores
 * its answer in the WelcomeState, where the form check reads whether an invite is needed.
 * Submitting hands over to the account functions, whose progress is then read back from the shared
 * SyncState.
 */
#include "net/welcome.h"

#include <memory>

#include "app/app.h"
#include "core/text.h"
#include "net/google.h"
#include "net/sync.h"
#include "net/worker.h"

namespace {

constexpr int64_t kReprobeMs = 30000;

// When last_probed was last forgotten, for the whole program.
int64_t g_last_forget_ms = 0;

bool name_byte_ok(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

}  // namespace

WelcomeState& welcome_state(App& app) {
  if (!app.welcome) app.welcome = std::make_shared<WelcomeState>();
  return *app.welcome;
}

bool welcome_should_show(App& app) { return !app.settings.welcome_done || welcome_state(app).asked_for; }

bool welcome_name_ok(const std::string& name) {
  const std::string n = text_trim(name);
  // The length test comes first, so front() is never called on an empty name.
  if (n.size() < 2 || n.size() > 32 || n.front() == '.') return false;
  for (char c : n)
    if (!name_byte_ok(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string welcome_form_error(const WelcomeState& w) {
  if (!welcome_name_ok(w.name)) return kWelcomeNameRule;
  // Logging in needs just a non-empty password; the length, match, invite and age rules below
  // apply to sign-up.
  if (w.mode == 0) return w.password.empty() ? "Enter your password." : "";
  if (w.password.size() < 8) return "Choose a password of at least 8 characters.";
  if (w.password2 != w.password) return "The two passwords don't match.";
  // Until a probe has answered, info_known is false and a missing invite code passes here.
  if (w.info_known && w.info.invite_required && text_trim(w.invite).empty())
    return "This server needs an invite code to sign up.";
  if (!w.adult) return kWelcomeAdultsOnly;
  return "";
}

bool welcome_busy(App& app) {
  // A sign-in waiting for the student's answer about another account counts:
  // the request from here hasn't ended yet.
  const SyncState& sync = sync_state(app);
  return sync.auth_result.valid() || sync.switch_pending || account_google_busy(google_sign_in(app));
}

void welcome_probe_tick(WelcomeState& w, int64_t now_ms) {
  // Forgetting the address lets the same one be probed again. It waits while a probe is in flight,
  // and the first tick forgets at once because the clock starts at 0.
  if (!w.probe.valid() && now_ms - g_last_forget_ms > kReprobeMs) {
    w.last_probed.clear();
    g_last_forget_ms = now_ms;
  }
  welcome_probe_server(w);
  if (net_is_ready(w.probe)) {
    w.info = w.probe.get();
    w.info_known = true;
  }
}

void welcome_reset_probe_clock() { g_last_forget_ms = 0; }

void welcome_probe_server(WelcomeState& w) {
  const std::string url = server_normalize_url(w.address);
  if (url.empty() || url == w.last_probed || w.probe.valid()) return;
  // Set before the answer arrives, so a finished probe isn't repeated each frame for an unchanged
  // address.
  w.last_probed = url;
  w.info_known = false;
  w.probe = net_start_worker<ServerInfo>([url] { return server_get_info(url, ""); });
}

void welcome_submit(App& app) {
  WelcomeState& w = welcome_state(app);
  SyncState& sync = sync_state(app);
  w.error.clear();
  sync.account_error.clear();
  const std::string address = server_normalize_url(w.address);
  const std::string name = text_trim(w.name);
  w.error = welcome_form_error(w);
  if (!w.error.empty()) return;
  if (w.mode == 1) {
    account_create(app, address, name, w.invite, w.password);
  } else {
    account_log_in(app, address, name, w.password);
  }
  w.submitted = true;
}

void welcome_abandon_probe_thread(WelcomeState& w) { w.probe = std::future<ServerInfo>(); }

void copyright_line(std::string& out, bool arabic) {
  out = arabic ? "© Vardel Dedur وصانعوه. جميع الحقوق محفوظة."
               : "© Vardel Dedur and its makers. All rights reserved.";
}
