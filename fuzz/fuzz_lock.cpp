// The lock file's JSON: read as the rule without operating-system locks
// does at several clock readings, and as the name of the holder when another
// open file holds the lock. The holder's name is one line of valid UTF-8
// without control characters, never empty and never long; a held lock is
// never taken.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/datadir.h"
#include "core/text.h"
#include "fuzz/fuzz_util.h"

namespace {

void check_holder(const std::string& holder) {
  if (holder.empty() || holder.size() > 83 || !utf8_is_valid(holder)) std::abort();
  for (const char c : holder) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const int64_t now : {int64_t{0}, int64_t{1'700'000'000}, INT64_MAX}) {
    std::string holder;
    if (lock_text_fresh(text, now, &holder)) {
      check_holder(holder);
    } else if (!holder.empty()) {
      std::abort();
    }
  }

  static const std::string folder = [] {
    const std::string dir = fuzz_temp_path("data");
    ::mkdir(dir.c_str(), 0700);
    return dir;
  }();
  const std::string path = fuzz_write_temp("data/vizivudader.lock", text);
  const int other = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (other < 0 || ::flock(other, LOCK_EX | LOCK_NB) != 0) std::abort();
  LockFile lock;
  std::string holder;
  if (lock_acquire_at(lock, folder, "me", &holder, 1'700'000'000)) std::abort();
  check_holder(holder);
  ::close(other);
  return 0;
}
