// Start-up, the frame loop, saving and shutdown of the App; main thread.
#pragma once

#include <cstdint>
#include <string>

#include "app/app.h"

// Start-up and shutdown (the data folder, its lock and "data.json").
// Reads "data.json" on a worker; app_frame takes the result when it is ready.
bool app_start(App& app, const std::string& program_dir);
// Blocks until "data.json" is read and taken (tests, and callers that need the
// store at once).
void app_wait_until_loaded(App& app);
void app_shutdown(App& app);

bool app_wants_first_run_samples(App& app);
void app_first_run_samples(App& app, int32_t today);

// Per-frame work and the App operations the frame loop uses.
void app_frame(App& app, double now);
void app_draw_root(App& app, float keyboard_inset);
// While a sign-in waits for the student's answer about another account's
// data: the modal that asks it (drawn by app_draw_root).
void app_account_switch_dialog(App& app);
// What the window shows while "data.json" is read.
void app_draw_loading(App& app);
void app_nav_shortcuts(App& app);
// Waits until every save handed over has finished and takes its outcome.
void app_wait_for_save(App& app);
bool app_is_busy(App& app);
bool app_take_raise_request(App& app);
