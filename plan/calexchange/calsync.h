// Bringing one other calendar up to date: a subscription fetched again, or a
// CalDAV calendar synced both ways (its events, and the student's plan when
// "push" is on), on a private copy of the Store; and the sentence that tells
// what it did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "core/store.h"
#include "plan/calexchange/ics.h"

struct CalSyncResult {
  int added = 0;
  int changed = 0;
  int removed = 0;
  int sent = 0;
  int taken_off = 0;
  int blocks_moved = 0;
  int edits_sent = 0;
  std::vector<std::string> warnings;
  std::string error;  // empty when the sync ran
};

// Syncs the "calendars" record `calendar_id` in `store` (changed in place).
// Blocking: it makes network requests.
CalSyncResult calsync_calendar(Store& store, const std::string& calendar_id, const std::string& password, int today);
// Stamps "last_sync" and "last_error" when the record is still there.
CalSyncResult calsync_finish(Store& store, const std::string& calendar_id, CalSyncResult result);
// "Its events: 3 new, 1 removed; ..." or the error alone.
std::string calsync_summary(const CalSyncResult& result);

// 16 lower-case hex digits over the fields the sync compares.
std::string calsync_event_hash(const json& event);
IcsEvent calsync_event_to_ics(const json& event);
// What the sync writes: every kind of item from `first_day` to `last_day`,
// in the local zone.
IcsExportOptions calsync_export_options(int first_day, int last_day);
