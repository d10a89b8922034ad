// The collection connection of the Anki reader: an in-memory SQLite database
// opened for outside input, its guarded statements and column readers, and the
// protocol-buffer reader for the "config" columns.
#include <sqlite3.h>

#include <chrono>
#include <cstring>

#include "exchange/cards/anki_parts.h"

namespace {

// When the statement running now began, and how long it may run.
struct StatementGuard {
  int64_t budget_ns = 0;
  std::chrono::steady_clock::time_point started;
};

// Told when each statement starts running.
int guard_trace(unsigned, void* data, void*, void*) {
  // Restarting the clock here gives each statement the whole budget, not a share of one budget for
  // the connection.
  static_cast<StatementGuard*>(data)->started = std::chrono::steady_clock::now();
  return 0;
}

// Called every thousand virtual-machine steps; non-zero ends the statement.
int guard_progress(void* data) {
  const auto* guard = static_cast<StatementGuard*>(data);
  const auto spent = std::chrono::steady_clock::now() - guard->started;
  // A non-zero return makes the running sqlite3_step fail with SQLITE_INTERRUPT, which anki_query
  // takes as the end of the rows.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count() > guard->budget_ns;
}

void guard_free(void* data) { delete static_cast<StatementGuard*>(data); }

bool config_off(sqlite3* db, int option) { return sqlite3_db_config(db, option, 0, nullptr) == SQLITE_OK; }

}  // namespace

// The v2 close puts off freeing the connection until its last statement is finalized, and accepts
// null.
void AnkiDbClose::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

// SQLite can't run a statement that needs a collation it doesn't know, so the connection supplies
// "unicase". Only ASCII letters are folded; other bytes compare by unsigned value. With an equal
// start the shorter text sorts first: "Deck" against "decks" gives 4 - 5 = -1.
int sqlite_unicase_collation(void*, int length_a, const void* a, int length_b, const void* b) {
  const auto* pa = static_cast<const unsigned char*>(a);
  const auto* pb = static_cast<const unsigned char*>(b);
  const int n = length_a < length_b ? length_a : length_b;
  for (int i = 0; i < n; ++i) {
    int ca = pa[i];
    int cb = pb[i];
    if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
    if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
    if (ca != cb) return ca - cb;
  }
  return length_a - length_b;
}

AnkiDb anki_open_collection(std::string_view bytes, int32_t budget_ms) {
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_PRIVATECACHE;
  if (sqlite3_open_v2(":memory:", &raw, flags, nullptr) != SQLITE_OK) {
    // A failed open can still hand back a connection, which has to be closed.
    sqlite3_close_v2(raw);
    return nullptr;
  }
  AnkiDb db(raw);
  // The collection brings its own schema: nothing in it may run code.
  if (sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK ||
      !config_off(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA) || !config_off(raw, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION) ||
      !config_off(raw, SQLITE_DBCONFIG_ENABLE_TRIGGER) || !config_off(raw, SQLITE_DBCONFIG_ENABLE_VIEW)) {
    return nullptr;
  }
  sqlite3_enable_load_extension(raw, 0);

  // The guard lives as long as the connection: it is the collation's data.
  auto* guard = new StatementGuard;
  // The product needs 64 bits: 20000 ms is 20,000,000,000 ns. A negative budget counts as 0.
  guard->budget_ns = static_cast<int64_t>(budget_ms < 0 ? 0 : budget_ms) * 1000000;
  guard->started = std::chrono::steady_clock::now();
  if (sqlite3_create_collation_v2(raw, "unicase", SQLITE_UTF8, guard, sqlite_unicase_collation, guard_free) !=
      SQLITE_OK) {
    // SQLite doesn't call the destructor when registering a collation fails, so the guard is still
    // owned here. Once registered, it belongs to the connection and must not be deleted by hand.
    delete guard;
    return nullptr;
  }
  sqlite3_trace_v2(raw, SQLITE_TRACE_STMT, guard_trace, guard);
  sqlite3_progress_handler(raw, 1000, guard_progress, guard);

  const auto size = static_cast<sqlite3_uint64>(bytes.size());
  // SQLite frees and may resize this buffer itself, so it has to come from SQLite's allocator. At
  // least one byte is asked for, because a request for 0 returns null and would look like a lack
  // of memory.
  auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(size > 0 ? size : 1));
  if (!buffer) return nullptr;
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  // A write-ahead-log database opens as an ordinary one.
  if (size >= 101 && (buffer[18] == 2 || buffer[19] == 2)) {
    // These header bytes are the file format's write and read versions, where 2 means write-ahead
    // log and 1 a rollback journal. An in-memory database can't be opened in write-ahead-log mode.
    buffer[18] = 1;
    buffer[19] = 1;
  }
  const int rc = sqlite3_deserialize(raw, "main", buffer, static_cast<sqlite3_int64>(size),
                                     static_cast<sqlite3_int64>(size),
                                     SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
  if (rc != SQLITE_OK) return nullptr;  // the buffer was freed by SQLite
  if (sqlite3_exec(raw, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr) != SQLITE_OK) return nullptr;
  return db;
}

