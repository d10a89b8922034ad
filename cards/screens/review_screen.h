// The review page (page 2 of the Cards screen): one card at a time from the
// open session, grades by button or key, the per-card actions and the
// session end page. Main thread, inside the Cards screen's draw slot.
#pragma once

#include "app/app.h"
#include "cards/screens/cards_screen.h"

void cards_draw_review(App& app, CardsScreenState& st);
// Ends a session: tells plug-ins when something was answered, then saves.
void cards_finish_review(App& app, CardsScreenState& st);
void cards_draw_session_end(App& app, CardsScreenState& st);
// Moves the cursor so that an item of this width is centred in the
// available width (no shift when it is wider).
void cards_center_next(float width);
