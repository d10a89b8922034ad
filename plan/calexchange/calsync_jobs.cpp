// Placeholder until the jobs are written: a run syncs nothing, discovery finds nothing.
#include "plan/calexchange/calsync_jobs.h"

CalSyncBatch calsync_job(const CalSyncRequest&) { return {}; }

std::map<std::string, const json*> calsync_index_collection(const json&, const std::string&) { return {}; }

DiscoveryReply caldav_discovery_job(const CalDavAccount&) { return {}; }

std::future<DiscoveryReply> caldav_discovery_start(const CalDavAccount& account) {
  std::promise<DiscoveryReply> p;
  p.set_value(caldav_discovery_job(account));
  return p.get_future();
}
