// Instants, calendar days, clock times and record ids.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Milliseconds since 1970 from the system (wall) clock.
int64_t time_now_ms();

// Day numbers count days since 1970-01-01, proleptic Gregorian.
int day_from_civil(int year, int month, int day);
void day_to_civil(int day_number, int& year, int& month, int& day);
int day_today();                   // local date
int day_from_ms(int64_t ms);       // local date of an instant
int time_minute_of_day(int64_t ms);  // local hour * 60 + minute
std::string time_hhmm_from_ms(int64_t ms);
std::string time_hhmm_from_minutes(int minutes);
std::string day_to_text(int day_number);           // "YYYY-MM-DD"
bool day_parse(std::string_view text, int& out);   // out untouched on failure
int day_weekday(int day_number);                   // Monday = 0
std::string day_weekday_name(int day_number);      // "Mon" ... "Sun"

// 32 lower-case hex digits from the calling thread's own engine.
std::string id_new();
void id_seed_thread_random();
// 64 hex digits straight from the system random device.
std::string id_random_hex64();
// 32 hex digits from the same device.
std::string id_random_hex32();
