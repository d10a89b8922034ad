// Anki packages: an .apkg or .colpkg read into the Store (note types, decks,
// notes, cards and, on request, each card's schedule and review history), and
// chosen cards written as an .apkg. Both work in memory and may run on the
// Store's worker while it owns the Store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"
#include "exchange/cards/import_sink.h"

struct AnkiImportOptions {
  std::string deck_id;      // the package's decks go under this deck; empty or gone: top level
  bool scheduling = true;   // carry over each card's schedule and the review log
  IfPresentPolicy if_present = kIfPresentSkip;
  int32_t statement_budget_ms = 20000;  // a statement on the collection running longer is ended
};

// Reads the package's collection and adds what it holds. Never throws; a
// package that can't be read gives a result with only `error`.
DeckImportResult anki_import_package(Store& s, std::string_view package, const AnkiImportOptions& options,
                                     int32_t today, const ImportProgress& progress = {});

// The bytes of an .apkg holding the cards (each once per listing) with their
// notes, note types and decks; with `history`, each card's schedule and the
// review log of the exported cards. Empty, with `error` set, on failure.
// Reads the Store only.
std::string anki_export_package(Store& s, const std::vector<std::string>& card_ids, bool history, int32_t today,
                                std::string& error, const ImportProgress& progress = {});
