// The quick-add line as a student types it, over a store with two courses
// and an open project: the fields stay in their ranges, a line with an error
// has no confirmation pieces, and the title is never longer than its limit.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/timeid.h"
#include "plan/quick_add.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Store store = [] {
    Store s;
    const auto put = [&](const char* coll, json record) { store_put(s, coll, record); };
    put("subjects", {{"id", "c1"}, {"name", "Organic Chemistry"}, {"code", "CHEM2"}});
    put("subjects", {{"id", "c2"}, {"name", "\xd8\xaa\xd8\xb4\xd8\xb1\xd9\x8a\xd8\xad"}, {"code", "AN"}});
    put("projects", {{"id", "p1"}, {"title", "Lab book"}, {"subject_id", "c1"}});
    return s;
  }();
  static const int today = day_from_civil(2025, 12, 10);
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const QuickAddResult r = quickadd_parse(store, line, today);
  const TaskDraft& d = r.draft;
  if (d.minutes < 0 || d.minutes > 1440 || d.priority < 1 || d.priority > 4) std::abort();
  if (d.due_minute < -1 || d.due_minute >= 1440 || (d.due_minute >= 0 && d.due_day < 0)) std::abort();
  if (r.subtasks.size() > 50 || d.title.size() > 303) std::abort();
  if (r.error.empty() == d.title.empty() || (!r.error.empty() && !r.parts.empty())) std::abort();
  return 0;
}
