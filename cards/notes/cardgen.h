// Keeping cards in step with their notes.
#pragma once

#include "core/store.h"

// Gives a note to every live card whose note is missing; a card whose note
// was deleted is deleted. Gives the number of notes made.
int note_migrate_legacy_cards(Store& s);
// Brings cached card texts up to date with their notes.
void note_refresh_card_texts(Store& s);
