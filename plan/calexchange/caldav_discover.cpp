// Placeholder until discovery is written: it finds nothing.
#include "plan/calexchange/caldav.h"

bool caldav_discover(const CalDavAccount&, std::vector<CalDavCalendar>& out, std::string* error) {
  out.clear();
  if (error) *error = "Finding calendars isn't available yet.";
  return false;
}
