/*
 * Runs the overviews' background jobs and their playback from the main thread. A request is queued
 * with its material, started when no other overview job runs, and polled by listen_tick, which
 * writes progress and results to the "audio" record and then starts the next. A question about the
 * playing overview runs as a second job, whose answer borrows the player and then gives it back.
 * The worker shares its OverviewJob with this code under the job's mutex, while the Store is
 * touched only here, outside that lock. ListenState holds the queue, both jobs and what the player
 * has loaded.
 */
#include "sound/listen/listen_state.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "app/app.h"
#include "core/files.h"
#include "core/store.h"
#include "sound/listen/overview_material.h"
#include "sound/listen/overview_record.h"
#include "sound/player.h"
#include "sound/system_voice.h"
#include "sound/wav.h"
#include "ui/translate.h"

namespace {

constexpr const char kAudio[] = "audio";
constexpr const char kReady[] = "Ready to listen";
// A position is looked at no more than once in 5 s and saved only when it moved more than 4 s, so
// playing doesn't rewrite the record on every tick.
constexpr double kPositionCheckSeconds = 5.0;
constexpr int32_t kPositionMoveMs = 4000;

std::string audio_folder(const App& app) { return file_join(app.data_dir, "audio"); }

// Copies what the record needs out of the job. The worker changes these fields, so the caller must
// hold job.mutex; the copy can be used after unlocking.
ListenJobResult result_of(const OverviewJob& job, const App& app) {
  ListenJobResult r;
  r.lines = job.lines;
  r.voiced_groups = job.voiced_groups;
  r.error = job.error;
  r.daily_limit = job.daily_limit;
  r.duration_ms = job.duration;
  r.voices = job.voices;
  r.note = job.note;
  r.device_id = app.settings.device_id;
  r.provider = app.settings.tts_provider;
  return r;
}

// The voices, the AI and the folders both kinds of job share.
void fill_common(OverviewJobParams& p, const ListenState& ls, const App& app, const char* title) {
  p.clock_seconds = ls.job_clock;
  p.sleep_ms = ls.job_sleep;
  p.device_voices_available = tts_system_voices_available();
  p.voices = tts_config_from_settings(app.settings);
  p.ai = ai_config_from_settings(app.settings);
  p.ai.title = title;
  p.audio_folder = audio_folder(app);
  // The folder has to exist before the job starts, since its sound and scratch files go there.
  file_make_dir(p.audio_folder);
}

// Saves how far the loaded overview has played, and does nothing while the player is paused.
void save_position(ListenState& ls, App& app) {
  if (ls.player_overview.empty() || !sound_is_playing()) return;
  if (app.app_time - ls.position_checked <= kPositionCheckSeconds) return;
  ls.position_checked = app.app_time;
  // Another sound in the player (reading aloud, a voice test) is not the
  // overview's position.
  const std::string path = listen_audio_path(app.data_dir, ls.player_overview);
  if (path.empty() || sound_current_file() != path) return;
  const json* rec = store_get(app.store, kAudio, ls.player_overview);
  if (!rec) return;
  const int32_t p = sound_position_ms();
  const int32_t s = json_get_int(*rec, "played_ms", 0);
  // With 10,000 saved, 14,000 is left alone and 14,001 is written. A resume_position of 0 or more
  // means an answer has interrupted the overview, so its saved position must stay.
  if (std::abs(static_cast<int64_t>(p) - s) <= kPositionMoveMs || ls.resume_position >= 0) return;
  json copy = *rec;
  copy["played_ms"] = p;
  // Setting the flag also takes the overview out of the badge's count.
  copy["played"] = true;
  store_put(app.store, kAudio, copy);
}

}  // namespace

ListenState::~ListenState() {
  // Both are stopped first and share one wait, so quitting while both run
  // takes no longer than while one does.
  constexpr int32_t kWaitMs = 1500;
  if (job) overview_job_stop(*job);
  if (question_job) overview_job_stop(*question_job);
  const auto start = std::chrono::steady_clock::now();
  overview_job_release(job, kWaitMs);
  const auto spent =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // The second wait gets only what the first left over: after 400 ms, 1100 ms remain.
  overview_job_release(question_job, static_cast<int32_t>(std::max<int64_t>(0, kWaitMs - spent)));
}

const std::string& listen_device_id(const App& app) { return app.settings.device_id; }

void listen_tick(ListenState& ls, App& app) {
  // Unfinished overviews are taken up once per ListenState, before the first poll, so a job
  // started here is polled in the same tick.
  if (!ls.first_tick_done) {
    ls.first_tick_done = true;
    listen_resume_unfinished(ls, app);
  }
  listen_poll_job(ls, app);
  listen_poll_question(ls, app);
  save_position(ls, app);
}

