// The overview making job: its parameters, the state it shares with the
// Listen screen, and the worker that writes a script or an answer with the AI
// and voices it into one WAV file. overview_job_run runs on the job's own
// thread; overview_job_start, overview_job_stop and overview_job_release may
// be called from any thread (the screen calls them on the main thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ai/client.h"
#include "sound/ai_voices.h"
#include "sound/listen/overview_script.h"

// The worker's own copy of what it works on.
struct OverviewJobParams {
  std::string material;  // empty when only the voices are recorded
  OverviewOptions options;
  // The record's script when only voices are recorded, the script heard so far
  // for a question, empty otherwise.
  std::vector<ScriptLine> lines;
  bool use_ai_voices = false;
  bool device_voices_available = false;
  TtsConfig voices;
  AiConfig ai;             // with its job title set
  std::string sound_path;  // where the finished WAV goes
  std::string audio_folder;
  // The scratch file of the device voices inside the audio folder: "line.wav"
  // for an overview, "answer-line.wav" for a question.
  std::string scratch_name = "line.wav";
  std::string question;  // not empty: answer mode
  // Groups already in the partial file, the group count they were cut from
  // (the record's "voiced_of"), their samples and where each ends. When the
  // count differs from the groups under the current provider's budget,
  // recording starts again.
  int32_t groups_done = 0;
  int32_t voiced_of = 0;
  std::vector<int16_t> samples_done;
  int32_t samples_rate = 0;
  std::vector<int64_t> group_ends;  // the sample count after each of those groups
  // Time and waiting, for tests; empty: the steady clock and real sleeping.
  std::function<double()> clock_seconds;
  std::function<void(int32_t ms)> sleep_ms;
};

// Shared by the screen and the worker; the worker holds its own reference,
// so the job lives as long as its last holder.
struct OverviewJob {
  std::mutex mutex;  // guards every field below but `stop` and `thread`
  std::string overview_id;
  std::string progress;
  int32_t percent = -1;
  bool done = false;  // set last
  bool failed = false;
  std::string error;
  std::string note;
  std::vector<ScriptLine> lines;
  int32_t duration = 0;  // ms of the saved sound
  std::string sound_path;
  std::string voices;  // "ai" or "phone"
  int32_t voiced_groups = 0;
  bool daily_limit = false;
  int32_t step = 0;    // raised whenever the lines or the voiced groups change
  int32_t ai_job = 0;  // the AI client's job of the request under way; 0 for none

  std::atomic<bool> stop{false};
  std::thread thread;

  OverviewJob() = default;
  explicit OverviewJob(std::string id) : overview_id(std::move(id)) {}
  OverviewJob(const OverviewJob&) = delete;
  OverviewJob& operator=(const OverviewJob&) = delete;
  // Sets the stop flag and waits for the thread, unless this is the worker's
  // own thread letting go last (then the thread is detached).
  ~OverviewJob();
};

// The worker: writes the text, voices it, saves it and hands over. Blocks.
void overview_job_run(OverviewJob& job, OverviewJobParams params);
// Starts the worker on the job's thread, which keeps a reference to the job.
// When no thread can be started the job is done and failed at once.
void overview_job_start(const std::shared_ptr<OverviewJob>& job, OverviewJobParams params);
// Sets the stop flag and stops the job's AI request in the AI client.
void overview_job_stop(OverviewJob& job);
// Stops the job and lets go of it: waits up to `wait_ms` for the worker to
// finish, then joins it, or detaches it while it is still inside a blocking
// request (it ends on its own, holding its own reference). Empties `job`.
void overview_job_release(std::shared_ptr<OverviewJob>& job, int32_t wait_ms = 1500);
