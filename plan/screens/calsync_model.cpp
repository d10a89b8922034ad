/*
 * Turns what is typed and pressed in the dialog into "calendars" records in the Store, and those
 * records back into row texts, options and addresses. Slow work is split in two around a worker: a
 * start or prepare step copies what the job needs, and a later step on the main thread takes the
 * result and stores or shows it. The kind of a record, "caldav", "ics", "file" or "feed", decides
 * how the functions treat it. CalDAV passwords go into the separate secrets object under the
 * record's id, never into the record itself.
 */
#include "plan/screens/calsync_model.h"

#include <cstdio>
#include <utility>

#include "core/files.h"
#include "core/store.h"
#include "core/text.h"
#include "core/timeid.h"
#include "net/address.h"
#include "plan/calexchange/tz.h"
#include "plan/detached.h"

void calsync_open_page(OtherCalendarsDialog& d, int page) {
  // Moved out and back because it holds a future, which can't be copied. The assignment in between
  // drops the dialog's other futures, so their results are never taken.
  OtherCalendarsKept kept = std::move(d.kept);
  d = OtherCalendarsDialog{};
  d.kept = std::move(kept);
  d.page = page;
}

std::vector<json*> calsync_listed(Store& store) {
  return store_list(store, "calendars", [](const json& r) { return json_get_string(r, "kind") != "feed"; });
}

const char* calsync_row_kind_text(const json& calendar) {
  const std::string kind = json_get_string(calendar, "kind");
  if (kind == "ics") return "subscription";
  if (kind == "caldav") return json_get_bool(calendar, "push", false) ? "two-way, with your plan" : "two-way";
  return "file";
}

CalsyncRowState calsync_row_state(const json& calendar) {
  CalsyncRowState s;
  // An error hides the time of the last sync, even when an earlier sync went well.
  const std::string error = json_get_string(calendar, "last_error");
  if (!error.empty()) {
    s.text = "problem";
    s.problem = true;
    s.tooltip = error;
    return s;
  }
  const int64_t last = json_get_int64(calendar, "last_sync", 0);
  if (last > 0) {
    const int minute = time_minute_of_day(last);
    char text[32];
    // Minute 605 of the day becomes "synced 10:05".
    std::snprintf(text, sizeof text, "synced %02d:%02d", minute / 60, minute % 60);
    s.text = text;
  }
  return s;
}

bool calsync_row_syncs(const json& calendar) { return json_get_string(calendar, "kind") != "file"; }

bool calsync_rename(Store& store, std::string_view id, std::string_view typed) {
  const std::string name = text_trim(typed);
  json* rec = store_get(store, "calendars", id);
  // Refused before anything is written, so a blank text leaves the old name in place.
  if (!rec || name.empty()) return false;
  (*rec)["name"] = name;
  store_touch(store, "calendars", id);
  return true;
}

void calsync_set_flag(Store& store, std::string_view id, const char* key, bool value) {
  json* rec = store_get(store, "calendars", id);
  if (!rec) return;
  (*rec)[key] = value;
  store_touch(store, "calendars", id);
}

bool calsync_flag(const json& calendar, const char* key) {
  // The string_view makes this compare the letters; two char pointers would compare addresses.
  return json_get_bool(calendar, key, std::string_view(key) == "busy");
}

void calsync_remove(Store& store, json& secrets, std::string_view id) {
  // A copy, because the view could point into the record that is removed below.
  const std::string key(id);
  store_remove_where(store, "events", "calendar_id", key);
  store_remove(store, "calendars", key);
  // Erasing by key throws on a json value that isn't an object.
  if (secrets.is_object()) secrets.erase(key);
}

std::string calsync_account_address(const std::string& typed) {
  std::string url = caldav_normalize_url(typed);
  // A scheme that is still there after normalising is kept, so a typed http address is not turned
  // into https.
  if (url.find("://") == std::string::npos) url = "https://" + url;
  return url;
}

bool calsync_address_unencrypted(std::string_view typed) { return address_is_plain_http_off_machine(typed); }

void calsync_find_start(OtherCalendarsDialog& d) {
  // Written back first, so the field and the account passed to the search hold the same address.
  d.address = calsync_account_address(d.address);
  d.status.clear();
  d.status_is_error = false;
  d.discovery = caldav_discovery_start(CalDavAccount{d.address, text_trim(d.user), d.password});
}

