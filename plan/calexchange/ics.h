// iCalendar text: reading it into events in local time, applying a read
// calendar to the Store's "events", building the export set of the plan and
// writing it. Reading, writing and the export set are pure (the zone cache
// serialises itself) and may run on any thread; ics_import_events changes the
// Store it is given and runs on the thread that owns it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "plan/events.h"  // kNoDay

struct Store;

// One content line.
struct IcsProperty {
  std::string name;                               // upper case
  std::map<std::string, std::string> parameters;  // names upper case, quotes removed
  std::string value;                              // as written
};

// One BEGIN/END block.
struct IcsComponent {
  std::string name;  // upper case
  std::vector<IcsProperty> properties;
  std::vector<IcsComponent> children;
};

// A parsed DATE or DATE-TIME text.
struct IcsTime {
  bool valid = false;
  bool date_only = false;
  bool utc = false;
  int32_t day = 0;
  int32_t minute = 0;  // 0 for a date
};

// A property's time in the machine's local time.
struct IcsLocalTime {
  bool valid = false;
  bool all_day = false;
  int32_t day = 0;
  int32_t minute = 0;  // 0 when all day
};

// One STANDARD or DAYLIGHT part of a VTIMEZONE.
struct IcsObservance {
  int32_t day = 0;  // of its DTSTART, as written
  int32_t minute = 0;
  int32_t offset_from = 0;  // minutes east of UTC
  int32_t offset_to = 0;
  std::string rrule;
  std::vector<int32_t> rdates;
};

// TZID as written -> its observances in file order.
using IcsZones = std::map<std::string, std::vector<IcsObservance>>;

// One event as read, exported or synced.
struct IcsEvent {
  std::string uid;
  std::string summary;
  std::string location;
  std::string description;
  std::string rrule;
  std::string kind;
  std::vector<int32_t> exdates;
  int32_t recurrence_day = kNoDay;  // the overridden occurrence's day
  int32_t day = 0;
  int32_t start = -1;        // -1: all day
  int32_t end = -1;          // 1..1440 on end_day (or day); -1: all day
  int32_t end_day = kNoDay;  // last day touched when not day
  bool busy = true;
  bool cancelled = false;
  int64_t last_modified = 0;
  std::string hash;
};

struct IcsCalendar {
  std::string name;
  std::vector<IcsEvent> events;
  std::vector<std::string> warnings;
};

// Date-times and zones.
IcsTime ics_parse_datetime(std::string_view value);
int32_t ics_parse_utc_offset(std::string_view value);
IcsLocalTime ics_to_local(const IcsProperty& property, const IcsZones& zones);
int32_t ics_zone_offset_at(const std::vector<IcsObservance>& observances, int64_t ms);
// A DURATION value in whole minutes (seconds dropped); 0 when unreadable.
int32_t ics_duration_minutes(std::string_view value);

// Reading.
IcsCalendar ics_read(std::string_view text);
std::string ics_unescape_text(std::string_view value);
std::vector<const IcsProperty*> ics_props_named(const IcsComponent& component,
                                                std::string_view name);
std::string ics_hash_hex(std::string_view text);
std::string ics_event_hash(const IcsEvent& event);

// Imported events as "events" records.
struct IcsImportCounts {
  int32_t added = 0;
  int32_t updated = 0;
  int32_t removed = 0;
  int32_t unchanged = 0;
  int32_t own = 0;
};
// The record's fields as the event gives them, in the records' own form:
// every key of an "events" record but "subject_id" and "priority" (the
// student's), and "kind" only when the calendar names a known one.
json ics_event_fields(const IcsEvent& event, std::string_view calendar_id);
std::string ics_event_id(std::string_view calendar_id, std::string_view uid,
                         int32_t recurrence_day);
IcsImportCounts ics_import_events(Store& store, std::string_view calendar_id,
                                  const std::vector<IcsEvent>& events, bool remove_missing);

// The export set of the plan.
struct IcsExportOptions {
  int32_t from_day = 0;
  int32_t to_day = 0;
  bool include_classes = true;
  bool include_blocks = true;
  bool include_deadlines = true;
  bool include_exams = true;
  bool include_events = true;
  std::string calendar_name;
  std::string tzid;
  int32_t utc_offset = 0;
};
std::vector<IcsEvent> ics_export_set(Store& store, const IcsExportOptions& options);

// Writing.
std::string ics_write(const std::vector<IcsEvent>& events, const IcsExportOptions& options);
std::string ics_fold_line(std::string_view line);
std::string ics_escape_text(std::string_view text);
std::string ics_time_property(std::string_view name, int32_t day, int32_t minute,
                              std::string_view zone_id);
std::string ics_utc_stamp(int64_t ms);
std::string ics_date_text(int32_t day);
std::string ics_local_time_text(int32_t day, int32_t minute);
