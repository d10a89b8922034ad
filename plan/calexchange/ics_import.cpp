// A read calendar's events as "events" records: stable ids from the calendar
// id, uid and overridden day; added, updated field by field, and removed when
// the calendar no longer has them and the caller asks for it.
#include <algorithm>
#include <unordered_set>

#include "core/store.h"
#include "plan/calexchange/ics.h"
#include "plan/events.h"

namespace {

bool is_own_uid(std::string_view uid) {
  return uid.starts_with("vd-") && uid.find("@vizivudader") != std::string_view::npos;
}

bool is_event_kind(std::string_view kind) {
  const std::vector<std::string>& kinds = event_kinds();
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Sets every built field the record lacks or holds otherwise; true when any
// changed.
bool update_fields(json& rec, const json& built) {
  bool changed = false;
  for (auto it = built.begin(); it != built.end(); ++it) {
    auto cur = rec.find(it.key());
    if (cur != rec.end() && *cur == it.value()) continue;
    rec[it.key()] = it.value();
    changed = true;
  }
  return changed;
}

}  // namespace

json ics_event_fields(const IcsEvent& e, std::string_view calendar_id) {
  CalendarEvent ev;
  ev.title = e.summary;
  ev.day = e.day;
  ev.start = e.start;
  ev.end = e.end;
  ev.end_day = e.end_day;
  ev.rrule = e.recurrence_day == kNoDay ? e.rrule : std::string();
  ev.exdates.assign(e.exdates.begin(), e.exdates.end());
  ev.location = e.location;
  ev.notes = e.description;
  ev.busy = e.busy;
  ev.calendar_id = std::string(calendar_id);
  ev.uid = e.uid;
  json out = event_to_json(ev);
  out.erase("subject_id");
  out.erase("priority");
  if (is_event_kind(e.kind)) {
    out["kind"] = e.kind;
  } else {
    out.erase("kind");
  }
  return out;
}

std::string ics_event_id(std::string_view calendar_id, std::string_view uid, int32_t recurrence_day) {
  // A series is written -1, as its ids have always been; an instance that
  // overrides 1969-12-31 (day -1) is written -01 to keep an id of its own.
  const std::string day = recurrence_day == kNoDay ? "-1"
                          : recurrence_day == -1   ? "-01"
                                                   : std::to_string(recurrence_day);
  std::string a(calendar_id);
  a += '\n';
  a += uid;
  a += '\n';
  a += day;
  std::string b(uid);
  b += '|';
  b += calendar_id;
  return "ev" + ics_hash_hex(a) + ics_hash_hex(b).substr(0, 14);
}

IcsImportCounts ics_import_events(Store& store, std::string_view calendar_id, const std::vector<IcsEvent>& events,
                                  bool remove_missing) {
  IcsImportCounts counts;
  std::unordered_set<std::string> seen;
  for (const IcsEvent& e : events) {
    if (is_own_uid(e.uid)) {
      ++counts.own;
      continue;
    }
    const std::string id = ics_event_id(calendar_id, e.uid, e.recurrence_day);
    seen.insert(id);
    json built = ics_event_fields(e, calendar_id);
    if (json* rec = store_get(store, "events", id)) {
      if (update_fields(*rec, built)) {
        store_touch(store, "events", id);
        ++counts.updated;
      } else {
        ++counts.unchanged;
      }
      continue;
    }
    built["id"] = id;
    if (!built.contains("kind")) built["kind"] = "event";
    built["priority"] = 3;
    store_put(store, "events", built);
    ++counts.added;
  }

  if (remove_missing) {
    std::vector<std::string> gone;
    for (const json* rec : store_list(store, "events", [&](const json& r) {
           return json_get_string(r, "calendar_id") == calendar_id;
         })) {
      std::string id = json_get_string(*rec, "id");
      if (!seen.contains(id)) gone.push_back(std::move(id));
    }
    for (const std::string& id : gone) {
      store_remove(store, "events", id);
      ++counts.removed;
    }
  }
  return counts;
}
