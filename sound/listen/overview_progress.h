// What the making-progress page shows of one overview: its current step,
// whether it failed, its status text and which buttons it offers, from the
// record and the Listen screen's job and waiting list. Pure; any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/json_util.h"

// The three steps, in order.
inline constexpr const char* kOverviewProgressSteps[3] = {"Reading the material", "Writing the conversation",
                                                          "Recording the voices"};

struct OverviewProgress {
  int32_t current = -1;  // the step under way; -1 while it waits
  bool failed = false;
  bool running_here = false;  // the overview job is this overview's
  bool waiting = false;       // on the waiting list
  bool elsewhere = false;     // started on another device
};

// `job_progress` is the running job's progress text, read only when the job
// is this overview's.
OverviewProgress overview_progress_of(const json& record, bool running_here, std::string_view job_progress,
                                      bool waiting, bool elsewhere);
// How a step's circle is drawn: done (a tick), failed (a cross), turning (the
// current step while the job runs here) or a plain ring.
enum class OverviewStepMark { done, failed, turning, plain };
OverviewStepMark overview_progress_mark(const OverviewProgress& p, int32_t step);
// Its label in the text colour (up to the current step), else muted.
bool overview_progress_lit(const OverviewProgress& p, int32_t step);
// The muted status under the steps; null when it failed (its error shows).
const char* overview_progress_status(const OverviewProgress& p);
// "Make it here" or "Carry on" for an overview nothing is making; null otherwise.
const char* overview_progress_resume_label(const OverviewProgress& p);
// "Delete" below the steps: while it waits, or when nothing is making it
// (a failed one deletes from its action block).
bool overview_progress_offers_delete(const OverviewProgress& p);
