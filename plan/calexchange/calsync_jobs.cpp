// The worker halves of the calendar jobs: a sync run over the worker's copy
// of the Store, and the discovery of an account's calendars.
#include "plan/calexchange/calsync_jobs.h"

#include <utility>

#include "plan/detached.h"

namespace {

// What the main thread applies from a run.
const char* const kAppliedCollections[] = {"events", "calendars", "blocks"};

}  // namespace

CalSyncHandoff calsync_handoff(const Store& live, const json& secrets, const std::vector<std::string>& calendar_ids,
                               int today) {
  CalSyncHandoff h;
  // The worker's Store is built from these texts alone, so a collection missing from this list is
  // missing for the whole run.
  h.texts = store_texts(live, {"calendars", "events", "blocks", "classes", "tasks", "projects", "subjects"});
  if (secrets.is_object()) {
    // Going by the asked ids, not by what `secrets` holds, keeps other calendars' passwords out of
    // the request. An id without a text entry gets none, and calsync_job then passes an empty
    // password.
    for (const std::string& id : calendar_ids) {
      auto it = secrets.find(id);
      if (it != secrets.end() && it->is_string()) h.request.passwords[id] = it->get<std::string>();
    }
  }
  h.request.calendar_ids = calendar_ids;
  h.request.today = today;
  return h;
}

CalSyncRequest calsync_request(const CalSyncHandoff& handoff) {
  CalSyncRequest request = handoff.request;
  request.store = std::make_shared<Store>();
  store_from_texts(*request.store, handoff.texts);
  return request;
}

// The calendars run one after another on the same Store, so a later one sees what an earlier one
// changed, and one before/after pair covers them all. The request is const, but the Store it
// points to is changed and must be set. An error in one result doesn't stop the rest.
CalSyncBatch calsync_job(const CalSyncRequest& request) {
  CalSyncBatch batch;
  Store& store = *request.store;
  batch.before = store_to_json(store);
  for (const std::string& id : request.calendar_ids) {
    auto pw = request.passwords.find(id);
    // Both branches give a temporary string, which the const reference keeps alive to the end of
    // this pass.
    const std::string& password = pw == request.passwords.end() ? std::string() : pw->second;
    batch.results.push_back({id, calsync_calendar(store, id, password, request.today)});
  }
  batch.after = store_to_json(store);
  calsync_batch_trim(batch);
  return batch;
}

// With A unchanged, B edited, C new and D only in before, the trimmed before holds B and the
// trimmed after holds B and C; D is in neither.
void calsync_batch_trim(CalSyncBatch& batch) {
  json& before = batch.before;
  json& after = batch.after;
  json kept_before = {{"collections", json::object()}};
  json kept_after = {{"collections", json::object()}};
  for (const char* name : kAppliedCollections) {
    const std::map<std::string, const json*> b = calsync_index_collection(before, name);
    const std::map<std::string, const json*> a = calsync_index_collection(after, name);
    json out_before = json::array();
    json out_after = json::array();
    for (const auto& [id, record] : a) {
      auto it = b.find(id);
      if (it != b.end() && *it->second == *record) continue;
      if (it != b.end()) out_before.push_back(*it->second);
      out_after.push_back(*record);
    }
    kept_before["collections"][name] = std::move(out_before);
    kept_after["collections"][name] = std::move(out_after);
  }
  // Replaced only now, because the indexes built in the loop point into the old documents.
  before = std::move(kept_before);
  after = std::move(kept_after);
}

// The pointers lead into `document`, so it must outlive the index and stay unchanged meanwhile. A
// missing collection gives an empty index, and of records with the same id the last one stays.
std::map<std::string, const json*> calsync_index_collection(const json& document, const std::string& collection) {
  std::map<std::string, const json*> index;
  if (!document.is_object()) return index;
  auto cols = document.find("collections");
  if (cols == document.end() || !cols->is_object()) return index;
  auto records = cols->find(collection);
  if (records == cols->end() || !records->is_structured()) return index;
  for (const json& record : *records) index[json_get_string(record, "id")] = &record;
  return index;
}

DiscoveryReply caldav_discovery_job(const CalDavAccount& account) {
  std::vector<CalDavCalendar> found;
  std::string error;
  DiscoveryReply reply;
  reply.ok = caldav_discover(account, found, &error);
  if (!reply.ok) {
    reply.text = std::move(error);
    return reply;
  }
  // Starts as an array so that an account without calendars gives "[]" and not "null".
  json list = json::array();
  for (const CalDavCalendar& c : found) list.push_back({{"url", c.url}, {"name", c.name}, {"color", c.color}});
  reply.text = json_dump(list, -1);
  return reply;
}

// The lambda holds its own copy of the account, since the thread may outlast the caller's.
std::future<DiscoveryReply> caldav_discovery_start(const CalDavAccount& account) {
  // Without a thread the discovery isn't run here, on the main thread.
  return plan_start_detached<DiscoveryReply>([account] { return caldav_discovery_job(account); },
                                             DiscoveryReply{false, "Couldn't start the search for calendars."});
}
