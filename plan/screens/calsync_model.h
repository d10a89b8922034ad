// The other-calendars dialog without its window: its state, the calendars it
// lists and their row texts, a calendar's options, adding CalDAV calendars
// (their discovery on a worker), subscribing, the .ics import (read on a
// worker, stored on the main thread), the .ics export and the published
// feed (its user name looked up on a worker). calsync_import_read and
// calsync_export_write may run on any thread; everything else reads or
// changes the Store or the dialog and runs on the main thread.
#pragma once

#include <cstdint>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"
#include "net/server.h"
#include "plan/calexchange/caldav.h"
#include "plan/calexchange/calsync_jobs.h"
#include "plan/calexchange/ics.h"

struct Store;

// A .ics file as the worker read it: the calendar and the name it goes by,
// or the status that says why there is nothing to store.
struct CalsyncImportRead {
  std::string path;  // trimmed
  bool busy = true;  // "Its events keep study time free" when it was pressed
  IcsCalendar calendar;
  std::string name;   // the calendar's own name, else the file's stem
  std::string error;  // not empty: nothing is stored, this is the status
};

// A result line of pages 3 and 4.
struct CalsyncStatus {
  std::string text;
  bool error = false;
};

// What is kept for the whole run, one of each for every calendar: the name
// and the new password typed in a calendar's options, and the publishing
// page's user name with its lookup.
struct OtherCalendarsKept {
  std::string name;
  std::string password;
  std::string feed_user;
  std::future<ServerInfo> feed_lookup;
  double feed_retry_at = 0;  // app time of the next lookup after one without a name
};

// The "Other calendars" dialog, held by the Calendar screen for the whole run.
struct OtherCalendarsDialog {
  bool open_request = false;  // with page 0, consumed by the next draw
  int32_t page = 0;           // 0 main, 1 CalDAV, 2 subscribe, 3 import, 4 export, 5 publish
  std::string address;        // "Address" of pages 1 and 2
  std::string user;
  std::string password;  // secret: never logged or shown
  std::string sub_name;  // "Name" of page 2
  std::string file_path;  // "File" of page 3, "Save as" of page 4
  bool keep_busy = true;
  std::vector<CalDavCalendar> found;  // page 1, ctag empty
  std::vector<bool> chosen;           // one per found calendar
  int32_t plan_target = -1;           // index into found, -1 none
  std::string status;
  bool status_is_error = false;
  int32_t export_scope = 0;  // 0 everything, 1 dated work, 2 the timetable
  std::future<DiscoveryReply> discovery;  // "Find my calendars" running
  // The file of page 3 being read, and the export of page 4 being written
  // to export_path, on workers; dropped by a new page.
  std::future<CalsyncImportRead> import_read;
  std::future<CalsyncStatus> export_write;
  std::string export_path;
  OtherCalendarsKept kept;
};

// Every field back to its default, the kept texts apart, then `page`.
void calsync_open_page(OtherCalendarsDialog& d, int page);
// The "calendars" records the main page lists: the live ones that are not a
// published feed, in id order.
std::vector<json*> calsync_listed(Store& store);

// A row's second column: "subscription", "two-way, with your plan",
// "two-way" or "file".
const char* calsync_row_kind_text(const json& calendar);
// A row's third column: "problem" with the error as its tooltip, "synced
// HH:MM" (local time of "last_sync"), or nothing.
struct CalsyncRowState {
  std::string text;
  bool problem = false;
  std::string tooltip;
};
CalsyncRowState calsync_row_state(const json& calendar);
// Whether the row has a "Sync" button: every kind but "file".
bool calsync_row_syncs(const json& calendar);

// A calendar's options. Renaming takes the trimmed text, and nothing when it
// is empty; true when it renamed.
bool calsync_rename(Store& store, std::string_view id, std::string_view typed);
// Writes a flag ("busy", "push") of the record.
void calsync_set_flag(Store& store, std::string_view id, const char* key, bool value);
// The flag as the options show it: "busy" defaults to true, "push" to false.
bool calsync_flag(const json& calendar, const char* key);
// Removes the calendar's events, the record itself and its saved password
// from `secrets` ("calendar_secrets").
void calsync_remove(Store& store, json& secrets, std::string_view id);

