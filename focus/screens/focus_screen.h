// The Focus screen ("focus"): owns the focus timer and draws its page (the
// clock and controls, what the time is for, today's sessions, manual
// logging, the reflection after a block). The timer ticks every frame, shown
// or not. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/app.h"
#include "app/screen.h"
#include "focus/analytics.h"
#include "focus/profile.h"
#include "focus/timer.h"
#include "sound/ambient_player.h"

// The reflection dialog after a logged block.
struct FocusReflection {
  bool open = false;
  std::string session_id;
  int32_t score = 0;  // 1..5; 0 not chosen
  std::string note;
  std::string tags;
  std::vector<std::string> topic_ids;  // still to grade, at most 3
  bool topics_picked = false;           // the modal opened and the topics were picked
  bool task_finished = false;           // the "is finished" tick
};

// One line of today's sessions list, made when the sessions change.
struct FocusTodayRow {
  int64_t at = 0;
  char time[8] = {};  // "HH:MM"
  int32_t minutes = 0;
  std::string tail;  // "  -  " course, "  -  " stars; either may be missing
};

// Today's sessions, kept per Store and day and rebuilt only when the
// journal shows a change to the sessions or the courses.
struct FocusTodayCache {
  const Store* store = nullptr;
  int64_t generation = -1;
  int32_t day = -1;
  StoreCursor cursor;
  std::vector<FocusTodayRow> rows;  // by "at", earliest first
};

// A request to get past the guard's friction (used by the guard).
struct FocusFriction {
  bool pending = false;
  std::string app;
  bool stop = false;  // stop the hard lock rather than open `app`
  double since = 0;
  std::string typed;
};

// What the helper processes show through their files, read at most once a
// second of app time.
struct FocusGuardSeen {
  double at = -1;  // app time of the last read; below 0 never read
  std::string data_dir;
  int64_t session_start = 0;
  bool companion = false;
  bool siteguard = false;
  int32_t closed = 0;               // apps closed since the session started
  std::vector<std::string> recent;  // "HH:MM  Name", newest first, at most five
};

// The Analytics tab: its period and the figures of it, made again only when
// the Store's generation, the period or the day changes.
struct FocusStatsView {
  int32_t period = 30;  // days: 7, 30, 90 or 365
  FocusAnalytics analytics;
  int64_t generation = -1;  // the Store's when the figures were made
  int32_t key = -1;         // period * 100000 + today then
  int32_t computed = 0;     // how often the figures were made
};

struct FocusUi {
  int32_t tab = 0;  // 0 Timer, 1 Options, 2 Distraction guard, 3 Analytics
  int32_t manual_minutes = 30;
  bool fullscreen_open = false;
  std::string tag_input;
  FocusReflection reflection;
  FocusTodayCache today;
  FocusFriction friction;
  std::string apps_input, allowed_input, sites_input;
  std::string status_line;  // the last helper problem; stays for the run
  bool site_guard_tried = false;
  std::string remembered_sound = "rain";
  bool details_open = false;
  int64_t last_check = 0;  // App clock of the last helper check
  FocusGuardSeen guard_seen;
  FocusStatsView statistics;
};

class FocusScreen : public Screen {
 public:
  FocusScreen(const char* id, const char* title, bool listed) : id_(id), title_(title), listed_(listed) {}
  const char* id() const override { return id_; }
  const char* title() const override { return title_; }
  bool listed() const override { return listed_; }
  void draw(App& app) override;
  void tick(App& app) override;
  void nav_status(App& app) override;
  bool busy(App& app) override;
  // At shutdown: saves the state when it was restored in this run and stops
  // the Options tab's preview.
  void on_leave(App& app) override;

  FocusState state;
  FocusUi ui;

 private:
  const char* id_;
  const char* title_;
  bool listed_;
};

// The one Focus screen of the App.
FocusScreen& focus_screen(App& app);

// What the timer's operations borrow from the App, read fresh.
FocusEnv focus_env(App& app);
// Carries out what an operation asked: saves the state, shows the notices,
// asks for attention, opens the reflection dialog, checks the helpers.
void focus_env_apply(App& app, FocusEnv& env);

