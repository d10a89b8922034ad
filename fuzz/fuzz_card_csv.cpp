// A card table (outside bytes) previewed and imported into a small store
// under options taken from the first byte: the preview keeps at most 10 rows
// and one role per column; every data row of the import is added, updated,
// found as a duplicate or skipped, at most 20 of them with a message, and a
// table without data rows fails with "No rows found in the file.". The store
// is then exported as a table and imported again into a copy of itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "exchange/cards/card_csv.h"
#include "exchange/cards/export_notes.h"
#include "fuzz_util.h"

namespace {

void check_import(Store& s, std::string_view bytes, const CsvImportOptions& options) {
  const CsvTable t = cardimport_csv_preview(s, bytes, options);
  if (t.rows.size() > 10 || t.rows.size() > t.row_count) std::abort();
  for (const std::vector<std::string>& row : t.rows)
    if (row.size() > t.roles.size()) std::abort();
  const DeckImportResult r = cardimport_csv_import(s, bytes, options, 20000);
  if (t.row_count == 0) {
    if (r.error != "No rows found in the file.") std::abort();
    return;
  }
  const int64_t rows = int64_t{r.notes_added} + r.notes_updated + r.duplicates_skipped + r.entries_skipped;
  if (rows != static_cast<int64_t>(t.row_count)) std::abort();
  if (r.messages.size() > 20 || r.messages.size() > static_cast<size_t>(r.entries_skipped)) std::abort();
  if (r.error.empty() != (rows > r.entries_skipped)) std::abort();
  (void)cardimport_summary(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  static const char* const kTypes[] = {"nt-basic", "nt-cloze", "nt-basic-optional-reversed", "nt-unknown"};
  static const char kSeparators[] = {0, ',', '\t', ';'};

  Store s;
  fuzz_fixture_store(s);
  CsvImportOptions o;
  o.deck_id = mode & 1 ? "d2" : "gone";
  o.note_type = kTypes[(mode >> 1) & 3];
  o.header = (mode >> 3) & 1 ? 1 : -1;
  o.separator = kSeparators[(mode >> 4) & 3];
  o.if_present = (mode >> 6) % 3;
  if (mode & 0x80) o.roles = {"Front", "tags", "", "deck", "notetype", "Back", "Text"};
  o.tags = {"fuzz"};
  check_import(s, bytes, o);

  const std::string exported = cardexport_csv(s, cardexport_card_ids(s, ""), mode & 4 ? '\t' : ',', mode & 8);
  Store again = s;
  check_import(again, exported, CsvImportOptions{});
  return 0;
}