std::vector<CalDavCalendar> calsync_found_from_json(const std::string& text) {
  std::vector<CalDavCalendar> found;
  const json list = json_parse_safe(text, 200);
  // A text that isn't a list gives no calendars rather than an error.
  if (!list.is_array()) return found;
  for (const json& c : list)
    found.push_back({json_get_string(c, "url"), json_get_string(c, "name"), json_get_string(c, "color"), {}});
  return found;
}

bool calsync_take_discovery(OtherCalendarsDialog& d) {
  if (!plan_is_ready(d.discovery)) return false;
  const DiscoveryReply reply = d.discovery.get();
  d.discovery = {};
  if (reply.ok) {
    d.found = calsync_found_from_json(reply.text);
    // chosen runs parallel to found, and plan_target is an index into it, so both are reset with
    // the list.
    d.chosen.assign(d.found.size(), true);
    d.plan_target = -1;
  } else {
    // A failed search leaves the calendars found earlier, and their choices, as they were.
    d.status = reply.text;
    d.status_is_error = true;
  }
  return true;
}

void calsync_toggle_plan_target(OtherCalendarsDialog& d, int index) {
  d.plan_target = d.plan_target == index ? -1 : index;
}

std::vector<std::string> calsync_add_found(Store& store, json& secrets, const OtherCalendarsDialog& d) {
  std::vector<std::string> ids;
  const std::string user = text_trim(d.user);
  for (size_t i = 0; i < d.found.size(); ++i) {
    // An entry missing from chosen counts as not chosen.
    if (i >= d.chosen.size() || !d.chosen[i]) continue;
    const CalDavCalendar& c = d.found[i];
    // Only the record at plan_target gets push. If that calendar was not chosen, none of the new
    // records has it.
    json record = {{"name", c.name},  {"kind", "caldav"},  {"url", c.url},
                   {"user", user},    {"busy", true},      {"push", static_cast<int>(i) == d.plan_target},
                   {"color", c.color}};
    // The id is read from the record the Store hands back, as the one built here has none; the
    // password is then filed under it.
    ids.push_back(json_get_string(store_put(store, "calendars", record), "id"));
    // Anything but an object is replaced by an empty one, since a key can't be set on other
    // values.
    if (!secrets.is_object()) secrets = json::object();
    secrets[ids.back()] = d.password;
  }
  return ids;
}

std::string calsync_subscribe(Store& store, const OtherCalendarsDialog& d) {
  json record = {{"name", text_trim(d.sub_name)},
                 {"kind", "ics"},
                 {"url", caldav_normalize_url(d.address)},
                 {"busy", d.keep_busy}};
  return json_get_string(store_put(store, "calendars", record), "id");
}

CalsyncImportRead calsync_import_read(std::string_view typed_path, bool busy) {
  CalsyncImportRead r;
  r.path = text_trim(typed_path);
  r.busy = busy;
  std::string bytes;
  if (!file_read_all(r.path, bytes)) {
    r.error = "Couldn't read " + r.path;
    return r;
  }
  r.calendar = ics_read(bytes);
  // A calendar without events counts as an error, so nothing is stored for it. The reader's first
  // warning, if there is one, gives the reason.
  if (r.calendar.events.empty()) {
    r.error = r.calendar.warnings.empty() ? "No events in it." : r.calendar.warnings.front();
    return r;
  }
  r.name = r.calendar.name.empty() ? file_stem(r.path) : r.calendar.name;
  return r;
}

std::string calsync_import_summary(const std::string& name, const IcsImportCounts& counts) {
  std::string s = name + ": " + std::to_string(counts.added) + " events added";
  if (counts.own > 0) s += ", " + std::to_string(counts.own) + " of Vardel Dedur's own left out";
  return s + ".";
}

CalsyncStatus calsync_import_store(Store& store, const CalsyncImportRead& read) {
  // Returns before the first write, so a failed read leaves no empty calendar behind.
  if (!read.error.empty()) return {read.error, true};
  json record = {{"name", read.name}, {"kind", "file"}, {"url", read.path}, {"busy", read.busy}};
  // The calendar is stored before its events because they need its id.
  const std::string id = json_get_string(store_put(store, "calendars", record), "id");
  const IcsImportCounts counts = ics_import_events(store, id, read.calendar.events, false);
  return {calsync_import_summary(read.name, counts), false};
}

