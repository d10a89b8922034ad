// What the Listen screen owns: its page, the new-overview form, the waiting
// list and the one overview job that runs at a time, the question job, and
// which overview the sound player holds; and the operations on them that the
// screen's tick and pages share. Main thread (the jobs' workers only ever see
// their OverviewJob).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"
#include "docs/material_source.h"
#include "sound/listen/overview_job.h"
#include "sound/listen/overview_script.h"

struct App;

// One overview waiting to be made. The source's text is empty when the
// record already holds a script (only the voices are recorded).
struct QueuedOverview {
  std::string id;
  MaterialSource source;
};

struct ListenState {
  int32_t page = 0;  // 0 list, 1 new-overview form, 2 making progress, 3 player
  std::string shown;            // the overview the progress and player pages show
  std::string player_overview;  // the overview loaded in the sound player; empty for none

  // The new-overview form.
  MaterialSource form_material;
  std::string style = "deep";
  std::string language = "en";
  std::string focus;
  int32_t length = 1;
  int32_t material_kind = 0;  // 0 a book or PDF, 1 notes, 2 a whole subject, 3 my mistakes
  std::string chosen_document;
  std::string chosen_subject;
  std::vector<std::string> chosen_notes;
  int32_t page_from = 0, page_to = 0;
  int32_t chosen_chapter = -1;
  std::string form_error;

  std::shared_ptr<OverviewJob> job;  // the overview being made
  int32_t job_step_seen = 0;
  std::vector<QueuedOverview> waiting;
  bool first_tick_done = false;

  // Asking the hosts.
  bool ask_open = false;
  std::string question;
  std::shared_ptr<OverviewJob> question_job;
  std::string answer_path;
  std::vector<ScriptLine> answer_lines;
  int32_t resume_position = -1;  // >= 0 while an answer plays in place of the overview
  bool listening = false;

  bool follow_voice = true;
  int32_t last_line = -1;  // the transcript line marked last frame

  // Time and waiting of the overview jobs' workers, for tests; empty: the
  // steady clock and real sleeping.
  std::function<double()> job_clock;
  std::function<void(int32_t ms)> job_sleep;

  // App time of the last check of the listening position.
  double position_checked = 0;
  // The badge, counted again only when the Store changed.
  const void* badge_store = nullptr;
  int64_t badge_generation = -1;
  int32_t badge_count = 0;

  ListenState() = default;
  ListenState(const ListenState&) = delete;
  ListenState& operator=(const ListenState&) = delete;
  // Stops both jobs and lets go of them within about 1.5 s together.
  ~ListenState();
};

// The Settings' "device_id".
const std::string& listen_device_id(const App& app);

// Every frame, shown or not: the first tick resumes the unfinished
// overviews, then a finished job reaches its record and the next one starts,
// and the listening position is saved at most every 5 s.
void listen_tick(ListenState& ls, App& app);
// Live "audio" records with "status" exactly "ready" and not "played".
int32_t listen_badge(ListenState& ls, App& app);
// An overview job or a question job exists.
bool listen_busy(const ListenState& ls);

// Loads the overview's sound into the player, paused, at its saved position
// (from the start when within 3 s of its end). True when it is loaded now or
// was already; false, with an error toast when the file can't be played.
bool listen_load_into_player(ListenState& ls, App& app, std::string_view id);
// Shows the overview on the player page of the Listen screen and plays it.
void listen_open_and_play(ListenState& ls, App& app, std::string_view id);
// Presets the new-overview form from a hand-over and shows it.
void listen_open_new_overview(ListenState& ls, App& app, const MaterialSource& source);

// Carries a running overview job's progress, or its end, into its record;
// once it has ended, starts the next waiting one.
void listen_poll_job(ListenState& ls, App& app);
// Starts the first waiting overview whose record still exists when no
// overview job runs.
void listen_start_next_job(ListenState& ls, App& app);
void listen_start_overview_job(ListenState& ls, App& app, std::string_view id, const MaterialSource& source,
                               bool voices_only);
// Answers a question about the overview loaded in the player, from the
// script up to the line playing now.
void listen_start_question_job(ListenState& ls, App& app, const std::string& question);
// Every frame: plays a finished question job's answer (or toasts why there
// is none and lets the overview carry on), and once the answer has played,
// loads the overview again and resumes it where the question stopped it.
void listen_poll_question(ListenState& ls, App& app);

// The record's "source" object as a MaterialSource (text empty).
MaterialSource listen_source_of(const json& record);
// Puts a copy of a record on the waiting list (once per id) and stores it
// "waiting" on this device. Without a script its material is gathered first;
// when that fails: false with the message, nothing queued or stored.
bool listen_queue_overview(ListenState& ls, App& app, json& record, std::string& message);
bool listen_is_queued(const ListenState& ls, std::string_view id);
// Queues again, oldest first, what an earlier run left unfinished on this
// device; what can't be gathered any more fails with the message.
void listen_resume_unfinished(ListenState& ls, App& app);
// Records the overview again: with the device's own voices from the start,
// or with the chosen voices from where they stopped.
void listen_record_again(ListenState& ls, App& app, std::string_view id, bool phone_voices);
// "started_on" names another device.
bool overview_started_elsewhere(const App& app, const json& record);
// Takes it off the waiting list, stops its job, removes its partial sound
// and the record.
void listen_delete_unfinished(ListenState& ls, App& app, std::string_view id);

// The action block's texts: "Recorded g of max(g + 1, t) parts", and whether
// the record's primary button reads "Record the voices again" (it has a
// script) and "Use the phone's voices" is offered.
std::string listen_recorded_parts_text(int32_t voiced, int32_t of);
bool listen_offers_phone_voices(const App& app, const json& record);
