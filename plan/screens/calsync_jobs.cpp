// Starting a sync run of other calendars and applying what it hands back.
// Not built yet: a start does nothing.
#include <string>
#include <vector>

#include "plan/screens/calendar_screen.h"

void calsync_start(CalendarScreenState&, App&, const std::vector<std::string>&, bool) {}

void calsync_apply_results(CalendarScreenState& st, App&) { st.sync_task = {}; }

bool calsync_running(const CalendarScreenState& st) { return st.sync_task.valid(); }
