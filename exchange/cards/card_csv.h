// Cards as comma- or tab-separated tables, both ways: reading the "#key:value"
// header lines, the preview of a table with its column roles, the import of
// its rows through the import sink's rules, and the export that writes one
// row per note with the header lines that read it back. Main thread (Store
// access); cardimport_csv_directives, cardimport_csv_header_score,
// cardimport_csv_guess_roles and cardimport_csv_add_cell are pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cards/notes/notes.h"
#include "cards/notes/notetypes.h"
#include "core/store.h"
#include "exchange/cards/import_sink.h"

// The choices of the import page, for the preview and the import alike.
struct CsvImportOptions {
  std::string deck_id;
  std::string note_type = "nt-basic";
  // One per column: a field name of the note type, "tags", "deck",
  // "notetype" or "" (unused); empty lets the preview guess.
  std::vector<std::string> roles;
  int32_t header = -1;  // 1: the first row is a header; -1: look at it; else none
  char separator = 0;   // 0: the file's own, else detected
  std::vector<std::string> tags;
  IfPresentPolicy if_present = kIfPresentSkip;
};

// What the header lines at the start of a text set.
struct CsvDirectives {
  char separator = 0;
  bool html = false;
  bool html_given = false;
  int32_t tags_column = -1;  // 0-based; -1 none
  int32_t deck_column = -1;
  int32_t notetype_column = -1;
  std::string notetype;
  std::string deck;
  std::vector<std::string> tags;
  std::vector<std::string> columns;
  std::string body;  // the text after the header lines
};

// The preview of a table.
struct CsvTable {
  std::vector<std::vector<std::string>> rows;  // the first 10 data rows
  std::vector<std::string> header;             // column names, or empty
  std::vector<std::string> roles;              // one per column
  uint64_t row_count = 0;                      // data rows
  std::string note_type;                       // what rows make unless one names another type
};

CsvDirectives cardimport_csv_directives(std::string_view text);
CsvTable cardimport_csv_preview(Store& s, std::string_view bytes, const CsvImportOptions& options);
// Adds the rows' notes; new cards are due on `day`. The first row is a header
// exactly when the preview of the same bytes and options takes it as one.
DeckImportResult cardimport_csv_import(Store& s, std::string_view bytes, const CsvImportOptions& options,
                                       int32_t day, const ImportProgress& progress = {});
// The row names enough known columns to be a header for the type.
bool cardimport_csv_header_score(const NoteType& type, const std::vector<std::string>& cells);
std::vector<std::string> cardimport_csv_guess_roles(const NoteType& type, const std::vector<std::string>& header,
                                                    size_t columns);
// Puts a cell's text into a field, after a line break ("<br>" in HTML mode)
// when the field already holds text. Plain text is trimmed; blank text and an
// empty field name add nothing.
void cardimport_csv_add_cell(bool html, FieldMap& fields, std::string_view field, std::string_view text);

// The notes of the cards as a table: header lines, then one row per note
// (its type's name first when the types are mixed, its fields, its deck and
// its tags). Reads the Store only.
std::string cardexport_csv(Store& s, const std::vector<std::string>& card_ids, char separator, bool keep_html);
