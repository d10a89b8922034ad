// Page 6 of the Cards screen, the card import page: a table, an Anki
// package, Markdown, an own deck file or any text for the AI, with a preview
// and the importer's result; and the two ways other parts of the program
// fill it. Its state is the import_* part of CardsScreenState. Main thread;
// files are read, and imports run, off the UI thread.
#pragma once

#include <string>
#include <string_view>

#include "cards/screens/cards_screen.h"

// Draws the page and acts on it.
void cardimport_page(App& app, CardsScreenState& st);
// Takes the photo job's text and the file read once they are ready, whatever
// the Cards screen shows; every frame, without waiting.
void cardimport_poll(App& app, CardsScreenState& st);
// Hands the import pressed this frame to the Store's worker; last in the
// Cards screen's frame. Its end shows the result on the page and saves.
void cardimport_start_import(App& app, CardsScreenState& st);

// A file chosen, typed or dropped. from_outside: it comes from outside the
// Cards screen's pages (the App's card-file hook). False when the page
// doesn't take it; the caller then deals with the file itself.
bool cardimport_read_file(App& app, CardsScreenState& st, const std::string& path, bool from_outside);

// The page on the AI kind with a text handed over by another screen.
void cardimport_open_with_text(App& app, CardsScreenState& st, std::string_view deck_id, const std::string& text,
                               const std::string& name);

// Opens the page for the deck from a deck page or the deck list, on the kind.
void cards_open_import(CardsScreenState& st, std::string_view deck_id, int32_t return_page, int32_t kind);
