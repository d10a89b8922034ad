// Calendar events ("events" records), their repeat rules (a subset of the
// iCalendar RRULE) and the days and times they cover. Parsing, expansion,
// descriptions and labels are pure and may run on any thread; event_save and
// event_blocks_time use the Store and run on the main thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"

struct Store;

// A day that isn't there: no end day, no UNTIL, no overridden occurrence.
// Day numbers before 1970 are negative, so -1 is a real day (1969-12-31).
constexpr int kNoDay = -2147483647 - 1;

// One record of "events". Days are day numbers, minutes are after midnight.
struct CalendarEvent {
  std::string id;  // empty until stored
  std::string title;
  std::string kind = "event";  // one of event_kinds()
  std::string subject_id;
  std::string location;
  std::string notes;
  std::string rrule;  // empty: does not repeat
  std::string calendar_id;  // empty: the student's own calendar
  std::string uid;
  int day = 0;  // start day (of the first occurrence)
  int start = -1;  // 0..1439, -1 = all day
  int end = -1;  // 0..1440, -1 = all day; after start unless end_day is set
  int end_day = kNoDay;  // last day when later than day, else kNoDay
  int priority = 3;  // 1 (most urgent) .. 4
  bool busy = false;  // read as true for a timed event, false for an all-day one
  std::vector<int> exdates;  // days taken out of the series
};

struct RepeatRuleDay {
  int ordinal = 0;  // signed number before the day code, 0 when none
  int weekday = 0;  // Monday = 0 .. Sunday = 6
};

// The parsed rule.
struct RepeatRule {
  std::string freq;  // upper-cased FREQ value
  int interval = 1;  // 1..1000
  int count = 0;  // 0 = no limit
  int until = kNoDay;  // day of UNTIL, before 1970 too; kNoDay = none
  std::vector<RepeatRuleDay> byday;
  std::vector<int> bymonthday;  // -31..-1, 1..31
  std::vector<int> bymonth;  // 1..12
  bool valid = false;  // freq is DAILY, WEEKLY, MONTHLY or YEARLY
};

// One occurrence of an event: its first and last day and its times (-1 when
// all day). A multi-day timed occurrence starts at `start` on `day` and ends
// at `end` on `end_day`; the days between are wholly taken.
struct EventOccurrence {
  int day = 0;
  int end_day = 0;  // equal to day for a one-day event
  int start = -1;
  int end = -1;
};

CalendarEvent event_from_json(const json& record);
json event_to_json(const CalendarEvent& ev);
json& event_save(Store& store, const CalendarEvent& ev);

// "event", "deadline", "milestone", "exam".
const std::vector<std::string>& event_kinds();
std::string event_kind_label(std::string_view kind);
// Label of any calendar item kind; an unknown kind is its own label.
std::string cal_item_kind_label(std::string_view kind);

RepeatRule event_parse_rrule(std::string_view text);
bool event_rrule_valid(std::string_view text);

// Ascending distinct occurrence days of a rule from start day `start` within
// first..last (inclusive). An invalid or empty rule gives the start day alone.
std::vector<int> event_expand_days(std::string_view rule, int start, int first, int last,
                                   const std::vector<int>& exdates);

// Occurrences of the event that touch first..last, by ascending start day,
// each with the span and times of the first one.
std::vector<EventOccurrence> event_occurrences(const CalendarEvent& ev, int first, int last);
// The minutes [from, to) that an occurrence takes on one day; false when the
// occurrence does not take that day or is all day.
bool event_occurrence_minutes_on(const EventOccurrence& occ, int day, int& from, int& to);

// Ascending distinct days within first..last on which the event takes place,
// every day of a multi-day occurrence included.
std::vector<int> event_days_in_range(const json& record, int first, int last);

// "every 2 weeks on Mon, Fri, 10 times"; empty for an invalid rule.
std::string event_repeat_text(std::string_view rule);

// Whether the event keeps its time free of study.
bool event_blocks_time(Store& store, const json& record);

// The minutes [start, end) that one busy event takes on a day.
struct EventBusyTime {
  const json* record = nullptr;  // the live "events" record
  int start = 0;
  int end = 0;
};
// Every piece of the day kept busy by an event (event_blocks_time), each
// occurrence with its own span; in id order. Main thread.
std::vector<EventBusyTime> event_busy_times_on(Store& store, int day);

// Pieces of text between each `sep`; empty pieces are kept.
std::vector<std::string> cal_split_text(std::string_view text, char sep);
