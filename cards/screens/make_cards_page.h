// Page 11 of the Cards screen, "Make cards": where new cards come from (typed,
// a photo, a document, the AI) and the deck they go into; and reading a
// photo's text with the AI for the import page. Main thread, except the
// photo job.
#pragma once

#include <string>

#include "ai/client.h"
#include "cards/screens/cards_screen.h"

// Draws the chooser and acts on it.
void cardimport_make_page(App& app, CardsScreenState& st);
// One choice of the chooser; true when clicked.
bool cardimport_choice_tile(const char* id, const char* icon, const char* title, const char* subtitle);
// Prepares the import page and starts the photo job on the picture's bytes.
void cardimport_read_photo(App& app, CardsScreenState& st, const std::string& path, std::string bytes);
// The photo job's body: {"text": ...} or {"error": ...}. Any thread.
json cardimport_photo_text_job(const AiConfig& config, const std::string& bytes);

// Opens the chooser on an empty deck.
void cards_open_make_cards(CardsScreenState& st, int32_t return_page);
