#include "app/datadir.h"

#include <cstdlib>
#include <ctime>

#include "core/files.h"
#include "core/json_util.h"

namespace {

const char* env_nonempty(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}

constexpr int64_t kFreshSeconds = 30;

}  // namespace

std::string datadir_resolve() {
  if (const char* dir = env_nonempty("VIZIVUDADER_DATA_DIR")) return dir;
  if (const char* xdg = env_nonempty("XDG_DATA_HOME")) return file_join(xdg, "VizivuDader");
  if (const char* home = env_nonempty("HOME")) return file_join(home, ".local/share/VizivuDader");
  return "VizivuDader-data";
}

bool lock_acquire_at(LockFile& lock, const std::string& data_dir, const std::string& program,
                     std::string* holder, int64_t now_s) {
  const std::string path = file_join(data_dir, "vizivudader.lock");
  std::string text;
  json doc;
  int64_t at = 0;
  if (file_read_all(path, text)) {
    doc = json_parse_safe(text, 200);
    if (doc.is_object()) {
      auto it = doc.find("at");
      if (it != doc.end() && it->is_number_integer()) at = json_get_int64(doc, "at", 0);
    }
  }
  if (at > now_s - kFreshSeconds) {  // now - at < 30, without overflow
    if (holder) *holder = json_get_string(doc, "program", "Vardel Dedur");
    return false;
  }
  lock.path = path;
  lock.program = program;
  lock_write(lock);
  return true;
}

bool lock_acquire(LockFile& lock, const std::string& data_dir, const std::string& program,
                  std::string* holder) {
  return lock_acquire_at(lock, data_dir, program, holder, static_cast<int64_t>(std::time(nullptr)));
}

void lock_write(LockFile& lock) {
  json doc = {{"program", lock.program}, {"at", static_cast<int64_t>(std::time(nullptr))}};
  file_write_atomic(lock.path, json_dump(doc, -1));  // a failed write is ignored
}

void lock_refresh(LockFile& lock) {
  if (!lock.path.empty()) lock_write(lock);
}
