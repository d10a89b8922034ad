// A CalDAV calendar's events synced both ways.
#include "plan/calexchange/calsync_parts.h"

bool calsync_events(Store&, const CalSyncTarget&, CalSyncResult& result, CalSyncOwnCopies&) {
  result.error = "Syncing with CalDAV calendars isn't available yet.";
  return false;
}

std::string calsync_event_hash(const json&) { return {}; }

IcsEvent calsync_event_to_ics(const json&) { return {}; }
