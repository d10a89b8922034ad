/*
 * Does the outside work the benchmarks hold the app against: file copies and reads, child
 * processes and SQLite transactions, with a median and a memory figure for the reports. Failures
 * come back as false, -1 or 0 for the caller to check. A PeerLog is opened, filled, inserted into
 * and closed in that order. Filling and single inserts share one path, so a one-row insert also
 * pays for preparing its statement and for its own transaction.
 */
#include "bench/peers.h"

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/files.h"

bool peers_copy_sync(const std::string& src, const std::string& dst) {
  std::string bytes;
  return file_read_all(src, bytes) && file_write_atomic(dst, bytes);
}

int64_t peers_cat(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::vector<char> buf(1 << 20);
  int64_t total = 0;
  for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) != 0;) {
    if (n < 0) {
      total = -1;
      break;
    }
    total += n;
  }
  ::close(fd);
  return total;
}

extern char** environ;

int peers_run(const std::vector<std::string>& args, std::string* out) {
  if (args.empty()) return -1;
  std::vector<char*> argv;
  // The pointers borrow from args, which outlives the spawn; the cast is there because
  // posix_spawnp takes non-const strings.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipe_fds[2] = {-1, -1};
  // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 puts on descriptor 1
  // doesn't carry the flag and stays open.
  if (out && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out) {
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Our write end has to go first, or read would never return 0 and the loop would hang. The pipe
  // is emptied before waitpid because a child with more output than the pipe holds would block and
  // never exit.
  if (out) {
    ::close(pipe_fds[1]);
    if (spawned == 0) {
      char buf[4096];
      for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        out->append(buf, static_cast<size_t>(n));
      }
    }
    ::close(pipe_fds[0]);
  }
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

namespace {

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// One review row shaped like a review-log record of data.json.
bool insert_row(PeerLog& log, sqlite3_stmt* st) {
  // The id drives the varying columns: id 34 gives grade 2 and interval 4. It's used up even when
  // the step fails or the transaction is rolled back.
  const int64_t id = log.next_id++;
  sqlite3_bind_int64(st, 1, id);
  sqlite3_bind_text(st, 2, "c0f3a9e1b2d44e5f", -1, SQLITE_STATIC);
  sqlite3_bind_int64(st, 3, 1793000000000 + id * 1000);
  sqlite3_bind_int(st, 4, static_cast<int>(id % 4));
  sqlite3_bind_int(st, 5, static_cast<int>(id % 30));
  sqlite3_bind_double(st, 6, 2.5);
  sqlite3_bind_int(st, 7, 4000);
  sqlite3_bind_text(st, 8, "laptop", -1, SQLITE_STATIC);
  const bool ok = sqlite3_step(st) == SQLITE_DONE;
  sqlite3_reset(st);
  return ok;
}

bool insert_rows(PeerLog& log, int64_t rows) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(log.db,
                         "INSERT INTO revlog (id, card_id, at, grade, interval, ease, answer_ms, device) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                         -1, &st, nullptr) != SQLITE_OK) {
    return false;
  }
  bool ok = exec(log.db, "BEGIN");
  for (int64_t i = 0; ok && i < rows; ++i) ok = insert_row(log, st);
  sqlite3_finalize(st);
  // A failed row undoes the whole batch, and the result stays false even when the rollback
  // succeeds.
  return exec(log.db, ok ? "COMMIT" : "ROLLBACK") && ok;
}

}  // namespace

bool peers_log_open(PeerLog& log, const std::string& path) {
  // sqlite3_open usually leaves a handle even when it fails, so it's closed here too.
  if (sqlite3_open(path.c_str(), &log.db) != SQLITE_OK) {
    peers_log_close(log);
    return false;
  }
  return exec(log.db, "PRAGMA journal_mode=WAL") && exec(log.db, "PRAGMA synchronous=NORMAL") &&
         exec(log.db,
              "CREATE TABLE IF NOT EXISTS revlog (id INTEGER PRIMARY KEY, card_id TEXT, at INTEGER, grade INTEGER, "
              "interval INTEGER, ease REAL, answer_ms INTEGER, device TEXT)");
}

bool peers_log_fill(PeerLog& log, int64_t rows) { return insert_rows(log, rows); }

bool peers_log_insert(PeerLog& log) { return insert_rows(log, 1); }

void peers_log_close(PeerLog& log) {
  sqlite3_close(log.db);
  log.db = nullptr;
}

double peers_median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  // The samples come by value, so sorting leaves the caller's order alone. For 4, 1, 3, 2 the
  // sorted index 4 / 2 gives 3.
  return samples[samples.size() / 2];
}

bool peers_write_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that it runs after a short write too; it flushes the buffer, so its
  // failure also means lost bytes.
  return std::fclose(f) == 0 && ok;
}

double peers_status_bytes(const char* key) {
  std::string text;
  if (!file_read_all("/proc/self/status", text, 1 << 20)) return 0;
  const size_t at = text.find(key);
  // atof skips the blanks after the key and stops at the unit, which is kB: "VmRSS: 2048 kB" gives
  // 2097152.
  return at == std::string::npos ? 0 : std::atof(text.c_str() + at + std::char_traits<char>::length(key)) * 1024;
}