// Scope 0 turns on all five kinds of item, 1 only deadlines and exams, 2 only classes. With today
// at day 20000 the range is 19970 to 20180.
IcsExportOptions calsync_scope_options(int scope, int today) {
  IcsExportOptions o;
  o.from_day = today - 30;
  o.to_day = today + 180;
  o.include_classes = scope != 1;
  o.include_blocks = scope == 0;
  o.include_deadlines = scope != 2;
  o.include_exams = scope != 2;
  o.include_events = scope == 0;
  o.calendar_name = "Vardel Dedur";
  o.tzid = tz_local_zone_name();
  o.utc_offset = tz_local_offset_now();
  return o;
}

std::string calsync_export_path(std::string_view typed) {
  std::string path = text_trim(typed);
  // "plan" becomes "plan.ics" and "plan.v2" becomes "plan.v2.ics", while "plan.ICS" stays as
  // typed.
  if (file_extension_lower(path) != ".ics") path += ".ics";
  return path;
}

std::string calsync_export_default_path(const std::string& exports_folder) {
  return exports_folder + "/Vardel Dedur.ics";
}

CalsyncExportJob calsync_export_prepare(Store& store, int scope, int today, std::string_view typed_path) {
  CalsyncExportJob job;
  job.options = calsync_scope_options(scope, today);
  // The items are copied into the job here, so writing it needs no Store and can run on a worker.
  job.items = ics_export_set(store, job.options);
  job.path = calsync_export_path(typed_path);
  return job;
}

CalsyncStatus calsync_export_write(const CalsyncExportJob& job) {
  if (!file_write_atomic(job.path, ics_write(job.items, job.options))) return {"Couldn't write " + job.path, true};
  return {"Saved " + std::to_string(job.items.size()) +
              " events. Import it in Google Calendar (Settings > Import), Outlook or Apple Calendar.",
          false};
}

json* calsync_feed(Store& store) {
  const std::vector<json*> feeds =
      store_list(store, "calendars", [](const json& r) { return json_get_string(r, "kind") == "feed"; });
  // With several feeds the last one counts; the others stay in the Store.
  return feeds.empty() ? nullptr : feeds.back();
}

json& calsync_publish(Store& store) {
  json record = {{"name", "Vardel Dedur"},
                 {"kind", "feed"},
                 {"token", id_random_hex32()},
                 {"tz", tz_local_zone_name()},
                 {"utc_offset", tz_local_offset_now()}};
  return store_put(store, "calendars", record);
}

// The token is part of the feed's address, so replacing it changes the address that
// calsync_feed_address builds.
void calsync_new_secret(Store& store, const std::string& id) {
  json* rec = store_get(store, "calendars", id);
  if (!rec) return;
  (*rec)["token"] = id_random_hex32();
  store_touch(store, "calendars", id);
}

std::string calsync_feed_address(const std::string& server_url, const std::string& user, const std::string& token) {
  std::string base = text_trim(server_url);
  while (!base.empty() && base.back() == '/') base.pop_back();
  // Plain http is the default here, unlike for a CalDAV account.
  if (base.find("://") == std::string::npos) base = "http://" + base;
  return base + "/api/calendar/" + (user.empty() ? std::string("<your user name>") : user) + "/" + token + ".ics";
}

bool calsync_feed_local_only(const std::string& address) {
  for (const char* local : {"http://localhost", "http://127.", "http://192.168."})
    if (address.rfind(local, 0) == 0) return true;
  return false;
}

void calsync_feed_user_poll(OtherCalendarsKept& kept, const std::string& server_url, const std::string& token,
                            double now) {
  // The finished lookup is taken before the check for a new one. An empty reply at 50 seconds sets
  // the retry to 60, and the check below then holds back an immediate second request.
  if (plan_is_ready(kept.feed_lookup)) {
    kept.feed_user = kept.feed_lookup.get().user;
    kept.feed_lookup = {};
    if (kept.feed_user.empty()) kept.feed_retry_at = now + kCalsyncUserRetry;
  }
  if (!kept.feed_user.empty() || kept.feed_lookup.valid() || now < kept.feed_retry_at) return;
  // The address and token are captured by value, because the references may be gone before the
  // worker reads them.
  kept.feed_lookup =
      plan_start_detached<ServerInfo>([server_url, token] { return server_get_info(server_url, token); });
}
