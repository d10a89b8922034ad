// The pieces of the Anki package reader and writer that tests and fuzz
// targets reach on their own: the guarded collection connection, the
// protocol-buffer reader, the note-type and deck readers and the writer's
// ids and templates.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cards/notes/notetypes.h"
#include "core/json_util.h"

struct sqlite3;
struct sqlite3_stmt;

// Collection connection ----------------------------------------------------

struct AnkiDbClose {
  void operator()(sqlite3* db) const;
};
using AnkiDb = std::unique_ptr<sqlite3, AnkiDbClose>;

// An in-memory connection holding a copy of the collection bytes, opened for
// outside input: defensive mode, no trusted schema, no extensions, triggers
// or views, cell size checks, and a progress handler that ends any statement
// running past `budget_ms`. A write-ahead-log header is patched to the
// rollback form. Null when the bytes can't be opened.
AnkiDb anki_open_collection(std::string_view bytes, int32_t budget_ms);
// True when sqlite_master lists an ordinary table of that name (not a view,
// not a virtual table).
bool anki_table_exists(sqlite3* db, std::string_view table);
// Runs the whole statement, calling `row` for each result row; a statement
// that doesn't prepare calls nothing, an error ends the rows silently.
void anki_query(sqlite3* db, const char* statement, const std::function<void(sqlite3_stmt*)>& row);
// As anki_query, only when `table` passes anki_table_exists.
void anki_query_table(sqlite3* db, std::string_view table, const char* statement,
                      const std::function<void(sqlite3_stmt*)>& row);
// Byte comparison after ASCII lower-casing over the shorter length, then
// the difference of the lengths.
int sqlite_unicase_collation(void* unused, int length_a, const void* a, int length_b, const void* b);

// Column readers: NULL reads as 0 or empty.
int64_t anki_column_int(sqlite3_stmt* row, int column);
std::string anki_column_text(sqlite3_stmt* row, int column);
std::string anki_column_bytes(sqlite3_stmt* row, int column);

// Protocol buffers ------------------------------------------------------------

struct ProtoFields {
  std::map<int32_t, uint64_t> varints;
  std::map<int32_t, std::string> bytes;
};
// What a message holds up to its first fault; never fails.
ProtoFields proto_fields_parse(std::string_view bytes);

// Note types and decks ------------------------------------------------------------

struct AnkiModel {
  std::string name;
  bool cloze = false;
  int32_t sort_index = 0;
  std::vector<std::string> fields;
  std::vector<CardTemplate> templates;
};
using AnkiModels = std::map<int64_t, AnkiModel>;
using AnkiDeckNames = std::map<int64_t, std::string>;

// A member key read as a decimal id: leading white space and a sign allowed,
// whatever follows the digits ignored. False when no number begins it or it
// doesn't fit in 64 bits.
bool anki_parse_id(std::string_view key, int64_t& id);
// The legacy "models" and "decks" texts of the "col" row, already parsed.
AnkiModels anki_legacy_models(const json& models);
AnkiDeckNames anki_legacy_deck_names(const json& decks);
// The system's note type for a package model when it is one of the
// built-ins ("Basic", "Cloze" ...); empty when none matches.
std::string anki_builtin_match(const AnkiModel& model);
// The note type stored for an unmatched model: "nt-anki-<id>".
NoteType anki_model_notetype(int64_t id, const AnkiModel& model);

// Pieces between the separator byte, empty ones kept; "" gives one piece.
std::vector<std::string> text_split_char(std::string_view text, char separator);
// "ak" and the guid's bytes in lower-case hex, two digits a byte.
std::string anki_guid_hex_id(std::string_view guid);

// Writer ------------------------------------------------------------------

// 1000000000000 + (an FNV-1a hash of the text mod 900000000000).
int64_t anki_export_id_hash(std::string_view text);
// A template of ours in the package's form: "---" answer rules and line
// breaks as HTML.
std::string anki_export_template(std::string_view text);
json anki_export_deck_json(int64_t id, std::string_view name, std::string_view description);
// The guid a note goes out with: its id, or the bytes an "ak<hex>" id spells.
std::string anki_export_guid(std::string_view note_id);