int32_t listen_badge(ListenState& ls, App& app) {
  // The count is kept until the Store's generation changes or another Store is used, so drawing
  // the badge doesn't walk the records each time.
  if (ls.badge_store == &app.store && ls.badge_generation == app.store.generation) return ls.badge_count;
  ls.badge_store = &app.store;
  ls.badge_generation = app.store.generation;
  ls.badge_count = static_cast<int32_t>(store_count(app.store, kAudio, [](const json& r) {
    return json_get_string(r, "status") == "ready" && !json_get_bool(r, "played", false);
  }));
  return ls.badge_count;
}

bool listen_busy(const ListenState& ls) { return ls.job || ls.question_job; }

// Puts an overview in the player at its saved position. It doesn't call sound_resume; callers that
// want it to play do that after a true result.
bool listen_load_into_player(ListenState& ls, App& app, std::string_view id) {
  const json* rec = store_get(app.store, kAudio, id);
  if (!rec || !listen_sound_ready(app.data_dir, *rec)) return false;
  const std::string path = listen_audio_path(app.data_dir, id);
  // Already loaded: returning here keeps the current position instead of reloading the file and
  // jumping back to the saved one.
  if (ls.player_overview == id && sound_current_file() == path) return true;
  std::string error;
  if (!sound_play_file(path, json_get_string(*rec, "title"), &error)) {
    app_show_toast(app.toasts, error, true, app.app_time);
    return false;
  }
  ls.player_overview = std::string(id);
  ls.last_line = -1;
  const int32_t played = json_get_int(*rec, "played_ms", 0);
  const int32_t duration = json_get_int(*rec, "duration_ms", 0);
  // Sound stopped within its last 3 s starts from the beginning: of 600,000 ms, 596,999 is resumed
  // and 597,000 is not. The 64-bit subtraction holds for any stored duration.
  if (played >= 1 && static_cast<int64_t>(played) < static_cast<int64_t>(duration) - 3000) sound_seek_ms(played);
  return true;
}

void listen_open_and_play(ListenState& ls, App& app, std::string_view id) {
  ls.shown = std::string(id);
  ls.page = 3;
  app_open_screen(app, "listen");
  // The page is opened first, so it shows even when the sound can't be loaded.
  if (listen_load_into_player(ls, app, id)) sound_resume();
}

// Opens the form with material handed over from elsewhere. Besides the source itself, the matching
// chosen fields are set so the form's card shows the same choice; any type not named here counts
// as mistakes.
void listen_open_new_overview(ListenState& ls, App& app, const MaterialSource& source) {
  ls.form_material = source;
  if (source.type == "doc") {
    ls.material_kind = 0;
    ls.chosen_document = source.id;
    ls.page_from = source.from;
    ls.page_to = source.to;
    ls.chosen_chapter = -1;  // the handed pages are no chapter of it
  } else if (source.type == "notes") {
    ls.material_kind = 1;
    ls.chosen_notes = source.ids;
  } else if (source.type == "subject") {
    ls.material_kind = 2;
    ls.chosen_subject = source.id;
  } else {
    ls.material_kind = 3;
  }
  ls.form_error.clear();
  ls.page = 1;
  app_open_screen(app, "listen");
}

// Carries the running job's state into the status line and its record. While the job runs, a
// record is written only when the step changed and there are lines; once done, the result is
// written and the next job started.
void listen_poll_job(ListenState& ls, App& app) {
  if (!ls.job) return;
  std::shared_ptr<OverviewJob> job = ls.job;
  {
    std::unique_lock<std::mutex> lock(job->mutex);
    background_status_set(job->done ? std::string() : job->progress, job->done ? -1 : job->percent);
    if (!job->done) {
      if (job->step != ls.job_step_seen && !job->lines.empty()) {
        ls.job_step_seen = job->step;
        const ListenJobResult r = result_of(*job, app);
        // The result is already copied, so the worker needn't wait for the Store write.
        lock.unlock();
        // The record can be deleted while its job runs; then nothing is written, so it isn't
        // brought back.
        if (const json* rec = store_get(app.store, kAudio, job->overview_id)) {
          json copy = *rec;
          if (listen_record_progress(copy, r)) store_put(app.store, kAudio, copy);
        }
      }
      return;
    }
  }
  // Joined without holding the mutex, because a worker that still needed the lock to finish would
  // otherwise never end.
  if (job->thread.joinable()) job->thread.join();
  background_status_set(std::string(), -1);
  ListenJobResult r;
  bool failed = false;
  std::string sound_path;
  {
    std::lock_guard<std::mutex> lock(job->mutex);
    r = result_of(*job, app);
    failed = job->failed;
    sound_path = job->sound_path;
  }
  if (const json* rec = store_get(app.store, kAudio, job->overview_id)) {
    json copy = *rec;
    if (failed) {
      listen_record_failed(copy, r);
    } else {
      std::string part = sound_path + ".part";
      // The partial file is needed only to continue a recording, so it goes once the sound is
      // complete. A failed job keeps it for another try.
      file_remove(part);
      listen_record_finished(copy, r);
      const std::string title = json_get_string(copy, "title");
      background_notice_set(kReady, title);
      app_show_toast(app.toasts, std::string(kReady) + ": " + title, false, app.app_time);
    }
    store_put(app.store, kAudio, copy);
  }
  // Must be cleared before the next start, which does nothing while ls.job is set.
  ls.job.reset();
  job.reset();
  listen_start_next_job(ls, app);
}

