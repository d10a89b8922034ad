// The calendar records events may belong to ("calendars") and local-time
// conversion for calendar exchange. Pure; any thread.
#pragma once

#include <cstdint>

#include "core/json_util.h"

// Predicate for store_list over "calendars": "kind" is exactly "feed".
bool calendar_is_feed_calendar(const json& record);
// The local date and time as milliseconds since 1970, by the system's
// local-time rules.
int64_t ics_local_to_ms(int day, int minute);
