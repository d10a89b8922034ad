/*
 * Turns material, a ready script or a question into one voiced WAV on a worker thread. A run gets
 * its lines, from the AI unless a script was handed in, voices them in groups with the AI voices
 * or line by line with the phone's, then saves the sound and publishes the outcome. Worker lends
 * each step the clock, the sleeping and the stop test. A stop is a flag that the steps poll, so it
 * takes effect at the next check.
 */
#include "sound/listen/overview_job.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <system_error>
#include <utility>

#include "core/files.h"
#include "sound/listen/overview_record.h"
#include "sound/system_voice.h"
#include "sound/wav.h"

namespace {

constexpr const char kStopped[] = "Stopped.";
constexpr const char kRecording[] = "Recording the voices";
constexpr const char kFallbackNote[] = "AI voices couldn't be reached, so the phone's own voices read it.";
// Waits are cut into slices this long so that a stop is seen quickly.
constexpr int32_t kSliceMs = 50;
// Least time between the starts of two AI voice requests; provider 2 is exempt in
// overview_job_run.
constexpr double kVoiceSpacingSeconds = 21.0;

double steady_seconds() {
  using namespace std::chrono;
  return duration_cast<duration<double>>(steady_clock::now().time_since_epoch()).count();
}

// Holds references only, so it must not outlive the job or the params of the overview_job_run call
// that made it.
struct Worker {
  OverviewJob& job;
  const OverviewJobParams& params;