// The timer's operations on the App's Focus screen.
void focus_state_save(App& app);
void focus_start(App& app);
void focus_start_for_block(App& app, const std::string& subject_id, const std::string& task_id,
                           const std::string& block_id, int32_t minutes);
void focus_pause(App& app);
void focus_reset(App& app);
void focus_skip(App& app);
void focus_set_phase(App& app, int32_t phase);
void focus_prepare_phase(App& app);
void focus_finish_phase(App& app, bool completed);
void focus_tick(App& app);
// Starts the helper processes a running session needs (at most every 2 s):
// the companion for the guard, the focus sound or Do Not Disturb, and once a
// session, in a focus phase with sites listed, the site guard, asking for
// administrator rights when the hosts file can't be written as is.
void focus_helpers_check(App& app);
// The executable regular file of that name in a folder of PATH; empty when none.
std::string focus_find_on_path(const std::string& name);
// Stops the running phase as stopped (a stopwatch too: not completed, no
// break follows); a break just ends.
void focus_stop_phase(App& app);
// Opens the reflection dialog for a logged session.
void focus_reflection_open(FocusUi& ui, const std::string& session_id);
// Writes the profile into "focus_prefs" and saves the settings.
void focus_profile_save(App& app, const FocusProfile& profile);

// The "Options" tab (focus_options.cpp): the timer's options, the Custom
// mode's lengths, the sound with its preview, Do Not Disturb, full screen.
void focus_options_draw(FocusScreen& screen, App& app);

// The tab's preview of the chosen sound, one for the whole process: its
// player and at most one pending job making the file, polled with no wait.
// Made on first use; the player is stopped at shutdown (on_leave).
struct FocusPreview {
  std::unique_ptr<AmbientPlayer> player;
  std::future<std::string> job;  // valid while the file is being made
  // Makes the file on the job's thread (sound_ambient_file unless set).
  std::function<std::string(const std::string& folder, const std::string& name, int volume)> make;
};
FocusPreview& focus_preview();
// Starts the job for that sound and volume in the data folder's "sounds".
// False when no thread could be started.
bool focus_preview_start(FocusPreview& preview, const std::string& data_dir, const std::string& name, int volume);
// When the job has finished: takes its path and, unless `play` is false,
// loops it on the preview player. True when it finished without a sound
// playing (no file, or no player could start).
bool focus_preview_take(FocusPreview& preview, bool play);
bool focus_preview_playing(FocusPreview& preview);
void focus_preview_stop(FocusPreview& preview);

// The "Distraction guard" tab (focus_guard.cpp).
void focus_guard_draw(App& app);
// One list of the tab: chips that remove their entry, an add field and
// "Add". True when the list changed in this frame.
bool guard_list_editor(const char* id, std::vector<std::string>& list, std::string& input, const char* hint,
                       bool sites);
// The "Are you sure?" dialog of a pending friction request; drawn every frame.
void focus_friction_dialog(App& app);

// The guard tab's plain steps.
// Adds the typed entry: trimmed, then a clean host name (sites) or ASCII
// lower case (programs); nothing when empty, rejected or already listed.
// The input is emptied unless it was blank. True when the list grew.
bool focus_guard_list_add(std::vector<std::string>& list, std::string& input, bool sites);
// A new request to get past the guard: to stop under the hard lock, or to
// open `program`; the wait starts at `now` and the typed text is emptied.
void focus_friction_request(FocusFriction& friction, bool stop, const std::string& program, double now);
inline constexpr const char* kFrictionSentence = "I am choosing to break my focus right now.";
// The wait of a request: the guard's "friction_seconds", at least 5.
int32_t focus_friction_wait(const FocusProfile& profile);
// The dialog's action may be taken at `now`: never for an open request under
// friction "none"; by the sentence alone for "type"; by the wait for "wait"
// and "breathe"; by both for a stop request.
bool focus_friction_allowed(const FocusFriction& friction, const FocusProfile& profile, double now);
// The dialog's actions. Stop: the hard lock off for later sessions, the
// phase stopped and logged as stopped. Open: a permit for the program, the
// session's permits counted. Either clears the request and tells the student.
void focus_friction_stop(App& app);
void focus_friction_open(App& app);
// The "Recently closed:" lines of a companion status: the last `count`
// events of its "events" array, newest first, as "HH:MM  Name".
std::vector<std::string> focus_guard_recent_lines(const json& status, size_t count);
// Reads the helpers' files again when a second has passed (or the folder or
// session changed).
const FocusGuardSeen& focus_guard_seen(App& app);

