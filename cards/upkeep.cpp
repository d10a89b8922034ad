/*
 * Runs the Store's repairs in order: cards get their notes before texts are refreshed from them.
 */
#include "cards/upkeep.h"

#include "cards/notes/cardgen.h"
#include "cards/notes/notetypes.h"
#include "cards/sched/presets.h"

void records_upkeep(Store& s, int new_per_day) {
  notetype_ensure_builtins(s);
  sched_ensure_default_preset(s, new_per_day);
  note_migrate_legacy_cards(s);
  note_refresh_card_texts(s);
}
