// A CalDAV calendar's events synced both ways: one calendar query over the
// window, the server's new and changed events taken in, the student's sent
// out, and deletions carried across. The plan's own copies found there are
// handed on to the plan's half.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/timeid.h"
#include "plan/calexchange/calsync_parts.h"
#include "plan/events.h"

namespace {

constexpr int kWindowBefore = 60;
constexpr int kWindowAfter = 400;

using RemoteEvents = std::map<std::string, CalSyncRemote>;

std::string quoted(const json& rec) { return "\"" + json_get_string(rec, "title") + "\""; }

// Series' UIDs to their own record. Changed occurrences share the series'
// UID; those the reply names are left out, and of the rest the series' own
// id, then a repeating record, wins.
std::map<std::string, std::string> uid_index(Store& store, const std::string& calendar_id,
                                             const std::set<std::string>& occurrence_ids) {
  std::map<std::string, std::pair<int, std::string>> best;
  for (const json* rec : store_list(store, "events", [&](const json& r) {
         return json_get_string(r, "calendar_id") == calendar_id && !json_get_string(r, "uid").empty();
       })) {
    const std::string id = json_get_string(*rec, "id");
    if (occurrence_ids.contains(id)) continue;
    const std::string uid = json_get_string(*rec, "uid");
    const int rank = id == ics_event_id(calendar_id, uid, kNoDay) || uid == id + kCalSyncLocalUidSuffix ? 0
                     : !json_get_string(*rec, "rrule").empty()                                          ? 1
                                                                                                        : 2;
    auto [it, fresh] = best.try_emplace(uid, rank, id);
    if (!fresh && rank < it->second.first) it->second = {rank, id};
  }
  std::map<std::string, std::string> out;
  for (auto& [uid, ranked] : best) out.emplace(uid, std::move(ranked.second));
  return out;
}

// The local key of an event read from the server.
std::string key_of(Store& store, const std::string& calendar_id, const std::map<std::string, std::string>& index,
                   const IcsEvent& e) {
  if (e.recurrence_day == kNoDay) {
    if (auto it = index.find(e.uid); it != index.end()) return it->second;
  }
  std::string key = ics_event_id(calendar_id, e.uid, e.recurrence_day);
  const std::string suffix = kCalSyncLocalUidSuffix;
  if (e.recurrence_day == kNoDay && e.uid.size() > suffix.size() && e.uid.ends_with(suffix)) {
    // Made here; but only this calendar's records may be named so.
    const std::string id = e.uid.substr(0, e.uid.size() - suffix.size());
    const json* rec = store_get(store, "events", id);
    if (!rec || json_get_string(*rec, "calendar_id") == calendar_id) key = id;
  }
  return key;
}

// Deleted here since this calendar was added (a calendar removed and added
// again never deletes the server's events).
bool deleted_here(const Store& store, const std::string& id, int64_t calendar_created) {
  const StoreCollection* events = store_collection(store, "events");
  if (!events) return false;
  auto it = events->find(id);
  if (it == events->end() || !json_get_bool(it->second, "deleted", false)) return false;
  return json_get_int64(it->second, "updated_at", 0) > calendar_created;
}

struct Run {
  Store& store;
  const CalSyncTarget& t;
  CalSyncResult& result;
  IcsExportOptions options;

  std::string write(const json& rec) const { return calsync_write_one(calsync_event_to_ics(rec), options); }

  void mark_sent(const std::string& id, const std::string& answered) {
    json& rec = *store_get(store, "events", id);
    rec["etag"] = calsync_sent_etag(answered);
    rec["synced"] = calsync_event_hash(rec);
    store_touch(store, "events", id);
    ++result.edits_sent;
  }

  void take_remote(const std::string& id, json& rec, const CalSyncRemote& r) {
    json fields = ics_event_fields(r.event, t.calendar_id);
    fields.erase("kind");  // the record's kind stays, as its course and priority do
    for (auto it = fields.begin(); it != fields.end(); ++it) rec[it.key()] = it.value();
    rec["href"] = r.object.href;
    rec["etag"] = r.object.etag;
    rec["synced"] = calsync_event_hash(rec);
    store_touch(store, "events", id);
    ++result.changed;
  }

  void send_local(const std::string& id, const json& rec, const CalSyncRemote& r) {
    if (r.count != 1) {
      result.warnings.push_back(quoted(rec) + " has changed single repeats there - edit it in that calendar.");
      return;
    }
    std::string etag, error;
    if (caldav_put(t.account, r.object.href, write(rec), r.object.etag, etag, &error)) mark_sent(id, etag);
    else result.warnings.push_back("Couldn't send your change to " + quoted(rec) + ": " + error);
  }

  void apply(const std::string& key, const CalSyncRemote& r, int64_t calendar_created) {
    if (json* rec = store_get(store, "events", key)) {
      if (json_get_string(*rec, "calendar_id") != t.calendar_id) return;
      const bool local_changed = json_get_string(*rec, "synced") != calsync_event_hash(*rec);
      const bool remote_changed = json_get_string(*rec, "etag") != r.object.etag;
      if (!local_changed && !remote_changed) return;
      const bool remote_wins = !local_changed || (r.event.last_modified >= 1 &&
                                                  r.event.last_modified >= json_get_int64(*rec, "updated_at", 0));
      if (remote_wins) take_remote(key, *rec, r);
      else send_local(key, *rec, r);
      return;
    }
    if (deleted_here(store, key, calendar_created)) {
      if (r.count == 1 && caldav_delete(t.account, r.object.href, r.object.etag)) ++result.taken_off;
      return;
    }
    json rec = ics_event_fields(r.event, t.calendar_id);
    rec["id"] = key;
    if (!rec.contains("kind")) rec["kind"] = "event";
    rec["priority"] = 3;
    rec["href"] = r.object.href;
    rec["etag"] = r.object.etag;
    rec["synced"] = calsync_event_hash(rec);
    store_put(store, "events", rec);
    ++result.added;
  }

