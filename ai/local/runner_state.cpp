/*
 * Holds the one runner state shared by requests, downloads and deletions, with thread-safe reads
 * of its busy flag and status text.
 */
#include "ai/local/runner_state.h"

#include "ai/local/local_ai.h"

LocalAiRunner& localai_runner() {
  static LocalAiRunner* const runner = new LocalAiRunner;  // never freed: see the header
  return *runner;
}

bool localai_busy() { return localai_runner().working.load(); }

std::string localai_status_text() {
  LocalAiRunner& r = localai_runner();
  std::lock_guard<std::mutex> lock(r.status_lock);
  return r.status;
}
