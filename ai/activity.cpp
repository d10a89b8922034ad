#include "ai/activity.h"

#include <atomic>

namespace {
std::atomic<bool> g_activity_requested{false};
}  // namespace

// No AI request can be made yet, so none ever waits or runs.
int assistant_count_active_jobs() { return 0; }

void assistant_request_activity_screen() { g_activity_requested.store(true); }

bool assistant_take_activity_request() { return g_activity_requested.exchange(false); }

// No on-device model yet: nothing to report.
std::string localai_status_text() { return std::string(); }
