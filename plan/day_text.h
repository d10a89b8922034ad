// Short English texts of a day relative to today and of a number of minutes.
// Pure; any thread. They translate nothing: the kit translates when drawing.
#pragma once

#include <string>

// "today", "tomorrow", "yesterday", "no date" (day below 0), else
// "Fri 12 Dec", with the year when it isn't today's.
std::string plan_day_label(int day, int today);
// "-" below 1, "45m", "2h", "2h 5m".
std::string plan_format_minutes(int minutes);
