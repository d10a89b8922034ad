#include "sound/listen/overview_record.h"

#include <filesystem>
#include <system_error>

namespace {

void set_voiced(json& record, const ListenJobResult& job) {
  if (job.voiced_groups < 1) {
    record.erase("voiced_groups");
    return;
  }
  record["voiced_groups"] = job.voiced_groups;
  record["voiced_of"] =
      static_cast<int64_t>(overview_voicing_groups(job.lines, listen_group_budget(job.provider)).size());
}

}  // namespace

bool listen_id_valid(std::string_view id) {
  if (id.size() != 32) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string listen_audio_path(std::string_view data_folder, std::string_view id) {
  if (!listen_id_valid(id)) return {};
  std::string path(data_folder);
  path += "/audio/";
  path += id;
  path += ".wav";
  return path;
}

bool listen_sound_ready(std::string_view data_folder, const json& record) {
  if (json_get_string(record, "status") != "ready") return false;
  const std::string path = listen_audio_path(data_folder, json_get_string(record, "id"));
  if (path.empty()) return false;
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

size_t listen_group_budget(int32_t provider) { return provider == 2 ? 1400 : 3600; }

bool listen_record_progress(json& record, const ListenJobResult& job) {
  if (!record.is_object() || job.lines.empty()) return false;
  record["lines"] = overview_script_to_json(job.lines);
  record["status"] = "recording";
  set_voiced(record, job);
  return true;
}

void listen_record_failed(json& record, const ListenJobResult& job) {
  if (!record.is_object()) return;
  record["status"] = "failed";
  record["error"] = job.error;
  if (!job.lines.empty()) record["lines"] = overview_script_to_json(job.lines);
  set_voiced(record, job);
  record["daily_limit"] = job.daily_limit;
}

void listen_record_finished(json& record, const ListenJobResult& job) {
  if (!record.is_object()) return;
  for (const char* key : {"voiced_groups", "voiced_of", "daily_limit", "use"}) record.erase(key);
  record["status"] = "ready";
  record["lines"] = overview_script_to_json(job.lines);
  record["duration_ms"] = job.duration_ms;
  record["voices"] = job.voices;
  record["made_on"] = job.device_id;
  record["played"] = false;
  record["played_ms"] = 0;
  if (job.note.empty())
    record.erase("note");
  else
    record["note"] = job.note;
}
