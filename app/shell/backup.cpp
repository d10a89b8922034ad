// The backup restore: what a restore refuses and the merge of a backup file
// into a store. No window; runs on whichever thread holds the store.
#include "app/shell/backup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cards/upkeep.h"
#include "core/files.h"
#include "core/json_util.h"
#include "core/records.h"

namespace {

// Files over 1 GiB are refused before anything is read.
constexpr uint64_t kRestoreMaxBytes = kFileReadCap;
// The most memory a restore takes beyond the store as it was, per byte of
// the file: the file's text while it is parsed, the records read from it
// (which then move into the store or are dropped one by one as they merge)
// and the sweep's trial copy. Measured with a heavy student's backup (45,000
// cards, 294 MB): 0.88 GB more at the peak when restored over the same data,
// 1.12 GB when restored into an empty store (the restored store included),
// that is 3 to 3.8 times the file. A file that would need more than the
// memory free now is refused.
constexpr uint64_t kRestorePeakPerByte = 4;

// Available memory in bytes from /proc/meminfo; 0 when it can't be told.
uint64_t available_memory() {
  std::string text;
  if (!file_read_all("/proc/meminfo", text, 1 << 20)) return 0;
  const size_t at = text.find("MemAvailable:");
  if (at == std::string::npos) return 0;
  return std::strtoull(text.c_str() + at + 13, nullptr, 10) * 1024;
}

std::string nothing_changed(const char* format, const std::string& path) {
  std::string message(format);
  message.replace(message.find("%s"), 2, path);
  return message;
}

uint64_t record_key_hash(std::string_view collection, std::string_view id) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (std::string_view part : {collection, std::string_view("/"), id}) {
    for (unsigned char c : part) h = (h ^ c) * 1099511628211ull;
  }
  return h;
}

// Hashes of the keys of the records live now, sorted.
std::vector<uint64_t> live_key_hashes(const Store& s) {
  std::vector<uint64_t> keys;
  for (const auto& [name, coll] : s.collections) {
    for (const auto& [id, rec] : coll) {
      if (rec.is_object() && !json_get_bool(rec, "deleted", false)) keys.push_back(record_key_hash(name, id));
    }
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Whether the orphan sweep leaves every record in live_before live. It is
// tried on a copy that holds only what the sweep reads: ids, the "..._id"
// links and the deletion marks. A hash that matches by chance only makes the
// answer more careful.
bool sweep_spares(const Store& s, const std::vector<uint64_t>& live_before) {
  Store bare;
  for (const auto& [name, coll] : s.collections) {
    StoreCollection& to = bare.collections[name];
    for (const auto& [id, rec] : coll) {
      json b = json::object();
      if (rec.is_object()) {
        for (auto it = rec.begin(); it != rec.end(); ++it) {
          const std::string& key = it.key();
          const bool link = key == "id" || (key.size() > 3 && key.ends_with("_id"));
          if ((link && it->is_string()) || key == "deleted") b[key] = *it;
        }
      }
      to.emplace_hint(to.end(), id, std::move(b));
    }
  }
  StoreCursor cursor = store_cursor(bare);
  records_sweep_orphans(bare);
  bool spares = true;
  store_follow(bare, cursor, [&](const std::string& collection, std::string_view id) {
    if (std::binary_search(live_before.begin(), live_before.end(), record_key_hash(collection, id))) spares = false;
  });
  return spares;
}

}  // namespace

std::string backup_restore_refusal(const std::string& path) {
  uint64_t size = 0;
  switch (file_check_regular(path, kRestoreMaxBytes, &size)) {
    case FileRead::ok:
      break;
    case FileRead::not_a_file:
      return nothing_changed("%s is a folder or a device, not a file - nothing was changed.", path);
    case FileRead::too_large:
      return nothing_changed("%s is larger than 1 GB, too large to restore - nothing was changed.", path);
    case FileRead::missing:
    case FileRead::failed:
      return nothing_changed("Couldn't read %s - nothing was changed.", path);
  }
  const uint64_t free_bytes = available_memory();
  if (free_bytes > 0 && size > free_bytes / kRestorePeakPerByte) {
    return nothing_changed("%s is too large to restore with the memory free on this computer - nothing was changed.",
                           path);
  }
  return std::string();
}

BackupRestoreResult backup_restore_into(Store& store, const std::string& path, int new_per_day,
                                        const std::function<void(float)>& progress, unsigned threads) {
  BackupRestoreResult result;
  result.message = backup_restore_refusal(path);
  if (!result.message.empty()) return result;
  auto report = [&](float f) {
    if (progress) progress(f);
  };
  Store incoming;
  if (threads == 0) threads = std::max(2u, std::thread::hardware_concurrency()) - 1;
  // A file without a "collections" object loads as an empty store.
  if (!store_load_file(incoming, path, [&](double f) { report(static_cast<float>(f * 0.5)); }, threads, nullptr,
                       kRestoreMaxBytes) ||
      incoming.collections.empty()) {
    result.message = "That file isn't a Vardel Dedur backup, or it is damaged - nothing was changed.";
    return result;
  }
  const std::vector<uint64_t> live_before = live_key_hashes(store);
  result.restored = store_merge_store(store, incoming, [&](size_t done, size_t total) {
    report(0.5f + 0.35f * static_cast<float>(done) / static_cast<float>(std::max<size_t>(total, 1)));
  });
  // Tidy up as after a sync: children of deleted parents go, built-in records
  // are made. The sweep runs only when it leaves every record that was live
  // before the restore live, so that a restore never deletes anything.
  if (sweep_spares(store, live_before)) records_sweep_orphans(store);
  report(0.92f);
  records_upkeep(store, new_per_day);
  report(0.97f);
  result.ok = true;
  char line[96];
  std::snprintf(line, sizeof line,
                result.restored == 1 ? "Restored %d record from the backup" : "Restored %d records from the backup",
                result.restored);
  result.message = line;
  return result;
}
