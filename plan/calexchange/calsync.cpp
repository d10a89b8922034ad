// The frame of one calendar's sync: the record found, the work chosen by its
// kind, a subscription fetched again, the record stamped; and the summary.
#include "plan/calexchange/calsync.h"

#include "core/timeid.h"
#include "net/http.h"
#include "plan/calexchange/calsync_parts.h"
#include "plan/calexchange/tz.h"

namespace {

constexpr int kSubscriptionTimeoutS = 45;

void refresh_subscription(Store& store, const std::string& calendar_id, CalSyncResult& result) {
  // Relies on calsync_calendar having found the record just before; there is no null check here.
  const std::string url = caldav_normalize_url(json_get_string(*store_get(store, "calendars", calendar_id), "url"));
  const HttpResult r = http_get(url, {http_header_pair("User-Agent", "Vardel Dedur")}, kSubscriptionTimeoutS);
  if (r.status < 200 || r.status > 299) {
    // Status 0 means no reply came, so the transport's error is used instead of a status number.
    if (r.status != 0) result.error = "The calendar's address answered HTTP " + std::to_string(r.status) + ".";
    else result.error = r.error.empty() ? "Couldn't reach it." : r.error;
    return;
  }
  IcsCalendar cal = ics_read(r.body);
  // Warnings without a single event mean the text couldn't be used, so the import is skipped and
  // the stored events stay. An empty calendar without warnings is a valid answer and is imported.
  if (cal.events.empty() && !cal.warnings.empty()) {
    result.error = cal.warnings.front();
    return;
  }
  const IcsImportCounts counts = ics_import_events(store, calendar_id, cal.events, true);
  result.added = counts.added;
  result.changed = counts.updated;
  result.removed = counts.removed;
  result.warnings = std::move(cal.warnings);
  // The import may have moved records around; look the calendar up again.
  json* rec = store_get(store, "calendars", calendar_id);
  // The feed's own name only fills a blank, so a name already on the record isn't overwritten by a
  // sync.
  if (rec && json_get_string(*rec, "name").empty() && !cal.name.empty()) {
    (*rec)["name"] = cal.name;
    store_touch(store, "calendars", calendar_id);
  }
}

}  // namespace

CalSyncResult calsync_calendar(Store& store, const std::string& calendar_id, const std::string& password, int today) {
  CalSyncResult result;
  const json* rec = store_get(store, "calendars", calendar_id);
  if (!rec) {
    result.error = "That calendar isn't there any more.";
    return result;
  }
  const std::string kind = json_get_string(*rec, "kind");
  // These two kinds have no server to ask; they return before calsync_finish, so their last_sync
  // and last_error stay untouched.
  if (kind == "file" || kind == "feed") return result;
  if (kind == "ics") {
    refresh_subscription(store, calendar_id, result);
  } else if (kind == "caldav") {
    CalSyncTarget target;
    target.account = CalDavAccount{json_get_string(*rec, "url"), json_get_string(*rec, "user"), password};
    target.address = caldav_normalize_url(target.account.url);
    target.calendar_id = calendar_id;
    target.today = today;
    // Read before calsync_events runs, because changes to the store may move records and leave rec
    // dangling.
    const bool push = json_get_bool(*rec, "push", false);
    CalSyncOwnCopies own;
    // The events are read first: calsync_plan gets the own copies that calsync_events was handed,
    // and after a failed read nothing is planned from an incomplete picture.
    if (calsync_events(store, target, result, own) && push) calsync_plan(store, target, own, result);
  } else {
    result.error = "Unknown kind of calendar.";
  }
  // Failures pass through here too, so an unknown kind or an unreachable server is also recorded
  // on the calendar.
  return calsync_finish(store, calendar_id, std::move(result));
}

CalSyncResult calsync_finish(Store& store, const std::string& calendar_id, CalSyncResult result) {
  // Looked up again, since the sync may have moved or removed the record; if it is gone, the
  // result is returned without a stamp. An empty error clears the one left by an earlier sync.
  if (json* rec = store_get(store, "calendars", calendar_id)) {
    (*rec)["last_sync"] = time_now_ms();
    (*rec)["last_error"] = result.error;
    store_touch(store, "calendars", calendar_id);
  }
  return result;
}

std::string calsync_summary(const CalSyncResult& result) {
  // An error replaces the whole summary, even when some counts aren't zero.
  if (!result.error.empty()) return result.error;
  std::string parts;
  // Zero counts are left out: 2 added, 0 changed and 1 removed give "2 new, 1 removed".
  const auto add = [&](int n, const char* what) {
    if (n <= 0) return;
    if (!parts.empty()) parts += ", ";
    parts += std::to_string(n) + what;
  };
  add(result.added, " new");
  add(result.changed, " changed");
  add(result.removed, " removed");
  std::string out = "Its events: " + (parts.empty() ? std::string("no changes") : parts);
  // Once something was taken off, the sent count is shown even at zero: "sent: 0, 3 taken off".
  if (result.sent > 0 || result.taken_off > 0) {
    out += "; Vardel Dedur's sent: " + std::to_string(result.sent);
    if (result.taken_off > 0) out += ", " + std::to_string(result.taken_off) + " taken off";
  }
  if (result.edits_sent > 0) out += "; your edits sent: " + std::to_string(result.edits_sent);
  if (result.blocks_moved > 0) out += "; study blocks moved there: " + std::to_string(result.blocks_moved);
  return out + ".";
}

IcsExportOptions calsync_export_options(int first_day, int last_day) {
  IcsExportOptions o;
  o.from_day = first_day;
  o.to_day = last_day;
  o.include_classes = o.include_blocks = o.include_deadlines = o.include_exams = o.include_events = true;
  o.calendar_name = "Vardel Dedur";
  o.tzid = tz_local_zone_name();
  // The offset is the one in force at the time of the call, not that of the exported days.
  o.utc_offset = tz_local_offset_now();
  return o;
}

bool calsync_is_own_uid(const std::string& uid) {
  // Both marks are required, so a foreign UID that merely starts with "vd-" isn't taken for one of
  // ours.
  return uid.starts_with("vd-") && uid.find("@vizivudader") != std::string::npos;
}

std::string calsync_write_one(const IcsEvent& event, const IcsExportOptions& options) {
  return ics_write({event}, options);
}

std::string calsync_sent_etag(const std::string& answered) {
  // A PUT may be answered without an ETag. The time mark, such as "sent-1700000000000", keeps the
  // result from being empty, which elsewhere means that no version is known.
  return answered.empty() ? "sent-" + std::to_string(time_now_ms()) : answered;
}
