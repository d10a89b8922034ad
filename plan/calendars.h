// The calendar records events may belong to ("calendars"). Pure; any thread.
#pragma once

#include "core/json_util.h"

// Predicate for store_list over "calendars": "kind" is exactly "feed".
bool calendar_is_feed_calendar(const json& record);
