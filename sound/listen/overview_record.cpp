/*
 * Builds and reads the partial sound file that lets an interrupted recording carry on, and writes
 * a job's outcome into its JSON record. Progress, failure and finish each set the keys they own,
 * and a finish erases those that no longer apply. The stored group count depends on the same byte
 * budget that splits the lines, so count, lines and provider belong together.
 */
#include "sound/listen/overview_record.h"

#include <algorithm>
#include <cstdint>

#include <filesystem>
#include <system_error>

#include "sound/wav.h"

namespace {

void set_voiced(json& record, const ListenJobResult& job) {
  if (job.voiced_groups < 1) {
    record.erase("voiced_groups");
    return;
  }
  record["voiced_groups"] = job.voiced_groups;
  // The total is recomputed from the lines with the provider's budget, so it changes with the
  // provider: two lines of 1000 bytes make one group at 3600 but two at 1400.
  record["voiced_of"] =
      static_cast<int64_t>(overview_voicing_groups(job.lines, listen_group_budget(job.provider)).size());
}

constexpr char kGroupsChunk[] = "vdgr";

void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t get_u32(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

}  // namespace

std::string listen_part_bytes(const std::vector<int16_t>& sound, int32_t rate, const std::vector<int64_t>& group_ends) {
  std::string out = tts_wav_bytes(sound, rate);
  out += kGroupsChunk;
  // Four bytes per end keep the chunk size even, so no padding byte is needed after it.
  put_u32(out, static_cast<uint32_t>(group_ends.size() * 4));
  for (const int64_t end : group_ends) put_u32(out, static_cast<uint32_t>(std::clamp<int64_t>(end, 0, UINT32_MAX)));
  // The RIFF size covers the new chunk.
  const uint32_t riff = static_cast<uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xFF);
  return out;
}

// On false, group_ends is empty but samples and rate may already hold what the WAV reader put
// there, so the caller must not use them.
bool listen_part_read(std::string_view bytes, int32_t groups, std::vector<int16_t>& samples, int& rate,
                      std::vector<int64_t>& group_ends) {
  group_ends.clear();
  if (groups < 1 || !wav_read_pcm16(bytes, samples, rate)) return false;
  std::vector<int64_t> ends;
  bool found = false;
  // Chunks begin after the 12-byte RIFF/WAVE header. The loop's test also keeps data within the
  // bytes, so the subtractions below can't wrap.
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = get_u32(bytes, at + 4);
    const size_t data = at + 8;
    if (bytes.substr(at, 4) == kGroupsChunk && size % 4 == 0 && size <= bytes.size() - data) {
      for (size_t i = 0; i < size; i += 4) ends.push_back(get_u32(bytes, data + i));
      found = true;
      break;
    }
    if (size > bytes.size() - data) break;
    // RIFF pads a chunk of odd size with one byte: a size of 5 moves on by 6 after the chunk's
    // header.
    at = data + size + (size & 1);
  }
  if (!found || ends.size() < static_cast<size_t>(groups)) return false;
  ends.resize(static_cast<size_t>(groups));
  // Ends must rise or stay level and lie inside the samples. With ends 100, 250 and 400 and groups
  // 2, the third is dropped above and the samples are cut to 250.
  for (size_t i = 0; i < ends.size(); ++i)
    if (ends[i] > static_cast<int64_t>(samples.size()) || (i > 0 && ends[i] < ends[i - 1])) return false;
  samples.resize(static_cast<size_t>(ends.back()));
  group_ends = std::move(ends);
  return true;
}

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
  // With the error code, a file system error counts as not ready instead of throwing.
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
  // A job that failed before it had lines leaves the record's earlier ones, which
  // overview_progress_of reads to tell which step failed.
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