  // A local event the reply doesn't hold: new here, or gone there.
  void missing(const std::string& id) {
    json& rec = *store_get(store, "events", id);
    if (!json_get_string(rec, "href").empty()) {
      // The query's days are UTC ones: a local day at either end may lie
      // partly outside it, so those two days don't count as asked.
      const int first = t.today - kWindowBefore + 1, last = t.today + kWindowAfter - 1;
      if (!event_occurrences(event_from_json(rec), first, last).empty()) {
        store_remove(store, "events", id);
        ++result.removed;
      }
      return;
    }
    if (json_get_string(rec, "uid").empty()) {
      // An id of the plan's own form would make the copy look like a plan item.
      const std::string uid = id + kCalSyncLocalUidSuffix;
      rec["uid"] = calsync_is_own_uid(uid) ? "x" + uid : uid;
      store_touch(store, "events", id);
    }
    const std::string url = caldav_object_url(t.address, json_get_string(rec, "uid"));
    std::string etag, error;
    if (!caldav_put(t.account, url, write(rec), "", etag, &error)) {
      result.warnings.push_back("Couldn't add " + quoted(rec) + " there: " + error);
      return;
    }
    store_get(store, "events", id)->operator[]("href") = url;
    mark_sent(id, etag);
  }
};

}  // namespace

bool calsync_events(Store& store, const CalSyncTarget& t, CalSyncResult& result, CalSyncOwnCopies& own) {
  std::vector<CalDavObject> objects;
  std::string error;
  if (!caldav_report_events(t.account, t.address, t.today - kWindowBefore, t.today + kWindowAfter, objects, &error)) {
    result.error = error;
    return false;
  }

  // Read every object once; occurrences named by the reply are known before
  // the series are looked up.
  std::vector<IcsCalendar> read;
  read.reserve(objects.size());
  std::set<std::string> occurrence_ids;
  for (const CalDavObject& o : objects) {
    read.push_back(ics_read(o.data));
    for (const IcsEvent& e : read.back().events)
      if (e.recurrence_day != kNoDay && !calsync_is_own_uid(e.uid))
        occurrence_ids.insert(ics_event_id(t.calendar_id, e.uid, e.recurrence_day));
  }
  const std::map<std::string, std::string> index = uid_index(store, t.calendar_id, occurrence_ids);

  RemoteEvents remote;
  for (size_t i = 0; i < objects.size(); ++i) {
    const int n = static_cast<int>(read[i].events.size());
    for (IcsEvent& e : read[i].events) {
      if (calsync_is_own_uid(e.uid)) {
        if (e.recurrence_day == kNoDay) {
          const std::string uid = e.uid;
          own[uid] = CalSyncRemote{objects[i], std::move(e), n};
        }
        continue;
      }
      const std::string key = key_of(store, t.calendar_id, index, e);
      remote[key] = CalSyncRemote{objects[i], std::move(e), n};
    }
  }

  const json* calendar = store_get(store, "calendars", t.calendar_id);
  const int64_t created = calendar ? json_get_int64(*calendar, "created_at", 0) : 0;
  Run run{store, t, result, calsync_export_options(t.today - kWindowBefore, t.today + kWindowAfter)};
  for (const auto& [key, r] : remote) run.apply(key, r, created);

  std::vector<std::string> local;
  for (const json* rec : store_list(store, "events", [&](const json& r) {
         return json_get_string(r, "calendar_id") == t.calendar_id;
       })) {
    std::string id = json_get_string(*rec, "id");
    if (!remote.contains(id)) local.push_back(std::move(id));
  }
  for (const std::string& id : local) run.missing(id);
  return true;
}

std::string calsync_event_hash(const json& rec) {
  // No end day (null, missing or the code's none) is written -1.
  const json* end_day = json_find_member(rec, "end_day");
  int end = end_day && end_day->is_number() ? json_value_int(end_day, -1) : -1;
  if (end == kNoDay) end = -1;
  const json* exdates = json_find_member(rec, "exdates");
  std::string text = json_get_string(rec, "title");
  text += '|' + std::to_string(json_get_int(rec, "day", 0));
  text += '|' + std::to_string(json_get_int(rec, "start", -1));
  text += '|' + std::to_string(json_get_int(rec, "end", -1));
  text += '|' + std::to_string(end);
  text += '|' + json_get_string(rec, "rrule");
  text += '|' + (exdates && exdates->is_array() ? exdates->dump() : std::string());
  text += '|' + json_get_string(rec, "location");
  text += '|' + json_get_string(rec, "notes");
  text += json_get_bool(rec, "busy", true) ? "|1" : "|0";
  return ics_hash_hex(text);
}

IcsEvent calsync_event_to_ics(const json& rec) {
  const CalendarEvent ev = event_from_json(rec);
  IcsEvent e;
  e.uid = ev.uid;
  e.summary = ev.title;
  e.location = ev.location;
  e.description = ev.notes;
  e.rrule = ev.rrule;
  e.kind = ev.kind == "event" ? std::string() : ev.kind;
  e.exdates.assign(ev.exdates.begin(), ev.exdates.end());
  e.day = ev.day;
  e.start = ev.start;
  e.end = ev.end;
  e.end_day = ev.end_day;
  e.busy = ev.busy;
  e.last_modified = json_get_int64(rec, "updated_at", 0);
  return e;
}
