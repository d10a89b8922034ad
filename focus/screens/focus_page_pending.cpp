// Stand-ins for the page and its sidebar widget until they are written.
#include "focus/screens/focus_screen.h"

void focus_screen_draw(App&) {}
void focus_sidebar_widget(App&) {}