void listen_start_next_job(ListenState& ls, App& app) {
  // Loops because an entry may start no job: its record may be gone, or its id may name no file.
  // Those are dropped and the next one is tried.
  while (!ls.job && !ls.waiting.empty()) {
    QueuedOverview next = std::move(ls.waiting.front());
    ls.waiting.erase(ls.waiting.begin());
    if (!store_get(app.store, kAudio, next.id)) continue;
    // Empty text marks an entry whose script already exists: listen_queue_overview gathers
    // material only without a script, and so only the voices are left to do.
    listen_start_overview_job(ls, app, next.id, next.source, next.source.text.empty());
  }
}

// Starts the job for one record and sets ls.job. Call it only when no overview job runs, as it
// replaces ls.job without looking; listen_start_next_job makes sure of that.
void listen_start_overview_job(ListenState& ls, App& app, std::string_view id, const MaterialSource& source,
                               bool voices_only) {
  const json* rec = store_get(app.store, kAudio, id);
  if (!rec) return;
  json copy = *rec;
  copy["started_on"] = listen_device_id(app);
  copy.erase("error");
  const std::string sound_path = listen_audio_path(app.data_dir, id);
  if (sound_path.empty()) {
    // An id no record is made with (it came by sync) names no file here.
    copy["status"] = "failed";
    copy["error"] = "Couldn't save the sound file.";
    store_put(app.store, kAudio, copy);
    return;
  }

  OverviewJobParams p;
  p.material = source.text;
  p.options = overview_options_from_record(*rec);
  if (voices_only) p.lines = overview_script_from_record(*rec);
  // The AI voices need both the setting and a record not switched to the phone's voices by
  // listen_record_again.
  p.use_ai_voices = app.settings.listen_voices == 0 && json_get_string(*rec, "use") != "phone";
  const int32_t voiced = json_get_int(*rec, "voiced_groups", 0);
  // Groups already recorded are reused only with AI voices. If the partial file can't be read for
  // that count, groups_done isn't set and no old samples are passed on.
  if (voices_only && p.use_ai_voices && voiced > 0) {
    // A partial file may hold a group more than the record counts (the
    // program ended between the two writes): it is cut to the record's count.
    std::string bytes;
    std::vector<int16_t> samples;
    std::vector<int64_t> ends;
    int rate = 0;
    if (file_read_all(sound_path + ".part", bytes) && listen_part_read(bytes, voiced, samples, rate, ends)) {
      p.samples_done = std::move(samples);
      p.samples_rate = rate;
      p.groups_done = voiced;
      p.voiced_of = json_get_int(*rec, "voiced_of", 0);
      p.group_ends = std::move(ends);
    }
  }
  fill_common(p, ls, app, "Writing an audio overview");
  p.sound_path = sound_path;
  p.scratch_name = "line.wav";

  ls.job = std::make_shared<OverviewJob>(std::string(id));
  ls.job_step_seen = 0;
  // The status is stored before the thread starts. Both values are among those
  // listen_resume_unfinished picks up, so quitting mid-job loses no overview.
  copy["status"] = voices_only ? "recording" : "writing";
  store_put(app.store, kAudio, copy);
  overview_job_start(ls.job, std::move(p));
}

