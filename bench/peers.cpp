#include "bench/peers.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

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

namespace {

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// One review row shaped like a review-log record of data.json.
bool insert_row(PeerLog& log, sqlite3_stmt* st) {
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
  return exec(log.db, ok ? "COMMIT" : "ROLLBACK") && ok;
}

}  // namespace

bool peers_log_open(PeerLog& log, const std::string& path) {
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
