// The site-guard process: keeps the hosts-file block in line with the
// saved focus session.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/settings.h"
#include "core/timeid.h"
#include "focus/helpers/helper_proc.h"
#include "focus/helpers/helpers.h"
#include "focus/hosts.h"
#include "focus/profile.h"
#include "focus/tips.h"

namespace {

// Run with raised rights, the guard changes only the system's own file: no
// variable of the student's can point it at another.
bool apply_hosts(const std::vector<std::string>& sites, std::string* error) {
  if (::geteuid() == 0) return hosts_apply_at("/etc/hosts", sites, error);
  return hosts_apply(sites, error);
}

// An empty result means no block: outside focus, or with the guard turned off. Entries that
// host_normalize refuses are dropped.
std::vector<std::string> wanted_hosts(const FocusProfile& profile, const FocusRunSummary& run) {
  std::vector<std::string> hosts;
  if (!run.in_focus || !profile.guard.enabled) return hosts;
  for (const std::string& site : profile.guard.sites) {
    std::string host;
    if (host_normalize(site, host)) hosts.push_back(host);
  }
  // Sorted so that a mere change of order in the settings doesn't look like a new list and cause a
  // rewrite.
  std::sort(hosts.begin(), hosts.end());
  return hosts;
}

}  // namespace

int guard_site_main(const std::string& settings_file, const std::string& data_dir) {
  helper_stop_install();
  HelperDir dir;
  // The lock comes before the pid file, so a second guard leaves without overwriting the first
  // one's pid or touching the hosts file.
  if (!helper_dir_lock(dir, data_dir, kSiteGuardPidFile)) return 0;
  helper_dir_write(dir, kSiteGuardPidFile, std::to_string(os_current_pid()), 0644);
  Settings settings;
  std::vector<std::string> applied;
  bool last_ok = true;
  const int64_t start = time_now_ms();
  int64_t last_good_read = start;
  int64_t idle_since = 0;
  const int64_t idle_limit = helper_idle_limit_ms(120000);
  while (!g_helper_stop.load()) {
    const int64_t now = time_now_ms();
    // A failed read is put up with until the grace time has passed since the last good one, or
    // since the start if none succeeded.
    if (settings_load(settings, settings_file)) {
      last_good_read = now;
    } else if (now - last_good_read > kHelperSettingsGraceMs) {
      break;
    }
    const FocusProfile profile = focus_profile_read(settings.focus_prefs);
    const FocusRunSummary run = focus_state_peek(settings.focus_state, now);
    if (run.running) {
      // Zero means not idle, so a running session restarts the count. A session that runs but
      // isn't in focus keeps the guard alive while its block is lifted.
      idle_since = 0;
    } else {
      if (idle_since == 0) idle_since = now;
      if (now - idle_since > idle_limit) break;
    }
    if (now - start > kHelperLifetimeMs) break;
    std::vector<std::string> wanted = wanted_hosts(profile, run);
    // Writes only when the list changed or the last try failed; a failure is thus tried again each
    // round, about every 2 seconds.
    if (wanted != applied || !last_ok) {
      std::string error;
      last_ok = apply_hosts(wanted, &error);
      if (last_ok) {
        applied = std::move(wanted);
      } else {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::fflush(stderr);
      }
    }
    helper_sleep_steps(20);
  }
  // Each way out of the loop leads here, so the block is taken out before the guard ends. The lock
  // is still held until dir is destroyed at the return.
  apply_hosts({}, nullptr);
  helper_dir_remove_own_pid(dir, kSiteGuardPidFile);
  return 0;
}
