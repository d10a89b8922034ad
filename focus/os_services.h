// What the focus guard, its helper processes and the sound players need of
// the operating system: commands with captured output, the student's
// processes, starting and ending programs, the program's own file and the
// Do Not Disturb switch. Every call blocks until done and keeps no shared
// state, so any thread may call it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json_util.h"

// One process of the current user.
struct ProcessEntry {
  int32_t pid = 0;    // above 0
  std::string name;   // normal form: last path part, trimmed, ASCII lower case, no final ".exe"
  std::string image;  // as the process list gave it
  uint64_t start_time = 0;  // for os_kill_process_started: this process and no later one of its pid
};

// The normal form of an image name ("C:\Tools\My App.EXE" gives "my app").
std::string os_process_name(const std::string& image);

// Runs the program of args[0] (found on PATH) with the arguments, no shell,
// and returns what it wrote to its standard output; reading stops once more
// than 16,777,215 bytes are held, and the command is then ended. Standard
// input and error are /dev/null. `status` gets the exit status, 128 plus the
// signal for a command ended by one, -1 when it couldn't start.
std::string os_run_capture(const std::vector<std::string>& args, int32_t* status = nullptr);
int32_t os_current_pid();
// The current real user's processes, the program's own left out.
std::vector<ProcessEntry> os_list_processes();
// A pid below 1, an ended process and a zombie are not alive; one of another
// user still counts as alive. An ended child of this process is reaped here.
bool os_process_alive(int32_t pid);
// Asks the process to end, waits up to wait_ms (polling every 100 ms), then
// forces it. True when it is gone. The own pid and pids below 1 give false
// and nothing is sent; a pid reused meanwhile by another process is never
// signalled.
bool os_kill_process(int32_t pid, int32_t wait_ms);
// os_kill_process for the process that has the pid and started at
// start_time (clock ticks after boot, as /proc/<pid>/stat gives it); a
// process of that pid with another start time is not touched and the one
// meant counts as gone. Ending what os_list_processes gave, pass the
// entry's start_time: a pid reused since the listing is then left alone.
bool os_kill_process_started(int32_t pid, uint64_t start_time, int32_t wait_ms);
// The program's own file; empty when unknown.
std::string os_program_path();
// Starts args[0] with the arguments and no shell; the process id, 0 on
// failure (an empty list gives 0). The child inherits no descriptor past
// the standard three, and its signals start at their defaults.
int32_t os_start_process(const std::vector<std::string>& args);
// The same in a session of its own with standard input and output on
// /dev/null; it outlives the caller. `output_file` is not used here.
int32_t os_start_detached(const std::vector<std::string>& args, const std::string& output_file = std::string());
// Calls `handler` (which must only set a flag) on SIGINT and SIGTERM.
void helper_on_signal(void (*handler)(int));

// The Do Not Disturb switch, owned by one companion run.
struct DndControl {
  bool on = false;    // true only while this run switched it on
  std::string how;    // how it was switched on
  json saved;         // what puts the student's earlier setting back; null when nothing
  DndControl() = default;
  DndControl(const DndControl&) = delete;
  DndControl& operator=(const DndControl&) = delete;
  ~DndControl();
};

// Switches Do Not Disturb on (GNOME's notification banners off); false with
// the help text in `how` where the desktop can't be switched.
bool dnd_enable(DndControl& dnd, std::string* how = nullptr);
void dnd_disable(DndControl& dnd);
std::string dnd_help_text();
// Puts back a setting an earlier run saved and didn't restore.
void dnd_restore_saved(const json& saved);
