/*
 * Passes on the job count and keeps one atomic flag, set by a request and cleared on taking.
 */
#include "ai/activity.h"

#include <atomic>

#include "ai/client.h"

namespace {
std::atomic<bool> g_activity_requested{false};
}  // namespace

int assistant_count_active_jobs() { return ai_jobs_count_active(); }

void assistant_request_activity_screen() { g_activity_requested.store(true); }

bool assistant_take_activity_request() { return g_activity_requested.exchange(false); }
