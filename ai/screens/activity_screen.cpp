/*
 * Draws the list of AI jobs from a snapshot taken anew in every frame, so nothing is remembered
 * here between frames. Each row shows a job's badge, title, source, time and detail, and a button
 * while the job is active. Stop and "Clear finished" only call the AI client; their effect shows
 * in a later snapshot.
 */
#include "ai/screens/activity_screen.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ai/activity.h"
#include "ai/client.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

std::string ai_activity_format_elapsed(double seconds) {
  const long long whole = std::llround(std::max(seconds, 0.0));  // halves away from zero
  char buf[64];
  if (whole < 60) std::snprintf(buf, sizeof buf, "%lld s", whole);
  else std::snprintf(buf, sizeof buf, "%lld min %lld s", whole / 60, whole % 60);
  return buf;
}

bool ai_activity_screen_busy(App&) { return assistant_count_active_jobs() > 0; }

namespace {

bool job_active(const AiJobInfo& job) { return job.state == AiJobState::waiting || job.state == AiJobState::running; }

void state_badge(const AiJobInfo& job) {
  const ThemeColors& t = ui_theme();
  switch (job.state) {
    case AiJobState::waiting: ui_badge("Waiting", t.warning, false); break;
    case AiJobState::running: ui_badge("Running", t.accent, true); break;
    case AiJobState::done: ui_badge("Done", t.success, false); break;
    case AiJobState::failed: ui_badge("Failed", t.danger, false); break;
    case AiJobState::stopped: ui_badge("Stopped", t.text_muted, false); break;
    default: ui_badge("", t.text_muted, false); break;
  }
}

void job_row(const AiJobInfo& job, double now) {
  // The buttons of all rows share their labels. The job's id, unlike its place in the list, stays
  // with the row when other jobs come or go between press and release.
  ImGui::PushID(job.id);
  const bool active = job_active(job);
  ImGui::Dummy(ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
  state_badge(job);
  ImGui::SameLine();
  ui_text(job.title.c_str());
  // A finished job's time stands still, as it is measured to its end. now must come from the same
  // clock as job.started.
  const double elapsed = active ? now - job.started : job.ended - job.started;
  ui_muted_textf("%s  -  %s", job.source.c_str(), ai_activity_format_elapsed(elapsed).c_str());
  if (!job.detail.empty()) {
    if (job.state == AiJobState::failed) ui_text_wrapped_colored(ui_theme().danger, job.detail.c_str());
    else ui_muted_textf("%s", job.detail.c_str());
  }
  if (active) {
    // A stop is a request that the job has yet to follow. Until its state changes, the greyed
    // button shows that the request was made.
    if (job.stop) {
      ImGui::BeginDisabled();
      ui_secondary_button("Stopping...");
      ImGui::EndDisabled();
    } else {
      char label[64];
      std::snprintf(label, sizeof label, "%s  %s", icon(Icon::stop_job), "Stop");
      if (ui_secondary_button(label)) ai_job_stop(job.id);
    }
  }
  ImGui::Dummy(ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
  ImGui::Separator();
  ImGui::PopID();
}

}  // namespace

void ai_activity_screen_draw(App&) {
  ui_page_header(icon(Icon::ai_activity), "AI activity",
                 "Every AI request of the app. The AI on this device answers one at a time; the others wait their "
                 "turn.");
  // A list of its own, so stopping or clearing jobs while the rows are drawn doesn't change what
  // the loops go through.
  const std::vector<AiJobInfo> jobs = ai_jobs_snapshot();
  int active = 0;
  for (const AiJobInfo& job : jobs) active += job_active(job) ? 1 : 0;
  if (active > 0) ui_muted_textf("%d running or waiting", active);
  // More jobs than active ones means that at least one has finished: 5 jobs with 2 active show the
  // button.
  if (static_cast<int>(jobs.size()) > active) {
    char label[64];
    std::snprintf(label, sizeof label, "%s  %s", icon(Icon::delete_item), "Clear finished");
    if (ui_ghost_button(label)) ai_jobs_clear_finished();
  }
  ImGui::Separator();
  if (jobs.empty()) {
    ImGui::Dummy(ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
    ui_muted_textf("%s",
                   "No AI requests yet. They appear here as soon as something asks the AI: making cards or "
                   "questions, marking, summarising, reading a timetable, the chat...");
  }
  const double now = ai_clock_seconds();
  for (const AiJobInfo& job : jobs) job_row(job, now);
}
