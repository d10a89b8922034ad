// An Anki package imported into a small store. The first byte picks the
// policy, the scheduling switch, the target deck and whether the rest is the
// package itself or a collection database zipped here as one. Nothing may
// throw or crash; a failure leaves every counter at 0; every note the import
// has an id, and every review-log record made an "ar" id.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/archive.h"
#include "exchange/cards/anki.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const Store fixture = [] {
    Store s;
    fuzz_fixture_store(s);
    return s;
  }();
  const uint8_t mode = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string package =
      (mode & 1) ? zip_write({{(mode & 2) ? "collection.anki21b" : "collection.anki2", std::string(rest)}}, false)
                 : std::string(rest);
  AnkiImportOptions options;
  options.if_present = (mode >> 2) % 3;
  options.scheduling = (mode & 0x20) == 0;
  options.deck_id = (mode & 0x40) ? "d1" : "";
  options.statement_budget_ms = 50;  // ten statements stay within a run's second

  Store store = fixture;
  float last = 0;
  const DeckImportResult r = anki_import_package(store, package, options, 20000, [&](float f) {
    if (!(f >= last && f <= 1.0f)) std::abort();
    last = f;
  });
  const int32_t counters[] = {r.notes_added, r.notes_updated, r.duplicates_skipped, r.entries_skipped,
                              r.cards_added, r.decks_made,    r.card_types_added};
  for (const int32_t c : counters) {
    if (c < 0 || (!r.error.empty() && c != 0)) std::abort();
  }
  store_for_each_live(store, "cardnotes", [&](const json& rec) {
    const std::string id = json_get_string(rec, "id");
    if (id.empty()) std::abort();
  });
  const StoreCollection* fixture_log = store_collection(fixture, "revlog");
  store_for_each_live(store, "revlog", [&](const json& rec) {
    const std::string id = json_get_string(rec, "id");
    if (id.rfind("ar", 0) != 0 && !(fixture_log && fixture_log->count(id))) std::abort();
  });
  (void)json_dump(store_to_json(store), -1);
  return 0;
}
