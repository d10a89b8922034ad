// Stand-ins until today's sessions, the manual log and the reflection dialog land.
#include "focus/screens/focus_screen.h"

void focus_today_list(App&) {}
void focus_manual_log(App&) {}
void focus_reflection_dialog(App&) {}
