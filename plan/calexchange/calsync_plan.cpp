// The student's plan sent to a CalDAV calendar: its items kept equal to the
// plan there, what the plan no longer has taken off, and a study block moved
// there moved here too.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "plan/calexchange/calsync_parts.h"

namespace {

constexpr int kPlanBefore = 7;
constexpr int kPlanAfter = 120;
constexpr size_t kWarningsStop = 6;

// The plan's items; own events under the plan's UIDs even when they carry
// one of their own (a file export keeps that, the calendar gets "vd-event-").
std::vector<IcsEvent> plan_items(Store& store, const IcsExportOptions& options) {
  IcsExportOptions rest = options;
  rest.include_events = false;
  std::vector<IcsEvent> items = ics_export_set(store, rest);
  Store own;
  StoreCollection& events = own.collections["events"];
  store_for_each_live(store, "events", [&](const json& r) {
    if (!json_get_string(r, "calendar_id").empty()) return;
    json copy = r;
    copy.erase("uid");
    events.emplace(json_get_string(r, "id"), StoreSlot(std::move(copy)));
  });
  IcsExportOptions only_events = options;
  only_events.include_classes = only_events.include_blocks = false;
  only_events.include_deadlines = only_events.include_exams = false;
  for (IcsEvent& e : ics_export_set(own, only_events)) items.push_back(std::move(e));
  return items;
}

// A study block's copy moved there: the block takes its time unless it was
// changed here after the copy.
bool take_block_time(Store& store, IcsEvent& item, const IcsEvent& copy) {
  const std::string id = item.uid.substr(9, item.uid.find('@') - 9);
  json* block = store_get(store, "blocks", id);
  if (!block || copy.start < 0 || copy.end <= copy.start) return false;
  if (copy.last_modified != 0 && copy.last_modified < json_get_int64(*block, "updated_at", 0)) return false;
  const int end = std::min(copy.end, 1440);
  (*block)["day"] = copy.day;
  (*block)["start"] = copy.start;
  (*block)["end"] = end;
  (*block)["auto"] = false;
  store_touch(store, "blocks", id);
  item.day = copy.day;
  item.start = copy.start;
  item.end = end;
  item.hash = ics_event_hash(item);
  return true;
}

std::string quoted(const IcsEvent& e) { return "\"" + e.summary + "\""; }

}  // namespace

void calsync_plan(Store& store, const CalSyncTarget& t, const CalSyncOwnCopies& own, CalSyncResult& result) {
  const IcsExportOptions options = calsync_export_options(t.today - kPlanBefore, t.today + kPlanAfter);
  std::vector<IcsEvent> items = plan_items(store, options);
  std::set<std::string> sent_set;
  for (const IcsEvent& e : items) sent_set.insert(e.uid);

  for (IcsEvent& item : items) {
    std::string etag, error;
    auto it = own.find(item.uid);
    if (it != own.end()) {
      const CalSyncRemote& copy = it->second;
      const bool edited_there = !copy.event.hash.empty() && copy.event.hash != ics_event_hash(copy.event);
      if (edited_there && item.uid.starts_with("vd-block-") && take_block_time(store, item, copy.event))
        ++result.blocks_moved;
      if (item.hash == copy.event.hash && !edited_there) continue;
      if (caldav_put(t.account, copy.object.href, calsync_write_one(item, options), copy.object.etag, etag, &error))
        ++result.sent;
      else
        result.warnings.push_back("Couldn't update " + quoted(item) + " there: " + error);
      continue;
    }
    if (caldav_put(t.account, caldav_object_url(t.address, item.uid), calsync_write_one(item, options), "", etag,
                   &error)) {
      ++result.sent;
      continue;
    }
    result.warnings.push_back("Couldn't send " + quoted(item) + ": " + error);
    if (result.warnings.size() >= kWarningsStop) break;
  }

  for (const auto& [uid, copy] : own) {
    if (sent_set.contains(uid)) continue;
    const IcsEvent& e = copy.event;
    const int last = e.end_day != kNoDay && e.end_day > e.day ? e.end_day : e.day;
    if (e.rrule.empty() && last < t.today - kPlanBefore) continue;
    if (caldav_delete(t.account, copy.object.href, copy.object.etag)) ++result.taken_off;
  }
}
