/*
 * Turns answers into review log records, does day arithmetic in local time, and reads a card's
 * scheduling state from its JSON. The clock takes the time once and derives the day number from
 * it, then the midnight from that day. The card readers fall back to defaults when members are
 * missing, and log lookups go to the revlog index.
 */
#include "cards/sched/records.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "cards/sched/revlog_index.h"
#include "core/timeid.h"

namespace {

double round_to(double x, double scale) { return std::round(x * scale) / scale; }

}  // namespace

json sched_revlog_entry_to_json(const ReviewLogEntry& e) {
  json j = json::object();
  j["card"] = e.card;
  j["deck"] = e.deck;
  j["note"] = e.note;
  j["at"] = e.at;
  j["day"] = e.day;
  j["grade"] = e.grade;
  j["state"] = e.state;
  j["ivl"] = e.ivl;
  j["kind"] = e.kind;
  if (e.kind == kRevlogManual) return j;
  j["lastivl"] = e.lastivl;
  j["dur"] = std::clamp<int64_t>(e.dur, 0, 3600000);
  j["conf"] = std::clamp(e.conf, 0, 3);
  if (e.has_stab) j["stab"] = e.stab;
  if (e.has_diff) j["diff"] = e.diff;
  if (e.r >= 0) j["r"] = round_to(e.r, 1000);
  return j;
}

int64_t sched_local_midnight_ms(int32_t day) {
  int y = 0, m = 0, d = 0;
  day_to_civil(day, y, m, d);
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_isdst = -1;
  const time_t t = std::mktime(&tm);
  if (t == static_cast<time_t>(-1)) return static_cast<int64_t>(day) * 86400000;
  return static_cast<int64_t>(t) * 1000;
}

int64_t sched_add_local_days_ms(int64_t ms, int64_t days) {
  if (days == 0) return ms;
  int64_t secs = ms / 1000;
  int64_t sub = ms % 1000;
  // Division truncates toward zero, so -1 ms gives second 0 and rest -1; this makes it second -1
  // and rest 999.
  if (sub < 0) {
    sub += 1000;
    --secs;
  }
  const time_t t = static_cast<time_t>(secs);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr || days > 1000000 || days < -1000000) return ms + days * 86400000;
  // The day may leave its month: January 31 plus 1 is January 32, which mktime turns into February
  // 1.
  tm.tm_mday += static_cast<int>(days);
  tm.tm_isdst = -1;
  const time_t moved = std::mktime(&tm);
  if (moved == static_cast<time_t>(-1)) return ms + days * 86400000;
  return static_cast<int64_t>(moved) * 1000 + sub;
}

SchedClock sched_clock_now() {
  SchedClock k;
  k.now_ms = time_now_ms();
  k.today = day_from_ms(k.now_ms);  // the same moment as now_ms
  k.today_start_ms = sched_local_midnight_ms(k.today);
  return k;
}

int sched_card_state(const json& card) {
  return sched_card_state_of(json_find_member(card, "state"), json_find_member(card, "first_day"));
}

// A card with a first_day of 0 or more is never new: state 0 with first_day 19000 reads as review.
// Other integers are clamped, so 7 gives 3.
int sched_card_state_of(const json* state, const json* first_day_member) {
  const int64_t first_day = json_value_int64(first_day_member, -1);
  if (!state || !state->is_number_integer()) return first_day >= 0 ? kCardReview : kCardNew;
  const int64_t v = json_value_int64(state, 0);
  if (first_day < 0 || v > 0) return static_cast<int>(std::clamp<int64_t>(v, 0, 3));
  return kCardReview;
}

bool sched_card_is_suspended(const json& card) { return json_get_bool(card, "suspended", false); }

// The stored day is inclusive: buried 100 hides the card on day 100 but not on 101.
bool sched_card_is_buried(const json& card, int32_t day) { return json_get_int64(card, "buried", -1) >= day; }

std::vector<json*> sched_card_revlog(Store& s, std::string_view card_id) { return revlog_index_card(s, card_id); }
