/*
 * Reduces a stored record and a few flags from the caller to one small state, from which the
 * page's marks, texts and buttons are derived. overview_progress_of comes first; the other
 * functions read its result and don't look at the record again, so they agree with each other.
 * Nothing is kept between calls.
 */
#include "sound/listen/overview_progress.h"

#include <string>

#include "sound/listen/overview_script.h"

OverviewProgress overview_progress_of(const json& record, bool running_here, std::string_view job_progress,
                                      bool waiting, bool elsewhere) {
  OverviewProgress p;
  p.running_here = running_here;
  p.waiting = waiting;
  p.elsewhere = elsewhere;
  const std::string status = json_get_string(record, "status");
  if (status == "failed") {
    p.failed = true;
    // Stored lines mean the script had been written, so the failure belongs to step 2; without
    // them it belongs to step 1.
    p.current = overview_script_from_record(record).empty() ? 1 : 2;
  } else if (status == "waiting") {
    p.current = -1;
  } else if (running_here && job_progress == kOverviewProgressSteps[2]) {
    // Either sign is enough: the running job's own text here or, below, a stored "recording"
    // status, which also holds when no job runs here.
    p.current = 2;
  } else if (status == "recording") {
    p.current = 2;
  } else {
    p.current = 1;
  }
  return p;
}

OverviewStepMark overview_progress_mark(const OverviewProgress& p, int32_t step) {
  if (p.current >= 0 && step < p.current) return OverviewStepMark::done;
  // Tested before turning, so a failed step shows its cross even if running_here is set.
  if (step == p.current && p.failed) return OverviewStepMark::failed;
  if (step == p.current && p.running_here) return OverviewStepMark::turning;
  return OverviewStepMark::plain;
}

bool overview_progress_lit(const OverviewProgress& p, int32_t step) { return p.current >= 0 && step <= p.current; }

const char* overview_progress_status(const OverviewProgress& p) {
  if (p.waiting) return "Waiting for the one before it to finish.";
  if (p.failed) return nullptr;
  if (!p.running_here) {
    return p.elsewhere ? "This one is being made on another device. It shows here when it's ready, or you can make "
                         "it on this device."
                       : "It stopped before it finished, when the app was closed. Carry on to finish it.";
  }
  return "This takes 2 to 4 minutes. You can leave this page: you'll get a notification when it's ready.";
}

const char* overview_progress_resume_label(const OverviewProgress& p) {
  if (p.running_here || p.waiting || p.failed) return nullptr;
  return p.elsewhere ? "Make it here" : "Carry on";
}

bool overview_progress_offers_delete(const OverviewProgress& p) {
  return p.waiting || (!p.running_here && !p.failed);
}
