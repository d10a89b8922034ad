// The focus feature's two background processes (the companion, which closes
// blocked apps, plays the focus sound and asks for Do Not Disturb, and the
// site guard, which keeps the hosts-file block), and what the main program
// uses of them: their pid files, starting the companion, its status file
// and the permits file. They share only files in the data folder. The
// checks and file helpers may run on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "focus/os_services.h"

// The companion process ("--companion <data folder>"); exit code 0.
int companion_main(const std::string& data_dir);
// The site-guard process ("--site-guard <settings file> <data folder>"); exit code 0.
int guard_site_main(const std::string& settings_file, const std::string& data_dir);

// The program file the helpers are started from: os_program_path(), unless
// a test named another with helper_program_set.
std::string helper_program();
void helper_program_set(const std::string& path);
// `folder` joined with `name`.
std::string helper_data_path(const std::string& folder, const std::string& name);
// The pid a pid file holds (leading digits of its trimmed text); 0 when none.
int32_t pid_file_read(const std::string& path);
// A companion (a site guard) of this data folder runs: its pid file names a
// live process other than this one, and that process is this program
// started with "--companion" ("--site-guard") for the same data folder.
bool companion_running(const std::string& data_dir);
bool siteguard_running(const std::string& data_dir);
// Starts a companion unless one runs; false when the program's file is
// unknown or the start failed. Doesn't wait for it to come up.
bool companion_ensure(const std::string& data_dir);
// "companion.json" as an object; an empty object when missing or broken.
json companion_status_read(const std::string& data_dir);
// The closed-app events of the status file at or after `since_ms`.
int32_t companion_events_since(const std::string& data_dir, int64_t since_ms);
// Lets `program` stay open for `minutes` ("focus_permits.json").
void focus_permit_grant(const std::string& data_dir, const std::string& program, int32_t minutes);
// The processes to close: those a block-list entry matches, with no live
// permit, that aren't this process, never-blocked or this program's own.
std::vector<ProcessEntry> guard_find_blocked(const std::vector<ProcessEntry>& processes,
                                             const std::vector<std::string>& block_list, const json& permits,
                                             int64_t now_ms);
