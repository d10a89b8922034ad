#include "sound/screens/listen_pages.h"

bool listen_mini_player_wanted(const ListenState&, App&) { return false; }
float listen_mini_player_height() { return 0; }
void listen_mini_player_draw(ListenState&, App&) {}