// Starts answering a question about the overview in the player; a question asked while another is
// being answered is ignored. It neither pauses the sound nor sets resume_position. The caller must
// set that, or listen_poll_question won't return to the overview after the answer.
void listen_start_question_job(ListenState& ls, App& app, const std::string& question) {
  const json* rec = store_get(app.store, kAudio, ls.player_overview);
  if (!rec || ls.question_job) return;
  OverviewJobParams p;
  p.question = question;
  p.options.kind = "deep";
  p.options.length = 1;
  p.options.language = json_get_string(*rec, "language", "en");
  p.lines = overview_script_from_record(*rec);
  const int32_t at = overview_line_at(p.lines, sound_position_ms());
  if (at >= 0) p.lines.resize(static_cast<size_t>(at) + 1);
  MaterialSource source = listen_source_of(*rec);
  // Missing material doesn't stop the question; the job then has just the script to go on.
  if (!overview_gather_material(app.store, app.data_dir, source, nullptr)) source.text.clear();
  p.material = source.text;
  // Follows the voices this overview was recorded with, not the current setting.
  p.use_ai_voices = json_get_string(*rec, "voices") == "ai";
  fill_common(p, ls, app, "Answering your question");
  p.sound_path = file_join(p.audio_folder, "answer.wav");
  // Its own scratch file, so an overview voiced at the same time keeps its.
  p.scratch_name = "answer-line.wav";
  ls.answer_path = p.sound_path;
  ls.question_job = std::make_shared<OverviewJob>(ls.player_overview);
  overview_job_start(ls.question_job, std::move(p));
}

// Has two phases. While a question job exists it waits for the job and then plays the answer;
// after that it watches the player until the answer ends and puts the overview back.
void listen_poll_question(ListenState& ls, App& app) {
  if (ls.question_job) {
    std::shared_ptr<OverviewJob> job = ls.question_job;
    {
      std::lock_guard<std::mutex> lock(job->mutex);
      if (!job->done) return;
    }
    if (job->thread.joinable()) job->thread.join();
    bool failed = false;
    std::string error, sound_path;
    std::vector<ScriptLine> lines;
    {
      std::lock_guard<std::mutex> lock(job->mutex);
      failed = job->failed;
      error = job->error;
      sound_path = job->sound_path;
      lines = job->lines;
    }
    ls.question_job.reset();
    job.reset();
    if (failed) {
      app_show_toast(app.toasts, "The hosts couldn't answer: " + error, true, app.app_time);
      ls.answer_lines.clear();
      // Only an overview that was interrupted is started again, so this test must come before
      // resume_position is reset.
      if (ls.resume_position >= 0) sound_resume();
      ls.resume_position = -1;
      return;
    }
    const json* rec = store_get(app.store, kAudio, ls.player_overview);
    std::string message;
    if (sound_play_file(sound_path, rec ? json_get_string(*rec, "title") : std::string(), &message)) {
      sound_resume();
      ls.answer_lines = std::move(lines);
    } else {
      // The overview stays paused where it was, and is its own position again.
      app_show_toast(app.toasts, message, true, app.app_time);
      ls.answer_lines.clear();
      ls.resume_position = -1;
    }
    return;
  }
  if (ls.resume_position < 0 || ls.answer_path.empty()) return;
  if (sound_current_file() != ls.answer_path) {
    // Another sound took the player before the answer ended: nothing to go
    // back to, and the position is the overview's own again.
    ls.resume_position = -1;
    ls.answer_lines.clear();
    return;
  }
  // A paused answer isn't finished, so the overview doesn't come back until the answer has played
  // out.
  if (!sound_finished()) return;
  const int32_t at = ls.resume_position;
  ls.resume_position = -1;
  ls.answer_lines.clear();
  // Moved out because a successful load sets player_overview again; if the load fails, no overview
  // is left marked as loaded.
  const std::string id = std::move(ls.player_overview);
  ls.player_overview.clear();
  if (listen_load_into_player(ls, app, id)) {
    // Comes after the load, which seeks to the saved "played_ms"; this puts back the exact point
    // of the interruption.
    sound_seek_ms(at);
    sound_resume();
  }
}

// Reads back where the material came from, not its text, which stays empty until gathered. A
// record without a "source" object gives a default source.
MaterialSource listen_source_of(const json& record) {
  MaterialSource m;
  const auto it = record.is_object() ? record.find("source") : record.end();
  if (it == record.end() || !it->is_object()) return m;
  const json& s = *it;
  m.type = json_get_string(s, "type");
  m.id = json_get_string(s, "id");
  m.label = json_get_string(s, "label");
  m.from = json_get_int(s, "from", 0);
  m.to = json_get_int(s, "to", 0);
  m.ids = json_get_string_list(s, "ids");
  return m;
}

