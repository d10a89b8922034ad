// The card info panel: a card's details and its latest answers, drawn under
// the card on the review screen and in the card browser. Main thread.
#pragma once
#include <string_view>

struct App;

// Draws nothing when no live card has the id.
void cards_draw_card_info(App& app, std::string_view card_id);
