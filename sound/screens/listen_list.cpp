#include "sound/screens/listen_pages.h"

#include "app/screen.h"

void listen_list_draw(ListenState&, App&) { app_draw_not_available(); }
