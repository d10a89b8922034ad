#include "plan/screens/calsync_model.h"

#include <cstdio>
#include <utility>

#include "core/files.h"
#include "core/store.h"
#include "core/text.h"
#include "core/timeid.h"
#include "plan/calexchange/tz.h"

void calsync_open_page(OtherCalendarsDialog& d, int page) {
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
    std::snprintf(text, sizeof text, "synced %02d:%02d", minute / 60, minute % 60);
    s.text = text;
  }
  return s;
}

bool calsync_row_syncs(const json& calendar) { return json_get_string(calendar, "kind") != "file"; }

bool calsync_rename(Store& store, std::string_view id, std::string_view typed) {
  const std::string name = text_trim(typed);
  json* rec = store_get(store, "calendars", id);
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
  return json_get_bool(calendar, key, std::string_view(key) == "busy");
}

void calsync_remove(Store& store, json& secrets, std::string_view id) {
  const std::string key(id);
  store_remove_where(store, "events", "calendar_id", key);
  store_remove(store, "calendars", key);
  if (secrets.is_object()) secrets.erase(key);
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
  if (!read.error.empty()) return {read.error, true};
  json record = {{"name", read.name}, {"kind", "file"}, {"url", read.path}, {"busy", read.busy}};
  const std::string id = json_get_string(store_put(store, "calendars", record), "id");
  const IcsImportCounts counts = ics_import_events(store, id, read.calendar.events, false);
  return {calsync_import_summary(read.name, counts), false};
}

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
  if (file_extension_lower(path) != ".ics") path += ".ics";
  return path;
}

std::string calsync_export_default_path(const std::string& exports_folder) {
  return exports_folder + "/Vardel Dedur.ics";
}

CalsyncExportJob calsync_export_prepare(Store& store, int scope, int today, std::string_view typed_path) {
  CalsyncExportJob job;
  job.options = calsync_scope_options(scope, today);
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
