// The sample plan of fixtures/export/data.json and its export over a fixed
// window, shared by ics_export_peer_test and the tool export_peer.py runs.
#pragma once

#include <string>
#include <vector>

#include "core/json_util.h"
#include "core/store.h"
#include "plan/calexchange/ics.h"
#include "plan/calexchange/tz.h"
#include "support/test_support.h"

namespace export_sample {

// 1 March 2026 .. 30 November 2026: both changes of daylight-saving time.
constexpr int kFirst = 20513;
constexpr int kLast = 20787;
inline const char* const kZones[] = {"Europe/Berlin", "Asia/Kolkata", "America/St_Johns", "UTC"};

inline std::string dir() { return VD_TEST_DIR "/fixtures/export/"; }

// "Europe/Berlin" -> fixtures/export/Europe_Berlin.ics
inline std::string export_path(std::string zone) {
  for (char& c : zone)
    if (c == '/') c = '_';
  return dir() + zone + ".ics";
}

inline bool load(Store& store) {
  const json doc = json_parse_safe(read_file_raw(dir() + "data.json"));
  return doc.is_object() && store_load_json(store, doc).total() == 0;
}

// The export page's options in the machine's zone (TZ), with the offset of
// the window's first day, so the text depends on nothing but TZ.
inline IcsExportOptions options() {
  IcsExportOptions o;
  o.from_day = kFirst;
  o.to_day = kLast;
  o.calendar_name = "Vardel Dedur";
  o.tzid = tz_local_zone_name();
  int offset = 0;
  if (tz_offset_at(o.tzid, int64_t(kFirst) * 86400000, offset)) o.utc_offset = offset;
  return o;
}

inline std::string write(Store& store) {
  const IcsExportOptions o = options();
  return ics_write(ics_export_set(store, o), o);
}

}  // namespace export_sample
