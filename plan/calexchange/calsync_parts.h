// The halves of one CalDAV calendar's sync, shared by calsync.cpp (the frame),
// calsync_events.cpp (its events both ways) and calsync_plan.cpp (the plan
// sent to it). Job thread, on the job's Store copy.
#pragma once

#include <map>
#include <string>

#include "core/store.h"
#include "plan/calexchange/caldav.h"
#include "plan/calexchange/calsync.h"
#include "plan/calexchange/ics.h"

// Appended to a local event's id to make the UID it is first sent with. It
// never contains "@vizivudader", so such a UID never looks like a plan item.
inline constexpr const char kCalSyncLocalUidSuffix[] = "@local.vizivudader";

// One event read from a calendar object, with the number of events the
// object holds.
struct CalSyncRemote {
  CalDavObject object;
  IcsEvent event;
  int count = 0;
};
// Copies of plan items on the server, by UID.
using CalSyncOwnCopies = std::map<std::string, CalSyncRemote>;

// What one run works with.
struct CalSyncTarget {
  CalDavAccount account;
  std::string address;  // the calendar collection, normalised
  std::string calendar_id;
  int today = 0;
};

// Whether a UID is one the plan's items are sent with.
bool calsync_is_own_uid(const std::string& uid);
// The calendar of one event, written as the sync sends it.
std::string calsync_write_one(const IcsEvent& event, const IcsExportOptions& options);
// The ETag answered, or "sent-" and the time when the server gave none.
std::string calsync_sent_etag(const std::string& answered);

// The events both ways; false (with result.error) when the calendar query
// failed. Fills `own` with the plan's copies found there.
bool calsync_events(Store& store, const CalSyncTarget& target, CalSyncResult& result, CalSyncOwnCopies& own);
// The plan sent, its copies kept equal and taken off when it no longer has them.
void calsync_plan(Store& store, const CalSyncTarget& target, const CalSyncOwnCopies& own, CalSyncResult& result);
