// The on-device model: its catalogue, the models folder and the download of
// a model's files, and what the screens read of the runner. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One file of a model in the models folder; an empty `file` means none.
struct ModelFile {
  std::string file;
  std::string url;
  std::string sha256;  // 64 lower-case hex digits
  uint64_t size = 0;   // exact, in bytes
};

struct ModelEntry {
  std::string id;  // kept in the Settings as "ai_local_model"
  std::string name;
  std::string description;
  std::string licence;
  ModelFile model;
  ModelFile projector;  // empty `file`: the model reads no pictures
  int64_t context_length = 0;
};

// Catalogue: built once on first use (also from a worker), then read without
// locks. When VIZIVUDADER_MODEL_CATALOGUE names a catalogue file (read once, at
// first use), its entries replace the built-in one; a file that can't be read
// or parsed leaves the built-in one, with one line on stderr.
const std::vector<ModelEntry>& localai_model_catalogue();
// A catalogue file's text: a non-empty JSON array of objects with the fields
// named as in ModelEntry ("model_file", "model_url", "model_sha256",
// "model_size", "projector_file" ...). False, and `out` left alone, for
// anything else, an entry without an id or a model file, a file name that
// isn't a plain name, or a size or context length below 0. Any thread.
bool localai_catalogue_parse(std::string_view text, std::vector<ModelEntry>& out);
// The entry whose id equals `id` byte for byte; none for an empty or unknown id.
std::optional<ModelEntry> localai_find_model(std::string_view id);
// Whether this build offers "On this device".
bool localai_supported();
// The model's file size plus its projector's when it has one.
uint64_t localai_model_download_size(const ModelEntry& entry);

struct ModelDownloadState {
  std::string model_id;
  bool running = false;
  uint64_t done = 0;
  uint64_t total = 0;
  std::string status;  // "Downloading" or "Checking"
  std::string error;
  bool finished_ok = false;
};

// The download's own errors (beside the HTTP layer's, passed on unchanged).
inline constexpr const char kModelWrongSize[] = "The download came out the wrong size - try again.";
inline constexpr const char kModelDamaged[] = "The downloaded file is damaged (its check didn't match) - try again.";
inline constexpr const char kModelNoAddress[] =
    "This model can't be downloaded: its address or its check is missing from this build.";
inline constexpr const char kModelNoThread[] = "Couldn't start the download - try again.";
// Followed by the folder's path and ".".
inline constexpr const char kModelNotSaved[] = "Couldn't save the model in ";

// Models folder and download. Any thread; the download runs on a thread of
// its own and nothing here waits for it.
void localai_init_models_dir(const std::string& path);
bool localai_model_installed(std::string_view id);
uint64_t localai_free_disk_space();  // 0 when it can't be told
void localai_download_start(std::string_view id);
bool localai_download_cancel();  // whether a stop had already been asked
ModelDownloadState localai_download_state();
bool localai_download_running();
void localai_stop_download_at_exit();
// False while the runner holds its loaded-model lock (a request is running):
// never waits for it.
bool localai_delete_model(std::string_view id);
// Guards the download's state, its thread handle and the models folder's path.
std::mutex& localai_download_lock();
// The models folder joined with the file's name; callers hold the download
// lock (localai_download_lock) around it.
std::string localai_model_file_path(const ModelFile& file);
// The SHA-256 of a file as 64 lower-case hex digits, read in 1 MiB blocks;
// empty when it can't be read or `cancel` was set between two blocks.
std::string localai_file_sha256(const std::string& path, const std::atomic<bool>* cancel = nullptr);

// The runner, as the screens see it.
bool localai_busy();
std::string localai_status_text();
