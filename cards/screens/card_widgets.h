// Widgets the Cards screen pages share: the deck chooser and a card side with
// its highlighted span. Main thread; no state of their own.
#pragma once

#include <string>

#include <imgui.h>

#include "core/store.h"

// A combo box over the live decks, indented by path; `chosen` holds a deck id
// (empty for none when allowed). Gives the preview text shown.
std::string cards_deck_chooser(Store& store, const char* label, std::string& chosen, bool allow_none,
                               const char* none_text);
// Draws a card side wrapped at `wrap_width`; the span between 0x02 and 0x03 in
// the bold font in `highlight`.
void cards_draw_card_text(std::string_view text, float wrap_width, ImU32 highlight);
