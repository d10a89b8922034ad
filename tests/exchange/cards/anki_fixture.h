// Small Anki collections for the package tests: SQL texts run on an
// in-memory database, its bytes taken whole and zipped as a package.
#pragma once

#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "core/archive.h"

// The tables of a legacy collection, the columns the reader uses and a few more.
inline constexpr const char* kAnkiLegacySchema =
    "CREATE TABLE col (id INTEGER PRIMARY KEY, crt INTEGER, mod INTEGER, models TEXT, decks TEXT);"
    "CREATE TABLE notes (id INTEGER PRIMARY KEY, guid TEXT, mid INTEGER, mod INTEGER, tags TEXT, flds TEXT,"
    " sfld TEXT);"
    "CREATE TABLE cards (id INTEGER PRIMARY KEY, nid INTEGER, did INTEGER, ord INTEGER, type INTEGER,"
    " queue INTEGER, due INTEGER, ivl INTEGER, factor INTEGER, reps INTEGER, lapses INTEGER, left INTEGER,"
    " odue INTEGER, odid INTEGER, data TEXT);"
    "CREATE TABLE revlog (id INTEGER PRIMARY KEY, cid INTEGER, ease INTEGER, ivl INTEGER, lastIvl INTEGER,"
    " factor INTEGER, time INTEGER, type INTEGER);";

// The extra tables of the newer variant.
inline constexpr const char* kAnkiNewerSchema =
    "CREATE TABLE notetypes (id INTEGER PRIMARY KEY, name TEXT, config BLOB);"
    "CREATE TABLE fields (ntid INTEGER, ord INTEGER, name TEXT, PRIMARY KEY (ntid, ord));"
    "CREATE TABLE templates (ntid INTEGER, ord INTEGER, name TEXT, config BLOB, PRIMARY KEY (ntid, ord));"
    "CREATE TABLE decks (id INTEGER PRIMARY KEY, name TEXT);";

// Legacy "models": 1001 a Basic type, 1002 a Cloze type.
inline constexpr const char* kAnkiLegacyModels =
    R"({"1001":{"name":"Basic","type":0,"sortf":0,"flds":[{"ord":1,"name":"Back"},{"ord":0,"name":"Front"}],)"
    R"("tmpls":[{"ord":0,"name":"Card 1","qfmt":"{{Front}}","afmt":"{{Back}}"}]},)"
    R"("1002":{"name":"Cloze","type":1,"flds":[{"ord":0,"name":"Text"},{"ord":1,"name":"Back Extra"}],)"
    R"("tmpls":[{"ord":0,"name":"Cloze","qfmt":"{{cloze:Text}}","afmt":"{{cloze:Text}}"}]}})";
inline constexpr const char* kAnkiLegacyDecks = R"({"1":{"name":"Default"},"2":{"name":"Lang::French"}})";

// The bytes of a database made by the SQL text; empty when the SQL fails.
inline std::string anki_db_bytes(const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open(":memory:", &db) == SQLITE_OK &&
      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
    sqlite3_int64 size = 0;
    if (unsigned char* bytes = sqlite3_serialize(db, "main", &size, 0)) {
      out.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
      sqlite3_free(bytes);
    }
  }
  sqlite3_close(db);
  return out;
}

// A legacy collection created at crt (seconds) holding the rows of `rows`.
inline std::string anki_legacy_collection(const std::string& rows, long long crt = 19000LL * 86400) {
  return anki_db_bytes(std::string(kAnkiLegacySchema) + "INSERT INTO col VALUES (1, " + std::to_string(crt) +
                       ", 0, '" + kAnkiLegacyModels + "', '" + kAnkiLegacyDecks + "');" + rows);
}

inline std::string anki_package(std::vector<ZipEntry> entries) { return zip_write(entries, true); }
inline std::string anki_package(const std::string& collection, const std::string& name = "collection.anki2") {
  return zip_write({{name, collection}}, true);
}

// The fields of a note row, joined by the unit separator.
inline std::string anki_flds(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) out += (i ? "\x1f" : "") + fields[i];
  return out;
}
