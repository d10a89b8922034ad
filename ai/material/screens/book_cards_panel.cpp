#include "ai/material/book_cards.h"
#include "ai/material/screens/material_screens.h"

// Scaffolding: the panel and the check dialog are not built yet.
void bookcards_panel(BookCardsRun&, App&) {}
void bookcards_check_dialog(BookCardsRun&, App&) {}
