// TZif zone files: a zone read from any bytes has its types, one type per
// transition, every type index in range and the transitions in order.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_util.h"
#include "plan/calexchange/tz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TzZone zone;
  const bool ok = tz_parse_tzif(bytes, zone);
  fuzz_check(ok == zone.valid);
  if (!ok) return 0;
  fuzz_check(!zone.utc_offsets.empty() && zone.utc_offsets.size() <= 256);
  fuzz_check(zone.daylight.size() == zone.utc_offsets.size());
  fuzz_check(zone.transition_types.size() == zone.transitions.size());
  fuzz_check(zone.transitions.size() <= size);
  for (const uint8_t t : zone.transition_types) fuzz_check(t < zone.utc_offsets.size());
  fuzz_check(std::is_sorted(zone.transitions.begin(), zone.transitions.end()));
  return 0;
}
