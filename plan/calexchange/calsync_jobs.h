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

// The run, on the worker.
CalSyncBatch calsync_job(const CalSyncRequest& request);
// The records of one collection of a store document, by "id".
std::map<std::string, const json*> calsync_index_collection(const json& document, const std::string& collection);

struct DiscoveryReply {
  bool ok = false;
  std::string text;  // the calendars as compact JSON, or the error sentence
};

DiscoveryReply caldav_discovery_job(const CalDavAccount& account);
std::future<DiscoveryReply> caldav_discovery_start(const CalDavAccount& account);