// Queues an overview and stores it as waiting. On false, neither the queue nor the record has
// changed and message says why. It starts nothing, so callers follow it with
// listen_start_next_job.
bool listen_queue_overview(ListenState& ls, App& app, json& record, std::string& message) {
  const std::string id = json_get_string(record, "id");
  MaterialSource source = listen_source_of(record);
  if (overview_script_from_record(record).empty()) {
    std::string error;
    if (!overview_gather_material(app.store, app.data_dir, source, &error)) {
      message = error;
      return false;
    }
  }
  // An id already in the queue keeps its place and its earlier source, so it isn't made twice.
  if (!listen_is_queued(ls, id)) ls.waiting.push_back(QueuedOverview{id, std::move(source)});
  record["status"] = "waiting";
  record["started_on"] = listen_device_id(app);
  record.erase("error");
  store_put(app.store, kAudio, record);
  return true;
}

bool listen_is_queued(const ListenState& ls, std::string_view id) {
  return std::any_of(ls.waiting.begin(), ls.waiting.end(), [&](const QueuedOverview& q) { return q.id == id; });
}

bool overview_started_elsewhere(const App& app, const json& record) {
  const std::string on = json_get_string(record, "started_on");
  // A record without "started_on" counts as this device's own, so it is still taken up here.
  return !on.empty() && on != listen_device_id(app);
}

void listen_resume_unfinished(ListenState& ls, App& app) {
  std::string running;
  if (ls.job) {
    std::lock_guard<std::mutex> lock(ls.job->mutex);
    running = ls.job->overview_id;
  }
  // Records are copied first and queued after the walk, because queueing writes to the Store being
  // walked.
  std::vector<json> todo;
  store_for_each_live(app.store, kAudio, [&](const json& r) {
    const std::string status = json_get_string(r, "status");
    if (status != "waiting" && status != "writing" && status != "recording") return;
    const std::string id = json_get_string(r, "id");
    if (overview_started_elsewhere(app, r) || (ls.job && id == running) || listen_is_queued(ls, id)) return;
    todo.push_back(r);
  });
  // Oldest first, so overviews are made in the order they were asked for.
  std::stable_sort(todo.begin(), todo.end(), [](const json& a, const json& b) {
    return json_get_int64(a, "created_at", 0) < json_get_int64(b, "created_at", 0);
  });
  for (json& copy : todo) {
    std::string message;
    if (listen_queue_overview(ls, app, copy, message)) continue;
    // Marked as failed so that it leaves the unfinished statuses and isn't tried again at every
    // start.
    copy["status"] = "failed";
    copy["error"] = tr_string(message);
    store_put(app.store, kAudio, copy);
  }
  listen_start_next_job(ls, app);
}

void listen_record_again(ListenState& ls, App& app, std::string_view id, bool phone_voices) {
  const json* rec = store_get(app.store, kAudio, id);
  if (!rec) return;
  json copy = *rec;
  if (phone_voices) {
    copy["use"] = "phone";
    // The phone's voices don't continue the partial file, so the count of groups recorded in it no
    // longer applies.
    copy.erase("voiced_groups");
  } else {
    // Without "use", the voices setting decides again.
    copy.erase("use");
  }
  std::string message;
  if (listen_queue_overview(ls, app, copy, message))
    listen_start_next_job(ls, app);
  else
    app_show_toast(app.toasts, message, true, app.app_time);
}

void listen_delete_unfinished(ListenState& ls, App& app, std::string_view id) {
  ls.waiting.erase(std::remove_if(ls.waiting.begin(), ls.waiting.end(),
                                  [&](const QueuedOverview& q) { return q.id == id; }),
                   ls.waiting.end());
  if (ls.job) {
    bool mine = false;
    {
      std::lock_guard<std::mutex> lock(ls.job->mutex);
      mine = ls.job->overview_id == id;
    }
    // Only this overview's job is stopped. ls.job stays set until listen_poll_job sees it done,
    // finds no record to write and starts the next.
    if (mine) overview_job_stop(*ls.job);
  }
  const std::string path = listen_audio_path(app.data_dir, id);
  if (!path.empty()) {
    std::string part = path + ".part";
    file_remove(part);
  }
  store_remove(app.store, kAudio, id);
}

std::string listen_recorded_parts_text(int32_t voiced, int32_t of) {
  // The total is at least one above the recorded count, so an unfinished recording never looks
  // complete: 3 of 0 reads "3 of 4", while 3 of 8 stays as it is.
  return "Recorded " + std::to_string(voiced) + " of " + std::to_string(std::max(voiced + 1, of)) + " parts";
}

// Offered only once a script exists, when just the voices remain, and only if the AI voices would
// otherwise be used.
bool listen_offers_phone_voices(const App& app, const json& record) {
  return !overview_script_from_record(record).empty() && app.settings.listen_voices == 0 &&
         json_get_string(record, "use") != "phone";
}
