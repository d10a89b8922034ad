// A deck file (or any JSON card list) imported into a small store under each
// policy, into no deck, a live deck or a missing one: the first byte picks
// them, the rest is the file. Nothing may throw; every note, note type and
// review-log id stored is 1 to 64 letters, digits, "-" or "_"; the store then
// exports and saves, and the export reads back as a deck file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/cards/deck_file.h"
#include "fuzz/fuzz_util.h"

namespace {

bool plain_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const Store fixture = [] {
    Store s;
    fuzz_fixture_store(s);
    return s;
  }();
  const IfPresentPolicy policy = data[0] % 3;
  const char* const decks[] = {"", "d1", "gone"};
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);

  Store store = fixture;
  const DeckImportResult r = deckfile_import(store, file, decks[(data[0] / 3) % 3], 20000, policy);
  if (r.notes_added < 0 || r.duplicates_skipped < 0 || r.entries_skipped < 0 || r.cards_added < 0) std::abort();
  (void)cardimport_summary(r);
  for (const char* collection : {"cardnotes", "notetypes", "revlog"}) {
    store_for_each_live(store, collection, [](const json& rec) {
      if (!plain_id(json_get_string(rec, "id"))) std::abort();
    });
  }

  std::vector<std::string> cards;
  store_for_each_live(store, "cards", [&](const json& c) { cards.push_back(json_get_string(c, "id")); });
  const json back = json_parse_safe(deckfile_export(store, cards, true));
  if (!back.is_object() || json_get_string(back, "format") != "vizivudader-deck") std::abort();
  (void)json_dump(store_to_json(store), -1);
  return 0;
}