// The "Analytics" tab (focus_analytics_tab.cpp).
void focus_analytics_tab_draw(App& app);
// Minutes as "45 min", or from an hour on as "2 h 5 min".
std::string focus_minutes_text(int32_t minutes);
// Makes the figures again when the Store's generation, or the period and the
// day, differ from those they were made for; true when it did.
bool focus_stats_refresh(FocusStatsView& view, Store& store, int32_t today, int32_t goal_minutes, int now_minute);
// The period control's segment of a period (30 for anything unknown), and the
// period of a segment.
int focus_stats_segment(int32_t period);
int32_t focus_stats_period(int segment);

// Pieces of the page.
void focus_screen_draw(App& app);
void focus_sidebar_widget(App& app);
void focus_reflection_dialog(App& app);
void focus_today_list(App& app);
void focus_manual_log(App& app);
// The reflection dialog's plain steps: picking the topics to grade when it
// opens, Save (score, note, tags, the task ticked off) and Skip; both close
// it and clear the timer's reflect when it names the session.
void focus_reflection_pick_topics(App& app);
void focus_reflection_save(App& app);
void focus_reflection_skip(App& app);
// Today's rows, brought up to date first.
const std::vector<FocusTodayRow>& focus_today_rows(App& app);
// The manual log's write: a completed "manual" session of `minutes` (held to
// 1..600) ending now, for the timer's course, task and tags; the timer is
// not changed. The new record's id.
std::string focus_manual_log_write(App& app, int32_t minutes);

// The timer page's pieces (focus_screen.cpp).
void focus_course_row(App& app);
// The round clock of radius r; `full_view` draws its track fainter.
void focus_clock(App& app, float r, bool full_view);
// The timer's buttons for an available width `w`.
void focus_controls(App& app, float w);
// The card "purpose": course, task and tags of the session.
void focus_setup_card(App& app);
// Opens and draws the modal "phase_done" after a phase ran out.
void focus_phase_done_prompt(App& app);
// The theme's success colour in a break; in a focus the chosen course's
// colour, else the accent.
ImVec4 focus_phase_color(App& app);

// Plain rules of the page.
// The controls' rows: buttons per row and the width of each, for `count`
// buttons of natural width `natural` with `gap` between them in `avail`,
// none narrower than `least` unless they wrap or the row is too narrow.
struct FocusButtons {
  int per_row = 1;
  float width = 0;
};
FocusButtons focus_buttons_layout(int count, float natural, float avail, float gap, float least);
// While a focus phase runs under the guard's strict option, the timer can't
// be paused, stopped or skipped.
bool focus_hard_lock(const FocusState& st, const FocusProfile& profile);
// The second control: "Finish" (a stopwatch from 60 s), "Stop & log" (a
// timed focus after its first minute) or "Reset".
enum class FocusSecond { reset, stop_and_log, finish };
FocusSecond focus_second_button(const FocusState& st);
// The line under the time, translated: "of 25 minutes", a break's name or
// "Focus (counting up)", with " - paused" while paused part way.
std::string focus_clock_caption(const FocusState& st);
// The sound the sound checkbox names: the profile's, or the remembered one
// while it is off.
std::string focus_shown_sound(const FocusProfile& profile, const FocusUi& ui);
// Ticking brings back the remembered sound; unticking remembers the current one.
void focus_sound_toggle(FocusProfile& profile, FocusUi& ui, bool on);
// The tags of a typed text: its words without their leading "#", in lower
// case, empty ones dropped.
std::vector<std::string> focus_tag_words(std::string_view text);
// Adds the words of a typed tag text: leading "#" dropped, lower-cased, no repeats.
void focus_tags_add(FocusState& st, std::string_view text);
