/*
 * Compares one field of the given record and needs no Store.
 */
#include "plan/calendars.h"

bool calendar_is_feed_calendar(const json& record) { return json_get_string(record, "kind") == "feed"; }
