// What a save of the collection is held against: a copy of data.json written
// and synced as the app's save does, and a one-row SQLite transaction; and
// other programs run to be timed beside ours.
// Any thread; a PeerLog is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

// Reads `src` and writes its bytes to `dst` through a temporary file beside
// it: write, fsync, rename. False on any failure.
bool peers_copy_sync(const std::string& src, const std::string& dst);

// Reads the whole file (cat to nowhere); its size, -1 when unreadable.
int64_t peers_cat(const std::string& path);

// Runs a program with its arguments (no shell) and waits for it to end. Its
// standard output goes into *out when given, else to /dev/null; its errors
// stay on ours. The exit status; -1 when it couldn't start or was killed.
int peers_run(const std::vector<std::string>& args, std::string* out = nullptr);

// The middle one of the samples (the upper middle of an even count); 0 for
// none.
double peers_median(std::vector<double> samples);

// Writes the bytes to the file as a plain program would (no sync). False
// when it can't.
bool peers_write_file(const std::string& path, const std::string& bytes);

// A line of /proc/self/status such as "VmHWM:" or "VmRSS:", in bytes; 0
// when it can't be read.
double peers_status_bytes(const char* key);

// A review log in SQLite: WAL, synchronous=NORMAL, one row per answer.
struct PeerLog {
  sqlite3* db = nullptr;
  int64_t next_id = 1;
};

// Opens (creating) the database and its table. False when it can't.
bool peers_log_open(PeerLog& log, const std::string& path);
// Adds `rows` rows in one transaction (fills a log before the timed inserts).
bool peers_log_fill(PeerLog& log, int64_t rows);
// One answer: a transaction of one row.
bool peers_log_insert(PeerLog& log);
void peers_log_close(PeerLog& log);
