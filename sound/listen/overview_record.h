// The "audio" records' sound files, and the changes an overview job's results
// make to a copy of a record. Pure except `listen_sound_ready`, which looks
// at the file system; any thread (the caller alone puts the record back).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"
#include "sound/listen/overview_script.h"

// What a running or ended overview job has to hand to its record.
struct ListenJobResult {
  std::vector<ScriptLine> lines;
  int32_t voiced_groups = 0;  // groups already in the partial sound file
  std::string error;          // why it failed
  bool daily_limit = false;   // the AI voices' allowance for the day is used up
  int64_t duration_ms = 0;
  std::string voices;     // "ai" or "phone"
  std::string note;       // a remark for the student; may be empty
  std::string device_id;  // this device's "device_id"
  int32_t provider = 0;   // the Settings' AI voice provider
};

// True for the ids records are made with: 32 lower-case hex digits.
bool listen_id_valid(std::string_view id);
// <data folder>/audio/<id>.wav; empty for any other id than a record's, so
// that a synced id can't name a path outside the folder.
std::string listen_audio_path(std::string_view data_folder, std::string_view id);
// "status" is exactly "ready" and the sound file exists on this device.
bool listen_sound_ready(std::string_view data_folder, const json& record);

// The partial sound file: the WAV of the groups voiced so far, followed by a
// chunk "vdgr" with the sample count at the end of each group, so that a run
// that carries on can cut off a group the record doesn't count yet.
std::string listen_part_bytes(const std::vector<int16_t>& sound, int32_t rate, const std::vector<int64_t>& group_ends);
// A partial file ready to carry on after `groups` groups: its samples cut to
// the end of that group, and the ends of the groups up to it. False when it
// isn't such a file or holds fewer groups.
bool listen_part_read(std::string_view bytes, int32_t groups, std::vector<int16_t>& samples, int& rate,
                      std::vector<int64_t>& group_ends);

// Text bytes a voicing group may hold: 1400 for provider 2, else 3600.
size_t listen_group_budget(int32_t provider);

// A job's progress: the lines and "status" "recording"; "voiced_groups" and
// "voiced_of" once a group is voiced (none while nothing is). False, and the
// record untouched, when the job has no lines yet.
bool listen_record_progress(json& record, const ListenJobResult& job);
// "status" "failed" with the error and the daily-limit flag; the job's lines
// when it has any; the voiced count when above 0, else no "voiced_groups".
void listen_record_failed(json& record, const ListenJobResult& job);
// "status" "ready" with the lines, duration, voices, this device, unplayed
// from the start, and the job's note (none when empty); the recording's
// progress keys, "daily_limit" and "use" removed.
void listen_record_finished(json& record, const ListenJobResult& job);
