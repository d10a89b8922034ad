// Placeholder until the one-calendar sync is written: nothing is synced.
#include "plan/calexchange/calsync.h"

CalSyncResult calsync_calendar(Store&, const std::string&, const std::string&, int) {
  CalSyncResult r;
  r.error = "Syncing with other calendars isn't available yet.";
  return r;
}

CalSyncResult calsync_finish(Store&, const std::string&, CalSyncResult result) { return result; }

std::string calsync_summary(const CalSyncResult& result) { return result.error; }

std::string calsync_event_hash(const json&) { return {}; }

IcsEvent calsync_event_to_ics(const json&) { return {}; }

IcsExportOptions calsync_export_options(int first_day, int last_day) {
  IcsExportOptions o;
  o.from_day = first_day;
  o.to_day = last_day;
  return o;
}
