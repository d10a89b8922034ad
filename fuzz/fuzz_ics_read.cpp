// iCalendar text: never throws; a text that is no calendar gives one warning
// and nothing else; every event read is whole (a uid, times of all day or
// within the day, an end day after the start day or none, not cancelled),
// and importing it twice adds and removes nothing the second time.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "core/store.h"
#include "core/text.h"
#include "fuzz/fuzz_util.h"
#include "plan/calexchange/ics.h"
#include "plan/events.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Zones of the text's TZIDs and of the machine come from the committed zone
  // files, so that a run doesn't depend on the system's database.
  setenv("TZDIR", VD_FUZZ_ZONES_DIR, 1);
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const IcsCalendar cal = ics_read(text);
  if (!text_contains_nocase(text, "begin:vcalendar")) {
    fuzz_check(cal.warnings.size() == 1 && cal.events.empty() && cal.name.empty());
    return 0;
  }
  for (const IcsEvent& e : cal.events) {
    fuzz_check(!e.uid.empty() && !e.cancelled);
    if (e.start < 0) {
      fuzz_check(e.start == -1 && e.end == -1);
    } else {
      fuzz_check(e.start <= 1440 && e.end >= 1 && e.end <= 1440);
    }
    fuzz_check(e.end_day == kNoDay || e.end_day > e.day);
    fuzz_check(ics_event_hash(e).size() == 16);
  }
  Store store;
  const IcsImportCounts first = ics_import_events(store, "cal", cal.events, true);
  fuzz_check(first.removed == 0);
  fuzz_check(first.added + first.updated + first.unchanged + first.own == static_cast<int32_t>(cal.events.size()));
  const IcsImportCounts again = ics_import_events(store, "cal", cal.events, true);
  fuzz_check(again.added == 0 && again.removed == 0 && again.own == first.own);
  return 0;
}
