/*
 * Works out what the overview list shows from the Store's records, without writing to them. The
 * split collects pointers to the records, sorts them and deals them into two lists. A ready row's
 * facts are built from one record plus the caller's word on whether its sound is here. The exam
 * suggestion finds its course in one pass and applies the 30-day limit afterwards.
 */
#include "sound/listen/listen_list_model.h"

#include <algorithm>

#include "core/records.h"
#include "sound/listen/overview_script.h"

namespace {

constexpr int32_t kSuggestDays = 30;
constexpr int64_t kMinuteMs = 60000;
constexpr int64_t kHalfMinuteMs = 30000;
// Within the last 5 s an overview counts as heard to the end.
constexpr int64_t kEndMs = 5000;

}  // namespace

ListenListSplit listen_list_split(Store& s) {
  std::vector<const json*> all;
  store_for_each_live(s, "audio", [&](const json& r) { all.push_back(&r); });
  // A record without "created_at" counts as 0, so it sorts after every dated one; the stable sort
  // keeps equal times in the Store's order.
  std::stable_sort(all.begin(), all.end(), [](const json* a, const json* b) {
    return json_get_int64(*a, "created_at", 0) > json_get_int64(*b, "created_at", 0);
  });
  ListenListSplit out;
  for (const json* r : all) (json_get_string(*r, "status") == "ready" ? out.ready : out.unfinished).push_back(r);
  return out;
}

int32_t listen_overview_minutes(const json& record) {
  const int64_t duration = json_get_int64(record, "duration_ms", 0);
  if (duration < 1) return overview_minutes(overview_options_from_record(record));
  // Adding half a minute before dividing rounds to nearest: 89,999 ms gives 1, 90,000 ms gives 2,
  // and 20,000 ms gives 0, which the clamp lifts to 1. The clamp works in 64 bits, so the cast
  // can't overflow.
  return static_cast<int32_t>(std::clamp<int64_t>((duration + kHalfMinuteMs) / kMinuteMs, 1, INT32_MAX));
}

ListenReadyFacts listen_ready_facts(const json& record, bool sound_ready) {
  ListenReadyFacts f;
  const int64_t duration = json_get_int64(record, "duration_ms", 0);
  const int64_t played_ms = json_get_int64(record, "played_ms", 0);
  if (!sound_ready) {
    f.heard = ListenHeard::not_here;
  } else if (!json_get_bool(record, "played", false)) {
    // The "played" flag is tested before the position, so a record with a "played_ms" but no flag
    // still reads as new.
    f.heard = ListenHeard::fresh;
  } else if (played_ms > 0 && played_ms < duration - kEndMs) {
    f.heard = ListenHeard::left;
    // With 600,000 ms of sound stopped at 200,000, (400,000 + 30,000) / 60,000 gives 7 minutes
    // left.
    f.minutes_left = static_cast<int32_t>((duration - played_ms + kHalfMinuteMs) / kMinuteMs);
  } else {
    f.heard = ListenHeard::played;
  }
  f.minutes = listen_overview_minutes(record);
  f.style = overview_style_name(json_get_string(record, "kind", "deep"));
  f.language = json_get_string(record, "language") == "ar" ? "Arabic" : "English";
  return f;
}

const char* listen_heard_format(ListenHeard heard) {
  switch (heard) {
    case ListenHeard::not_here: return "Not on this device";
    case ListenHeard::fresh: return "New";
    case ListenHeard::left: return "%d min left";
    case ListenHeard::played: break;
  }
  return "Played";
}

ListenExamSuggestion listen_exam_suggestion(Store& s, int32_t today) {
  ListenExamSuggestion best;
  int32_t best_day = 0;
  bool found = false;
  store_for_each_live(s, "subjects", [&](const json& subject) {
    int32_t day = json_get_int(subject, "exam_day", -1);
    if (day < 0) day = records_exam_estimate_day(subject);
    // Skips past days and courses still without a day; >= rather than > lets the first course
    // found keep a tie.
    if (day < today || (found && day >= best_day)) return;
    found = true;
    best_day = day;
    best.subject_id = json_get_string(subject, "id");
    best.name = json_get_string(subject, "name");
  });
  // Tested only on the nearest day: with today 100, day 130 is suggested with 30 days left and day
  // 131 gives the empty suggestion.
  if (found && static_cast<int64_t>(best_day) - today <= kSuggestDays) {
    best.days = best_day - today;
  } else {
    best = ListenExamSuggestion{};
  }
  return best;
}

std::string listen_exam_text(const ListenExamSuggestion& suggestion) {
  if (suggestion.days == 0) return suggestion.name + " exam today";
  if (suggestion.days == 1) return suggestion.name + " exam in 1 day";
  return suggestion.name + " exam in " + std::to_string(suggestion.days) + " days";
}
