// The database check of the card tools page (page 10, tab 2): runs the check
// with the Store on a worker, then shows its report and saves. Main thread,
// inside the Cards screen's draw slot; its button asks cards_draw to start the
// check once nothing else of the frame reads the Store.
#pragma once

#include "app/app.h"
#include "cards/screens/cards_screen.h"

void cards_draw_db_check(App& app, CardsScreenState& st);
// Hands the Store to a worker that checks it with today's day number,
// clearing old deletion markers only when no server address is set. Taking
// the result (app_frame) puts the report into st and saves the data. Nothing
// while other work holds the Store.
void cards_start_db_check(App& app, CardsScreenState& st);
