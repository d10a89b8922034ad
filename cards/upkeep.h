// Store upkeep: the records the rest of the program takes for granted.
#pragma once

#include "core/store.h"

// Ensures the built-in note types and the default preset (made with the given
// new cards per day), gives every card a live note and brings card texts in
// line with their notes. Run after loading, after a sync and by the database
// check.
void records_upkeep(Store& s, int new_per_day);