bool anki_table_exists(sqlite3* db, std::string_view table) {
  // An ordinary table has a root page; views and virtual tables have none.
  bool found = false;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND rootpage>0 AND name=?1", -1,
                         &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return false;
  }
  sqlite3_bind_text(statement, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
  found = sqlite3_step(statement) == SQLITE_ROW;
  sqlite3_finalize(statement);
  return found;
}

// A statement that doesn't prepare gives no rows. An error or an interrupt while stepping ends the
// loop just as the last row does, after the earlier rows have been handed to `row`. The callback
// must neither step nor finalize the statement.
void anki_query(sqlite3* db, const char* statement, const std::function<void(sqlite3_stmt*)>& row) {
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v2(db, statement, -1, &prepared, nullptr) != SQLITE_OK || !prepared) {
    sqlite3_finalize(prepared);
    return;
  }
  while (sqlite3_step(prepared) == SQLITE_ROW) row(prepared);
  sqlite3_finalize(prepared);
}

void anki_query_table(sqlite3* db, std::string_view table, const char* statement,
                      const std::function<void(sqlite3_stmt*)>& row) {
  if (anki_table_exists(db, table)) anki_query(db, statement, row);
}

int64_t anki_column_int(sqlite3_stmt* row, int column) { return sqlite3_column_int64(row, column); }

// The text is fetched before its length, since the fetch may convert the value to UTF-8 and change
// its byte count. Copying by length keeps embedded zero bytes; NULL becomes an empty string.
std::string anki_column_text(sqlite3_stmt* row, int column) {
  const unsigned char* text = sqlite3_column_text(row, column);
  if (!text) return std::string();
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(row, column)));
}

std::string anki_column_bytes(sqlite3_stmt* row, int column) {
  const void* blob = sqlite3_column_blob(row, column);
  // SQLite returns null for a zero-length blob as well as for NULL, so both become an empty
  // string.
  if (!blob) return std::string();
  return std::string(static_cast<const char*>(blob), static_cast<size_t>(sqlite3_column_bytes(row, column)));
}

namespace {

// False when the varint runs past the end or past 10 bytes.
bool read_varint(std::string_view bytes, size_t& at, uint64_t& value) {
  value = 0;
  for (int i = 0; i < 10; ++i) {
    if (at >= bytes.size()) return false;
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    // Seven bits per byte, lowest group first: 0xAC 0x02 gives 44 + (2 << 7) = 300.
    value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

}  // namespace

// Stops at the first malformed or truncated field and returns those read before it. A field number
// that occurs again replaces its earlier value.
ProtoFields proto_fields_parse(std::string_view bytes) {
  ProtoFields out;
  size_t at = 0;
  while (at < bytes.size()) {
    uint64_t key = 0;
    if (!read_varint(bytes, at, key)) break;
    // The low three bits are the wire type and the rest is the field number: key 0x12 is field 2
    // of wire type 2.
    const auto field = static_cast<int32_t>(static_cast<uint32_t>(key >> 3));
    const int wire = static_cast<int>(key & 7);
    if (wire == 0) {
      uint64_t value = 0;
      if (!read_varint(bytes, at, value)) break;
      out.varints[field] = value;
    } else if (wire == 2) {
      uint64_t length = 0;
      // Comparing with the bytes left avoids computing at + length, which a huge length could wrap
      // around.
      if (!read_varint(bytes, at, length) || length > bytes.size() - at) break;
      out.bytes[field] = std::string(bytes.substr(at, static_cast<size_t>(length)));
      at += static_cast<size_t>(length);
    } else if (wire == 1 || wire == 5) {
      // Fixed-width values are stepped over without being kept, so that the fields after them can
      // be read.
      const size_t skip = wire == 1 ? 8 : 4;
      if (skip > bytes.size() - at) break;
      at += skip;
    } else {
      // The length of any other wire type isn't known here, so the next field can't be found.
      break;
    }
  }
  return out;
}
