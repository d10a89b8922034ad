// An academic-year calendar read by the AI: the file turned into what the AI
// is given, the two prompts, the reply checked into dated entries, and the
// kept entries stored as all-day events ("events", with "source"). Reading
// and checking are pure and may run on any thread; calai_save_events uses
// the Store and runs on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Store;

// One dated entry of a year calendar.
struct FoundDate {
  std::string title;
  std::string kind = "event";  // one of event_kinds()
  int32_t day = -1;            // first or only day
  int32_t end_day = -1;        // last day of a span, after day; -1 for one day
};

struct CalendarReadResult {
  std::vector<FoundDate> dates;       // in reply order
  std::vector<std::string> warnings;  // the AI's notes, then "Entry <n>: ..."
  bool send_to_ai = false;
  std::string text;     // what the AI reads; empty when the file itself goes
  std::string message;  // why nothing was read; empty otherwise
};

struct CalendarSaveResult {
  int32_t added = 0;
  int32_t removed = 0;     // events of the same source deleted first
  int32_t duplicates = 0;  // dates already in the calendar
};

// The file by its extension: a ".json" file is checked here, the rest is
// turned into text for the AI or marked to be sent as it is. A UTF-8
// byte-order mark in front of a text, CSV, TSV or JSON file is dropped.
CalendarReadResult calai_read_file(std::string_view bytes, std::string_view name);
// The dates of a reply (or a ".json" file); at most 1000.
CalendarReadResult calai_check_reply(std::string_view text);
const std::string& calai_system_prompt();
// The fixed prompt, then the calendar's text when `text` is not empty.
std::string calai_user_prompt(std::string_view text);
// The first 2000 rows, cells joined by " | ", one line each; rows with no
// cell that isn't blank are left out.
std::string calai_rows_text(const std::vector<std::vector<std::string>>& rows);
// Replaces the events of the same source, then stores the dates that are not
// in the calendar yet.
CalendarSaveResult calai_save_events(Store& s, const std::vector<FoundDate>& dates, std::string_view source);
// What makes two dates the same one: lower-cased title, days and kind.
std::string calai_event_key(std::string_view title, int day, int end_day, std::string_view kind);