  bool stopped() const { return job.stop.load(); }
  double now() const { return params.clock_seconds ? params.clock_seconds() : steady_seconds(); }
  void sleep(int32_t ms) const {
    if (params.sleep_ms)
      params.sleep_ms(ms);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  // Sleeps up to `ms`, ending early on a stop.
  void wait(int64_t ms) const {
    // The last slice is shortened: 120 ms sleeps 50, 50 and 20.
    for (int64_t left = ms; left > 0 && !stopped(); left -= kSliceMs)
      sleep(static_cast<int32_t>(std::min<int64_t>(left, kSliceMs)));
  }
  void progress(const char* text, int32_t percent) {
    std::lock_guard<std::mutex> lock(job.mutex);
    job.progress = text;
    job.percent = percent;
  }
};

// The newest job id in the AI client's list.
int32_t newest_ai_job() {
  // Stays 0 for an empty list, so any positive id counts as newer.
  int32_t id = 0;
  for (const AiJobInfo& info : ai_jobs_snapshot()) id = std::max(id, info.id);
  return id;
}

// The first active AI job with that title started after `after`; 0 for none
// and for no title (another feature's request must not be taken for ours).
int32_t find_ai_job(int32_t after, const std::string& title) {
  if (title.empty()) return 0;
  int32_t found = 0;
  for (const AiJobInfo& info : ai_jobs_snapshot()) {
    const bool active = info.state == AiJobState::waiting || info.state == AiJobState::running;
    // The lowest matching id wins, being nearest to the mark: with after = 7 and matches 12 and 9,
    // the result is 9.
    if (active && info.id > after && info.title == title && (found == 0 || info.id < found))
      found = info.id;
  }
  return found;
}

// One AI request that a stop ends at once: the request runs detached, and its
// job in the AI client is noted on the job so that overview_job_stop can stop
// it from another thread.
AiReply ask_ai(Worker& w, const std::string& system, const std::string& prompt, int32_t max_tokens) {
  if (w.stopped()) return AiReply{false, std::string(), kStopped};
  // Read before the request starts; afterwards our own job could already be the newest and would
  // never count as newer.
  const int32_t before = newest_ai_job();
  std::future<AiReply> reply =
      ai_job_start_detached(w.params.ai, system, {AiMessage{"user", prompt, {}}}, max_tokens);
  int32_t id = 0;
  // Repeated on every slice until the job shows up in the client's list, then the id is kept.
  auto note_id = [&] {
    if (id != 0) return;
    id = find_ai_job(before, w.params.ai.title);
    if (id == 0) return;
    std::lock_guard<std::mutex> lock(w.job.mutex);
    w.job.ai_job = id;
  };
  while (reply.wait_for(std::chrono::milliseconds(kSliceMs)) != std::future_status::ready) {
    note_id();
    if (w.stopped()) {
      // One more look, for a job that was listed since the last try; without its id it couldn't be
      // stopped here.
      note_id();
      if (id != 0) ai_job_stop(id);
      std::lock_guard<std::mutex> lock(w.job.mutex);
      w.job.ai_job = 0;
      return AiReply{false, std::string(), kStopped};
    }
  }
  {
    std::lock_guard<std::mutex> lock(w.job.mutex);
    // Cleared once the reply is there, so that a later overview_job_stop doesn't act on a finished
    // request.
    w.job.ai_job = 0;
  }
  return reply.get();
}

bool write_wav(const std::string& path, const std::vector<int16_t>& sound, int32_t rate) {
  return file_write_atomic(path, tts_wav_bytes(sound, rate));
}

}  // namespace

OverviewJob::~OverviewJob() {
  stop.store(true);
  if (!thread.joinable()) return;
  // Joining itself would throw, and destroying a std::thread that is still joinable ends the
  // program, so the worker's own thread has to detach.
  if (thread.get_id() == std::this_thread::get_id())
    thread.detach();
  else
    thread.join();
}

// The params choose the mode: a question asks for an answer, empty lines ask for a script, and
// given lines without a question go straight to voicing.
void overview_job_run(OverviewJob& job, OverviewJobParams params) {
  Worker w{job, params};
  const bool answer = !params.question.empty();
  std::vector<ScriptLine> lines = params.lines;
  std::string error;

  // Writing the text.
  bool written = false;
  if (answer || lines.empty()) {
    AiReply reply;
    if (answer) {
      w.progress("Thinking about your question", -1);
      reply = ask_ai(w, kOverviewAnswerSystem,
                     overview_answer_prompt(params.material, params.lines, params.question, params.options.language),
                     kOverviewAnswerTokens);
    } else {
      w.progress("Writing the conversation", 5);
      reply = ask_ai(w, kOverviewScriptSystem, overview_script_prompt(params.material, params.options),
                     overview_script_tokens(params.options));
    }
    if (reply.ok) {
      lines = overview_script_lines(reply.text, error);
    } else {
      // A question's failed answer must not voice the script heard so far.
      lines.clear();
      error = reply.error;
    }
    // Only a new script is published before voicing; an answer's lines are handed over at the end.
    written = !answer;
  }
  if (lines.empty() || w.stopped()) {
    std::lock_guard<std::mutex> lock(job.mutex);
    job.failed = true;
    if (w.stopped())
      job.error = kStopped;
    else
      job.error = error.empty() ? "The AI didn't write the conversation." : error;
    job.done = true;
    return;
  }
  if (written) {
    std::lock_guard<std::mutex> lock(job.mutex);
    job.lines = lines;
    // Tells the screen that there is a script worth storing, even if the voicing fails later.
    ++job.step;
  }

  // Voicing.
  const int32_t base = answer ? 50 : 25;
  // Voicing fills the percentages from base to below 98: an overview of 4 groups shows 25, 43, 61
  // and 79.
  const int32_t span = 98 - base;
  const std::string part_path = params.sound_path + ".part";
  std::vector<int16_t> sound = params.samples_done;
  int32_t rate = params.samples_rate;
  std::string voices = "phone";
  std::string note;
  std::string ai_error;
  bool daily = false;
  bool use_device = !params.use_ai_voices;
  bool ready = false;          // the sound is whole and may be saved
  bool keep_progress = false;  // failed, the partial file and its groups kept
  int32_t voiced = 0;          // groups in the sound, those done before included
  // Trails voiced when a write of the partial file fails or a stop prevents it.
  int32_t in_part = 0;         // groups the partial file holds
  std::vector<int64_t> ends;   // the sound's length after each group

  if (params.use_ai_voices) {
    if (!answer) file_make_dir(file_parent(part_path));
    const std::string first = overview_host_name(1, "en");
    const std::string second = overview_host_name(2, "en");
    const std::vector<TtsVoice> choices = tts_default_voices(params.voices.provider, first, second);
    const std::vector<std::vector<int32_t>> groups =
        overview_voicing_groups(lines, listen_group_budget(params.voices.provider));
    const int32_t count = static_cast<int32_t>(groups.size());
    const int32_t shown = std::max(count, 1);
    // Groups recorded under another cut, or without their sound, can't be
    // continued: the sound and the script would disagree.
    int32_t from = params.groups_done;
    // Four groups done out of 6 go on at index 4 only if the script still cuts into 6 groups, the
    // rate is known and there are exactly 4 ends.
    if (from <= 0 || from > count || params.voiced_of != count || params.samples_rate <= 0 ||
        params.group_ends.size() != static_cast<size_t>(from))
      from = 0;
    if (from == 0) {
      sound.clear();
      rate = 0;
    } else {
      ends = params.group_ends;
    }
    voiced = in_part = from;
    const TtsSleep tts_sleep = [&w](int seconds) { w.wait(int64_t{seconds} * 1000); };
    // Set back by more than the spacing, so the first group doesn't wait.
    double previous = w.now() - 60.0;
    bool all = true;
    for (int32_t i = from; i < count; ++i) {
      w.progress(kRecording, base + i * span / shown);
      if (params.voices.provider != 2)
        while (w.now() - previous < kVoiceSpacingSeconds && !w.stopped()) w.wait(500);
      if (w.stopped()) {
        ai_error = kStopped;
        all = false;
        break;
      }
      previous = w.now();
      std::vector<TtsLine> spoken;
      bool second_speaks = false;
      for (const int32_t index : groups[i]) {
        const ScriptLine& line = lines[static_cast<size_t>(index)];
        second_speaks = second_speaks || line.host == 2;
        spoken.push_back(TtsLine{line.host == 2 ? second : first, line.text});
      }
      std::vector<TtsVoice> group_choices = choices;
      // When host 2 is silent in the group, only the first voice is sent along; a group of host 2
      // alone keeps both.
      if (!second_speaks && !group_choices.empty()) group_choices.resize(1);
      const TtsResult result =
          tts_synthesize(params.voices, spoken, group_choices, overview_voice_style(params.options), tts_sleep);
      if (!result.ok) {
        ai_error = result.error;
        daily = result.daily_limit;
        all = false;
        break;
      }
      overview_stitch_group(sound, rate, lines, groups[i], result.samples, result.sample_rate);
      voiced = i + 1;
      // One end per voiced group, so ends.size() equals voiced, as the resume check above demands
      // of the next run.
      ends.push_back(static_cast<int64_t>(sound.size()));
      // in_part moves only after a successful write, and the script is published along with the
      // count, since the two are only usable together.
      if (!answer && !w.stopped() && file_write_atomic(part_path, listen_part_bytes(sound, rate, ends))) {
        in_part = voiced;
        std::lock_guard<std::mutex> lock(job.mutex);
        job.lines = lines;
        job.voiced_groups = voiced;
        ++job.step;
      }
    }
    if (all) {
      voices = "ai";
      // The phone's voices may take over only when no group has been recorded, earlier runs
      // included, and the daily limit isn't the cause. A failure at the third of 6 groups keeps 2
      // and reports the error; a daily limit at the first keeps 0 and still doesn't switch.
      ready = true;
    } else if (w.stopped() || (voiced == 0 && !daily)) {
      if (!w.stopped() && params.device_voices_available) {
        note = kFallbackNote;
        // Starts from silence with no rate, so the phone's recording doesn't inherit anything from
        // the AI attempt.
        sound.clear();
        rate = 0;
        use_device = true;
      } else {
        error = ai_error;
      }
    } else {
      keep_progress = true;
      error = ai_error;
      // Writes the kept groups once more, which makes up for a write that failed in the loop. A
      // rate of 0 means there is no sound to keep.
      if (rate > 0 && !answer) file_write_atomic(part_path, listen_part_bytes(sound, rate, ends));
    }
  }

  // Reached directly when AI voices weren't asked for, or as the fallback from above.
  if (use_device && !w.stopped()) {
    file_make_dir(params.audio_folder);
    const std::string scratch = file_join(params.audio_folder, params.scratch_name);
    const int32_t shown = std::max<int32_t>(static_cast<int32_t>(lines.size()), 1);
    std::string device_error;
    for (size_t j = 0; j < lines.size(); ++j) {
      if (w.stopped()) {
        device_error = kStopped;
        break;
      }
      w.progress(kRecording, base + static_cast<int32_t>(j) * span / shown);
      std::string said_error;
      // Each line overwrites the same scratch file, so it must be read and stitched before the
      // next line is spoken.
      if (!system_voice_to_wav(lines[j].text, lines[j].host, params.options.language, scratch, said_error)) {
        device_error = said_error;
        break;
      }
      std::string bytes;
      std::vector<int16_t> piece;
      int piece_rate = 0;
      if (!file_read_all(scratch, bytes) || !wav_read_pcm16(bytes, piece, piece_rate)) {
        device_error = "The voice's sound couldn't be read.";
        break;
      }
      overview_stitch_line(sound, rate, lines[j], piece, piece_rate);
    }
    std::string scratch_copy = scratch;
    // Removed after success, failure and stop alike.
    file_remove(scratch_copy);
    if (device_error.empty()) {
      ready = true;
    } else if (!ai_error.empty()) {
      error = "AI voices: " + ai_error + " Phone voices: " + device_error;
    } else {
      error = device_error;
    }
  }

  // Saving.
  bool saved = false;
  // Checked again because a stop may have come during the last group or line; no finished file is
  // written then.
  if (ready && !w.stopped()) {
    file_make_dir(file_parent(params.sound_path));
    saved = rate > 0 && write_wav(params.sound_path, sound, rate);
    if (!saved) error = "Couldn't save the sound file.";
  }

  // Handing over.
  std::lock_guard<std::mutex> lock(job.mutex);
  // Everything is set under one lock, so whoever sees done under the mutex sees the whole result.
  // A stop counts as failure even when the file was just saved.
  job.failed = !saved || w.stopped();
  job.error = w.stopped() ? std::string(kStopped) : error;
  // A stop keeps the groups the partial file holds, so a later run goes on.
  if (keep_progress)
    job.voiced_groups = voiced;
  else if (w.stopped() && !answer)
    job.voiced_groups = in_part;
  else
    job.voiced_groups = 0;
  job.daily_limit = daily;
  job.note = note;
  job.lines = lines;
  // Widened before multiplying: 10 minutes at 24000 Hz are 14,400,000 samples, and times 1000 that
  // overflows 32 bits. The result is 600,000 ms.
  job.duration = rate > 0 ? static_cast<int32_t>(static_cast<int64_t>(sound.size()) * 1000 / rate) : 0;
  job.sound_path = params.sound_path;
  job.voices = voices;
  job.done = true;
}

void overview_job_start(const std::shared_ptr<OverviewJob>& job, OverviewJobParams params) {
  try {
    job->thread = std::thread([job, params = std::move(params)]() mutable {
      // An exception leaving a thread's function would end the program, so it becomes a failed job
      // that the screen can report.
      try {
        overview_job_run(*job, std::move(params));
      } catch (const std::exception&) {
        std::lock_guard<std::mutex> lock(job->mutex);
        job->failed = true;
        if (job->error.empty()) job->error = job->stop.load() ? kStopped : "The overview couldn't be made.";
        job->done = true;
      }
    });
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lock(job->mutex);
    job->failed = true;
    job->error = "The overview couldn't be made.";
    job->done = true;
  }
}

void overview_job_stop(OverviewJob& job) {
  // The flag goes first: if the AI job's id isn't noted yet, the worker's own loop in ask_ai sees
  // the flag and stops the request.
  job.stop.store(true);
  int32_t id = 0;
  {
    // The lock is dropped before calling into the AI client, so the worker isn't held up by that
    // call.
    std::lock_guard<std::mutex> lock(job.mutex);
    id = job.ai_job;
  }
  if (id != 0) ai_job_stop(id);
}

void overview_job_release(std::shared_ptr<OverviewJob>& job, int32_t wait_ms) {
  if (!job) return;
  overview_job_stop(*job);
  // A negative wait counts as 0, which still leaves one look at done.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(wait_ms, 0));
  bool done = false;
  while (true) {
    {
      // Held only for the look; the worker needs this mutex to set done, so sleeping with it
      // locked would delay the very thing awaited.
      std::lock_guard<std::mutex> lock(job->mutex);
      done = job->done;
    }
    if (done || std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (job->thread.joinable()) {
    // With done set the worker has only its return left, so the join is short.
    if (done)
      job->thread.join();
    else
      job->thread.detach();
  }
  job.reset();
}