// Page 1. The address searched: normalised (caldav_normalize_url) and
// "https://" in front when it holds no "://".
std::string calsync_account_address(const std::string& typed);
// Whether the address field warns that the password would cross the network
// readable: plain http to a host that isn't this machine.
bool calsync_address_unencrypted(std::string_view typed);
inline constexpr const char kCalsyncUnencrypted[] =
    "This address isn't encrypted: your password would cross the network readable.";
// "Find my calendars": the field shows the address searched, the status is
// cleared and a discovery starts, replacing any earlier one.
void calsync_find_start(OtherCalendarsDialog& d);
// Takes a finished discovery (zero wait): its calendars into `found`, all
// chosen and no plan target, or its sentence as the error status. True
// when it took one.
bool calsync_take_discovery(OtherCalendarsDialog& d);
// The calendars of a discovery's JSON text ({"url", "name", "color"} each).
std::vector<CalDavCalendar> calsync_found_from_json(const std::string& text);
// The radio of a found calendar: it becomes the plan target, or none when
// it already was.
void calsync_toggle_plan_target(OtherCalendarsDialog& d, int index);
// "Add them": a "caldav" record per chosen calendar in list order, the
// password under each new id in `secrets`; the new ids.
std::vector<std::string> calsync_add_found(Store& store, json& secrets, const OtherCalendarsDialog& d);

// Page 2. Stores the "ics" record of the subscription; its id.
std::string calsync_subscribe(Store& store, const OtherCalendarsDialog& d);

// Page 3. Reads the trimmed path's file and the calendar in it; any thread.
CalsyncImportRead calsync_import_read(std::string_view typed_path, bool busy);
// Stores what was read: a "calendars" record of kind "file" and its events
// (nothing removed). The status: "<name>: 5 events added." and the like, or
// the read's error. Main thread, on the live Store.
CalsyncStatus calsync_import_store(Store& store, const CalsyncImportRead& read);
std::string calsync_import_summary(const std::string& name, const IcsImportCounts& counts);

// Page 4. The export's options for a choice (0 everything, 1 only
// deadlines, milestones and exams, 2 only the timetable), 30 days back to
// 180 ahead of today.
IcsExportOptions calsync_scope_options(int scope, int today);
// The typed path trimmed, with ".ics" after it unless it ends so in any case.
std::string calsync_export_path(std::string_view typed);
// The file the export page offers first: "Vardel Dedur.ics" in the folder.
std::string calsync_export_default_path(const std::string& exports_folder);
// An export taken from the Store, to be written: the items, the options
// and the path `calsync_export_path` makes of the typed one.
struct CalsyncExportJob {
  std::vector<IcsEvent> items;
  IcsExportOptions options;
  std::string path;
};
// Takes the export set from the live Store. Main thread.
CalsyncExportJob calsync_export_prepare(Store& store, int scope, int today, std::string_view typed_path);
// Writes it; the status says how many it saved. Any thread.
CalsyncStatus calsync_export_write(const CalsyncExportJob& job);

// Page 5. The published feed: the last live "calendars" record of kind
// "feed" in id order, or null.
json* calsync_feed(Store& store);
// Stores a new feed with a new token and this computer's time zone.
json& calsync_publish(Store& store);
// "Make a new secret address": a new token, the record marked changed.
void calsync_new_secret(Store& store, const std::string& id);
// The feed's address on the server, "<your user name>" standing in for an
// unknown user name.
std::string calsync_feed_address(const std::string& server_url, const std::string& user, const std::string& token);
// The address is on this network only: Google and Outlook can't reach it.
bool calsync_feed_local_only(const std::string& address);
// The user name of the account: takes a finished lookup, and starts one
// (on a worker, with copies of the address and token) while the name is
// unknown and none is running. A reply without a name is asked again after
// kCalsyncUserRetry seconds of app time, not every frame.
inline constexpr double kCalsyncUserRetry = 10;
void calsync_feed_user_poll(OtherCalendarsKept& kept, const std::string& server_url, const std::string& token,
                            double now);
