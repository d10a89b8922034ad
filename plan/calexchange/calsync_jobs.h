// The worker halves of the calendar jobs: a sync run over a copy of the
// Store, and the discovery of an account's calendars. The main thread starts
// them and applies what they hand back (plan/screens/calsync_jobs.cpp).
#pragma once

#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "core/store.h"
#include "plan/calexchange/caldav.h"
#include "plan/calexchange/calsync.h"

struct CalSyncRequest {
  std::shared_ptr<Store> store;  // the worker's own copy
  std::vector<std::string> calendar_ids;
  std::map<std::string, std::string> passwords;  // only ids with a text entry
  int today = 0;
};

struct CalSyncEntry {
  std::string calendar_id;
  CalSyncResult result;
};

struct CalSyncBatch {
  json before;
  json after;
  std::vector<CalSyncEntry> results;
};

// What the main thread takes for a run, cheaply: the collections a run reads
// and writes as the Store's remembered texts, the ids in the caller's order,
// the passwords of those ids whose entry in `secrets` is a text, and today.
// `request.store` stays empty until calsync_request fills it on the worker.
struct CalSyncHandoff {
  StoreTexts texts;
  CalSyncRequest request;
};
CalSyncHandoff calsync_handoff(const Store& live, const json& secrets, const std::vector<std::string>& calendar_ids,
                               int today);
// On the worker: the request with a Store of its own made from the texts.
CalSyncRequest calsync_request(const CalSyncHandoff& handoff);

// The run, on the worker. Its documents are trimmed as below.
CalSyncBatch calsync_job(const CalSyncRequest& request);
// Leaves in the batch's documents only what the main thread applies: of
// "events", "calendars" and "blocks" the records that differ between before
// and after (of before, those that are in after).
void calsync_batch_trim(CalSyncBatch& batch);
// The records of one collection of a store document, by "id".
std::map<std::string, const json*> calsync_index_collection(const json& document, const std::string& collection);

struct DiscoveryReply {
  bool ok = false;
  std::string text;  // the calendars as compact JSON, or the error sentence
};

DiscoveryReply caldav_discovery_job(const CalDavAccount& account);
std::future<DiscoveryReply> caldav_discovery_start(const CalDavAccount& account);
